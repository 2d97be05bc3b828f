// The screen: the keyed copy of images (rounding, clipping, key colour, alpha), the counted lock
// and its row marks, clearing, and printLine's text in the built-in font.
#include "platform/screen/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/screen/font.h"
#include "platform/screen/frame_buffer.h"
#include "platform/screen/frame_notice.h"
#include "platform/screen/image.h"
#include "platform/screen/screen_lock.h"
#include "test_support.h"

namespace pilework {
namespace {

using test_support::frameBufferPixel;
using test_support::solidImage;

constexpr std::uint32_t Black = 0xFF000000u;

// An image whose pixel (column, row) is colourOf(column, row).
template <typename ColourOf>
Image* makeImage(std::int32_t width, std::int32_t height, ColourOf colourOf) {
  Image* image = createImage(width, height, 0, 0, KeyColourFill);
  if (image == nullptr) return nullptr;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width));
  for (std::int32_t row = 0; row < height; ++row) {
    for (std::int32_t column = 0; column < width; ++column) {
      pixels[static_cast<std::size_t>(column)] = colourOf(column, row);
    }
    if (!image->writeRow(static_cast<std::uint32_t>(row), pixels)) return nullptr;
  }
  return image;
}

// Whether another thread gets the window's side of the lock within `milliseconds`.
bool windowThreadGetsLock(std::int32_t milliseconds) {
  bool taken = false;
  std::thread window([&] {
    taken = tryTakeScreenLevel(milliseconds);
    if (taken) giveBackScreenLevel();
  });
  window.join();
  return taken;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { openFrameBuffer(); }
  void TearDown() override { openFrameBuffer(); }
};

TEST_F(ScreenTest, OpensBlackWithNoMarksAndClearRestoresBlackMarkingEveryRow) {
  for (std::int32_t i = 0; i < ScreenWidth * ScreenHeight; ++i) {
    ASSERT_EQ(frameBufferPixels()[i], Black) << "pixel " << i;
  }
  for (std::int32_t row = 0; row < ScreenHeight; ++row) ASSERT_FALSE(rowChanged(row)) << row;

  ASSERT_EQ(drawImageKeyed(100.0f, 100.0f, solidImage(50, 50, 0x123456u)), 0);
  clearScreen(OmittedArgument);
  for (std::int32_t i = 0; i < ScreenWidth * ScreenHeight; ++i) {
    ASSERT_EQ(frameBufferPixels()[i], BackgroundColour) << "pixel " << i;
  }
  for (std::int32_t row = 0; row < ScreenHeight; ++row) EXPECT_TRUE(rowChanged(row)) << row;
}

// Drawn at (v, v), an image whose pixels name their own column and row shows at screen (8, 8)
// the source pixel (8 - p, 8 - p), p being v's whole-pixel position.
TEST_F(ScreenTest, RoundsPositionsToNearestWithHalvesAwayFromZero) {
  const Image* image = makeImage(16, 16, [](std::int32_t column, std::int32_t row) {
    return 0x42000000u | static_cast<std::uint32_t>(row << 8 | column);
  });
  ASSERT_NE(image, nullptr);
  struct Case {
    float v;
    std::int32_t pixel;
  };
  const Case cases[] = {
      {2.5f, 3},
      {2.49f, 2},
      {-0.4f, 0},
      {-0.5f, -1},
      {-2.5f, -3},
      {0.0f, 0},
      {static_cast<float>(100.49999999), 101},  // the double becomes the float 100.5
      {0.49999997f, 0},                         // just below a half stays below it
      {-1.5f, -2},
      {7.5f, 8},
  };
  for (const Case& c : cases) {
    clearScreen(OmittedArgument);
    ASSERT_EQ(drawImageKeyed(c.v, c.v, image), 0) << c.v;
    const std::int32_t p = c.pixel;
    if (p > 8) {
      EXPECT_EQ(frameBufferPixel(p - 1, p - 1), Black) << c.v;
      EXPECT_EQ(frameBufferPixel(p, p), 0u) << c.v;
      continue;
    }
    const std::uint32_t source = static_cast<std::uint32_t>((8 - p) << 8 | (8 - p));
    EXPECT_EQ(frameBufferPixel(8, 8), source) << "v = " << c.v << " should draw at " << p;
  }
}

