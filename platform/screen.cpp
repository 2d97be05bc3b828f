// The screen's frame buffer, its row marks and text cursor, and the drawing operations: clear,
// keyed copy and text. Each operation takes one level of the screen lock for itself, so the game
// may hold the lock for a whole frame while it draws, and the window thread's pass waits until
// the game's last level is given back.
#include "platform/screen.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/font.h"
#include "platform/frame_buffer.h"
#include "platform/runtime.h"
#include "platform/screen_lock.h"

namespace pilework {

namespace {

constexpr std::size_t PixelCount = std::size_t{ScreenWidth} * ScreenHeight;
constexpr std::uint32_t AlphaClear = 0x00FFFFFFu;
constexpr std::int32_t CellSize = 8;  // pixels per side of a text cell

// The frame buffer and its marks are touched only by the holder of the lock.
// The screen's own frame buffer, 0xAARRGGBB, row after row.
alignas(64) std::array<std::uint32_t, PixelCount> ownFrameBuffer{};
std::uint32_t* const frameBuffer = ownFrameBuffer.data();
std::array<bool, ScreenHeight> rowMarks{};  // true: the row changed since the window's last copy
std::int32_t cursorColumn = 0;              // text column of the next character, 0 to 100
std::int32_t cursorRow = 0;                 // text row of the next character, 0 to 74

// Read without the lock, so that closing never waits for a thread that draws.
std::atomic<bool> screenOpen{false};

// Marks rows first to last, both inclusive and already within the screen.
void markRows(std::int32_t first, std::int32_t last) {
  std::fill(rowMarks.begin() + first, rowMarks.begin() + last + 1, true);
}

// Positions this far out put any image, whatever its size, wholly off the screen, and every
// smaller one converts to a whole number without loss.
constexpr double FarAway = 9.0e15;

// A coordinate as the whole pixel it is drawn at: to nearest, halves away from zero. Computed in
// double from the single-precision value, where adding the half is exact.
std::int64_t roundToPixel(double v) {
  return v > 0.0 ? static_cast<std::int64_t>(v + 0.5) : static_cast<std::int64_t>(v - 0.5);
}

// The same copy for a row whose opaque runs are not known: tests every pixel.
void copyKeyedPixels(std::uint32_t* target, const std::uint32_t* source, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!isKeyColoured(source[i])) target[i] = source[i] & AlphaClear;
  }
}

// The part of an image that lies on the screen: source rows [firstRow, endRow) and columns
// [firstColumn, endColumn), whose top-left pixel lands at screen pixel (left, top).
struct ClippedImage {
  std::size_t firstRow, endRow;
  std::uint32_t firstColumn, endColumn;
  std::size_t left, top;
};

// The keyed copy of the visible part: only the opaque runs move, each as one block copy of its
// pixels as drawn, read front to back from the image's run stream.
void copyOpaqueRuns(const Image& image, const ClippedImage& part) {
  std::uint32_t* target = frameBuffer + part.top * ScreenWidth + part.left;
  const std::uint32_t firstColumn = part.firstColumn;
  const std::uint32_t endColumn = part.endColumn;
  // An image whose runs were never made (one put together by hand) has no stream.
  if (image.rowStreamStart.size() != std::size_t{image.height} + 1 ||
      image.rowStreamStart.back() != image.runStream.size()) {
    for (std::size_t row = part.firstRow; row < part.endRow; ++row, target += ScreenWidth) {
      copyKeyedPixels(target, image.pixels.data() + row * image.width + firstColumn,
                      endColumn - firstColumn);
    }
    return;
  }
  // Held in locals, the tables need not be read again after every copy.
  const std::uint32_t* const stream = image.runStream.data();
  const std::uint32_t* const rowStart = image.rowStreamStart.data();
  if (firstColumn == 0 && endColumn == image.width) {
    // Nothing is cut off at the sides, the usual case: every run moves whole.
    for (std::size_t row = part.firstRow; row < part.endRow; ++row, target += ScreenWidth) {
      const std::uint32_t* const rowEnd = stream + rowStart[row + 1];
      for (const std::uint32_t* run = stream + rowStart[row]; run != rowEnd; run += 2 + run[1]) {
        std::memcpy(target + run[0], run + 2, std::size_t{run[1]} * sizeof(std::uint32_t));
      }
    }
    return;
  }
  // Source column firstColumn + i lands at target[i].
  for (std::size_t row = part.firstRow; row < part.endRow; ++row, target += ScreenWidth) {
    const std::uint32_t* const rowEnd = stream + rowStart[row + 1];
    for (const std::uint32_t* run = stream + rowStart[row]; run != rowEnd; run += 2 + run[1]) {
      const std::uint32_t begin = std::max(run[0], firstColumn);
      const std::uint32_t end = std::min(run[0] + run[1], endColumn);
      if (begin < end) {
        std::memcpy(target + (begin - firstColumn), run + 2 + (begin - run[0]),
                    std::size_t{end - begin} * sizeof(std::uint32_t));
      }
    }
  }
}

