// The PNG writer of the picture generator: 8-bit RGBA files, compressed by a small deflate encoder
// of its own, so that the bytes depend on nothing but the pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An image with straight (not premultiplied) alpha: 4 bytes per pixel, red first, top row first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Writes the image as a PNG file. Reports and returns false when the file cannot be written.
bool writePng(const std::string& path, const RgbaImage& image);
