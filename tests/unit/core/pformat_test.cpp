// pf_fprint writes exactly what fprintf writes with the same format: the
// fixed-point, exponent and general formats through their own conversion,
// the others through fprintf itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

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
  // The first seventeen are converted by pf_put, the rest go to fprintf.
  const char* formats[] = {"%10.4f", "%10.4lf ", "%8.3f,", "%3.1f\t", "%1.0f",  "%12.6f%%", "%99.20f",
                           "%13.8f", "%7.5lf ",  "%9.2lf", "%.17f",   "%30.16f", "%lg",      "%12.4le ",
                           "%.0g",   "%10.4e",   "%.17g",  "%7.3g",   "%e",      "%010.4f",  "(%10.4f)",
                           "%-10.4f", "%+8.2f",  "%.f",    "%#g"};
  // Halfway cases (0.125 to two places and 2.5 to none round to even),
  // negative zero and tiny negatives, values wider than the width, and
  // values beyond what fits a 64-bit integer.
  const double values[] = {0.0, -0.0, 0.125, 0.375, 2.5, 3.5, -0.5, 1e-9, -1e-9, 2.675, 1.005, 0.000005,
                           0.999995, 1.000005, 4503599627370495.5, 4503599627370496.5, 450359962737049.55,
                           0.5e-5, 1.5e-5, 2.5e-5, 123.455, 0.25, 0.75, 1.5,
                           123456789.125, 1e22, -1e300, 5e-324, 1.0 / 3, 99999.99995,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (const char* f : formats)
    for (double v : values) EXPECT_EQ(through(f, v, true), through(f, v, false)) << f << " " << v;
  std::mt19937_64 g(7);
  for (int i = 0; i < 200000; i++) {
    const double v = std::ldexp(static_cast<double>(g() >> 11), -static_cast<int>(g() % 70)) * (g() & 1 ? -1 : 1);
    const char* f = formats[g() % 19];
    ASSERT_EQ(through(f, v, true), through(f, v, false)) << f << " " << v;
  }
}

// Exact halfway cases of fixed-point with p decimals, (2k+1) / 2^(p+1):
// printf rounds them to even.
TEST(PfFprint, HalfwayFixedPointAsFprintf) {
  for (int p = 0; p <= 12; p++) {
    const std::string f = "%." + std::to_string(p) + "f";
    for (int k = 0; k < 3000; k++) {
      const double v = std::ldexp(2.0 * k + 1, -(p + 1));
      ASSERT_EQ(through(f.c_str(), v, true), through(f.c_str(), v, false)) << f << " " << v;
      ASSERT_EQ(through(f.c_str(), -v, true), through(f.c_str(), -v, false)) << f << " " << -v;
    }
  }
}

TEST(PfFprint, OwnConversionOnlyForItsForms) {
  for (const char* f : {"%10.4f", "%lg", "%.0g", "%12.4le ", "%7.3g%%", "%e"}) EXPECT_TRUE(pf_spec(f).ok) << f;
  for (const char* f : {"%010.4f", "(%10.4f)", "%-10.4f", "%+8.2f", "%.f", "%lg%d", "%1000.2f", "%s", "x%f"})
    EXPECT_FALSE(pf_spec(f).ok) << f;
  char buf[8];
  EXPECT_EQ(pf_put(buf, sizeof buf, pf_spec("%10.4f"), 1.0), -1);  // does not fit
}

}  // namespace

