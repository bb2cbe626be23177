// Householder, nonnegative and constrained least squares.
//
// Reference values: closed forms worked by hand where stated; the others
// come from an exact rational (fractions.Fraction) enumeration of active
// sets in Python: for every candidate set the equality-constrained normal
// equations (KKT system) were solved exactly and the set satisfying
// feasibility and the multiplier signs was taken.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "core/mach.h"
#include "core/mem.h"
#include "numeric/hfti.h"
#include "numeric/lsei.h"
#include "numeric/sweep.h"
#include "numeric/wnnls.h"

namespace {

class Lsq : public ::testing::Test {
 protected:
  void SetUp() override { mach(0); }
};

struct HftiOut {
  int krank;
  std::vector<double> x;
  std::vector<double> rnorm;
};

HftiOut run_hfti(int m, int n, std::vector<double> a, std::vector<double> b, int nb, int mode,
                 double tau, std::vector<double>* aout = nullptr) {
  int rows = std::max(m, n);
  b.resize(static_cast<std::size_t>(rows) * nb, 0.0);
  std::vector<double> h(n + 1), g(n + 1), rn(nb);
  std::vector<int> ip(n + 1);
  HftiOut o;
  o.krank = hfti(m, n, n, nb, a.data(), b.data(), rn.data(), mode, h.data(), g.data(), ip.data(),
                 tau);
  o.x.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n) * nb);
  o.rnorm = rn;
  if (aout) *aout = a;
  return o;
}

TEST_F(Lsq, HftiFullRankSolutionAndCovariance) {
  // Straight line through (1,1), (2,2), (3,2): X'X = [3 6; 6 14], X'y = (5, 11),
  // b = (2/3, 1/2), residuals (-1/6, 1/3, -1/6), ||r|| = sqrt(1/6).
  // (X'X)^-1 = [14 -6; -6 3]/6.  Column 2 is longer, so it is pivoted first:
  // the covariance must still come back in input order.
  std::vector<double> aout;
  auto o = run_hfti(3, 2, {1, 1, 1, 2, 1, 3}, {1, 2, 2}, 1, 2, 1e-10, &aout);
  EXPECT_EQ(o.krank, 2);
  EXPECT_NEAR(o.x[0], 2.0 / 3, 1e-12);
  EXPECT_NEAR(o.x[1], 0.5, 1e-12);
  EXPECT_NEAR(o.rnorm[0], std::sqrt(1.0 / 6), 1e-12);
  EXPECT_NEAR(aout[0], 14.0 / 6, 1e-12);
  EXPECT_NEAR(aout[1], -1.0, 1e-12);
  EXPECT_NEAR(aout[2], -1.0, 1e-12);
  EXPECT_NEAR(aout[3], 0.5, 1e-12);
}

TEST_F(Lsq, HftiRankDeficientAndEdgeShapes) {
  struct Case {
    const char* what;
    int m, n;
    std::vector<double> a, b;
    double tau;
    int krank;
    std::vector<double> x;
    double rnorm;
  } cases[] = {
      // Two equal columns: x1 + x2 = mean 2 with minimum norm (1, 1); residual sqrt(2).
      {"equal columns", 3, 2, {1, 1, 1, 1, 1, 1}, {1, 2, 3}, 1e-8, 1, {1, 1}, std::sqrt(2.0)},
      // More columns than rows: x1 + x2 = 2, minimum norm (1, 1).
      {"wide", 1, 2, {1, 1}, {2}, 1e-8, 1, {1, 1}, 0.0},
      // Tolerance above every diagonal element: krank 0, x = 0, rnorm = ||b|| = 5.
      {"tau too large", 2, 1, {1, 1}, {3, 4}, 10.0, 0, {0}, 5.0},
      // 1 x 1.
      {"one by one", 1, 1, {4}, {2}, 1e-8, 1, {0.5}, 0.0},
  };
  for (auto& c : cases) {
    auto o = run_hfti(c.m, c.n, c.a, c.b, 1, 1, c.tau);
    EXPECT_EQ(o.krank, c.krank) << c.what;
    for (int j = 0; j < c.n; ++j) EXPECT_NEAR(o.x[j], c.x[j], 1e-12) << c.what << " x" << j + 1;
    EXPECT_NEAR(o.rnorm[0], c.rnorm, 1e-12) << c.what;
  }
  // Mode 0 leaves B alone; m = 0 returns 0 at once.
  auto o = run_hfti(3, 2, {1, 1, 1, 2, 1, 3}, {1, 2, 2}, 1, 0, 1e-10);
  EXPECT_EQ(o.krank, 2);
  EXPECT_EQ(o.x[0], 1.0);
  EXPECT_EQ(hfti(0, 2, 2, 1, nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr, 0.0), 0);
}

