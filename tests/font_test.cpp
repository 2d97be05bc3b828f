// The built-in font: a glyph for every printable character, each one its own, and none for the
// rest.
#include "platform/screen/font.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <set>

namespace pilework {
namespace {

TEST(FontTest, GlyphsArePrintableDistinctAndApart) {
  EXPECT_EQ(glyphFor(' '), (std::array<std::uint8_t, 8>{}));
  std::set<std::array<std::uint8_t, 8>> seen;
  for (int code = 33; code <= 126; ++code) {
    const auto& glyph = glyphFor(static_cast<std::uint8_t>(code));
    int pixels = 0;
    for (std::uint8_t bits : glyph) {
      pixels += std::popcount(bits);
      EXPECT_EQ(bits & 1u, 0u) << "'" << static_cast<char>(code) << "' touches its neighbour";
    }
    EXPECT_GT(pixels, 0) << "'" << static_cast<char>(code) << "' is blank";
    EXPECT_TRUE(seen.insert(glyph).second) << "'" << static_cast<char>(code) << "' repeats a glyph";
  }
  for (int code : {0, 10, 27, 31, 127, 128, 196, 255}) {
    EXPECT_EQ(glyphFor(static_cast<std::uint8_t>(code)), (std::array<std::uint8_t, 8>{})) << code;
  }
}

}  // namespace
}  // namespace pilework
