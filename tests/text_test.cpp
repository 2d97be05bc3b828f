// Number text.
#include "platform/runtime/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace pilework {
namespace {

TEST(FormatIntegerTest, WritesDecimalDigitsWithOnlyAMinusSignBefore) {
  struct Case {
    std::int32_t value;
    const char* text;
  };
  // INT32_MIN is the edge case: its magnitude, 2147483648, is one more than INT32_MAX, so negating
  // it as a 32-bit value before taking digits would overflow.
  const Case cases[] = {
      {200, "200"},   {-5, "-5"}, {0, "0"}, {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"},
      {4786, "4786"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatInteger(c.value), std::string(c.text));
}

}  // namespace
}  // namespace pilework
