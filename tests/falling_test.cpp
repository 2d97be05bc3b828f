// Falling and stacking on scenes of one to three pieces.
#include "game/falling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "game/state.h"
#include "game_scene.h"
#include "test_support.h"

namespace pilework {
namespace {

using scene::BrokenStateTest;
using scene::heightOf;
using scene::place;

class FallingTest : public scene::SceneTest {};

TEST_F(FallingTest, AFreshPieceReachesTheFloorInItsSeventySeventhStep) {
  const std::int32_t slot = place(BottomRight, 300.0, -heightOf(BottomRight));
  const Piece& piece = pieces[static_cast<std::size_t>(slot)];
  for (int step = 1; step <= 76; ++step) {
    stepPieces();
    ASSERT_NEAR(piece.y, -113.0 + 0.1 * step * (step + 1), 1e-9) << "y in step " << step;
  }
  stepPieces();
  EXPECT_EQ(piece.y, FloorY - heightOf(BottomRight)) << "y in step 77";
  EXPECT_NEAR(piece.speedY, 15.4, 1e-9) << "speed in step 77";
  for (int step = 78; step <= 200; ++step) {
    stepPieces();
    ASSERT_EQ(piece.y, 487.0) << "y on the floor in step " << step;
  }
  EXPECT_NEAR(piece.speedY, 40.0, 1e-9) << "the speed keeps growing at rest";
}

TEST_F(FallingTest, APieceAtRestFallsThroughOnceItsSpeedReachesItsHeightAndTheStackTurnsOver) {
  const std::int32_t lower = place(TopLeft, 300.0, 471.0);
  const std::int32_t upper = place(BottomRight, 320.0, -heightOf(BottomRight));
  const Piece& topLeft = pieces[static_cast<std::size_t>(lower)];
  const Piece& bottomRight = pieces[static_cast<std::size_t>(upper)];
  for (int step = 1; step <= 68; ++step) {
    stepPieces();
    ASSERT_NEAR(bottomRight.y, -113.0 + 0.1 * step * (step + 1), 1e-9)
        << "BottomRight y in step " << step;
  }
  stepPieces();
  EXPECT_EQ(bottomRight.y, 358.0) << "BottomRight lands on TopLeft in step 69";
  EXPECT_NEAR(bottomRight.speedY, 13.8, 1e-9) << "BottomRight speed in step 69";
  for (int step = 70; step <= 69 + 495; ++step) {
    stepPieces();
    ASSERT_EQ(bottomRight.y, 358.0) << "BottomRight y in step " << step;
    ASSERT_EQ(topLeft.y, 471.0) << "TopLeft y in step " << step;
  }
  // 496 steps after landing its speed reaches 113, and the step takes it through TopLeft.
  stepPieces();
  EXPECT_GT(bottomRight.y, 470.0) << "BottomRight y in step 565";
  EXPECT_EQ(topLeft.y, 471.0) << "TopLeft y in step 565";
  stepPieces();
  EXPECT_EQ(bottomRight.y, 487.0) << "BottomRight on the floor in step 566";
  for (int step = 567; step <= 2000; ++step) {
    stepPieces();
    ASSERT_EQ(topLeft.y, 358.0) << "TopLeft on top in step " << step;
    ASSERT_EQ(bottomRight.y, 487.0) << "BottomRight y in step " << step;
  }
}

TEST_F(FallingTest, EqualTopEdgesNeverRestOnEachOther) {
  const std::int32_t first = place(BottomRight, 300.0, 487.0);
  const std::int32_t second = place(BottomRight, 350.0, 487.0);
  for (int step = 1; step <= 1000; ++step) {
    stepPieces();
    ASSERT_EQ(pieces[static_cast<std::size_t>(first)].y, 487.0) << "first y in step " << step;
    ASSERT_EQ(pieces[static_cast<std::size_t>(second)].y, 487.0) << "second y in step " << step;
  }
}

// Of two overlapping pieces on the floor the taller is lifted onto the shorter and stays there,
// whichever slot it is in.
TEST_F(FallingTest, TheTallerOfTwoOverlappingFloorPiecesStaysOnTopOfTheShorter) {
  for (const bool tallerFirst : {true, false}) {
    scene::freshGame();
    const auto placeTaller = [] { return place(TopRight, 300.0, 445.0); };
    const auto placeShorter = [] { return place(BottomRight, 380.0, 487.0); };
    const std::int32_t taller = tallerFirst ? placeTaller() : placeShorter();
    const std::int32_t shorter = tallerFirst ? placeShorter() : placeTaller();
    const Piece& tall = pieces[static_cast<std::size_t>(tallerFirst ? taller : shorter)];
    const Piece& low = pieces[static_cast<std::size_t>(tallerFirst ? shorter : taller)];
    for (int step = 1; step <= 2000; ++step) {
      stepPieces();
      ASSERT_EQ(tall.y, 487.0 - 155.0)
          << "TopRight y in step " << step << ", first " << tallerFirst;
      ASSERT_EQ(low.y, 487.0) << "BottomRight y in step " << step << ", first " << tallerFirst;
    }
  }
}

// A TopLeft piece that has moved into a BottomRight piece on the floor at x = 300 from above:
// whether it rests on it depends only on the horizontal spans, which are closed.
TEST_F(FallingTest, SpansThatJustTouchOverlap) {
  struct Case {
    double x;
    bool rests;
  };
  const Case cases[] = {
      {300.0 - 118.0, true},   // its right edge on the other's left edge
      {300.0 - 118.5, false},  // half a pixel to the left
      {300.0 + 104.0, true},   // its left edge on the other's right edge
      {300.0 + 104.5, false},  // half a pixel to the right
  };
  for (const Case& c : cases) {
    scene::freshGame();
    place(BottomRight, 300.0, 487.0);
    const std::int32_t slot = place(TopLeft, c.x, 360.0);
    stepPieces();
    EXPECT_NEAR(pieces[static_cast<std::size_t>(slot)].y, c.rests ? 358.0 : 360.2, 1e-9)
        << "x " << c.x;
  }
}

TEST_F(FallingTest, TheHeldPieceIsNeitherMovedNorASupport) {
  for (const bool held : {false, true}) {
    scene::freshGame();
    const std::int32_t carried = place(TopLeft, 300.0, 300.0, 3.0);
    const std::int32_t falling = place(BottomRight, 310.0, 250.0);
    if (held) heldPiece = carried;
    stepPieces();
    // Not held, the carried piece falls by 3.2 and the other comes to rest on it.
    const Piece& carriedPiece = pieces[static_cast<std::size_t>(carried)];
    EXPECT_NEAR(carriedPiece.y, held ? 300.0 : 303.2, 1e-9) << (held ? "held" : "not held");
    EXPECT_NEAR(carriedPiece.speedY, held ? 3.0 : 3.2, 1e-9) << (held ? "held" : "not held");
    EXPECT_NEAR(pieces[static_cast<std::size_t>(falling)].y, held ? 250.2 : 303.2 - 113.0, 1e-9)
        << (held ? "held" : "not held");
  }
}

// --- The frame's moves against the plain loop over every pair ------------------------------------

// Every piece but the held one against every other piece but the held one, in slot order, with
// nothing left out: stepPieces must move every piece of every scene exactly as this does.
void plainStep() {
  for (std::int32_t i = 1; i <= pieceCount; ++i) {
    if (i == heldPiece) continue;
    Piece& moving = pieces[static_cast<std::size_t>(i)];
    const auto width = static_cast<double>(moving.image->width);
    const auto height = static_cast<double>(moving.image->height);
    moving.speedY += Gravity;
    moving.y += moving.speedY;
    if (moving.y + height > FloorY) moving.y = FloorY - height;
    for (std::int32_t j = 1; j <= pieceCount; ++j) {
      if (j == i || j == heldPiece) continue;
      const Piece& other = pieces[static_cast<std::size_t>(j)];
      if (moving.x + width < other.x || moving.x > other.x + other.image->width) continue;
      if (moving.y < other.y && moving.y + height > other.y) moving.y = other.y - height;
    }
  }
}

// Random scenes of up to 50 pieces crowded onto a few columns, so that most pieces meet several
// others: pieces stand on the floor, on each other or in the air, some just touching a neighbour's
// edge or one unit in the last place past it, some at positions that are not numbers or infinite,
// and now and then one is held and moved sideways between frames, or the count is below 0.
class CrowdMaker : private test_support::TestRandom {
 public:
  CrowdMaker() : TestRandom(20261219) {}