TEST_F(Lsq, HftiTwoRightHandSides) {
  // B holds two right-hand sides side by side (row stride 2): y and 2y.
  auto o = run_hfti(3, 2, {1, 1, 1, 2, 1, 3}, {1, 2, 2, 4, 2, 4}, 2, 1, 1e-10);
  EXPECT_NEAR(o.x[0], 2.0 / 3, 1e-12);
  EXPECT_NEAR(o.x[1], 4.0 / 3, 1e-12);
  EXPECT_NEAR(o.x[2], 0.5, 1e-12);
  EXPECT_NEAR(o.x[3], 1.0, 1e-12);
  EXPECT_NEAR(o.rnorm[1], 2 * std::sqrt(1.0 / 6), 1e-12);
}

TEST_F(Lsq, H12OutsideRangeChangesNothing) {
  double u[3] = {3, 4, 0}, up = 7, c[3] = {1, 2, 3};
  h12(1, 2, 2, 3, u, 1, &up, c, 1, 1, 1);  // p >= l1
  h12(1, 1, 4, 3, u, 1, &up, c, 1, 1, 1);  // l1 > m
  h12(1, 0, 1, 3, u, 1, &up, c, 1, 1, 1);  // p < 1
  EXPECT_EQ(u[0], 3);
  EXPECT_EQ(up, 7);
  EXPECT_EQ(c[2], 3);
  // A constructed transformation maps (3, 4) to (-5, 0) and is orthogonal.
  double v[2] = {3, 4};
  h12(1, 1, 2, 2, u, 1, &up, v, 1, 1, 1);
  EXPECT_NEAR(u[0], -5, 1e-14);
  EXPECT_NEAR(v[0], -5, 1e-14);
  EXPECT_NEAR(v[1], 0, 1e-14);
}

TEST_F(Lsq, HftiLargeSystemIsFast) {
  // y = 1 + 2 x1 + ... + 20 x19 exactly, on 1e5 rows: the solution is known.
  const int m = 100000, n = 20;
  std::vector<double> a(static_cast<std::size_t>(m) * n), b(m);
  unsigned s = 12345;
  for (int i = 0; i < m; ++i) {
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      s = s * 1103515245u + 12345u;
      double v = j == 0 ? 1.0 : ((s >> 8) % 2001) / 1000.0 - 1.0;
      a[static_cast<std::size_t>(i) * n + j] = v;
      sum += (j + 1) * v;
    }
    b[i] = sum;
  }
  auto t0 = std::chrono::steady_clock::now();
  auto o = run_hfti(m, n, std::move(a), std::move(b), 1, 1, 1e-8);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(o.krank, n);
  for (int j = 0; j < n; ++j) EXPECT_NEAR(o.x[j], j + 1.0, 1e-9);
  EXPECT_LT(secs, 5.0);  // about 0.1 s on the development machine
  RecordProperty("seconds", std::to_string(secs));
}

struct WnOut {
  int code;
  std::vector<double> x;
  double rnorm;
};

WnOut run_wnnls(std::vector<double> w, int me, int ma, int n, int l) {
  WnOut o{0, std::vector<double>(n, -99.0), -99.0};
  o.code = wnnls(w.data(), n + 1, me, ma, n, l, o.x.data(), &o.rnorm);
  return o;
}

