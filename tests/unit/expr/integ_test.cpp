// Numerical integration: polynomial exactness of the stored rules, the five
// methods on smooth and awkward integrands, termination, Gauss-Hermite, and
// the integral operators with their derivatives (Leibniz rule).
#include "core/cmd.h"
#include "core/mach.h"
#include "expr/deriv.h"
#include "expr/integ.h"
#include "expr/nirules.h"
#include "expr/ufunc.h"
#include "expr_helpers.h"
#include <cmath>
#include <string>

namespace {

// Integral of x^d over [-1, 1].
double mono(int d) { return d % 2 ? 0.0 : 2.0 / (d + 1); }

// Sum of w (x^d + (-x)^d) over the non-negative nodes, the centre once.
double half_rule(const double* x, const double* w, int n, int d) {
  double s = 0.0;
  for (int k = 0; k < n; k++) s += w[k] * (std::pow(x[k], d) + std::pow(-x[k], d));
  return s;
}

TEST(NiRules, QngPolynomialExactness) {
  // Degrees: 10 points 19, 21 points 31, 43 points 64, 87 points 130.
  for (int d = 0; d <= 130; d++) {
    if (d <= 19) {
      EXPECT_NEAR(half_rule(ni_qng_x1, ni_qng_w10, 5, d), mono(d), 1e-14) << d;
    }
    if (d <= 31) {
      double s = half_rule(ni_qng_x1, ni_qng_w21a, 5, d) + half_rule(ni_qng_x2, ni_qng_w21b, 5, d) +
                 (d == 0 ? ni_qng_w21b[5] : 0.0);
      EXPECT_NEAR(s, mono(d), 1e-14) << d;
    }
    if (d <= 64) {
      double s = half_rule(ni_qng_x1, ni_qng_w43a, 5, d) +
                 half_rule(ni_qng_x2, ni_qng_w43a + 5, 5, d) +
                 half_rule(ni_qng_x3, ni_qng_w43b, 11, d) + (d == 0 ? ni_qng_w43b[11] : 0.0);
      EXPECT_NEAR(s, mono(d), 1e-14) << d;
    }
    double s = half_rule(ni_qng_x1, ni_qng_w87a, 5, d) + half_rule(ni_qng_x2, ni_qng_w87a + 5, 5, d) +
               half_rule(ni_qng_x3, ni_qng_w87a + 10, 11, d) +
               half_rule(ni_qng_x4, ni_qng_w87b, 22, d) + (d == 0 ? ni_qng_w87b[22] : 0.0);
    EXPECT_NEAR(s, mono(d), 1e-14) << d;
  }
}

TEST(NiRules, PattersonPolynomialExactness) {
  const int degree[8] = {1, 5, 11, 23, 47, 95, 191, 383};
  for (int k = 1; k <= 8; k++) {
    int m = 1 << (k - 1);
    const double* w = ni_pat_w + ni_pat_woff[k - 1];
    EXPECT_EQ(ni_pat_woff[k] - ni_pat_woff[k - 1], m);
    EXPECT_EQ(ni_pat_x[0], 0.0);
    for (int d = 0; d <= degree[k - 1]; d++) {
      double s = w[0] * (d == 0 ? 1.0 : 0.0) + half_rule(ni_pat_x + 1, w + 1, m - 1, d);
      EXPECT_NEAR(s, mono(d), 1e-14) << k << " " << d;
    }
    // The next even degree is no longer integrated exactly (k > 1).
    int d = degree[k - 1] + 1;
    double s = w[0] * 0.0 + half_rule(ni_pat_x + 1, w + 1, m - 1, d);
    if (k > 1) {
      EXPECT_GT(std::fabs(s - mono(d)), 1e-30) << k;
    }
  }
}

// Integrands through the user function of one argument (mode 0).
struct Fn {
  explicit Fn(const char* def) {
    expr_setup();
    testing::internal::CaptureStdout();
    rc = uf_define(def, 1, nullptr, 0);
    testing::internal::GetCapturedStdout();
  }
  ~Fn() { uf_define(nullptr, 0, nullptr, 0); }
  int rc;
};

TEST(NiMethods, SmoothAndAwkwardIntegrands) {
  struct Row {
    const char* fn;
    double a, b, exact;  // closed forms
  };
  const Row rows[] = {
      {"fn=exp(x)", 0, 1, std::exp(1.0) - 1},
      {"fn=1/(1+x*x)", 0, 1, std::atan(1.0)},
      {"fn=sqrt(x)", 0, 1, 2.0 / 3.0},     // derivative singular at 0
      {"fn=sin(x)", 0, 3.141592653589793, 2.0},
      {"fn=x^5-x", -1, 2, (64 - 1) / 6.0 - (4 - 1) / 2.0},
  };
  for (const Row& r : rows) {
    Fn f(r.fn);
    ASSERT_EQ(f.rc, 0);
    const double rerr = 1e-8;
    double v = 0, e = 0;
    int n = 0, i = 0;
    int st = QNG(r.a, r.b, 0.0, rerr, &v, &e, &n, 0);
    if (st == 0) {
      EXPECT_NEAR(v, r.exact, 1e-7 * std::fabs(r.exact)) << r.fn;
    }
    EXPECT_NE(st, -1);
    EXPECT_EQ(QSUB(r.a, r.b, rerr, &v, &e, &n, &i, 0), 0) << r.fn;
    EXPECT_NEAR(v, r.exact, 1e-6 * std::fabs(r.exact)) << r.fn;
    EXPECT_EQ(SNIFF(r.a, r.b, rerr, &v, &n, &i, 0), 0) << r.fn;
    EXPECT_NEAR(v, r.exact, 1e-6 * std::fabs(r.exact)) << r.fn;
    EXPECT_EQ(QSIMP(r.a, r.b, rerr, &v, &n, 0), 0) << r.fn;
    EXPECT_NEAR(v, r.exact, 1e-6 * std::fabs(r.exact)) << r.fn;
    EXPECT_EQ(QTRAP(r.a, r.b, 1e-6, &v, &n, 0), 0) << r.fn;
    EXPECT_NEAR(v, r.exact, 1e-5 * std::fabs(r.exact)) << r.fn;
  }
}

TEST(NiMethods, CountsStatusAndTermination) {
  Fn f("fn=x");
  double v = 0, e = 0;
  int n = 0;
  EXPECT_EQ(QNG(0, 1, 1e-4, 1e-4, &v, &e, &n, 0), 0);
  EXPECT_DOUBLE_EQ(v, 0.5);
  EXPECT_EQ(n, 21);
  EXPECT_EQ(QNG(0, 1, -1, -1, &v, &e, &n, 0), -2);
  EXPECT_EQ(n, 0);
  // The trapezoid rule on t over [-1, 1] ends at stage 2 with 0.
  EXPECT_EQ(QTRAP(-1, 1, 1e-4, &v, &n, 0), 0);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(QSIMP(-1, 1, 1e-4, &v, &n, 0), 0);
  EXPECT_EQ(n, 5);  // Simpson compares its third stage with its second
  Fn g("fn=sqrt(x)");
  // Unreachable accuracy: QNG stops after 87 points.
  EXPECT_EQ(QNG(0, 1, 0, 1e-15, &v, &e, &n, 0), 1);
  EXPECT_EQ(n, 87);
  EXPECT_NEAR(v, 2.0 / 3.0, 1e-4);
  Fn h("fn=log(x)");
  EXPECT_EQ(QNG(-1, 1, 1e-4, 1e-4, &v, &e, &n, 0), -1);  // log of a negative value
}

// Expressions with integrals, evaluated as functions of a and b.
struct Integral {
  int rc = 0;
  double f = 0, g[3] = {}, H[5] = {};
};

Integral eval_fn(const char* def, double a, double b, int order) {
  Integral r;
  Fn fn(def);
  EXPECT_EQ(fn.rc, 0) << def;
  int n = uf_nargs;
  if (order > 0) {
    EXPECT_EQ(dv_alloc(1, order, n, uf_ninterm, 0), 0);
  }
  const double x[2] = {a, b};
  r.rc = uf_eval(&r.f, n, x, order, 1, r.g, r.H, r.H);
  dv_alloc(0, 0, 0, 0, 0);
  return r;
}

TEST(NiExpr, IntegralOperators) {
  expr_setup();
  ni_method = 1;
  ni_rerr = 1e-12;
  ni_aerr = 1e-12;
  struct Row {
    const char* def;
    int rc;
    double value;  // closed forms
  };
  const Row rows[] = {
      {"fn=int(0,1,t)", 0, 0.5},
      {"fn=int(0,2,3)", 0, 6.0},
      {"fn=int(1,3,5)", 0, 10.0},
      {"fn=-int(0,1,t*t)", 0, -1.0 / 3.0},
      {"fn=int(1,0,t)", 27, 0},
      {"fn=int(0,t,t)", 31, 0},
      {"fn=intn(2,t*t)", 0, 1.0},
      {"fn=intn(3,t)", 0, 0.0},
      {"fn=intn(12,t^4)", 0, 3.0},                     // E t^4 = 3
      {"fn=inth(2,exp(-t*t))", 0, std::sqrt(M_PI)},
      {"fn=intn(8,t)", 30, 0},
      {"fn=intn(10,t)", 30, 0},
      {"fn=intn(11,t)", 30, 0},
      {"a=int(0,1,log(t-2)),fn=a", 28, 0},
  };
  for (const Row& r : rows) {
    Integral v = eval_fn(r.def, 0, 0, 0);
    EXPECT_EQ(v.rc, r.rc) << r.def;
    if (r.rc == 0) {
      EXPECT_NEAR(v.f, r.value, 1e-9) << r.def;
    }
  }
  ni_rerr = ni_aerr = 1e-4;
}

// F(a, b) = int_0^a b t^2 dt = b a^3 / 3; at a = 2, b = 3: F = 8, gradient
// (b a^2, a^3 / 3) = (12, 8/3), Hessian aa = 2 a b = 12, ba = a^2 = 4, bb = 0.
// G(a, b) = int_a^(2a) exp(b t) dt = (exp(2ab) - exp(ab)) / b, checked
// against central differences of its closed form.
TEST(NiExpr, LeibnizDerivatives) {
  ni_method = 1;
  ni_rerr = 1e-12;
  ni_aerr = 1e-14;
  Integral v = eval_fn("fn=int(0,a,b*t*t)", 2, 3, 2);
  ASSERT_EQ(v.rc, 0);
  EXPECT_NEAR(v.f, 8, 1e-10);
  EXPECT_NEAR(v.g[1], 12, 1e-9);
  EXPECT_NEAR(v.g[2], 8.0 / 3.0, 1e-9);
  EXPECT_NEAR(v.H[1], 12, 1e-6);  // (a, a)
  EXPECT_NEAR(v.H[3], 4, 1e-9);   // (b, a)
  EXPECT_NEAR(v.H[4], 0, 1e-9);   // (b, b)

  auto G = [](double a, double b) { return (std::exp(2 * a * b) - std::exp(a * b)) / b; };
  const double a = 0.7, b = 0.4, h = 1e-4;
  v = eval_fn("u=2*a,fn=int(a,u,exp(b*t))", a, b, 2);
  ASSERT_EQ(v.rc, 0);
  EXPECT_NEAR(v.f, G(a, b), 1e-10);
  double ga = (G(a + h, b) - G(a - h, b)) / (2 * h), gb = (G(a, b + h) - G(a, b - h)) / (2 * h);
  EXPECT_NEAR(v.g[1], ga, 1e-6);
  EXPECT_NEAR(v.g[2], gb, 1e-6);
  double haa = (G(a + h, b) - 2 * G(a, b) + G(a - h, b)) / (h * h);
  double hbb = (G(a, b + h) - 2 * G(a, b) + G(a, b - h)) / (h * h);
  double hab = (G(a + h, b + h) - G(a + h, b - h) - G(a - h, b + h) + G(a - h, b - h)) / (4 * h * h);
  EXPECT_NEAR(v.H[1], haa, 1e-5);
  EXPECT_NEAR(v.H[2], hab, 1e-5);
  EXPECT_NEAR(v.H[3], hab, 1e-5);
  EXPECT_NEAR(v.H[4], hbb, 1e-5);
  ni_rerr = ni_aerr = 1e-4;
}

TEST(NiExpr, MethodRecordAndReport) {
  ni_used = -1;
  ni_method = 2;
  ni_rerr = 1e-8;
  Integral v = eval_fn("fn=int(0,1,t*t*a)", 3, 0, 0);
  EXPECT_EQ(v.rc, 0);
  EXPECT_NEAR(v.f, 1.0, 1e-8);
  EXPECT_EQ(ni_used, 2);
  testing::internal::CaptureStdout();
  ni_report();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Numerical integration with method 2. Relative error: 1e-08 (0.0001).\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ni_mprint(7, 1e-4), -1);
  EXPECT_EQ(ni_mprint(1, 1e-4), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Method 7 (not available).\nMethod 1 (QNG).\nRelative error:  1.00000e-04\n"
            "Absolute error:  1.00000e-04\n");
  ni_method = 1;
  ni_rerr = 1e-4;
  ni_used = -1;
}

}  // namespace

