// Minimisation algorithms 1 to 8 on test objectives plugged into the model
// table: Rosenbrock's function from (-1.2, 1) with every algorithm, the
// exact paths of the direct search and the simplex, the negative-curvature
// step of Newton (II), the packed Cholesky solve, the iteration tables and
// the work-storage check of conjugate gradients, and trial points that
// cannot be evaluated.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "numeric/minimize.h"

namespace {

// Rosenbrock's function 100 (b - a^2)^2 + (1 - a)^2 with its derivatives.
int rosen(int) {
  const double a = obj_x[1], b = obj_x[2], t = b - a * a;
  obj_value += 100 * t * t + (1 - a) * (1 - a);
  if (obj_grad) {
    obj_g[1] += -400 * a * t - 2 * (1 - a);
    obj_g[2] += 200 * t;
  }
  if (obj_sec) {
    obj_hdiag[1] += 1200 * a * a - 400 * b + 2;
    obj_hdiag[2] += 200;
    obj_hlow[1] += -400 * a;
  }
  return min_clamp();
}

// a^4 - 2a^2 + b^2/2: a saddle at (0, 0), minima -1 at (+-1, 0).
int saddle(int) {
  const double a = obj_x[1], b = obj_x[2];
  obj_value += a * a * a * a - 2 * a * a + b * b / 2;
  if (obj_grad) {
    obj_g[1] += 4 * a * a * a - 4 * a;
    obj_g[2] += b;
  }
  if (obj_sec) {
    obj_hdiag[1] += 12 * a * a - 4;
    obj_hdiag[2] += 1;
  }
  return min_clamp();
}

// e^a - 2a + e^b - 3b, walled off beyond a = 3 and b = 3: there it fails
// (walled_mode 1), delivers a value far too low with the overflow flag of
// exp raised (2), or a value beyond the clamp bound (3).
int walled_mode = 1;
int walled(int) {
  const double a = obj_x[1], b = obj_x[2];
  if (a > 3 || b > 3) {
    if (walled_mode == 1) return 1;
    if (walled_mode == 2) {
      numprob[1]++;
      obj_value += -1e30;
      return 0;
    }
    obj_value += -1e300;
    return min_clamp();
  }
  obj_value += std::exp(a) - 2 * a + std::exp(b) - 3 * b;
  if (obj_grad) {
    obj_g[1] += std::exp(a) - 2;
    obj_g[2] += std::exp(b) - 3;
  }
  if (obj_sec) {
    obj_hdiag[1] += std::exp(a);
    obj_hdiag[2] += std::exp(b);
  }
  return min_clamp();
}

class MinAlg : public ::testing::Test {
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
    par.dopt = -1;
    saved999 = min_setmodelfn(999, rosen);
  }
  void TearDown() override {
    min_setmodelfn(999, saved999);
    con_free();
    min_setup(0, 1, 0);
    cmd_reset();
    silent = saved_silent;
  }
  // Runs algorithm mina (CES option dopt) from x0 on model 999.
  void run(int mina, int dopt, double a0, double b0) {
    min_settings.mina = mina;
    par.dopt = dopt;
    min_npar = 2;
    min_adjust();
    ASSERT_EQ(min_setup(1, 1, 0), 0);
    min_x[1] = a0;
    min_x[2] = b0;
    ASSERT_EQ(min_run(999, 1), 0);
  }
};

