// The header readers, one small function per format, each over the whole file in memory and each
// checking every offset against the file's size before it reads:
//  - PNG: the signature and the IHDR chunk's width and height;
//  - JPEG: the markers from SOI to the first frame header (SOF), taking the orientation from an
//    EXIF segment on the way, and an end mark (EOI) somewhere after the first scan, since the
//    decoder fills a file that ends early with grey and calls it a picture;
//  - WebP: the RIFF container's first chunk, VP8X (extended), VP8L (lossless) or VP8 (lossy);
//  - GIF: the first image descriptor, which is the frame the decoder reads;
//  - BMP: the core or information header;
//  - TIFF: the first directory's ImageWidth and ImageLength;
//  - TGA, which has no signature: an 18-byte header whose fields all hold valid values.
#include "picture/header.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "picture/exif.h"

namespace pilework {

namespace {

class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t size() const { return bytes_.size(); }
  bool holds(std::uint64_t offset, std::uint64_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  // The readers below return 0 for bytes beyond the end, so a caller that checked holds() reads
  // the file and one that did not reads zeros, never past the end.
  std::uint32_t u8(std::uint64_t at) const {
    return at < bytes_.size() ? bytes_[static_cast<std::size_t>(at)] : 0U;
  }
  std::uint32_t le16(std::uint64_t at) const { return u8(at) | (u8(at + 1) << 8); }
  std::uint32_t be16(std::uint64_t at) const { return (u8(at) << 8) | u8(at + 1); }
  std::uint32_t le32(std::uint64_t at) const { return le16(at) | (le16(at + 2) << 16); }
  std::uint32_t be32(std::uint64_t at) const { return (be16(at) << 16) | be16(at + 2); }
  bool startsWith(std::uint64_t at, std::span<const std::uint8_t> mark) const {
    if (!holds(at, mark.size())) return false;
    return std::equal(mark.begin(), mark.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  template <std::size_t N>
  bool startsWith(std::uint64_t at, const char (&mark)[N]) const {
    return startsWith(at, std::span(reinterpret_cast<const std::uint8_t*>(mark), N - 1));
  }
  std::span<const std::uint8_t> part(std::uint64_t at, std::uint64_t count) const {
    return bytes_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
  }
  // The offset of the first byte pair 0xFF `second` at or after `from`, or size() when none.
  std::uint64_t findMarker(std::uint64_t from, std::uint8_t second) const {
    if (from >= bytes_.size()) return bytes_.size();
    const std::uint8_t* const end = bytes_.data() + bytes_.size();
    const std::uint8_t* at = bytes_.data() + from;
    while (true) {
      at = static_cast<const std::uint8_t*>(
          std::memchr(at, 0xFF, static_cast<std::size_t>(end - at)));
      if (at == nullptr || at + 1 == end) return bytes_.size();
      if (at[1] == second) return static_cast<std::uint64_t>(at - bytes_.data());
      ++at;
    }
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

PictureHeader found(PictureFormat format, std::uint32_t width, std::uint32_t height,
                    int orientation = 1) {
  if (width == 0 || height == 0) return {HeaderStatus::Damaged, format, 0, 0, 1};
  return {HeaderStatus::Found, format, width, height, orientation};
}

PictureHeader damaged(PictureFormat format) { return {HeaderStatus::Damaged, format, 0, 0, 1}; }

PictureHeader readPng(const Bytes& b) {
  if (!b.holds(0, 24) || !b.startsWith(12, "IHDR")) return damaged(PictureFormat::Png);
  return found(PictureFormat::Png, b.be32(16), b.be32(20));
}

bool isFrameHeader(std::uint32_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

PictureHeader readJpeg(const Bytes& b) {
  constexpr PictureFormat Jpeg = PictureFormat::Jpeg;
  int orientation = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool frameSeen = false;
  std::uint64_t at = 2;
  while (true) {
    // Markers may be preceded by any number of fill bytes 0xFF.
    if (!b.holds(at, 2) || b.u8(at) != 0xFF) return damaged(Jpeg);
    while (b.holds(at + 1, 1) && b.u8(at + 1) == 0xFF) ++at;
    if (!b.holds(at, 2)) return damaged(Jpeg);
    const std::uint32_t marker = b.u8(at + 1);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;  // markers without a length
      continue;
    }
    if (marker == 0xD8 || marker == 0xD9) return damaged(Jpeg);
    if (!b.holds(at + 2, 2)) return damaged(Jpeg);
    const std::uint64_t length = b.be16(at + 2);
    if (length < 2 || !b.holds(at + 2, length)) return damaged(Jpeg);
    const std::uint64_t body = at + 4;
    const std::uint64_t bodyLength = length - 2;
    if (marker == 0xE1 && !frameSeen && bodyLength >= 6 && b.startsWith(body, "Exif\0\0")) {
      orientation = exifOrientation(b.part(body + 6, bodyLength - 6));
    } else if (isFrameHeader(marker)) {
      if (bodyLength < 6) return damaged(Jpeg);
      height = b.be16(body + 1);
      width = b.be16(body + 3);
      frameSeen = true;
    } else if (marker == 0xDA) {
      if (!frameSeen) return damaged(Jpeg);
      // The entropy-coded data stuffs every 0xFF data byte with a 0x00, so 0xFF 0xD9 can only be
      // the end mark.
      if (b.findMarker(body + bodyLength, 0xD9) == b.size()) {
        return {HeaderStatus::CutShort, Jpeg, 0, 0, 1};
      }
      return found(Jpeg, width, height, orientation);
    }
    at += 2 + length;
  }
}

PictureHeader readWebP(const Bytes& b) {
  constexpr PictureFormat WebP = PictureFormat::WebP;
  if (b.startsWith(12, "VP8X")) {
    if (!b.holds(24, 6)) return damaged(WebP);
    const std::uint32_t width = 1 + (b.le32(24) & 0xFFFFFFU);
    const std::uint32_t height = 1 + (b.le16(27) | (b.u8(29) << 16));
    return found(WebP, width, height);
  }
  if (b.startsWith(12, "VP8L")) {
    if (!b.holds(20, 5) || b.u8(20) != 0x2F) return damaged(WebP);
    const std::uint32_t bits = b.le32(21);
    return found(WebP, 1 + (bits & 0x3FFFU), 1 + ((bits >> 14) & 0x3FFFU));
  }
  if (b.startsWith(12, "VP8 ")) {
    if (!b.holds(20, 10) || b.u8(23) != 0x9D || b.u8(24) != 0x01 || b.u8(25) != 0x2A) {
      return damaged(WebP);
    }
    return found(WebP, b.le16(26) & 0x3FFFU, b.le16(28) & 0x3FFFU);
  }
  return damaged(WebP);
}

PictureHeader readGif(const Bytes& b) {
  constexpr PictureFormat Gif = PictureFormat::Gif;
  if (!b.holds(0, 13)) return damaged(Gif);
  std::uint64_t at = 13;
  const std::uint32_t flags = b.u8(10);
  if ((flags & 0x80U) != 0) at += 3ULL << ((flags & 7U) + 1);
  while (b.holds(at, 1)) {
    const std::uint32_t block = b.u8(at);
    if (block == 0x2C) {
      if (!b.holds(at, 10)) return damaged(Gif);
      return found(Gif, b.le16(at + 5), b.le16(at + 7));
    }
    if (block != 0x21) return damaged(Gif);
    // An extension: its label, then data blocks, each led by its size, until a size of 0.
    at += 2;
    while (b.holds(at, 1) && b.u8(at) != 0) at += 1 + b.u8(at);
    at += 1;
  }
  return damaged(Gif);
}

PictureHeader readBmp(const Bytes& b) {
  constexpr PictureFormat Bmp = PictureFormat::Bmp;
  if (!b.holds(14, 4)) return damaged(Bmp);
  const std::uint32_t headerSize = b.le32(14);
  if (headerSize == 12) {
    if (!b.holds(14, 12)) return damaged(Bmp);
    return found(Bmp, b.le16(18), b.le16(20));
  }
  if (headerSize < 16 || !b.holds(14, 16)) return damaged(Bmp);
  const auto width = static_cast<std::int32_t>(b.le32(18));
  const auto height = static_cast<std::int32_t>(b.le32(22));
  if (width <= 0 || height == 0 || height == INT32_MIN) return damaged(Bmp);
  return found(Bmp, static_cast<std::uint32_t>(width),
               static_cast<std::uint32_t>(height < 0 ? -height : height));
}

PictureHeader readTiff(const Bytes& b) {
  constexpr PictureFormat Tiff = PictureFormat::Tiff;
  const bool big = b.u8(0) == 'M';
  const auto u16 = [&](std::uint64_t at) { return big ? b.be16(at) : b.le16(at); };
  const auto u32 = [&](std::uint64_t at) { return big ? b.be32(at) : b.le32(at); };
  const std::uint64_t directory = u32(4);
  if (!b.holds(0, 8) || !b.holds(directory, 2)) return damaged(Tiff);
  const std::uint64_t entries = u16(directory);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = directory + 2 + 12 * i;
    if (!b.holds(entry, 12)) return damaged(Tiff);
    const std::uint32_t tag = u16(entry);
    if (tag != 256 && tag != 257) continue;
    const std::uint32_t type = u16(entry + 2);
    std::uint32_t value = 0;
    if (type == 3) {
      value = u16(entry + 8);
    } else if (type == 4) {
      value = u32(entry + 8);
    } else {
      return damaged(Tiff);
    }
    (tag == 256 ? width : height) = value;
  }
  return found(Tiff, width, height);
}

// A TGA file is recognised by its header alone: a colour map type of 0 or 1, one of the image
// types SDL2_image reads (colour-mapped, true-colour or grey, each plain or run-length coded), a
// colour map exactly when the type needs one, and a pixel depth of 8, 15, 16, 24 or 32 bits.
PictureHeader readTga(const Bytes& b) {
  const PictureHeader unknown{};
  if (!b.holds(0, 18)) return unknown;
  const std::uint32_t mapType = b.u8(1);
  const std::uint32_t type = b.u8(2);
  const std::uint32_t depth = b.u8(16);
  const bool mapped = type == 1 || type == 9;
  const bool known = mapped || type == 2 || type == 3 || type == 10 || type == 11;
  if (mapType > 1 || !known || (mapped != (mapType == 1))) return unknown;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return unknown;
  if ((b.u8(17) & 0xC0U) != 0) return unknown;  // interleaving, which no reader supports
  return found(PictureFormat::Tga, b.le16(12), b.le16(14));
}

}  // namespace

PictureHeader readPictureHeader(std::span<const std::uint8_t> bytes) {
  const Bytes b(bytes);
  static constexpr std::uint8_t PngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::uint8_t JpegStart[] = {0xFF, 0xD8, 0xFF};
  if (b.startsWith(0, PngSignature)) return readPng(b);
  if (b.startsWith(0, JpegStart)) return readJpeg(b);
  if (b.startsWith(0, "RIFF") && b.startsWith(8, "WEBP")) return readWebP(b);
  if (b.startsWith(0, "GIF87a") || b.startsWith(0, "GIF89a")) return readGif(b);
  if (b.startsWith(0, "BM")) return readBmp(b);
  if (b.startsWith(0, "II*\0") || b.startsWith(0, "MM\0*")) return readTiff(b);
  return readTga(b);
}

const char* formatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png:
      return "PNG";
    case PictureFormat::Jpeg:
      return "JPEG";
    case PictureFormat::WebP:
      return "WebP";
    case PictureFormat::Gif:
      return "GIF";
    case PictureFormat::Bmp:
      return "BMP";
    case PictureFormat::Tiff:
      return "TIFF";
    case PictureFormat::Tga:
      return "TGA";
  }
  return "picture";
}

}  // namespace pilework
