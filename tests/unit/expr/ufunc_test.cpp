// User-defined functions: the definition compiler and its errors, the
// argument collection, value/gradient/Hessian in both output forms, the
// summation over cases (faked through the case constant, whose value is
// the case number), units of multilevel functions, outer products and
// per-case gradient rows, the parameter table.
#include "core/mem.h"
#include "core/params.h"
#include "core/pformat.h"
#include <cstdio>
#include "data/datamatrix.h"
#include "expr/deriv.h"
#include "expr/ufunc.h"
#include "expr_helpers.h"
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Def {
  int rc = 0;
  std::string out;
};

Def define(const std::string& text, int iv = 0) {
  expr_setup();
  testing::internal::CaptureStdout();
  int n5 = -1;
  Def d;
  d.rc = uf_define(text.c_str(), 1, &n5, iv);
  d.out = testing::internal::GetCapturedStdout();
  return d;
}

std::string sorted_args() {
  std::string s;
  for (int k = 0; k < uf_nargs; k++) {
    if (k) s += ",";
    s += uf_argname[uf_argsort[k]];
  }
  return s;
}

struct Cleanup {
  ~Cleanup() {
    uf_define(nullptr, 0, nullptr, 0);
    dv_alloc(0, 0, 0, 0, 0);
    dm_noc = 0;
  }
};

TEST(UfDefine, ArgumentsAndIntermediates) {
  struct Row {
    const char* text;
    const char* args;  // in alphabetical order
    int ninterm;
  };
  const Row rows[] = {
      {"a=b*x,fn=a+d", "b,d,x", 1},
      {"fn=pi*r*r", "r", 0},                 // pi is a known name
      {"fn=int(0,1,t*x)+exp(x)*rd", "x", 0},  // words before "(" and bare names
      {"fn=2e5*x+1.5E-3*y2", "x,y2", 0},     // exponents are part of the number
      {"x1*x+x", "x,x1", 0},                 // a bare expression as the last item
      {"u=zz,v=u*yy,fn=v+u", "yy,zz", 2},
      {"fn=a*b,con=a-b", "a,b", 0},
  };
  Cleanup c;
  for (const Row& r : rows) {
    Def d = define(r.text);
    EXPECT_EQ(d.rc, 0) << r.text << "\n" << d.out;
    EXPECT_EQ(sorted_args(), r.args) << r.text;
    EXPECT_EQ(uf_ninterm, r.ninterm) << r.text;
    EXPECT_EQ(uf_defined, 1);
    EXPECT_EQ(uf_state, 0);
  }
  EXPECT_EQ(uf_convalid, 1);
  Def d = define("a=b*x,fn=a+d");
  EXPECT_EQ(d.out, "\nFunction definition:\na       = b*x\nfn      = a+d\n");
  EXPECT_EQ(uf_namew, 1);
}

TEST(UfDefine, Errors) {
  struct Row {
    const char* text;
    const char* msg;
  };
  const Row rows[] = {
      {"a=b*x", "Error: need an fn=... expression.\n"},
      {"x+1,fn=x", "Syntax error: x+1\n"},
      {"con=x,fn=x",
       "\nError: using constraints requires previous function definition.\nSyntax error: con=x\n"},
      {"pi=3,fn=x", "Error: pi=3\nParameter is reserved, already used, or not allowed.\n"},
      {"a=1,a=2,fn=a", "Parameter is reserved, already used, or not allowed.\n"},
      {"fn=x,b=x*y", "Error: need an fn=... expression.\n"},
      {"fn=x)", "Error: definition must end with fn or con expression.\n"},
      {"fn=c1*x", "\nError: function may not contain ci references.\n"},
      {"fn=x*", "Syntax error ("},
      {"fn=x,con=y", "Syntax error ("},  // con= collects no arguments
      {"level(1=ID),fn1=x,fn=fn1", "Undefined variable name in level expression.\n"},
      {"level(1=ID,fn=x", "Syntax error: level(1=ID,fn=x\n"},
  };
  Cleanup c;
  for (const Row& r : rows) {
    Def d = define(r.text);
    EXPECT_EQ(d.rc, -1) << r.text;
    EXPECT_NE(d.out.find(r.msg), std::string::npos) << r.text << "\n" << d.out;
    EXPECT_EQ(uf_defined, 0);
    EXPECT_EQ(uf_nargs, 0);
    EXPECT_EQ(uf_ninterm, 0);
  }
}

