// Small pictures in every format the picture tool reads, made in memory: PNG and JPEG by
// SDL2_image's own writers, BMP by the BMP builder, and GIF, TIFF and TGA byte by byte in their
// plainest forms (tests/picture_encoders.h has the ones that need an encoder library). The unit
// tests decode them; the fixture program writes them for the command's tests.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture/bmp_file.h"

namespace pilework::fixtures {

// A picture as 0xRRGGBB pixels, top row first, and their opacity from 0 to 255 (none: opaque).
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::vector<std::uint8_t> alpha;
  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
  std::uint8_t opacity(int x, int y) const {
    return alpha.empty() ? 255 : alpha[static_cast<std::size_t>(y * width + x)];
  }
};

inline Pixels paint(int width, int height, const std::function<std::uint32_t(int, int)>& colour) {
  Pixels p{width, height, {}, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.rgb.push_back(colour(x, y));
  }
  return p;
}

// The picture laid over black: opaque, each channel multiplied by its opacity and rounded.
inline Pixels overBlack(const Pixels& p) {
  Pixels opaque{p.width, p.height, {}, {}};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t c = 0;
      for (const int shift : {16, 8, 0}) {
        const std::uint32_t channel = (p.at(x, y) >> shift) & 0xFFU;
        c |= (channel * p.opacity(x, y) + 127) / 255 << shift;
      }
      opaque.rgb.push_back(c);
    }
  }
  return opaque;
}

// Writes the picture through SDL2_image: "png" (with its opacity, if it has any) or "jpg" (of the
// given quality, opaque).
inline std::vector<std::uint8_t> sdlEncoded(const Pixels& p, const std::string& type,
                                            int quality = 100) {
  const bool withAlpha = !p.alpha.empty() && type == "png";
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, p.width, p.height, withAlpha ? 32 : 24,
                                     withAlpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
  if (surface == nullptr) return {};
  const int step = withAlpha ? 4 : 3;
  for (int y = 0; y < p.height; ++y) {
    auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.at(x, y);
      row[x * step] = static_cast<std::uint8_t>(c >> 16);
      row[x * step + 1] = static_cast<std::uint8_t>(c >> 8);
      row[x * step + 2] = static_cast<std::uint8_t>(c);
      if (withAlpha) row[x * step + 3] = p.opacity(x, y);
    }
  }
  std::vector<std::uint8_t> bytes;
  SDL_RWops* out = SDL_RWFromFP(tmpfile(), SDL_TRUE);
  if (out != nullptr) {
    const int saved =
        type == "png" ? IMG_SavePNG_RW(surface, out, 0) : IMG_SaveJPG_RW(surface, out, 0, quality);
    const Sint64 size = SDL_RWtell(out);
    if (saved == 0 && size > 0) {
      bytes.resize(static_cast<std::size_t>(size));
      SDL_RWseek(out, 0, RW_SEEK_SET);
      SDL_RWread(out, bytes.data(), 1, bytes.size());
    }
    SDL_RWclose(out);
  }
  SDL_FreeSurface(surface);
  return bytes;
}

inline std::vector<std::uint8_t> png(const Pixels& p) { return sdlEncoded(p, "png"); }
inline std::vector<std::uint8_t> jpeg(const Pixels& p) { return sdlEncoded(p, "jpg"); }

// A JPEG with an EXIF segment right after its start mark that holds only the orientation, in
// big-endian ("MM") or little-endian ("II") byte order.
inline std::vector<std::uint8_t> jpegWithOrientation(const Pixels& p, int orientation,
                                                     bool bigEndian) {
  std::vector<std::uint8_t> bytes = jpeg(p);
  const auto u16 = [bigEndian](std::vector<std::uint8_t>& out, unsigned v) {
    const auto hi = static_cast<std::uint8_t>(v >> 8);
    const auto lo = static_cast<std::uint8_t>(v);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  };
  std::vector<std::uint8_t> tiff = {static_cast<std::uint8_t>(bigEndian ? 'M' : 'I'),
                                    static_cast<std::uint8_t>(bigEndian ? 'M' : 'I')};
  u16(tiff, 42);
  u16(tiff, bigEndian ? 0 : 8);  // the directory's offset, 8, as a 4-byte number
  u16(tiff, bigEndian ? 8 : 0);
  u16(tiff, 1);                  // one entry
  u16(tiff, 0x0112);             // Orientation
  u16(tiff, 3);                  // SHORT
  u16(tiff, bigEndian ? 0 : 1);  // count 1
  u16(tiff, bigEndian ? 1 : 0);
  u16(tiff, static_cast<unsigned>(orientation));
  u16(tiff, 0);
  u16(tiff, 0);  // no next directory
  u16(tiff, 0);
  std::vector<std::uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  const std::size_t length = segment.size() - 2;
  segment[2] = static_cast<std::uint8_t>(length >> 8);
  segment[3] = static_cast<std::uint8_t>(length);
  bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());
  return bytes;
}

