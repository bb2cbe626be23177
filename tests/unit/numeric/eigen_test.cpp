// Symmetric and general eigenproblems: eig_sym and eig_gen.
#include "numeric/eigen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "core/mach.h"
#include "core/mem.h"

namespace {

using cd = std::complex<double>;

// 1-based row-major n x n matrix (element 0 unused).
struct Mat {
  int r, c;
  std::vector<double> a;
  Mat(int rows, int cols) : r(rows), c(cols), a(static_cast<std::size_t>(rows) * cols + 1, 0.0) {}
  Mat(int rows, int cols, std::initializer_list<double> v) : Mat(rows, cols) {
    std::copy(v.begin(), v.end(), a.begin() + 1);
  }
  double& operator()(int i, int j) { return a[static_cast<std::size_t>(i - 1) * c + j]; }
  double operator()(int i, int j) const { return a[static_cast<std::size_t>(i - 1) * c + j]; }
  double* p() { return a.data(); }
};

// Deterministic uniform numbers in (-1, 1).
struct Lcg {
  std::uint64_t s;
  explicit Lcg(std::uint64_t seed) : s(seed) {}
  double next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 9007199254740992.0 * 2 - 1;
  }
};

Mat random_sym(int n, std::uint64_t seed) {
  Lcg g(seed);
  Mat a(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) a(i, j) = a(j, i) = g.next();
  return a;
}

class EigTest : public ::testing::Test {
 protected:
  void SetUp() override { mach(0); }
};

// Largest |A v - lambda v| over the eigenpairs of eig_sym, and of V'V - I.
void check_sym(const Mat& a, const std::vector<double>& d, const Mat& z, double tol) {
  int n = a.r;
  double res = 0, orth = 0;
  for (int k = 1; k <= n; ++k)
    for (int i = 1; i <= n; ++i) {
      double s = 0;
      for (int j = 1; j <= n; ++j) s += a(i, j) * z(j, k);
      res = std::max(res, std::fabs(s - d[k] * z(i, k)));
    }
  for (int k = 1; k <= n; ++k)
    for (int l = 1; l <= n; ++l) {
      double s = 0;
      for (int i = 1; i <= n; ++i) s += z(i, k) * z(i, l);
      orth = std::max(orth, std::fabs(s - (k == l ? 1.0 : 0.0)));
    }
  EXPECT_LT(res, tol);
  EXPECT_LT(orth, tol);
  for (int k = 2; k <= n; ++k) EXPECT_LE(d[k - 1], d[k]);
}

TEST_F(EigTest, SymTwoByTwo) {
  Mat a(2, 2, {2, 1, 1, 2}), z = a;
  std::vector<double> d(3);
  ASSERT_EQ(eig_sym(2, d.data(), z.p()), 0);
  EXPECT_NEAR(d[1], 1, 1e-15);
  EXPECT_NEAR(d[2], 3, 1e-15);
  check_sym(a, d, z, 1e-15);
  // (1,-1)/sqrt 2 and (1,1)/sqrt 2 up to sign
  EXPECT_NEAR(std::fabs(z(1, 1)), M_SQRT1_2, 1e-15);
  EXPECT_NEAR(z(1, 1) + z(2, 1), 0, 1e-15);
  EXPECT_NEAR(z(1, 2) - z(2, 2), 0, 1e-15);
}

TEST_F(EigTest, SymOneByOneAndDiagonal) {
  Mat one(1, 1, {-2.5});
  std::vector<double> d1(2);
  ASSERT_EQ(eig_sym(1, d1.data(), one.p()), 0);
  EXPECT_EQ(d1[1], -2.5);
  EXPECT_EQ(one(1, 1), 1.0);

  // diag(3, 1, 2): sorted (1, 2, 3) with the unit vectors e2, e3, e1
  Mat a(3, 3, {3, 0, 0, 0, 1, 0, 0, 0, 2}), z = a;
  std::vector<double> d(4);
  ASSERT_EQ(eig_sym(3, d.data(), z.p()), 0);
  EXPECT_EQ(d[1], 1);
  EXPECT_EQ(d[2], 2);
  EXPECT_EQ(d[3], 3);
  const int unit_row[4] = {0, 2, 3, 1};
  for (int k = 1; k <= 3; ++k)
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(std::fabs(z(i, k)), i == unit_row[k] ? 1.0 : 0.0);
}