TEST_F(Lsq, WnnlsTable) {
  const std::vector<double> A6 = {1, 2, 0, 1, 2, -1, 1, 0, 0, 1, 3, -1,
                                  1, 1, 1, 1, 3, 0, -2, 1, -1, 2, 1, 2};
  auto with_rhs = [&](const std::vector<double>& eq, const std::vector<double>& b) {
    std::vector<double> w = eq;
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 4; ++j) w.push_back(A6[i * 4 + j]);
      w.push_back(b[i]);
    }
    return w;
  };
  struct Case {
    const char* what;
    std::vector<double> w;
    int me, ma, n, l;
    std::vector<double> x;
    double rnorm;
  } cases[] = {
      // x = -1 with x >= 0: x = 0, residual 1.
      {"bound active", {1, -1}, 0, 1, 1, 0, {0}, 1.0},
      // l = n: ordinary least squares, x = -1.
      {"all free", {1, -1}, 0, 1, 1, 1, {-1}, 0.0},
      // Two equal free columns, rows x1 + x2 = 1, 2, 3: any x1 + x2 = 2 fits
      // (residual sqrt 2); the minimum-norm choice is (1, 1).
      {"dependent free columns", {1, 1, 1, 1, 1, 2, 1, 1, 3}, 0, 3, 2, 2, {1, 1}, std::sqrt(2.0)},
      // More free columns than rows: x1 + x2 = 2 with minimum norm (1, 1).
      {"wide free", {1, 1, 2}, 0, 1, 2, 2, {1, 1}, 0.0},
      // Wide and nonnegative: x1 - x2 = -2 gives (0, 2).
      {"wide nonnegative", {1, -1, -2}, 0, 1, 2, 0, {0, 2}, 0.0},
      // A free column that is zero in every row: it stays 0, x1 = mean 3.
      {"zero free column", {1, 0, 2, 1, 0, 4}, 0, 2, 2, 2, {3, 0}, std::sqrt(2.0)},
      // Equality x1 + x2 = 1, rows x1 = 2, x2 = 0: x = (1, 0), residual 1.
      {"equality", {1, 1, 1, 1, 0, 2, 0, 1, 0}, 1, 2, 2, 0, {1, 0}, 1.0},
      // Exact enumeration (header): b = (-4,1,2,-3,1,5), all x >= 0:
      // x = (0, 0, 15/31, 23/62), rnorm = 7.202150216562792.
      {"nnls 6x4", with_rhs({}, {-4, 1, 2, -3, 1, 5}), 0, 6, 4, 0,
       {0, 0, 15.0 / 31, 23.0 / 62}, 7.202150216562792},
      // b = (1,-3,2,0,-4,1): x = (0, 84/151, 87/151, 0), rnorm = 4.368005288306723.
      {"nnls 6x4 b2", with_rhs({}, {1, -3, 2, 0, -4, 1}), 0, 6, 4, 0,
       {0, 84.0 / 151, 87.0 / 151, 0}, 4.368005288306723},
      // Same rows, equality x1+x2+x3+x4 = 3, x1 free:
      // x = (7/55, 0, 68/55, 18/11), rnorm = 8.483138355799484.
      {"equality and free", with_rhs({1, 1, 1, 1, 3}, {-4, 1, 2, -3, 1, 5}), 1, 6, 4, 1,
       {7.0 / 55, 0, 68.0 / 55, 18.0 / 11}, 8.483138355799484},
  };
  for (auto& c : cases) {
    auto o = run_wnnls(c.w, c.me, c.ma, c.n, c.l);
    EXPECT_EQ(o.code, 0) << c.what;
    for (int j = 0; j < c.n; ++j) EXPECT_NEAR(o.x[j], c.x[j], 1e-9) << c.what << " x" << j + 1;
    EXPECT_NEAR(o.rnorm, c.rnorm, 1e-9) << c.what;
  }
}

TEST_F(Lsq, WnnlsEmptyLeavesOutputs) {
  std::vector<double> w = {1, 1};
  double x = 5, rn = 6;
  EXPECT_EQ(wnnls(w.data(), 2, 0, 0, 1, 0, &x, &rn), 0);
  EXPECT_EQ(wnnls(w.data(), 2, 0, 1, 0, 0, &x, &rn), 0);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(rn, 6);
}

