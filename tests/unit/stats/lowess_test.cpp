// Kernel weights, LOWESS and midmeans at their limits.
#include <gtest/gtest.h>

#include "stats/lowess.h"

namespace {

TEST(Lowess, KernelsAndMidmeans) {
  const double x[] = {0.5, 1, 1.5};
  const double y[] = {2, 4, 9};
  // Uniform kernel: no weights in npreg_kernel, 1/d each in the sum.
  EXPECT_EQ(npreg_kernel(1, 3, 2, 1, x, y), 0);
  EXPECT_DOUBLE_EQ(npreg_kernsum(1, 3, 2, 1, x), 1.5);
  // Triangle around 1 with h = 1: weights 0.5, 1, 0.5 -> (1 + 4 + 4.5) / 2.
  EXPECT_DOUBLE_EQ(npreg_kernel(2, 3, 2, 1, x, y), 4.75);
  // Epanechnikov: 3 (1 - u^2) / (2 d) = 0.5625, 0.75, 0.5625.
  EXPECT_DOUBLE_EQ(npreg_kernsum(4, 3, 2, 1, x), 1.875);
  // Quartiles of 1, 2, 3, 4 are 1.75 and 3.25: the midmean is 2.5; the
  // quartiles of 1, 1, 1, 4 are 1 and 1.75: the three ones are inside.
  int err = -1;
  double v[] = {4, 1, 3, 2};
  EXPECT_DOUBLE_EQ(npreg_midmean(4, v, 1, &err), 2.5);
  EXPECT_EQ(err, 0);
  double u[] = {1, 1, 1, 4};
  EXPECT_DOUBLE_EQ(npreg_midmean(4, u, 0, &err), 1);
}

TEST(Lowess, SmallAndTiedInput) {
  double ys[4] = {-1, -1, -1, -1}, rw[4] = {-1, -1, -1, -1}, res[4] = {-7, -7, -7, -7};
  const double x1[] = {3}, y1[] = {5};
  ASSERT_EQ(lowess(x1, y1, 1, 0.5, 2, 0.1, ys, rw, res), 0);
  EXPECT_EQ(ys[0], 5);
  EXPECT_EQ(res[0], -7);  // left unset
  // Tied abscissae get one fit; without robustness iterations rw is not
  // touched.  Two points and a span below 2 points still fit a line.
  const double x[] = {1, 2, 2, 3}, y[] = {1, 2, 4, 3};
  ASSERT_EQ(lowess(x, y, 4, 0.1, 0, 0.0, ys, rw, res), 0);
  EXPECT_EQ(ys[1], ys[2]);
  EXPECT_EQ(rw[0], -1);
  EXPECT_NEAR(res[1] + ys[1], 2, 1e-12);
}

}  // namespace
