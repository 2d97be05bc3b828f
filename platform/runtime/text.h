// Number text for the victory line.
#pragma once

#include <cstdint>
#include <string>

namespace pilework {

// The decimal digits of `value`, with a leading "-" when negative: no blank, no plus sign, no
// leading zeros, at most 11 characters (INT32_MIN in full). The caller owns the text; when no
// storage can be had it is empty.
std::string formatInteger(std::int32_t value);

}  // namespace pilework
