// The test for the assembled picture, and the end of a won game.
#include "game/victory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "game/frame.h"
#include "game/state.h"
#include "game_scene.h"
#include "platform/frame_buffer.h"
#include "platform/key_buffer.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace pilework {
namespace {

using scene::BrokenStateTest;
using scene::place;

class VictoryTest : public scene::SceneTest {};

// An assembled set in mid-air: BottomRight 122 right of BottomLeft, TopRight 118 right of TopLeft,
// BottomLeft 129 below TopLeft, BottomRight 155 below TopRight. Returns the slots a, b, c, d.
struct Slots {
  std::int32_t a, b, c, d;
};
Slots placeAssembledSet() {
  return {place(BottomLeft, 100.0, 300.0), place(BottomRight, 222.0, 320.0),
          place(TopLeft, 130.0, 171.0), place(TopRight, 248.0, 165.0)};
}

TEST_F(VictoryTest, EachOffsetMayDeviateByExactlyTwentyInEitherDirection) {
  enum Coordinate { BottomRightX, TopRightX, BottomLeftY, BottomRightY };
  struct Case {
    double by;
    Coordinate moved;  // the one coordinate that a single test of the four looks at
    bool assembled;
  };
  const Case cases[] = {
      {20.0, BottomRightX, true},   {-20.0, BottomRightX, true}, {20.5, BottomRightX, false},
      {-20.5, BottomRightX, false}, {20.0, TopRightX, true},     {-20.0, TopRightX, true},
      {20.5, TopRightX, false},     {-20.5, TopRightX, false},   {20.0, BottomLeftY, true},
      {-20.0, BottomLeftY, true},   {20.5, BottomLeftY, false},  {-20.5, BottomLeftY, false},
      {20.0, BottomRightY, true},   {-20.0, BottomRightY, true}, {20.5, BottomRightY, false},
      {-20.5, BottomRightY, false},
  };
  for (const Case& c : cases) {
    scene::freshGame();
    const Slots slots = placeAssembledSet();
    const auto piece = [](std::int32_t slot) -> Piece& {
      return pieces[static_cast<std::size_t>(slot)];
    };
    switch (c.moved) {
      case BottomRightX:
        piece(slots.b).x += c.by;
        break;
      case TopRightX:
        piece(slots.d).x += c.by;
        break;
      case BottomLeftY:
        piece(slots.a).y += c.by;
        break;
      case BottomRightY:
        piece(slots.b).y += c.by;
        break;
    }
    EXPECT_EQ(findAssembledSet(), c.assembled) << "coordinate " << c.moved << " moved by " << c.by;
  }
}

TEST_F(VictoryTest, AnyPieceOfAKindMayServeAnywhere) {
  // Decoys of every kind in the lower slots, out of place; the set lies partly off the screen.
  place(BottomLeft, 400.0, 467.0);
  place(TopRight, 0.0, 445.0);
  place(BottomRight, 700.0, 487.0);
  place(TopLeft, 600.0, 471.0);
  place(BottomLeft, -60.0, 500.0);
  place(TopLeft, -50.0, 371.0);
  place(TopRight, 60.0, 280.0);
  EXPECT_FALSE(findAssembledSet()) << "a BottomRight piece is missing";
  place(BottomRight, 70.0, 440.0);
  EXPECT_TRUE(findAssembledSet());
}

// A TopLeft piece resting on a BottomLeft one and a TopRight on a BottomRight meet tests 3 and
// 4 exactly; with the spans 102 to 142 and 98 to 138 apart the two stacks win at any heights.
TEST_F(VictoryTest, TwoStacksWinAtAnyHeights) {
  struct Case {
    double leftTop;   // y of the BottomLeft piece
    double rightTop;  // y of the BottomRight piece
  };
  const Case cases[] = {{467.0, 487.0}, {467.0, 100.0}, {-300.0, 487.0}, {1000.0, -1000.0}};
  for (const Case& c : cases) {
    scene::freshGame();
    place(BottomLeft, 100.0, c.leftTop);
    place(TopLeft, 140.0, c.leftTop - 129.0);
    place(BottomRight, 242.0, c.rightTop);
    place(TopRight, 238.0, c.rightTop - 155.0);
    EXPECT_TRUE(findAssembledSet()) << "stacks at " << c.leftTop << " and " << c.rightTop;
  }
}

// The set at rest: BottomLeft and BottomRight on the floor, TopLeft on BottomLeft, and TopRight
// lying on the floor out of place until it is carried to the top of BottomRight.
TEST_F(VictoryTest, NoTestWhileAPieceIsHeldAndTheReleaseWinsInItsOwnFrame) {
  place(BottomLeft, 100.0, 467.0);
  place(BottomRight, 232.0, 487.0);
  place(TopLeft, 100.0, 338.0);
  const std::int32_t carried = place(TopRight, 600.0, 445.0);
  const Piece& topRight = pieces[static_cast<std::size_t>(carried)];

  scene::pointerAt(650, 500, 0);
  EXPECT_FALSE(advanceFrame());
  scene::pointerAt(650, 500, 1);
  EXPECT_FALSE(advanceFrame());
  ASSERT_EQ(heldPiece, carried);
  // Carried into place: the set stands, but no test is made while it is held.
  scene::pointerAt(650 - 372, 500 - 113, 1);
  EXPECT_FALSE(advanceFrame());
  EXPECT_TRUE(findAssembledSet());
  EXPECT_FALSE(advanceFrame()) << "still held";
  // Let go, with the pointer moving on: the piece stays and the set is found in this frame.
  scene::pointerAt(700, 300, 0);
  EXPECT_TRUE(advanceFrame());
  EXPECT_EQ(heldPiece, 0);
  EXPECT_EQ(topRight.x, 228.0);
  EXPECT_EQ(topRight.y, 332.0);
}

// The victory line, drawn into a frame buffer that the exit steps can still look at: the first
// exit step compares its cells with the same text written by printLine on a cleared screen.
std::array<std::uint32_t, 8 * ScreenWidth> expectedBand{};

void compareVictoryBand() {
  const bool same = std::equal(expectedBand.begin(), expectedBand.end(), frameBufferPixels());
  std::fputs(same ? "victory line drawn\n" : "victory line missing\n", stderr);
}

TEST_F(VictoryTest, TheVictoryLineNamesTheFrameAndAnyKeyEndsTheGameWithCodeZero) {
  EXPECT_EXIT(
      {
        scene::startLikeTheGame();
        openFrameBuffer();
        printLine("HO SNAP YOU WON IN 1400 FRAMES!!!");
        std::copy_n(frameBufferPixels(), expectedBand.size(), expectedBand.begin());
        clearScreen(OmittedArgument);
        registerExitStep(compareVictoryBand);
        frameCount = 1400;
        scene::typeKey('x');
        announceVictory();
      },
      ::testing::ExitedWithCode(0), "^victory line drawn\n$");
}

const scene::BrokenState VictoryStates[] = {
    {"BottomLeftPastTheLastSlot", [] { pieceCount = MaxPieces + 1; }, [] { findAssembledSet(); },
     OutOfBoundsAccess, 94},
    {"BottomRightPastTheLastSlot",
     [] {
       place(BottomLeft, 0.0, 0.0);
       pieceCount = MaxPieces + 1;
     },
     [] { findAssembledSet(); }, OutOfBoundsAccess, 96},
    {"TopLeftPastTheLastSlot",
     [] {
       place(BottomLeft, 0.0, 0.0);
       place(BottomRight, 0.0, 0.0);
       pieceCount = MaxPieces + 1;
     },
     [] { findAssembledSet(); }, OutOfBoundsAccess, 98},
    {"TopRightPastTheLastSlot",
     [] {
       place(BottomLeft, 0.0, 0.0);
       place(BottomRight, 0.0, 0.0);
       place(TopLeft, 0.0, 0.0);
       pieceCount = MaxPieces + 1;
     },
     [] { findAssembledSet(); }, OutOfBoundsAccess, 100},
};
INSTANTIATE_TEST_SUITE_P(Victory, BrokenStateTest, ::testing::ValuesIn(VictoryStates),
                         scene::brokenStateName);

}  // namespace
}  // namespace pilework