TEST_F(MinAlg, RosenbrockWithEveryAlgorithm) {
  struct Case {
    int mina, dopt;
    double tols, tolv, tol;
  };
  // The direct search and the simplex stop on the step length and on the
  // variance of the simplex values; with their default tolerances they stop
  // short of 1e-3 (see the next tests), with tighter ones they reach it.
  // CES with finite differences stops on a scaled gradient of 1e-5, about
  // 2e-5 away along the valley.
  const Case cases[] = {{1, -1, 1e-6, 1e-10, 1e-3}, {2, -1, 1e-4, 1e-13, 1e-3},
                        {3, -1, 1e-4, 1e-10, 1e-5}, {4, -1, 1e-4, 1e-10, 1e-5},
                        {5, -1, 1e-4, 1e-10, 1e-5}, {6, -1, 1e-4, 1e-10, 1e-5},
                        {7, 0, 1e-4, 1e-10, 1e-4},  {7, 1, 1e-4, 1e-10, 1e-5},
                        {7, 2, 1e-4, 1e-10, 1e-5},  {8, 0, 1e-4, 1e-10, 1e-4},
                        {8, 1, 1e-4, 1e-10, 1e-5},  {8, 2, 1e-4, 1e-10, 1e-5}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mina=" + std::to_string(c.mina) + " dopt=" + std::to_string(c.dopt));
    min_defaults();
    min_settings.ccov = 0;
    min_settings.mxit = 500;
    min_settings.mxit_set = 1;
    min_settings.tols = c.tols;
    min_settings.tolv = c.tolv;
    run(c.mina, c.dopt, -1.2, 1);
    EXPECT_EQ(min_status, 0);
    EXPECT_NEAR(min_x[1], 1.0, c.tol);
    EXPECT_NEAR(min_x[2], 1.0, c.tol);
    min_setup(0, 1, 0);
  }
}

// Reference paths from a separate Python transcription of the two searches
// (same rules, default settings): the direct search ends after 15
// iterations and 330 evaluations at (0.99375, 0.987548828125) with
// f = 3.907203674340195e-05; the simplex after 16 iterations and 157
// evaluations at (1.000985150380683, 1.0019194536242757) with
// f = 1.2390282443804955e-06.
TEST_F(MinAlg, DirectSearchAndSimplexPaths) {
  min_settings.mxit = 500;
  min_settings.mxit_set = 1;
  run(1, -1, -1.2, 1);
  EXPECT_EQ(min_status, 0);
  EXPECT_EQ(min_niter, 15);
  EXPECT_EQ(min_nevals, 330);
  EXPECT_NEAR(min_x[1], 0.99375, 1e-12);
  EXPECT_NEAR(min_x[2], 0.987548828125, 1e-12);
  EXPECT_NEAR(min_ffinal, 3.907203674340195e-05, 1e-15);
  min_setup(0, 1, 0);
  min_defaults();
  min_settings.ccov = 0;
  min_settings.mxit = 500;
  min_settings.mxit_set = 1;
  run(2, -1, -1.2, 1);
  EXPECT_EQ(min_status, 0);
  EXPECT_EQ(min_niter, 16);
  EXPECT_EQ(min_nevals, 157);
  EXPECT_NEAR(min_x[1], 1.000985150380683, 1e-12);
  EXPECT_NEAR(min_x[2], 1.0019194536242757, 1e-12);
  EXPECT_NEAR(min_ffinal, 1.2390282443804955e-06, 1e-16);
  EXPECT_LE(min_fvar, 1e-10);
}

