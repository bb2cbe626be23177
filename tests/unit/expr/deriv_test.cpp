// Forward-mode derivatives of the one-case evaluator: value, gradient and
// packed Hessian of expressions in the arguments a, b, c, checked against
// central finite differences (the gradient against differences of values,
// the Hessian against differences of the computed gradient), plus the
// rules' fixed points and errors.
#include "expr/deriv.h"
#include "expr_helpers.h"
#include "core/mem.h"
#include "expr/interval.h"
#include <cmath>
#include <string>
#include <vector>

namespace {

// Arguments a, b, c (alphabetical = appearance order) and the derivative
// stacks for second derivatives.
struct DerivFixture {
  FakeFunction fn;
  explicit DerivFixture(std::vector<double> x, int order = 2, int interval = 0,
                        std::vector<const char*> interm = {}, std::vector<double> ival = {})
      : fn({"a", "b", "c"}, std::move(x), std::move(interm), std::move(ival)) {
    expr_setup();
    EXPECT_EQ(dv_alloc(1, order, 3, static_cast<int>(uf_ninterm), interval), 0);
  }
  ~DerivFixture() { dv_alloc(0, 0, 0, 0, 0); }
};

int eval_d(Code& c, int order, double* f, double* g = nullptr, double* h = nullptr) {
  int rc = ex_eval(0, c.n(), c.code.data(), c.value.data(), c.index.data(), f, 0, order, 0, 0, 0);
  if (rc == 0 && g)
    for (int k = 0; k < 3; k++) g[k] = dv_grad[0][k];
  if (rc == 0 && h)
    for (int k = 0; k < 6; k++) h[k] = dv_hess[0][k];
  return rc;
}

bool close(double got, double want) {
  return std::fabs(got - want) <= 1e-6 * std::fmax(std::fabs(want), 1e-2);
}

struct FdCase {
  const char* text;
  double a, b, c;
  bool hessian;        // false: only first derivatives exist (ndi)
  double step = 1e-5;  // relative difference step
};

// Every differentiable operator at least once, at points away from kinks.
const FdCase fd_cases[] = {
    {"a+b-c", 0.7, 1.3, -0.4, true},
    {"a*b*c", 0.7, 1.3, -0.4, true},
    {"a/b+c/(a*b)", 0.7, 1.3, -0.4, true},
    {"-a*b+(-c)", 0.7, 1.3, -0.4, true},
    {"a^3*b", 0.7, 1.3, -0.4, true},
    {"a^b", 0.7, 1.3, -0.4, true},
    {"b^(a*c)", 0.7, 1.3, -0.4, true},
    {"c^3+c^2*a", 0.7, 1.3, -0.4, true},  // negative base, constant exponent
    {"(a+b)^0.5", 0.7, 1.3, -0.4, true},
    {"exp(a*b)+exp(-c)", 0.7, 1.3, -0.4, true},
    {"log(a*b)-log(b+c)", 0.7, 1.3, -0.4, true},
    {"abs(c*b)+abs(a)", 0.7, 1.3, -0.4, true},
    {"sqrt(a*b+c*c)", 0.7, 1.3, -0.4, true},
    {"sin(a*b)*cos(c+a)", 0.7, 1.3, -0.4, true},
    // ln Gamma is good to about 1e-11: a wider step keeps its differences
    // exact enough.
    {"lgam(a+b)-lgam(b)", 0.7, 1.3, -0.4, true, 1e-3},
    {"eexp(a*b+c)", 0.7, 1.3, -0.4, true},
    {"eexp(-a*b*20)", 0.7, 1.3, -0.4, true},
    {"iv(a*b,c*a)", 0.7, 1.3, -0.4, true},
    {"bivn(a,b,c)", 0.7, 1.3, -0.4, true},
    {"bivn(a*c,b-a,c*a)", 0.7, 1.3, -0.4, true},
    {"bivn(-a,b*0.2,0.9)", 0.7, 1.3, -0.4, true},
    {"poisson(a*b,3)", 0.7, 1.3, -0.4, true},
    {"negbin(a,b,4)", 0.7, 1.3, -0.4, true},
    {"negbin(a*b,exp(c),2)", 0.7, 1.3, -0.4, true},
    {"tr(a*b,c,2)", 0.7, 1.3, -0.4, true},  // inside: the derivatives of x
    {"tr(a*b,0.1,0.5)+tr(c,0,1)", 0.7, 1.3, -0.4, true},  // above, below: 0
    {"ndf(a*c)", 0.7, 1.3, -0.4, true},
    {"nd(a-b)", 0.7, 1.3, -0.4, true},
    {"ndi(a*0.5+c*0.1)", 0.7, 1.3, -0.4, false},
    {"if(lt(a,b),a*b*c,a/b)", 0.7, 1.3, -0.4, true},
    {"if(gt(a,b),a*b*c,a/b)", 0.7, 1.3, -0.4, true},
    {"eq(a,b)+ne(a,b)*a+le(a,b)*b+ge(a,b)+(a&b)+(a|c)+not(c)+and(a,b)+or(a,c)", 0.7, 1.3, -0.4,
     true},
    {"rnd(a)+sign(c)+floor(b)+ceil(b)+bc(5,2)+a*pi", 0.7, 1.3, -0.4, true},
    {"(a*b-c)*(a+b*c)/(1+a^2)", 0.7, 1.3, -0.4, true},
    {"exp(log(a)*b)*sin(c)", 2.5, 0.3, 1.1, true},
};

double value_at(Code& c, double a, double b, double cc) {
  uf_x[0] = a, uf_x[1] = b, uf_x[2] = cc;
  double f = 0.0;
  EXPECT_EQ(eval_d(c, 0, &f), 0);
  return f;
}

}  // namespace

