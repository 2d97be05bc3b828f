/*
 * Every code gets one static all-zero glyph, so returned references stay valid.
 */
#include "platform/font.h"
namespace pilework {
const std::array<std::uint8_t, 8>& glyphFor(std::uint8_t) { static const std::array<std::uint8_t, 8> blank{}; return blank; }
}  // namespace pilework
