// Cholesky kernels: packed factorisation, full factorisation, determinant
// and inverse.  Reference factors worked out by hand.
#include <gtest/gtest.h>
#include <cmath>
#include "core/mach.h"
#include "numeric/chol.h"

namespace {

class Chol : public ::testing::Test {
 protected:
  void SetUp() override { mach(0); }
};

// A = [[4, 2, -2], [2, 10, 4], [-2, 4, 9]]: R = [[2, 1, -1], [0, 3, 5/3],
// [0, 0, sqrt(47)/3]], det A = 188.
const double A3[3][3] = {{4, 2, -2}, {2, 10, 4}, {-2, 4, 9}};

TEST_F(Chol, EmptyMatrices) {
  double a[1] = {7.0}, det[2] = {5, 5};
  EXPECT_EQ(la_pchol(0, a), 0);
  EXPECT_EQ(dpofa(a, 1, 0), 0);
  EXPECT_EQ(dpodi(a, 1, 0, det, 11), 0);
  EXPECT_EQ(det[0], 1.0);
  EXPECT_EQ(det[1], 0.0);
  EXPECT_EQ(a[0], 7.0);
}

TEST_F(Chol, PackedFactor) {
  double one[2] = {0, 4};
  EXPECT_EQ(la_pchol(1, one), 0);
  EXPECT_EQ(one[1], 2.0);
  // positions 1 ... 6: (1,1) (2,1) (2,2) (3,1) (3,2) (3,3)
  double a[7] = {0, 4, 2, 10, -2, 4, 9};
  ASSERT_EQ(la_pchol(3, a), 0);
  const double L[7] = {0, 2, 1, 3, -1, 5.0 / 3.0, std::sqrt(47.0) / 3.0};
  for (int k = 1; k <= 6; k++) EXPECT_NEAR(a[k], L[k], 1e-15) << k;
  // The tolerance is relative to the largest diagonal element: a positive
  // definite matrix of small scale factors (diag(1e-9, 1e-9) has the factor
  // diag(sqrt(1e-9), sqrt(1e-9))); a pivot below sqrteps times the largest
  // diagonal element fails.
  double scaled[4] = {0, 1e-9, 0, 1e-9};
  EXPECT_EQ(la_pchol(2, scaled), 0);
  EXPECT_NEAR(scaled[1], std::sqrt(1e-9), 1e-20);
  EXPECT_NEAR(scaled[3], std::sqrt(1e-9), 1e-20);
  double e = mach_sqrteps;
  double tiny_ok[4] = {0, 1, 0, e};
  EXPECT_EQ(la_pchol(2, tiny_ok), 0);
  double tiny_bad[4] = {0, 1, 0, std::nextafter(e, 0.0)};
  EXPECT_EQ(la_pchol(2, tiny_bad), 2);
  EXPECT_EQ(tiny_bad[1], 1.0);  // row 1 final
  double near_sing[4] = {0, 1e-9, 1e-9, 1e-9};  // rank 1 at a small scale
  EXPECT_EQ(la_pchol(2, near_sing), 2);
  double zero[2] = {0, 0.0};
  EXPECT_EQ(la_pchol(1, zero), 1);
  double indef[7] = {0, 1, 2, 1, 0, 0, 1};
  EXPECT_EQ(la_pchol(3, indef), 2);
  double nanpiv[2] = {0, std::nan("")};
  EXPECT_EQ(la_pchol(1, nanpiv), 1);
}

TEST_F(Chol, FullFactorWithStride) {
  const int ld = 5;  // wider rows than the matrix
  double a[3 * ld];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < ld; c++) a[r * ld + c] = c < 3 ? A3[r][c] : -99.0;
  ASSERT_EQ(dpofa(a, ld, 3), 0);
  const double R[3][3] = {{2, 1, -1}, {0, 3, 5.0 / 3.0}, {0, 0, std::sqrt(47.0) / 3.0}};
  for (int r = 0; r < 3; r++)
    for (int c = r; c < 3; c++) EXPECT_NEAR(a[r * ld + c], R[r][c], 1e-15) << r << c;
  // the strict lower triangle and the padding are untouched
  EXPECT_EQ(a[1 * ld + 0], 2.0);
  EXPECT_EQ(a[2 * ld + 1], 4.0);
  EXPECT_EQ(a[0 * ld + 4], -99.0);

  double det[2];
  ASSERT_EQ(dpodi(a, ld, 3, det, 11), 0);
  EXPECT_NEAR(det[0], 1.88, 1e-14);
  EXPECT_EQ(det[1], 2.0);
  // A * inverse = I, the inverse read from the upper triangle
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      double s = 0;
      for (int k = 0; k < 3; k++) {
        double inv = k <= j ? a[k * ld + j] : a[j * ld + k];
        s += A3[i][k] * inv;
      }
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14) << i << j;
    }
  EXPECT_EQ(a[2 * ld + 1], 4.0);  // still untouched
}

TEST_F(Chol, FactorFailures) {
  double zero[4] = {0, 1, 1, 1};
  EXPECT_EQ(dpofa(zero, 2, 2), 1);
  double neg[4] = {-1, 0, 0, 1};
  EXPECT_EQ(dpofa(neg, 2, 2), 1);
  double sing[4] = {1, 1, 1, 1};  // positive semidefinite, singular
  EXPECT_EQ(dpofa(sing, 2, 2), 2);
  double nanm[4] = {1, std::nan(""), 0, 1};
  EXPECT_EQ(dpofa(nanm, 2, 2), 2);
}

TEST_F(Chol, DeterminantAndInverseEdgeCases) {
  // the factor of diag(4, 9)
  double f[4] = {2, 0, 0, 3}, det[2];
  ASSERT_EQ(dpodi(f, 2, 2, det, 10), 0);
  EXPECT_NEAR(det[0], 3.6, 1e-15);
  EXPECT_EQ(det[1], 1.0);
  EXPECT_EQ(f[0], 2.0);  // job 10 leaves the factor alone
  ASSERT_EQ(dpodi(f, 2, 2, det, 1), 0);
  EXPECT_NEAR(f[0], 0.25, 1e-16);
  EXPECT_NEAR(f[3], 1.0 / 9.0, 1e-16);
  EXPECT_EQ(f[1], 0.0);
  double z[4] = {2, 1, 0, 0};
  ASSERT_EQ(dpodi(z, 2, 2, det, 10), 0);
  EXPECT_EQ(det[0], 0.0);
  double z2[4] = {2, 1, 0, 0};
  EXPECT_EQ(dpodi(z2, 2, 2, det, 11), -1);
}

}  // namespace
