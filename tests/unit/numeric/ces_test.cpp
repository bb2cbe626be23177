// The CES minimiser's steps (modified and perturbed Cholesky factorisation,
// cubic roots and the choice of the tensor root) and its runs: a start at
// the minimum, one free parameter, maximum steps on a linear function,
// the cost of finite differences and the Hessian it leaves behind.
#include <gtest/gtest.h>

#include <cmath>

#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "numeric/minimize.h"

namespace {

// L L' of the lower triangle of a 3 x 3 factor (row stride 3, from 1).
double llt(const double* a, int i, int j) {
  double s = 0;
  for (int k = 1; k <= std::min(i, j); k++) s += a[(i - 1) * 3 + k] * a[(j - 1) * 3 + k];
  return s;
}

TEST(CesSteps, CubicRootsAndTensorRoot) {
  // (b - 1)(b - 2)(b - 3) = b^3 - 6b^2 + 11b - 6: D < 0, roots 1, 2, 3;
  // c4 > 0 with r2 >= 0 takes r1.
  double r[3];
  ces_cubic(1, -6, 11, -6, r);
  EXPECT_NEAR(r[0], 1, 1e-12);
  EXPECT_NEAR(r[1], 2, 1e-12);
  EXPECT_NEAR(r[2], 3, 1e-12);
  double beta = 0;
  ASSERT_TRUE(ces_beta(1, -6, 11, -6, &beta));
  EXPECT_NEAR(beta, 1, 1e-12);
  // (b - 2)^3: a triple root (Q = 0, R = 0).
  ces_cubic(1, -6, 12, -8, r);
  EXPECT_NEAR(r[0], 2, 1e-12);
  EXPECT_NEAR(r[2], 2, 1e-12);
  // b^3 + b + 2 = (b + 1)(b^2 - b + 2): one real root -1 (D > 0).
  ces_cubic(1, 0, 1, 2, r);
  EXPECT_NEAR(r[0], -1, 1e-12);
  EXPECT_NEAR(r[2], -1, 1e-12);
  // c4 < 0: -(b + 1)(b - 1)(b - 2) has r1 = -1 <= 0 <= r3 = 2: beta = r2.
  ASSERT_TRUE(ces_beta(-1, 2, 1, -2, &beta));
  EXPECT_NEAR(beta, 1, 1e-12);
  struct Q {
    double c3, c2, c1;
    bool exists;
    double beta;
  };
  // Quadratics c3 b^2 + c2 b + c1 (roots R1 <= R2) and the linear case,
  // worked by hand.
  const Q q[] = {{1, -3, 2, false, 0},   // R 1, 2; c3 > 0 takes R2, but R1 > 0
                 {1, 1, -2, true, 1},    // R -2, 1: R2
                 {-1, 3, -2, true, 1},   // R 1, 2; c3 < 0 takes R1
                 {-1, -3, -2, false, 0}, // R -2, -1; c3 < 0 but R2 < 0
                 {1, 0, 1, false, 0},    // no real roots
                 {0, 2, -4, true, 2},    // linear: -c1/c2
                 {0, -2, 4, false, 0}};  // c2 <= 0
  for (const Q& t : q) {
    SCOPED_TRACE(testing::Message() << t.c3 << " " << t.c2 << " " << t.c1);
    double b = 0;
    bool ok = ces_beta(0, t.c3, t.c2, t.c1, &b);
    EXPECT_EQ(ok, t.exists);
    if (ok) {
      EXPECT_NEAR(b, t.beta, 1e-12);
    }
  }
}

TEST(CesSteps, ModifiedCholesky) {
  mach(0);
  double e[4], g[4], sd[4];
  int piv[4];
  // Largest diagonal first at every step, Schur complements large: phase
  // one alone, no interchange, nothing added, the plain factor
  // [[3], [1, 2], [0.5, 0.5, 1]] of A = [[9, 3, 1.5], [3, 5, 1.5],
  // [1.5, 1.5, 1.5]] (by hand).
  double a[10] = {0, 9, 3, 1.5, 3, 5, 1.5, 1.5, 1.5, 1.5};
  EXPECT_FALSE(ces_modchol(a, 3, 3, e, g, piv));
  EXPECT_EQ(e[3], 0.0);
  EXPECT_NEAR(a[1], 3, 1e-14);
  EXPECT_NEAR(a[4], 1, 1e-14);
  EXPECT_NEAR(a[5], 2, 1e-14);
  EXPECT_NEAR(a[7], 0.5, 1e-14);
  EXPECT_NEAR(a[8], 0.5, 1e-14);
  EXPECT_NEAR(a[9], 1, 1e-14);
  // The upper triangle is untouched.
  EXPECT_EQ(a[2], 3.0);
  EXPECT_EQ(a[3], 1.5);
  EXPECT_EQ(a[6], 1.5);
  // A positive definite matrix whose largest diagonal element is last:
  // phase one interchanges, so the perturbed factorisation factors the
  // unpermuted matrix again with mu = 0.
  double b[10] = {0, 1, 0.5, 0, 0.5, 4, 1, 0, 1, 9};
  const double b0[10] = {0, 1, 0.5, 0, 0.5, 4, 1, 0, 1, 9};
  ces_pchol(b, 3, 3, e, g, piv, sd);
  for (int i = 1; i <= 3; i++)
    for (int j = 1; j <= i; j++) EXPECT_NEAR(llt(b, i, j), b0[(i - 1) * 3 + j], 1e-13) << i << j;
  // An indefinite matrix: L L' = A + mu I with mu > 0, the smallest
  // eigenvalue of A being -1 (A = [[1, 2, 0], [2, 1, 0], [0, 0, 3]],
  // eigenvalues -1, 3, 3).
  double c[10] = {0, 1, 2, 0, 2, 1, 0, 0, 0, 3};
  const double c0[10] = {0, 1, 2, 0, 2, 1, 0, 0, 0, 3};
  ces_pchol(c, 3, 3, e, g, piv, sd);
  double mu = llt(c, 1, 1) - 1;
  EXPECT_GT(mu, 1);
  for (int i = 1; i <= 3; i++)
    for (int j = 1; j <= i; j++)
      EXPECT_NEAR(llt(c, i, j), c0[(i - 1) * 3 + j] + (i == j ? mu : 0), 1e-12) << i << j;
}

// Test objectives.
int quad1(int) {  // (x - 2)^4 + (x - 2)^2, one parameter
  const double t = obj_x[1] - 2;
  obj_value += t * t * t * t + t * t;
  if (obj_grad) obj_g[1] += 4 * t * t * t + 2 * t;
  if (obj_sec) obj_hdiag[1] += 12 * t * t + 2;
  return min_clamp();
}
int linear(int) {  // a + b: constant slope, unbounded below
  obj_value += obj_x[1] + obj_x[2];
  if (obj_grad) {
    obj_g[1] += 1;
    obj_g[2] += 1;
  }
  return min_clamp();
}
int bowl(int) {  // (a - 1)^2 + 2 (b + 1)^2 + a b, minimum at (12/7, -10/7)
  const double a = obj_x[1], b = obj_x[2];
  obj_value += (a - 1) * (a - 1) + 2 * (b + 1) * (b + 1) + a * b;
  if (obj_grad) {
    obj_g[1] += 2 * (a - 1) + b;
    obj_g[2] += 4 * (b + 1) + a;
  }
  if (obj_sec) {
    obj_hdiag[1] += 2;
    obj_hdiag[2] += 4;
    obj_hlow[1] += 1;
  }
  return min_clamp();
}

class Ces : public ::testing::Test {
 protected:
  int saved_silent = 0;
  int (*saved999)(int) = nullptr;
  void SetUp() override {
    mach(0);
    saved_silent = silent;
    silent = 3;
    cmd_reset();
    min_defaults();
    min_settings.ccov = 0;
    saved999 = min_setmodelfn(999, bowl);
  }
  void TearDown() override {
    min_setmodelfn(999, saved999);
    min_setup(0, 1, 0);
    cmd_reset();
    silent = saved_silent;
  }
  void run(int (*fn)(int), int n, int mina, int dopt, const double* x0) {
    min_setmodelfn(999, fn);
    min_settings.mina = mina;
    par.dopt = dopt;
    min_npar = n;
    min_adjust();
    ASSERT_EQ(min_setup(1, 1, 0), 0);
    for (int i = 1; i <= n; i++) min_x[i] = x0[i - 1];
    ASSERT_EQ(min_run(999, 1), 0);
  }
};

TEST_F(Ces, StartAtTheMinimum) {
  // The gradient vanishes at the start: iteration 0 ends with code 1.
  const double x0[2] = {12.0 / 7, -10.0 / 7};
  run(bowl, 2, 8, 2, x0);
  EXPECT_EQ(min_status, 0);
  EXPECT_EQ(min_niter, 0);
  EXPECT_EQ(min_nevals, 1);
}

TEST_F(Ces, QuadraticAndOneParameter) {
  // The bowl: a Newton step from any start is exact.
  for (int mina : {7, 8}) {
    const double x0[2] = {5, 5};
    run(bowl, 2, mina, 2, x0);
    EXPECT_EQ(min_status, 0);
    EXPECT_NEAR(min_x[1], 12.0 / 7, 1e-8);
    EXPECT_NEAR(min_x[2], -10.0 / 7, 1e-8);
    min_setup(0, 1, 0);
  }
  // One free parameter with tensor steps beta * s.
  for (int dopt : {0, 2}) {
    const double x0[1] = {10};
    min_defaults();
    min_settings.ccov = 0;
    run(quad1, 1, 8, dopt, x0);
    EXPECT_EQ(min_status, 0);
    EXPECT_NEAR(min_x[1], 2, 1e-5);
    min_setup(0, 1, 0);
  }
}

TEST_F(Ces, FiniteDifferencesCostAndHessian) {
  // dopt 0 on the bowl from (12/7 + 1, -10/7): the start costs 1 + n
  // evaluations, each iteration n(n+3)/2 = 5 for the second derivatives,
  // then its line search (one evaluation: the Newton step is accepted at
  // once) and n for the gradient; the end adds 5 for the final Hessian.
  const double x0[2] = {12.0 / 7 + 1, -10.0 / 7};
  run(bowl, 2, 7, 0, x0);
  EXPECT_EQ(min_status, 0);
  EXPECT_EQ(min_nevals, 3 + min_niter * (5 + 1 + 2) + 5);
  // The Hessian [[2, 1], [1, 4]] left in the packed arrays (dscal 1).
  EXPECT_NEAR(obj_hdiag[1], 2, 1e-4);
  EXPECT_NEAR(obj_hdiag[2], 4, 1e-4);
  EXPECT_NEAR(obj_hlow[1], 1, 1e-4);
}

TEST_F(Ces, MaximumStepsEndTheRun) {
  // On a + b every Newton step (Hessian 0, perturbed) is cut to the
  // maximum length 1000: five in a row end the run with code 5, status -2.
  const double x0[2] = {0, 0};
  run(linear, 2, 7, 1, x0);
  EXPECT_EQ(min_status, -2);
  EXPECT_EQ(min_niter, 5);
  EXPECT_LT(min_x[1] + min_x[2], -4000);
}

}  // namespace