TEST_F(EigTest, SymReadsOnlyLowerTriangle) {
  // Eigenvalues from mpmath.eigsy at 40 digits.
  Mat a(5, 5, {4, 1, -2, 2, 0.5, 1, 2, 0, 1, -1, -2, 0, 3, -2, 0.25, 2, 1, -2, -1, 3, 0.5, -1, 0.25, 3, 0});
  const double ref[6] = {0, -4.2984469503039738099, 0.87870433790615419443, 1.8041934881006544872,
                         2.5838449456165554838, 7.0317041786806096445};
  Mat z = a;
  for (int i = 1; i <= 5; ++i)
    for (int j = i + 1; j <= 5; ++j) z(i, j) = 99;  // upper triangle is not read
  std::vector<double> d(6);
  ASSERT_EQ(eig_sym(5, d.data(), z.p()), 0);
  for (int k = 1; k <= 5; ++k) EXPECT_NEAR(d[k], ref[k], 1e-13);
  check_sym(a, d, z, 1e-13);
}

TEST_F(EigTest, SymLargeIsAccurateAndFast) {
  const int n = 500;
  Mat a = random_sym(n, 7), z = a;
  std::vector<double> d(n + 1);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(eig_sym(n, d.data(), z.p()), 0);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  check_sym(a, d, z, 1e-11);
  double tr = 0, sum = 0;
  for (int i = 1; i <= n; ++i) {
    tr += a(i, i);
    sum += d[i];
  }
  EXPECT_NEAR(sum, tr, 1e-10);
  // About 0.2 s in the optimised build; the bound leaves room for a loaded
  // machine.  Unoptimised and sanitizer builds are not timed.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(secs, 3.0);
#else
  (void)secs;
#endif
}

TEST_F(EigTest, SymNonFiniteFails) {
  Mat z(2, 2, {1, 0, NAN, 1});
  std::vector<double> d(3);
  EXPECT_EQ(eig_sym(2, d.data(), z.p()), -1);
  Mat zi(2, 2, {INFINITY, 0, 0, 1});
  EXPECT_EQ(eig_sym(2, d.data(), zi.p()), -1);
}

TEST_F(EigTest, SymBooksAndReleasesWork) {
  std::int64_t before = mem_current;
  Mat z = random_sym(20, 3);
  std::vector<double> d(21);
  ASSERT_EQ(eig_sym(20, d.data(), z.p()), 0);
  EXPECT_EQ(mem_current, before);
}

// --- general eigenproblem ---------------------------------------------------

// Eigenvector k of the eig_gen output as a complex vector.
std::vector<cd> gen_vector(const Mat& z, const std::vector<double>& wi, int k) {
  int n = z.r;
  std::vector<cd> v(n + 1);
  for (int i = 1; i <= n; ++i) {
    if (wi[k] == 0)
      v[i] = z(i, k);
    else if (wi[k] > 0)
      v[i] = cd(z(i, k), z(i, k + 1));
    else
      v[i] = cd(z(i, k - 1), -z(i, k));
  }
  return v;
}

// Checks A v = lambda v for every eigenpair and the normalisation.
void check_gen(const Mat& a, const std::vector<double>& wr, const std::vector<double>& wi, const Mat& z,
               double tol) {
  int n = a.r;
  for (int k = 1; k <= n; ++k) {
    cd lam(wr[k], wi[k]);
    std::vector<cd> v = gen_vector(z, wi, k);
    double res = 0, big = 0, len = 0;
    for (int i = 1; i <= n; ++i) {
      cd s = 0;
      for (int j = 1; j <= n; ++j) s += a(i, j) * v[j];
      res = std::max(res, std::abs(s - lam * v[i]));
      big = std::max(big, std::abs(v[i]));
      len += std::norm(v[i]);
    }
    EXPECT_LT(res, tol) << "eigenpair " << k;
    if (wi[k] == 0)
      EXPECT_NEAR(std::sqrt(len), 1, 1e-14) << "eigenpair " << k;
    else
      EXPECT_NEAR(big, 1, 1e-14) << "eigenpair " << k;
  }
}

struct GenResult {
  int rc;
  std::vector<double> wr, wi;
  Mat z;
};

GenResult run_gen(const Mat& a, int balance) {
  int n = a.r;
  GenResult g{0, std::vector<double>(n + 1), std::vector<double>(n + 1), Mat(n, n)};
  Mat h = a;
  g.rc = eig_gen(n, h.p(), g.wr.data(), g.wi.data(), g.z.p(), balance);
  return g;
}

