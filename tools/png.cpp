// Writes PNG files: the signature, IHDR, one IDAT and IEND. The zlib stream is deflate with the
// fixed Huffman codes and a greedy LZ77 search over a hash chain; every row uses the "none" filter.
// The encoder is deterministic, so regenerating a file gives the same bytes on every machine.

#include "png.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "tools/write_file.h"

namespace {

// Deflate's bit stream: bits go in from the least significant end of each byte.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // The low `count` bits of `value`, least significant first (lengths' and distances' extra bits).
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      bit((value >> i) & 1U);
    }
  }

  // A Huffman code of `count` bits, most significant first.
  void code(std::uint32_t value, int count) {
    // Huffman codes go in from their top bit because a decoder walks the code tree one bit at a
    // time; sending them through bits() would reverse them.
    for (int i = count - 1; i >= 0; --i) {
      bit((value >> i) & 1U);
    }
  }

  void flush() {
    // The unused high bits of a partial byte stay zero. On a byte boundary this does nothing, so
    // bit() can share it for full bytes and deflate() can call it at the end without adding a
    // stray byte.
    if (used_ > 0) {
      out_.push_back(current_);
      current_ = 0;
      used_ = 0;
    }
  }

 private:
  void bit(std::uint32_t b) {
    current_ = static_cast<std::uint8_t>(current_ | (b << used_));
    if (++used_ == 8) {
      flush();
    }
  }

  std::vector<std::uint8_t>& out_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

// The fixed literal/length code of one symbol, 0 to 287.
void writeSymbol(BitWriter& writer, int symbol) {
  const auto s = static_cast<std::uint32_t>(symbol);
  // The four ranges have code lengths 8, 9, 7 and 8, and each starts at its own base. Symbol 65
  // gives 0x30 + 65 = 0x71 in 8 bits; symbol 256 gives seven zero bits.
  if (symbol < 144) {
    writer.code(0x30U + s, 8);
  } else if (symbol < 256) {
    writer.code(0x190U + s - 144U, 9);
  } else if (symbol < 280) {
    writer.code(s - 256U, 7);
  } else {
    writer.code(0xC0U + s - 280U, 8);
  }
}

