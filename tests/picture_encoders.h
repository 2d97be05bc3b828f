// Test pictures that need an encoder library: a JPEG of ink, CMYK or YCCK, written with libjpeg
// as Adobe's programs write it (inverted, with Adobe's marker), and a lossless WebP with the
// picture's opacity, written with libwebp.
#pragma once

#include <jpeglib.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/picture_fixtures.h"

namespace pilework::fixtures {

// The picture, opaque, as a JPEG of inverted ink at quality 100: each ink's byte is 255 less the
// ink, and the black one is taken as far as the lightest channel allows. libjpeg writes Adobe's
// marker for it, with the transform YCCK when `ycck`.
inline std::vector<std::uint8_t> inkJpeg(const Pixels& p, bool ycck) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(p.width);
  info.image_height = static_cast<JDIMENSION>(p.height);
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, ycck ? JCS_YCCK : JCS_CMYK);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(p.width) * 4);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.at(x, y);
      const std::uint32_t rgb[] = {(c >> 16) & 0xFFU, (c >> 8) & 0xFFU, c & 0xFFU};
      // Inverted: the paper that the black ink leaves, and of that what each colour's ink leaves.
      const std::uint32_t paper = std::max({rgb[0], rgb[1], rgb[2]});
      JSAMPLE* const out = row.data() + static_cast<std::size_t>(x) * 4;
      for (int i = 0; i < 3; ++i) {
        out[i] = static_cast<JSAMPLE>(paper == 0 ? 255 : (rgb[i] * 255 + paper / 2) / paper);
      }
      out[3] = static_cast<JSAMPLE>(paper);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// The picture, with its opacity, as a lossless WebP.
inline std::vector<std::uint8_t> webp(const Pixels& p) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.at(x, y);
      rgba.insert(rgba.end(),
                  {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                   static_cast<std::uint8_t>(c), p.opacity(x, y)});
    }
  }
  std::uint8_t* encoded = nullptr;
  const std::size_t size =
      WebPEncodeLosslessRGBA(rgba.data(), p.width, p.height, p.width * 4, &encoded);
  std::vector<std::uint8_t> bytes(encoded, encoded + size);
  WebPFree(encoded);
  return bytes;
}

}  // namespace pilework::fixtures
