// The screen's frame buffer, its row marks and text cursor, and the drawing operations: clear,
// keyed copy and text. Each operation takes one level of the screen lock for itself, so the game
// may hold the lock for a whole frame while it draws, and the window thread's pass waits until
// the game's last level is given back.
//
// A frame that the game draws under its lock, starting with a clear, is recorded rather than
// drawn: the clear and every keyed copy are noted, and when the frame is settled (at the unlock,
// or as soon as anything needs the real pixels) it is compared copy by copy with the frame that
// the buffer holds. Only where a copy differs, the union of its old and new places, is cleared
// and drawn again, with every copy of the new frame that reaches there, in order, so the pixels
// are those of clearing and drawing everything. Only the rows redrawn are marked changed. Where
// the buffer's content is not known to be such a frame (the first frame, after text, after a
// copy drawn outside a recorded frame or one that failed), the whole frame is drawn again.
#include "platform/screen/screen.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/runtime/runtime.h"
#include "platform/screen/font.h"
#include "platform/screen/frame_buffer.h"
#include "platform/screen/screen_lock.h"

namespace pilework {

namespace {

constexpr std::size_t PixelCount = std::size_t{ScreenWidth} * ScreenHeight;
constexpr std::uint32_t AlphaClear = 0x00FFFFFFu;
constexpr std::int32_t CellSize = 8;  // pixels per side of a text cell

// Screen pixels, columns [left, right) and rows [top, bottom); empty unless both are non-empty.
struct Area {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;