constexpr std::array<int, 29> LengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                         15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                         67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> LengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> DistanceBase{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> DistanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void writeMatch(BitWriter& writer, int length, int distance) {
  // Searching from the top finds the largest base not above the length, so 258 takes the last
  // entry, which has no extra bits. Length 20 stops at index 12 (base 19): symbol 269, then the
  // remainder 1 in 2 bits. The length must be at least 3, or the index would run below zero.
  int l = 28;
  while (LengthBase[static_cast<std::size_t>(l)] > length) {
    --l;
  }
  writeSymbol(writer, 257 + l);
  writer.bits(static_cast<std::uint32_t>(length - LengthBase[static_cast<std::size_t>(l)]),
              LengthExtra[static_cast<std::size_t>(l)]);
  // Distance 100 stops at index 13 (base 97): code 13, then the remainder 3 in 5 bits.
  int d = 29;
  while (DistanceBase[static_cast<std::size_t>(d)] > distance) {
    --d;
  }
  writer.code(static_cast<std::uint32_t>(d), 5);
  writer.bits(static_cast<std::uint32_t>(distance - DistanceBase[static_cast<std::size_t>(d)]),
              DistanceExtra[static_cast<std::size_t>(d)]);
}

constexpr int MinMatch = 3;
constexpr int MaxMatch = 258;
constexpr int Window = 32768;
constexpr int MaxChain = 64;
constexpr std::uint32_t HashSize = 1U << 15;

std::uint32_t hashAt(const std::vector<std::uint8_t>& data, std::size_t i) {
  // Reads three bytes from i, so callers first check that i + MinMatch is within the data.
  const std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16 |
                          static_cast<std::uint32_t>(data[i + 1]) << 8 | data[i + 2];
  // The product wraps at 32 bits and the shift keeps its top 15, so the result is below HashSize;
  // change the two together. Collisions cost only time, as deflate() compares the actual bytes.
  return (v * 2654435761U) >> 17;
}

// One final block with the fixed codes, its matches found greedily along a hash chain.
std::vector<std::uint8_t> deflate(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  BitWriter writer(out);
  writer.bits(1U, 1);  // the last block
  writer.bits(1U, 2);  // fixed Huffman codes
  const int size = static_cast<int>(data.size());
  // head holds the newest position for each hash and previous links each position to the one
  // before it with the same hash; -1 ends a chain.
  std::vector<int> head(HashSize, -1);
  std::vector<int> previous(data.size(), -1);
  auto insert = [&](int i) {
    if (i + MinMatch <= size) {
      const std::uint32_t h = hashAt(data, static_cast<std::size_t>(i));
      previous[static_cast<std::size_t>(i)] = head[h];
      head[h] = i;
    }
  };
  int i = 0;
  while (i < size) {
    int bestLength = 0;
    int bestDistance = 0;
    if (i + MinMatch <= size) {
      int candidate = head[hashAt(data, static_cast<std::size_t>(i))];
      const int limit = std::min(MaxMatch, size - i);
      // Positions only decrease along a chain, so the first one outside the window ends the
      // search.
      for (int chain = 0; candidate >= 0 && i - candidate <= Window && chain < MaxChain; ++chain) {
        int length = 0;
        // The candidate may run past i into the bytes being matched, which deflate allows. For
        // eight equal bytes, the first is a literal and the rest one match of length 7 at distance
        // 1.
        while (length < limit && data[static_cast<std::size_t>(candidate + length)] ==
                                     data[static_cast<std::size_t>(i + length)]) {
          ++length;
        }
        // On a tie the earlier find stays; it is the nearer one and never needs more distance
        // bits.
        if (length > bestLength) {
          bestLength = length;
          bestDistance = i - candidate;
        }
        candidate = previous[static_cast<std::size_t>(candidate)];
      }
    }
    if (bestLength >= MinMatch) {
      writeMatch(writer, bestLength, bestDistance);
      // Positions inside the match are indexed too, so later matches can start there. This follows
      // the search, so a position never finds itself.
      for (int k = 0; k < bestLength; ++k) {
        insert(i + k);
      }
      i += bestLength;
    } else {
      writeSymbol(writer, data[static_cast<std::size_t>(i)]);
      insert(i);
      ++i;
    }
  }
  // Needed even for empty input, where the output is just 0x03 0x00.
  writeSymbol(writer, 256);  // end of block
  writer.flush();
  return out;
}

std::uint32_t adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : data) {
    a = (a + byte) % 65521U;
    b = (b + a) % 65521U;
  }
  return b << 16 | a;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) {
      // The subtraction turns the low bit into a mask of all ones or all zeros, applying the
      // polynomial without a branch.
      crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
  }
  return ~crc;
}

void putBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFFU));
  }
}

void putChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& body) {
  // The length counts the body alone, while the checksum below also covers the four type bytes.
  putBig32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  // The pointer is taken only after the inserts, since they may reallocate out; start is an index
  // for that reason.
  putBig32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

bool writePng(const std::string& path, const RgbaImage& image) {
  const auto rowBytes = static_cast<std::size_t>(image.width) * 4U;
  std::vector<std::uint8_t> raw;
  // The extra byte per row is for the filter type.
  raw.reserve((rowBytes + 1U) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);  // filter: none
    const auto row =
        image.rgba.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(y));
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
  }

  std::vector<std::uint8_t> header;
  putBig32(header, static_cast<std::uint32_t>(image.width));
  putBig32(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(),
                {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, per-row filters, no interlace

  // Read as one big-endian number, the two bytes must be a multiple of 31: 0x7801 is 31 * 991.
  std::vector<std::uint8_t> stream{0x78, 0x01};  // zlib: deflate, 32 KB window, no dictionary
  const std::vector<std::uint8_t> compressed = deflate(raw);
  stream.insert(stream.end(), compressed.begin(), compressed.end());
  // The checksum is of the uncompressed rows, filter bytes included.
  putBig32(stream, adler32(raw));

  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  putChunk(out, "IHDR", header);
  putChunk(out, "IDAT", stream);
  putChunk(out, "IEND", {});
  return writeFile(path, out);
}