TEST(Deriv, FiniteDifferenceTable) {
  for (const auto& t : fd_cases) {
    SCOPED_TRACE(t.text);
    DerivFixture fx({t.a, t.b, t.c}, t.hessian ? 2 : 1);
    Code c = compile(t.text, 1);
    ASSERT_EQ(c.rc, 0);
    const int order = t.hessian ? 2 : 1;
    double x0[3] = {t.a, t.b, t.c};
    double f, g[3], h[6];
    ASSERT_EQ(eval_d(c, order, &f, g, t.hessian ? h : nullptr), 0);
    EXPECT_NEAR(f, value_at(c, t.a, t.b, t.c), 1e-15 * std::fmax(1.0, std::fabs(f)));
    for (int k = 0; k < 3; k++) {
      // Five-point central differences: (8 (f(h) - f(-h)) - (f(2h) - f(-2h))) / 12h.
      const double step = t.step * std::fmax(1.0, std::fabs(x0[k]));
      double fv[4], gv[4][3];
      const double off[4] = {step, -step, 2 * step, -2 * step};
      for (int m = 0; m < 4; m++) {
        double xs[3] = {x0[0], x0[1], x0[2]};
        xs[k] += off[m];
        fv[m] = value_at(c, xs[0], xs[1], xs[2]);
        if (t.hessian) {
          double dummy;
          ASSERT_EQ(eval_d(c, 2, &dummy, gv[m]), 0);
        }
      }
      double fd = (8 * (fv[0] - fv[1]) - (fv[2] - fv[3])) / (12 * step);
      EXPECT_TRUE(close(g[k], fd)) << "gradient " << k << ": " << g[k] << " vs " << fd;
      if (!t.hessian) continue;
      // Column k of the Hessian from differences of the gradient.
      for (int j = 0; j < 3; j++) {
        double hfd = (8 * (gv[0][j] - gv[1][j]) - (gv[2][j] - gv[3][j])) / (12 * step);
        int idx = j >= k ? j * (j + 1) / 2 + k : k * (k + 1) / 2 + j;
        EXPECT_TRUE(close(h[idx], hfd)) << "Hessian (" << j << "," << k << "): " << h[idx]
                                        << " vs " << hfd;
      }
    }
    uf_x[0] = t.a, uf_x[1] = t.b, uf_x[2] = t.c;
  }
}

