// Linear-algebra kernels and the sweep inversion.  Reference values are
// hand calculations and closed forms, noted at each case.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/mach.h"
#include "core/mem.h"
#include "numeric/linalg.h"
#include "numeric/sweep.h"

namespace {

class Linalg : public ::testing::Test {
 protected:
  void SetUp() override { mach(0); }
};

TEST_F(Linalg, NormsAndSign) {
  double v34[] = {3, 4};
  double big[] = {1e200, 1e200};
  double tiny[] = {1e-200, 1e-200};
  double mixed[] = {1e-30, 3, 0, 1e25, 4};  // sqrt(9 + 1e50 + 16) = 1e25
  double strided[] = {3, 99, 0, 99, 4};
  EXPECT_DOUBLE_EQ(la_nrm2(2, v34, 1), 5.0);
  EXPECT_DOUBLE_EQ(la_nrm2(2, big, 1) / 1e200, std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(la_nrm2(2, tiny, 1) / 1e-200, std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(la_nrm2(5, mixed, 1), 1e25);
  EXPECT_DOUBLE_EQ(la_nrm2(3, strided, 2), 5.0);
  EXPECT_EQ(la_nrm2(0, v34, 1), 0.0);
  EXPECT_EQ(la_nrm2(2, std::vector<double>{0, 0}.data(), 1), 0.0);
  EXPECT_DOUBLE_EQ(la_norm(2, v34), 5.0);
  EXPECT_EQ(la_norm(0, v34), 0.0);
  EXPECT_EQ(la_sign(-3, 0), 3);
  EXPECT_EQ(la_sign(3, -0.5), -3);
  EXPECT_EQ(la_sign(-3, 2), 3);
}

TEST_F(Linalg, ZeroAndAdd) {
  std::vector<double> a = {1, 2, 3, 4, 5, 6};  // 2 x 3
  la_mzero(2, 2, a.data(), 3);
  EXPECT_EQ(a, (std::vector<double>{0, 0, 3, 0, 0, 6}));
  std::vector<double> x = {1, 2, 3, 4}, y = {10, 20, 30, 40};
  la_madd(2, 2, x.data(), y.data(), x.data());
  EXPECT_EQ(x, (std::vector<double>{11, 22, 33, 44}));
  la_zero(3, x.data());
  EXPECT_EQ(x, (std::vector<double>{0, 0, 0, 44}));
}

TEST_F(Linalg, QrLeastSquaresWithPivoting) {
  // Straight line through (1,1), (2,2), (3,2): b = (2/3, 1/2), fitted values
  // (7/6, 5/3, 13/6), residuals (-1/6, 1/3, -1/6) (normal equations by hand).
  // With pivoting the longer column 2 (norm sqrt 14) comes first.
  std::vector<double> x = {1, 1, 1, 2, 1, 3};
  double qraux[2], work[2], y[3] = {1, 2, 2}, qy[3], qty[3], b[2], rsd[3], xb[3];
  int jpvt[2] = {0, 0}, info = -1;
  dqrdc(x.data(), 2, 3, 2, qraux, jpvt, work, 1);
  EXPECT_EQ(jpvt[0], 2);
  EXPECT_EQ(jpvt[1], 1);
  dqrsl(x.data(), 2, 3, 2, qraux, y, qy, qty, b, rsd, xb, 11111, &info);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(b[0], 0.5, 1e-14);
  EXPECT_NEAR(b[1], 2.0 / 3, 1e-14);
  const double r[3] = {-1.0 / 6, 1.0 / 3, -1.0 / 6}, f[3] = {7.0 / 6, 5.0 / 3, 13.0 / 6};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(rsd[i], r[i], 1e-14);
    EXPECT_NEAR(xb[i], f[i], 1e-14);
  }
  // Q (Q' y) = y, and ||Q'y|| = ||y|| = 3.
  double back[3];
  dqrsl(x.data(), 2, 3, 2, qraux, qty, back, nullptr, nullptr, nullptr, nullptr, 10000, &info);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], y[i], 1e-14);
  EXPECT_NEAR(la_nrm2(3, qty, 1), 3.0, 1e-14);
  // |R(1,1)| is the norm of the pivot column.
  EXPECT_NEAR(std::fabs(x[0]), std::sqrt(14.0), 1e-14);
}