// Every drawn pixel, and every row marked, lie exactly in the part of the image on the screen.
TEST_F(ScreenTest, ClipsToTheScreenAndMarksOnlyTheRowsDrawn) {
  constexpr std::uint32_t Colour = 0x00ABCDEFu;
  const Image* small = solidImage(10, 6, 0xFF000000u | Colour);
  const Image* huge = solidImage(900, 700, 0xFF000000u | Colour);
  constexpr float Inf = std::numeric_limits<float>::infinity();
  constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    const Image* image;
    float x, y;
    std::int32_t left, top, right, bottom;  // expected drawn area [left, right) x [top, bottom)
  };
  const Case cases[] = {
      {"inside", small, 30, 20, 30, 20, 40, 26},
      {"partly off the left", small, -4, 20, 0, 20, 6, 26},
      {"partly off the right", small, 795, 20, 795, 20, 800, 26},
      {"partly off the top", small, 30, -2, 30, 0, 40, 4},
      {"partly off the bottom", small, 30, 597, 30, 597, 40, 600},
      {"in the bottom-right corner", small, 799, 599, 799, 599, 800, 600},
      {"larger than the screen", huge, -50, -50, 0, 0, 800, 600},
      {"bottom edge on the top edge, as spawned", small, 30, -6, 0, 0, 0, 0},
      {"wholly off the left", small, -10, 20, 0, 0, 0, 0},
      {"wholly off the right", small, 800, 20, 0, 0, 0, 0},
      {"wholly below", small, 30, 600, 0, 0, 0, 0},
      {"far away", small, 3.0e38f, -3.0e38f, 0, 0, 0, 0},
      {"infinite", huge, -Inf, Inf, 0, 0, 0, 0},
      {"not a number", huge, NaN, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    clearScreen(OmittedArgument);
    clearRowMarks();
    currentErrorCode = 99;
    ASSERT_EQ(drawImageKeyed(c.x, c.y, c.image), 0) << c.what;
    EXPECT_EQ(currentErrorCode, 0) << c.what;
    std::int64_t wrong = 0;
    for (std::int32_t y = 0; y < ScreenHeight; ++y) {
      const bool rowInside = y >= c.top && y < c.bottom;
      EXPECT_EQ(rowChanged(y), rowInside) << c.what << ", row " << y;
      for (std::int32_t x = 0; x < ScreenWidth; ++x) {
        const bool inside = rowInside && x >= c.left && x < c.right;
        if (frameBufferPixel(x, y) != (inside ? Colour : Black)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << c.what << ": pixels outside the expected area or missing from it";
  }
}

// The opaque runs, clipped at every edge, give what a pixel-by-pixel keyed copy gives.
TEST_F(ScreenTest, KeyedCopyMatchesPixelByPixelCopyAtEveryEdge) {
  std::uint32_t state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u; };
  constexpr std::int32_t W = 37;
  constexpr std::int32_t H = 23;
  std::vector<std::uint32_t> colours(W * H);
  for (std::uint32_t& colour : colours) {
    const std::uint32_t r = next() >> 8;
    colour = r % 3 == 0 ? (r & 0xFF000000u) | KeyColour : r;
  }
  const Image* image = makeImage(W, H, [&](std::int32_t column, std::int32_t row) {
    return colours[static_cast<std::size_t>(row * W + column)];
  });
  // A patterned background shows both what is covered and what is left.
  const Image* background =
      makeImage(ScreenWidth, ScreenHeight, [](std::int32_t x, std::int32_t y) {
        return 0xFF000000u | static_cast<std::uint32_t>(x * 7 + y * 13);
      });
  ASSERT_NE(image, nullptr);
  ASSERT_NE(background, nullptr);

  const std::int32_t positions[][2] = {{5, 5}, {-13, 40}, {780, 300}, {400, -9}, {100, 590}};
  for (const auto& at : positions) {
    ASSERT_EQ(drawImageKeyed(0, 0, background), 0);
    ASSERT_EQ(drawImageKeyed(static_cast<float>(at[0]), static_cast<float>(at[1]), image), 0);
    for (std::int32_t y = 0; y < ScreenHeight; ++y) {
      for (std::int32_t x = 0; x < ScreenWidth; ++x) {
        std::uint32_t expected =
            background->pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) &
            0x00FFFFFFu;
        const std::int32_t column = x - at[0];
        const std::int32_t row = y - at[1];
        if (column >= 0 && column < W && row >= 0 && row < H &&
            !isKeyColoured(colours[static_cast<std::size_t>(row * W + column)])) {
          expected = colours[static_cast<std::size_t>(row * W + column)] & 0x00FFFFFFu;
        }
        ASSERT_EQ(frameBufferPixel(x, y), expected)
            << "at (" << x << ", " << y << "), image drawn at (" << at[0] << ", " << at[1] << ")";
      }
    }
  }
}

TEST_F(ScreenTest, KeyIsTheLowTwentyFourBitsAndDrawnPixelsLoseTheirAlpha) {
  const std::uint32_t row[] = {0xFFFF00FFu, 0x00FF00FFu, 0x80FF00FFu,
                               0xFFFF00FEu, 0x12FF00FEu, 0xFEFF01FFu};
  const std::uint32_t shown[] = {Black, Black, Black, 0x00FF00FEu, 0x00FF00FEu, 0x00FF01FFu};
  const Image* image =
      makeImage(6, 1, [&](std::int32_t column, std::int32_t) { return row[column]; });
  ASSERT_EQ(drawImageKeyed(10, 10, image), 0);
  for (std::int32_t i = 0; i < 6; ++i)
    EXPECT_EQ(frameBufferPixel(10 + i, 10), shown[i]) << "pixel " << i;
}

TEST_F(ScreenTest, LaterImageCoversEarlierExceptWhereKeyColoured) {
  const Image* below = solidImage(4, 4, 0xFFAA0000u);
  const Image* above = makeImage(4, 4, [](std::int32_t column, std::int32_t row) {
    return column == 1 && row == 1 ? 0xFFFF00FFu : 0xFF00BB00u;
  });
  ASSERT_EQ(drawImageKeyed(10, 10, below), 0);
  ASSERT_EQ(drawImageKeyed(12, 12, above), 0);
  EXPECT_EQ(frameBufferPixel(10, 10), 0x00AA0000u);  // only the lower image
  EXPECT_EQ(frameBufferPixel(12, 12), 0x00BB00u);    // both: the upper one wins
  EXPECT_EQ(frameBufferPixel(13, 13),
            0x00AA0000u);  // both, upper key-coloured: the lower shows through
  EXPECT_EQ(frameBufferPixel(15, 15), 0x00BB00u);  // only the upper image
}

TEST_F(ScreenTest, DrawFailsWithoutScreenImageOrMatchingDepth) {
  const Image* good = solidImage(4, 4, 0xFF112233u);
  const Image* otherDepth = createImage(4, 4, 0, 16, KeyColourFill);
  ASSERT_NE(otherDepth, nullptr);
  EXPECT_EQ(otherDepth->depth, 16);

  currentErrorCode = 0;
  EXPECT_EQ(drawImageKeyed(0, 0, nullptr), 1);
  EXPECT_EQ(currentErrorCode, 1);
  currentErrorCode = 0;
  EXPECT_EQ(drawImageKeyed(0, 0, otherDepth), 1);
  EXPECT_EQ(currentErrorCode, 1);
  EXPECT_EQ(drawImageKeyed(0, 0, good), 0);
  EXPECT_EQ(currentErrorCode, 0);

  closeFrameBuffer();
  EXPECT_FALSE(screenIsOpen());
  EXPECT_EQ(drawImageKeyed(20, 20, good), 1);
  EXPECT_EQ(currentErrorCode, 1);
  EXPECT_EQ(frameBufferPixel(20, 20), Black);
}

// A frame drawn under the lock after something that no drawn frame describes (text, a copy
// outside a frame, a failed copy, a picture painted anew, the pixels read or the screen cleared in
// the middle of a frame) is still exactly a clear and its copies, as drawn one by one.
TEST_F(ScreenTest, AFrameAfterAnythingElseIsStillExactlyItsCopies) {
  Image* piece = makeImage(30, 20, [](std::int32_t column, std::int32_t row) {
    return (column + row) % 5 == 0
               ? 0xFFFF00FFu
               : 0xFF000000u | static_cast<std::uint32_t>(column * 40 + row * 3000);
  });
  const Image* other = solidImage(12, 12, 0xFF00C0C0u);
  ASSERT_NE(piece, nullptr);
  ASSERT_NE(other, nullptr);
  const auto copies = [&] {
    EXPECT_EQ(drawImageKeyed(10.5f, 40.0f, piece), 0);
    EXPECT_EQ(drawImageKeyed(25.0f, 45.0f, other), 0);
  };
  const auto none = [] {};
  struct Case {
    const char* what;
    std::function<void()> between;  // after the first frame
    std::function<void()> inside;   // in the second frame, before its copies
  };
  const Case cases[] = {
      {"text", [] { printLine("HO SNAP"); }, none},
      {"a copy outside a frame", [&] { drawImageKeyed(20.0f, 30.0f, other); }, none},
      {"a copy under the lock without a clear",
       [&] {
         lockScreen();
         drawImageKeyed(0.0f, 50.0f, other);
         unlockScreen(-1, -1);
       },
       none},
      {"a failed copy", [] { drawImageKeyed(0.0f, 0.0f, nullptr); }, none},
      {"the picture painted anew",
       [&] { piece->writeRow(3, std::vector<std::uint32_t>(30, 0xFF777777u)); }, none},
      {"the pixels read in the middle of a frame", none,
       [&] {
         copies();
         frameBufferPixels();
       }},
      {"a second clear in the same lock", none,
       [&] {
         drawImageKeyed(100.0f, 100.0f, other);
         clearScreen(OmittedArgument);
       }},
  };
  for (const Case& c : cases) {
    openFrameBuffer();
    lockScreen();
    clearScreen(OmittedArgument);
    drawImageKeyed(12.0f, 38.0f, piece);
    copies();
    unlockScreen(-1, -1);
    c.between();
    lockScreen();
    clearScreen(OmittedArgument);
    c.inside();
    copies();
    unlockScreen(-1, -1);
    const std::vector<std::uint32_t> drawn(frameBufferPixels(),
                                           frameBufferPixels() + ScreenWidth * ScreenHeight);
    clearScreen(OmittedArgument);  // outside a lock: drawn at once, copy by copy
    copies();
    for (std::int32_t i = 0; i < ScreenWidth * ScreenHeight; ++i) {
      ASSERT_EQ(drawn[static_cast<std::size_t>(i)], frameBufferPixels()[i])
          << c.what << ": pixel (" << i % ScreenWidth << ", " << i / ScreenWidth << ")";
    }
  }
}

TEST_F(ScreenTest, UnlockMarksTheGivenRowsClampedToTheScreen) {
  struct Case {
    std::int32_t first, last;
    std::int32_t markedFirst, markedLast;  // none when markedFirst > markedLast
  };
  const Case cases[] = {
      {-1, -1, 0, 599},      {10, 20, 10, 20},       {-5, 3, 0, 3},
      {590, 1000, 590, 599}, {7, 7, 7, 7},           {20, 10, 1, 0},
      {600, 700, 1, 0},      {2147483647, -1, 1, 0}, {-2147483647 - 1, 2147483647, 0, 599},
  };
  for (const Case& c : cases) {
    clearRowMarks();
    lockScreen();
    unlockScreen(c.first, c.last);
    for (std::int32_t row = 0; row < ScreenHeight; ++row) {
      EXPECT_EQ(rowChanged(row), row >= c.markedFirst && row <= c.markedLast)
          << "unlockScreen(" << c.first << ", " << c.last << "), row " << row;
    }
  }
  EXPECT_FALSE(rowChanged(-1));
  EXPECT_FALSE(rowChanged(ScreenHeight));
}

// The window hears of a frame once the game lets go of the lock's last level with rows marked,
// and only then: each step below is one lock's worth of drawing, from the same screen on.
std::atomic<int> framesTold{0};
void countFrame() { ++framesTold; }

TEST_F(ScreenTest, TheWindowIsToldOfEachChangedFrameOnceTheLockIsFree) {
  Image* piece = solidImage(30, 20, 0xFF00AA00u);
  ASSERT_NE(piece, nullptr);
  const auto frameAt = [piece](float x) {
    return [piece, x] {
      lockScreen();
      clearScreen(OmittedArgument);
      ASSERT_EQ(drawImageKeyed(x, 100, piece), 0);
      unlockScreen(-1, -1);
    };
  };
  struct Step {
    const char* what;
    std::function<void()> draw;
    int told;
  };
  const Step steps[] = {
      {"the first frame", frameAt(10), 1},
      {"the same frame again", frameAt(10), 0},
      {"the piece moved", frameAt(50), 1},
      {"a frame drawn inside another level",
       [&] {
         lockScreen();
         frameAt(90)();
         EXPECT_EQ(framesTold.load(), 0) << "told while the lock is still held";
         unlockScreen(-1, -1);
       },
       1},
      {"an unlock that marks no row",
       [] {
         lockScreen();
         unlockScreen(20, 10);
       },
       0},
      {"text outside a frame", [] { printLine("HO SNAP"); }, 1},
      {"a copy outside a frame", [piece] { drawImageKeyed(300, 300, piece); }, 1},
      {"an unlock without a lock", [] { unlockScreen(5, 6); }, 1},
      {"the window's own repaint", [] { markAllRowsChanged(); }, 0},
  };
  setFrameNotifier(countFrame);
  for (const Step& step : steps) {
    clearRowMarks();
    framesTold = 0;
    step.draw();
    EXPECT_EQ(framesTold.load(), step.told) << step.what;
  }
  setFrameNotifier(nullptr);
  framesTold = 0;
  frameAt(200)();
  EXPECT_EQ(framesTold.load(), 0) << "told after the notifier was taken away";
}

TEST_F(ScreenTest, LockIsCountedAndKeepsTheWindowThreadOutUntilFullyReleased) {
  lockScreen();
  lockScreen();
  EXPECT_FALSE(windowThreadGetsLock(20));
  // A drawing operation takes one level more for itself and gives back only that one.
  EXPECT_EQ(drawImageKeyed(0, 0, solidImage(2, 2, 0xFF010203u)), 0);
  printLine("X");
  EXPECT_FALSE(windowThreadGetsLock(20));
  unlockScreen(-1, -1);
  EXPECT_FALSE(windowThreadGetsLock(20));
  unlockScreen(-1, -1);
  EXPECT_TRUE(windowThreadGetsLock(1000));

  // Unlocks and releases without a lock give back nothing that is not held.
  clearRowMarks();
  unlockScreen(0, 0);
  giveBackScreenLevel();
  EXPECT_TRUE(rowChanged(0));
  EXPECT_TRUE(windowThreadGetsLock(1000));
  lockScreen();
  EXPECT_FALSE(windowThreadGetsLock(20));
  unlockScreen(-1, -1);
  EXPECT_TRUE(windowThreadGetsLock(1000));
}

TEST_F(ScreenTest, LockScreenWaitsForTheWindowThreadsPass) {
  std::atomic<bool> passHeld{false};
  std::atomic<bool> passDone{false};
  std::thread window([&] {
    EXPECT_TRUE(tryTakeScreenLevel(1000));
    // The window thread's own nesting counts like the game's.
    EXPECT_TRUE(tryTakeScreenLevel(0));
    giveBackScreenLevel();
    passHeld = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    passDone = true;
    giveBackScreenLevel();
  });
  while (!passHeld) std::this_thread::yield();
  EXPECT_FALSE(tryTakeScreenLevel(0));
  lockScreen();
  EXPECT_TRUE(passDone);
  unlockScreen(-1, -1);
  window.join();
}

// Threads that take the lock at once, blocking or with short timed attempts, some a level
// deeper: each change of the count it guards is made by the one holder, and no waiter is left
// asleep when the lock comes free (a lost wake-up would hang the test).
TEST_F(ScreenTest, ContendedTakesKeepOneHolderAndWakeEveryWaiter) {
  constexpr std::int32_t Rounds = 20000;
  std::int64_t guarded = 0;  // touched only under the lock
  std::int32_t timedOut = 0;
  const auto blocking = [&] {
    for (std::int32_t round = 0; round < Rounds; ++round) {
      takeScreenLevel();
      if (round % 3 == 0) takeScreenLevel();
      ++guarded;
      if (round % 3 == 0) giveBackScreenLevel();
      giveBackScreenLevel();
    }
  };
  std::thread first(blocking);
  std::thread second(blocking);
  std::thread timed([&] {
    for (std::int32_t round = 0; round < Rounds;) {
      if (!tryTakeScreenLevel(round % 2)) {
        ++timedOut;
        continue;
      }
      ++guarded;
      ++round;
      giveBackScreenLevel();
    }
  });
  first.join();
  second.join();
  timed.join();
  EXPECT_EQ(guarded, 3 * std::int64_t{Rounds}) << timedOut << " timed attempts failed";
  EXPECT_TRUE(windowThreadGetsLock(0));
}

// The game draws whole frames of alternating colours while the window thread makes its passes;
// a pass must find the first and the last pixel from the same finished frame.
TEST_F(ScreenTest, WindowPassesNeverSeeAHalfDrawnFrame) {
  const Image* frames[] = {solidImage(ScreenWidth, ScreenHeight, 0xFF0000AAu),
                           solidImage(ScreenWidth, ScreenHeight, 0xFF0000BBu)};
  std::atomic<bool> gameDone{false};
  std::int32_t torn = 0;
  std::int32_t passes = 0;
  std::thread window([&] {
    while (!gameDone) {
      if (!tryTakeScreenLevel(10)) continue;
      const std::uint32_t* pixels = frameBufferPixels();
      if (pixels[0] != pixels[ScreenWidth * ScreenHeight - 1]) ++torn;
      ++passes;
      clearRowMarks();
      giveBackScreenLevel();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  for (std::int32_t frame = 0; frame < 100; ++frame) {
    lockScreen();
    clearScreen(OmittedArgument);
    drawImageKeyed(0, 0, frames[frame % 2]);
    unlockScreen(-1, -1);
    // The game's pause between frames, shortened: the window's passes fall mostly in it.
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  gameDone = true;
  window.join();
  EXPECT_GT(passes, 0);
  EXPECT_EQ(torn, 0) << "of " << passes << " passes";
}

// Whether text cell (column, row) shows the glyph of `code`, white on black.
::testing::AssertionResult cellShows(std::int32_t column, std::int32_t row, char code) {
  const auto& glyph = glyphFor(static_cast<std::uint8_t>(code));
  for (std::int32_t y = 0; y < 8; ++y) {
    for (std::int32_t x = 0; x < 8; ++x) {
      const bool set = (glyph[static_cast<std::size_t>(y)] >> (7 - x) & 1) != 0;
      const std::uint32_t pixel = frameBufferPixel(column * 8 + x, row * 8 + y);
      if (pixel != (set ? ForegroundColour : BackgroundColour)) {
        return ::testing::AssertionFailure()
               << "cell (" << column << ", " << row << ") pixel (" << x << ", " << y << ") is "
               << std::hex << pixel << ", not the glyph of '" << code << "'";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ScreenTest, PrintLineWritesWhiteOnABlackBandThenBreaksTheLine) {
  constexpr std::uint32_t Picture = 0x00336699u;
  ASSERT_EQ(drawImageKeyed(0, 0, solidImage(300, 40, Picture)), 0);
  clearRowMarks();
  printLine("HO SNAP");
  const std::string text = "HO SNAP";
  for (std::size_t k = 0; k < text.size(); ++k) {
    EXPECT_TRUE(cellShows(static_cast<std::int32_t>(k), 0, text[k]));
  }
  // The band ends with the text; the picture stays around it.
  EXPECT_EQ(frameBufferPixel(56, 0), Picture);
  EXPECT_EQ(frameBufferPixel(0, 8), Picture);
  for (std::int32_t row = 0; row < ScreenHeight; ++row) EXPECT_EQ(rowChanged(row), row < 8) << row;

  printLine("WON");
  EXPECT_TRUE(cellShows(0, 1, 'W'));
  EXPECT_TRUE(cellShows(2, 1, 'N'));
  EXPECT_EQ(frameBufferPixel(24, 8), Picture);

  clearScreen(OmittedArgument);
  printLine("!");
  EXPECT_TRUE(cellShows(0, 0, '!'));
  EXPECT_EQ(frameBufferPixel(3, 8), Black);
}

TEST_F(ScreenTest, PrintLineWrapsPastTheLastColumnAndStaysOnTheLastRow) {
  printLine(std::string(100, 'A'));
  printLine("B");
  EXPECT_TRUE(cellShows(99, 0, 'A'));
  EXPECT_TRUE(cellShows(0, 1, 'B'));  // a full line leaves no empty one behind

  printLine(std::string(100, 'C') + "D");
  EXPECT_TRUE(cellShows(99, 2, 'C'));
  EXPECT_TRUE(cellShows(0, 3, 'D'));

  clearScreen(OmittedArgument);
  for (std::int32_t line = 0; line < TextRows + 5; ++line) printLine(std::to_string(line % 10));
  EXPECT_TRUE(cellShows(0, 73, '3'));  // line 73
  EXPECT_TRUE(cellShows(0, 74, '9'));  // lines 74 to 79 all end up on the last row
}

}  // namespace
}  // namespace pilework
