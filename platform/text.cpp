// Decimal text of 32-bit integers.
#include "platform/text.h"

#include <array>
#include <cstddef>
#include <new>

namespace pilework {

std::string formatInteger(std::int32_t value) {
  // The magnitude in 64 bits, so that INT32_MIN has one too.
  std::int64_t magnitude = value < 0 ? -std::int64_t{value} : std::int64_t{value};
  std::array<char, 11> digits{};  // "-2147483648" is the longest
  std::size_t start = digits.size();
  do {
    digits[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--start] = '-';
  try {
    return std::string(digits.data() + start, digits.size() - start);
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

}  // namespace pilework
