// The reader's decimal parser against strtod in the C locale, bit for bit, on the cases where
// a hand-made parser goes wrong: rounding ties, long mantissas, the ends of the exponent
// range, signs and zeros, and the shapes a token may take.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <bit>
#include <cstring>
#include <string>

#include "../qRdrPrivate.h"

namespace {

double library(const std::string& s) {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(s.c_str(), nullptr, c);
}

TEST(RdrNumber, EqualsTheLibraryBitForBit) {
  const char* cases[] = {
      "0",
      "-0",
      "+0",
      "0.0",
      "-0.0",
      "0e0",
      "0e-999",
      "00000.00000",
      ".5",
      "5.",
      "-.5",
      "+5.",
      "1",
      "-1",
      "10",
      "123456789",
      "0.1",
      "0.2",
      "0.3",
      "3.14159",
      "2.5",
      "-2.5",
      "1.5e3",
      "1.5E+3",
      "1.5e-3",
      "1e22",
      "1e23",
      "1e-22",
      "1e-23",
      "9007199254740992",
      "9007199254740993",
      "9007199254740994",
      "9007199254740995",
      "18014398509481985",
      "123456789012345678",
      "1234567890123456789",
      "12345678901234567890",
      "123456789012345678901234567890",
      "0.000000000000000000000000000001",
      "4.9e-324",
      "2.4703282292062327e-324",
      "2.4703282292062328e-324",
      "2.2250738585072014e-308",
      "2.2250738585072011e-308",
      "1.7976931348623157e308",
      "1.7976931348623158e308",
      "1.8e308",
      "1e400",
      "-1e400",
      "1e-400",
      "3.4028235e38",
      "3.4028236e38",
      "1.17549435e-38",
      "1.4e-45",
      "7.038531e-26",
      "0.30000000000000004",
      "9.999999999999999e22",
      "8.5e22",
      "4503599627370496.5",
      "4503599627370497.5",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124",
      "000000000000000000001e5",
      "1.000000000000000000000000000000000000001",
      "99999999999999999999e-20",
      "1e+0",
      "1e-0",
      "123.456e-7",
      "-987654.321e12",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const double ours = qRdrParseDecimal(text, static_cast<int>(std::strlen(text)));
    EXPECT_EQ(std::bit_cast<uint64_t>(ours), std::bit_cast<uint64_t>(library(text)));
  }
}

TEST(RdrNumber, ReadsOnlyTheGivenLength) {
  // The token lies inside a longer buffer: the parser stops at its length.
  const char buffer[] = "2.5e3999";
  EXPECT_EQ(qRdrParseDecimal(buffer, 5), 2500.0);
  EXPECT_EQ(qRdrParseDecimal(buffer, 3), 2.5);
}

TEST(RdrNumber, RandomDecimalsEqualTheLibrary) {
  // Digits, point and exponent chosen by a fixed generator: every shape of short decimal.
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  };
  for (int k = 0; k < 20000; ++k) {
    std::string s;
    if (next() % 3 == 0) s += '-';
    const int digits = 1 + static_cast<int>(next() % 24);
    const int point = static_cast<int>(next() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) s += '.';
      s += static_cast<char>('0' + next() % 10);
    }
    if (next() % 2) s += "e" + std::to_string(static_cast<int>(next() % 80) - 40);
    SCOPED_TRACE(s);
    ASSERT_EQ(std::bit_cast<uint64_t>(qRdrParseDecimal(s.data(), static_cast<int>(s.size()))),
              std::bit_cast<uint64_t>(library(s)));
  }
}

}  // namespace
