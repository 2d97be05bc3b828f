// The frame buffer as the window layer sees it: opening and closing the screen, the pixels and
// the row marks that a pass reads and clears. Every call but closeFrameBuffer and screenIsOpen is
// made under the screen lock. The rules draw through platform/screen.h.
#pragma once

#include <cstdint>

namespace pilework {

// Brings the frame buffer to its opening state (black, no marks, cursor home) and makes the
// screen count as open. openScreen calls it; tests call it to draw without a window.
void openFrameBuffer();

// Makes the screen count as closed again (the window's exit step, and tests). Never waits for
// the lock.
void closeFrameBuffer();

bool screenIsOpen();

// The frame buffer, ScreenWidth * ScreenHeight pixels, row after row. Read under the lock.
const std::uint32_t* frameBufferPixels();

// The window thread may lend the frame buffer memory of its own, ScreenWidth * ScreenHeight
// pixels with no gap between rows (its window surface's), so that a frame reaches the window
// without a copy: lendFrameBuffer copies the picture over and draws there from then on;
// takeBackFrameBuffer copies it back into the screen's own buffer, before the lent memory goes.
// Both under the lock. openFrameBuffer starts on the screen's own buffer.
void lendFrameBuffer(std::uint32_t* pixels);
void takeBackFrameBuffer();

// Row marks, read and cleared by the window thread under the lock.
bool rowChanged(std::int32_t row);
void clearRowMarks();
void markAllRowsChanged();

}  // namespace pilework
