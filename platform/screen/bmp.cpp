// The BMP reader.
//
// A BMP file is a 14-byte file header ("BM", the file size, the offset of the pixel data), an
// information header (the 12-byte core form or the longer form of 16 bytes and more), the channel
// masks or the colour table, and the pixel rows, each padded to a multiple of 4 bytes, bottom row
// first unless the height is negative. All fields are little-endian.
//
// The decoder reads the header into a struct and checks it whole before touching the image. It
// then converts only the rows and columns that land inside the image, one file row at a time, so
// its memory and work follow the image's size, not the sizes the file claims.
#include "platform/screen/bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <new>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/runtime/system.h"
#include "platform/screen/screen.h"

namespace pilework {

namespace {

constexpr std::uint64_t FileHeaderSize = 14;
constexpr std::uint32_t CoreHeaderSize = 12;
constexpr std::uint32_t MinInfoHeaderSize = 16;
// From this size on the information header holds the red, green and blue masks itself, at byte
// 40; a shorter one has them after it. A header without all three has none of them.
constexpr std::uint32_t ColourMaskHeaderSize = 52;
// From this size on the information header also holds the alpha mask, at byte 52.
constexpr std::uint32_t AlphaMaskHeaderSize = 56;
// The part of the information header that the reader looks at: up to the end of the alpha mask.
constexpr std::uint32_t HeaderBytesRead = 56;

constexpr std::uint32_t NoCompression = 0;
constexpr std::uint32_t ChannelMasks = 3;

constexpr std::uint32_t OpaqueBlack = 0xFF000000u;

// A whole file in memory.
class MemorySource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t size() const { return bytes_.size(); }

  // Fills `out` from `offset`; false when the bytes are not all there.
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// An open regular file, read at the places asked for; nothing of it is kept beyond what the
// caller reads. Closes the file when it goes.
class FileSource {
 public:
  explicit FileSource(ReadableFile file) : file_(file) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() { closeFile(file_); }

  std::uint64_t size() const { return file_.size; }

  bool read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    return readFileAt(file_, offset, out);
  }

 private:
  ReadableFile file_;
};

std::uint32_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8);
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return read16(bytes, at) | (read16(bytes, at + 2) << 16);
}

// One colour channel of a masked pixel: where its bits lie and how many there are, counted from
// the lowest to the highest set bit of the mask, so a mask with gaps still gives values that fit.
struct Channel {
  std::uint32_t mask = 0;
  std::int32_t shift = 0;
  std::int32_t bits = 0;

  static Channel from(std::uint32_t mask) {
    if (mask == 0) return {};
    const std::int32_t shift = std::countr_zero(mask);
    return {mask, shift, static_cast<std::int32_t>(std::bit_width(mask >> shift))};
  }

  // The channel of `pixel` widened (or narrowed) to 8 bits; always 0 for an empty mask.
  std::uint32_t take(std::uint32_t pixel) const {
    const std::uint32_t c = (pixel & mask) >> shift;
    if (bits >= 8) return c >> (bits - 8);
    if (bits >= 4) return (c << (8 - bits)) | (c >> (2 * bits - 8));
    return c << (8 - bits);
  }
};

// Everything the header says, checked, in the form the row conversion needs.
struct BmpFormat {
  std::uint64_t dataOffset = 0;
  std::uint64_t width = 0;   // 1 or more
  std::uint64_t height = 0;  // 1 or more; the sign of the file's height is in topDown
  bool topDown = false;
  std::uint32_t bitCount = 0;
  std::array<Channel, 3> rgb{};  // red, green, blue
  Channel alpha;
  bool alphaFromFile = false;
  std::array<std::uint32_t, 256> palette{};  // 0xAARRGGBB; entries the file lacks are black
};

