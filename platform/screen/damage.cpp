// A frame that the game draws under its lock, starting with a clear, is recorded rather than
// drawn: the clear and every keyed copy are noted, and when the frame is settled (at the unlock,
// or as soon as anything needs the real pixels) it is compared copy by copy with the frame that
// the buffer holds. Only where a copy differs, the union of its old and new places, is cleared
// and drawn again, with every copy of the new frame that reaches there, in order, so the pixels
// are those of clearing and drawing everything. Only the rows redrawn are marked changed. Where
// the buffer's content is not known to be such a frame (the first frame, after text, after a
// copy drawn outside a recorded frame or one that failed), the whole frame is drawn again.
#include "platform/screen/damage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/screen/frame_memory.h"
#include "platform/screen/pixel_kernels.h"
#include "platform/screen/screen.h"

namespace pilework {

namespace {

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

// A frame as a clear followed by keyed copies, in order. The count comes first, in the same page
// as the copies of a frame of the game's size.
struct RecordedFrame {
  std::size_t count = 0;
  std::array<KeyedCopy, MaxRecordedCopies> copies;
};

std::array<RecordedFrame, 2> recordedFrames;
RecordedFrame* shownFrame = &recordedFrames[0];    // what the frame buffer holds, if known
RecordedFrame* pendingFrame = &recordedFrames[1];  // the frame being recorded
bool shownFrameKnown = false;  // the frame buffer holds exactly the clear and *shownFrame
bool recording = false;        // *pendingFrame is being recorded and is not drawn yet

// Where a settled frame differs from the one before: areas that do not overlap each other.
std::array<Area, 2 * MaxRecordedCopies> damage;
std::size_t damageCount = 0;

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

// The keyed copy of the part `part` of the screen, which lies within copy.area: only the
// image's opaque runs move, and drawn pixels lose their alpha byte.
void drawCopy(const KeyedCopy& copy, const Area& part) {
  const Image& image = *copy.image;
  // Source column firstColumn lands at screen column part.left.
  const auto firstColumn = static_cast<std::uint32_t>(part.left - copy.left);
  const auto endColumn = static_cast<std::uint32_t>(part.right - copy.left);
  const auto firstRow = static_cast<std::uint32_t>(part.top - copy.top);
  const auto endRow = static_cast<std::uint32_t>(part.bottom - copy.top);
  std::uint32_t* target = framePixels() + static_cast<std::size_t>(part.top) * ScreenWidth +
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

void fillArea(const Area& area, std::uint32_t colour) {
  const auto width = static_cast<std::size_t>(area.right - area.left);
  std::uint32_t* const pixels = framePixels();
  for (std::int32_t y = area.top; y < area.bottom; ++y) {
    std::fill_n(
        pixels + static_cast<std::size_t>(y) * ScreenWidth + static_cast<std::size_t>(area.left),
        width, colour);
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
  fillPixels(framePixels(), PixelCount, BackgroundColour);
  for (std::size_t i = 0; i < frame.count; ++i) {
    if (!frame.copies[i].area.empty()) drawCopy(frame.copies[i], frame.copies[i].area);
  }
  markEveryRow();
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
    markColumns(area.top, area.bottom - 1, area.left, area.right);
  }
}

}  // namespace

void beginRecordedFrame() {
  pendingFrame->count = 0;
  recording = true;
}

bool recordingFrame() { return recording; }

void drawOrRecordCopy(float x, float y, const Image& image) {
  const KeyedCopy copy = placeCopy(x, y, image);
  if (recording) {
    if (pendingFrame->count < MaxRecordedCopies) {
      pendingFrame->copies[pendingFrame->count++] = copy;
      return;
    }
    // Too many to remember: what came before is drawn now, and the rest as it comes.
    settleFrame();
  }
  if (copy.area.empty()) return;
  shownFrameKnown = false;
  drawCopy(copy, copy.area);
  markColumns(copy.area.top, copy.area.bottom - 1, copy.area.left, copy.area.right);
}

// Without a screen nothing is drawn, as no drawing operation draws then.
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

void forgetShownFrame() {
  settleFrame();
  shownFrameKnown = false;
}

void noteClearedFrame() {
  recording = false;
  shownFrame->count = 0;
  shownFrameKnown = true;
}

}  // namespace pilework
