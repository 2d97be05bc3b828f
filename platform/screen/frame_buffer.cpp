// The frame buffer: the screen's own memory for the whole run, its row marks, and whether the
// screen is open. The drawing operations write it through frame_memory.h; the window layer reads
// it and its marks through frame_buffer.h.
#include "platform/screen/frame_buffer.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/screen/damage.h"
#include "platform/screen/frame_memory.h"
#include "platform/screen/pixel_kernels.h"
#include "platform/screen/screen_lock.h"
#include "platform/screen/screen_text.h"

namespace pilework {

namespace {

// The frame buffer and its marks are touched only by the holder of the lock.
alignas(64) std::array<std::uint32_t, PixelCount> ownFrameBuffer{};
std::array<bool, ScreenHeight> rowMarks{};  // true: the row changed since the window's last copy

// Read without the lock, so that closing never waits for a thread that draws.
std::atomic<bool> screenOpen{false};

}  // namespace

std::uint32_t* framePixels() { return ownFrameBuffer.data(); }

void markRows(std::int32_t first, std::int32_t last) {
  std::fill(rowMarks.begin() + first, rowMarks.begin() + last + 1, true);
}

void markEveryRow() { rowMarks.fill(true); }

void openFrameBuffer() {
  const ScreenLockScope scope;
  fillPixels(framePixels(), PixelCount, BackgroundColour);
  rowMarks.fill(false);
  homeTextCursor();
  noteClearedFrame();
  screenOpen = true;
}

void closeFrameBuffer() { screenOpen = false; }

bool screenIsOpen() { return screenOpen; }

const std::uint32_t* frameBufferPixels() {
  settleFrame();
  return framePixels();
}

bool rowChanged(std::int32_t row) {
  settleFrame();
  return row >= 0 && row < ScreenHeight && rowMarks[static_cast<std::size_t>(row)];
}

void clearRowMarks() { rowMarks.fill(false); }

void markAllRowsChanged() { rowMarks.fill(true); }

}  // namespace pilework
