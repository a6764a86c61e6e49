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

locale_t cLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

double library(const std::string& s) { return strtod_l(s.c_str(), nullptr, cLocale()); }

// strtol in the C locale, then the nearest 32-bit value.
int32_t libraryInteger(const std::string& s) {
  const long v = strtol_l(s.c_str(), nullptr, 10, cLocale());
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// What the tokenizer makes of a token through qRdrParseNumber: "i:N", "f:BITS" or "no".
std::string asToken(const std::string& s) {
  int32_t i = 0;
  float f = 0;
  switch (qRdrParseNumber(s.data(), static_cast<int>(s.size()), &i, &f)) {
    case Q_RDR_INT: return "i:" + std::to_string(i);
    case Q_RDR_FLOAT: return "f:" + std::to_string(std::bit_cast<uint32_t>(f));
    default: return "no";
  }
}

std::string libraryFloat(const std::string& s) {
  return "f:" + std::to_string(std::bit_cast<uint32_t>(static_cast<float>(library(s))));
}

// Decimals where a hand-made parser goes wrong.
const char* const kDecimals[] = {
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

TEST(RdrNumber, EqualsTheLibraryBitForBit) {
  for (const char* text : kDecimals) {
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

TEST(RdrNumber, IntegersEqualTheLibrary) {
  const char* cases[] = {
      "0",
      "-0",
      "+0",
      "7",
      "-7",
      "+7",
      "2147483647",
      "2147483648",
      "-2147483648",
      "-2147483649",
      "99999999999",
      "-99999999999",
      "999999999999999999",
      "9999999999999999999",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775809",
      "18446744073709551616",
      "000000000000000000000000000042",
      "-000000000000000000000000002147483648",
      "123456789012345678901234567890",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const int n = static_cast<int>(std::strlen(text));
    EXPECT_EQ(qRdrParseInteger(text, n), libraryInteger(text));
    EXPECT_EQ(asToken(text), "i:" + std::to_string(libraryInteger(text)));
  }
}

TEST(RdrNumber, TokensAreIntegersDecimalsOrNeither) {
  // Every decimal of the table is a float token equal to the library's double rounded to float.
  for (const char* text : kDecimals) {
    SCOPED_TRACE(text);
    if (std::strpbrk(text, ".eE")) {
      EXPECT_EQ(asToken(text), libraryFloat(text));
    }
  }
  struct Case {
    const char* token;
    const char* kind;
  } cases[] = {
      {"", "no"},      {".", "no"},   {"-", "no"},     {"+", "no"},     {"1e", "no"},  {"1e+", "no"},
      {"e5", "no"},    {".e1", "no"}, {"0x10", "no"},  {"inf", "no"},   {"nan", "no"}, {"1,5", "no"},
      {"1.2.3", "no"}, {"--1", "no"}, {"1-", "no"},    {"1e5.0", "no"}, {"1 ", "no"},  {" 1", "no"},
      {"1.", "f"},     {".5", "f"},   {"-.5e-1", "f"}, {"5E+0", "f"},   {"12", "i"},   {"-12", "i"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(asToken(c.token).substr(0, std::strlen(c.kind)), c.kind);
  }
}

TEST(RdrNumber, RandomTokensEqualTheLibrary) {
  // Integers and decimals of every length, with leading zeros, as the tokenizer meets them.
  uint32_t state = 54321;
  auto next = [&] {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  };
  for (int k = 0; k < 20000; ++k) {
    std::string s = next() % 4 == 0 ? "-" : next() % 8 == 0 ? "+" : "";
    const int zeros = next() % 5 == 0 ? static_cast<int>(next() % 20) : 0;
    s += std::string(static_cast<size_t>(zeros), '0');
    const int digits = 1 + static_cast<int>(next() % 22);
    for (int d = 0; d < digits; ++d) s += static_cast<char>('0' + next() % 10);
    const bool decimal = next() % 2;
    if (decimal) {
      s.insert(s.size() - next() % (digits + 1), ".");
      if (next() % 2) s += "e" + std::to_string(static_cast<int>(next() % 90) - 45);
    }
    SCOPED_TRACE(s);
    ASSERT_EQ(asToken(s), decimal ? libraryFloat(s) : "i:" + std::to_string(libraryInteger(s)));
  }
}

}  // namespace