TEST_F(Lsq, WnlRotmgZeroesSecondComponent) {
  // The weighted pair (sqrt(d1) x1, sqrt(d2) y1) keeps its length and the
  // second component becomes 0, for either branch and for rescaled weights.
  struct Case { double d1, d2, x1, y1; } cases[] = {
      {1, 1, 3, 1}, {1, 1, 1, 3}, {1e-9, 2, 1, 1}, {1e40, 1, 1e-3, 2}, {2, 3, -1, 0.5}};
  for (auto& c : cases) {
    double d1 = c.d1, d2 = c.d2, x1 = c.x1, p[5];
    wnl_rotmg(&d1, &d2, &x1, c.y1, p);
    double xv = c.x1, yv = c.y1;
    wnl_rotm(1, &xv, &yv, p);
    EXPECT_NEAR(yv, 0.0, 1e-12 * std::fabs(c.y1));
    EXPECT_NEAR(xv / x1, 1.0, 1e-12);
    double before = c.d1 * c.x1 * c.x1 + c.d2 * c.y1 * c.y1;
    EXPECT_NEAR(d1 * x1 * x1 / before, 1.0, 1e-12);
  }
  double d1 = 1, d2 = 1, x1 = 1, p[5];
  wnl_rotmg(&d1, &d2, &x1, 0.0, p);
  EXPECT_EQ(p[0], -2.0);
}

struct LseiOut {
  int code;
  std::vector<double> x, w;
  double rnorme, rnorml;
  int lsirank, kranke;
};

LseiOut run_lsei(std::vector<double> w, int me, int ma, int mg, int n, int cov = 0) {
  LseiOut o{0, std::vector<double>(std::max(n, 1), -99.0), {}, -1, -1, -1, -1};
  o.code = lsei(w.data(), me, ma, mg, n, o.x.data(), cov, &o.rnorme, &o.rnorml, &o.lsirank,
                &o.kranke);
  o.w = w;
  return o;
}

TEST_F(Lsq, LseiTable) {
  struct Case {
    const char* what;
    std::vector<double> w;
    int me, ma, mg, n;
    int code;
    std::vector<double> x;
    double rnorme, rnorml;
    int kranke;
  } cases[] = {
      // x1 + x2 = 1 with rows x1 = 1, x2 = 1: (1/2, 1/2), residual sqrt(1/2).
      {"equality", {1, 1, 1, 1, 0, 1, 0, 1, 1}, 1, 2, 0, 2, 0, {0.5, 0.5}, 0, std::sqrt(0.5), 1},
      // x >= 1 for the row x = 0: x = 1, residual 1.
      {"inequality", {1, 0, 1, 1}, 0, 1, 1, 1, 0, {1}, 0, 1, 0},
      // Least-squares rows only: the fit of the straight line, b = (2/3, 1/2).
      {"ols", {1, 1, 1, 1, 2, 2, 1, 3, 2}, 0, 3, 0, 2, 0, {2.0 / 3, 0.5}, 0, std::sqrt(1.0 / 6),
       0},
      // More variables than rows: x1 + x2 = 2 alone, minimum norm (1, 1).
      {"wide", {1, 1, 2}, 0, 1, 0, 2, 0, {1, 1}, 0, 0, 0},
      // Identical equality rows x1 + x2 = 2 with x1 = 0 as a least-squares
      // row: rank 1, x = (0, 2).
      {"identical equalities", {1, 1, 2, 1, 1, 2, 1, 0, 0}, 2, 1, 0, 2, 0, {0, 2}, 0, 0, 1},
      // x1 = 1 and x1 = 2: contradictory, compromise 1.5, residual sqrt(1/2).
      {"contradictory", {1, 1, 1, 2}, 2, 0, 0, 1, -1, {1.5}, std::sqrt(0.5), 0, 1},
      // The equality x = 1 fixes x; the row x = 3 keeps its residual 2.
      {"no freedom, residual", {1, 1, 1, 3}, 1, 1, 0, 1, 0, {1}, 0, 2, 1},
      // Equality x = 0 leaves no freedom and violates x >= 1.
      {"no freedom", {1, 0, 1, 0, 1, 1}, 1, 1, 1, 1, -2, {0}, 0, 0, 1},
      // x = 0, x = 1 and x >= 2: both failures.
      {"both", {1, 0, 1, 1, 1, 2}, 2, 0, 1, 1, -3, {0.5}, std::sqrt(0.5), 0, 1},
      // Exact enumeration (header): E = (1 1 1 | 1); A rows (1 0 2 | 3),
      // (0 1 1 | 1), (2 1 0 | 2), (1 -1 1 | -1); G rows (1 0 0 | 1/2),
      // (0 1 -1 | 0): both inequalities active, x = (1/2, 1/4, 1/4),
      // rnorml = 2.6575364531836625.
      {"all kinds",
       {1, 1, 1, 1, 1, 0, 2, 3, 0, 1, 1, 1, 2, 1, 0, 2, 1, -1, 1, -1, 1, 0, 0, 0.5, 0, 1, -1, 0},
       1, 4, 2, 3, 0, {0.5, 0.25, 0.25}, 0, 2.6575364531836625, 1},
  };
  for (auto& c : cases) {
    auto o = run_lsei(c.w, c.me, c.ma, c.mg, c.n);
    EXPECT_EQ(o.code, c.code) << c.what;
    EXPECT_NEAR(o.rnorme, c.rnorme, 1e-9) << c.what;
    // x and rnorml are defined only for codes 0 and -1.
    if (c.code != 0 && c.code != -1) continue;
    for (int j = 0; j < c.n; ++j) EXPECT_NEAR(o.x[j], c.x[j], 1e-9) << c.what << " x" << j + 1;
    EXPECT_NEAR(o.rnorml, c.rnorml, 1e-9) << c.what;
    EXPECT_EQ(o.kranke, c.kranke) << c.what;
  }
}

