// Interval arithmetic: the inclusion functions themselves, and interval
// evaluation of expressions (value and gradient enclosures) checked to
// contain the point results over a grid of the box.
#include "expr/deriv.h"
#include "expr/interval.h"
#include "expr_helpers.h"
#include <cmath>
#include <vector>

namespace {

// Applies ie_op to [a] op [b] (or op [b] alone for one-operand selectors).
std::vector<double> op2(int sel, double al, double au, double bl, double bu, int* rc) {
  double s[4] = {al, au, bl, bu};
  int n = ie_op(sel, 4, s);
  *rc = n;
  return n == 2 ? std::vector<double>{s[0], s[1]} : std::vector<double>{s[2], s[3]};
}

}  // namespace

TEST(Interval, Operations) {
  expr_setup();
  struct Case { int sel; double al, au, bl, bu; int n; double lo, hi; };
  const double e = std::exp(1.0);
  const Case cases[] = {
      {1, 1, 2, 3, 5, 2, 4, 7},
      {2, 1, 2, 3, 5, 2, -4, -1},
      {3, 1, 2, 0.5, 1, 2, 1, 4},
      {3, 1, 2, 0, 1, -1, 0, 0},    // the divisor touches 0
      {3, 1, 2, -1, 1, -1, 0, 0},
      {4, -1, 2, -3, 1, 2, -6, 3},
      {5, 0, 0, 0, 1, 4, 1, e},
      {6, 0, 0, 1, e, 4, 0, 1},
      {6, 0, 0, 0, 1, -1, 0, 0},
      {10, 0, 0, 0, 3.141592653589793, 4, 0, 1},
      {10, 0, 0, 3, 8, 4, -1, 1},
      {10, 0, 0, 2, 4, 4, std::sin(4.0), std::sin(2.0)},
      {10, 0, 0, 1, 1 + 6.3, 4, -1, 1},
      {10, 0, 0, 0.5, 0.5, 4, std::sin(0.5), std::sin(0.5)},
      {10, 0, 0, -7, -6.5, 4, std::sin(-7.0), std::sin(-6.5)},
      {11, 0, 0, 1, 2, 4, std::cos(2.0), std::cos(1.0)},
      {11, 0, 0, 3, 7, 4, -1, 1},
      {11, 0, 0, 4, 6, 4, std::cos(4.0), std::cos(6.0)},
      {11, 0, 0, 5, 9, 4, std::fmin(std::cos(5.0), std::cos(9.0)), 1},
      {11, 0, 0, -1, 5.5, 4, -1, 1},
      {11, 0, 0, 2, 2, 4, std::cos(2.0), std::cos(2.0)},
      {54, 1, 2, 2, 3, 2, 0, 1},  // lt undecided
      {53, 1, 2, 2, 3, 2, 1, 1},  // le true
      {56, 1, 2, 2, 3, 2, 0, 0},  // gt false
      {55, 2, 3, 1, 2, 2, 1, 1},  // ge true
      {57, 2, 2, 2, 2, 2, 1, 1},
      {57, 1, 2, 2, 3, 2, 0, 1},
      {57, 1, 2, 3, 4, 2, 0, 0},
      {58, 1, 2, 3, 4, 2, 1, 1},
      {58, -0.0, 0, 0, 0, 2, 0, 0},
      {60, 0, 1, 0, 0, 2, 0, 0},
      {60, 2, 2, 1, 1, 2, 0, 1},  // only exact 0 and 1 decide
      {60, 1, 1, 1, 1, 2, 1, 1},
      {61, 0, 1, 1, 1, 2, 1, 1},
      {61, 0, 0, -0.0, 0, 2, 0, 0},
      {61, 0, 1, 0, 0, 2, 0, 1},
  };
  for (const auto& c : cases) {
    int n;
    auto r = op2(c.sel, c.al, c.au, c.bl, c.bu, &n);
    EXPECT_EQ(n, c.n) << c.sel << " [" << c.bl << "," << c.bu << "]";
    if (n < 0) continue;
    // (the sine and cosine of shifted bounds differ in the last bits)
    EXPECT_NEAR(r[0], c.lo, 1e-14) << c.sel << " [" << c.bl << "," << c.bu << "]";
    EXPECT_NEAR(r[1], c.hi, 1e-14) << c.sel << " [" << c.bl << "," << c.bu << "]";
  }
  // A failed operation leaves the stack as it was.
  double s[4] = {1, 2, 0, 1};
  EXPECT_EQ(ie_op(3, 4, s), -1);
  EXPECT_EQ(s[0], 1.0);
  EXPECT_EQ(s[1], 2.0);
  double lo, hi;
  ie_minmax(1, 3, 2, 5, &lo, &hi);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 5.0);
}

