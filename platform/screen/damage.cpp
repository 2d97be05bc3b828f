// A frame that the game draws under its lock, starting with a clear, is recorded rather than
// drawn: each keyed copy is compared, as it comes, with the copy in the same place in order of
// the frame that the buffer holds, and noted over it where it differs. When the frame is settled
// (at the unlock, or as soon as anything needs the real pixels), only where a copy differs, the
// union of its old and new places, is cleared and drawn again, with every copy of the new frame
// that reaches there, in order, so the pixels are those of clearing and drawing everything. Only
// the rows redrawn are marked changed. Where the buffer's content is not known to be such a frame
// (the first frame, after text, after a copy drawn outside a recorded frame or one that failed),
// the whole frame is drawn again.
#include "platform/screen/damage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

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

// The copies of the frame that the buffer holds, recorded over in place: while a frame is being
// recorded, the first recordedCount are the new frame's and the rest up to shownCount still the
// shown one's. A copy the same as the one it replaces is not written, so a frame that repeats the
// one before reads the record and writes nothing. One structure, so that what every frame reads
// lies together.
struct Record {
  std::size_t shownCount = 0;     // copies of the frame the buffer holds, when it is known
  std::size_t recordedCount = 0;  // copies of the frame being recorded so far
  std::size_t damageCount = 0;    // areas in `damage`
  bool shownFrameKnown = false;   // the frame buffer holds exactly the clear and the shown copies
  bool recording = false;         // a frame is being recorded and is not drawn yet
  std::array<KeyedCopy, MaxRecordedCopies> copies;
};
Record record;

// Where the frame being recorded differs from the shown one so far: areas that do not overlap
// each other.
std::array<Area, 2 * MaxRecordedCopies> damage;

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
    fillPixels(
        pixels + static_cast<std::size_t>(y) * ScreenWidth + static_cast<std::size_t>(area.left),
        width, colour);
  }
}

// Adds `area` to the damage, merging it with every area it overlaps into their bounding area,
// so that no pixel is redrawn twice.
void addDamage(Area area) {
  if (area.empty()) return;
  for (std::size_t i = 0; i < record.damageCount;) {
    if (intersection(area, damage[i]).empty()) {
      ++i;
      continue;
    }
    area = boundingArea(area, damage[i]);
    damage[i] = damage[--record.damageCount];
    i = 0;  // the grown area may now overlap one already passed
  }
  damage[record.damageCount++] = area;
}

// The first `count` copies of the record drawn whole over a cleared screen.
void drawWholeFrame(std::size_t count) {
  fillPixels(framePixels(), PixelCount, BackgroundColour);
  for (std::size_t i = 0; i < count; ++i) {
    if (!record.copies[i].area.empty()) drawCopy(record.copies[i], record.copies[i].area);
  }
  markEveryRow();
}

// Notes copy `copy` as copy i of the frame being recorded. Where the shown frame had another copy
// i, both its place and the new one's are damage; in the same order as the copies come, so the
// damage is the same whatever the frames hold past i.
void recordCopy(std::size_t i, const KeyedCopy& copy) {
  KeyedCopy& slot = record.copies[i];
  if (record.shownFrameKnown) {
    const bool inShown = i < record.shownCount;
    if (inShown && sameCopy(slot, copy)) return;
    if (inShown) addDamage(slot.area);
    addDamage(copy.area);
  }
  slot = copy;
}

// The frame recorded drawn where it differs from the shown one: the damage of its copies, then
// the places of the shown copies past its last. Where no copy differs, both frames draw the same
// copies in the same order, so the pixels there are already right.
void drawDamage() {
  for (std::size_t i = record.recordedCount; i < record.shownCount; ++i)
    addDamage(record.copies[i].area);
  std::size_t damagedPixels = 0;
  for (std::size_t d = 0; d < record.damageCount; ++d) {
    damagedPixels += static_cast<std::size_t>(damage[d].right - damage[d].left) *
                     static_cast<std::size_t>(damage[d].bottom - damage[d].top);
  }
  // Most of the screen changed: the whole redraw fills faster and clips nothing.
  if (damagedPixels > PixelCount / 2) {
    drawWholeFrame(record.recordedCount);
    return;
  }
  for (std::size_t d = 0; d < record.damageCount; ++d) {
    const Area& area = damage[d];
    fillArea(area, BackgroundColour);
    for (std::size_t i = 0; i < record.recordedCount; ++i) {
      const Area part = intersection(record.copies[i].area, area);
      if (!part.empty()) drawCopy(record.copies[i], part);
    }
    markColumns(area.top, area.bottom - 1, area.left, area.right);
  }
}

}  // namespace

void beginRecordedFrame() {
  // A frame recorded over part of the record and not drawn: what the buffer holds is no longer
  // written down, so the next one is drawn whole.
  if (record.recording) record.shownFrameKnown = false;
  record.recordedCount = 0;
  record.damageCount = 0;
  record.recording = true;
}

bool recordingFrame() { return record.recording; }

void drawOrRecordCopy(float x, float y, const Image& image) {
  const KeyedCopy copy = placeCopy(x, y, image);
  if (record.recording) {
    if (record.recordedCount < MaxRecordedCopies) {
      recordCopy(record.recordedCount++, copy);
      return;
    }
    // Too many to remember: what came before is drawn now, and the rest as it comes.
    settleFrame();
  }
  if (copy.area.empty()) return;
  record.shownFrameKnown = false;
  drawCopy(copy, copy.area);
  markColumns(copy.area.top, copy.area.bottom - 1, copy.area.left, copy.area.right);
}

// Without a screen nothing is drawn, as no drawing operation draws then.
void settleFrame() {
  if (!record.recording) return;
  record.recording = false;
  if (!screenIsOpen()) {
    record.shownFrameKnown = false;
    return;
  }
  if (record.shownFrameKnown) {
    drawDamage();
  } else {
    drawWholeFrame(record.recordedCount);
  }
  record.shownCount = record.recordedCount;
  record.shownFrameKnown = true;
}

void forgetShownFrame() {
  settleFrame();
  record.shownFrameKnown = false;
}

void noteClearedFrame() {
  record.recording = false;
  record.shownCount = 0;
  record.shownFrameKnown = true;
}

}  // namespace pilework
