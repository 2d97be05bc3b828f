// The header readers, one small function per format, and the checks that the file holds the data
// its header declares, one per format where the format allows it. They read the file through a
// window of its bytes, so the header comes from the file's first bytes and only a picture of an
// acceptable size is read further; every offset is checked against the file's size first.
//  - PNG: the signature and the IHDR chunk's width and height, and the chunks up to the end one,
//    with image data enough for the rows;
//  - JPEG: the markers from SOI to the first scan, taking the orientation from an EXIF segment,
//    the colours from the frame header's component count and Adobe's marker on the way, and an
//    end mark (EOI) somewhere after the first scan, since the decoder fills a file that ends
//    early with grey and calls it a picture, and for Huffman coding a bit for every block;
//  - WebP: the RIFF container's first chunk, VP8X (extended), VP8L (lossless) or VP8 (lossy), and
//    the container's length against the file's;
//  - GIF: the first image descriptor, which is the frame the decoder reads, and that frame's data
//    blocks up to their end, enough for its pixels, since the decoder leaves what the file lacks
//    black;
//  - BMP: the core or information header, and the rows of an uncompressed one;
//  - TIFF: the first directory's ImageWidth and ImageLength, its sample format, and its strips or
//    tiles, each of which must lie within the file;
//  - TGA, which has no signature: an 18-byte header whose fields all hold valid values, and the
//    pixels it declares, counted through the run-length packets of a compressed one, since the
//    decoder leaves what the file lacks black.
#include "picture/header.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "picture/exif.h"

namespace pilework {

namespace {

// The file's bytes, read through a window of WindowBytes that moves to where they are read.
class Bytes {
 public:
  Bytes(const ReadAt& read, std::uint64_t size)
      : read_(read), size_(size), window_(static_cast<std::size_t>(std::min(size, WindowBytes))) {}

