// The decimal text of 32-bit integers, written without allocating, for the failure report (which
// a signal handler builds) and for formatInteger.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pilework {

// Room for the decimal text of any 32-bit integer: "-2147483648" is the longest.
using DecimalDigits = std::array<char, 11>;

// Writes the decimal digits of `value`, with a leading "-" when negative (no blank, no plus sign,
// no leading zeros), into the end of `out` and returns them. Async-signal-safe: no lock, no
// allocation, no call.
std::string_view writeDecimal(std::int32_t value, DecimalDigits& out);

}  // namespace pilework