TEST_F(EigTest, GenRotation) {
  Mat a(2, 2, {0, -1, 1, 0});
  for (int bal = 0; bal <= 1; ++bal) {
    GenResult g = run_gen(a, bal);
    ASSERT_EQ(g.rc, 0);
    EXPECT_NEAR(g.wr[1], 0, 1e-15);
    EXPECT_NEAR(g.wr[2], 0, 1e-15);
    EXPECT_NEAR(g.wi[1], 1, 1e-15);
    EXPECT_NEAR(g.wi[2], -1, 1e-15);
    check_gen(a, g.wr, g.wi, g.z, 1e-15);
    // vector of +i: (1, -i) or (i, 1); the largest component is exactly 1
    bool first = g.z(1, 1) == 1 && g.z(1, 2) == 0, second = g.z(2, 1) == 1 && g.z(2, 2) == 0;
    EXPECT_TRUE(first || second);
  }
}

TEST_F(EigTest, GenTriangularIsolatedByBalancing) {
  // Upper triangular: eigenvalues are the diagonal in place; vectors by hand:
  // lambda 4: (2,3,0)/sqrt 13, lambda 6: (1.6,2.5,1)/|.|.
  Mat u(3, 3, {1, 2, 3, 0, 4, 5, 0, 0, 6});
  GenResult g = run_gen(u, 1);
  ASSERT_EQ(g.rc, 0);
  EXPECT_EQ(g.wr[1], 1);
  EXPECT_EQ(g.wr[2], 4);
  EXPECT_EQ(g.wr[3], 6);
  check_gen(u, g.wr, g.wi, g.z, 1e-14);
  double n6 = std::sqrt(1.6 * 1.6 + 2.5 * 2.5 + 1);
  EXPECT_NEAR(std::fabs(g.z(1, 2)), 2 / std::sqrt(13.0), 1e-15);
  EXPECT_NEAR(std::fabs(g.z(1, 3)), 1.6 / n6, 1e-15);
  EXPECT_NEAR(std::fabs(g.z(3, 3)), 1 / n6, 1e-15);

  // Lower triangular needs permutations; the vectors must still be those of
  // the matrix given.
  Mat l(3, 3, {1, 0, 0, 2, 3, 0, 4, 5, 6});
  GenResult h = run_gen(l, 1);
  ASSERT_EQ(h.rc, 0);
  std::vector<double> ev(h.wr.begin() + 1, h.wr.end());
  std::sort(ev.begin(), ev.end());
  EXPECT_EQ(ev, (std::vector<double>{1, 3, 6}));
  check_gen(l, h.wr, h.wi, h.z, 1e-14);
}

TEST_F(EigTest, GenBadlyScaled) {
  // D^-1 T D with T = ((1,1,0),(1,2,1),(0,1,3)) and D = diag(1,1e-4,1e-8):
  // eigenvalues 2 - sqrt 3, 2, 2 + sqrt 3.
  Mat a(3, 3, {1, 1e4, 0, 1e-4, 2, 1e4, 0, 1e-4, 3});
  for (int bal = 0; bal <= 1; ++bal) {
    GenResult g = run_gen(a, bal);
    ASSERT_EQ(g.rc, 0);
    std::vector<double> ev(g.wr.begin() + 1, g.wr.end());
    std::sort(ev.begin(), ev.end());
    EXPECT_NEAR(ev[0], 2 - std::sqrt(3.0), 1e-10);
    EXPECT_NEAR(ev[1], 2, 1e-10);
    EXPECT_NEAR(ev[2], 2 + std::sqrt(3.0), 1e-10);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(g.wi[k], 0);
    check_gen(a, g.wr, g.wi, g.z, 1e-9);
  }
}