  std::uint64_t size() const { return size_; }
  bool holds(std::uint64_t offset, std::uint64_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  // The readers below return 0 for bytes beyond the end, or that cannot be read, so a caller that
  // checked holds() reads the file and one that did not reads zeros, never past the end.
  std::uint32_t u8(std::uint64_t at) const {
    if (at >= size_) return 0U;
    if (at < start_ || at - start_ >= filled_) fill(at);
    return at - start_ < filled_ ? window_[static_cast<std::size_t>(at - start_)] : 0U;
  }
  std::uint32_t le16(std::uint64_t at) const { return u8(at) | (u8(at + 1) << 8); }
  std::uint32_t be16(std::uint64_t at) const { return (u8(at) << 8) | u8(at + 1); }
  std::uint32_t le32(std::uint64_t at) const { return le16(at) | (le16(at + 2) << 16); }
  std::uint32_t be32(std::uint64_t at) const { return (be16(at) << 16) | be16(at + 2); }
  template <std::size_t N>
  bool startsWith(std::uint64_t at, const char (&mark)[N]) const {
    if (!holds(at, N - 1)) return false;
    for (std::size_t i = 0; i + 1 < N; ++i) {
      if (u8(at + i) != static_cast<std::uint8_t>(mark[i])) return false;
    }
    return true;
  }
  // The `count` bytes at `at`, which holds() said the file holds; valid until the next call.
  std::span<const std::uint8_t> part(std::uint64_t at, std::uint64_t count) const {
    part_.resize(static_cast<std::size_t>(count));
    if (count > 0) part_.resize(read_(at, part_.data(), part_.size()));
    return part_;
  }
  // The offset of the first byte pair 0xFF `second` at or after `from`, or size() when none.
  std::uint64_t findMarker(std::uint64_t from, std::uint8_t second) const {
    std::uint64_t at = from;
    while (at < size_) {
      if (at < start_ || at - start_ >= filled_) fill(at);
      if (filled_ == 0) break;
      const std::uint8_t* const begin = window_.data() + (at - start_);
      const auto* const mark = static_cast<const std::uint8_t*>(
          std::memchr(begin, 0xFF, filled_ - static_cast<std::size_t>(at - start_)));
      if (mark == nullptr) {
        at = start_ + filled_;
        continue;
      }
      const std::uint64_t found = start_ + static_cast<std::uint64_t>(mark - window_.data());
      if (u8(found + 1) == second && found + 1 < size_) return found;
      at = found + 1;
    }
    return size_;
  }

 private:
  static constexpr std::uint64_t WindowBytes = std::uint64_t{256} << 10;

  void fill(std::uint64_t at) const {
    start_ = at;
    filled_ = read_(at, window_.data(),
                    static_cast<std::size_t>(std::min<std::uint64_t>(window_.size(), size_ - at)));
  }

  const ReadAt& read_;
  std::uint64_t size_;
  mutable std::vector<std::uint8_t> window_;
  mutable std::uint64_t start_ = 0;  // the file offset of the window's first byte
  mutable std::size_t filled_ = 0;   // the bytes in the window
  mutable std::vector<std::uint8_t> part_;
};

PictureHeader found(PictureFormat format, std::uint32_t width, std::uint32_t height,
                    int orientation = 1) {
  if (width == 0 || height == 0) return {HeaderStatus::Damaged, format, 0, 0, 1};
  return {HeaderStatus::Found, format, width, height, orientation};
}

PictureHeader damaged(PictureFormat format) { return {HeaderStatus::Damaged, format, 0, 0, 1}; }

PictureHeader unsupported(PictureFormat format, const char* what) {
  PictureHeader header{HeaderStatus::Unsupported, format, 0, 0, 1};
  header.unsupported = what;
  return header;
}

// Where a format's data check begins, as its header reader found it.
struct DataPlace {
  std::uint64_t at = 0;
  bool huffman = false;  // a JPEG of Huffman-coded scans, whose every block takes a bit or more
};

// Each reader below reads the header, and where its format's data check needs to know where the
// data begins, sets `data`.

PictureHeader readPng(const Bytes& b) {
  if (!b.holds(0, 24) || !b.startsWith(12, "IHDR")) return damaged(PictureFormat::Png);
  return found(PictureFormat::Png, b.be32(16), b.be32(20));
}

// The chunks, each its data's length, its type, its data and a checksum, up to the end chunk
// (IEND): libpng stops reading once it has every row, and would take a file without its last
// bytes. The image data (IDAT) must be at least the least that deflate packs the rows into, 1032
// bytes a byte (a match of 258 bytes in 2 bits), so that a few kilobytes that claim a large
// picture never get its surface allocated.
bool pngHoldsData(const Bytes& b, const PictureHeader& header) {
  static constexpr std::uint32_t Channels[] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
  const std::uint32_t type = b.u8(25);
  const std::uint64_t bits = std::uint64_t{b.u8(24)} * (type < 7 ? Channels[type] : 0);
  const std::uint64_t rows = std::uint64_t{header.height} * (1 + (header.width * bits + 7) / 8);
  std::uint64_t compressed = 0;
  std::uint64_t at = 8;
  while (b.holds(at, 12)) {
    const std::uint64_t length = b.be32(at);
    if (b.startsWith(at + 4, "IEND")) return compressed >= rows / 1032;
    if (b.startsWith(at + 4, "IDAT")) compressed += length;
    at += 12 + length;
  }
  return false;
}

bool isFrameHeader(std::uint32_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The frame headers libjpeg reads: Huffman-coded baseline, extended and progressive, and their
// arithmetic-coded forms; not the lossless and hierarchical ones.
bool isReadFrame(std::uint32_t marker) {
  return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

PictureHeader readJpeg(const Bytes& b, DataPlace& data) {
  constexpr PictureFormat Jpeg = PictureFormat::Jpeg;
  int orientation = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t components = 0;
  bool adobe = false;
  bool frameSeen = false;
  bool huffman = false;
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
    } else if (marker == 0xEE && bodyLength >= 12 && b.startsWith(body, "Adobe")) {
      adobe = true;
    } else if (isFrameHeader(marker) && !frameSeen) {
      if (bodyLength < 6) return damaged(Jpeg);
      if (!isReadFrame(marker))
        return unsupported(Jpeg, "lossless or hierarchical JPEG is not supported");
      if (b.u8(body) != 8) {
        return unsupported(Jpeg, "JPEG of more than 8 bits a sample is not supported");
      }
      height = b.be16(body + 1);
      width = b.be16(body + 3);
      components = b.u8(body + 5);
      huffman = marker <= 0xC2;
      frameSeen = true;
    } else if (marker == 0xDA) {
      if (!frameSeen) return damaged(Jpeg);
      PictureHeader header = found(Jpeg, width, height, orientation);
      // Four components are ink, CMYK or YCCK, which the decoder hands back as CMYK; a file with
      // Adobe's marker stores it inverted, as Adobe's programs write it.
      if (components == 4) header.colours = adobe ? JpegColours::InvertedInk : JpegColours::Ink;
      data = {body + bodyLength, huffman};
      return header;
    }
    at += 2 + length;
  }
}

// The entropy-coded data stuffs every 0xFF data byte with a 0x00, so 0xFF 0xD9 after the first
// scan's header can only be the end mark. Huffman coding gives every 8 x 8 block a code of a bit
// or more in its component's first scan, and the component sampled most across has at least a
// quarter of the picture's rows, so the file holds at least a byte for every 32 blocks of the
// picture's size.
bool jpegHoldsData(const Bytes& b, const PictureHeader& header, DataPlace data) {
  const std::uint64_t blocks =
      (std::uint64_t{header.width} / 8) * (std::uint64_t{header.height} / 8);
  if (data.huffman && !b.holds(data.at, blocks / 32)) return false;
  return b.findMarker(data.at, 0xD9) != b.size();
}

PictureHeader readWebP(const Bytes& b) {
  constexpr PictureFormat WebP = PictureFormat::WebP;
  if (b.startsWith(12, "VP8X")) {
    if (!b.holds(24, 6)) return damaged(WebP);
    constexpr std::uint32_t Animation = 0x02;
    if ((b.u8(20) & Animation) != 0) {
      return unsupported(WebP, "animated WebP is not supported: only still pictures");
    }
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

// The RIFF container gives the length of all that follows its first 8 bytes.
bool webPHoldsData(const Bytes& b) { return b.holds(8, b.le32(4)); }

PictureHeader readGif(const Bytes& b, DataPlace& data) {
  constexpr PictureFormat Gif = PictureFormat::Gif;
  if (!b.holds(0, 13)) return damaged(Gif);
  std::uint64_t at = 13;
  const std::uint32_t flags = b.u8(10);
  if ((flags & 0x80U) != 0) at += 3ULL << ((flags & 7U) + 1);
  while (b.holds(at, 1)) {
    const std::uint32_t block = b.u8(at);
    if (block == 0x2C) {
      if (!b.holds(at, 10)) return damaged(Gif);
      data.at = at;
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

// The image descriptor at `descriptor`, its own colour table, the code size, and data blocks,
// each led by its size, up to a size of 0. An LZW code of 12 bits stands for 4096 pixels at most,
// so the blocks must hold at least 3 bytes for every 8192 pixels.
bool gifHoldsData(const Bytes& b, const PictureHeader& header, std::uint64_t descriptor) {
  std::uint64_t at = descriptor + 10;
  const std::uint32_t flags = b.u8(descriptor + 9);
  if ((flags & 0x80U) != 0) at += 3ULL << ((flags & 7U) + 1);
  at += 1;
  std::uint64_t coded = 0;
  while (b.holds(at, 1)) {
    const std::uint64_t count = b.u8(at);
    if (count == 0) return coded >= std::uint64_t{header.width} * header.height * 3 / 8192;
    coded += count;
    at += 1 + count;
  }
  return false;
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

// The rows of an uncompressed BMP (no compression, or bit fields), each padded to 4 bytes, from
// the pixel data's offset on; a run-length coded one is left to its decoder.
bool bmpHoldsData(const Bytes& b, const PictureHeader& header) {
  const bool core = b.le32(14) == 12;
  const std::uint32_t bits = core ? b.le16(24) : b.le16(28);
  const std::uint32_t compression = core || b.le32(14) < 20 ? 0 : b.le32(30);
  if (compression != 0 && compression != 3 && compression != 6) return true;
  // At most 2^20 pixels a side (MaxPictureSide) of at most 2^16 bits, well within 64 bits.
  const std::uint64_t row = (std::uint64_t{header.width} * bits + 31) / 32 * 4;
  return b.holds(b.le32(10), row * header.height);
}

// A TIFF directory entry's values of type SHORT (3) or LONG (4): within the entry when they take
// 4 bytes or fewer, else at the offset it holds.
class TiffEntry {
 public:
  TiffEntry(const Bytes& b, std::uint64_t entry, bool bigEndian)
      : b_(b), bigEndian_(bigEndian), type_(u16(entry + 2)), count_(u32(entry + 4)) {
    const std::uint64_t bytes = count_ * std::uint64_t{type_ == 3 ? 2U : 4U};
    values_ = bytes <= 4 ? entry + 8 : u32(entry + 8);
  }
  bool numeric() const { return type_ == 3 || type_ == 4; }
  std::uint64_t count() const { return count_; }
  bool holdsValues() const { return b_.holds(values_, count_ * (type_ == 3 ? 2U : 4U)); }
  std::uint32_t value(std::uint64_t index) const {
    return type_ == 3 ? u16(values_ + 2 * index) : u32(values_ + 4 * index);
  }

 private:
  std::uint32_t u16(std::uint64_t at) const { return bigEndian_ ? b_.be16(at) : b_.le16(at); }
  std::uint32_t u32(std::uint64_t at) const { return bigEndian_ ? b_.be32(at) : b_.le32(at); }

  const Bytes& b_;
  bool bigEndian_;
  std::uint32_t type_;
  std::uint64_t count_;
  std::uint64_t values_ = 0;
};

constexpr std::uint32_t TiffWidth = 256;
constexpr std::uint32_t TiffLength = 257;
constexpr std::uint32_t TiffStripOffsets = 273;
constexpr std::uint32_t TiffStripByteCounts = 279;
constexpr std::uint32_t TiffTileOffsets = 324;
constexpr std::uint32_t TiffTileByteCounts = 325;
constexpr std::uint32_t TiffSampleFormat = 339;
constexpr std::uint32_t TiffFloatingPoint = 3;

PictureHeader readTiff(const Bytes& b, DataPlace& data) {
  constexpr PictureFormat Tiff = PictureFormat::Tiff;
  const bool big = b.u8(0) == 'M';
  const std::uint64_t directory = big ? b.be32(4) : b.le32(4);
  if (!b.holds(0, 8) || !b.holds(directory, 2)) return damaged(Tiff);
  const std::uint64_t entries = big ? b.be16(directory) : b.le16(directory);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t at = directory + 2 + 12 * i;
    if (!b.holds(at, 12)) return damaged(Tiff);
    const std::uint32_t tag = big ? b.be16(at) : b.le16(at);
    const TiffEntry entry(b, at, big);
    if (tag == TiffWidth || tag == TiffLength) {
      if (!entry.numeric()) return damaged(Tiff);
      (tag == TiffWidth ? width : height) = entry.value(0);
    } else if (tag == TiffSampleFormat && entry.holdsValues() &&
               entry.value(0) == TiffFloatingPoint) {
      return unsupported(Tiff, "TIFF with floating-point samples is not supported");
    }
  }
  data.at = directory;
  return found(Tiff, width, height);
}

// Every strip (or tile) the first directory names lies within the file; their data is libtiff's
// to check.
bool tiffHoldsData(const Bytes& b, std::uint64_t directory) {
  const bool big = b.u8(0) == 'M';
  const std::uint64_t entries = big ? b.be16(directory) : b.le16(directory);
  std::uint64_t offsets = 0;
  std::uint64_t counts = 0;
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint64_t at = directory + 2 + 12 * i;
    const std::uint32_t tag = big ? b.be16(at) : b.le16(at);
    if (tag == TiffStripOffsets || tag == TiffTileOffsets) offsets = at;
    if (tag == TiffStripByteCounts || tag == TiffTileByteCounts) counts = at;
  }
  if (offsets == 0 || counts == 0) return true;
  const TiffEntry where(b, offsets, big);
  const TiffEntry size(b, counts, big);
  if (!where.numeric() || !size.numeric() || !where.holdsValues() || !size.holdsValues()) {
    return true;
  }
  const std::uint64_t pieces = std::min(where.count(), size.count());
  for (std::uint64_t i = 0; i < pieces; ++i) {
    if (!b.holds(where.value(i), size.value(i))) return false;
  }
  return true;
}

// A TGA file is recognised by its header alone: a colour map type of 0 or 1, one of the image
// types SDL2_image reads (colour-mapped, true-colour or grey, each plain or run-length coded), a
// colour map exactly when the type needs one, and a pixel depth of 8, 15, 16, 24 or 32 bits.
PictureHeader readTga(const Bytes& b, DataPlace& data) {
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
  // The pixels follow the image's identification and the colour map.
  const std::uint64_t mapBytes = std::uint64_t{b.le16(5)} * ((b.u8(7) + 7) / 8);
  data.at = 18 + b.u8(0) + (mapType == 1 ? mapBytes : 0);
  return found(PictureFormat::Tga, b.le16(12), b.le16(14));
}

bool tgaHoldsData(const Bytes& b, const PictureHeader& header, std::uint64_t data) {
  const std::uint64_t pixelBytes = (b.u8(16) + 7) / 8;
  std::uint64_t left = std::uint64_t{header.width} * header.height;
  if (b.u8(2) < 9) return b.holds(data, left * pixelBytes);
  // A run-length packet is a byte that gives its count of 1 to 128 pixels, then one pixel for
  // all of them, or each of them; a file too short for the fewest packets is short at once.
  if (!b.holds(data, (left + 127) / 128 * (1 + pixelBytes))) return false;
  std::uint64_t at = data;
  while (left > 0) {
    if (!b.holds(at, 1)) return false;
    const std::uint32_t packet = b.u8(at);
    const std::uint64_t count = (packet & 0x7FU) + 1;
    at += 1 + ((packet & 0x80U) != 0 ? pixelBytes : count * pixelBytes);
    if (at > b.size()) return false;
    left -= std::min(count, left);
  }
  return true;
}

PictureHeader readHeader(const Bytes& b, DataPlace& data) {
  if (b.startsWith(0, "\x89PNG\r\n\x1A\n")) return readPng(b);
  if (b.startsWith(0, "\xFF\xD8\xFF")) return readJpeg(b, data);
  if (b.startsWith(0, "RIFF") && b.startsWith(8, "WEBP")) return readWebP(b);
  if (b.startsWith(0, "GIF87a") || b.startsWith(0, "GIF89a")) return readGif(b, data);
  if (b.startsWith(0, "BM")) return readBmp(b);
  if (b.startsWith(0, "II*\0") || b.startsWith(0, "MM\0*")) return readTiff(b, data);
  return readTga(b, data);
}

bool holdsData(const Bytes& b, const PictureHeader& header, DataPlace data) {
  switch (header.format) {
    case PictureFormat::Png:
      return pngHoldsData(b, header);
    case PictureFormat::Jpeg:
      return jpegHoldsData(b, header, data);
    case PictureFormat::WebP:
      return webPHoldsData(b);
    case PictureFormat::Gif:
      return gifHoldsData(b, header, data.at);
    case PictureFormat::Bmp:
      return bmpHoldsData(b, header);
    case PictureFormat::Tiff:
      return tiffHoldsData(b, data.at);
    case PictureFormat::Tga:
      return tgaHoldsData(b, header, data.at);
  }
  return false;
}

}  // namespace

PictureHeader readPictureHeader(const ReadAt& read, std::uint64_t size) {
  const Bytes b(read, size);
  DataPlace data;
  PictureHeader header = readHeader(b, data);
  if (header.status != HeaderStatus::Found) return header;
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (pixels > MaxPicturePixels || header.width > MaxPictureSide ||
      header.height > MaxPictureSide) {
    header.status = HeaderStatus::TooLarge;
  } else if (!holdsData(b, header, data)) {
    header.status = HeaderStatus::CutShort;
  }
  return header;
}

PictureHeader readPictureHeader(std::span<const std::uint8_t> bytes) {
  const ReadAt read = [bytes](std::uint64_t offset, std::uint8_t* out, std::size_t count) {
    if (offset >= bytes.size() || count == 0) return std::size_t{0};
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() - offset));
    std::memcpy(out, bytes.data() + offset, n);
    return n;
  };
  return readPictureHeader(read, bytes.size());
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

std::string headerRefusal(const PictureHeader& header) {
  const std::string format = formatName(header.format);
  const std::string size = std::to_string(header.width) + " x " + std::to_string(header.height);
  switch (header.status) {
    case HeaderStatus::Found:
      return {};
    case HeaderStatus::Unknown:
      return "not a picture in a format pilework reads (PNG, JPEG, WebP, GIF, BMP, TIFF, TGA)";
    case HeaderStatus::Damaged:
      break;
    case HeaderStatus::CutShort:
      return format + " data cut short";
    case HeaderStatus::TooLarge:
      if (std::uint64_t{header.width} * header.height > MaxPicturePixels) {
        return "too large a picture (" + size + " pixels; at most " +
               std::to_string(MaxPicturePixels) + ")";
      }
      return "too long a side for a picture (" + size + " pixels; at most " +
             std::to_string(MaxPictureSide) + " a side)";
    case HeaderStatus::Unsupported:
      return header.unsupported;
  }
  return "damaged " + format + " header";
}

}  // namespace pilework
