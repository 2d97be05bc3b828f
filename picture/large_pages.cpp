// The huge-page blocks: mapped with a huge page to spare, so that a 2 MiB boundary lies within
// the first one, and the ends beyond the boundaries given back. Huge pages are asked for only
// while the kernel holds as many free as the block takes, and a few more: with too few free, it
// would compact memory for them within the page faults, which costs far more than the faults
// saved.
#include "picture/large_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace pilework {

std::uint64_t freeHugePages(std::string_view buddyInfo) {
  constexpr std::size_t HugeOrder = 9;  // 2^9 pages of 4 KiB
  std::uint64_t total = 0;
  std::size_t lineStart = 0;
  while (lineStart < buddyInfo.size()) {
    std::size_t lineEnd = buddyInfo.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = buddyInfo.size();
    const std::string_view line = buddyInfo.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    // "Node 0, zone   Normal  12  34 ...": the counts follow the zone's name.
    std::size_t at = line.find("zone");
    if (at == std::string_view::npos) continue;
    at = line.find_first_not_of(' ', at + 4);
    at = at == std::string_view::npos ? line.size() : line.find(' ', at);
    for (std::size_t order = 0; at != std::string_view::npos && at < line.size(); ++order) {
      at = line.find_first_not_of(' ', at);
      if (at == std::string_view::npos) break;
      std::uint64_t count = 0;
      const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), count);
      if (error != std::errc()) break;
      at = static_cast<std::size_t>(end - line.data());
      // Orders run to 10 or so and counts to millions; larger ones would be no kernel's.
      if (order >= HugeOrder && order < HugeOrder + 20) {
        total += std::min<std::uint64_t>(count, std::uint64_t{1} << 32) << (order - HugeOrder);
      }
    }
  }
  return total;
}

namespace {

// The free huge pages the kernel holds now; 0 when it does not say.
std::uint64_t freeHugePagesNow() {
  const int file = open("/proc/buddyinfo", O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  std::array<char, 16384> text{};
  std::size_t size = 0;
  while (size < text.size()) {
    const ssize_t got = read(file, text.data() + size, text.size() - size);
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  close(file);
  return freeHugePages({text.data(), size});
}

}  // namespace

void* mapLargeBlock(std::size_t size, std::size_t& length) {
  length = (size + HugePage - 1) / HugePage * HugePage;
  const std::size_t spare = length + HugePage;
  void* mapped = mmap(nullptr, spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* const base = static_cast<std::uint8_t*>(mapped);
  const auto address = reinterpret_cast<std::uintptr_t>(base);
  const std::size_t lead = (HugePage - address % HugePage) % HugePage;
  if (lead > 0) munmap(base, lead);
  if (spare - lead > length) munmap(base + lead + length, spare - lead - length);
  std::uint8_t* const block = base + lead;
  constexpr std::uint64_t Spare = 4;  // for what other programs take meanwhile
  if (freeHugePagesNow() >= length / HugePage + Spare) madvise(block, length, MADV_HUGEPAGE);
  return block;
}

void unmapLargeBlock(void* block, std::size_t length) { munmap(block, length); }

}  // namespace pilework
