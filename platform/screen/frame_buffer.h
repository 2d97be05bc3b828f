// The frame buffer as the window layer sees it: opening and closing the screen, the pixels and
// the row marks that a pass reads and clears. Every call but closeFrameBuffer is made under the
// screen lock. The rules draw through platform/screen/screen.h; platform/threads.h says who may
// touch what.
#pragma once

#include <cstdint>

namespace pilework {

// Brings the frame buffer to its opening state (black, no marks, cursor home) and makes the
// screen count as open. openScreen calls it; tests call it to draw without a window.
void openFrameBuffer();

// Makes the screen count as closed again (the window's exit step, and tests). Never waits for
// the lock.
void closeFrameBuffer();

// The frame buffer, ScreenWidth * ScreenHeight pixels, row after row: the screen's own memory,
// at one place for the whole run. Read under the lock.
const std::uint32_t* frameBufferPixels();

// Columns [left, right) of one row.
struct ColumnSpan {
  std::int32_t left = 0;
  std::int32_t right = 0;

  bool empty() const { return left >= right; }
};

// Row marks, read and cleared by the window thread under the lock. A marked row also tells
// which of its columns changed (every column for a row marked whole), so that only those need
// to be shown again.
bool rowChanged(std::int32_t row);
ColumnSpan changedColumns(std::int32_t row);
// Whether any row is marked: a pass for input alone looks no further.
bool anyRowChanged();
void clearRowMarks();
void markAllRowsChanged();

}  // namespace pilework