TEST_F(Linalg, QrEdgeShapes) {
  // n < p: the reduction stops at step n with qraux(n) = 0.
  std::vector<double> w = {3, 1, 2, 4, 5, 6};  // 2 x 3
  double qraux[3] = {9, 9, 9}, work[3];
  int jpvt[3] = {0, 0, 0};
  dqrdc(w.data(), 3, 2, 3, qraux, jpvt, work, 0);
  EXPECT_EQ(qraux[1], 0.0);
  EXPECT_NEAR(std::fabs(w[0]), 5.0, 1e-14);  // norm of (3, 4)
  // A zero column: qraux 0 and the column unchanged.
  std::vector<double> z = {0, 1, 0, 2, 0, 3};
  dqrdc(z.data(), 2, 3, 2, qraux, jpvt, work, 0);
  EXPECT_EQ(qraux[0], 0.0);
  EXPECT_EQ(z[0], 0.0);
  EXPECT_EQ(z[2], 0.0);
  EXPECT_EQ(z[4], 0.0);
  // Initial and final columns: jpvt (-1, 0, 1) puts column 3 first and
  // column 1 last.
  std::vector<double> v = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int jp[3] = {-1, 0, 1};
  dqrdc(v.data(), 3, 3, 3, qraux, jp, work, 1);
  EXPECT_EQ(jp[0], 3);
  EXPECT_EQ(jp[1], 2);
  EXPECT_EQ(jp[2], 1);
  // n = 1: b = y / x (any nonzero job below 10000 also asks for qty).
  double one = 2, qa = 0, y = 6, qt = 0, b = 0;
  int info;
  dqrsl(&one, 1, 1, 1, &qa, &y, nullptr, &qt, &b, nullptr, nullptr, 100, &info);
  EXPECT_EQ(b, 3.0);
  EXPECT_EQ(qt, 6.0);
  one = 0;
  dqrsl(&one, 1, 1, 1, &qa, &y, nullptr, &qt, &b, nullptr, nullptr, 100, &info);
  EXPECT_EQ(info, 1);
}

TEST_F(Linalg, TriangularSolves) {
  // T upper (2 1; 0 4), its transpose is the lower case.  Solutions checked
  // by substitution: T x = (4, 8) -> x = (1, 2); T' x = (2, 9) -> x = (1, 2).
  const double up[] = {2, 1, 0, 4};
  const double lo[] = {2, 0, 1, 4};
  struct Case { const double* t; int job; double b0, b1; } cases[] = {
      {up, 1, 4, 8}, {up, 11, 2, 9}, {lo, 0, 2, 9}, {lo, 10, 4, 8}};
  for (auto& c : cases) {
    double b[2] = {c.b0, c.b1};
    int info = -1;
    dtrsl(c.t, 2, 2, b, c.job, &info);
    EXPECT_EQ(info, 0) << c.job;
    EXPECT_NEAR(b[0], 1.0, 1e-15) << c.job;
    EXPECT_NEAR(b[1], 2.0, 1e-15) << c.job;
  }
  const double sing[] = {2, 1, 0, 0};
  double b[2] = {4, 8};
  int info = 0;
  dtrsl(sing, 2, 2, b, 1, &info);
  EXPECT_EQ(info, 2);
  EXPECT_EQ(b[0], 4.0);
  EXPECT_EQ(b[1], 8.0);
}

TEST_F(Linalg, TriangularCondition) {
  // The estimate traced by hand through the two solves: (1 1; 0 1) (exact
  // rcond 1/4) gives y = (1/3, -2/3), z = (1, -2/3), ynorm 3/5, tnorm 2, so
  // 0.3; diag(1, 1e-3) gives ynorm = 1.001e-3/(1 + 1e-6); the identity 1;
  // a zero diagonal element a value near 0.
  const double t1[] = {1, 1, 0, 1}, id[] = {1, 0, 0, 1}, dg[] = {1, 0, 0, 1e-3};
  const double t1l[] = {1, 0, 1, 1};
  double z[2], rc = -1;
  dtrco(t1, 2, 2, &rc, z, 1);
  EXPECT_NEAR(rc, 0.3, 1e-14);
  dtrco(t1l, 2, 2, &rc, z, 0);
  EXPECT_NEAR(rc, 0.3, 1e-14);
  dtrco(id, 2, 2, &rc, z, 1);
  EXPECT_NEAR(rc, 1.0, 1e-14);
  dtrco(dg, 2, 2, &rc, z, 1);
  EXPECT_NEAR(rc, 1.001e-3 / (1 + 1e-6), 1e-15);
  const double sg[] = {1, 1, 0, 0};
  dtrco(sg, 2, 2, &rc, z, 1);
  EXPECT_LT(rc, 1e-10);
}

