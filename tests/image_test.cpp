// Off-screen pictures: what createImage makes and refuses, and the opaque runs and generation
// that follow every write of pixels.
#include "platform/screen/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "platform/screen/frame_buffer.h"

namespace pilework {
namespace {

// Tests off-screen pictures along two paths. The first goes through createImage between
// openFrameBuffer and closeFrameBuffer, because the call gives null once the buffer is closed, and
// looks at fill, depth and refused sizes. The second builds Image objects directly and sends a
// list of row writes to one of them. After each write it compares the pixels with a table of
// expected rows, and opaqueRuns with the runs that runsOfPixels works out from the pixels. A set
// of generation numbers shows up a repeated one.
constexpr std::uint32_t Key = 0xFF000000u | KeyColour;

TEST(CreateImageTest, FillsAndRefusesWhatItCannotMake) {
  openFrameBuffer();
  // KeyColourFill wins over the fill colour passed beside it, so 0x12345678 must not appear. A
  // depth of 0 comes back as ScreenDepth.
  const Image* keyed = createImage(122, 133, 0x12345678u, 0, KeyColourFill);
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(keyed->width, 122u);
  EXPECT_EQ(keyed->height, 133u);
  EXPECT_EQ(keyed->depth, ScreenDepth);
  for (std::uint32_t row = 0; row < 133; ++row) {
    for (std::uint32_t column = 0; column < 122; ++column) {
      ASSERT_EQ(keyed->pixel(column, row), 0xFFFF00FFu) << column << ", " << row;
    }
    ASSERT_TRUE(keyed->opaqueRuns(row).empty()) << "row " << row;
  }

  // Without the flag the colour is stored as given, top byte included. Runs are half-open, so a
  // full row of width 3 is one run from 0 to 3.
  const Image* filled = createImage(3, 2, 0x12345678u, 32, 0);
  ASSERT_NE(filled, nullptr);
  for (std::uint32_t row = 0; row < 2; ++row) {
    for (std::uint32_t column = 0; column < 3; ++column) {
      EXPECT_EQ(filled->pixel(column, row), 0x12345678u);
    }
    ASSERT_EQ(filled->opaqueRuns(row).size(), 1u);
    EXPECT_EQ(filled->opaqueRuns(row)[0].begin, 0u);
    EXPECT_EQ(filled->opaqueRuns(row)[0].end, 3u);
  }
  EXPECT_EQ(createImage(4, 4, 0, 16, KeyColourFill)->depth, 16);

  // Zero, negative and oversized dimensions. 65536 x 65536 is 2^32, which wraps to 0 in 32 bits,
  // so a check on a 32-bit product would let it through.
  const std::int32_t refused[][2] = {
      {0, 10}, {10, 0}, {-1, 10}, {10, -5}, {2147483647, 2147483647}, {65536, 65536}};
  for (const auto& size : refused) {
    EXPECT_EQ(createImage(size[0], size[1], 0, 0, KeyColourFill), nullptr)
        << size[0] << " x " << size[1];
  }
  closeFrameBuffer();
  EXPECT_EQ(createImage(10, 10, 0, 0, KeyColourFill), nullptr);
}

// The runs of one row found the slow way, from its pixels.
std::vector<std::pair<std::uint32_t, std::uint32_t>> runsOfPixels(const Image& image,
                                                                  std::uint32_t row) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (std::uint32_t column = 0; column < image.width; ++column) {
    if (isKeyColoured(image.pixel(column, row))) continue;
    // A run's end is one past its last pixel, so a neighbour extends it and a skipped key pixel
    // forces a new one: A, Key, A gives (0, 1) and (2, 3).
    if (!runs.empty() && runs.back().second == column) {
      ++runs.back().second;
    } else {
      runs.push_back({column, column + 1});
    }
  }
  return runs;
}

// Each write lands where it should, leaves the rest of its row and the other rows alone, keeps
// the runs of its row in step with the pixels and gives the image a generation never seen.
TEST(ImageTest, EveryWriteKeepsTheRunsInStepAndTakesANewGeneration) {
  constexpr std::uint32_t A = 0xFF123456u;
  constexpr std::uint32_t B = 0x00ABCDEFu;
  struct Write {
    const char* what;
    std::uint32_t row;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint32_t> rowAfter;  // the whole row of 6 afterwards
  };
  // The order matters, as the writes pile up on one image: the two-pixel write to row 0 leaves
  // four A pixels from the first write, and the empty write expects that same row.
  const Write writes[] = {
      {"opaque throughout", 0, {A, A, A, A, A, A}, {A, A, A, A, A, A}},
      {"key at both ends", 1, {Key, A, B, A, 0x00FF00FFu, Key}, {Key, A, B, A, 0x00FF00FFu, Key}},
      {"every other pixel", 2, {A, Key, A, Key, A, Key}, {A, Key, A, Key, A, Key}},
      {"shorter than the row", 0, {Key, Key}, {Key, Key, A, A, A, A}},
      {"longer than the row, cut", 1, {B, B, B, B, B, B, Key, A}, {B, B, B, B, B, B}},
      {"key throughout", 2, {Key, Key, Key, Key, Key, Key}, {Key, Key, Key, Key, Key, Key}},
      {"nothing", 0, {}, {Key, Key, A, A, A, A}},
  };
  Image image(6, 3, Key);
  Image other(6, 3, Key);
  std::set<std::uint64_t> generations{image.generation(), other.generation()};
  EXPECT_EQ(generations.size(), 2u) << "two images share a generation";
  std::vector<std::vector<std::uint32_t>> rows(3, std::vector<std::uint32_t>(6, Key));
  for (const Write& w : writes) {
    ASSERT_TRUE(image.writeRow(w.row, w.pixels)) << w.what;
    rows[w.row] = w.rowAfter;
    // insert reports false for a number already in the set, so even the empty write has to change
    // the generation.
    EXPECT_TRUE(generations.insert(image.generation()).second) << w.what;
    for (std::uint32_t row = 0; row < 3; ++row) {
      for (std::uint32_t column = 0; column < 6; ++column) {
        EXPECT_EQ(image.pixel(column, row), rows[row][column])
            << w.what << ": pixel " << column << ", " << row;
      }
      std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
      for (const OpaqueSpan& run : image.opaqueRuns(row)) runs.push_back({run.begin, run.end});
      EXPECT_EQ(runs, runsOfPixels(image, row)) << w.what << ": runs of row " << row;
    }
  }
}

}  // namespace
}  // namespace pilework
