// Picking pieces up, carrying them and letting them go.
#include "game/grab.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "game/frame.h"
#include "game/state.h"
#include "game_scene.h"

namespace pilework {
namespace {

using scene::BrokenStateTest;
using scene::place;

constexpr MouseSample NoPointer{NoPosition, NoPosition, NoPosition};

class GrabTest : public scene::SceneTest {
 protected:
  // A fresh press at (x, y) after a frame with no button down.
  static void pressAt(std::int32_t x, std::int32_t y) {
    previousMouse = MouseSample{x, y, 0};
    currentMouse = MouseSample{x, y, 1};
    updateGrab();
  }
};

TEST_F(GrabTest, OnlyAFreshPressOrAFreshReleaseChangesTheHeldPiece) {
  struct Case {
    std::int32_t before;  // buttons in the previous frame, -1 for no pointer position
    std::int32_t now;
    std::int32_t heldBefore;
    std::int32_t heldAfter;
  };
  // Slot 1 lies under the pointer; slot 2, elsewhere, may be held already.
  const Case cases[] = {
      {0, 1, 0, 1},  {0, 3, 0, 1},  {0, 16, 2, 1}, {1, 3, 2, 2},  {1, 0, 2, 0},
      {1, -1, 2, 2}, {-1, 1, 0, 0}, {-1, 0, 2, 2}, {0, -1, 2, 2}, {0, 0, 2, 2},
  };
  const auto sample = [](std::int32_t buttons) {
    return buttons == NoPosition ? NoPointer : MouseSample{150, 150, buttons};
  };
  for (const Case& c : cases) {
    scene::freshGame();
    place(BottomRight, 100.0, 100.0);
    place(TopLeft, 500.0, 300.0);
    heldPiece = c.heldBefore;
    previousMouse = sample(c.before);
    currentMouse = sample(c.now);
    updateGrab();
    EXPECT_EQ(heldPiece, c.heldAfter) << "buttons " << c.before << " -> " << c.now;
  }
}

TEST_F(GrabTest, TheHitRectangleIsOnePixelWiderAndHigherThanTheImage) {
  struct Case {
    double pieceX;
    std::int32_t x;
    std::int32_t y;
    bool hits;
  };
  // A 104 x 113 piece at (100, 200) covers x 100 to 204 and y 200 to 313, all edges inside; its
  // position is not rounded for the test.
  const Case cases[] = {
      {100.0, 100, 250, true},  {100.0, 99, 250, false},  {100.0, 204, 250, true},
      {100.0, 205, 250, false}, {100.0, 150, 200, true},  {100.0, 150, 199, false},
      {100.0, 150, 313, true},  {100.0, 150, 314, false}, {100.5, 100, 250, false},
      {100.5, 204, 250, true},
  };
  for (const Case& c : cases) {
    scene::freshGame();
    place(BottomRight, c.pieceX, 200.0);
    pressAt(c.x, c.y);
    EXPECT_EQ(heldPiece, c.hits ? 1 : 0)
        << "piece at x " << c.pieceX << ", pointer at " << c.x << ", " << c.y;
  }
}

TEST_F(GrabTest, TheLowestSlotUnderThePointerWinsThoughTheHighestIsDrawnOnTop) {
  place(TopLeft, 600.0, 100.0);
  place(BottomRight, 200.0, 200.0);
  place(TopRight, 150.0, 150.0);
  pressAt(250, 250);
  EXPECT_EQ(heldPiece, 2);
}

TEST_F(GrabTest, ACarriedPieceFollowsThePointersNetMovementAndStaysWhereTheLastDragPutIt) {
  place(TopLeft, 300.0, 471.0);  // on the floor
  const Piece& piece = pieces[1];
  struct Frame {
    bool inside;  // false: the pointer has left the window, with the left button still down
    std::int32_t x;
    std::int32_t y;
    std::int32_t buttons;
    double pieceX;
    double pieceY;
  };
  const Frame frames[] = {
      {true, 310, 500, 0, 300.0, 471.0},  // hovering
      {true, 310, 500, 1, 300.0, 471.0},  // picked up
      {true, 350, 450, 1, 340.0, 421.0},
      {false, 0, 0, 1, -11.0, -30.0},  // the poll gives -1, -1: moved by (-351, -451)
      {false, 0, 0, 1, -11.0, -30.0},
      {true, 400, 300, 1, 390.0, 271.0},  // back: moved by (401, 301)
      {true, 420, 310, 0, 390.0, 271.0},  // let go; the release frame's movement is not followed
  };
  std::int32_t frame = 0;
  for (const Frame& f : frames) {
    ++frame;
    if (f.inside) {
      scene::pointerAt(f.x, f.y, f.buttons);
    } else {
      scene::pointerGone();
    }
    ASSERT_FALSE(advanceFrame());
    EXPECT_EQ(piece.x, f.pieceX) << "x in frame " << frame;
    EXPECT_EQ(piece.y, f.pieceY) << "y in frame " << frame;
  }
  EXPECT_EQ(heldPiece, 0);
  // It falls again from the next frame on, with the speed it had when it was picked up.
  advanceFrame();
  EXPECT_NEAR(piece.y, 271.6, 1e-9);
}

TEST_F(GrabTest, TheDragCoversAnyTwoCoordinatesWithoutOverflow) {
  heldPiece = place(TopLeft, 0.0, 0.0);
  previousMouse = MouseSample{INT32_MIN, INT32_MAX, 1};
  currentMouse = MouseSample{INT32_MAX, INT32_MIN, 1};
  dragHeldPiece();
  EXPECT_EQ(pieces[1].x, 4294967295.0);
  EXPECT_EQ(pieces[1].y, -4294967295.0);
}

const scene::BrokenState GrabStates[] = {
    {"HitTestPastTheLastSlot",
     [] {
       for (std::int32_t i = 0; i < MaxPieces; ++i) place(TopLeft, 0.0, 0.0);
       pieceCount = MaxPieces + 1;
       currentMouse = MouseSample{700, 500, 1};
     },
     updateGrab, OutOfBoundsAccess, 79},
    {"HitTestWithoutImage",
     [] {
       pieces[static_cast<std::size_t>(place(TopLeft, 0.0, 0.0))].image = nullptr;
       currentMouse = MouseSample{700, 500, 1};
     },
     updateGrab, NullPointerAccess, 79},
    {"DragPastTheLastSlot", [] { heldPiece = MaxPieces + 1; }, dragHeldPiece, OutOfBoundsAccess,
     88},
};
INSTANTIATE_TEST_SUITE_P(Grab, BrokenStateTest, ::testing::ValuesIn(GrabStates),
                         scene::brokenStateName);

}  // namespace
}  // namespace pilework