// R' R of an upper triangle held in rows of length p.
std::vector<double> gram(const std::vector<double>& r, int p) {
  std::vector<double> g(p * p, 0.0);
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j)
      for (int k = 0; k <= std::min(i, j); ++k) g[i * p + j] += r[k * p + i] * r[k * p + j];
  return g;
}

TEST_F(Linalg, ColumnExchangeUpdate) {
  // R of a 3 x 3 matrix; after a circular shift the new triangle must have
  // the Gram matrix of the shifted columns (R'R = X'X is invariant under
  // the rotations), stay upper triangular, and z = I collects the rotation
  // G with G (shifted R) = new R.
  const std::vector<double> r0 = {2, 1, 3, 0, 4, 1, 0, 0, 5};
  const auto g0 = gram(r0, 3);
  struct Case { int job, k, l; int order[3]; } cases[] = {
      {1, 1, 3, {2, 0, 1}}, {2, 1, 3, {1, 2, 0}}, {1, 2, 3, {0, 2, 1}}, {2, 1, 2, {1, 0, 2}}};
  for (auto& c : cases) {
    std::vector<double> r = r0, z = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double cs[3], sn[3];
    dchex(r.data(), 3, 3, c.k, c.l, z.data(), 3, 3, cs, sn, c.job);
    auto g = gram(r, 3);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(g[i * 3 + j], g0[c.order[i] * 3 + c.order[j]], 1e-12) << c.job << c.k << c.l;
      for (int j = 0; j < i; ++j) EXPECT_NEAR(r[i * 3 + j], 0.0, 1e-14);
    }
    // z' (new R) = shifted R.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += z[k * 3 + i] * r[k * 3 + j];
        EXPECT_NEAR(s, r0[i * 3 + c.order[j]], 1e-12);
      }
  }
}

TEST_F(Linalg, SweepTable) {
  // Inverses by hand: (2 1; 1 2)^-1 = (2 -1; -1 2)/3; singular and
  // indefinite pivots are dropped.
  struct Case {
    const char* what;
    int n;
    std::vector<double> a, inv;
    int rank;
  } cases[] = {
      {"4", 1, {4}, {0.25}, 1},
      {"0", 1, {0}, {0}, 0},
      {"-4", 1, {-4}, {0}, 0},
      {"ones", 2, {1, 1, 1, 1}, {1, 0, 0, 0}, 1},
      {"2 1 1 2", 2, {2, 1, 1, 2}, {2.0 / 3, -1.0 / 3, -1.0 / 3, 2.0 / 3}, 2},
      {"diag(1e-20, 1)", 2, {1e-20, 0, 0, 1}, {1e20, 0, 0, 1}, 2},
      // Middle variable equal to the first: its row and column are zero and
      // the others form the inverse of (1 0; 0 2) embedded in zeros.
      {"dependent middle", 3, {1, 1, 0, 1, 1, 0, 0, 0, 2}, {1, 0, 0, 0, 0, 0, 0, 0, 0.5}, 2},
  };
  for (auto& c : cases) {
    auto a = c.a;
    EXPECT_EQ(la_sweep(c.n, a.data()), c.rank) << c.what;
    for (std::size_t i = 0; i < a.size(); ++i)
      EXPECT_NEAR(a[i], c.inv[i], 1e-12 * std::max(1.0, std::fabs(c.inv[i]))) << c.what << i;
  }
  EXPECT_EQ(la_sweep(0, nullptr), 0);
}

TEST_F(Linalg, SweepNearlyCollinear) {
  // Correlation 1 - 1e-10: the second variable is dependent whichever
  // variance is larger.  Upper triangle is ignored on input.
  for (double v2 : {1e-4, 1e4}) {
    double s = std::sqrt(v2) * (1 - 1e-10);
    std::vector<double> a = {1, -77, s, v2};
    EXPECT_EQ(la_sweep(2, a.data()), 1) << v2;
    EXPECT_NEAR(a[0], 1.0, 1e-12);
    EXPECT_EQ(a[1], 0.0);
    EXPECT_EQ(a[3], 0.0);
  }
  // A random SPD 3 x 3 (B'B, B = (1 2 0; 0 1 1; 1 0 3)): the sweep times
  // the matrix is the identity.
  const double m[9] = {2, 2, 3, 2, 5, 1, 3, 1, 10};
  std::vector<double> a(m, m + 9);
  std::int64_t before = mem_current;
  EXPECT_EQ(la_sweep(3, a.data()), 3);
  EXPECT_EQ(mem_current, before);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += a[i * 3 + k] * m[k * 3 + j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
    }
}

}  // namespace