  bool empty() const { return left >= right || top >= bottom; }
};

Area intersection(const Area& a, const Area& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

Area boundingArea(const Area& a, const Area& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// One keyed copy: the image as it was, its whole-pixel position and the part on the screen.
struct KeyedCopy {
  const Image* image = nullptr;
  std::uint64_t generation = 0;  // the image's generation when it was drawn
  std::int64_t left = 0, top = 0;
  Area area;
};

// Two copies draw the same pixels when the same picture lands at the same place.
bool sameCopy(const KeyedCopy& a, const KeyedCopy& b) {
  return a.image == b.image && a.generation == b.generation && a.left == b.left && a.top == b.top;
}

// The most copies a recorded frame remembers; a frame with more draws the rest at once.
constexpr std::size_t MaxRecordedCopies = 256;

// A frame as a clear followed by keyed copies, in order.
struct RecordedFrame {
  std::array<KeyedCopy, MaxRecordedCopies> copies;
  std::size_t count = 0;
};

// The frame buffer and its marks are touched only by the holder of the lock.
// The screen's own frame buffer, 0xAARRGGBB, row after row.
alignas(64) std::array<std::uint32_t, PixelCount> ownFrameBuffer{};
std::uint32_t* const frameBuffer = ownFrameBuffer.data();
std::array<bool, ScreenHeight> rowMarks{};  // true: the row changed since the window's last copy
std::int32_t cursorColumn = 0;              // text column of the next character, 0 to 100
std::int32_t cursorRow = 0;                 // text row of the next character, 0 to 74

std::array<RecordedFrame, 2> recordedFrames;
RecordedFrame* shownFrame = &recordedFrames[0];    // what the frame buffer holds, if known
RecordedFrame* pendingFrame = &recordedFrames[1];  // the frame being recorded
bool shownFrameKnown = false;  // the frame buffer holds exactly the clear and *shownFrame
bool recording = false;        // *pendingFrame is being recorded and is not drawn yet

// Where a settled frame differs from the one before: areas that do not overlap each other.
std::array<Area, 2 * MaxRecordedCopies> damage;
std::size_t damageCount = 0;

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

// Where `image` drawn at (x, y) lands. A position far away or not a number lands nowhere.
KeyedCopy placeCopy(float x, float y, const Image& image) {
  KeyedCopy copy;
  copy.image = &image;
  copy.generation = image.generation();
  const double fx = x;
  const double fy = y;
  if (!(std::fabs(fx) < FarAway && std::fabs(fy) < FarAway)) {
    copy.left = copy.top = std::numeric_limits<std::int64_t>::min();
    return copy;
  }
  copy.left = roundToPixel(fx);
  copy.top = roundToPixel(fy);
  // Cut to the screen in 64 bits; what is left lies on the screen and fits 32 bits.
  const std::int64_t left = std::max<std::int64_t>(copy.left, 0);
  const std::int64_t top = std::max<std::int64_t>(copy.top, 0);
  const std::int64_t right = std::min<std::int64_t>(copy.left + image.width, ScreenWidth);
  const std::int64_t bottom = std::min<std::int64_t>(copy.top + image.height, ScreenHeight);
  if (left < right && top < bottom) {
    copy.area = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                 static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
  }
  return copy;
}

// Drawn pixels lose their alpha byte.
#if defined(__GNUC__) || defined(__clang__)
// Eight pixels a step in the compiler's vector type, which a plain loop does not get at -O2. The
// last step of a run of eight or more ends at its end, overlapping the step before.
// The processor's widest form is chosen at load time by an ifunc resolver, which runs before
// ThreadSanitizer's run-time has started and crashes in its instrumentation: that build keeps the
// default form only, and Windows programs, which have no ifunc, too.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
__attribute__((target_clones("avx2", "default")))
#endif
void copyClearingAlpha(std::uint32_t* target, const std::uint32_t* source, std::size_t count) {
  using EightPixels = std::uint32_t __attribute__((vector_size(32)));
  constexpr std::size_t Step = 8;
  if (count < Step) {
    for (std::size_t i = 0; i < count; ++i) target[i] = source[i] & AlphaClear;
    return;
  }
  const auto copyStep = [&](std::size_t i) {
    EightPixels pixels;
    std::memcpy(&pixels, source + i, sizeof pixels);
    pixels &= AlphaClear;
    std::memcpy(target + i, &pixels, sizeof pixels);
  };
  for (std::size_t i = 0; i + Step < count; i += Step) copyStep(i);
  copyStep(count - Step);
}
#else
void copyClearingAlpha(std::uint32_t* target, const std::uint32_t* source, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) target[i] = source[i] & AlphaClear;
}
#endif

// The keyed copy of the part `part` of the screen, which lies within copy.area: only the
// image's opaque runs move.
void drawCopy(const KeyedCopy& copy, const Area& part) {
  const Image& image = *copy.image;
  // Source column firstColumn lands at screen column part.left.
  const auto firstColumn = static_cast<std::uint32_t>(part.left - copy.left);
  const auto endColumn = static_cast<std::uint32_t>(part.right - copy.left);
  const auto firstRow = static_cast<std::uint32_t>(part.top - copy.top);
  const auto endRow = static_cast<std::uint32_t>(part.bottom - copy.top);
  std::uint32_t* target = frameBuffer + static_cast<std::size_t>(part.top) * ScreenWidth +
                          static_cast<std::size_t>(part.left);
  for (std::uint32_t row = firstRow; row < endRow; ++row, target += ScreenWidth) {
    const std::uint32_t* const source = image.rowPixels(row).data();
    for (const OpaqueSpan& run : image.opaqueRuns(row)) {
      if (run.begin >= endColumn) break;
      const std::uint32_t begin = std::max(run.begin, firstColumn);
      const std::uint32_t end = std::min(run.end, endColumn);
      if (begin < end)
        copyClearingAlpha(target + (begin - firstColumn), source + begin, end - begin);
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

void fillArea(const Area& area, std::uint32_t colour) {
  const auto width = static_cast<std::size_t>(area.right - area.left);
  for (std::int32_t y = area.top; y < area.bottom; ++y) {
    std::fill_n(frameBuffer + static_cast<std::size_t>(y) * ScreenWidth + area.left, width, colour);
  }
}

// Adds `area` to the damage, merging it with every area it overlaps into their bounding area,
// so that no pixel is redrawn twice.
void addDamage(Area area) {
  if (area.empty()) return;
  for (std::size_t i = 0; i < damageCount;) {
    if (intersection(area, damage[i]).empty()) {
      ++i;
      continue;
    }
    area = boundingArea(area, damage[i]);
    damage[i] = damage[--damageCount];
    i = 0;  // the grown area may now overlap one already passed
  }
  damage[damageCount++] = area;
}

// The recorded frame drawn whole over a cleared screen.
void drawWholeFrame(const RecordedFrame& frame) {
  fillFrameBuffer(BackgroundColour);
  for (std::size_t i = 0; i < frame.count; ++i) {
    if (!frame.copies[i].area.empty()) drawCopy(frame.copies[i], frame.copies[i].area);
  }
  rowMarks.fill(true);
}

// The recorded frame drawn where it differs from the shown one. Where no copy differs, both
// frames draw the same copies in the same order, so the pixels there are already right.
void drawDamage(const RecordedFrame& shown, const RecordedFrame& frame) {
  damageCount = 0;
  for (std::size_t i = 0; i < std::max(shown.count, frame.count); ++i) {
    const bool inShown = i < shown.count;
    const bool inFrame = i < frame.count;
    if (inShown && inFrame && sameCopy(shown.copies[i], frame.copies[i])) continue;
    if (inShown) addDamage(shown.copies[i].area);
    if (inFrame) addDamage(frame.copies[i].area);
  }
  std::size_t damagedPixels = 0;
  for (std::size_t d = 0; d < damageCount; ++d) {
    damagedPixels += static_cast<std::size_t>(damage[d].right - damage[d].left) *
                     static_cast<std::size_t>(damage[d].bottom - damage[d].top);
  }
  // Most of the screen changed: the whole redraw fills faster and clips nothing.
  if (damagedPixels > PixelCount / 2) {
    drawWholeFrame(frame);
    return;
  }
  for (std::size_t d = 0; d < damageCount; ++d) {
    const Area& area = damage[d];
    fillArea(area, BackgroundColour);
    for (std::size_t i = 0; i < frame.count; ++i) {
      const Area part = intersection(frame.copies[i].area, area);
      if (!part.empty()) drawCopy(frame.copies[i], part);
    }
    markRows(area.top, area.bottom - 1);
  }
}

// Draws the frame being recorded, if there is one, and makes it the shown frame. Without a
// screen nothing is drawn, as no drawing operation draws then.
void settleFrame() {
  if (!recording) return;
  recording = false;
  if (!screenIsOpen()) {
    shownFrameKnown = false;
    return;
  }
  if (shownFrameKnown) {
    drawDamage(*shownFrame, *pendingFrame);
  } else {
    drawWholeFrame(*pendingFrame);
  }
  std::swap(shownFrame, pendingFrame);
  shownFrameKnown = true;
}

// After a change that no recorded frame describes, the next one is drawn whole.
void forgetShownFrame() {
  settleFrame();
  shownFrameKnown = false;
}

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
  if (recording) {
    // The recorded frame marks the rows it changed; the others show what they showed.
    settleFrame();
  } else if (marks) {
    markRows(firstRow, lastRow);
  }
  giveBackScreenLevel();
}

void clearScreen(std::uint32_t /*mode*/) {
  const bool insideLock = holdsScreenLock();
  // The screen is one page whose view and text area are the whole screen, so every mode clears
  // all of it, the omitted-argument marker included.
  const ScreenLockScope scope;
  if (!screenIsOpen()) return;
  cursorColumn = 0;
  cursorRow = 0;
  if (insideLock) {
    // A frame of its own: recorded now, drawn when it is settled. A frame recorded before in
    // the same lock is wiped unseen.
    pendingFrame->count = 0;
    recording = true;
    return;
  }
  recording = false;
  fillFrameBuffer(BackgroundColour);
  rowMarks.fill(true);
  shownFrame->count = 0;
  shownFrameKnown = true;
}

std::int32_t drawImageKeyed(float x, float y, const Image* image) {
  const ScreenLockScope scope;
  if (!screenIsOpen() || image == nullptr || image->depth != ScreenDepth) {
    forgetShownFrame();
    currentErrorCode = IllegalFunctionCall;
    return IllegalFunctionCall;
  }
  currentErrorCode = NoFailure;
  const KeyedCopy copy = placeCopy(x, y, *image);
  if (recording) {
    if (pendingFrame->count < MaxRecordedCopies) {
      pendingFrame->copies[pendingFrame->count++] = copy;
      return NoFailure;
    }
    // Too many to remember: what came before is drawn now, and the rest as it comes.
    settleFrame();
  }
  if (copy.area.empty()) return NoFailure;
  shownFrameKnown = false;
  drawCopy(copy, copy.area);
  markRows(copy.area.top, copy.area.bottom - 1);
  return NoFailure;
}

void printLine(std::string_view text) {
  const ScreenLockScope scope;
  if (!screenIsOpen()) return;
  // The text goes over the real pixels of the frame.
  forgetShownFrame();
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
  recording = false;
  shownFrame->count = 0;
  shownFrameKnown = true;
  screenOpen = true;
}

void closeFrameBuffer() { screenOpen = false; }

bool screenIsOpen() { return screenOpen; }

const std::uint32_t* frameBufferPixels() {
  settleFrame();
  return frameBuffer;
}

bool rowChanged(std::int32_t row) {
  settleFrame();
  return row >= 0 && row < ScreenHeight && rowMarks[static_cast<std::size_t>(row)];
}

void clearRowMarks() { rowMarks.fill(false); }

void markAllRowsChanged() { rowMarks.fill(true); }

}  // namespace pilework
