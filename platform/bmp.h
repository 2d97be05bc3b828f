// The BMP reader: loads a Windows bitmap file into an existing image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image.h"

namespace pilework {

// Reads the BMP file `fileName` (relative to the working directory) into `image`, its top-left
// pixel on the image's top-left pixel, cropping what lies beyond the image's width and height.
// 0 when the whole picture was read; 1 without a screen; 2 when the file cannot be opened; 3 when
// it is not an accepted BMP file or its pixel data ends early (the rows converted until then stay).
// Records the result as currentErrorCode.
std::int32_t loadImageFile(const char* fileName, Image* image);

// The decoder behind loadImageFile, over bytes in memory: 0 or 3 as above.
std::int32_t decodeBmp(std::span<const std::uint8_t> bytes, Image& image);

}  // namespace pilework