TEST_F(Lsq, LseiCovariance) {
  // A = ((1,0),(0,1),(1,1)), b = (1,2,2): x = (2/3, 5/3), residuals
  // (-1/3, -1/3, 1/3), rnorml = sqrt(1/3); covariance s^2 (A'A)^-1 with
  // s^2 = (1/3)/(3-2): ((2/9, -1/9), (-1/9, 2/9)).
  auto o = run_lsei({1, 0, 1, 0, 1, 2, 1, 1, 2}, 0, 3, 0, 2, 1);
  EXPECT_EQ(o.code, 0);
  EXPECT_NEAR(o.x[0], 2.0 / 3, 1e-12);
  EXPECT_NEAR(o.x[1], 5.0 / 3, 1e-12);
  EXPECT_NEAR(o.rnorml, 0.57735026918962576, 1e-12);
  EXPECT_EQ(o.lsirank, 2);
  const double cv[4] = {2.0 / 9, -1.0 / 9, -1.0 / 9, 2.0 / 9};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(o.w[r * 3 + c], cv[r * 2 + c], 1e-12);
}

TEST_F(Lsq, LseiCovarianceRankDeficient) {
  // Two equal columns, b = (1, 2, 3): minimum-norm x = (1, 1), RSS 2 over
  // 3 - 1 degrees of freedom, so s^2 = 1; the covariance is s^2 (A'A)^+
  // with A'A = 3 (1 1; 1 1), whose pseudoinverse is (1 1; 1 1)/12.
  auto o = run_lsei({1, 1, 1, 1, 1, 2, 1, 1, 3}, 0, 3, 0, 2, 1);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.lsirank, 1);
  EXPECT_NEAR(o.x[0], 1.0, 1e-12);
  EXPECT_NEAR(o.x[1], 1.0, 1e-12);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(o.w[r * 3 + c], 1.0 / 12, 1e-12) << r << c;
}

TEST_F(Lsq, LseiCovarianceWithEquality) {
  // Fit y = a + b t to (0,1), (1,3), (2,4), (3,8) subject to a = 1 (the
  // equality row): b = sum t(y-1) / sum t^2 = (2+6+21)/14 = 29/14;
  // residuals (0, -1/14, -16/14, 11/14), RSS = 378/196 = 27/14; the
  // residual variance RSS/(4-1) = 9/14 and var(b) = (9/14)/14 = 9/196;
  // a is fixed, so its variance and covariance are 0.
  std::vector<double> w = {1, 0, 1, 1, 0, 1, 1, 1, 3, 1, 2, 4, 1, 3, 8};
  auto o = run_lsei(w, 1, 4, 0, 2, 1);
  EXPECT_EQ(o.code, 0);
  EXPECT_NEAR(o.x[0], 1.0, 1e-12);
  EXPECT_NEAR(o.x[1], 29.0 / 14, 1e-12);
  EXPECT_NEAR(o.rnorml, std::sqrt(27.0 / 14), 1e-12);
  EXPECT_NEAR(o.w[0], 0.0, 1e-12);
  EXPECT_NEAR(o.w[1], 0.0, 1e-12);
  EXPECT_NEAR(o.w[3], 0.0, 1e-12);
  EXPECT_NEAR(o.w[4], 9.0 / 196, 1e-12);
}