// The writers of lines in a buffer give what snprintf gives, one item
// after another; the fixed-point writer declines what it does not take,
// and the spaces it stores past its text are overwritten by the next item.
TEST(PfPutat, ItemsInARowAsSnprintf) {
  const char* formats[] = {"%7.5lf ", "%9.2lf", "%12.9f", "%1.0f", "%32.17f", "%5.1f%%", "%.17f", "%20.3f,"};
  const double values[] = {0.0, -0.0, 1.0, 0.125, 2.5, 0.999995, 1.000005, 123.455, 1e-9, -1e-9,
                           0.25, 99999.99995, 1.0 / 3, 4503599627370495.5, 5e-324};
  for (const char* f : formats)
    for (double v : values) {
      char want[128], got[256];
      std::snprintf(want, sizeof want, f, v);
      char* e = pf_putat(got, pf_spec(f), v);
      if (!e) {  // only for text longer than 32 characters or |v| 10^p from 2^52 on
        EXPECT_TRUE(std::strlen(want) > 32 || std::fabs(v) * std::pow(10.0, pf_spec(f).p) >= 0x1p52)
            << f << " " << v;
        continue;
      }
      EXPECT_EQ(std::string(got, e), want) << f << " " << v;
    }
  for (const char* f : {"%12.4le ", "%lg", "%40.2f"}) {
    char buf[PF_ROOM];
    EXPECT_EQ(pf_putat(buf, pf_spec(f), 1.5), nullptr) << f;
    EXPECT_EQ(PfFixed(pf_spec(f)).at(buf, 1.5), nullptr) << f;
  }
  // PfFixed takes what pf_putat takes beyond its own digits.
  for (const char* f : {"%12.9f", "%32.12f", "%20.3f,"})
    for (double v : {1.0 / 3, 1234.5678, -0.5e-9}) {
      char a[PF_ROOM], b[PF_ROOM];
      char* ea = pf_putat(a, pf_spec(f), v);
      char* eb = PfFixed(pf_spec(f)).at(b, v);
      ASSERT_TRUE(ea && eb) << f << " " << v;
      EXPECT_EQ(std::string(a, ea), std::string(b, eb)) << f << " " << v;
    }
  char buf[PF_ROOM];
  EXPECT_EQ(pf_putat(buf, pf_spec("%7.5f"), std::numeric_limits<double>::infinity()), nullptr);
  EXPECT_EQ(pf_putat(buf, pf_spec("%7.5f"), 1e300), nullptr);

  // A row of counts and numbers as one snprintf writes it.
  std::mt19937_64 g(11);
  const PfSpec s = pf_spec("%7.5lf "), t = pf_spec("%9.2lf");
  const PfFixed fs(s), ft(t);
  for (int i = 0; i < 20000; i++) {
    const int a = static_cast<int>(g() % 2000000) - 1000000, b = static_cast<int>(g());
    const double x = std::ldexp(static_cast<double>(g() >> 11), -static_cast<int>(g() % 60));
    const double y = static_cast<double>(g() % 100000) / 1e5;
    char want[256], row[512];
    std::snprintf(want, sizeof want, "%4d %9d %9.2lf %7.5lf %2d", a, b, x, y, a % 100);
    char* p = row;
    p = pf_intat(p, 4, a);
    *p++ = ' ';
    p = pf_intat(p, 9, b);
    *p++ = ' ';
    char* q = i % 2 ? pf_putat(p, t, x) : ft.at(p, x);
    if (!q) continue;  // wider than the fast writer takes
    *q++ = ' ';
    p = i % 2 ? pf_putat(q, s, y) : fs.at(q, y);
    ASSERT_NE(p, nullptr);
    p = pf_intat(p, 2, a % 100);
    ASSERT_EQ(std::string(row, p), want);
  }
}

// Fixed-point numbers of up to seven decimals and below 10^8 in the last
// place, and ints below 10^8, are converted eight digits at a time: every
// count of digits and of decimals, the ends of each count, and numbers
// that round up to one more digit, as snprintf writes them.
TEST(PfPutat, EveryDigitCountAsSnprintf) {
  std::mt19937_64 g(5);
  for (int p = 0; p <= 8; p++) {
    const std::string f = "%" + std::to_string(p + 3) + "." + std::to_string(p) + "f";
    const PfSpec s = pf_spec(f.c_str());
    const double scale = std::pow(10.0, p);
    std::vector<double> values;
    for (double k = 1; k <= 1e9; k *= 10)
      for (double d : {-1.0, 0.0, 1.0}) values.push_back((k + d) / scale);
    for (int i = 0; i < 3000; i++) values.push_back(static_cast<double>(g() % 100000000) / scale);
    values.push_back(99999999.6 / scale);  // rounds to 10^8 in the last place
    values.push_back(0.4 / scale);
    for (double v : values)
      for (double x : {v, -v}) {
        char want[128], got[128], row[PF_ROOM + 8];
        std::snprintf(want, sizeof want, f.c_str(), x);
        const int n = pf_put(got, sizeof got, s, x);
        ASSERT_EQ(std::string(got, static_cast<std::size_t>(n)), want) << f << " " << x;
        char* e = pf_putat(row, s, x);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(std::string(row, e), want) << f << " " << x;
        // PfFixed leaves what stands before p.
        row[0] = '|';
        e = PfFixed(s).at(row + 1, x);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(std::string(row, e), "|" + std::string(want)) << f << " " << x;
      }
  }
  for (long long k = 1; k <= 1000000000; k *= 10)
    for (long long d : {-1, 0, 1})
      for (int w : {0, 2, 5, 9, 16})
        for (long long v : {k + d, -(k + d)}) {
          char want[64], row[PF_ROOM];
          std::snprintf(want, sizeof want, "%*lld", w, v);
          row[0] = '|';
          ASSERT_EQ(std::string(row, pf_intat(row + 1, w, static_cast<int>(v))), "|" + std::string(want)) << w << " " << v;
        }
}
