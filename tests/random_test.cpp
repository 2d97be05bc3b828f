// The random generator: known answers from its fixed start, and the argument-0 rule.
#include "platform/runtime/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace pilework {
namespace {

// The 32-bit word behind a draw: every result is a word times 2^-32, exactly.
std::uint32_t wordOf(double draw) {
  const double word = draw * 4294967296.0;
  EXPECT_EQ(static_cast<double>(static_cast<std::uint32_t>(word)), word) << "draw " << draw;
  return static_cast<std::uint32_t>(word);
}

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { resetRandom(); }
};

TEST_F(RandomTest, TheFirstDrawsAreTheSameInEveryRun) {
  const double first = drawRandom(1.0f);
  EXPECT_EQ(first, 0.3300995409954339);
  const std::array<std::uint32_t, 6> expected{1417766733u, 1413209507u, 2286996103u,
                                              3263938748u, 2759431898u, 2803371517u};
  EXPECT_EQ(wordOf(first), expected[0]);
  for (std::size_t n = 1; n < expected.size(); ++n) {
    EXPECT_EQ(wordOf(drawRandom(1.0f)), expected[n]) << "draw " << n + 1;
  }
}

// The block of 624 words is regenerated in place, each word from ones already replaced and ones
// not yet; the draws on both sides of the first two regenerations show it.
TEST_F(RandomTest, TheSequenceGoesOnAcrossRegenerations) {
  struct Known {
    int draw;
    std::uint32_t word;
  };
  const Known known[] = {
      {624, 750487635u}, {625, 1968666426u}, {1248, 850655881u}, {1249, 3428992095u}};
  int draw = 0;
  for (const Known& k : known) {
    std::uint32_t word = 0;
    while (draw < k.draw) {
      word = wordOf(drawRandom(1.0f));
      ++draw;
    }
    EXPECT_EQ(word, k.word) << "draw " << k.draw;
  }
}

TEST_F(RandomTest, ArgumentZeroRepeatsTheLastResultWithoutDrawing) {
  EXPECT_EQ(drawRandom(0.0f), 0.0) << "before any draw";
  const double first = drawRandom(1.0f);
  EXPECT_EQ(wordOf(first), 1417766733u) << "the zero before did not draw";
  EXPECT_EQ(drawRandom(0.0f), first);
  EXPECT_EQ(drawRandom(0.0f), first);
  EXPECT_EQ(wordOf(drawRandom(0.5f)), 1413209507u) << "the zeros did not skip a draw";
}

}  // namespace
}  // namespace pilework