namespace {

// The trapezoid methods keep their stage state per run: an integrand that
// integrates with the same method does not disturb the outer run.
// int_1^2 int_0^x t dt dx = (8 - 1) / 6 (by hand).
TEST(NiMethods, NestedTrapezoidRuns) {
  ni_method = 4;
  Fn f("fn=int(0,x,t)");
  ASSERT_EQ(f.rc, 0);
  double v = 0;
  int n = 0;
  EXPECT_EQ(QTRAP(1, 2, 1e-6, &v, &n, 0), 0);
  EXPECT_NEAR(v, 7.0 / 6.0, 1e-5);
  ni_method = 5;
  EXPECT_EQ(QSIMP(1, 2, 1e-8, &v, &n, 0), 0);
  EXPECT_NEAR(v, 7.0 / 6.0, 1e-7);
  ni_method = 1;
}

}  // namespace

// The trapezoid and Simpson methods use the relative tolerance alone: an
// integral far below the absolute tolerance is still found to the relative
// one.  Exact values: int_0^pi sin = 2, int_0^1 1e-3 t^2 dt = 1e-3/3.
TEST(NiMethods, TrapezoidRelativeTolerance) {
  double v = 0;
  int n = 0;
  Fn f("fn=sin(x)");
  ASSERT_EQ(f.rc, 0);
  EXPECT_EQ(QSIMP(0, 3.141592653589793, 1e-12, &v, &n, 0), 0);
  EXPECT_NEAR(v, 2.0, 1e-10);
  EXPECT_EQ(QTRAP(0, 3.141592653589793, 1e-10, &v, &n, 0), 0);
  EXPECT_NEAR(v, 2.0, 1e-8);
  Fn g("fn=1e-3*x*x");
  ASSERT_EQ(g.rc, 0);
  EXPECT_EQ(QTRAP(0, 1, 1e-4, &v, &n, 0), 0);
  EXPECT_NEAR(v, 1e-3 / 3, 1e-3 / 3 * 4e-4);
  EXPECT_EQ(QSIMP(0, 1, 1e-4, &v, &n, 0), 0);
  EXPECT_NEAR(v, 1e-3 / 3, 1e-3 / 3 * 1e-4);
  // A stage that overflows cannot improve: not successful at once.
  Fn h("fn=1e300*exp(700*x)");
  ASSERT_EQ(h.rc, 0);
  EXPECT_EQ(QTRAP(0, 1, 1e-4, &v, &n, 0), 1);
  EXPECT_EQ(n, 2);
}