namespace {

struct Box {
  FakeFunction fn;
  std::vector<double> hi;
  Box(std::vector<double> lo, std::vector<double> up) : fn({"a", "b", "c"}, std::move(lo)), hi(std::move(up)) {
    expr_setup();
    uf_xhi = hi.data();
  }
  ~Box() { uf_xhi = nullptr; }
};

int ieval(Code& c, double* out, int order = 0) {
  return ex_eval(0, c.n(), c.code.data(), c.value.data(), c.index.data(), out, 0, order, 0, 0, 1);
}

}  // namespace

// Interval results and interval gradients contain the point values and
// gradients at a 5 x 5 x 5 grid of the box (bounds are not rounded
// outward, so a relative slack of 1e-12 is allowed).
TEST(Interval, EnclosesPointResults) {
  struct Case { const char* text; double lo[3], hi[3]; bool grad = true; };
  const Case cases[] = {
      {"a+b-c", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}},
      {"a*b*c-c*c", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}},
      {"a/b+c/(a+b)", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}},
      {"-(a*c)+(-b)", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}},
      {"exp(a*c)-exp(-b)", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}},
      {"log(a*b)+log(b-c)", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}},
      {"sin(a*b*3)+sin(c)", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}},
      {"cos(a*b*4)*c", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}, false},  // no gradient enclosure
      {"iv(a,b)*c", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}},
      {"min(a,b,c)+max(a*c,b)", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}, false},  // no derivatives
      {"if(lt(a,c),a*b,c*c)", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}},
      {"if(lt(c,a),a*b,c*c)", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}},
      {"if(gt(a*2,b),if(ge(c,0),a,b*c),exp(c))", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}},
      {"le(a,b)+eq(a,c)+ne(b,c)+and(a,b)+or(c,a)+(a&c)+(b|c)", {0.5, 1.1, -0.3}, {0.9, 1.6, 0.2}},
      {"(a-b)*(a-b)/(2+c*c)", {-1, -2, -0.5}, {2, 0.5, 3}},
  };
  const int G = 5;
  for (const auto& t : cases) {
    SCOPED_TRACE(t.text);
    Box box({t.lo[0], t.lo[1], t.lo[2]}, {t.hi[0], t.hi[1], t.hi[2]});
    Code c = compile(t.text, 1);
    ASSERT_EQ(c.rc, 0);
    ASSERT_EQ(dv_alloc(1, 1, 3, 0, 1), 0);
    double iv[2];
    ASSERT_EQ(ieval(c, iv, 0), 0);
    double glo[3], ghi[3];
    if (t.grad) {
      double iv1[2];
      ASSERT_EQ(ieval(c, iv1, 1), 0);
      for (int k = 0; k < 3; k++) glo[k] = dv_grad[0][k], ghi[k] = dv_grad[1][k];
      EXPECT_EQ(iv1[0], iv[0]);
      EXPECT_EQ(iv1[1], iv[1]);
    }
    ASSERT_LE(iv[0], iv[1]);
    auto slack = [](double lo, double hi) { return 1e-12 * std::fmax(1.0, std::fmax(std::fabs(lo), std::fabs(hi))); };
    std::vector<double> keep_lo(uf_x, uf_x + 3);
    for (int i = 0; i < G * G * G; i++) {
      int ix[3] = {i % G, (i / G) % G, i / (G * G)};
      double pt[3];
      for (int k = 0; k < 3; k++) pt[k] = t.lo[k] + (t.hi[k] - t.lo[k]) * ix[k] / (G - 1);
      for (int k = 0; k < 3; k++) uf_x[k] = pt[k];
      double f;
      int rc = ex_eval(0, c.n(), c.code.data(), c.value.data(), c.index.data(), &f, 0, t.grad ? 1 : 0, 0, 0, 0);
      ASSERT_EQ(rc, 0);
      EXPECT_GE(f, iv[0] - slack(iv[0], iv[1])) << pt[0] << " " << pt[1] << " " << pt[2];
      EXPECT_LE(f, iv[1] + slack(iv[0], iv[1])) << pt[0] << " " << pt[1] << " " << pt[2];
      for (int k = 0; k < 3 && t.grad; k++) {
        double gk = dv_grad[0][k];
        EXPECT_GE(gk, glo[k] - slack(glo[k], ghi[k])) << "gradient " << k << " at " << pt[0] << " " << pt[1] << " " << pt[2];
        EXPECT_LE(gk, ghi[k] + slack(glo[k], ghi[k])) << "gradient " << k << " at " << pt[0] << " " << pt[1] << " " << pt[2];
      }
      for (int k = 0; k < 3; k++) uf_x[k] = keep_lo[k];
    }
    dv_alloc(0, 0, 0, 0, 0);
  }
}