TEST(UfDefine, LimitsAndMemory) {
  Cleanup c;
  expr_setup();
  std::int64_t before = mem_current;
  std::string t;
  for (int j = 0; j < 51; j++) t += "p" + std::to_string(j) + "=1,";
  t += "fn=1";
  Def d = define(t);
  EXPECT_EQ(d.rc, -1);
  EXPECT_NE(d.out.find("Error: exceeded max number of intermediate parameters.\n"), std::string::npos);
  EXPECT_EQ(mem_current, before);

  // 1001 arguments, spread over intermediates so that no expression is long.
  t.clear();
  for (int j = 0; j < 11; j++) {
    t += "q" + std::to_string(j) + "=";
    for (int k = 0; k < 91; k++) t += (k ? "+x" : "x") + std::to_string(j * 91 + k);
    t += ",";
  }
  t += "fn=1";
  d = define(t);
  EXPECT_EQ(d.rc, -1);
  EXPECT_NE(d.out.find("Error: exceeded max number of arguments.\n"), std::string::npos);
  EXPECT_EQ(mem_current, before);

  d = define("a=b*x,fn=a+d,con=b");
  EXPECT_EQ(d.rc, 0);
  EXPECT_GT(mem_current, before);
  uf_define(nullptr, 0, nullptr, 0);
  EXPECT_EQ(mem_current, before);
}

// f = (b x)^2 + d at b=2, d=1, x=3: f = 37; gradient (2 b x^2, 1, 2 b^2 x) =
// (36, 1, 24); Hessian bb = 2 x^2 = 18, xb = 4 b x = 24, xx = 2 b^2 = 8,
// the rest 0 (by hand).
TEST(UfEval, ValueGradientHessianForms) {
  Cleanup c;
  ASSERT_EQ(define("a=b*x,fn=a*a+d").rc, 0);
  ASSERT_EQ(dv_alloc(1, 2, 3, uf_ninterm, 0), 0);
  const double x[3] = {2, 1, 3};
  double f = 0, g[4] = {}, H[10] = {}, Hd[4] = {};
  ASSERT_EQ(uf_eval(&f, 3, x, 2, 1, g, H, H), 0);
  EXPECT_DOUBLE_EQ(f, 37);
  EXPECT_DOUBLE_EQ(g[1], 36);
  EXPECT_DOUBLE_EQ(g[2], 1);
  EXPECT_DOUBLE_EQ(g[3], 24);
  const double full[9] = {18, 0, 24, 0, 0, 0, 24, 0, 8};
  for (int k = 0; k < 9; k++) EXPECT_DOUBLE_EQ(H[k + 1], full[k]) << k;
  double L[4] = {};
  ASSERT_EQ(uf_eval(&f, 3, x, 2, 2, g, L, Hd), 0);
  EXPECT_DOUBLE_EQ(Hd[1], 18);
  EXPECT_DOUBLE_EQ(Hd[2], 0);
  EXPECT_DOUBLE_EQ(Hd[3], 8);
  EXPECT_DOUBLE_EQ(L[1], 0);   // (2,1)
  EXPECT_DOUBLE_EQ(L[2], 24);  // (3,1)
  EXPECT_DOUBLE_EQ(L[3], 0);   // (3,2)
  EXPECT_EQ(*uf_links.obj_case, 1);
}

// Sum over 3 cases of (case - a)^2, case = 1, 2, 3, at a = 1: 0 + 1 + 4 = 5;
// gradient -2 (0 + 1 + 2) = -6; Hessian 2 * 3 = 6; outer products
// 0 + 4 + 16 = 20 (by hand).
TEST(UfEval, SumOverCasesOuterProductsAndGradientRows) {
  Cleanup c;
  ASSERT_EQ(define("fn=(case-a)^2").rc, 0);
  uf_state = 1;
  dm_noc = 3;
  ASSERT_EQ(dv_alloc(1, 2, 1, uf_ninterm, 0), 0);
  const double x[1] = {1};
  double f = 0, g[2] = {}, H[2] = {};
  ASSERT_EQ(uf_eval(&f, 1, x, 2, 1, g, H, H), 0);
  EXPECT_DOUBLE_EQ(f, 5);
  EXPECT_DOUBLE_EQ(g[1], -6);
  EXPECT_DOUBLE_EQ(H[1], 6);
  EXPECT_EQ(*uf_links.obj_case, 3);

  UfLinks saved = uf_links;
  static int one = 1, rowc = 0;
  static double grad_rows[3 * 2 + 1];
  uf_links.ml_opg = &one;
  uf_links.obj_casegrad = &one;
  uf_links.obj_case = &rowc;
  uf_links.mpgrad = [](int* r, int* cc) -> double* {
    *r = 2;  // fewer rows than cases: the third is not stored
    *cc = 2;
    return grad_rows;
  };
  ASSERT_EQ(uf_eval(&f, 1, x, 2, 1, g, H, H), 0);
  uf_links = saved;
  EXPECT_DOUBLE_EQ(H[1], 20);
  EXPECT_DOUBLE_EQ(g[1], -6);
  EXPECT_EQ(rowc, 3);
  EXPECT_DOUBLE_EQ(grad_rows[0 * 2 + 1], 0);
  EXPECT_DOUBLE_EQ(grad_rows[1 * 2 + 1], -2);

  testing::internal::CaptureStdout();
  uf_report();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Function evaluation: sum over 3 data matrix cases.\n");
}

