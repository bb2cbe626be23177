// Interval operations, the inclusions of the interval-data statistics
// (they must enclose every value the box allows) and the branch and bound
// on the variance of interval observations against vertex enumeration.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/mach.h"
#include "core/msg.h"
#include "numeric/igmin.h"

namespace {

TEST(IntervalOps, SignCasesAndDivision) {
  double lo, hi;
  iv_mul(-2, 3, -1, 4, &lo, &hi);  // products -8 ... 12 (by hand)
  EXPECT_EQ(lo, -8);
  EXPECT_EQ(hi, 12);
  iv_sub(1, 2, 3, 5, &lo, &hi);
  EXPECT_EQ(lo, -4);
  EXPECT_EQ(hi, -1);
  EXPECT_EQ(iv_div(1, 2, -1, 1, &lo, &hi), -1);
  EXPECT_EQ(iv_div(1, 2, 0, 1, &lo, &hi), -1);
  ASSERT_EQ(iv_div(1, 2, 4, 8, &lo, &hi), 0);
  EXPECT_EQ(lo, 0.125);
  EXPECT_EQ(hi, 0.5);
}

// Values of the statistic at random points of the box lie in its inclusion.
void encloses(int type, const std::vector<double>& lo, const std::vector<double>& hi) {
  const int n = static_cast<int>(lo.size());
  double rlo = 0, rhi = 0;
  ASSERT_EQ(igm_ieval(1, type, n, lo.data(), hi.data(), &rlo, &rhi, 0, nullptr, nullptr), 0);
  std::mt19937 gen(7);
  std::vector<double> x(n);
  for (int t = 0; t < 2000; t++) {
    for (int i = 0; i < n; i++) {
      // Ends and inner points, so that values at x itself occur.
      const int pick = static_cast<int>(gen() % 3);
      const double u = std::uniform_real_distribution<double>(0, 1)(gen);
      x[i] = pick == 0 ? lo[i] : pick == 1 ? hi[i] : lo[i] + u * (hi[i] - lo[i]);
    }
    double v = 0, w = 0;
    ASSERT_EQ(igm_ieval(0, type, n, x.data(), x.data(), &v, &w, 0, nullptr, nullptr), 0);
    EXPECT_GE(v, rlo - 1e-12);
    EXPECT_LE(v, rhi + 1e-12);
  }
}

TEST(IntervalStatistics, InclusionsEnclose) {
  // A case straddling x, one wholly below and one wholly above: the old
  // bounds missed values of the straddling case above x.
  const std::vector<double> lo = {1, 4, 6, 0.5}, hi = {3, 8, 9, 1};
  encloses(1, lo, hi);
  for (double x : {0.0, 0.75, 2.0, 5.0, 7.0, 10.0}) {
    igm_xpoint = x;
    encloses(2, lo, hi);
  }
  // Negative bounds.
  const std::vector<double> nlo = {-1, 2, 3}, nhi = {1, 4, 5};
  igm_xpoint = 0.5;
  encloses(2, nlo, nhi);
  double rlo, rhi;
  EXPECT_EQ(igm_ieval(1, 3, 3, nlo.data(), nhi.data(), &rlo, &rhi, 0, nullptr, nullptr), -1);
}

TEST(IntervalStatistics, LargestVarianceAgainstVertices) {
  mach(0);
  const int saved = silent;
  silent = 3;
  // Four intervals; the variance is convex, so its largest value lies at
  // a vertex of the box: enumeration of the 16 vertices.
  const std::vector<double> lo = {1, 2, 2.5, 6}, hi = {2, 4, 3, 7};
  const int n = 4;
  double best = 0;
  for (int m = 0; m < 16; m++) {
    double x[4], mean = 0, s = 0;
    for (int i = 0; i < n; i++) mean += x[i] = (m >> i & 1) ? hi[i] : lo[i];
    mean /= n;
    for (int i = 0; i < n; i++) s += (x[i] - mean) * (x[i] - mean);
    best = std::fmax(best, s / n);
  }
  std::vector<double> x0(n);
  for (int i = 0; i < n; i++) x0[i] = 0.5 * (lo[i] + hi[i]);
  ASSERT_EQ(igm_boxalloc(5000, n), 0);
  int rc = igmin(1, n, 5000, x0.data(), lo.data(), hi.data(), 5000, 1e-6, 1e-10, 1e-10, 1, 1);
  silent = saved;
  EXPECT_EQ(rc, 0);
  EXPECT_NEAR(igm_fbest, best, 1e-4);
  igm_boxalloc(0, 0);
}

}  // namespace
