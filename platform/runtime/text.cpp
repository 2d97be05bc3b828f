// Decimal text of 32-bit integers.
#include "platform/runtime/text.h"

#include <new>

#include "platform/runtime/decimal.h"

namespace pilework {

// Digits are written with a local buffer, then copied into the returned string.
std::string formatInteger(std::int32_t value) {
  DecimalDigits digits{};
  const std::string_view text = writeDecimal(value, digits);
  try {
    return std::string(text);
  } catch (const std::bad_alloc&) {
    // An empty string needs no allocation, so this return cannot throw in turn.
    return std::string();
  }
}

}  // namespace pilework
