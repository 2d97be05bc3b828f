// The decimal text of 32-bit integers.
#include "platform/runtime/decimal.h"

namespace pilework {

std::string_view writeDecimal(std::int32_t value, DecimalDigits& out) {
  // The magnitude in 64 bits, so that INT32_MIN has one too.
  std::int64_t magnitude = value < 0 ? -std::int64_t{value} : std::int64_t{value};
  std::size_t start = out.size();
  do {
    out[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out[--start] = '-';
  return {out.data() + start, out.size() - start};
}

}  // namespace pilework
