// Packs the game's icon PNGs into one Windows icon file: an icon directory whose entries each
// hold one PNG file whole, as Windows reads icons from Vista on.
//
// Usage: make_ico <icon.ico> <size.png>...
// Each PNG's width and height come from its own header; the icon lists them in the order given.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "write_file.h"

namespace {

struct Entry {
  std::vector<std::uint8_t> png;
  std::uint32_t width;
  std::uint32_t height;
};

std::uint32_t readBigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFFu));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFFu);
  put16(out, value >> 16);
}

// The PNG at `path` with its size, read from the IHDR chunk that every PNG starts with; false
// when the file cannot be read or is no PNG of at most 256 x 256 pixels.
bool readPng(const std::string& path, Entry& entry) {
  std::ifstream file(path, std::ios::binary);
  entry.png.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  static constexpr std::uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  bool png = file.is_open() && !file.bad() && entry.png.size() >= 24;
  for (std::size_t i = 0; png && i < sizeof Signature; ++i) png = entry.png[i] == Signature[i];
  if (png) {
    entry.width = readBigEndian32(entry.png, 16);
    entry.height = readBigEndian32(entry.png, 20);
    png = entry.width >= 1 && entry.width <= 256 && entry.height >= 1 && entry.height <= 256;
  }
  if (!png)
    std::fprintf(stderr, "make_ico: %s is not a PNG icon of at most 256 x 256\n", path.c_str());
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_ico <icon.ico> <size.png>...\n");
    return 2;
  }
  std::vector<Entry> entries(static_cast<std::size_t>(argc - 2));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!readPng(argv[i + 2], entries[i])) return 1;
  }
  constexpr std::uint32_t DirectorySize = 6;
  constexpr std::uint32_t EntrySize = 16;
  std::vector<std::uint8_t> icon;
  put16(icon, 0);  // reserved
  put16(icon, 1);  // an icon, not a cursor
  put16(icon, static_cast<std::uint32_t>(entries.size()));
  auto offset = static_cast<std::uint32_t>(DirectorySize + EntrySize * entries.size());
  for (const Entry& entry : entries) {
    // A size of 256 is written as 0.
    icon.push_back(static_cast<std::uint8_t>(entry.width & 0xFFu));
    icon.push_back(static_cast<std::uint8_t>(entry.height & 0xFFu));
    icon.push_back(0);  // no palette
    icon.push_back(0);  // reserved
    put16(icon, 1);     // colour planes
    put16(icon, 32);    // bits per pixel
    put32(icon, static_cast<std::uint32_t>(entry.png.size()));
    put32(icon, offset);
    offset += static_cast<std::uint32_t>(entry.png.size());
  }
  for (const Entry& entry : entries) icon.insert(icon.end(), entry.png.begin(), entry.png.end());
  return writeFile(argv[1], icon) ? 0 : 1;
}