// icg against derivatives computed with mpmath (gammainc, regularized, and
// its numerical differentiation at 30 digits).  The routine's derivatives
// in p are good to about 1e-6, hence the wider tolerance; its value is too
// rough in x for finite differences of the value.
TEST(Deriv, IncompleteGammaChainRule) {
  DerivFixture fx({0.7, 1.3, -0.4});
  struct Ref { const char* text; double f, g0, g1, h00, h10, h11; };
  const Ref refs[] = {
      {"icg(a+b,b*2)", 0.423479354052925428, 0.286970351150990641, -0.247823844123912535,
       -0.0573940702301981282, -0.0906253931279079697, 0.179365043812539768},
      {"icg(b,a)", 0.831842641609226479, -0.326420856237118904, 0.194062205215875805,
       -0.177508683731197457, 0.287675448978333223, -0.238845791034924068},
  };
  for (const auto& r : refs) {
    SCOPED_TRACE(r.text);
    Code c = compile(r.text);
    double f, g[3], h[6];
    ASSERT_EQ(eval_d(c, 2, &f, g, h), 0);
    const double want[6] = {r.f, r.g0, r.g1, r.h00, r.h10, r.h11};
    const double got[6] = {f, g[0], g[1], h[0], h[1], h[2]};
    for (int k = 0; k < 6; k++) EXPECT_NEAR(got[k], want[k], 1e-5 * std::fabs(want[k])) << k;
    EXPECT_EQ(g[2], 0.0);
  }
}

// The second partial derivatives of the bivariate normal distribution
// function against differences of its first derivatives, over a spread of
// points and correlations.
TEST(Deriv, BivariateNormalSecondDerivatives) {
  expr_setup();
  const double pts[][3] = {{0.3, -0.5, 0.4}, {-1.2, 0.8, -0.7}, {1.5, 1.1, 0.95}, {0.0, 0.0, 0.0},
                           {-0.4, -2.0, -0.3}};
  for (const auto& q : pts) {
    double d[3], h[6];
    ASSERT_EQ(dv_bivn(q[0], q[1], q[2], d, h), 0);
    const int idx[3][3] = {{0, 1, 3}, {1, 2, 4}, {3, 4, 5}};
    for (int k = 0; k < 3; k++) {
      double xp[3] = {q[0], q[1], q[2]}, xm[3] = {q[0], q[1], q[2]};
      const double step = 1e-5;
      xp[k] += step;
      xm[k] -= step;
      double dp[3], dm[3];
      ASSERT_EQ(dv_bivn(xp[0], xp[1], xp[2], dp, nullptr), 0);
      ASSERT_EQ(dv_bivn(xm[0], xm[1], xm[2], dm, nullptr), 0);
      for (int j = 0; j < 3; j++) {
        double fd = (dp[j] - dm[j]) / (2 * step);
        EXPECT_TRUE(close(h[idx[j][k]], fd)) << q[0] << " " << q[1] << " " << q[2] << " (" << j
                                             << "," << k << ") " << h[idx[j][k]] << " vs " << fd;
      }
    }
  }
  double d[3];
  EXPECT_EQ(dv_bivn(0, 0, 1.0, d, nullptr), -1);
}

