// Shared command routines: command echo, sel= selection and collectors,
// panel checks and tables, the parameter table, the weights line, and the
// text scanners.
#include "params_fixture.h"
#include "core/cmd.h"
#include "core/scan.h"
#include "core/shared.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Checks the routines that command handlers share after parsing. A typical test parses a command
// into par, calls one routine that works from par and the hooks, and compares the captured output
// and the returned arrays. SharedTest supplies five artificial cases whose values encode variable
// and case, so a wrong index shows in the number itself. The echo and scanner tests need no
// parameters and run without the fixture.
template <class F>
std::string capture(F f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

TEST(CmdEcho, InnerClosersDoNotCloseTheGroup) {
  char buf[64];
  char* saved = cmdbuf;
  // cmd_echo reads the global cmdbuf. It points to a local array here and must be set back before
  // the test returns.
  cmdbuf = buf;
  struct Row {
    const char* cmd;
    int mode;
    const char* out;
    int rc;
  };
  // Mode 0 shortens the parentheses, mode 2 the right-hand side as well, and mode 1 prints the
  // command in full. A group that is not closed is reported after the bare name, whereas text
  // behind a closed group is noticed only once "(...)" has been printed.
  const Row rows[] = {
      {"rate(v=A)=2", 0, "rate(...)=2\n", 0},
      {"rate(v=A)=2", 2, "rate(...)=...\n", 0},
      {"rate(v=A)=2", 1, "rate(v=A)=2\n", 0},
      {"data", 0, "data\n", 0},
      {"rate((v=A)", 0, "rate\nSyntax error.\n", -1},
      {"rate(a(b)", 0, "rate\nSyntax error.\n", -1},
      {"rate(a]", 0, "rate\nSyntax error.\n", -1},
      {"rate(a)x", 0, "rate(...)\nSyntax error.\n", -1},
      {"rate=", 2, "rate\nSyntax error.\n", -1},
  };
  for (const Row& r : rows) {
    std::strcpy(buf, r.cmd);
    int rc = 0;
    EXPECT_EQ(capture([&] { rc = cmd_echo(r.mode); }), r.out) << r.cmd << " " << r.mode;
    EXPECT_EQ(rc, r.rc) << r.cmd;
  }
  cmdbuf = saved;
}

TEST(Scan, Helpers) {
  struct Row {
    const char* (*fn)(const char*);
    const char* text;
    const char* rest;
  };
  // The third column is the text left unread. skip_group counts only its own kind of bracket, so
  // "(a[b)c]d)e" ends at the first ")", and an unclosed group runs to the end. skip_value protects
  // commas within () and <> but not within {}. skip_item0 stops at the first comma even inside
  // parentheses, where skip_item goes on. skip_defitem continues over "A,B" and stops at a comma
  // followed by a new name with "=".
  const Row rows[] = {
      {skip_blanks, " \t x", "x"},
      {skip_toblank, "ab c", " c"},
      {skip_word, "ab  \tc", "c"},
      {skip_int, "-12x", "x"},
      {skip_int, "+x", "x"},
      {skip_num, "1.5e-3,2", ",2"},
      {skip_value, "a(b,c),d", ",d"},
      {skip_value, "a<b,c>],x", "],x"},
      {skip_value, "{a,b}", ",b}"},
      {skip_group, "(a[b)c]d)e", "c]d)e"},
      {skip_group, "x(a)", "x(a)"},
      {skip_group, "(a(b)", ""},
      {skip_item, "f(a,b),c", ",c"},
      {skip_item, "[a)b],c)", ",c)"},
      {skip_item0, "f(a,b),c", ",b),c"},
      {skip_expr, "A<3,n=1", ",n=1"},
      {skip_expr, "f(a,b)>[c,d])", ")"},
      {skip_defitem, "xa(0,1)=A,B,x=1", ",x=1"},
      {skip_defitem, "xa(0,1)=1,n=2", ",n=2"},
      {skip_defitem, "xb(0)=A1,B", ""},
      {skip_defitem, "xc(1)", ""},
  };
  for (const Row& r : rows) EXPECT_STREQ(r.fn(r.text), r.rest) << r.text;
  EXPECT_EQ(line_content("  # x"), nullptr);
  EXPECT_EQ(line_content("  *x"), nullptr);
  EXPECT_EQ(line_content(" ;"), nullptr);
  EXPECT_EQ(line_content("   "), nullptr);
  EXPECT_STREQ(line_content("  x"), "x");
  // Only blanks are stripped at the front; a tab counts as content. line_hascontent below also
  // treats a tab as content, and unlike line_content it does not take "*" as the start of a
  // comment.
  EXPECT_STREQ(line_content("\tx"), "\tx");
  EXPECT_EQ(line_hascontent("  \t"), 1);
  EXPECT_EQ(line_hascontent("  *x"), 1);
  EXPECT_EQ(line_hascontent("  \r\n"), 0);
  EXPECT_EQ(line_hascontent(" #"), 0);
  char buf[121];
  std::string longname(130, 'n');
  // 130 characters are cut to 120, which with the terminating zero fill the buffer exactly. The
  // result is 1 for a copied name and 0 for an empty one.
  EXPECT_EQ(copy_name120(buf, longname.c_str()), 1);
  EXPECT_EQ(std::strlen(buf), 120u);
  EXPECT_EQ(copy_name120(buf, ""), 0);
}

// Five cases; variable v in case i holds 100 v + i, variable 9 is the
// condition (0 in case 1).
double fake_getval(int var, int cs) {
  if (var == 9) return cs == 1 ? 0.0 : 1.0;
  return 100.0 * var + cs;
}
int fake_ncases() { return 5; }
// sel= selects every case but case 2 and cannot evaluate case 4.
int fake_eval(int cs, int, const int*, const double*, int*, double* out) {
  // Cases count from 0 here but from 1 in messages, so this one is reported as case 5. Case 2 gets
  // 1e-9 instead of 0 to show that a value this close to zero does not select.
  if (cs == 4) return 12;
  *out = cs == 2 ? 1e-9 : 1.0;
  return 0;
}
int one_code = 1;
double one_val = 0;
int one_idx = 0;
// One entry of code is enough because fake_eval ignores it. The count must not be 0, which the
// parser reports as a syntax error.
int fake_compile(const char*, int, int* n, const int** c, const double** v, const int** i) {
  *n = 1;
  *c = &one_code;
  *v = &one_val;
  *i = &one_idx;
  return 0;
}

class SharedTest : public ParamsTest {
 protected:
  void SetUp() override {
    // The base has to run first, as it resets the hooks that are replaced below.
    ParamsTest::SetUp();
    install_fake_vars();
    par_hooks.getval = fake_getval;
    par_hooks.ncases = fake_ncases;
    par_hooks.eval = fake_eval;
    par_hooks.compile = fake_compile;
  }
};

TEST_F(SharedTest, SelectionAndCollectors) {
  double x[5], y[6], X[16];
  ASSERT_EQ(parse("(n=1)"), "");
  EXPECT_EQ(capture(sel_print), "");
  // Without sel= all five cases are taken, and the last value is 100 * 3 + 4.
  EXPECT_EQ(sel_get1(x, 3, -1, 1), 5);
  EXPECT_EQ(x[4], 304);
  ASSERT_EQ(parse("(sel=S>0)"), "");
  EXPECT_EQ(capture(sel_print), "Case selection: S>0\n");
  int n = 0;
  EXPECT_EQ(capture([&] { n = sel_get1(x, 3, -1, 1); }),
            "Error (12): can't evaluate sel expression in case 5 (ignored).\n"
            "Number of selected cases: 3\n");
  ASSERT_EQ(n, 3);
  EXPECT_EQ(x[0], 300);
  EXPECT_EQ(x[1], 301);
  EXPECT_EQ(x[2], 303);
  // Variable 9 as condition is 0 in case 1, which leaves cases 0 and 3.
  capture([&] { n = sel_get1(x, 3, 9, 0); });
  ASSERT_EQ(n, 2);
  EXPECT_EQ(x[1], 303);
  capture([&] { n = sel_get2(x, y, 1, 2, 0); });
  ASSERT_EQ(n, 3);
  EXPECT_EQ(x[2], 103);
  EXPECT_EQ(y[2], 203);
  ASSERT_EQ(parse("(sel=S>0,v=A,B,C)"), "");
  // The arrays are filled from index 1. Each row of X has three columns here, the constant 1
  // followed by B and C, so row 2 starts at X[4] and its value of C is X[6]. y takes the first
  // variable, A.
  capture([&] { n = sel_getv(X, y, 3, 0, 0); });
  ASSERT_EQ(n, 3);
  EXPECT_EQ(y[1], 0);
  EXPECT_EQ(y[3], 3);
  EXPECT_EQ(X[1], 1.0);
  EXPECT_EQ(X[2], 100);
  EXPECT_EQ(X[3], 200);
  EXPECT_EQ(X[3 + 3], 201);  // row 2 holds case 1
  // With 1 as fourth argument the constant is left out, and a row has just the two columns of B
  // and C.
  capture([&] { n = sel_getv(X, y, 2, 1, 0); });
  EXPECT_EQ(X[1], 100);
  EXPECT_EQ(X[2], 200);
  par_hooks.eval = [](int, int, const int*, const double*, int*, double* out) {
    *out = 0;
    return 0;
  };
  EXPECT_EQ(capture([&] { n = sel_get1(x, 3, -1, 1); }),
            "Number of selected cases: 0\nError: selection results in zero cases.\n");
  EXPECT_EQ(n, 0);
}

TEST_F(SharedTest, WaveChecksAndTables) {
  ASSERT_EQ(parse("(v=A,B,C,D,F,H,nw=2)"), "");
  // Six variables in two waves make three per wave: Y and two X, hence the result 3 and model_nx
  // 2. The list is ordered by wave, so A, B, C belong to the first and D, F, H to the second. Four
  // waves do not divide six, which gives 0 below.
  EXPECT_EQ(wave_check(0), 3);
  EXPECT_EQ(model_nx, 2);
  EXPECT_EQ(capture([] { wave_table(0); }),
            "Variables (2 waves)\n"
            "--------------------\n"
            "Y   : AGE    D      \n"
            "X1  : BB     F      \n"
            "X2  : COHORT H      \n");
  ASSERT_EQ(parse("(v=A,B,C,D,F,H,nw=4)"), "");
  EXPECT_EQ(capture([] { EXPECT_EQ(wave_check(0), 0); }),
            "Error: number of variables/waves is inconsistent.\n");
  ASSERT_EQ(parse("(v=A,B,C)"), "");
  EXPECT_EQ(capture([] { wave_table(2); }),
            "Variables\n\nYL  : AGE    \nYH  : BB     \nX1  : COHORT \n");
  ASSERT_EQ(parse("(v=A,B,(C),(D),nq=2)"), "");
  // The bracketed variables are the Z part: two of them with nq=2 give one Z with two rows. Three
  // cannot be divided by 2 and are refused.
  EXPECT_EQ(wave_check(1), 2);
  EXPECT_EQ(model_nz, 1);
  EXPECT_EQ(capture([] { wave_table(1); }),
            "Variables (cross-section)\n"
            "-----------------\n"
            "Y       : AGE    \n"
            "X1      : BB     \n"
            "Z1    1 : COHORT \n"
            "      2 : D      \n");
  ASSERT_EQ(parse("(v=A,B,(C),(D),(F),nq=2)"), "");
  EXPECT_EQ(capture([] { EXPECT_EQ(wave_check(1), 0); }),
            "Error: number of z-variables is inconsistent with nq=2.\n");
}

TEST_F(SharedTest, ParameterTableAndFile) {
  std::string f = tmpfile("ppar.dat");
  ASSERT_EQ(parse("(v=A,B,C,ppar=" + f + ")"), "");
  // Coefficients 1-based: an intercept without variance, then b/e = 2 and
  // -3 with 2 degrees of freedom.  For df = 2, 2F(t) - 1 = t / sqrt(2 + t^2):
  // 2/sqrt(6) = 0.81650, 3/sqrt(11) = 0.90453.
  double coef[4] = {0, 0.5, 1.0, -3.0};
  double var[4] = {0, 0, 0.25, 1.0};
  std::string out = capture([&] { EXPECT_EQ(par_table(3, coef, var, 0, 2, par.v.data(), 1), 0); });
  EXPECT_EQ(out,
            "\nIdx  Wave  Variable       Coeff      Error    Coeff/E  Signif\n"
            "-------------------------------------------------------------\n"
            "  1     -  Intercept     0.5000        ---        ---     ---\n"
            "  2     1  BB            1.0000     0.5000     2.0000  0.8165\n"
            "  3     1  COHORT       -3.0000     1.0000    -3.0000  0.9045\n"
            "\nParameter estimates written to: " + f + "\n");
  // The reset closes the parameter file, so its contents are complete before they are read.
  cmd_reset();
  std::ifstream in(f);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(),
            "  5.00000000000e-01 \n"
            "  1.00000000000e+00   5.00000000000e-01 \n"
            " -3.00000000000e+00   1.00000000000e+00 \n");
  std::remove(f.c_str());
  // One degree of freedom: 2F(t) - 1 = (2/pi) atan(t); atan(3) gives 0.79517.
  // A panel model adds the variable of the second wave.
  ASSERT_EQ(parse("(v=A,B,D,F,nw=2,ni=1)"), "");
  double c2[2] = {0, -3.0}, v2[2] = {0, 1.0};
  EXPECT_EQ(capture([&] { par_table(1, c2, v2, 1, 1, par.v.data(), 0); }),
            "\nIdx  Wave  Variable       Coeff      Error    Coeff/E  Signif\n"
            "-------------------------------------------------------------\n"
            "  1     1  BB           -3.0000     1.0000    -3.0000  0.7952\n"
            "        2  F        \n");
}

TEST_F(SharedTest, StudentTDistribution) {
  // 2F(1.7) - 1 for 5 degrees of freedom by midpoint integration of the t
  // density (200000 panels, Python): 0.8501232132.
  EXPECT_NEAR(2 * par_hooks.tdist(1.7, 5) - 1, 0.8501232132, 1e-9);
  // By symmetry F(-t) = 1 - F(t), which equals half of what 2F(t) - 1 leaves to 1.
  EXPECT_NEAR(par_hooks.tdist(-1.7, 5), (1 - 0.8501232132) / 2, 1e-9);
  EXPECT_NEAR(par_hooks.tdist(0, 4), 0.5, 1e-15);
}

TEST_F(SharedTest, WeightsLine) {
  EXPECT_EQ(capture(wgt_print), "");
  // Variable 2 is COHORT in the fake name table.
  par_hooks.wgtvar = [] { return 2; };
  EXPECT_EQ(capture(wgt_print), "Using case weights defined by: COHORT\n");
}

}  // namespace