TEST_F(EigTest, GenCompanionAndRandom) {
  // Companion matrix of (x-1)(x-2)(x^2-2x+5) = x^4 - 5x^3 + 13x^2 - 19x + 10:
  // roots 1, 2, 1 +- 2i.
  Mat c(4, 4, {5, -13, 19, -10, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  GenResult g = run_gen(c, 1);
  ASSERT_EQ(g.rc, 0);
  int npair = 0;
  for (int k = 1; k <= 4; ++k) {
    if (g.wi[k] > 0) {
      ++npair;
      EXPECT_NEAR(g.wr[k], 1, 1e-12);
      EXPECT_NEAR(g.wi[k], 2, 1e-12);
      EXPECT_EQ(g.wr[k + 1], g.wr[k]);
      EXPECT_EQ(g.wi[k + 1], -g.wi[k]);
    }
  }
  EXPECT_EQ(npair, 1);
  check_gen(c, g.wr, g.wi, g.z, 1e-12);

  // Eigenvalues from mpmath.eig at 40 digits, sorted by real then imaginary part.
  Mat a(6, 6, {1, 2, 0, -1, 3, 0.5, 0, -1, 4, 2, 1, 1, 2, 1, 1, 0, -2, 3,
               -3, 0, 1, 1, 0, 2, 1, 1, -1, 2, 2, -1, 0, 2, 3, -1, 1, 1});
  const double ref[6][2] = {{-2.376947031877227881, -1.5726631946407550147},
                            {-2.376947031877227881, 1.5726631946407550147},
                            {-1.9775970928460781328, 0},
                            {3.085110728849731199, -2.1479807589013116776},
                            {3.085110728849731199, 2.1479807589013116776},
                            {5.5612696989010714968, 0}};
  for (int bal = 0; bal <= 1; ++bal) {
    GenResult h = run_gen(a, bal);
    ASSERT_EQ(h.rc, 0);
    std::vector<std::pair<double, double>> ev;
    for (int k = 1; k <= 6; ++k) ev.push_back({h.wr[k], h.wi[k]});
    std::sort(ev.begin(), ev.end(), [](auto x, auto y) {
      return std::fabs(x.first - y.first) > 1e-9 ? x.first < y.first : x.second < y.second;
    });
    for (int k = 0; k < 6; ++k) {
      EXPECT_NEAR(ev[k].first, ref[k][0], 1e-12);
      EXPECT_NEAR(ev[k].second, ref[k][1], 1e-12);
    }
    check_gen(a, h.wr, h.wi, h.z, 1e-12);
  }

  // A larger random matrix: residuals only.
  Lcg rnd(11);
  Mat b(40, 40);
  for (double& x : b.a) x = rnd.next();
  GenResult r = run_gen(b, 1);
  ASSERT_EQ(r.rc, 0);
  check_gen(b, r.wr, r.wi, r.z, 1e-11);
}

TEST_F(EigTest, GenEdgeCases) {
  Mat one(1, 1, {-7});
  GenResult g = run_gen(one, 1);
  ASSERT_EQ(g.rc, 0);
  EXPECT_EQ(g.wr[1], -7);
  EXPECT_EQ(g.wi[1], 0);
  EXPECT_EQ(g.z(1, 1), 1);

  // zero matrix: eigenvalues 0, unit vectors
  Mat zero(3, 3);
  GenResult h = run_gen(zero, 1);
  ASSERT_EQ(h.rc, 0);
  check_gen(zero, h.wr, h.wi, h.z, 1e-15);

  // Cyclic permutations stall the plain double-shift iteration and need the
  // exceptional shifts; eigenvalues are the roots of unity exp(2 pi i k/n).
  for (int n : {3, 4, 5}) {
    Mat p(n, n);
    for (int i = 1; i <= n; ++i) p(i, i == 1 ? n : i - 1) = 1;
    GenResult c = run_gen(p, 1);
    ASSERT_EQ(c.rc, 0) << n;
    std::vector<double> args;
    for (int k = 1; k <= n; ++k) {
      EXPECT_NEAR(std::hypot(c.wr[k], c.wi[k]), 1, 1e-13);
      double t = std::atan2(c.wi[k], c.wr[k]) / (2 * M_PI) * n;
      EXPECT_NEAR(t, std::round(t), 1e-12);
      args.push_back(std::round(t < -1e-9 ? t + n : t));
    }
    std::sort(args.begin(), args.end());
    for (int k = 0; k < n; ++k) EXPECT_EQ(args[k], k) << n;
    check_gen(p, c.wr, c.wi, c.z, 1e-13);
  }

  // NaN and infinite elements end at once with status 1
  Mat bad(2, 2, {1, NAN, 0, 1}), inf(2, 2, {1, 2, INFINITY, 1});
  EXPECT_EQ(run_gen(bad, 1).rc, 1);
  EXPECT_EQ(run_gen(inf, 1).rc, 1);
}

}  // namespace
