// The built-in 8 x 8 font of the printable characters.
#pragma once

#include <array>
#include <cstdint>

namespace pilework {

// The glyph of character `code` (code page 437 byte): eight rows, top first, bit 7 the leftmost
// pixel. Characters without a glyph are blank.
const std::array<std::uint8_t, 8>& glyphFor(std::uint8_t code);

}  // namespace pilework
