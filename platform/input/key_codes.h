// The game's key codes, which the window layer stores and the rules read back as key texts.
// Codes 1 to 255 are typed characters in code page 437, n * 256 + 255 a key with extended key
// number n, and CloseRequestKey the window's close button.
#pragma once

#include <cstdint>

namespace pilework {

inline constexpr std::int32_t EscapeKey = 27;
inline constexpr std::int32_t CloseRequestKey = 107 * 256 + 255;

// The code of the key with extended key number n (1 to 255).
constexpr std::int32_t extendedKey(std::int32_t n) { return n * 256 + 255; }

}  // namespace pilework
