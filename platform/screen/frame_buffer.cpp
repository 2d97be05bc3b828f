// The frame buffer: the screen's own memory for the whole run, its row marks, and whether the
// screen is open. The drawing operations write it through frame_memory.h; the window layer reads
// it and its marks through frame_buffer.h.
#include "platform/screen/frame_buffer.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/screen/damage.h"
#include "platform/screen/frame_memory.h"
#include "platform/screen/frame_notice.h"
#include "platform/screen/pixel_kernels.h"
#include "platform/screen/screen_lock.h"
#include "platform/screen/screen_text.h"

namespace pilework {

namespace {

// The frame buffer and its marks are touched only by the holder of the lock.
alignas(64) std::array<std::uint32_t, PixelCount> ownFrameBuffer{};
// For each row, the columns that changed since the window's last copy; empty when none did.
std::array<ColumnSpan, ScreenHeight> rowMarks{};
constexpr ColumnSpan WholeRow{0, ScreenWidth};
bool anyMarks = false;  // some row is marked

// Rows were marked since the window was last told: set by the holder of the lock, taken by the
// drawing thread that lets go of the lock's last level, which then tells the window.
std::atomic<bool> rowsAwaitShowing{false};

// Read without the lock, so that closing never waits for a thread that draws.
std::atomic<bool> screenOpen{false};

}  // namespace

std::uint32_t* framePixels() { return ownFrameBuffer.data(); }

void markRows(std::int32_t first, std::int32_t last) {
  std::fill(rowMarks.begin() + first, rowMarks.begin() + last + 1, WholeRow);
  anyMarks = true;
  rowsAwaitShowing.store(true, std::memory_order_relaxed);
}

void markColumns(std::int32_t first, std::int32_t last, std::int32_t left, std::int32_t right) {
  for (std::int32_t row = first; row <= last; ++row) {
    ColumnSpan& span = rowMarks[static_cast<std::size_t>(row)];
    span = span.empty() ? ColumnSpan{left, right}
                        : ColumnSpan{std::min(span.left, left), std::max(span.right, right)};
  }
  anyMarks = true;
  rowsAwaitShowing.store(true, std::memory_order_relaxed);
}

void markEveryRow() {
  rowMarks.fill(WholeRow);
  anyMarks = true;
  rowsAwaitShowing.store(true, std::memory_order_relaxed);
}

void giveBackAndTell() {
  giveBackScreenLevel();
  if (!holdsScreenLock() && rowsAwaitShowing.exchange(false, std::memory_order_relaxed)) {
    notifyFrameReady();
  }
}

DrawingScope::DrawingScope() { takeScreenLevel(); }

void openFrameBuffer() {
  const ScreenLockScope scope;
  fillPixels(framePixels(), PixelCount, BackgroundColour);
  rowMarks.fill(ColumnSpan{});
  anyMarks = false;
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
  return row >= 0 && row < ScreenHeight && !rowMarks[static_cast<std::size_t>(row)].empty();
}

ColumnSpan changedColumns(std::int32_t row) {
  settleFrame();
  if (row < 0 || row >= ScreenHeight) return {};
  return rowMarks[static_cast<std::size_t>(row)];
}

bool anyRowChanged() {
  settleFrame();
  return anyMarks;
}

void clearRowMarks() {
  rowMarks.fill(ColumnSpan{});
  anyMarks = false;
}

void markAllRowsChanged() {
  rowMarks.fill(WholeRow);
  anyMarks = true;
}

}  // namespace pilework
