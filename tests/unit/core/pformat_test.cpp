// pf_fprint writes exactly what fprintf writes with the same format: the
// fixed-point formats through their own conversion, the others through
// fprintf itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "core/pformat.h"

namespace {

std::string through(const char* fmt, double v, bool fast) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* fp = open_memstream(&buf, &len);
  if (fast)
    pf_fprint(fp, fmt, v);
  else
    std::fprintf(fp, fmt, v);
  std::fclose(fp);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST(PfFprint, SameCharactersAsFprintf) {
  const char* formats[] = {"%10.4f", "%10.4lf ", "%8.3f,", "%3.1f\t", "%1.0f", "%12.6f%%", "%99.20f",
                           "%13.8f", "%10.4e", "%lg", "%010.4f", "(%10.4f)", "%-10.4f"};
  // Halfway cases (0.125 to two places and 2.5 to none round to even),
  // negative zero and tiny negatives, values wider than the width, and
  // values beyond what fits a 64-bit integer.
  const double values[] = {0.0, -0.0, 0.125, 0.375, 2.5, 3.5, -0.5, 1e-9, -1e-9, 2.675, 1.005,
                           123456789.125, 1e22, -1e300, 5e-324, 1.0 / 3, 99999.99995,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (const char* f : formats)
    for (double v : values) EXPECT_EQ(through(f, v, true), through(f, v, false)) << f << " " << v;
  std::mt19937_64 g(7);
  for (int i = 0; i < 20000; i++) {
    const double v = std::ldexp(static_cast<double>(g() >> 11), -static_cast<int>(g() % 70)) * (g() & 1 ? -1 : 1);
    const char* f = formats[g() % 8];
    ASSERT_EQ(through(f, v, true), through(f, v, false)) << f << " " << v;
  }
}

}  // namespace
