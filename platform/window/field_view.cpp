// The picture's place in the window surface and the pointer's place on the field.
#include "platform/window/field_view.h"

#include <algorithm>
#include <limits>

#include "platform/screen/screen.h"

namespace pilework {

// Callers compute in 64 bits and narrow only here, so an out-of-range result stops at the nearest
// limit instead of wrapping.
std::int32_t clampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

FieldView fieldView(std::int32_t surfaceWidth, std::int32_t surfaceHeight) {
  if (surfaceWidth <= 0 || surfaceHeight <= 0) return {};
  const std::int64_t width = surfaceWidth;
  const std::int64_t height = surfaceHeight;
  // Full width, unless that makes the picture taller than the surface: then full height.
  std::int64_t fitWidth = width;
  std::int64_t fitHeight = width * ScreenHeight / ScreenWidth;
  // On 1920 x 1080, full width would need 1440 rows, so height 1080 gives width 1440 and the
  // picture starts at x = 240.
  if (fitHeight > height) {
    fitHeight = height;
    fitWidth = height * ScreenWidth / ScreenHeight;
  }
  return {clampToInt32((width - fitWidth) / 2), clampToInt32((height - fitHeight) / 2),
          clampToInt32(fitWidth), clampToInt32(fitHeight)};
}

bool isScaled(const FieldView& view) {
  return view.x != 0 || view.y != 0 || view.width != ScreenWidth || view.height != ScreenHeight;
}

void windowToField(const FieldView& view, std::int32_t windowX, std::int32_t windowY,
                   std::int32_t& fieldX, std::int32_t& fieldY) {
  // An empty view, as fieldView returns for a surface without area, would divide by zero below.
  if (view.width <= 0 || view.height <= 0) {
    fieldX = windowX;
    fieldY = windowY;
    return;
  }
  // With that 1440-wide view at x = 240, window x 960 gives 400. Division truncates toward zero,
  // so 239, on the bar, also gives 0: only pointerInsideField tells bar from picture.
  fieldX = clampToInt32((std::int64_t{windowX} - view.x) * ScreenWidth / view.width);
  fieldY = clampToInt32((std::int64_t{windowY} - view.y) * ScreenHeight / view.height);
}

bool pointerInsideField(bool windowHasPointer, const FieldView& view, std::int32_t windowX,
                        std::int32_t windowY) {
  if (!windowHasPointer) return false;
  if (windowX < view.x || windowY < view.y) return false;
  // Widened first, since the difference of two 32-bit values can overflow; a zero width rejects
  // every position.
  if (std::int64_t{windowX} - view.x >= view.width) return false;
  if (std::int64_t{windowY} - view.y >= view.height) return false;
  return true;
}

}  // namespace pilework