bool acceptedBitCount(std::uint32_t bitCount) {
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

// Reads and checks the headers, the masks and the colour table. False when the file does not
// begin with "BM", its header is short or holds a form the reader does not accept.
template <typename Source>
bool readFormat(const Source& source, BmpFormat& format) {
  std::array<std::uint8_t, FileHeaderSize + 4> start{};
  if (!source.read(0, start)) return false;
  if (start[0] != 'B' || start[1] != 'M') return false;
  format.dataOffset = read32(start, 10);
  const std::uint32_t headerSize = read32(start, 14);
  if (format.dataOffset == 0) return false;
  if (headerSize != CoreHeaderSize && headerSize < MinInfoHeaderSize) return false;
  if (FileHeaderSize + headerSize > source.size()) return false;

  // Fields past the end of a short information header count as 0.
  std::array<std::uint8_t, HeaderBytesRead> header{};
  const std::span<std::uint8_t> headerRead(header.data(), std::min(headerSize, HeaderBytesRead));
  if (!source.read(FileHeaderSize, headerRead)) return false;

  const bool core = headerSize == CoreHeaderSize;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t planes = 0;
  std::uint32_t compression = NoCompression;
  std::uint32_t coloursUsed = 0;
  if (core) {
    width = read16(header, 4);
    height = read16(header, 6);
    planes = read16(header, 8);
    format.bitCount = read16(header, 10);
  } else {
    width = static_cast<std::int32_t>(read32(header, 4));
    height = static_cast<std::int32_t>(read32(header, 8));
    planes = read16(header, 12);
    format.bitCount = read16(header, 14);
    // The compression field ends at byte 20 of the header, the count of colours used at byte 36.
    if (headerSize >= 20) compression = read32(header, 16);
    if (headerSize >= 36) coloursUsed = read32(header, 32);
  }
  if (planes > 1 || width < 1 || height == 0) return false;
  if (compression != NoCompression && compression != ChannelMasks) return false;
  if (!acceptedBitCount(format.bitCount)) return false;
  format.width = static_cast<std::uint64_t>(width);
  // 64-bit, so that the largest negative height has a magnitude too.
  format.height = static_cast<std::uint64_t>(height < 0 ? -height : height);
  format.topDown = height < 0;

  // What follows the header: the three masks (compression 3 with a header that lacks them),
  // then the colour table.
  std::uint64_t next = FileHeaderSize + headerSize;
  std::array<std::uint32_t, 3> masks{0x7C00u, 0x03E0u, 0x001Fu};
  if (format.bitCount >= 24) masks = {0xFF0000u, 0x00FF00u, 0x0000FFu};
  if (compression == ChannelMasks) {
    if (headerSize >= ColourMaskHeaderSize) {
      masks = {read32(header, 40), read32(header, 44), read32(header, 48)};
    } else {
      std::array<std::uint8_t, 12> stored{};
      if (!source.read(next, stored)) return false;
      masks = {read32(stored, 0), read32(stored, 4), read32(stored, 8)};
      next += stored.size();
    }
  }
  for (std::size_t i = 0; i < masks.size(); ++i) format.rgb[i] = Channel::from(masks[i]);
  if (headerSize >= AlphaMaskHeaderSize && format.bitCount == 32) {
    format.alpha = Channel::from(read32(header, 52));
    format.alphaFromFile = format.alpha.mask != 0;
  }

  format.palette.fill(OpaqueBlack);
  if (format.bitCount <= 8) {
    const std::size_t entrySize = core ? 3 : 4;
    std::size_t entries = std::size_t{1} << format.bitCount;
    if (coloursUsed != 0 && coloursUsed < entries) entries = coloursUsed;
    std::array<std::uint8_t, 256 * 4> table{};
    if (!source.read(next, std::span(table.data(), entries * entrySize))) return false;
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint8_t* entry = table.data() + i * entrySize;  // blue, green, red
      format.palette[i] =
          OpaqueBlack | (std::uint32_t{entry[2]} << 16) | (std::uint32_t{entry[1]} << 8) | entry[0];
    }
  }
  return true;
}

