// Frames drawn by the screen layer, which redraws only where a frame differs from the one before,
// against a plain reference that clears its own buffer and draws every copy pixel by pixel:
// thousands of frames of random scenes and moves, pieces off every edge, overlapping, far away,
// huge and not finite, the same picture many times, counts and pictures changing. Every pixel of
// every frame must match, and every row that changed since the frame before must be marked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/screen/frame_buffer.h"
#include "platform/screen/image.h"
#include "platform/screen/screen.h"
#include "test_support.h"

namespace pilework {
namespace {

// The tests' generator, with a fixed seed so that every run plays the same frames.
class Dice : public test_support::TestRandom {
 public:
  Dice() : TestRandom(20240601) {}

  // 0 to n - 1, for the counts and indexes of this file.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(TestRandom::below(n)); }
  // A position with every kind of fraction: whole, exact halves, just either side of a half.
  float position(std::int32_t from, std::int32_t to) {
    const auto whole = static_cast<float>(
        from + static_cast<std::int32_t>(below(static_cast<std::uint32_t>(to - from))));
    constexpr float Fractions[] = {0.0f, 0.5f, -0.5f, 0.49999997f, 0.50000006f, 0.25f, 0.75f};
    return whole + Fractions[below(7)];
  }
};

// A picture with key-coloured holes and edges, in random colours with random alpha bytes.
void paint(Image& image, Dice& dice) {
  std::vector<std::uint32_t> row(image.width);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t& pixel : row) {
      pixel = dice.chance(30) ? (static_cast<std::uint32_t>(dice.next()) & 0xFF000000u) | KeyColour
                              : static_cast<std::uint32_t>(dice.next());
    }
    ASSERT_TRUE(image.writeRow(y, row));
  }
}

struct Placed {
  const Image* image;
  float x, y;
};

// The reference keyed copy: every pixel of the image tested against the key, nothing skipped.
void drawPlainly(std::vector<std::uint32_t>& screen, const Placed& p) {
  const auto whole = [](float v, std::int64_t& pixel) {
    const double d = v;
    if (!(std::fabs(d) < 1.0e12)) return false;  // far off the screen, or not a number
    pixel = d > 0.0 ? static_cast<std::int64_t>(d + 0.5) : static_cast<std::int64_t>(d - 0.5);
    return true;
  };
  std::int64_t left = 0;
  std::int64_t top = 0;
  if (!whole(p.x, left) || !whole(p.y, top)) return;
  const std::int64_t firstRow = std::max<std::int64_t>(0, -top);
  const std::int64_t endRow = std::min<std::int64_t>(p.image->height, ScreenHeight - top);
  const std::int64_t firstColumn = std::max<std::int64_t>(0, -left);
  const std::int64_t endColumn = std::min<std::int64_t>(p.image->width, ScreenWidth - left);
  for (std::int64_t row = firstRow; row < endRow; ++row) {
    const auto source = p.image->rowPixels(static_cast<std::uint32_t>(row));
    std::uint32_t* target = screen.data() + (top + row) * ScreenWidth + left;
    for (std::int64_t column = firstColumn; column < endColumn; ++column) {
      const std::uint32_t pixel = source[static_cast<std::size_t>(column)];
      if (!isKeyColoured(pixel)) target[column] = pixel & 0x00FFFFFFu;
    }
  }
}

// One random change of the scene: a few pieces move a little, one jumps, one leaves for far
// away, the count grows or shrinks, a picture is painted anew; or nothing at all.
void change(std::vector<Placed>& scene, const std::vector<Image*>& images, Dice& dice) {
  constexpr float Inf = std::numeric_limits<float>::infinity();
  constexpr float Odd[] = {Inf,      -Inf,     std::numeric_limits<float>::quiet_NaN(),
                           3.0e38f,  -3.0e38f, 1.0e10f,
                           -1.0e10f, 2.0e9f};
  const auto anyImage = [&] {
    // The small pictures most often, so that the same one comes many times.
    const std::uint32_t i = dice.below(static_cast<std::uint32_t>(images.size()) * 2);
    return images[i < images.size() ? i : i % 4];
  };
  const auto anywhere = [&] {
    return Placed{anyImage(), dice.position(-300, 1100), dice.position(-300, 900)};
  };
  switch (dice.below(10)) {
    case 0:
      break;  // an untouched frame
    case 1:
      if (scene.size() < 50) scene.push_back(anywhere());
      break;
    case 2:
      if (!scene.empty()) scene.pop_back();
      break;
    case 3:
      if (!scene.empty()) scene[dice.below(static_cast<std::uint32_t>(scene.size()))] = anywhere();
      break;
    case 4:
      if (!scene.empty()) {
        Placed& p = scene[dice.below(static_cast<std::uint32_t>(scene.size()))];
        (dice.chance(50) ? p.x : p.y) = Odd[dice.below(8)];
      }
      break;
    case 5:
      if (dice.chance(20))
        paint(*images[dice.below(static_cast<std::uint32_t>(images.size()))], dice);
      break;
    default:
      // A few pieces fall or are carried by a pixel or two, some by less than half a pixel.
      for (std::uint32_t n = dice.below(4); n > 0 && !scene.empty(); --n) {
        Placed& p = scene[dice.below(static_cast<std::uint32_t>(scene.size()))];
        p.x += static_cast<float>(static_cast<std::int32_t>(dice.below(5)) - 2) * 0.7f;
        p.y += static_cast<float>(dice.below(4)) * 0.3f;
      }
  }
}