TEST_F(MinAlg, IterationLimits) {
  // Each algorithm stops with status 2 at its limit, the estimates standing.
  for (int mina : {1, 2, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE(mina);
    min_defaults();
    min_settings.ccov = 0;
    min_settings.mxit = 3;
    min_settings.mxit_set = 1;
    run(mina, 2, -1.2, 1);
    EXPECT_EQ(min_status, 2);
    EXPECT_EQ(min_niter, 3);
    EXPECT_TRUE(std::isfinite(min_x[1]) && std::isfinite(min_x[2]));
    min_setup(0, 1, 0);
  }
}

// Calls f(mode, mina, dopt) for the walled function in modes 1 and
// other_mode and every algorithm (the direct search and the simplex also
// without derivatives).
template <class F>
void for_walled(int other_mode, F f) {
  for (int mode : {1, other_mode}) {
    walled_mode = mode;
    min_setmodelfn(999, walled);
    for (int mina : {1, 2, 3, 4, 5, 6, 7, 8})
      for (int dopt : {0, 2}) {
        if (dopt == 0 && mina < 7) continue;
        SCOPED_TRACE(testing::Message() << "mode " << mode << " mina " << mina << " dopt " << dopt);
        f(mode, mina, dopt);
      }
  }
}

TEST_F(MinAlg, TrialPointsThatCannotBeEvaluatedShortenTheStep) {
  // e^a - 2a + e^b - 3b, minimum at (ln 2, ln 3), from (-5, -5): the first
  // steps of every algorithm overshoot into a > 3 or b > 3 (Newton's first
  // step is about 300 long), where the function fails or delivers a
  // clamped value far below the minimum.  Such a trial is worse than the
  // current point: every algorithm reaches the minimum, and the overflow
  // flags of the rejected trials are still counted.
  for_walled(2, [this](int mode, int mina, int dopt) {
    min_defaults();
    min_settings.ccov = 0;
    numprob_clear();
    run(mina, dopt, -5, -5);
    EXPECT_EQ(min_status, 0);
    const double tol = mina <= 2 ? 1e-3 : 1e-5;
    EXPECT_NEAR(min_x[1], std::log(2.0), tol);
    EXPECT_NEAR(min_x[2], std::log(3.0), tol);
    EXPECT_NEAR(min_fval, 5 - 2 * std::log(2.0) - 3 * std::log(3.0), 1e-6);
    if (mode == 2) {
      EXPECT_GE(numprob[1], 1);
    }
    min_setup(0, 1, 0);
  });
}

TEST_F(MinAlg, StartThatCannotBeEvaluatedEndsTheRun) {
  // The starting point must be accepted: a failure or a clamped value
  // there ends the run with the evaluation error, min_x at the start.
  for_walled(3, [](int, int mina, int dopt) {
    min_defaults();
    min_settings.ccov = 0;
    min_settings.mina = mina;
    par.dopt = dopt;
    min_npar = 2;
    min_adjust();
    ASSERT_EQ(min_setup(1, 1, 0), 0);
    min_x[1] = 4;
    min_x[2] = 0;
    EXPECT_GT(min_run(999, 1), 0);
    EXPECT_EQ(min_status, -7);
    EXPECT_EQ(min_x[1], 4);
    min_setup(0, 1, 0);
  });
}

TEST_F(MinAlg, NewtonTwoLeavesASaddleAlongNegativeCurvature) {
  // From (0, 1) the Hessian diag(-4, 1) is indefinite and the gradient
  // (0, 1) points at the saddle: Newton (I) takes the steepest-descent step
  // (alpha 1 reaches (0, 0), where the gradient vanishes) and stops there.
  // Newton (II) steps along the eigenvector (+-1, 0) of the eigenvalue -4:
  // alpha 1 gives (+-1, 0), f = -1, below f(0, 1) - 0.6.
  min_setmodelfn(999, saddle);
  numprob_clear();
  run(5, -1, 0, 1);
  EXPECT_EQ(min_status, 0);
  EXPECT_NEAR(min_x[1], 0, 1e-12);
  EXPECT_NEAR(min_x[2], 0, 1e-12);
  EXPECT_GE(numprob[4], 1);
  min_setup(0, 1, 0);
  min_defaults();
  min_settings.ccov = 0;
  run(6, -1, 0, 1);
  EXPECT_EQ(min_status, 0);
  EXPECT_NEAR(std::fabs(min_x[1]), 1, 1e-6);
  EXPECT_NEAR(min_x[2], 0, 1e-6);
  EXPECT_NEAR(min_ffinal, -1, 1e-10);
}

TEST_F(MinAlg, CholeskySolve) {
  // A = [[4, 2, -2], [2, 10, 4], [-2, 4, 9]] = L L' with L = [[2], [1, 3],
  // [-1, 5/3, sqrt(47)/3]]; g = (2, 1, 0): A d = -g gives
  // d = (-61, 10, -18)/94 (exact elimination in rational arithmetic).
  min_npar = 3;
  min_settings.mina = 5;
  min_adjust();
  ASSERT_EQ(min_setup(1, 1, 0), 0);
  obj_hdiag[1] = 4;
  obj_hdiag[2] = 10;
  obj_hdiag[3] = 9;
  obj_hlow[1] = 2;   // (2,1)
  obj_hlow[2] = -2;  // (3,1)
  obj_hlow[3] = 4;   // (3,2)
  obj_g[1] = 2;
  obj_g[2] = 1;
  obj_g[3] = 0;
  ASSERT_EQ(min_chol(1), 0);
  EXPECT_NEAR(obj_hdiag[3], std::sqrt(47.0) / 3, 1e-14);
  EXPECT_NEAR(obj_hlow[3], 5.0 / 3, 1e-14);
  EXPECT_NEAR(min_dir[1], -61.0 / 94, 1e-14);
  EXPECT_NEAR(min_dir[2], 10.0 / 94, 1e-14);
  EXPECT_NEAR(min_dir[3], -18.0 / 94, 1e-14);
  // An indefinite matrix fails at its second row.
  obj_hdiag[1] = 1;
  obj_hdiag[2] = 1;
  obj_hdiag[3] = 1;
  obj_hlow[1] = 2;
  obj_hlow[2] = 0;
  obj_hlow[3] = 0;
  EXPECT_EQ(min_chol(0), 2);
}

TEST_F(MinAlg, ConjugateGradientsNeedTheirWorkStorage) {
  min_settings.mina = 3;
  min_npar = 2;
  min_adjust();
  ASSERT_EQ(min_setup(1, 1, 0), 0);
  EXPECT_GE(min_hcap, 12);  // 5n + 2
  std::int64_t saved = min_hcap;
  min_hcap = 11;
  min_x[1] = -1.2;
  min_x[2] = 1;
  EXPECT_EQ(min_run(999, 1), -1);
  EXPECT_EQ(min_status, -6);
  min_hcap = saved;
}

TEST_F(MinAlg, IterationTables) {
  struct Case {
    int mina;
    const char* header;
    const char* first;
  };
  // Line 1 by hand: direct search after one iteration at step length 1;
  // the CG line reports f(-1.2, 1) = 24.2 and |g| = |(-215.6, -88)|.
  const Case cases[] = {
      {1, "  Iter    Function Value       Step Length     Par Change   FCall", "    1  "},
      {2, "  Iter    Function Value         Variance      Par Change   FCall", "    1  "},
      {3, "  Iter    Function Value     Norm of Gradient  Par Change   FCall",
       "    1   2.4200000000000e+01  2.3286768775e+02         --        1 (1,0)"},
      {5, "  Iter    Function Value     Norm of Gradient  Par Change   FCall",
       "    1   2.4200000000000e+01  2.3286768775e+02          --       1 (1,1)"},
      {8, "  Iter    Function Value     Norm of Gradient  Par Change   FCall",
       "    0   2.4200000000000e+01  2.3286768775e+02  0.0000e+00       1 (1,1)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mina);
    min_defaults();
    min_settings.ccov = 0;
    min_settings.mxit = 2;
    min_settings.mxit_set = 1;
    silent = 1;  // progress lines without the settings report
    testing::internal::CaptureStderr();
    run(c.mina, 2, -1.2, 1);
    std::string err = testing::internal::GetCapturedStderr();
    silent = 3;
    ASSERT_GE(err.size(), 2u);
    EXPECT_EQ(err.substr(0, 1), "\n");
    std::size_t e1 = err.find('\n', 1);
    EXPECT_EQ(err.substr(1, e1 - 1), c.header);
    std::string line = err.substr(e1 + 1, err.find('\n', e1 + 1) - e1 - 1);
    EXPECT_EQ(line.substr(0, std::string(c.first).size()), c.first) << line;
    min_setup(0, 1, 0);
  }
}

}  // namespace
