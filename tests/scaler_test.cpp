// The sharp scaler against the formula computed plainly in floating point: within one level per
// channel at the scales of common screens, exact blocks at whole scales, even brightness over a
// one-pixel checkerboard, and areas scaled alone equal to the picture scaled whole.
#include "platform/window/scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace pilework {
namespace {

constexpr std::int32_t SourceWidth = 800;
constexpr std::int32_t SourceHeight = 600;

struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(std::int32_t x, std::int32_t y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

std::int32_t channel(std::uint32_t pixel, std::int32_t index) {
  return static_cast<std::int32_t>((pixel >> (8 * index)) & 0xFFu);
}

Picture noise(std::uint32_t seed) {
  Picture picture{SourceWidth, SourceHeight, {}};
  std::mt19937 random(seed);
  picture.pixels.resize(SourceWidth * SourceHeight);
  for (std::uint32_t& pixel : picture.pixels) pixel = static_cast<std::uint32_t>(random());
  return picture;
}

Picture scaled(const Picture& source, std::int32_t width, std::int32_t height,
               ScalerKernels kernels = fastestScalerKernels()) {
  SharpScaler scaler(kernels);
  EXPECT_TRUE(scaler.prepare(source.width, source.height, width, height));
  Picture out{width, height,
              std::vector<std::uint32_t>(static_cast<std::size_t>(width) *
                                         static_cast<std::size_t>(height))};
  scaler.scaleRows(source.pixels.data(), 0, height, out.pixels.data(), std::ptrdiff_t{width} * 4);
  return out;
}

// The formula as written: the source enlarged by the smallest whole factor k at least the scale,
// each pixel a k x k block, sampled bilinearly at each target pixel's centre.
struct Axis {
  std::int32_t first;   // enlarged pixel at or left of the centre, in source pixels
  std::int32_t second;  // the enlarged pixel after it, in source pixels
  double share;         // of the second
};

Axis referenceAxis(std::int32_t index, std::int32_t targetCount, std::int32_t sourceCount) {
  const auto factor = static_cast<std::int32_t>(
      std::ceil(static_cast<double>(targetCount) / static_cast<double>(sourceCount)));
  const double enlargedCount = static_cast<double>(factor) * sourceCount;
  const double centre = (index + 0.5) * enlargedCount / targetCount - 0.5;
  const double left = std::floor(centre);
  const auto enlargedLeft = static_cast<std::int32_t>(left);
  const std::int32_t enlargedRight =
      std::min(enlargedLeft + 1, static_cast<std::int32_t>(enlargedCount) - 1);
  return {std::max(enlargedLeft, 0) / factor, enlargedRight / factor, centre - left};
}

#ifdef NDEBUG
constexpr std::int32_t CheckedRowStep = 1;
#else
// Unoptimised and sanitized builds, many times slower, hold every 8th row to the formula and
// the blocks; every row is still scaled, by every set of kernels, and compared between them.
constexpr std::int32_t CheckedRowStep = 8;
#endif

// The formula's picture in the rows y % CheckedRowStep == 0; the other rows are 0.
Picture reference(const Picture& source, std::int32_t width, std::int32_t height) {
  Picture out{width, height,
              std::vector<std::uint32_t>(static_cast<std::size_t>(width) *
                                         static_cast<std::size_t>(height))};
  for (std::int32_t y = 0; y < height; y += CheckedRowStep) {
    const Axis down = referenceAxis(y, height, source.height);
    for (std::int32_t x = 0; x < width; ++x) {
      const Axis across = referenceAxis(x, width, source.width);
      std::uint32_t pixel = 0xFF000000u;
      for (std::int32_t c = 0; c < 3; ++c) {
        const double upper = channel(source.at(across.first, down.first), c) * (1 - across.share) +
                             channel(source.at(across.second, down.first), c) * across.share;
        const double lower = channel(source.at(across.first, down.second), c) * (1 - across.share) +
                             channel(source.at(across.second, down.second), c) * across.share;
        const double value = upper * (1 - down.share) + lower * down.share;
        pixel |= static_cast<std::uint32_t>(std::lround(value)) << (8 * c);
      }
      out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)] = pixel;
    }
  }
  return out;
}

struct Size {
  std::int32_t width;
  std::int32_t height;
  double scale;
};

// The picture's place on common screens: 1366 x 768, 1920 x 1080, 1600 x 1200, 2560 x 1440,
// 2400 x 1800 and 3840 x 2160.
const Size Sizes[] = {{1024, 768, 1.28}, {1440, 1080, 1.8}, {1600, 1200, 2.0},
                      {1920, 1440, 2.4}, {2400, 1800, 3.0}, {2880, 2160, 3.6}};

