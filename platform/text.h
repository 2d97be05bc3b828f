// Number text.
#pragma once

#include <cstdint>
#include <string>

namespace pilework {

// The decimal digits of `value`, with a leading "-" when negative: no blank, no plus sign, no
// leading zeros, at most 11 characters.
std::string formatInteger(std::int32_t value);

}  // namespace pilework
