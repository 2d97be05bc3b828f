// The huge-page blocks: mapped with a huge page to spare, so that a 2 MiB boundary lies within
// the first one, and the ends beyond the boundaries given back.
#include "picture/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace pilework {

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
  madvise(block, length, MADV_HUGEPAGE);
  return block;
}

void unmapLargeBlock(void* block, std::size_t length) { munmap(block, length); }

}  // namespace pilework
