// A BMP file put together field by field: the piece cut writes the game's pictures with it (the
// shipped ones and a player's own), and the BMP reader's tests build every form they feed the
// reader, each case saying only what it changes from the plain default.
//
// The file is a 14-byte file header ("BM", the file size, the offset of the pixel data), an
// information header of headerSize bytes (the 12-byte core form or the longer form), the channel
// masks, the colour table, and the pixel rows, each padded to a multiple of 4 bytes. All fields
// are little-endian. Left as they are, the fields give a plain uncompressed 24-bit file with a
// 40-byte header at 72 dots per inch.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pilework {

struct BmpFile {
  std::string magic = "BM";
  std::uint32_t headerSize = 40;  // 12 writes the core header
  std::int32_t width = 2;
  std::int32_t height = 2;  // positive: the bottom row is stored first
  std::uint32_t planes = 1;
  std::uint32_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  // Red, green, blue inside a header of 52 bytes or more, and alpha inside one of 56 or more;
  // after a shorter header, written after it.
  std::vector<std::uint32_t> masks;
  std::vector<std::uint32_t> palette;       // 0xRRGGBB
  std::size_t gap = 0;                      // bytes between the colour table and the pixel data
  std::optional<std::uint32_t> dataOffset;  // default: where the pixel data begins
  // Rows in the order stored. Each value is one pixel of bitCount / 8 bytes, little-endian (for
  // 24 bits 0xRRGGBB); for 1, 4 and 8 bits each value is one byte of packed indexes. Rows are
  // padded to 4 bytes. By default 2 x 2 pixels: top row 0x112233 0x445566, bottom row 0x778899
  // 0xAABBCC.
  std::vector<std::vector<std::uint32_t>> rows = {{0x778899, 0xAABBCC}, {0x112233, 0x445566}};
  std::optional<std::size_t> cutTo;  // keep only this many bytes of the file

  std::vector<std::uint8_t> bytes() const {
    constexpr std::uint32_t PixelsPerMetre = 2835;  // 72 dots per inch

    std::vector<std::uint8_t> out(14);
    for (std::size_t i = 0; i < 2 && i < magic.size(); ++i) {
      out[i] = static_cast<std::uint8_t>(magic[i]);
    }

    std::vector<std::uint8_t> header(std::max<std::size_t>(headerSize, 56));
    put32(header, 0, headerSize);
    if (headerSize == 12) {
      put16(header, 4, static_cast<std::uint32_t>(width));
      put16(header, 6, static_cast<std::uint32_t>(height));
      put16(header, 8, planes);
      put16(header, 10, bitCount);
    } else {
      put32(header, 4, static_cast<std::uint32_t>(width));
      put32(header, 8, static_cast<std::uint32_t>(height));
      put16(header, 12, planes);
      put16(header, 14, bitCount);
      put32(header, 16, compression);
      put32(header, 24, PixelsPerMetre);
      put32(header, 28, PixelsPerMetre);
      put32(header, 32, coloursUsed);
      if (headerSize >= 52) {
        for (std::size_t i = 0; i < masks.size(); ++i) put32(header, 40 + 4 * i, masks[i]);
      }
    }
    header.resize(headerSize);
    out.insert(out.end(), header.begin(), header.end());

    if (headerSize < 52) {
      for (std::uint32_t mask : masks) {
        out.resize(out.size() + 4);
        put32(out, out.size() - 4, mask);
      }
    }
    for (std::uint32_t colour : palette) {
      out.push_back(static_cast<std::uint8_t>(colour));
      out.push_back(static_cast<std::uint8_t>(colour >> 8));
      out.push_back(static_cast<std::uint8_t>(colour >> 16));
      if (headerSize != 12) out.push_back(0);
    }
    out.insert(out.end(), gap, 0xEE);
    const std::size_t dataStart = out.size();
    put32(out, 10, dataOffset.value_or(static_cast<std::uint32_t>(dataStart)));

    const std::size_t pixelBytes = bitCount >= 16 ? std::min<std::uint32_t>(bitCount / 8, 4) : 1;
    for (const auto& row : rows) {
      const std::size_t rowStart = out.size();
      for (std::uint32_t value : row) {
        for (std::size_t i = 0; i < pixelBytes; ++i) {
          out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
      }
      while ((out.size() - rowStart) % 4 != 0) out.push_back(0);
    }
    put32(out, 2, static_cast<std::uint32_t>(out.size()));
    // The size of the pixel data, in the information header's field for it.
    if (headerSize >= 24) put32(out, 14 + 20, static_cast<std::uint32_t>(out.size() - dataStart));
    if (cutTo && *cutTo < out.size()) out.resize(*cutTo);
    return out;
  }

 private:
  static void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }

  static void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    put16(out, at, value);
    put16(out, at + 2, value >> 16);
  }
};

}  // namespace pilework
