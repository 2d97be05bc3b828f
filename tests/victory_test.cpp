// The test for the assembled picture, and the end of a won game.
#include "game/victory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "expected_reports.h"
#include "game/frame.h"
#include "game/state.h"
#include "game_scene.h"
#include "platform/input/key_buffer.h"
#include "platform/input/keyboard.h"
#include "platform/runtime/system.h"
#include "platform/screen/frame_buffer.h"
#include "platform/screen/screen.h"
#include "test_support.h"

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

// --- The search against the plain nested scan ----------------------------------------------------

// Every combination of one piece of each kind in slot order, each tested whole: the search must
// give the same answer for every scene.
bool plainNestedScan() {
  const auto within = [](double deviation) { return std::fabs(deviation) <= 20.0; };
  const auto at = [](std::int32_t slot) -> const Piece& {
    return pieces[static_cast<std::size_t>(slot)];
  };
  for (std::int32_t a = 1; a <= pieceCount; ++a) {
    if (at(a).image != kindImage[BottomLeft]) continue;
    for (std::int32_t b = 1; b <= pieceCount; ++b) {
      if (at(b).image != kindImage[BottomRight]) continue;
      for (std::int32_t c = 1; c <= pieceCount; ++c) {
        if (at(c).image != kindImage[TopLeft]) continue;
        for (std::int32_t d = 1; d <= pieceCount; ++d) {
          if (at(d).image == kindImage[TopRight] && within(at(b).x - at(a).x - 122.0) &&
              within(at(d).x - at(c).x - 118.0) && within(at(a).y - at(c).y - 129.0) &&
              within(at(b).y - at(d).y - 155.0)) {
            return true;
          }
        }
      }
    }
  }
  return false;
}

// Random scenes made to land on the edges of the four tests. Pieces join one of a few groups;
// a group fixes where each kind's piece would stand in a perfect set (the x of the two bottom
// pieces, of the two top pieces, the y of the two left and of the two right pieces), and each
// coordinate strays from its place by 0, exactly 20 either way, any amount, or a few units in
// the last place past one of these. Some coordinates are not numbers or infinite, some pieces
// have an image of no kind, and now and then two kinds share one image.
class SceneMaker : private test_support::TestRandom {
 public:
  SceneMaker() : TestRandom(20'240'601) {}

  // Fills the piece table and kindImage with the next scene.
  void next() {
    for (std::size_t k = 0; k < kindImage.size(); ++k) kindImage[k] = &scene::standInImages()[k];
    if (chance(2)) {
      const std::uint64_t from = below(KindCount);
      kindImage[below(KindCount)] = kindImage[from];
    }
    const std::uint64_t groupCount = 1 + below(2);
    for (std::uint64_t g = 0; g < groupCount; ++g) {
      for (double& base : groups_[g]) base = anyBase();
    }
    pieceCount = static_cast<std::int32_t>(chance(0.2)  ? 17 + below(MaxPieces - 16)
                                           : chance(90) ? 4 + below(9)
                                                        : below(17));
    for (std::int32_t slot = 1; slot <= pieceCount; ++slot) {
      Piece& piece = pieces[static_cast<std::size_t>(slot)];
      const auto kind = static_cast<PieceKind>(below(KindCount));
      piece.image = chance(5)   ? nullptr
                    : chance(3) ? &noKind_
                                : &scene::standInImages()[static_cast<std::size_t>(kind)];
      const std::array<double, 4>& group = groups_[below(groupCount)];
      piece.x = stray(group[kind == BottomLeft || kind == BottomRight ? 0 : 1] + NominalX[kind]);
      piece.y = stray(group[kind == BottomLeft || kind == TopLeft ? 2 : 3] + NominalY[kind]);
    }
  }

  // The scene, in a form that can be typed back in.
  static std::string describe() {
    std::ostringstream out;
    out << std::hexfloat;
    for (std::int32_t slot = 1; slot <= pieceCount; ++slot) {
      const Piece& piece = pieces[static_cast<std::size_t>(slot)];
      out << "slot " << slot << ": " << scene::kindName(piece.image) << " at " << piece.x << ", "
          << piece.y << "\n";
    }
    return out.str();
  }

 private:
  // Where each kind stands from its group's base, in PieceKind order.
  static constexpr std::array<double, KindCount> NominalX{0.0, 122.0, 0.0, 118.0};
  static constexpr std::array<double, KindCount> NominalY{129.0, 155.0, 0.0, 0.0};

  double sign() { return chance(50) ? 1.0 : -1.0; }

  // Whole pixels mostly, where the tests' sums are exact; fractions and far-away places, where
  // they round.
  double anyBase() {
    if (chance(70)) return static_cast<double>(below(1200)) - 300.0;
    if (chance(70)) return unit() * 2000.0 - 1000.0;
    return sign() * std::ldexp(1.0 + unit(), static_cast<int>(10 + below(48)));
  }

  double stray(double place) {
    constexpr double Huge = std::numeric_limits<double>::max();
    if (chance(1)) return std::numeric_limits<double>::quiet_NaN();
    if (chance(1)) return sign() * std::numeric_limits<double>::infinity();
    if (chance(0.5)) return sign() * Huge;
    const double by = chance(35)   ? 0.0
                      : chance(60) ? sign() * 20.0
                      : chance(60) ? unit() * 60.0 - 30.0
                                   : unit() * 1000.0 - 500.0;
    double coordinate = place + by;
    if (chance(25)) {
      const double towards = sign() * Huge;
      for (std::uint64_t step = 1 + below(3); step > 0; --step) {
        coordinate = std::nextafter(coordinate, towards);
      }
    }
    return coordinate;
  }

  std::array<std::array<double, 4>, 2> groups_{};
  Image noKind_{1, 1, KeyColour};  // an image that is no kind's
};

#ifdef NDEBUG
constexpr int RandomScenes = 1'000'000;
#else
// Unoptimised and sanitized builds, many times slower, run a tenth of them.
constexpr int RandomScenes = 100'000;
#endif

TEST_F(VictoryTest, FindsASetInARandomSceneExactlyWhenThePlainNestedScanDoes) {
  SceneMaker maker;
  int assembled = 0;
  for (int n = 0; n < RandomScenes; ++n) {
    maker.next();
    const bool expected = plainNestedScan();
    ASSERT_EQ(findAssembledSet(), expected) << "scene " << n << ":\n" << SceneMaker::describe();
    assembled += expected ? 1 : 0;
  }
  // Both answers are common, or the scenes would not tell a wrong search from a right one.
  EXPECT_GT(assembled, RandomScenes / 10);
  EXPECT_GT(RandomScenes - assembled, RandomScenes / 10);
}

// The victory line, drawn into a frame buffer that the exit steps can still look at: the first
// exit step compares its cells with the same text written by printLine on a cleared screen.
std::array<std::uint32_t, 8 * ScreenWidth> expectedBand{};

void compareVictoryBand() {
  const bool same = std::equal(expectedBand.begin(), expectedBand.end(), frameBufferPixels());
  const std::string_view said = same ? "victory line drawn\n" : "victory line missing\n";
  writeStandardError(said.data(), said.size());
}

TEST_F(VictoryTest, TheVictoryLineNamesTheFrameAndAnyKeyEndsTheGameWithCodeZero) {
  EXPECT_EXIT(
      {
        reports::startLikeTheGame();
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