  void next() {
    // The first scene fills every slot. Later ones fill the slots in use, or now and then none
    // at all, so that the slots above the count keep what an earlier scene left there.
    const bool sameTable = filled_ && chance(100.0 / 6);
    const auto fillTo = static_cast<std::int32_t>(filled_ ? 0 : MaxPieces);
    filled_ = true;
    pieceCount =
        chance(2) ? -1 : static_cast<std::int32_t>(chance(25) ? below(MaxPieces + 1) : MaxPieces);
    for (std::int32_t slot = 1; slot <= std::max(pieceCount, fillTo) && !sameTable; ++slot) {
      Piece& piece = pieces[static_cast<std::size_t>(slot)];
      piece.image = kindImage[below(KindCount)];
      piece.x = xFor(slot);
      piece.y = yFor(piece);
      piece.speedY = chance(100.0 / 3) ? 0.0 : static_cast<double>(below(160)) + unit();
    }
    heldPiece = chance(100.0 / 3) && pieceCount > 0
                    ? static_cast<std::int32_t>(1 + below(static_cast<std::uint64_t>(pieceCount)))
                    : 0;
  }

  // Between two frames, as the player's drag does: one piece, the held one if there is one, to
  // a new x; or nothing. Returns the slot, 0 for none.
  std::int32_t moveOne() {
    if (pieceCount <= 0 || chance(50)) return 0;
    const std::int32_t slot =
        heldPiece != 0
            ? heldPiece
            : static_cast<std::int32_t>(1 + below(static_cast<std::uint64_t>(pieceCount)));
    Piece& piece = pieces[static_cast<std::size_t>(slot)];
    piece.x = xFor(slot);
    return slot;
  }