TEST_F(Lsq, LseiCovarianceThroughEqualityTransformation) {
  // x1 + x2 = 1 with rows (1 0 | 2), (0 1 | 0), (1 2 | 1), (2 1 | 3).  With
  // x2 = 1 - x1 the rows become d x1 = t, d = (1,-1,-1,1), t = (2,-1,-1,2):
  // x1 = 6/4 = 1.5, x2 = -0.5, residuals all -1/2, RSS 1, s^2 = 1/(4-1);
  // var(x1) = s^2/4 = 1/12 = var(x2), cov(x1, x2) = -1/12.
  auto o = run_lsei({1, 1, 1, 1, 0, 2, 0, 1, 0, 1, 2, 1, 2, 1, 3}, 1, 4, 0, 2, 1);
  EXPECT_EQ(o.code, 0);
  EXPECT_NEAR(o.x[0], 1.5, 1e-12);
  EXPECT_NEAR(o.x[1], -0.5, 1e-12);
  EXPECT_NEAR(o.rnorml, 1.0, 1e-12);
  const double cv[4] = {1.0 / 12, -1.0 / 12, -1.0 / 12, 1.0 / 12};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(o.w[r * 3 + c], cv[r * 2 + c], 1e-12) << r << c;
}

TEST_F(Lsq, LseiBoundOnUnestimableSplit) {
  // Equal columns 1 and 2 (s = x1 + x2), rows s = 1, x3 = 1, s + x3 = 1 and
  // the bound s >= 2: with s = 2 the rest is min (x3-1)^2 + (x3+1)^2, so
  // x3 = 0 and the residuals are (1, -1, 1), norm sqrt 3 (by hand).  The
  // bound lies in the estimable directions; the split of s must stay finite.
  auto o = run_lsei({1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 2}, 0, 3, 1, 3);
  EXPECT_EQ(o.code, 0);
  EXPECT_NEAR(o.x[0] + o.x[1], 2.0, 1e-9);
  EXPECT_NEAR(o.x[0], 1.0, 1e-9);
  EXPECT_NEAR(o.x[2], 0.0, 1e-9);
  EXPECT_NEAR(o.rnorml, std::sqrt(3.0), 1e-9);
}

TEST_F(Lsq, LseiInequalityImpliedByEqualities) {
  // x2 + x3 = 0 and x3 - x1 = -5 leave x = (t, 5-t, t-5); the inequality
  // -(x2 + x3) >= 0 then holds with equality for every t.  Least squares
  // over t by hand (fractions): t = 548/151, RSS = 114644/151.
  std::vector<double> w = {0, 2, 2, 0, -1, 0, 1, -5,
                           4, 3, -4, 2, 3, -2, 3, -5, 2, -3, -2, 3,
                           -3, 4, 0, -1, -1, -4, 1, 2, -2, -3, -3, -5,
                           0, -1, -1, 0};
  auto o = run_lsei(w, 2, 6, 1, 3);
  EXPECT_EQ(o.code, 0);
  const double t = 548.0 / 151;
  EXPECT_NEAR(o.x[0], t, 1e-9);
  EXPECT_NEAR(o.x[1], 5 - t, 1e-9);
  EXPECT_NEAR(o.x[2], t - 5, 1e-9);
  EXPECT_NEAR(o.rnorml, std::sqrt(114644.0 / 151), 1e-9);
  // The same equalities with -(x2 + x3) >= 1 cannot be met.
  w.back() = 1;
  EXPECT_EQ(run_lsei(w, 2, 6, 1, 3).code, -2);
}

