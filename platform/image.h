// Off-screen pictures: the piece images that the keyed copy draws onto the screen.
#pragma once

#include <cstdint>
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

// An off-screen picture, 0xAARRGGBB, top row first. width and height never change after
// createImage. Whoever changes pixels calls rebuildOpaqueSpans afterwards; only it writes the
// runs below, and the keyed copy relies on them agreeing with each other and with the size. An
// image without runs (one made by hand) is drawn by testing every pixel.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t depth = ScreenDepth;
  std::vector<std::uint32_t> pixels;    // width * height colours
  std::vector<OpaqueSpan> spans;        // every row's opaque runs, row after row
  std::vector<std::uint32_t> rowSpans;  // height + 1 offsets into spans: row r is
                                        // spans[rowSpans[r]] to spans[rowSpans[r + 1]]
  // The same runs ready to draw, read front to back by the keyed copy: for each run its first
  // column, its length and its pixels with the alpha byte cleared, row after row.
  std::vector<std::uint32_t> runStream;
  std::vector<std::uint32_t> rowStreamStart;  // height + 1 offsets into runStream, one per row
};

// Makes a new image of width x height filled with `fill`, or with 0xFFFF00FF when `flags` has
// KeyColourFill. depth 0 means the screen's; any other depth than 32 is kept, and the keyed copy
// refuses such an image. Null when no screen is open, a size is below 1, the image would exceed
// 2^26 pixels, or there is no memory for it. The layer owns every image it makes and keeps it
// until the process ends; callers never free one.
Image* createImage(std::int32_t width, std::int32_t height, std::uint32_t fill, std::int32_t depth,
                   std::uint32_t flags);

// Recomputes the opaque runs of every row, and their pixels as drawn, from the pixels, so the
// keyed copy can skip the transparent ones without looking at them and copy the rest as they are.
// Called after the pixels change (createImage, the BMP reader); leaves the runs empty when there
// is no memory for them.
void rebuildOpaqueSpans(Image& image);

}  // namespace pilework