TEST(Deriv, FixedPoints) {
  // The gradient of a*b at (2, 3) is (3, 2), its packed Hessian (0, 1, 0).
  {
    DerivFixture fx({2, 3, 0});
    Code c = compile("a*b");
    double f, g[3], h[6];
    ASSERT_EQ(eval_d(c, 2, &f, g, h), 0);
    EXPECT_EQ(f, 6.0);
    EXPECT_EQ(g[0], 3.0);
    EXPECT_EQ(g[1], 2.0);
    EXPECT_EQ(g[2], 0.0);
    EXPECT_EQ(h[0], 0.0);
    EXPECT_EQ(h[1], 1.0);
    EXPECT_EQ(h[2], 0.0);
    EXPECT_EQ(dv_resconst, 0);
  }
  // Powers of a base at 0 with a constant exponent: x^1 has slope 1, x^2
  // curvature 2, x^0 nothing; a negative power of 0 is a division by zero.
  {
    DerivFixture fx({0, 1, 0});
    double f, g[3], h[6];
    Code c1 = compile("a^1");
    ASSERT_EQ(eval_d(c1, 2, &f, g, h), 0);
    EXPECT_EQ(f, 0.0);
    EXPECT_EQ(g[0], 1.0);
    EXPECT_EQ(h[0], 0.0);
    Code c2 = compile("a^2");
    ASSERT_EQ(eval_d(c2, 2, &f, g, h), 0);
    EXPECT_EQ(g[0], 0.0);
    EXPECT_EQ(h[0], 2.0);
    Code c0 = compile("a^0");
    ASSERT_EQ(eval_d(c0, 2, &f, g, h), 0);
    EXPECT_EQ(g[0], 0.0);
    EXPECT_EQ(h[0], 0.0);
    Code ch = compile("a^0.5");
    EXPECT_EQ(eval_d(ch, 1, &f, g), 2);
    Code c3 = compile("a^1.5");  // slope 0, but the curvature needs 0^-0.5
    ASSERT_EQ(eval_d(c3, 1, &f, g), 0);
    EXPECT_EQ(g[0], 0.0);
    EXPECT_EQ(eval_d(c3, 2, &f, g, h), 2);
    // A base at 0 with a variable exponent keeps zero derivatives.
    Code cv = compile("a^b");
    ASSERT_EQ(eval_d(cv, 2, &f, g, h), 0);
    EXPECT_EQ(g[0], 0.0);
    EXPECT_EQ(g[1], 0.0);
  }
  {
    DerivFixture fx({2, 3, -8});
    double f, g[3], h[6];
    Code c = compile("c^a");  // log of a negative base
    EXPECT_EQ(eval_d(c, 1, &f, g), 5);
    Code k = compile("(-8)^3");
    ASSERT_EQ(eval_d(k, 2, &f, g, h), 0);
    EXPECT_EQ(f, -512.0);
    EXPECT_EQ(g[0], 0.0);
    EXPECT_EQ(dv_resconst, 1);
    Code p = compile("poisson(b,a)");  // the count must not depend on arguments
    EXPECT_EQ(eval_d(p, 1, &f, g), 42);
    Code nb = compile("negbin(a,b,a)");
    EXPECT_EQ(eval_d(nb, 1, &f, g), 43);
    Code t = compile("tr(b,0,1)");
    ASSERT_EQ(eval_d(t, 2, &f, g, h), 0);
    EXPECT_EQ(f, 1.0);
    EXPECT_EQ(g[1], 0.0);
    Code ndi = compile("ndi(a/4)");
    EXPECT_EQ(eval_d(ndi, 2, &f, g, h), 44);
    Code lg = compile("log(a-2)");
    EXPECT_EQ(eval_d(lg, 1, &f, g), 2);
    Code sq = compile("sqrt(a-2)");
    EXPECT_EQ(eval_d(sq, 1, &f, g), 2);
    Code dv = compile("a/(b-3)");
    EXPECT_EQ(eval_d(dv, 1, &f, g), 2);
    Code r = compile("bivn(a,b,a)");
    EXPECT_EQ(eval_d(r, 1, &f, g), 34);
    // Operators without derivatives.
    for (const char* text : {"a%2", "min(a,b)", "digam(a)", "mr(a)", "td(a,3)", "rd(a,b)",
                             "july(a)", "icg1(a,b)"}) {
      Code no = compile(text);
      ASSERT_EQ(no.rc, 0) << text;
      EXPECT_EQ(eval_d(no, 1, &f, g), 24) << text;
    }
  }
}

