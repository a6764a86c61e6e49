// Integer text to int32 as strtol then a clamp to 32 bits give it, and decimal text to double
// without the C library on the common path: a number whose digits fit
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

namespace {

// Digits of a decimal number gathered for the conversion.
struct Digits {
  uint64_t mantissa = 0;
  int digits = 0;     // significant digits taken (leading zeros not counted)
  int exponent = 0;   // power of ten applied to the mantissa
  bool exact = true;  // every significant digit fits the mantissa

  void take(int d, bool fraction) {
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
  }

  // The double of the whole text s[0..n), which these digits came from.
  double value(bool negative, const char* s, int n) const {
    if (mantissa == 0 && exact) return negative ? -0.0 : 0.0;
    if (!exact || mantissa > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) return viaLibrary(s, n);
    double v = static_cast<double>(mantissa);
    v = exponent < 0 ? v / kPow10[-exponent] : v * kPow10[exponent];
    return negative ? -v : v;
  }
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads "(e|E) [sign] digits" at s[*i]; false when no digit follows the sign.
bool readExponent(const char* s, int n, int* i, Digits* d) {
  ++*i;
  bool minus = false;
  if (*i < n && (s[*i] == '+' || s[*i] == '-')) minus = s[(*i)++] == '-';
  int e = 0, count = 0;
  for (; *i < n && isDigit(s[*i]); ++*i, ++count)
    if (e < 100000) e = e * 10 + (s[*i] - '0');
  d->exponent += minus ? -e : e;
  return count > 0;
}

}  // namespace

double qRdrParseDecimal(const char* s, int n) {
  int i = 0;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  Digits d;
  for (; i < n && isDigit(s[i]); ++i) d.take(s[i] - '0', false);
  if (i < n && s[i] == '.')
    for (++i; i < n && isDigit(s[i]); ++i) d.take(s[i] - '0', true);
  if (i < n && (s[i] == 'e' || s[i] == 'E')) readExponent(s, n, &i, &d);
  if (i != n) return viaLibrary(s, n);  // not the decimal form: the library decides
  return d.value(negative, s, n);
}

int32_t qRdrParseInteger(const char* s, int n) {
  const bool negative = n > 0 && s[0] == '-';
  int i = n > 0 && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  // Held one past the largest magnitude: anything larger clamps the same way.
  int64_t v = 0;
  for (; i < n; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 2147483648ll) v = 2147483648ll;
  }
  if (negative) return static_cast<int32_t>(-v);
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

uint32_t qRdrParseNumber(const char* s, int n, int32_t* integer, float* real) {
  int i = 0;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Every digit goes into the mantissa; with at most 19 of them it holds them exactly.
  uint64_t mantissa = 0;
  const int wholeStart = i;
  for (; i < n && isDigit(s[i]); ++i) mantissa = mantissa * 10 + static_cast<uint64_t>(s[i] - '0');
  const int wholeDigits = i - wholeStart;
  if (i == n) {
    if (wholeDigits == 0) return 0;
    if (wholeDigits > 18) {
      *integer = qRdrParseInteger(s, n);
    } else {
      const int64_t v = negative ? -static_cast<int64_t>(mantissa) : static_cast<int64_t>(mantissa);
      *integer = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    }
    return Q_RDR_INT;
  }
  int fractionDigits = 0;
  if (s[i] == '.') {
    const int fractionStart = ++i;
    for (; i < n && isDigit(s[i]); ++i) mantissa = mantissa * 10 + static_cast<uint64_t>(s[i] - '0');
    fractionDigits = i - fractionStart;
  }
  if (wholeDigits + fractionDigits == 0) return 0;
  Digits d;
  if (i < n && (s[i] == 'e' || s[i] == 'E') && !readExponent(s, n, &i, &d)) return 0;
  if (i != n) return 0;
  if (wholeDigits + fractionDigits > 19) {
    // Leading zeros or more digits than the mantissa holds: the careful way.
    *real = static_cast<float>(qRdrParseDecimal(s, n));
    return Q_RDR_FLOAT;
  }
  d.mantissa = mantissa;
  d.exponent -= fractionDigits;
  *real = static_cast<float>(d.value(negative, s, n));
  return Q_RDR_FLOAT;
}
