// Where the 800 x 600 picture lies in the window's surface, and how pointer positions on that
// surface map back to the field. In a framed window the picture fills the surface; in full screen
// it is scaled to fit, its shape kept, with black bars on the two other sides.
#pragma once

#include <cstdint>

namespace pilework {

// The picture's place in a window surface, in surface pixels.
struct FieldView {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The whole surface when it is 800 x 600; otherwise the largest rectangle of the picture's 4:3
// shape that fits, centred, with black bars on the two other sides.
FieldView fieldView(std::int32_t surfaceWidth, std::int32_t surfaceHeight);

// Whether the picture is scaled into the surface rather than copied 1:1.
bool isScaled(const FieldView& view);

// The field position of a window position on the picture shown in `view`.
void windowToField(const FieldView& view, std::int32_t windowX, std::int32_t windowY,
                   std::int32_t& fieldX, std::int32_t& fieldY);

// Whether the pointer counts as inside the field: the window must have the pointer, and it must
// lie on the picture, not on the bars around it; left and top edges in, right and bottom out.
bool pointerInsideField(bool windowHasPointer, const FieldView& view, std::int32_t windowX,
                        std::int32_t windowY);

// A 64-bit surface or field value held to the 32-bit range.
std::int32_t clampToInt32(std::int64_t value);

}  // namespace pilework
