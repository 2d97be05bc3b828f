// The frame buffer's memory and its row marks as the files of the screen layer share them: the
// drawing operations, the recorded frames, the text and the window's face (frame_buffer.h). Every
// call is made under the screen lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/screen/screen.h"

namespace pilework {

inline constexpr std::size_t PixelCount = std::size_t{ScreenWidth} * ScreenHeight;

// The screen's own frame buffer, 0xAARRGGBB, row after row, at one place for the whole run.
std::uint32_t* framePixels();

// Marks rows first to last, both inclusive and already within the screen.
void markRows(std::int32_t first, std::int32_t last);
void markEveryRow();

}  // namespace pilework