// Unoptimised and sanitized builds, many times slower, play fewer frames: still every kind of
// change many times over, and a scene begun anew at frame 200. ThreadSanitizer, the slowest of
// all, has no second thread to watch in this test.
#if defined(NDEBUG)
constexpr std::int32_t Frames = 2000;
#elif defined(__SANITIZE_THREAD__)
constexpr std::int32_t Frames = 250;
#else
constexpr std::int32_t Frames = 400;
#endif

TEST(DrawingEquivalenceTest, EveryFrameEqualsClearingAndDrawingEverything) {
  openFrameBuffer();
  Dice dice;
  // Tiny, odd, the game's sizes, and larger than the screen.
  const std::int32_t sizes[][2] = {{1, 1},     {3, 7},     {16, 16},  {122, 133},
                                   {104, 113}, {126, 155}, {40, 300}, {850, 640}};
  std::vector<Image*> images;
  for (const auto& size : sizes) {
    Image* image = createImage(size[0], size[1], 0, 0, KeyColourFill);
    ASSERT_NE(image, nullptr);
    paint(*image, dice);
    images.push_back(image);
  }

  std::vector<Placed> scene;
  std::vector<std::uint32_t> expected(std::size_t{ScreenWidth} * ScreenHeight, BackgroundColour);
  std::vector<std::uint32_t> before =
      expected;  // the reference frame before, first the opening black
  for (std::int32_t frame = 0; frame < Frames; ++frame) {
    change(scene, images, dice);
    // Now and then a new scene altogether, so that the frame differs almost everywhere.
    if (frame % 400 == 200) {
      scene.clear();
      for (std::uint32_t n = dice.below(60); n > 0; --n) {
        scene.push_back({images[dice.below(4)], dice.position(-50, 850), dice.position(-50, 650)});
      }
    }

    clearRowMarks();
    lockScreen();
    clearScreen(OmittedArgument);
    for (const Placed& p : scene) ASSERT_EQ(drawImageKeyed(p.x, p.y, p.image), 0);
    unlockScreen(-1, -1);

    std::swap(before, expected);
    std::fill(expected.begin(), expected.end(), BackgroundColour);
    for (const Placed& p : scene) drawPlainly(expected, p);

    const std::uint32_t* drawn = frameBufferPixels();
    if (std::memcmp(drawn, expected.data(), expected.size() * sizeof(std::uint32_t)) != 0) {
      const auto firstDifference = std::mismatch(expected.begin(), expected.end(), drawn);
      const auto at = firstDifference.first - expected.begin();
      FAIL() << "frame " << frame << " of " << scene.size() << " pieces: pixel ("
             << at % ScreenWidth << ", " << at / ScreenWidth << ") is " << std::hex
             << *firstDifference.second << ", not " << *firstDifference.first;
    }
    // Every pixel that changed lies in its row's marked columns, since only those are shown.
    for (std::int32_t y = 0; y < ScreenHeight; ++y) {
      const ColumnSpan marked = changedColumns(y);
      EXPECT_EQ(rowChanged(y), !marked.empty()) << "row " << y;
      for (std::int32_t x = 0; x < ScreenWidth; ++x) {
        const std::size_t at =
            static_cast<std::size_t>(y) * ScreenWidth + static_cast<std::size_t>(x);
        if (expected[at] != before[at] && (x < marked.left || x >= marked.right)) {
          FAIL() << "frame " << frame << ": pixel (" << x << ", " << y
                 << ") changed outside the row's marked columns " << marked.left << " to "
                 << marked.right;
        }
      }
    }
  }
}

// A frame drawn again exactly as before changes nothing and marks nothing.
TEST(DrawingEquivalenceTest, AnUntouchedFrameMarksNoRow) {
  openFrameBuffer();
  Dice dice;
  Image* image = createImage(122, 133, 0, 0, KeyColourFill);
  ASSERT_NE(image, nullptr);
  paint(*image, dice);
  const auto drawScene = [&] {
    lockScreen();
    clearScreen(OmittedArgument);
    for (float x : {-20.5f, 100.0f, 130.25f, 700.5f}) drawImageKeyed(x, 0.5f * x, image);
    unlockScreen(-1, -1);
  };
  drawScene();
  clearRowMarks();
  drawScene();
  for (std::int32_t row = 0; row < ScreenHeight; ++row) EXPECT_FALSE(rowChanged(row)) << row;
}

}  // namespace
}  // namespace pilework
