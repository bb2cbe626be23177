// The minimisation layer around the algorithms: packed sweep inversion,
// clamping, the objective interface, the driver's covariance pass and
// back-transformation, starting values and the settings adjustment.
// Reference values are worked out by hand (stated at each test).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "data/datamatrix.h"
#include "numeric/minimize.h"

namespace {

// Quadratic objective q(x) = 2(x1-1)^2 + (x1-1)(x2-2) + (x2-2)^2 + 3,
// Hessian [[4, 1], [1, 2]], inverse [[2, -1], [-1, 4]]/7.  sign -1 makes
// it a "log likelihood" with its maximum at (1, 2).
double q_sign = 1;
int q_calls = 0;
int quad(int) {
  q_calls++;
  const double a = obj_x[1] - 1, b = obj_x[2] - 2, s = q_sign;
  obj_value += s * (2 * a * a + a * b + b * b + 3);
  if (obj_grad) {
    obj_g[1] += s * (4 * a + b);
    obj_g[2] += s * (a + 2 * b);
  }
  if (obj_sec) {
    obj_hdiag[1] += s * 4;
    obj_hdiag[2] += s * 2;
    obj_hlow[1] += s * 1;
  }
  return min_clamp();
}

// A value-only objective (a + b - 1)^2 + (a - b)^2 for the value-only slots.
int valonly(int) {
  const double a = obj_x[1], b = obj_x[2];
  obj_value += (a + b - 1) * (a + b - 1) + (a - b) * (a - b);
  return min_clamp();
}

class MinDrv : public ::testing::Test {
 protected:
  int saved_silent = 0;
  int (*saved999)(int) = nullptr;
  void SetUp() override {
    mach(0);
    saved_silent = silent;
    silent = 3;
    cmd_reset();
    min_defaults();
    par.dopt = -1;
    saved999 = min_setmodelfn(999, quad);
    q_sign = 1;
    q_calls = 0;
  }
  void TearDown() override {
    min_setmodelfn(999, saved999);
    con_free();
    min_setup(0, 1, 0);
    cmd_reset();
    silent = saved_silent;
  }
  void setup(int n, int kind) {
    min_npar = n;
    min_adjust();
    ASSERT_EQ(min_setup(1, kind, 0), 0);
  }
};

TEST_F(MinDrv, SweepInvertsPackedMatrix) {
  // A = [[4, 2, -2], [2, 10, 4], [-2, 4, 9]]; inverse (Gauss-Jordan in
  // exact fractions, det 188) [[74, -26, 28], [-26, 32, -20], [28, -20, 36]] / 188.
  double d[4] = {0, 4, 10, 9}, t[4] = {0, 2, -2, 4};
  ASSERT_EQ(min_sweep(3, d, t), 3);
  EXPECT_NEAR(d[1], 74.0 / 188, 1e-14);
  EXPECT_NEAR(d[2], 32.0 / 188, 1e-14);
  EXPECT_NEAR(d[3], 36.0 / 188, 1e-14);
  EXPECT_NEAR(t[1], -26.0 / 188, 1e-14);
  EXPECT_NEAR(t[2], 28.0 / 188, 1e-14);
  EXPECT_NEAR(t[3], -20.0 / 188, 1e-14);
}

TEST_F(MinDrv, SweepZeroesDependentPivots) {
  // Row 2 = 2 row 1: rank 1; the first pivot inverts to 1, the second row
  // and column become 0.
  double d[3] = {0, 1, 4}, t[2] = {0, 2};
  EXPECT_EQ(min_sweep(2, d, t), 1);
  EXPECT_DOUBLE_EQ(d[1], 1.0);
  EXPECT_EQ(d[2], 0.0);
  EXPECT_EQ(t[1], 0.0);
  // Third column = first + second of [[2, 1], [1, 2]]: rank 2, the 2 x 2
  // inverse [[2, -1], [-1, 2]]/3 in the first block.
  double d3[4] = {0, 2, 2, 6}, t3[4] = {0, 1, 3, 3};
  EXPECT_EQ(min_sweep(3, d3, t3), 2);
  EXPECT_NEAR(d3[1], 2.0 / 3, 1e-12);
  EXPECT_NEAR(d3[2], 2.0 / 3, 1e-12);
  EXPECT_NEAR(t3[1], -1.0 / 3, 1e-12);
  EXPECT_EQ(d3[3], 0.0);
  EXPECT_EQ(t3[2], 0.0);
  EXPECT_EQ(t3[3], 0.0);
}

TEST_F(MinDrv, ClampBoundsEveryRequestedPart) {
  setup(2, 1);
  obj_func = obj_grad = obj_sec = 1;
  obj_value = std::numeric_limits<double>::quiet_NaN();
  obj_g[1] = std::numeric_limits<double>::infinity();
  obj_g[2] = 1;
  obj_hdiag[1] = obj_hdiag[2] = 0;
  obj_hlow[1] = -1e40;
  numprob[2] = 0;
  EXPECT_EQ(min_clamp(), 1);
  EXPECT_EQ(obj_value, min_clamplo);
  EXPECT_EQ(obj_g[1], min_clamphi);
  EXPECT_EQ(obj_g[2], 1.0);
  EXPECT_EQ(obj_hlow[1], min_clamplo);
  EXPECT_EQ(numprob[2], 1);
  EXPECT_EQ(min_clamp(), 1);  // a value equal to a bound counts again
  obj_value = 0;
  obj_g[1] = 0;
  obj_hlow[1] = 0;
  EXPECT_EQ(min_clamp(), 0);
  EXPECT_EQ(numprob[2], 2);
}

TEST_F(MinDrv, EvalClearsOnlyWhatIsRequested) {
  setup(2, 1);
  min_settings.dscal = -2;
  double x[3] = {0, 0, 0};
  int err = 0;
  min_firstflag = 1;
  ASSERT_EQ(min_eval(x, 999, 2, 1, &err), 0);
  // q(0, 0) = 2 + 2 + 4 + 3 = 11, scaled by -2; gradient (-6, -5) scaled.
  EXPECT_DOUBLE_EQ(obj_value, -22);
  EXPECT_DOUBLE_EQ(min_fstart, 11);  // unscaled, first success
  EXPECT_DOUBLE_EQ(obj_g[1], 12);
  EXPECT_DOUBLE_EQ(obj_hdiag[1], -8);
  x[1] = 1;
  x[2] = 2;
  ASSERT_EQ(min_eval(x, 999, 0, 0, &err), 0);
  EXPECT_DOUBLE_EQ(obj_value, 3);
  EXPECT_DOUBLE_EQ(obj_g[1], 12);      // untouched by a value request
  EXPECT_DOUBLE_EQ(obj_hlow[1], -2);
  EXPECT_DOUBLE_EQ(min_fstart, 11);
  EXPECT_EQ(min_nevals, 2);
  EXPECT_EQ(min_ngrad, 1);
  EXPECT_EQ(min_nhess, 1);
  EXPECT_NE(min_eval(x, 17, 0, 1, &err), 0);
  EXPECT_EQ(err, 1);
}

TEST_F(MinDrv, UnknownModelEndsTheRunNotTheProgram) {
  setup(2, 1);
  EXPECT_EQ(min_run(17, 1), 1);
  EXPECT_EQ(min_status, -7);
  EXPECT_EQ(min_nevals, 0);
}

// An objective whose scratch vector cannot be had: it fails without a word,
// as the likelihoods do when a risk set does not fit.
int nomem_obj(int) {
  BookedVec<double> v;
  if (!v.resize(static_cast<std::size_t>(1) << 60)) return 1;
  return 0;
}
int fail_obj(int) { return 1; }
// Evaluates at the start, then runs out of memory at every trial point.
int nomem_calls = 0;
int trial_nomem_obj(int r) { return nomem_calls++ == 0 ? quad(r) : nomem_obj(r); }

TEST_F(MinDrv, MemoryFailureInTheObjectiveIsReportedAsSuch) {
  struct Case {
    int (*fn)(int);
    const char* text;
  };
  const Case cases[] = {{nomem_obj, "\nInsufficient memory.\n"},
                        {trial_nomem_obj, "\nInsufficient memory.\n"},
                        {fail_obj, "\nError in function evaluation.\nCannot continue.\n"}};
  for (const Case& c : cases) {
    nomem_calls = 0;
    min_setmodelfn(999, c.fn);
    setup(2, 1);
    silent = 0;
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    EXPECT_NE(min_run(999, 1), 0);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    silent = 3;
    EXPECT_EQ(min_status, -7);
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    EXPECT_EQ(out.find("Insufficient memory.\nInsufficient"), std::string::npos) << out;
    min_setup(0, 1, 0);
  }
}

TEST_F(MinDrv, CovarianceByKind) {
  struct Case {
    int kind, ccov;
    double sign, f11, f22, f21;
  };
  // Newton on q: the inverse Hessian [[2, -1], [-1, 4]]/7 for kind 1; the
  // inverse negative Hessian of -q for kind 0; the outer product of one
  // "case" gradient (zero at the optimum) is singular: status -1.
  const Case cases[] = {{1, 2, 1, 2.0 / 7, 4.0 / 7, -1.0 / 7},
                        {0, 2, -1, 2.0 / 7, 4.0 / 7, -1.0 / 7}};
  for (const Case& c : cases) {
    min_defaults();
    min_settings.ccov = c.ccov;
    q_sign = c.sign;
    setup(2, c.kind);
    min_x[1] = 0;
    min_x[2] = 0;
    ASSERT_EQ(min_run(999, c.kind), 0);
    EXPECT_EQ(min_status, 0);
    EXPECT_NEAR(min_x[1], 1, 1e-10);
    EXPECT_NEAR(min_x[2], 2, 1e-10);
    EXPECT_NEAR(min_ffinal, 3 * c.sign, 1e-12);
    EXPECT_NEAR(obj_hdiag[1], c.f11, 1e-12) << c.kind;
    EXPECT_NEAR(obj_hdiag[2], c.f22, 1e-12);
    EXPECT_NEAR(obj_hlow[1], c.f21, 1e-12);
    min_setup(0, c.kind, 0);
  }
}

TEST_F(MinDrv, RegressionScalesCovariance) {
  // freg: inverse Hessian times 2 F / df, F = 3, df = 10 - 2.
  const int saved_noc = dm_noc;
  dm_noc = 10;
  setup(2, 2);
  min_x[1] = min_x[2] = 0;
  ASSERT_EQ(min_run(999, 2), 0);
  EXPECT_NEAR(obj_hdiag[1], 2.0 / 7 * 6 / 8, 1e-12);
  EXPECT_NEAR(obj_hlow[1], -1.0 / 7 * 6 / 8, 1e-12);
  dm_noc = saved_noc;
}

TEST_F(MinDrv, NoIterationsEvaluatesOnce) {
  min_settings.mxit = 0;
  min_settings.mxit_set = 1;
  setup(2, 1);
  min_x[1] = min_x[2] = 0;
  min_ffinal = 99;
  ASSERT_EQ(min_run(999, 1), 0);
  EXPECT_EQ(min_status, 2);
  EXPECT_EQ(min_nevals, 1);
  EXPECT_EQ(min_ngrad, 0);
  EXPECT_DOUBLE_EQ(min_fstart, 11);
  EXPECT_DOUBLE_EQ(min_ffinal, 11);
}

TEST_F(MinDrv, ConstraintsMapToModelParameters) {
  // b1 + b2 = 1 with b1 dependent: b = (1, 0) + (-1, 1) f.  On q the free
  // objective is q(1 - f, f) = 2f^2 - 2f + 7: minimum at f = 1/2, free
  // Hessian 4, covariance Z (1/4) Z' = [[1, -1], [-1, 1]]/4.
  setup(2, 1);
  con_nind = 1;
  min_nfree = 1;
  min_nftri = 0;
  ASSERT_TRUE(con_x0.resize(3) && con_xmodel.resize(3) && con_Z.resize(3) && con_perm.resize(3));
  con_x0[1] = 1;
  con_x0[2] = 0;
  con_Z[1] = -1;
  con_Z[2] = 1;
  con_perm[1] = 1;
  con_perm[2] = 2;
  min_x[1] = 0;
  ASSERT_EQ(min_run(999, 1), 0);
  EXPECT_EQ(min_status, 0);
  EXPECT_NEAR(min_x[1], 0.5, 1e-10);
  EXPECT_NEAR(min_x[2], 0.5, 1e-10);
  EXPECT_NEAR(min_ffinal, 6.5, 1e-12);
  EXPECT_NEAR(obj_hdiag[1], 0.25, 1e-12);
  EXPECT_NEAR(obj_hdiag[2], 0.25, 1e-12);
  EXPECT_NEAR(obj_hlow[1], -0.25, 1e-12);
}

TEST_F(MinDrv, ValueOnlyModelWithoutFiniteDifferencesIsSingular) {
  int (*old)(int) = min_setmodelfn(53, valonly);
  min_settings.mina = 2;
  setup(2, 1);
  min_x[1] = min_x[2] = 0;
  ASSERT_EQ(min_run(53, 1), 0);
  // The simplex finds the minimum near (1/2, 1/2); the model has no
  // second derivatives, so the covariance matrix is singular.
  EXPECT_NEAR(min_x[1], 0.5, 1e-2);
  EXPECT_EQ(min_status, -1);
  min_setmodelfn(53, old);
}

TEST_F(MinDrv, ValueOnlyModelUsesTheFiniteDifferenceHessianOfCes) {
  // CES with finite differences (dopt=0) leaves the Hessian [[4, 0], [0, 4]]
  // of the value-only objective; its inverse is diag(1/4, 1/4).
  int (*old)(int) = min_setmodelfn(53, valonly);
  min_settings.mina = 7;
  par.dopt = 0;
  setup(2, 1);
  min_x[1] = min_x[2] = 0;
  ASSERT_EQ(min_run(53, 1), 0);
  EXPECT_EQ(min_status, 0);
  EXPECT_NEAR(min_x[1], 0.5, 1e-5);
  EXPECT_NEAR(min_x[2], 0.5, 1e-5);
  EXPECT_NEAR(obj_hdiag[1], 0.25, 1e-4);
  EXPECT_NEAR(obj_hdiag[2], 0.25, 1e-4);
  EXPECT_NEAR(obj_hlow[1], 0, 1e-4);
  min_setmodelfn(53, old);
}

TEST_F(MinDrv, StartingValuesFromFile) {
  const char* path = "mindrv_dsv.txt";
  std::FILE* f = std::fopen(path, "w");
  ASSERT_NE(f, nullptr);
  std::fputs("# starting values\n\n  1.5\n\t-2 -3 4\n", f);
  std::fclose(f);
  std::snprintf(par.dsv, sizeof par.dsv, "%s", path);
  par.dsv_set = 1;
  double x[5], lo[5], hi[5];
  ASSERT_EQ(min_start(4, x, 1, lo, hi), 0);
  EXPECT_EQ(ml_startgiven, 1);
  EXPECT_EQ(x[1], 1.5);
  EXPECT_EQ(lo[1], 0.5);
  EXPECT_EQ(hi[1], 2.5);
  EXPECT_EQ(x[2], -2);
  EXPECT_EQ(lo[2], -3);
  EXPECT_EQ(hi[2], 4);
  EXPECT_EQ(x[3], 0);
  EXPECT_EQ(lo[4], -1);
  f = std::fopen(path, "w");
  std::fputs("1\nabc\n", f);
  std::fclose(f);
  EXPECT_EQ(min_start(2, x, 0, nullptr, nullptr), -1);
  f = std::fopen(path, "w");
  std::fputs("# nothing\n\n", f);
  std::fclose(f);
  x[1] = 7;
  EXPECT_EQ(min_start(1, x, 0, nullptr, nullptr), 0);
  EXPECT_EQ(ml_startgiven, 0);
  EXPECT_EQ(x[1], 0);
  std::remove(path);
  std::snprintf(par.dsv, sizeof par.dsv, "%s", "no/such/file");
  EXPECT_EQ(min_start(1, x, 0, nullptr, nullptr), -1);
}

TEST_F(MinDrv, AdjustToAlgorithm) {
  struct Case {
    int mina, dopt, crit, mxit, ces;
  };
  const Case cases[] = {{1, -1, 5, 100, -1}, {2, -1, 4, 100, -1}, {3, -1, 1, 100, -1},
                        {4, -1, 1, 100, -1}, {5, -1, 1, 20, -1},  {7, 0, 6, 200, 0},
                        {8, 1, 6, 100, 1},   {7, 5, 6, 20, 2}};
  for (const Case& c : cases) {
    min_defaults();
    min_settings.mina = c.mina;
    par.dopt = c.dopt;
    min_adjust();
    EXPECT_EQ(min_settings.crit, c.crit) << c.mina;
    EXPECT_EQ(min_settings.mxit, c.mxit) << c.mina;
    EXPECT_EQ(min_settings.mxitl, 50);
    if (c.ces >= 0) {
      EXPECT_EQ(ces_dopt, c.ces);
    }
  }
}

}  // namespace
