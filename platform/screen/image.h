// Off-screen pictures: the piece images that the keyed copy draws onto the screen.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pilework {

// The colour that is never drawn: a pixel whose low 24 bits are magenta is transparent,
// whatever its alpha byte.
inline constexpr std::uint32_t KeyColour = 0xFF00FFu;

// createImage's flag that asks for the key colour as fill (0xFFFF00FF), whatever fill is passed.
inline constexpr std::uint32_t KeyColourFill = 0x80000000u;

// The pixel depth of the screen and of every image, in bits.
inline constexpr std::int32_t ScreenDepth = 32;

constexpr bool isKeyColoured(std::uint32_t pixel) { return (pixel & 0xFFFFFFu) == KeyColour; }

// A run of pixels of one row that are not key-coloured: columns [begin, end).
struct OpaqueSpan {
  std::uint32_t begin;
  std::uint32_t end;
};

// An off-screen picture: width x height pixels 0xAARRGGBB, top row first, held once, and for each
// row the runs of its pixels that are not key-coloured, so that the keyed copy moves only those
// and never tests a pixel. The size and depth never change; the pixels change only through
// writeRow, which keeps the runs in step and gives the image a new generation.
class Image {
 public:
  // Every pixel `fill`. Throws std::bad_alloc when there is no memory for the pixels or runs.
  Image(std::uint32_t width, std::uint32_t height, std::uint32_t fill,
        std::int32_t depth = ScreenDepth);

  const std::uint32_t width;
  const std::uint32_t height;
  const std::int32_t depth;  // bits per pixel; the keyed copy draws only ScreenDepth

  std::uint32_t pixel(std::uint32_t column, std::uint32_t row) const {
    return pixels_[std::size_t{row} * width + column];
  }
  // Row `row` (below height), width pixels.
  std::span<const std::uint32_t> rowPixels(std::uint32_t row) const {
    return {pixels_.data() + std::size_t{row} * width, width};
  }
  // The opaque runs of row `row` (below height), left to right, none empty.
  std::span<const OpaqueSpan> opaqueRuns(std::uint32_t row) const { return runs_[row]; }

  // Puts `pixels` at the start of row `row` (below height), cut to the width; the rest of the row
  // keeps what it had. False, with the image unchanged, when there is no memory for the row's
  // runs. The BMP reader writes a loaded picture this way.
  bool writeRow(std::uint32_t row, std::span<const std::uint32_t> pixels);

  // Names the pixels as they are now: every image made and every change of pixels takes a number
  // that no image had before, so whoever remembers a generation can tell whether the picture it
  // stands for may have changed since.
  std::uint64_t generation() const { return generation_; }

 private:
  std::vector<std::uint32_t> pixels_;          // width * height colours
  std::vector<std::vector<OpaqueSpan>> runs_;  // height rows of runs
  std::uint64_t generation_;                   // see generation()
};

// Makes a new image of width x height filled with `fill`, or with 0xFFFF00FF when `flags` has
// KeyColourFill. depth 0 means the screen's; any other depth than 32 is kept, and the keyed copy
// refuses such an image. Null when no screen is open, a size is below 1, the image would exceed
// 2^26 pixels, or there is no memory for it. The layer owns every image it makes and keeps it
// until the process ends; callers never free one.
Image* createImage(std::int32_t width, std::int32_t height, std::uint32_t fill, std::int32_t depth,
                   std::uint32_t flags);

}  // namespace pilework
