// The BMP reader: loads a Windows bitmap file into an existing image.
//
// The reader trusts nothing the file claims. It checks every header field against the forms it
// accepts before using it, reads only what the file holds, keeps only one cropped row of the file
// in memory at a time and never touches more of the image than its own width and height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/screen/image.h"

namespace pilework {

// Reads the BMP file `fileName` (relative to the working directory) into `image`, its top-left
// pixel on the image's top-left pixel, cropping what lies beyond the image's width and height;
// image pixels the picture does not reach keep what they had. Called by start-up, once per piece
// image; the image stays the caller's. 0 when the whole picture was read; 1 without a screen or
// image; 2 when the file cannot be opened; 3 when it is not an accepted BMP file or its pixel
// data ends early (the rows converted until then stay). Records the result as currentErrorCode.
std::int32_t loadImageFile(const char* fileName, Image* image);

// The decoder behind loadImageFile, over a whole file's bytes in memory (tests and the fuzzer):
// 0 or 3 as above. Does not look at the screen and does not set currentErrorCode.
std::int32_t decodeBmp(std::span<const std::uint8_t> bytes, Image& image);

}  // namespace pilework
