// The model callbacks of nlreg: a user function asked for analytical
// derivatives in orthogonal-distance mode reports its error and fails
// (the solver then fails with -9) instead of ending the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/msg.h"
#include "expr/deriv.h"
#include "expr/ufunc.h"
#include "numeric/odr.h"
#include "stats/nlreg.h"
#include "../expr/expr_helpers.h"
#include "../unit_state.h"

namespace {

// Ignores its arguments and fails at once, so the -9 expected from odr_drive does not depend on
// the data.
int failing_jac(int, int, int, const double*, const double*, double*, double*) { return -1; }
// Arrays count from 1 and xd holds m values per observation: with m = 1 the index is just i, and b
// = (1, 2) at x = 3 gives 7.
int line_fcn(int n, int, int m, const double* b, const double* xd, double* f) {
  for (int i = 1; i <= n; i++) f[i] = b[1] + b[2] * xd[(i - 1) * m + 1];
  return 0;
}

TEST(NlregCallbacks, OrthogonalJacobianOfUserFunctionFails) {
  Keep<int> level(silent, 0);
  expr_setup();
  testing::internal::CaptureStdout();
  ASSERT_EQ(uf_define("fn=a+b", 1, nullptr, 0), 0);
  testing::internal::GetCapturedStdout();
  // Element 0 is padding throughout: fjb has 2 * 2 derivatives by parameter plus one, fjd has 2 *
  // 1 by x plus one.
  std::vector<double> beta = {0, 1, 2}, xd = {0, 1, 2}, fjb(5), fjd(3);
  const int saved = odr_mode;
  odr_mode = 1;
  testing::internal::CaptureStdout();
  int rc = odr_jac(2, 2, 1, beta.data(), xd.data(), fjb.data(), fjd.data());
  std::string out = testing::internal::GetCapturedStdout();
  // The mode is a global, so it is put back before the checks.
  odr_mode = saved;
  uf_define(nullptr, 0, nullptr, 0);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out, "Error in odr_jac!\n");
}

TEST(NlregCallbacks, FailingJacobianGivesMinus9) {
  mach(0);
  const int saved_silent = silent;
  silent = 3;
  // odr_drive takes no function arguments; model and Jacobian reach it through these globals,
  // which must be set before the call.
  odr_fcnp = line_fcn;
  odr_jacp = failing_jac;
  odr_mode = 1;
  odr_anader = 1;
  odr_maxit = 50;
  odr_cycle = 1;
  const int n = 4, m = 1, np = 2;
  std::vector<double> X = {0, 1, 2, 3, 4}, Y = {0, 3, 5, 8, 9}, B = {0, 0, 0}, WE = {0, -1, 0, 0, 0};
  const double WD[2] = {0, -1};
  // One element more than the length passed to odr_drive, since index 0 is not counted.
  std::vector<double> work(static_cast<std::size_t>(odr_lwork(n, m, np)) + 1);
  std::vector<int> iwork(odr_liwork(np) + 1);
  odr_clear();
  int rc = odr_drive(n, m, np, X.data(), nullptr, 0, Y.data(), B.data(), nullptr, WD, 1,
                     WE.data(), 0, 0.0, 1e-8, 1e-10, work.data(), odr_lwork(n, m, np),
                     iwork.data(), odr_liwork(np));
  silent = saved_silent;
  odr_anader = 0;
  odr_mode = 0;
  EXPECT_EQ(rc, -9);
  EXPECT_EQ(odr_yhat, 0);
}

}  // namespace