 private:
  double oddValue() {
    constexpr std::array Odd{std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    return Odd[below(Odd.size())];
  }

  // On one of a few columns, or against an edge of a piece placed before.
  double xFor(std::int32_t slot) {
    if (chance(2.5)) return oddValue();
    if (slot > 1 && chance(50)) {
      const Piece& other =
          pieces[static_cast<std::size_t>(1 + below(static_cast<std::uint64_t>(slot - 1)))];
      const double edge = chance(50)
                              ? other.x + other.image->width
                              : other.x - pieces[static_cast<std::size_t>(slot)].image->width;
      switch (below(3)) {
        case 0:
          return edge;
        case 1:
          return std::nextafter(edge, -std::numeric_limits<double>::infinity());
        default:
          return std::nextafter(edge, std::numeric_limits<double>::infinity());
      }
    }
    return 150.0 * static_cast<double>(below(5)) + 20.0 * unit() - 10.0;
  }

  double yFor(const Piece& piece) {
    if (chance(2.5)) return oddValue();
    const double height = piece.image->height;
    if (chance(50)) return FloorY - height;
    if (chance(50)) return FloorY - height - static_cast<double>(below(4)) * 113.0;
    return -300.0 + 900.0 * unit();
  }

  bool filled_ = false;  // every slot has held a piece
};

// Equal as stored, so that a position that is not a number equals itself.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(FallingTest, EveryPieceMovesAsInThePlainLoopOverEveryPair) {
  constexpr int Scenes = 3000;
  constexpr int FramesPerScene = 12;
  CrowdMaker maker;
  for (int scene = 0; scene < Scenes; ++scene) {
    maker.next();
    auto expected = pieces;
    for (int frame = 1; frame <= FramesPerScene; ++frame) {
      if (const std::int32_t moved = maker.moveOne(); moved != 0) {
        expected[static_cast<std::size_t>(moved)].x = pieces[static_cast<std::size_t>(moved)].x;
      }
      const auto start = pieces;
      pieces = expected;
      plainStep();
      expected = pieces;
      pieces = start;
      stepPieces();
      for (std::int32_t slot = 1; slot <= MaxPieces; ++slot) {
        const Piece& got = pieces[static_cast<std::size_t>(slot)];
        const Piece& want = expected[static_cast<std::size_t>(slot)];
        ASSERT_TRUE(sameBits(got.y, want.y) && sameBits(got.speedY, want.speedY) &&
                    sameBits(got.x, want.x))
            << "scene " << scene << ", frame " << frame << ", slot " << slot << " of " << pieceCount
            << " (held " << heldPiece << "): y " << got.y << " against " << want.y << ", speed "
            << got.speedY << " against " << want.speedY;
      }
    }
  }
}

// Fifty pieces, all in use.
void fullTable() {
  for (std::int32_t i = 0; i < MaxPieces; ++i) place(TopLeft, 10.0 * i, 0.0);
}

const scene::BrokenState FallingStates[] = {
    // The loop over j leaves out the held slot, so only the loop over i reaches slot 51.
    {"MovePastTheLastSlot",
     [] {
       fullTable();
       pieceCount = MaxPieces + 1;
       heldPiece = MaxPieces + 1;
     },
     stepPieces, OutOfBoundsAccess, 59},
    {"FloorTestWithoutImage",
     [] { pieces[static_cast<std::size_t>(place(TopLeft, 0.0, 0.0))].image = nullptr; }, stepPieces,
     NullPointerAccess, 63},
    {"SupportTestPastTheLastSlot",
     [] {
       fullTable();
       pieceCount = MaxPieces + 1;
     },
     stepPieces, OutOfBoundsAccess, 67},
    {"SupportTestWithoutTheOthersImage",
     [] {
       place(TopLeft, 0.0, 0.0);
       pieces[static_cast<std::size_t>(place(TopLeft, 50.0, 0.0))].image = nullptr;
     },
     stepPieces, NullPointerAccess, 68},
};
INSTANTIATE_TEST_SUITE_P(Falling, BrokenStateTest, ::testing::ValuesIn(FallingStates),
                         scene::brokenStateName);

}  // namespace
}  // namespace pilework
