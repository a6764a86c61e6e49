// Decimal text to double without the C library on the common path: a number whose digits fit
// 53 bits and whose power of ten is at most 22 is one exact product or quotient of two exact
// doubles, rounded once, which is the correctly rounded result strtod gives. Anything else
// (long mantissas, large exponents) goes to strtod in the C locale.
#include <locale.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qRdrPrivate.h"

namespace {

constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double viaLibrary(const char* s, int n) {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  char text[400];
  if (n >= static_cast<int>(sizeof text)) n = static_cast<int>(sizeof text) - 1;
  std::memcpy(text, s, static_cast<size_t>(n));
  text[n] = 0;
  return strtod_l(text, nullptr, c);
}

}  // namespace

double qRdrParseDecimal(const char* s, int n) {
  int i = 0;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint64_t mantissa = 0;
  int digits = 0;     // significant digits taken (leading zeros not counted)
  int exponent = 0;   // power of ten applied to the mantissa
  bool exact = true;  // every significant digit fits the mantissa
  auto take = [&](int d, bool fraction) {
    if (mantissa == 0 && d == 0) {
      if (fraction) --exponent;
      return;
    }
    if (digits < 19) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(d);
      ++digits;
      if (fraction) --exponent;
    } else {
      exact = false;
    }
  };
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) take(s[i] - '0', false);
  if (i < n && s[i] == '.')
    for (++i; i < n && s[i] >= '0' && s[i] <= '9'; ++i) take(s[i] - '0', true);
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool minus = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
    int e = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i)
      if (e < 100000) e = e * 10 + (s[i] - '0');
    exponent += minus ? -e : e;
  }
  if (i != n) return viaLibrary(s, n);  // not the decimal form: the library decides
  if (mantissa == 0 && exact) return negative ? -0.0 : 0.0;
  if (!exact || mantissa > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return viaLibrary(s, n);
  double v = static_cast<double>(mantissa);
  v = exponent < 0 ? v / kPow10[-exponent] : v * kPow10[exponent];
  return negative ? -v : v;
}