TEST(SharpScalerTest, EveryChannelLiesWithinOneLevelOfTheFormulaAndWholeScalesGiveBlocks) {
  const Picture source = noise(19);
  for (const Size& size : Sizes) {
    SCOPED_TRACE(std::to_string(size.scale));
    const Picture expected = reference(source, size.width, size.height);
    const Picture vector = scaled(source, size.width, size.height);
    // Every set of kernels this processor runs gives the same pixels.
    for (const ScalerKernels kernels :
         {ScalerKernels::Plain, ScalerKernels::Sse2, ScalerKernels::Avx2}) {
      if (kernels > fastestScalerKernels()) continue;
      EXPECT_TRUE(scaled(source, size.width, size.height, kernels).pixels == vector.pixels)
          << "kernels " << static_cast<int>(kernels) << " give other pixels";
    }
    std::int32_t worst = 0;
    std::int64_t badPixels = 0;
    for (std::int32_t y = 0; y < size.height; y += CheckedRowStep) {
      for (std::int32_t x = 0; x < size.width; ++x) {
        if ((vector.at(x, y) >> 24) != 0xFFu) ++badPixels;
        for (std::int32_t c = 0; c < 3; ++c) {
          worst = std::max(worst,
                           std::abs(channel(vector.at(x, y), c) - channel(expected.at(x, y), c)));
        }
      }
    }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(badPixels, 0) << "pixels not opaque";
    if (size.scale == 2.0 || size.scale == 3.0) {
      const auto factor = static_cast<std::int32_t>(size.scale);
      std::int64_t notBlocks = 0;
      for (std::int32_t y = 0; y < size.height; y += CheckedRowStep) {
        for (std::int32_t x = 0; x < size.width; ++x) {
          if (vector.at(x, y) != (source.at(x / factor, y / factor) | 0xFF000000u)) ++notBlocks;
        }
      }
      EXPECT_EQ(notBlocks, 0) << "pixels that are not their block's source pixel";
    }
  }
}

// Every output column and row of a one-pixel checkerboard at 1.8 carries the same brightness.
TEST(SharpScalerTest, ACheckerboardKeepsEvenBrightnessInEveryColumnAndRow) {
  Picture board{SourceWidth, SourceHeight, {}};
  for (std::int32_t y = 0; y < SourceHeight; ++y) {
    for (std::int32_t x = 0; x < SourceWidth; ++x) {
      board.pixels.push_back((x + y) % 2 == 0 ? 0xFFFFFFu : 0u);
    }
  }
  const Picture shown = scaled(board, 1440, 1080);
  std::vector<double> columns(1440);
  std::vector<double> rows(1080);
  for (std::int32_t y = 0; y < shown.height; ++y) {
    for (std::int32_t x = 0; x < shown.width; ++x) {
      const double level = channel(shown.at(x, y), 1);
      columns[static_cast<std::size_t>(x)] += level / shown.height;
      rows[static_cast<std::size_t>(y)] += level / shown.width;
    }
  }
  for (const double mean : columns) ASSERT_NEAR(mean, 127.5, 1.275);
  for (const double mean : rows) ASSERT_NEAR(mean, 127.5, 1.275);
}

// What the checkerboard's means cannot show (nearest-pixel scaling passes them too, its doubled
// columns alternating like the rest): every source column, and every source row, covers about
// the same 1.8 target pixels' worth of brightness wherever it falls (the filter's samples make
// it 1.78 to 1.83), where nearest-pixel scaling gives some two and others one. Lines ten pixels
// apart, white on black, are measured one by one.
TEST(SharpScalerTest, EverySourceLineCoversTheSameAreaWhereverItFalls) {
  constexpr std::int32_t Width = 1440;
  constexpr std::int32_t Height = 1080;
  constexpr std::int32_t Spacing = 10;
  for (const bool acrossRows : {false, true}) {
    for (std::int32_t offset = 0; offset < Spacing; ++offset) {
      Picture lines{SourceWidth, SourceHeight, {}};
      for (std::int32_t y = 0; y < SourceHeight; ++y) {
        for (std::int32_t x = 0; x < SourceWidth; ++x) {
          const std::int32_t along = acrossRows ? y : x;
          lines.pixels.push_back(along % Spacing == offset ? 0xFFFFFFu : 0u);
        }
      }
      const Picture shown = scaled(lines, Width, Height);
      // One target row (or column) across all the lines: each line's brightness summed where
      // it shows, between the black gaps.
      const std::int32_t count = acrossRows ? Height : Width;
      double coverage = 0;
      for (std::int32_t i = 0; i <= count; ++i) {
        const double level =
            i == count ? 0 : channel(acrossRows ? shown.at(100, i) : shown.at(i, 100), 1);
        if (level == 0 && coverage > 0) {
          ASSERT_NEAR(coverage / 255, 1.8, 0.05)
              << (acrossRows ? "row" : "column") << " line ending before " << i;
          coverage = 0;
        }
        coverage += level;
      }
    }
  }
}