// Intermediate parameters bring their stored derivatives; a function of
// them has the chain-rule derivatives of the whole.
TEST(Deriv, IntermediateParameters) {
  DerivFixture fx({0.7, 1.3, -0.4}, 2, 0, {"q"}, {0.0});
  Code q = compile("a*b+c");
  double f, g[3], h[6];
  ASSERT_EQ(eval_d(q, 2, &f, g, h), 0);
  uf_intval[0] = f;
  uf_intconst[0] = dv_resconst;
  for (int k = 0; k < 3; k++) uf_intgrad[0][k] = g[k];
  for (int k = 0; k < 6; k++) uf_inthess[0][k] = h[k];
  Code use = compile("q*q");
  Code whole = compile("(a*b+c)*(a*b+c)");
  double f1, g1[3], h1[6], f2, g2[3], h2[6];
  ASSERT_EQ(eval_d(use, 2, &f1, g1, h1), 0);
  ASSERT_EQ(eval_d(whole, 2, &f2, g2, h2), 0);
  EXPECT_DOUBLE_EQ(f1, f2);
  for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(g1[k], g2[k]);
  for (int k = 0; k < 6; k++) EXPECT_DOUBLE_EQ(h1[k], h2[k]);
}

TEST(Deriv, StackLimits) {
  DerivFixture fx({1, 2, 3});
  // 21 pending operands exceed the default depth of 20.
  std::string deep = "a";
  for (int k = 0; k < 20; k++) deep = "a+(" + deep + ")";
  std::string ok = "a";
  for (int k = 0; k < 18; k++) ok = "a+(" + ok + ")";
  Code d = compile(deep), o = compile(ok);
  double f, g[3];
  EXPECT_EQ(eval_d(d, 1, &f, g), 92);
  ASSERT_EQ(eval_d(o, 1, &f, g), 0);
  EXPECT_EQ(g[0], 19.0);
  // A nested evaluation starts at its own stack base.
  Code ab = compile("a*b");
  ASSERT_EQ(ex_eval(0, ab.n(), ab.code.data(), ab.value.data(), ab.index.data(), &f, 0, 2, 0, 5, 0),
            0);
  EXPECT_EQ(dv_grad[5][0], 2.0);
  EXPECT_EQ(dv_grad[5][1], 1.0);
  EXPECT_EQ(dv_hess[5][1], 1.0);
  // An integral needs room above its bounds for the integrand and the two
  // saved gradients; in interval mode there is none.
  Code in = compile("int(0,a,t*t)");
  ASSERT_EQ(in.rc, 0);
  ASSERT_EQ(ex_eval(0, in.n(), in.code.data(), in.value.data(), in.index.data(), &f, 0, 1, 0, 0, 0),
            0);
  EXPECT_NEAR(f, 1.0 / 3.0, 1e-12);
  EXPECT_NEAR(dv_grad[0][0], 1.0, 1e-12);  // d/da of a^3/3 at a = 1
  EXPECT_EQ(ex_eval(0, in.n(), in.code.data(), in.value.data(), in.index.data(), &f, 0, 1, 0, 15, 0),
            92);
  double box[2];
  EXPECT_EQ(ex_eval(0, in.n(), in.code.data(), in.value.data(), in.index.data(), box, 0, 0, 0, 0, 1),
            29);
  // Pushes stop below the entries an integral keeps.
  dv_lim = 18;
  EXPECT_EQ(eval_d(o, 1, &f, g), 92);
  dv_lim = 20;
  // Freed stacks: no derivatives, and the memory is unbooked.
  std::int64_t before = mem_current;
  dv_alloc(0, 0, 0, 0, 0);
  const std::int64_t freed = mem_current;
  EXPECT_LT(freed, before);
  ASSERT_EQ(dv_alloc(1, 2, 3, 2, 1), 0);
  EXPECT_GT(mem_current, freed);
  dv_alloc(0, 0, 0, 0, 0);
  EXPECT_EQ(mem_current, freed);
  EXPECT_EQ(eval_d(o, 1, &f, g), 24);
  EXPECT_EQ(dv_alloc(1, 0, 3, 0, 0), 0);  // order 0 or no arguments: nothing
  EXPECT_EQ(dv_grad, nullptr);
}
