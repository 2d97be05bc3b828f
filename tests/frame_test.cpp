// The frame loop, the spawn sequence and the drawing of a frame; and the death test that every
// area's table of broken states runs.
#include "game/frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "expected_reports.h"
#include "game/state.h"
#include "game_scene.h"
#include "platform/input/key_buffer.h"
#include "platform/input/keyboard.h"
#include "platform/screen/frame_buffer.h"
#include "platform/screen/screen.h"
#include "test_support.h"

namespace pilework {
namespace {

using scene::BrokenStateTest;
using scene::freshGame;
using scene::heightOf;
using scene::kindName;
using scene::place;
using test_support::frameBufferPixel;

// Drives the game rules through whole frames with no window: scenes start from freshGame, whose
// unseeded generator makes each run spawn the same sequence, so exact positions and frame numbers
// can be expected. Spawning is checked on its own first, then inside advanceFrame and the
// key-driven loop, then drawing by reading pixels back from the frame buffer. The broken-state
// test at the end runs each row in a process of its own, because the operation it calls must end
// that process.
class SpawnTest : public scene::SceneTest {};

TEST_F(SpawnTest, EveryRunSpawnsTheSameFiftyPieces) {
  struct Expected {
    PieceKind kind;
    double x;
  };
  constexpr std::array<Expected, 7> First{{
      {BottomRight, 263.23},
      {TopLeft, 607.96},
      {TopLeft, 522.17},
      {BottomRight, 776.09},
      {TopRight, 760.35},
      {TopLeft, 544.38},
      {BottomLeft, 531.69},
  }};
  // Indexed by PieceKind: BottomLeft, BottomRight, TopLeft, TopRight. The four totals expected at
  // the end add up to the 50 slots.
  std::array<int, KindCount> perKind{};
  for (std::int32_t slot = 1; slot <= MaxPieces; ++slot) {
    // Called directly, not through advanceFrame, so no piece falls and y is still exactly minus
    // its height when checked.
    spawnPiece();
    ASSERT_EQ(pieceCount, slot);
    const Piece& piece = pieces[static_cast<std::size_t>(slot)];
    // A piece stores only its image pointer, so its kind is found by comparing pointers, which
    // works because each kind has its own Image. Without a match the index stops at KindCount, and
    // the assertion keeps it from indexing perKind.
    std::size_t kind = 0;
    while (kind < KindCount && piece.image != kindImage[kind]) ++kind;
    ASSERT_LT(kind, KindCount) << "piece " << slot << " has no kind's image";
    ++perKind[kind];
    const auto pieceKind = static_cast<PieceKind>(kind);
    if (slot <= static_cast<std::int32_t>(First.size())) {
      const Expected& expected = First[static_cast<std::size_t>(slot - 1)];
      EXPECT_EQ(kindName(piece.image), kindName(kindImage[expected.kind])) << "piece " << slot;
      // The table holds x to two decimals, hence a tolerance of half the last digit.
      EXPECT_NEAR(piece.x, expected.x, 0.005) << "x of piece " << slot;
    }
    EXPECT_GE(piece.x, 0.0) << "x of piece " << slot;
    EXPECT_LT(piece.x, SpawnWidth) << "x of piece " << slot;
    EXPECT_EQ(piece.y, -heightOf(pieceKind)) << "y of piece " << slot;
    EXPECT_EQ(piece.speedY, 0.0) << "speed of piece " << slot;
  }
  EXPECT_EQ(perKind, (std::array<int, KindCount>{8, 13, 13, 16}));
}

class FrameLoopTest : public scene::SceneTest {};

TEST_F(FrameLoopTest, SpawnsEvery200FramesUntilFiftyPiecesExist) {
  // No pointer in the window: nothing is picked up, and the pieces fall and stack alone.
  std::vector<std::int32_t> assembledIn;
  // The fiftieth piece comes in frame 10,000; at 10,400 the division gives 52, so the last 400
  // frames show that the cap holds.
  for (std::int32_t frame = 1; frame <= 10'400; ++frame) {
    if (advanceFrame()) assembledIn.push_back(frame);
    ASSERT_EQ(frameCount, frame);
    ASSERT_EQ(pieceCount, std::min(frame / SpawnInterval, MaxPieces)) << "after frame " << frame;
  }
  // Left alone, the spawned pieces happen to stack into the assembled picture once, in this frame.
  EXPECT_EQ(assembledIn, std::vector<std::int32_t>{4786});
}

TEST_F(FrameLoopTest, ANewPieceTakesItsFirstStepInItsSpawnFrame) {
  for (std::int32_t frame = 1; frame <= SpawnInterval; ++frame) advanceFrame();
  ASSERT_EQ(pieceCount, 1);
  const Piece& piece = pieces[1];
  // The speed grows before the piece moves: from y -113 and speed 0, the first step gives speed
  // 0.2 and y -112.8. Moving first would leave y at -113.
  EXPECT_NEAR(piece.y + heightOf(BottomRight), 0.2, 1e-9);
  EXPECT_NEAR(piece.speedY, 0.2, 1e-12);
}

// One key is taken per frame: 'a' in the first, the extended key in the second, Escape in the
// third, hence a count of 3.
TEST_F(FrameLoopTest, EscEndsTheLoopOnlyOnceTheKeysBeforeItAreTaken) {
  openFrameBuffer();
  scene::typeKey('a');
  scene::typeKey(extendedKey(72));
  scene::typeKey(EscapeKey);
  runFrames();
  EXPECT_EQ(frameCount, 3);
  EXPECT_TRUE(runFrame()) << "with no key waiting the loop goes on";
}

TEST_F(FrameLoopTest, TheCountWrapsInsteadOfOverflowing) {
  frameCount = INT32_MAX;
  advanceFrame();
  EXPECT_EQ(frameCount, INT32_MIN);
}

class DrawFrameTest : public scene::SceneTest {
 protected:
  void SetUp() override {
    scene::SceneTest::SetUp();
    openFrameBuffer();
  }
};

TEST_F(DrawFrameTest, HigherSlotsCoverLowerOnesOnAClearedScreen) {
  Image* red = scene::screenImage(104, 113, 0xFFFF0000u);
  Image* green = scene::screenImage(104, 113, 0xFF00FF00u);
  ASSERT_NE(red, nullptr);
  ASSERT_NE(green, nullptr);
  pieces[static_cast<std::size_t>(place(BottomRight, 10.0, 20.0))].image = red;
  pieces[static_cast<std::size_t>(place(BottomRight, 50.4, 20.0))].image = green;
  drawFrame();
  EXPECT_EQ(frameBufferPixel(49, 30), 0x00FF0000u);
  EXPECT_EQ(frameBufferPixel(50, 30), 0x0000FF00u);
  EXPECT_EQ(frameBufferPixel(9, 30), BackgroundColour);

  // The second frame starts from black. A position beyond the float range draws nothing, and
  // 100.49999999 is drawn as the single-precision 100.5, at 101.
  pieces[1].x = 100.49999999;
  pieces[2].x = 1e300;
  pieces[2].y = -1e300;
  drawFrame();
  // Both pieces covered this pixel's column in the first frame, so black here proves the screen
  // was cleared.
  EXPECT_EQ(frameBufferPixel(60, 30), BackgroundColour);
  EXPECT_EQ(frameBufferPixel(100, 30), BackgroundColour);
  EXPECT_EQ(frameBufferPixel(101, 30), 0x00FF0000u);
  EXPECT_EQ(frameBufferPixel(204, 30), 0x00FF0000u);
}

// Every area's broken states end the process with exactly the report of their check site.
TEST_P(BrokenStateTest, EndsWithTheReportOfItsSite) {
  // BrokenStateTest has no SetUp that prepares a game, so the child process does it. freshGame
  // must come before build, or it would undo the damage, such as a kindImage set to null.
  const scene::BrokenState& state = GetParam();
  EXPECT_EXIT(
      {
        freshGame();
        reports::startLikeTheGame();
        state.build();
        state.operation();
      },
      ::testing::ExitedWithCode(state.code),
      reports::exactly(reports::expectedReport(state.code, state.site)));
}

const scene::BrokenState FrameStates[] = {
    {"SpawnIntoAFullTable",
     [] {
       for (std::int32_t i = 0; i < MaxPieces; ++i) place(TopLeft, 0.0, 0.0);
     },
     spawnPiece, OutOfBoundsAccess, 44},
    // The first spawn is a BottomRight piece.
    {"SpawnOfAKindWithoutImage", [] { kindImage[BottomRight] = nullptr; }, spawnPiece,
     NullPointerAccess, 53},
    {"DrawPastTheLastSlot",
     [] {
       // With the buffer open, the 50 valid pieces draw normally and only slot 51 is left to stop
       // at.
       openFrameBuffer();
       for (std::int32_t i = 0; i < MaxPieces; ++i) place(TopLeft, 0.0, 0.0);
       pieceCount = MaxPieces + 1;
     },
     drawFrame, OutOfBoundsAccess, 119},
    {"DrawWithoutAScreen",
     [] {
       closeFrameBuffer();
       place(TopLeft, 0.0, 0.0);
     },
     drawFrame, IllegalFunctionCall, 120},
};
// Row names become part of the test names, so they must be unique and contain only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Frame, BrokenStateTest, ::testing::ValuesIn(FrameStates),
                         scene::brokenStateName);

}  // namespace
}  // namespace pilework