inline std::vector<std::uint8_t> bmp(const Pixels& p) {
  BmpFile file;
  file.width = p.width;
  file.height = p.height;
  file.rows.clear();
  for (int y = p.height - 1; y >= 0; --y) {
    auto& row = file.rows.emplace_back();
    for (int x = 0; x < p.width; ++x) row.push_back(p.at(x, y));
  }
  return file.bytes();
}

inline void putLe16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  putLe16(out, v & 0xFFFFU);
  putLe16(out, v >> 16);
}

// A top-to-bottom 24-bit TGA file, uncompressed or run-length coded (in packets of up to 128
// pixels stored as they are).
inline std::vector<std::uint8_t> tga(const Pixels& p, bool runLength = false) {
  std::vector<std::uint8_t> out = {
      0, 0, static_cast<std::uint8_t>(runLength ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  putLe16(out, static_cast<unsigned>(p.width));
  putLe16(out, static_cast<unsigned>(p.height));
  out.push_back(24);
  out.push_back(0x20);  // the first row stored is the top row
  for (std::size_t i = 0; i < p.rgb.size(); ++i) {
    if (runLength && i % 128 == 0) {
      out.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(128, p.rgb.size() - i) - 1));
    }
    const std::uint32_t c = p.rgb[i];
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c >> 16));
  }
  return out;
}

// An uncompressed 8-bit RGB TIFF file, little-endian, one strip; with the picture's opacity as
// a fourth sample, unassociated (not multiplied in), when it has one.
inline std::vector<std::uint8_t> tiff(const Pixels& p) {
  const auto w = static_cast<std::uint32_t>(p.width);
  const auto h = static_cast<std::uint32_t>(p.height);
  const bool withAlpha = !p.alpha.empty();
  const std::uint32_t samples = withAlpha ? 4 : 3;
  const std::uint32_t entries = withAlpha ? 11 : 10;
  const std::uint32_t bitsAt = 8 + 2 + entries * 12 + 4;
  const std::uint32_t pixelsAt = bitsAt + 2 * samples;
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0};
  putLe32(out, 8);
  putLe16(out, entries);
  const auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    putLe16(out, tag);
    putLe16(out, type);
    putLe32(out, count);
    putLe32(out, value);
  };
  entry(256, 4, 1, w);                 // ImageWidth
  entry(257, 4, 1, h);                 // ImageLength
  entry(258, 3, samples, bitsAt);      // BitsPerSample, 8 for each
  entry(259, 3, 1, 1);                 // no compression
  entry(262, 3, 1, 2);                 // RGB
  entry(273, 4, 1, pixelsAt);          // StripOffsets
  entry(277, 3, 1, samples);           // SamplesPerPixel
  entry(278, 4, 1, h);                 // RowsPerStrip
  entry(279, 4, 1, w * h * samples);   // StripByteCounts
  entry(284, 3, 1, 1);                 // PlanarConfiguration: chunky
  if (withAlpha) entry(338, 3, 1, 2);  // ExtraSamples: unassociated alpha
  putLe32(out, 0);                     // no next directory
  for (std::uint32_t i = 0; i < samples; ++i) putLe16(out, 8);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.at(x, y);
      out.push_back(static_cast<std::uint8_t>(c >> 16));
      out.push_back(static_cast<std::uint8_t>(c >> 8));
      out.push_back(static_cast<std::uint8_t>(c));
      if (withAlpha) out.push_back(p.opacity(x, y));
    }
  }
  return out;
}

// A GIF file of at most four colours (the first four distinct ones of the picture; a picture of
// more colours is not written). The LZW data clears its table every two pixels, so every code
// stays 3 bits wide and needs no compressor.
inline std::vector<std::uint8_t> gif(const Pixels& p) {
  std::vector<std::uint32_t> palette;
  std::vector<unsigned> indexes;
  for (const std::uint32_t c : p.rgb) {
    std::size_t i = 0;
    while (i < palette.size() && palette[i] != c) ++i;
    if (i == palette.size()) {
      if (palette.size() == 4) return {};
      palette.push_back(c);
    }
    indexes.push_back(static_cast<unsigned>(i));
  }
  palette.resize(4, 0);
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  putLe16(out, static_cast<unsigned>(p.width));
  putLe16(out, static_cast<unsigned>(p.height));
  out.push_back(0x81);  // a global colour table of 4 entries
  out.push_back(0);
  out.push_back(0);
  for (const std::uint32_t c : palette) {
    out.push_back(static_cast<std::uint8_t>(c >> 16));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c));
  }
  out.push_back(0x2C);
  putLe16(out, 0);
  putLe16(out, 0);
  putLe16(out, static_cast<unsigned>(p.width));
  putLe16(out, static_cast<unsigned>(p.height));
  out.push_back(0);
  out.push_back(2);  // the minimum code size: codes 0-3 are colours, 4 clears, 5 ends
  std::vector<std::uint8_t> data;
  std::uint32_t bits = 0;
  int count = 0;
  const auto code = [&](unsigned c) {
    bits |= c << count;
    count += 3;
    while (count >= 8) {
      data.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    if (i % 2 == 0) code(4);
    code(indexes[i]);
  }
  code(5);
  if (count > 0) data.push_back(static_cast<std::uint8_t>(bits));
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

}  // namespace pilework::fixtures
