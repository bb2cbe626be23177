// The pieces of the spline: the band Cholesky solve against a dense
// solution, the interval search from its remembered position, and the
// derivatives of one polynomial piece.
#include <gtest/gtest.h>

#include "stats/spline.h"

namespace {

TEST(Spline, BandCholeskySolves) {
  // The tridiagonal 4 x 4 matrix 4 on the diagonal, 1 beside it, with
  // b = A (1, 2, 3, 4)' = (6, 12, 18, 19).
  double a[8] = {4, 1, 4, 1, 4, 1, 4, 0};
  double b[5] = {0, 6, 12, 18, 19};
  ASSERT_EQ(spl_bandchol(4, 2, a), 0);
  spl_bandsolve(4, 2, a, b);
  for (int i = 1; i <= 4; i++) EXPECT_NEAR(b[i], i, 1e-14);
  double bad[4] = {1, 2, 1, 0};  // 1 2 / 2 1 is not positive definite
  EXPECT_EQ(spl_bandchol(2, 2, bad), -1);
}

TEST(Spline, IntervalSearch) {
  const double t[] = {0, 0, 1, 2, 3, 4, 5, 6, 7};  // t[1 .. 8] = 0 ... 7
  EXPECT_EQ(spl_interval(8, t, 0, 1), 0);
  const struct {
    double x;
    int l;
  } cases[] = {{6.5, 7}, {0.5, 1}, {3, 4}, {2.9, 3}, {7, 8}, {-1, 0}, {5.99, 6}};
  for (const auto& c : cases) EXPECT_EQ(spl_interval(8, t, c.x, 0), c.l) << c.x;
}

TEST(Spline, DerivativesOfAPiece) {
  // Degree 2 on the knots 0 ... 5 (interval l = 3 is [2, 3)) with the
  // coefficients of x^2: the B-spline coefficients c_i = t_(i+1) t_(i+2).
  const double t[] = {0, 0, 1, 2, 3, 4, 5};
  const double c[] = {0, 2, 6, 12};
  double work[4];
  EXPECT_NEAR(spl_value(t, 2, c, 0, 2.5, 3, work), 6.25, 1e-12);
  EXPECT_NEAR(spl_value(t, 2, c, 1, 2.5, 3, work), 5, 1e-12);
  EXPECT_NEAR(spl_value(t, 2, c, 2, 2.5, 3, work), 2, 1e-12);
  EXPECT_EQ(spl_value(t, 2, c, 3, 2.5, 3, work), 0);
  EXPECT_EQ(spl_value(t, 2, c, -1, 2.5, 3, work), 0);
}

}  // namespace
