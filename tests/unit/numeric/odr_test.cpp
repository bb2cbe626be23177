// The orthogonal distance regression solver on public data (the treated
// cases of Puromycin with the Michaelis-Menten function, cars with a
// straight line) against R and scipy.odr, and its status codes, weights,
// rank deficiency and iteration limit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/mach.h"
#include "core/msg.h"
#include "numeric/odr.h"

namespace {

// R: Puromycin[Puromycin$state == "treated", c("conc", "rate")].
const double puro_x[12] = {0.02, 0.02, 0.06, 0.06, 0.11, 0.11, 0.22, 0.22, 0.56, 0.56, 1.1, 1.1};
const double puro_y[12] = {76, 47, 97, 107, 123, 139, 159, 152, 191, 201, 207, 200};
// R: cars (speed, dist).
const double cars_x[50] = {4,  4,  7,  7,  8,  9,  10, 10, 10, 11, 11, 12, 12, 12, 12, 13, 13,
                           13, 13, 14, 14, 14, 14, 15, 15, 15, 16, 16, 17, 17, 17, 18, 18, 18,
                           18, 19, 19, 19, 20, 20, 20, 20, 20, 22, 23, 24, 24, 24, 24, 25};
const double cars_y[50] = {2,  10, 4,  22, 16, 10, 18, 26, 34,  17, 28, 14, 20, 24, 28, 26, 34,
                           34, 46, 26, 36, 60, 80, 20, 26, 54,  32, 40, 32, 40, 50, 42, 56, 76,
                           84, 36, 46, 68, 32, 48, 52, 56, 64,  66, 54, 70, 92, 93, 120, 85};

// Michaelis-Menten: f = b2 x / (b1 + x) (parameters k, vm).
int mm_fcn(int n, int, int m, const double* b, const double* xd, double* f) {
  for (int i = 1; i <= n; i++) {
    double x = xd[(i - 1) * m + 1];
    f[i] = b[2] * x / (b[1] + x);
  }
  return 0;
}
// Straight line b1 + b2 x, derivatives by both.
int line_fcn(int n, int, int m, const double* b, const double* xd, double* f) {
  for (int i = 1; i <= n; i++) f[i] = b[1] + b[2] * xd[(i - 1) * m + 1];
  return 0;
}
int line_jac(int n, int np, int m, const double* b, const double* xd, double* fjb, double* fjd) {
  for (int i = 1; i <= n; i++) {
    fjb[(i - 1) * np + 1] = 1.0;
    fjb[(i - 1) * np + 2] = xd[(i - 1) * m + 1];
    fjd[(i - 1) * m + 1] = b[2];
  }
  return 0;
}
// b1 x1 + b2 x2 without intercept (two identical columns make it rank
// deficient).
int two_fcn(int n, int, int m, const double* b, const double* xd, double* f) {
  for (int i = 1; i <= n; i++) f[i] = b[1] * xd[(i - 1) * m + 1] + b[2] * xd[(i - 1) * m + 2];
  return 0;
}
int two_jac(int n, int np, int m, const double*, const double* xd, double* fjb, double*) {
  for (int i = 1; i <= n; i++)
    for (int k = 1; k <= 2; k++) fjb[(i - 1) * np + k] = xd[(i - 1) * m + k];
  return 0;
}
int fail_fcn(int, int, int, const double*, const double*, double*) { return -1; }

struct Fit {
  int rc = 0;
  std::vector<double> b, work;
  double at(int off, int k) const { return work[static_cast<std::size_t>(off + k)]; }
};

class OdrTest : public ::testing::Test {
 protected:
  int saved_silent = 0;
  void SetUp() override {
    mach(0);
    saved_silent = silent;
    silent = 3;
    odr_mode = 0;
    odr_anader = 0;
    odr_maxit = 50;
    odr_cycle = 1;  // no table header
  }
  void TearDown() override { silent = saved_silent; }

