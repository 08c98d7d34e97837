/*
 * Checks how numbers become text, against exact strings: the listed floats come out in plain
 * decimal, without an exponent, and ints digit for digit.
 */
#include "base/format.h"

#include <gtest/gtest.h>

namespace velkaro {
namespace {

TEST(FormatFloat, PlainDecimalWithSevenSignificantDigits) {
  struct Case {
    float value;
    const char* expected;
  };
  // 12345678 has eight digits, so it rounds to 1234568 and a zero fills the last place. Negative
  // zero must lose its sign.
  const Case cases[] = {
      {440.0f, "440"},
      {123.9f, "123.9"},
      {0.1f, "0.1"},
      {1e-7f, "0.0000001"},
      {12345678.0f, "12345680"},
      {4.7f, "4.7"},
      {-2.5f, "-2.5"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {1.0f / 3, "0.3333333"},
      {100000.0f, "100000"},
      {9999999.0f, "9999999"},
      {16.8331f, "16.8331"},
      {2.0f / 3 * 1000, "666.6667"},
      {1e10f, "10000000000"},
      {0.000123456789f, "0.0001234568"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.value), c.expected) << "for " << c.value;
}

TEST(FormatInt, PlainDecimal) {
  EXPECT_EQ(FormatInt(0), "0");
  EXPECT_EQ(FormatInt(-17), "-17");
  EXPECT_EQ(FormatInt(2147483647), "2147483647");
}

}  // namespace
}  // namespace velkaro