TEST_F(Lsq, LseiRankDeficientWithBound) {
  // Two identical columns, rows x1 + x2 = 2 and x1 + x2 = 4, bound x1 >= 2:
  // any x with x1 + x2 = 3 minimises the residual (sqrt 2); x1 must be >= 2.
  auto o = run_lsei({1, 1, 2, 1, 1, 4, 1, 0, 2}, 0, 2, 1, 2);
  EXPECT_EQ(o.code, 0);
  EXPECT_GE(o.x[0], 2.0 - 1e-9);
  EXPECT_NEAR(o.x[0] + o.x[1], 3.0, 1e-9);
  EXPECT_NEAR(o.rnorml, std::sqrt(2.0), 1e-9);
  EXPECT_EQ(o.lsirank, 1);
}

TEST_F(Lsq, LseiEmptyAndBooks) {
  std::int64_t before = mem_current;
  double x = 7, re = 1, rl = 1;
  int lr = 1, kr = 1;
  std::vector<double> w = {1, 1};
  EXPECT_EQ(lsei(w.data(), 0, 0, 0, 1, &x, 0, &re, &rl, &lr, &kr), 0);
  EXPECT_EQ(lsei(w.data(), 0, 1, 0, 0, &x, 0, &re, &rl, &lr, &kr), 0);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(re, 0);
  EXPECT_EQ(rl, 0);
  EXPECT_EQ(lr, 0);
  EXPECT_EQ(kr, 0);
  run_lsei({1, 1, 1, 1, 1, 0, 2, 3, 0, 1, 1, 1, 2, 1, 0, 2, 1, -1, 1, -1, 1, 0, 0, 0.5, 0, 1, -1, 0},
           1, 4, 2, 3);
  EXPECT_EQ(mem_current, before);
}

TEST_F(Lsq, NonFiniteInputEnds) {
  // NaN or infinite data must end every routine (any result code).
  const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  for (double v : bad) {
    std::vector<double> w = {1, 1, 1, 1, 0, 2, 0, 1, 0, 1, 1, 3};
    w[1] = v;
    auto o = run_wnnls(w, 1, 3, 2, 0);
    (void)o;
    auto l = run_lsei({1, 1, 1, 1, 0, 2, 0, 1, v, 1, 1, 3, 1, 0, 0}, 1, 3, 1, 2, 1);
    (void)l;
    auto h = run_hfti(3, 2, {1, v, 1, 2, 1, 3}, {1, 2, 2}, 1, 2, 1e-10);
    (void)h;
    std::vector<double> s = {v, 1, 1, 2};
    la_sweep(2, s.data());
    double d1 = v, d2 = 1, x1 = 1, p[5];
    wnl_rotmg(&d1, &d2, &x1, 1.0, p);
    d1 = 1;
    d2 = 1;
    x1 = v;
    wnl_rotmg(&d1, &d2, &x1, 1.0, p);
  }
  SUCCEED();
}

TEST(LsqDeathTest, CovarianceWithTooFewRowsIsInternalError) {
  // Asking for the covariance of 2 variables from one row breaks the
  // caller's contract.
  auto call = [] {
    mach(0);
    std::vector<double> w = {1, 1, 2};
    double x[2], re, rl;
    int lr, kr;
    lsei(w.data(), 0, 1, 0, 2, x, 1, &re, &rl, &lr, &kr);
  };
  EXPECT_EXIT(call(), ::testing::ExitedWithCode(2), "ERROR 43");
}

TEST_F(Lsq, LpdpInfeasible) {
  // x >= 1 and -x >= 0 cannot both hold.
  std::vector<double> a = {1, 1, -1, 0};
  double x = 0, wn = 0;
  EXPECT_EQ(lpdp(a.data(), 2, 2, 1, 0, &x, &wn), -2);
  // x >= 1 alone: x = 1, ||x|| = 1.
  std::vector<double> b = {1, 1};
  EXPECT_EQ(lpdp(b.data(), 2, 1, 1, 0, &x, &wn), 0);
  EXPECT_NEAR(x, 1.0, 1e-12);
  EXPECT_NEAR(wn, 1.0, 1e-12);
}

}  // namespace
