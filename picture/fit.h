// Fitting a picture to the canvas: turned upright by its EXIF orientation, scaled to cover the
// whole 244 x 268 canvas while keeping its shape, centred, and cropped where it overhangs.
//
// Shrinking averages every source pixel that an output pixel covers, each weighted by the part of
// it that is covered; enlarging samples bilinearly between the four nearest pixels. Both are done
// in two passes, down the columns and then along the rows, in the picture's stored orientation, and
// the small result is then turned: flips and quarter turns map pixels to pixels, so turning after
// scaling gives what turning first would, without a turned copy of the large picture.
#pragma once

#include <cstdint>
#include <functional>

#include "picture/cut.h"

namespace pilework {

// A decoded picture, read one row at a time: `readRow(y, first, last, out)` writes the red,
// green and blue of the pixels first to last - 1 of row y, laid over black (each channel
// multiplied by the pixel's opacity), from 0 to 255, three floats a pixel.
struct SourcePicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::function<void(std::uint32_t y, std::uint32_t first, std::uint32_t last, float* out)> readRow;
  // For an opaque picture stored as bytes of red, green and blue, pixel after pixel (as every
  // JPEG decodes): row y's first byte, which the fit then reads in place instead of readRow.
  std::function<const std::uint8_t*(std::uint32_t y)> packedRow;
};

// The canvas filled from `source`, turned by `orientation` (EXIF's 1 to 8; anything else counts as
// 1). A large picture is scaled by a few threads at once, each taking a band of the canvas's rows
// and reading the source rows that band needs in order from the top, so readRow and packedRow are
// called from several threads, and a row where two bands meet is read by both.
Canvas fitToCanvas(const SourcePicture& source, int orientation);

}  // namespace pilework
