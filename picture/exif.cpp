// The orientation reader. A TIFF header is the byte order ("II" little-endian, "MM" big-endian),
// the number 42 and the offset of the first directory; a directory is a count and then 12-byte
// entries of tag, type, count and a 4-byte value, which for one SHORT holds it in its first two
// bytes. Every offset is checked against the size in 64-bit arithmetic before it is read.
#include "picture/exif.h"

#include <cstddef>

namespace pilework {

namespace {

constexpr std::uint16_t OrientationTag = 0x0112;
constexpr std::uint16_t ShortType = 3;

class TiffBytes {
 public:
  TiffBytes(std::span<const std::uint8_t> bytes, bool bigEndian)
      : bytes_(bytes), bigEndian_(bigEndian) {}

  bool holds(std::uint64_t offset, std::uint64_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  // Both read only where holds() said yes.
  std::uint16_t u16(std::uint64_t at) const {
    const auto a = bytes_[static_cast<std::size_t>(at)];
    const auto b = bytes_[static_cast<std::size_t>(at) + 1];
    return static_cast<std::uint16_t>(bigEndian_ ? (a << 8) | b : (b << 8) | a);
  }
  std::uint32_t u32(std::uint64_t at) const {
    const std::uint32_t high = u16(bigEndian_ ? at : at + 2);
    const std::uint32_t low = u16(bigEndian_ ? at + 2 : at);
    return (high << 16) | low;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool bigEndian_;
};

}  // namespace

int exifOrientation(std::span<const std::uint8_t> tiff) {
  constexpr int Upright = 1;
  if (tiff.size() < 8) return Upright;
  bool bigEndian = false;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    bigEndian = true;
  } else if (tiff[0] != 'I' || tiff[1] != 'I') {
    return Upright;
  }
  const TiffBytes bytes(tiff, bigEndian);
  if (bytes.u16(2) != 42) return Upright;
  const std::uint64_t directory = bytes.u32(4);
  if (!bytes.holds(directory, 2)) return Upright;
  const std::uint64_t entries = bytes.u16(directory);
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = directory + 2 + 12 * i;
    if (!bytes.holds(entry, 12)) return Upright;
    if (bytes.u16(entry) != OrientationTag) continue;
    if (bytes.u16(entry + 2) != ShortType || bytes.u32(entry + 4) != 1) return Upright;
    const std::uint16_t value = bytes.u16(entry + 8);
    return value >= 1 && value <= 8 ? value : Upright;
  }
  return Upright;
}

}  // namespace pilework
