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

// Marks rows first to last, both inclusive and already within the screen: whole, or only the
// columns [left, right) beside what each row had marked.
void markRows(std::int32_t first, std::int32_t last);
void markColumns(std::int32_t first, std::int32_t last, std::int32_t left, std::int32_t right);
void markEveryRow();

// Gives back one level of the screen lock; once this thread holds none, the window hears of the
// rows marked meanwhile (frame_notice.h), so that it shows them without waiting for anything else.
void giveBackAndTell();

// One level of the lock for a drawing operation; the last level given back tells the window.
class DrawingScope {
 public:
  DrawingScope();
  ~DrawingScope() { giveBackAndTell(); }
  DrawingScope(const DrawingScope&) = delete;
  DrawingScope& operator=(const DrawingScope&) = delete;
};

}  // namespace pilework