TEST(Interval, EvaluatorModes) {
  Box box({1, 2, 0}, {2, 3, 1});
  double out[2];
  Code sq = compile("a*a", 1);
  ASSERT_EQ(ieval(sq, out), 0);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], 4.0);
  Code h = compile("iv(1,2)", 1);
  ASSERT_EQ(ieval(h, out), 0);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], 2.0);
  Code h2 = compile("iv(a,b*2-1)", 1);  // [1,2] and [3,5]
  ASSERT_EQ(ieval(h2, out), 0);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], 5.0);
  Code neg = compile("-(a-b)", 1);  // [1,2] - [2,3] = [-2, 0]
  ASSERT_EQ(ieval(neg, out), 0);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], 2.0);
  // Errors of interval evaluation.
  struct Err { const char* text; int order; int err; };
  const Err errs[] = {
      {"a/c", 0, 2}, {"log(c)", 0, 5}, {"a^2", 0, 29}, {"a%2", 0, 29}, {"sqrt(a)", 0, 29},
      {"abs(a)", 0, 29}, {"not(a)", 0, 29}, {"nd(a)", 0, 29}, {"pi*a", 0, 29},
      {"cos(a)", 1, 29}, {"log(c)", 1, 2}, {"min(a,b)", 1, 24}, {"a*b", 2, 24},
  };
  ASSERT_EQ(dv_alloc(1, 2, 3, 0, 1), 0);
  for (const auto& e : errs) {
    Code c = compile(e.text, 1);
    ASSERT_EQ(c.rc, 0) << e.text;
    EXPECT_EQ(ieval(c, out, e.order), e.err) << e.text;
  }
  // sin carries a gradient enclosure; cos does not.
  Code s = compile("sin(a)", 1);
  ASSERT_EQ(ieval(s, out, 1), 0);
  EXPECT_DOUBLE_EQ(dv_grad[0][0], std::cos(2.0));
  EXPECT_DOUBLE_EQ(dv_grad[1][0], std::cos(1.0));
  dv_alloc(0, 0, 0, 0, 0);
}

// An undecided condition evaluates both branches and takes the hull; the
// compiled code is the same afterwards, also when a branch failed, so the
// next box sees the code as compiled.
TEST(Interval, IfThenElseLeavesCodeUnchanged) {
  Box box({0, 0, 0}, {2, 0, 0});
  Code c = compile("if(lt(a,1),a+10,log(a-1.5)+20)", 1);
  ASSERT_EQ(c.rc, 0);
  const std::vector<double> value0 = c.value;
  const std::vector<int> code0 = c.code;
  double out[2];
  EXPECT_EQ(ieval(c, out), 5);  // a in [0,2]: both branches, the else fails
  EXPECT_EQ(c.value, value0);
  EXPECT_EQ(c.code, code0);
  uf_x[0] = 0.0, box.hi[0] = 0.5;  // decided: then-branch only
  ASSERT_EQ(ieval(c, out), 0);
  EXPECT_EQ(out[0], 10.0);
  EXPECT_EQ(out[1], 10.5);
  uf_x[0] = 2.0, box.hi[0] = 3.0;  // decided: else-branch only
  ASSERT_EQ(ieval(c, out), 0);
  EXPECT_DOUBLE_EQ(out[0], std::log(0.5) + 20);
  EXPECT_DOUBLE_EQ(out[1], std::log(1.5) + 20);
  uf_x[0] = 0.5, box.hi[0] = 2.0;  // undecided again: the hull
  Code d = compile("if(lt(a,1),a+10,a*2)", 1);
  ASSERT_EQ(ieval(d, out), 0);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], 12.0);
  EXPECT_EQ(c.value, value0);
  // A point condition at exactly 1 or 0 decides.
  Code p = compile("if(1,a,b)+if(0,a,b)", 1);
  ASSERT_EQ(ieval(p, out), 0);
  EXPECT_EQ(out[0], 0.5);
  EXPECT_EQ(out[1], 2.0);
}