// Fills the whole frame buffer with one colour.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The processor's string store, which memset also uses for large sizes, fills whole cache lines
// without reading them first; a loop of vector stores reads each line before writing it and
// takes about twice as long for the whole frame buffer.
void fillFrameBuffer(std::uint32_t colour) {
  std::uint32_t* target = frameBuffer;
  std::size_t count = PixelCount;
  asm volatile("rep stosl" : "+D"(target), "+c"(count) : "a"(colour) : "memory");
}
#else
void fillFrameBuffer(std::uint32_t colour) { std::fill_n(frameBuffer, PixelCount, colour); }
#endif

// Fills the text cell under the cursor with the glyph of `code`.
void drawCell(std::uint8_t code) {
  const std::array<std::uint8_t, 8>& glyph = glyphFor(code);
  const std::size_t left = static_cast<std::size_t>(cursorColumn) * CellSize;
  const std::size_t top = static_cast<std::size_t>(cursorRow) * CellSize;
  for (std::size_t y = 0; y < CellSize; ++y) {
    std::uint32_t* pixel = frameBuffer + (top + y) * ScreenWidth + left;
    for (std::size_t x = 0; x < CellSize; ++x) {
      const bool set = (glyph[y] & (0x80u >> x)) != 0;
      pixel[x] = set ? ForegroundColour : BackgroundColour;
    }
  }
  markRows(cursorRow * CellSize, cursorRow * CellSize + CellSize - 1);
}

// Moves the cursor down one text row. There is no scrolling: the last row stays the last.
void nextTextRow() {
  cursorColumn = 0;
  if (cursorRow < TextRows - 1) ++cursorRow;
}

}  // namespace

void lockScreen() { takeScreenLevel(); }

void unlockScreen(std::int32_t firstRow, std::int32_t lastRow) {
  if (firstRow < 0) firstRow = 0;
  if (lastRow < 0) lastRow = ScreenHeight - 1;
  lastRow = std::min(lastRow, ScreenHeight - 1);
  const bool marks = firstRow <= lastRow;
  if (!holdsScreenLock()) {
    // An unlock without a lock still gets its rows shown, but gives back nothing.
    if (marks) {
      const ScreenLockScope scope;
      markRows(firstRow, lastRow);
    }
    return;
  }
  if (marks) markRows(firstRow, lastRow);
  giveBackScreenLevel();
}

void clearScreen(std::uint32_t /*mode*/) {
  // The screen is one page whose view and text area are the whole screen, so every mode clears
  // all of it, the omitted-argument marker included.
  const ScreenLockScope scope;
  if (!screenIsOpen()) return;
  fillFrameBuffer(BackgroundColour);
  rowMarks.fill(true);
  cursorColumn = 0;
  cursorRow = 0;
}

std::int32_t drawImageKeyed(float x, float y, const Image* image) {
  const ScreenLockScope scope;
  if (!screenIsOpen() || image == nullptr || image->depth != ScreenDepth ||
      image->pixels.size() != std::size_t{image->width} * image->height) {
    currentErrorCode = IllegalFunctionCall;
    return IllegalFunctionCall;
  }
  currentErrorCode = NoFailure;
  const double fx = x;
  const double fy = y;
  if (!(std::fabs(fx) < FarAway && std::fabs(fy) < FarAway)) return NoFailure;

  const std::int64_t left = roundToPixel(fx);
  const std::int64_t top = roundToPixel(fy);
  const std::int64_t clipLeft = std::max<std::int64_t>(left, 0);
  const std::int64_t clipTop = std::max<std::int64_t>(top, 0);
  const std::int64_t clipRight = std::min<std::int64_t>(left + image->width, ScreenWidth);
  const std::int64_t clipBottom = std::min<std::int64_t>(top + image->height, ScreenHeight);
  if (clipLeft >= clipRight || clipTop >= clipBottom) return NoFailure;

  const ClippedImage part{
      static_cast<std::size_t>(clipTop - top),     static_cast<std::size_t>(clipBottom - top),
      static_cast<std::uint32_t>(clipLeft - left), static_cast<std::uint32_t>(clipRight - left),
      static_cast<std::size_t>(clipLeft),          static_cast<std::size_t>(clipTop)};
  copyOpaqueRuns(*image, part);
  markRows(static_cast<std::int32_t>(clipTop), static_cast<std::int32_t>(clipBottom - 1));
  return NoFailure;
}

void printLine(std::string_view text) {
  const ScreenLockScope scope;
  if (!screenIsOpen()) return;
  for (const char ch : text) {
    // A character past the last column goes to the start of the next row.
    if (cursorColumn >= TextColumns) nextTextRow();
    drawCell(static_cast<std::uint8_t>(ch));
    ++cursorColumn;
  }
  nextTextRow();
}

void openFrameBuffer() {
  const ScreenLockScope scope;
  fillFrameBuffer(BackgroundColour);
  rowMarks.fill(false);
  cursorColumn = 0;
  cursorRow = 0;
  screenOpen = true;
}

void closeFrameBuffer() { screenOpen = false; }

bool screenIsOpen() { return screenOpen; }

const std::uint32_t* frameBufferPixels() { return frameBuffer; }

bool rowChanged(std::int32_t row) {
  return row >= 0 && row < ScreenHeight && rowMarks[static_cast<std::size_t>(row)];
}

void clearRowMarks() { rowMarks.fill(false); }

void markAllRowsChanged() { rowMarks.fill(true); }

}  // namespace pilework