  // Fits n cases of m inputs (x case by case from 0) with np parameters
  // from the starting values b0; weights we (nullptr: unweighted).
  Fit fit(int n, int m, int np, const double* x, const double* y, std::vector<double> b0,
          const double* we = nullptr, std::int64_t lwork_less = 0) {
    Fit r;
    std::vector<double> X(static_cast<std::size_t>(n) * m + 1), Y(n + 1), WE(n + 1, 0.0);
    for (int i = 0; i < n * m; i++) X[i + 1] = x[i];
    for (int i = 0; i < n; i++) Y[i + 1] = y[i];
    if (we)
      for (int i = 0; i < n; i++) WE[i + 1] = we[i];
    else
      WE[1] = -1.0;
    const double WD[2] = {0.0, -1.0};
    r.b.assign(b0.size() + 1, 0.0);
    for (std::size_t k = 0; k < b0.size(); k++) r.b[k + 1] = b0[k];
    const std::int64_t lwork = odr_lwork(n, m, np) - lwork_less;
    r.work.assign(static_cast<std::size_t>(odr_lwork(n, m, np)) + 1, 0.0);
    std::vector<int> iwork(odr_liwork(np) + 1);
    odr_clear();
    r.rc = odr_drive(n, m, np, X.data(), nullptr, 0, Y.data(), r.b.data(), nullptr, WD, 1,
                     WE.data(), 0, 0.0, 1e-8, 1e-10, r.work.data(), lwork, iwork.data(),
                     odr_liwork(np));
    return r;
  }
};

TEST_F(OdrTest, LeastSquaresMichaelisMentenAgainstR) {
  // R: nls(rate ~ Vm*conc/(K+conc), start = list(K = 0.1, Vm = 200)).
  odr_fcnp = mm_fcn;
  Fit r = fit(12, 1, 2, puro_x, puro_y, {0.1, 200});
  ASSERT_GT(r.rc, 0);
  EXPECT_NEAR(r.b[1], 0.0641211049258263, 1e-6 * 0.0641211049258263);
  EXPECT_NEAR(r.b[2], 212.683629732354, 1e-6 * 212.683629732354);
  ASSERT_GT(odr_sd, 0);
  EXPECT_NEAR(r.at(odr_sd, 1), 0.00828093053184306, 1e-5 * 0.00828093053184306);
  EXPECT_NEAR(r.at(odr_sd, 2), 6.94714884357902, 1e-5 * 6.94714884357902);
  // deviance(m) and deviance(m) / 10; fitted(m)[1].
  EXPECT_NEAR(odr_sums[0], 1195.44881448858, 1e-6 * 1195.44881448858);
  EXPECT_EQ(odr_sums[1], 0.0);
  EXPECT_NEAR(odr_sums[2], 119.544881448858, 1e-6 * 119.544881448858);
  EXPECT_EQ(odr_df, 10);
  EXPECT_NEAR(r.at(odr_yhat, 1), 50.5660570958709, 1e-6 * 50.5660570958709);
  // Least squares leaves x as it is; scipy.odr (fit_type=2) needs 6 iterations.
  EXPECT_EQ(r.at(odr_delta, 3), 0.06);
  EXPECT_LE(odr_niter, 6);
  // vcov(m)[1, 2] in the upper triangle.
  ASSERT_GT(odr_cov, 0);
  EXPECT_NEAR(r.at(odr_cov, 2), 0.0440143791931091, 1e-5 * 0.0440143791931091);
}

TEST_F(OdrTest, OrthogonalMichaelisMentenAgainstScipy) {
  // scipy.odr: Model(f), beta0 = [0.1, 200], maxit 50, sstol 1e-8,
  // partol 1e-10, set_job(fit_type=0, deriv=0).  scipy's forward
  // differences take the step 10^(-digits/2 - 2), this solver 10^(-digits/2):
  // the two stopping points differ by up to 2e-6 in the estimates.
  odr_fcnp = mm_fcn;
  odr_mode = 1;
  Fit r = fit(12, 1, 2, puro_x, puro_y, {0.1, 200});
  ASSERT_GT(r.rc, 0);
  EXPECT_NEAR(r.b[1], 1.021890011096887e-01, 1e-5 * 1.021890011096887e-01);
  EXPECT_NEAR(r.b[2], 2.260076484933799e+02, 1e-5 * 2.260076484933799e+02);
  EXPECT_NEAR(r.at(odr_sd, 1), 0.03149704709722, 1e-4 * 0.03149704709722);
  EXPECT_NEAR(r.at(odr_sd, 2), 7.07774638089205, 1e-4 * 7.07774638089205);
  EXPECT_NEAR(odr_sums[0], 2.08463295597561e-04, 1e-5 * 2.08463295597561e-04);
  EXPECT_NEAR(odr_sums[1], 0.172699348018891, 1e-5 * 0.172699348018891);
  // r.y[0], r.xplus[0:2].
  EXPECT_NEAR(r.at(odr_yhat, 1), 75.99996739, 1e-6 * 76);
  EXPECT_NEAR(r.at(odr_delta, 1), 0.05177309, 1e-5 * 0.05177309);
  EXPECT_NEAR(r.at(odr_delta, 2), 0.0268306, 1e-5 * 0.0268306);
  EXPECT_LE(odr_niter, 8);
  EXPECT_EQ(odr_njac, 0);
}

TEST_F(OdrTest, StraightLineBothModes) {
  // Orthogonal distance with analytical derivatives from (0, 0): scipy.odr
  // with fjacb/fjacd, set_job(fit_type=0, deriv=3), 10 iterations.
  odr_fcnp = line_fcn;
  odr_jacp = line_jac;
  odr_anader = 1;
  odr_mode = 1;
  Fit r = fit(50, 1, 2, cars_x, cars_y, {0, 0});
  ASSERT_GT(r.rc, 0);
  EXPECT_NEAR(r.b[1], -48.703792430244086, 1e-8 * 48.7);
  EXPECT_NEAR(r.b[2], 5.953493014950915, 1e-8 * 5.95);
  EXPECT_NEAR(r.at(odr_sd, 1), 9.91567002152652, 1e-6 * 9.9);
  EXPECT_NEAR(r.at(odr_sd, 2), 0.620319032567, 1e-6 * 0.62);
  EXPECT_NEAR(odr_sums[0], 12.762004268347113, 1e-6 * 12.76);
  EXPECT_NEAR(odr_sums[1], 452.3251163073255, 1e-6 * 452.3);
  EXPECT_NEAR(odr_sums[2], 9.68931501199318, 1e-6 * 9.69);
  EXPECT_EQ(odr_niter, 10);
  // Least squares: R's lm(dist ~ speed), 2 iterations as scipy's fit_type=2.
  odr_mode = 0;
  r = fit(50, 1, 2, cars_x, cars_y, {0, 0});
  EXPECT_EQ(r.rc, 2);
  EXPECT_NEAR(r.b[1], -17.57909489051089, 1e-8 * 17.58);
  EXPECT_NEAR(r.b[2], 3.93240875912409, 1e-8 * 3.93);
  EXPECT_NEAR(r.at(odr_sd, 1), 6.758440169379234, 1e-6 * 6.76);
  EXPECT_NEAR(r.at(odr_sd, 2), 0.415512776657122, 1e-6 * 0.4155);
  EXPECT_EQ(odr_niter, 2);
  EXPECT_EQ(odr_df, 48);
  // One iteration: the least-squares step is taken, the limit reached,
  // and no standard errors are given.
  odr_maxit = 1;
  r = fit(50, 1, 2, cars_x, cars_y, {0, 0});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(odr_niter, 1);
  EXPECT_NEAR(r.b[1], -17.57909489051089, 1e-8 * 17.58);
  EXPECT_EQ(odr_sd, 0);
}

TEST_F(OdrTest, ExactFitStopsAtOnce) {
  // y = 1 + 2x exactly at the starting values: no iteration.
  const double x[4] = {1, 2, 3, 4}, y[4] = {3, 5, 7, 9};
  odr_fcnp = line_fcn;
  odr_mode = 1;
  Fit r = fit(4, 1, 2, x, y, {1, 2});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(odr_niter, 0);
  EXPECT_EQ(odr_sums[0], 0.0);
}

TEST_F(OdrTest, StatusCodes) {
  odr_fcnp = line_fcn;
  const double x[4] = {1, 2, 3, 4}, y[4] = {3, 5, 8, 9};
  // More parameters than cases; a work array one element short.
  EXPECT_EQ(fit(1, 1, 2, x, y, {0, 0}).rc, -2);
  EXPECT_EQ(fit(4, 1, 2, x, y, {0, 0}, nullptr, 1).rc, -3);
  // A negative weight after a nonnegative first one; fewer positive
  // weights than parameters.
  const double wneg[4] = {1, -1, 1, 1}, wfew[4] = {1, 0, 0, 0};
  EXPECT_EQ(fit(4, 1, 2, x, y, {0, 0}, wneg).rc, -5);
  EXPECT_EQ(fit(4, 1, 2, x, y, {0, 0}, wfew).rc, -1);
  // f cannot be evaluated at the start.
  odr_fcnp = fail_fcn;
  EXPECT_EQ(fit(4, 1, 2, x, y, {0, 0}).rc, -6);
}

TEST_F(OdrTest, CaseWeights) {
  // A weight of 0 drops the case from the degrees of freedom; a weight of
  // 2 counts a case four times: the same fit as the case given four times
  // (closed-form least squares of y on 1, x).
  odr_fcnp = line_fcn;
  odr_jacp = line_jac;
  odr_anader = 1;
  const double x[5] = {1, 2, 3, 4, 5}, y[5] = {1, 3, 2, 5, 4};
  const double w0[5] = {1, 1, 1, 1, 0};
  Fit r = fit(5, 1, 2, x, y, {0, 0}, w0);
  ASSERT_GT(r.rc, 0);
  EXPECT_EQ(odr_df, 2);
  // Cases 1-4: slope 1.1, intercept 0.0 (hand calculation).
  EXPECT_NEAR(r.b[1], 0.0, 1e-10);
  EXPECT_NEAR(r.b[2], 1.1, 1e-10);
  const double w2[5] = {1, 1, 1, 1, 2};
  const double x4[8] = {1, 2, 3, 4, 5, 5, 5, 5}, y4[8] = {1, 3, 2, 5, 4, 4, 4, 4};
  Fit a = fit(5, 1, 2, x, y, {0, 0}, w2);
  Fit b = fit(8, 1, 2, x4, y4, {0, 0});
  EXPECT_NEAR(a.b[1], b.b[1], 1e-10);
  EXPECT_NEAR(a.b[2], b.b[2], 1e-10);
}

TEST_F(OdrTest, IdenticalColumnsAreRankDeficient) {
  // y = 2 x with the same input twice: rank deficiency 1, the fit still
  // reaches the least-squares fit with one of them left at its start
  // (analytical derivatives: forward differences would tell the two
  // columns apart by their rounding).
  odr_fcnp = two_fcn;
  odr_jacp = two_jac;
  odr_anader = 1;
  const double x[8] = {1, 1, 2, 2, 3, 3, 4, 4.0}, y[4] = {2, 4.5, 6, 8};
  Fit r = fit(4, 2, 2, x, y, {0, 0});
  ASSERT_GE(r.rc, 0);
  EXPECT_EQ(odr_rankdef, 1);
  EXPECT_TRUE(r.b[1] == 0.0 || r.b[2] == 0.0);
  // Least squares of y on x through 0: sum xy / sum xx = 61/30.
  EXPECT_NEAR(r.b[1] + r.b[2], 61.0 / 30.0, 1e-6);
}

}  // namespace