// An area of changed source pixels, its rows and columns rescaled alone over the picture of the
// frame before, gives the picture of the new frame scaled whole: the area's neighbour rows and
// columns are rescaled with it, and every set of kernels gives those pixels wherever the area
// starts and ends. Enlarged and shrunk, at whole and fractional scales, and with odd sizes that
// leave the vector loops a tail.
TEST(SharpScalerTest, AnAreaScaledAloneEqualsThatPartOfTheWholeFrame) {
  struct Area {
    std::int32_t first, end;   // source rows
    std::int32_t left, right;  // source columns
  };
  // The frame before, the next one and the frame before scaled: the same for every area.
  const Picture before = noise(1);
  const Picture next = noise(2);
  const Size shrunk{640, 480, 0.8};
  const Size oddShrunk{533, 397, 0.66};
  const Size oddEnlarged{1917, 601, 2.4};
  for (const Size& size :
       {Sizes[0], Sizes[1], Sizes[2], Sizes[5], shrunk, oddShrunk, oddEnlarged}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    const Picture shownBefore = scaled(before, size.width, size.height);
    for (const Area area :
         {Area{0, 1, 0, SourceWidth}, Area{0, 7, 0, SourceWidth}, Area{100, 101, 0, SourceWidth},
          Area{233, 290, 0, SourceWidth}, Area{599, 600, 0, SourceWidth},
          Area{590, 600, 0, SourceWidth}, Area{0, 1, 0, 1}, Area{0, 7, 795, 800},
          Area{233, 290, 3, 9}, Area{233, 290, 397, 462}, Area{599, 600, 799, 800},
          Area{590, 600, 1, 798}, Area{300, 301, 17, 18}, Area{0, 600, 640, 700}}) {
      SCOPED_TRACE("rows " + std::to_string(area.first) + " to " + std::to_string(area.end) +
                   ", columns " + std::to_string(area.left) + " to " + std::to_string(area.right));
      Picture frame = before;
      for (std::int32_t y = area.first; y < area.end; ++y) {
        const std::ptrdiff_t row = std::ptrdiff_t{y} * SourceWidth;
        std::copy(next.pixels.begin() + row + area.left, next.pixels.begin() + row + area.right,
                  frame.pixels.begin() + row + area.left);
      }
      const Picture expected = scaled(frame, size.width, size.height);
      for (const ScalerKernels kernels :
           {ScalerKernels::Plain, ScalerKernels::Sse2, ScalerKernels::Avx2}) {
        if (kernels > fastestScalerKernels()) continue;
        SharpScaler scaler(kernels);
        ASSERT_TRUE(scaler.prepare(SourceWidth, SourceHeight, size.width, size.height));
        const RowSpan rows = scaler.rowsShowing(area.first, area.end);
        const ColumnRange columns = scaler.columnsShowing(area.left, area.right);
        Picture shown = shownBefore;
        scaler.scaleRows(frame.pixels.data(), rows.top, rows.bottom, columns,
                         shown.pixels.data() + std::ptrdiff_t{rows.top} * size.width,
                         std::ptrdiff_t{size.width} * 4);
        EXPECT_TRUE(shown.pixels == expected.pixels)
            << "kernels " << static_cast<int>(kernels) << " give other pixels";
      }
    }
  }
}

// The rows and the columns said to show a span of source lines all sample a line of it in the
// formula, so that a small change is not rescaled and pushed wider than it shows (that none is
// missed, the test above shows: a stale pixel). At whole scales that is the span's blocks.
TEST(SharpScalerTest, TheRowsAndColumnsShowingASpanAreThoseThatSampleIt) {
  struct Span {
    std::int32_t first, end;
  };
  for (const Size& size : {Sizes[0], Sizes[1], Sizes[2], Sizes[4], Size{533, 397, 0.66}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    SharpScaler scaler;
    ASSERT_TRUE(scaler.prepare(SourceWidth, SourceHeight, size.width, size.height));
    for (const Span span : {Span{0, 1}, Span{0, 7}, Span{17, 18}, Span{233, 290}, Span{399, 401},
                            Span{599, 600}, Span{590, 600}, Span{0, 600}}) {
      SCOPED_TRACE(std::to_string(span.first) + " to " + std::to_string(span.end));
      for (const bool acrossRows : {false, true}) {
        const std::int32_t targetCount = acrossRows ? size.height : size.width;
        const std::int32_t sourceCount = acrossRows ? SourceHeight : SourceWidth;
        std::int32_t begin = 0;
        std::int32_t end = 0;
        if (acrossRows) {
          const RowSpan rows = scaler.rowsShowing(span.first, span.end);
          begin = rows.top;
          end = rows.bottom;
        } else {
          const ColumnRange columns = scaler.columnsShowing(span.first, span.end);
          begin = columns.left;
          end = columns.right;
        }
        // The formula's two samples, the second one only with a share.
        const auto samples = [&](std::int32_t index) {
          const Axis axis = referenceAxis(index, targetCount, sourceCount);
          return (axis.first >= span.first && axis.first < span.end) ||
                 (axis.share > 0 && axis.second >= span.first && axis.second < span.end);
        };
        EXPECT_LT(begin, end);
        for (std::int32_t index = begin; index < end; ++index) {
          EXPECT_TRUE(samples(index)) << (acrossRows ? "row " : "column ") << index;
        }
        if (size.scale == 2.0 || size.scale == 3.0) {
          const auto factor = static_cast<std::int32_t>(size.scale);
          EXPECT_EQ(begin, span.first * factor);
          EXPECT_EQ(end, span.end * factor);
        }
      }
    }
  }
}

}  // namespace
}  // namespace pilework
