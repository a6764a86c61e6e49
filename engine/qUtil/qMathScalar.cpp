// Scalar approximations, the float-to-int helper and the math-error handler.
//
// The C library here has no math-error hook, so functions whose arguments often stray just
// beyond their domain through rounding (asin of a dot product) are called through checked
// wrappers that hand the error to qMatherr, as the runtime's hook would.
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qMath.h"

float qFastSqrt(float x) {
  // Halving the exponent and adding back half the bias: a linear fit of sqrt between powers of 4.
  int32_t bits = std::bit_cast<int32_t>(x);
  return std::bit_cast<float>(static_cast<int32_t>((bits >> 1) + 0x1fc00000));
}

namespace {

struct ExpTable {
  float entry[256];
  ExpTable() {
    // 2^(-i * (1/51) * log2 e), with 1/51 as the float the table was always built with.
    const double step = static_cast<double>(0.019607844f);
    const double log2e = 1.4426950408889634;
    for (int i = 0; i < 256; ++i) entry[i] = static_cast<float>(std::exp2(-i * step * log2e));
  }
};

const ExpTable& expTable() {
  static const ExpTable table;  // built on first use, kept for the run
  return table;
}

}  // namespace

float qFastExpNeg(float x) {
  if (!(x <= 5.0f)) return 0.0f;  // also NaN
  if (x < 0.0f) return 1.0f;
  return expTable().entry[static_cast<int>(x * 51.0f)];
}

int qMatherr(qMathException* e) {
  std::fprintf(stderr, "Math Exception: type=%d, [%s(%.8f, %.8f)]\n", e->type, e->name, e->arg1, e->arg2);
  if (std::strcmp(e->name, "asin") == 0) {
    double a = e->arg1;
    if (a > 1.0) a = 1.0;
    if (a < -1.0) a = -1.0;
    e->retval = std::asin(a);
    return 1;
  }
  if (std::strcmp(e->name, "ceil") == 0 || std::strcmp(e->name, "floor") == 0) {
    e->retval = 0.0;
    return 1;
  }
  return 0;
}

double qAsin(double x) {
  if (x >= -1.0 && x <= 1.0) return std::asin(x);
  qMathException e{QMATH_DOMAIN, "asin", x, 0.0, std::nan("")};
  qMatherr(&e);
  return e.retval;
}
