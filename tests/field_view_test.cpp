// The picture's place in a window surface and the pointer's place on the field.

#include "platform/window/field_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace pilework {
namespace {

// Two tables drive this test: the first checks the view computed for a surface size, the second
// feeds hand-written views to the pointer functions, so the pointer rows do not depend on
// fieldView being right.
TEST(FieldViewTest, PictureFitsTheSurfaceWithBarsAndPointerMapsBack) {
  struct Case {
    std::int32_t surfaceWidth, surfaceHeight;
    FieldView view;
  };
  // At 1280 x 1024 the width limits the picture: 1280 * 3 / 4 = 960 rows, and the 64 left over put
  // 32 above it. At 1920 x 1080 the height limits it: 1440 columns, with 240 on the left. An empty
  // surface gives an empty view.
  const Case views[] = {
      {800, 600, {0, 0, 800, 600}},
      {1600, 1200, {0, 0, 1600, 1200}},
      {1280, 1024, {0, 32, 1280, 960}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : views) {
    const FieldView v = fieldView(c.surfaceWidth, c.surfaceHeight);
    EXPECT_EQ(v.x, c.view.x) << c.surfaceWidth << " x " << c.surfaceHeight;
    EXPECT_EQ(v.y, c.view.y) << c.surfaceWidth << " x " << c.surfaceHeight;
    EXPECT_EQ(v.width, c.view.width) << c.surfaceWidth << " x " << c.surfaceHeight;
    EXPECT_EQ(v.height, c.view.height) << c.surfaceWidth << " x " << c.surfaceHeight;
  }

  struct Point {
    FieldView view;
    std::int32_t windowX, windowY;
    bool inside;
    std::int32_t fieldX, fieldY;
  };
  const FieldView framed{0, 0, 800, 600};
  const FieldView wide{240, 0, 1440, 1080};  // 1920 x 1080, scale 1.8
  // The left and top edges are inside, the right and bottom ones outside: 240 + 1440 = 1680
  // already misses. In the wide view, 1679 maps to 1439 / 1.8 = 799.4, which must come out as 799.
  const Point points[] = {
      {framed, 0, 0, true, 0, 0},         {framed, 799, 599, true, 799, 599},
      {framed, 800, 10, false, 0, 0},     {framed, 10, 600, false, 0, 0},
      {framed, -1, 10, false, 0, 0},      {wide, 240, 0, true, 0, 0},
      {wide, 1679, 1079, true, 799, 599}, {wide, 960, 540, true, 400, 300},
      {wide, 239, 540, false, 0, 0},      {wide, 1680, 540, false, 0, 0},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(testing::Message() << "window (" << p.windowX << ", " << p.windowY
                                    << ") in a view " << p.view.width << " wide");
    EXPECT_EQ(pointerInsideField(true, p.view, p.windowX, p.windowY), p.inside);
    // With false as its first argument the function must refuse even the points that lie within
    // the view.
    EXPECT_FALSE(pointerInsideField(false, p.view, p.windowX, p.windowY));
    if (!p.inside) continue;
    // No row expects -1, so an output that windowToField leaves unwritten fails the comparison.
    std::int32_t x = -1;
    std::int32_t y = -1;
    windowToField(p.view, p.windowX, p.windowY, x, y);
    EXPECT_EQ(x, p.fieldX);
    EXPECT_EQ(y, p.fieldY);
  }
}

}  // namespace
}  // namespace pilework