TEST(UfEval, FailingCaseStopsTheSum) {
  Cleanup c;
  ASSERT_EQ(define("fn=log(case-2)*a").rc, 0);
  uf_state = 1;
  dm_noc = 3;
  const double x[1] = {1};
  double f = 0;
  EXPECT_EQ(uf_eval(&f, 1, x, 0, 0, nullptr, nullptr, nullptr), 5);  // log(0) at case 2
}

// Levels faked through the level-variable accessor.
std::vector<double> lv_id, lv_g;
double fake_getval(int v, int cs) { return v == 0 ? lv_id[cs] : lv_g[cs]; }

TEST(UfUnit, OneLevel) {
  // IDs 1 1 2 2 2: fn1 = sum of case^2 per unit: 1 + 4 = 5 and 9 + 16 + 25
  // = 50; fn = fn1^2 summed: 25 + 2500 = 2525 (by hand).
  Cleanup c;
  ASSERT_EQ(define("fn1=(case-a)^2,fn=fn1*fn1").rc, 0);
  static int lvars[1] = {0};
  lv_id = {1, 1, 2, 2, 2};
  UfLinks saved = uf_links;
  uf_links.getval = fake_getval;
  uf_levelvar = lvars;
  uf_nlevel = 1;
  uf_intlevel[0] = 1;
  uf_state = 1;
  dm_noc = 5;
  const double x[1] = {0};
  double f = 0;
  EXPECT_EQ(uf_eval(&f, 1, x, 0, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_DOUBLE_EQ(f, 2525);
  EXPECT_EQ(*uf_links.obj_case, 2);
  testing::internal::CaptureStdout();
  uf_report();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Function evaluation: according to 1 level(s) in data matrix.\n"
            "Number of level 1 units: 2\n");
  uf_links = saved;
  uf_nlevel = 0;
}

TEST(UfUnit, TwoLevels) {
  // ID 1 1 1 2, G 1 1 2 1: level-2 units {1,2} {3} {4} (cases from 1) with
  // fn2 = 3, 3, 4; fn1 = sum of fn2^2 per ID: 18 and 16; total 34 (by hand).
  Cleanup c;
  ASSERT_EQ(define("fn2=case+a,fn1=fn2*fn2,fn=fn1").rc, 0);
  static int lvars[2] = {0, 1};
  lv_id = {1, 1, 1, 2};
  lv_g = {1, 1, 2, 1};
  UfLinks saved = uf_links;
  uf_links.getval = fake_getval;
  uf_levelvar = lvars;
  uf_nlevel = 2;
  uf_intlevel[0] = 2;
  uf_intlevel[1] = 1;
  uf_state = 1;
  dm_noc = 4;
  ASSERT_EQ(dv_alloc(1, 1, 1, uf_ninterm, 0), 0);
  const double x[1] = {0};
  double f = 0, g[2] = {};
  EXPECT_EQ(uf_eval(&f, 1, x, 1, 1, g, nullptr, nullptr), 0);
  EXPECT_DOUBLE_EQ(f, 34);
  // d/da: unit 1: 2*3*2 + 2*3*1 = 18; unit 2: 2*4*1 = 8.
  EXPECT_DOUBLE_EQ(g[1], 26);
  uf_links = saved;
  uf_nlevel = 0;
}

TEST(UfPartab, TableAndBoundingBox) {
  Cleanup c;
  ASSERT_EQ(define("a=b*x,fn=a+d").rc, 0);
  const double x[4] = {0, 1, 2, 3}, lo[4] = {0, 0, 0, 0}, hi[4] = {0, 5, 5, 2.5};
  testing::internal::CaptureStdout();
  EXPECT_EQ(uf_partab(3, x, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Idx  Parameter   Starting value\n"
            "  1  b            1.00000000e+00 \n"
            "  2  d            2.00000000e+00 \n"
            "  3  x            3.00000000e+00 \n\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(uf_partab(3, x, 1, lo, hi, 0), -1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Idx  Parameter   Starting value      Lower bound     Upper bound\n"),
            std::string::npos);
  EXPECT_NE(out.find("\n\nError in bounding box.\n"), std::string::npos);
  testing::internal::CaptureStdout();
  EXPECT_EQ(uf_partab(3, x, 1, lo, hi, 1), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Idx  Parameter       Lower bound     Upper bound\n"), std::string::npos);
}

// Ten parameters over 1e5 cases with second derivatives: the evaluation
// allocates nothing and stays well under a second.
TEST(UfEval, TenParametersOverManyCases) {
  Cleanup c;
  ASSERT_EQ(define("u=a+b*case/1000+c*d,fn=(u-e)^2+f*g+h*i*j*case/100000").rc, 0);
  ASSERT_EQ(uf_nargs, 10);
  uf_state = 1;
  dm_noc = 100000;
  ASSERT_EQ(dv_alloc(1, 2, 10, uf_ninterm, 0), 0);
  std::vector<double> x(10, 0.5), g(11), H(101);
  double f = 0;
  std::int64_t before = mem_current;
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(uf_eval(&f, 10, x.data(), 2, 1, g.data(), H.data(), H.data()), 0);
  double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(mem_current, before);
  // d f / d e = -2 sum (u - e) with u - e = 0.25 + 0.5 case/1000 - 0.5 + 0.5
  // = 0.25 + case/2000, case = 1 ... 1e5: -2 (0.25e5 + 1e5 (1e5 + 1)/4000).
  EXPECT_NEAR(g[5], -2.0 * (0.25e5 + 1e5 * (1e5 + 1) / 4000.0), 1e-6);
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(sec, 1.0);
#endif
  (void)sec;
}

}  // namespace

namespace {

// Interval sum over 3 cases of x*x for x in [1, 2] (case constants have no
// interval form): [3, 12]; gradient enclosure 3 [2, 4] = [6, 12] (by hand).
TEST(UfIeval, SumOverCases) {
  Cleanup c;
  ASSERT_EQ(define("fn=x*x", 1).rc, 0);
  uf_state = 1;
  dm_noc = 3;
  ASSERT_EQ(dv_alloc(1, 1, 1, uf_ninterm, 1), 0);
  const double lo[1] = {1}, hi[1] = {2};
  double flo = 0, fhi = 0, glo[1] = {}, ghi[1] = {};
  ASSERT_EQ(uf_ieval(&flo, &fhi, 1, lo, hi, 1, glo, ghi), 0);
  EXPECT_DOUBLE_EQ(flo, 3);
  EXPECT_DOUBLE_EQ(fhi, 12);
  EXPECT_DOUBLE_EQ(glo[0], 6);
  EXPECT_DOUBLE_EQ(ghi[0], 12);
}

TEST(UfResid, WritesOneLinePerCase) {
  Cleanup c;
  ASSERT_EQ(define("fn=log(case-1)*a").rc, 0);
  uf_state = 1;
  dm_noc = 2;
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  par.pres = 1;
  par.pres_fp = f;
  std::snprintf(par.pres_name, sizeof par.pres_name, "res.dat");
  pf_default(8, 3);
  const double x[2] = {0, 2};  // 1-based: a = 2
  testing::internal::CaptureStdout();
  EXPECT_EQ(uf_resid(1, x), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Residuals written to: res.dat\n");
  std::rewind(f);
  char buf[200] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  buf[n] = '\0';
  // log(0) fails in case 1; case 2 gives log(1) * 2 = 0.
  EXPECT_STREQ(buf, "     1 error\n     2    0.000 \n");
  par.pres = 0;
  par.pres_fp = nullptr;
  std::fclose(f);
  cmd_reset();
}

}  // namespace

namespace {

TEST(UfArgs, TokensAreSkippedWhole) {
  Cleanup c;
  ASSERT_EQ(define("fn=x").rc, 0);
  // Mab could be a matrix or namelist name: no argument ab; 2e5 and 1.5E-3
  // keep their exponents; #ff is a hex constant; exp( is an operator, t a
  // named term, x already an argument.
  EXPECT_EQ(uf_args("Mab+2e5*y+1.5E-3+#ff+exp(x)*t+Q_1z+cc"), 0);
  ASSERT_EQ(uf_nargs, 3);
  EXPECT_STREQ(uf_argname[1], "y");
  EXPECT_STREQ(uf_argname[2], "cc");
}

}  // namespace