// Converts the first `out.size()` pixels of one file row.
void convertRow(const BmpFormat& format, std::span<const std::uint8_t> row,
                std::span<std::uint32_t> out) {
  const std::uint32_t bits = format.bitCount;
  if (bits <= 8) {
    const std::uint32_t indexMask = (1u << bits) - 1;
    for (std::size_t x = 0; x < out.size(); ++x) {
      // The leftmost pixel of a byte sits in its highest bits.
      const std::size_t bit = x * bits;
      const std::uint32_t shift = 8 - bits - static_cast<std::uint32_t>(bit % 8);
      out[x] = format.palette[(std::uint32_t{row[bit / 8]} >> shift) & indexMask];
    }
    return;
  }
  const std::size_t bytesPerPixel = bits / 8;
  for (std::size_t x = 0; x < out.size(); ++x) {
    const std::uint8_t* p = row.data() + x * bytesPerPixel;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytesPerPixel; ++i) value |= std::uint32_t{p[i]} << (8 * i);
    const std::uint32_t alpha = format.alphaFromFile ? format.alpha.take(value) : 0xFFu;
    out[x] = (alpha << 24) | (format.rgb[0].take(value) << 16) | (format.rgb[1].take(value) << 8) |
             format.rgb[2].take(value);
  }
}

template <typename Source>
std::int32_t decode(const Source& source, Image& image) {
  BmpFormat format;
  if (!readFormat(source, format)) return FileIoError;

  // Row sizes in 64 bits: a width of 2^31 - 1 at 32 bits makes rows of 8 GiB.
  const std::uint64_t rowSize = (format.width * format.bitCount + 31) / 32 * 4;
  const std::uint64_t dataSize =
      format.dataOffset < source.size() ? source.size() - format.dataOffset : 0;
  const std::uint64_t rowsInFile = dataSize / rowSize;

  const std::uint64_t columns = std::min<std::uint64_t>(format.width, image.width);
  const std::uint64_t rows = std::min<std::uint64_t>(format.height, image.height);
  std::vector<std::uint8_t> row;
  std::vector<std::uint32_t> converted;
  const std::uint64_t rowBytes = (columns * format.bitCount + 7) / 8;
  // Where sizes have 32 bits (the browser build), a row beyond them cannot be held.
  if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
    if (rowBytes > std::numeric_limits<std::size_t>::max()) return FileIoError;
  }
  try {
    row.resize(static_cast<std::size_t>(rowBytes));
    converted.resize(static_cast<std::size_t>(columns));
  } catch (const std::bad_alloc&) {
    return FileIoError;
  }

  bool whole = rowsInFile >= format.height;
  for (std::uint64_t y = 0; y < rows; ++y) {
    const std::uint64_t stored = format.topDown ? y : format.height - 1 - y;
    // stored < rowsInFile keeps the offset inside the file, so it cannot overflow.
    if (stored >= rowsInFile) continue;
    if (!source.read(format.dataOffset + stored * rowSize, row)) {
      whole = false;
      break;
    }
    convertRow(format, row, converted);
    // Without memory for the row's opaque runs the row keeps what it had.
    if (!image.writeRow(static_cast<std::uint32_t>(y), converted)) return FileIoError;
  }
  return whole ? NoFailure : FileIoError;
}

std::int32_t loadFile(const char* fileName, Image* image) {
  if (!screenIsOpen() || image == nullptr || fileName == nullptr) return IllegalFunctionCall;
  ReadableFile file;
  if (const std::int32_t opened = openRegularFile(fileName, file); opened != NoFailure) {
    return opened;
  }
  const FileSource source(file);
  return decode(source, *image);
}

}  // namespace

std::int32_t loadImageFile(const char* fileName, Image* image) {
  currentErrorCode = loadFile(fileName, image);
  return currentErrorCode;
}

std::int32_t decodeBmp(std::span<const std::uint8_t> bytes, Image& image) {
  return decode(MemorySource(bytes), image);
}

}  // namespace pilework
