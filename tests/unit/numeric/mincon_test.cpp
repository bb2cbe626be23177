// Parameter constraints: parsing and echo of con= items, their errors,
// consistent starting values, the choice of the dependent parameters and
// the projection, a constrained run, and the lsecon/lsicon rows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "numeric/minimize.h"

namespace {

// (a - 1)^2 + (b - 2)^2 + c^2 over as many parameters as are set.
int bowl(int) {
  // The targets count from 0 and obj_x from 1, hence t[i - 1]. With three targets, min_npar may be
  // at most 3 here.
  const double t[3] = {1, 2, 0};
  for (int i = 1; i <= min_npar; i++) {
    double d = obj_x[i] - t[i - 1];
    // Adds to the shared sums instead of assigning, so they must be zero before the call. The
    // Hessian is 2 on the diagonal and the cross terms are zero, so obj_hlow is left alone.
    obj_value += d * d;
    if (obj_grad) obj_g[i] += 2 * d;
    if (obj_sec) obj_hdiag[i] += 2;
  }
  return min_clamp();
}

class MinCon : public ::testing::Test {
 protected:
  int saved_silent = 0;
  int (*saved999)(int) = nullptr;
  void SetUp() override {
    mach(0);
    saved_silent = silent;
    silent = 0;
    cmd_reset();
    min_defaults();
    par.dopt = -1;
    // The model table outlives the test, so the previous entry of slot 999 is kept for TearDown to
    // put back.
    saved999 = min_setmodelfn(999, bowl);
  }
  void TearDown() override {
    min_setmodelfn(999, saved999);
    con_free();
    min_setup(0, 1, 0);
    cmd_reset();
    silent = saved_silent;
  }
  // min_npar has to be set before min_adjust and min_setup run. Output is muted only meanwhile, so
  // the tests capture just what the constraint code prints.
  void setup(int n, int ncon) {
    min_npar = n;
    silent = 3;
    min_adjust();
    ASSERT_EQ(min_setup(1, 1, 0), 0);
    silent = 0;
    for (int i = 1; i <= n; i++) min_x[i] = 0;
    par.con_n = ncon;
  }
  // Rows lie one after another and both indices count from 1: with 3 parameters R(2, 1) is
  // con_R[4], and element 0 is unused.
  double R(int i, int j) { return con_R[static_cast<std::size_t>(i - 1) * min_npar + j]; }
};

TEST_F(MinCon, ParseAndEcho) {
  setup(3, 2);
  testing::internal::CaptureStdout();
  // The second item leaves out the star in 0.5b1 and names b1 three times, with -0.5, 1 and 1.
  // Adding them would give 1.5.
  int rc = con_parse("(con=-b1+b2=-1,con=2*b3-0.5b1+b1+b1=2)");
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(out, "Con: - 1 * b1 + 1 * b2 = -1\nCon: 2 * b3 - 0.5 * b1 + 1 * b1 + 1 * b1 = 2\n");
  EXPECT_EQ(con_nrow, 2);
  EXPECT_EQ(R(1, 1), -1.0);
  EXPECT_EQ(R(1, 2), 1.0);
  EXPECT_EQ(R(1, 3), 0.0);
  EXPECT_EQ(con_D[1], -1.0);
  // The last term naming b1 wins.
  EXPECT_EQ(R(2, 1), 1.0);
  EXPECT_EQ(R(2, 3), 2.0);
  EXPECT_EQ(con_D[2], 2.0);
}

TEST_F(MinCon, ParseErrors) {
  struct Case {
    const char* text;
    int ncon;
    int rc;
    const char* tail;
  };
  // Three parameters make b1 to b3 valid, so b4 and b0 test both ends of the range. The last case
  // has more con= items than the count given to setup, and the error names the surplus one.
  const Case cases[] = {
      {"(con=b1+b4=1)", 1, -2, "\nError: con=b1+b4=1\nError in parameter index.\n"},
      {"(con=b1+b0=1)", 1, -2, "\nError: con=b1+b0=1\nError in parameter index.\n"},
      {"(con=b1+x=1)", 1, -2, "\nError: con=b1+x=1\n"},
      {"(con=b1+b2)", 1, -2, "\nError: con=b1+b2\n"},
      {"(con=b1=1x)", 1, -2, "\nError: con=b1=1x\n"},
      {"(con=b1=1,con=b2=1)", 1, -2, "\nError: con=b2=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    setup(3, c.ncon);
    testing::internal::CaptureStdout();
    int rc = con_parse(c.text);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, c.rc);
    std::string tail(c.tail);
    // The sizes are unsigned: without this check a short output would wrap the offset in substr
    // and throw instead of failing with the text shown.
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    EXPECT_EQ(con_R.size(), 0u);  // freed
    min_setup(0, 1, 0);
  }
}

TEST_F(MinCon, ConsistentStartAndConstrainedRun) {
  // b1 + b2 = 1 from (0, 0): the least-length solution (1/2, 1/2) becomes
  // the start; b1 is dependent: b = (1/2, 1/2) + (-1, 1) f.  The bowl on
  // the line has its minimum where (a - 1) = (b - 2), i.e. (0, 1).
  setup(2, 1);
  testing::internal::CaptureStdout();
  int rc = con_check("(con=b1+b2=1)");
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(out,
            "Checking constraints.\nCon: 1 * b1 + 1 * b2 = 1\n\nNumber of constraints: 1\n"
            "Try to find consistent starting values.\nRank of constraints: 1\n");
  EXPECT_EQ(con_nind, 1);
  EXPECT_EQ(min_nfree, 1);
  EXPECT_NEAR(con_x0[1], 0.5, 1e-14);
  EXPECT_NEAR(con_x0[2], 0.5, 1e-14);
  EXPECT_EQ(con_zel(1, 1, 1), -1.0);
  EXPECT_EQ(con_zel(2, 1, 1), 1.0);
  // min_x now holds the free parameter f, measured from con_x0, so 0 means the consistent start.
  EXPECT_EQ(min_x[1], 0.0);
  silent = 3;
  // The run ends at f = 1/2 and min_x is then back in model parameters. The free Hessian is 2 *
  // (-1)^2 + 2 * 1^2 = 4, which gives the 1/4 below.
  ASSERT_EQ(min_run(999, 1), 0);
  EXPECT_EQ(min_status, 0);
  EXPECT_NEAR(min_x[1], 0, 1e-10);
  EXPECT_NEAR(min_x[2], 1, 1e-10);
  // Covariance of rank 1: Z (1/4) Z' = [[1, -1], [-1, 1]]/4.
  EXPECT_NEAR(obj_hdiag[1], 0.25, 1e-12);
  EXPECT_NEAR(obj_hlow[1], -0.25, 1e-12);
}

TEST_F(MinCon, StartThatSatisfiesTheConstraintsIsKept) {
  setup(3, 1);
  // b2 + b3 = -1 + 7 = 6 already holds, so no search for a start is expected.
  min_x[1] = 4;
  min_x[2] = -1;
  min_x[3] = 7;
  testing::internal::CaptureStdout();
  ASSERT_EQ(con_check("(con=b2+b3=6)"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Try to find"), std::string::npos);
  EXPECT_EQ(con_x0[1], 4.0);
  EXPECT_EQ(con_x0[2], -1.0);
  EXPECT_EQ(con_x0[3], 7.0);
  // b1's column is zero: the first parameter raising the rank is b2, which
  // trades places with b1.  Rows: b2 -> 1, b1 -> 2, b3 -> 3; b2 = 6 - b3.
  EXPECT_EQ(con_perm[1], 2);
  EXPECT_EQ(con_perm[2], 1);
  EXPECT_EQ(con_perm[3], 3);
  // The first index is the model parameter, the second the free one in permuted order (b1, then
  // b3), the third the number of free parameters, 3 - 1 = 2.
  EXPECT_EQ(con_zel(2, 1, 2), 0.0);
  EXPECT_EQ(con_zel(2, 2, 2), -1.0);
  EXPECT_EQ(con_zel(1, 1, 2), 1.0);
  EXPECT_EQ(con_zel(3, 2, 2), 1.0);
}

TEST_F(MinCon, CheckErrors) {
  struct Case {
    int n, ncon;
    const char* text;
    const char* tail;
  };
  // In turn: a second row that is twice the first, as many constraints as parameters, and a parse
  // error, which con_check returns as -1 although con_parse gives -2.
  const Case cases[] = {
      {3, 2, "(con=b1+b2=1,con=2*b1+2*b2=2)",
       "Rank of constraints: 1\nError: should be equal to number of constraints.\n"},
      {2, 2, "(con=b1=1,con=b2=1)",
       "Error: number of constraints should be less than number of parameters.\n"},
      {3, 1, "(con=b1+b7=1)", "Error in parameter index.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    setup(c.n, c.ncon);
    testing::internal::CaptureStdout();
    EXPECT_EQ(con_check(c.text), -1);
    std::string out = testing::internal::GetCapturedStdout();
    std::string tail(c.tail);
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    // After a failure no constraint stays in force and all n parameters count as free.
    EXPECT_EQ(con_nind, 0);
    EXPECT_EQ(min_nfree, c.n);
    min_setup(0, 1, 0);
  }
}

TEST_F(MinCon, LeastSquaresRows) {
  // Four rows of 3 coefficients plus the right side; indices 0..2 (b0 is
  // the first column).
  double m[16] = {};
  int neq = 0, nineq = 0;
  testing::internal::CaptureStdout();
  // Equalities fill the matrix from the top row and inequalities from the bottom, so the single
  // lsicon item lands in row 4, at m[12].
  int rc = con_lsparse("(lsecon=b0+2*b2=3,lsicon=-b1-0.5*b0=-1)", 0, 2, 4, 4, m, &neq, &nineq);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(neq, 1);
  EXPECT_EQ(nineq, 1);
  EXPECT_EQ(out, "LSECon: b0 + 2 b2 = 3 \nLSICon: - b1 -0.5 b0 = -1 \n");
  const double row1[4] = {1, 0, 2, 3}, row4[4] = {-0.5, -1, 0, -1};
  for (int j = 0; j < 4; j++) {
    EXPECT_EQ(m[j], row1[j]) << j;
    EXPECT_EQ(m[12 + j], row4[j]) << j;
  }
  testing::internal::CaptureStdout();
  // Index 3 lies outside 0..2 and gives -2; a keyword without its equals sign gives -1.
  EXPECT_EQ(con_lsparse("(lsecon=b3=1)", 0, 2, 4, 4, m, &neq, &nineq), -2);
  EXPECT_EQ(con_lsparse("(lsecon+b1=1)", 0, 2, 4, 4, m, &neq, &nineq), -1);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error in parameter index."), std::string::npos);
  EXPECT_NE(out.find("Syntax error."), std::string::npos);
}

}  // namespace
