// Singular value decomposition and generalised inverse: la_svd and la_ginv.
#include "numeric/svd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/mach.h"
#include "core/mem.h"
#include "numeric/eigen.h"

namespace {

// 1-based row-major matrix (element 0 unused).
struct Mat {
  // Shape of the matrix. It can be changed without touching the storage, which is how tests
  // relabel a matrix after an in-place inverse has turned m x n into n x m.
  int r, c;
  std::vector<double> a;
  Mat(int rows, int cols) : r(rows), c(cols), a(static_cast<std::size_t>(rows) * cols + 1, 0.0) {}
  // Values are given row by row. The list may hold at most rows * cols of them, since the copy
  // does not check; elements not given stay 0.
  Mat(int rows, int cols, std::initializer_list<double> v) : Mat(rows, cols) {
    std::copy(v.begin(), v.end(), a.begin() + 1);
  }
  // The column index is not reduced by 1, which skips the unused slot: in a 3 x 2 matrix, (2, 1)
  // is a[1 * 2 + 1] = a[3].
  double& operator()(int i, int j) { return a[static_cast<std::size_t>(i - 1) * c + j]; }
  double operator()(int i, int j) const { return a[static_cast<std::size_t>(i - 1) * c + j]; }
  double* p() { return a.data(); }
};

// Plain triple-loop product, independent of the library under test. Needs x.c == y.r, which is not
// checked.
Mat mul(const Mat& x, const Mat& y) {
  Mat z(x.r, y.c);
  for (int i = 1; i <= x.r; ++i)
    for (int j = 1; j <= y.c; ++j) {
      double s = 0;
      for (int k = 1; k <= x.c; ++k) s += x(i, k) * y(k, j);
      z(i, j) = s;
    }
  return z;
}

Mat tr(const Mat& x) {
  Mat z(x.c, x.r);
  for (int i = 1; i <= x.r; ++i)
    for (int j = 1; j <= x.c; ++j) z(j, i) = x(i, j);
  return z;
}

// Largest elementwise difference, taken by storage position, so both matrices must have the same
// shape.
double maxdiff(const Mat& x, const Mat& y) {
  double d = 0;
  for (std::size_t k = 1; k < x.a.size(); ++k) d = std::max(d, std::fabs(x.a[k] - y.a[k]));
  return d;
}

double maxabs(const Mat& x) {
  double d = 0;
  for (std::size_t k = 1; k < x.a.size(); ++k) d = std::max(d, std::fabs(x.a[k]));
  return d;
}

// Linear congruential generator whose state wraps modulo 2^64. Fixed seeds make each random matrix
// the same on every run.
struct Lcg {
  std::uint64_t s;
  explicit Lcg(std::uint64_t seed) : s(seed) {}
  double next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    // The upper 53 bits, divided by 2^53, give a value in [0, 1) that a double holds exactly; it
    // is then stretched to [-1, 1). A shifted state of 2^52 gives 0.5 and so 0.
    return static_cast<double>(s >> 11) / 9007199254740992.0 * 2 - 1;
  }
};

Mat random_mat(int m, int n, std::uint64_t seed) {
  Lcg g(seed);
  Mat a(m, n);
  for (std::size_t k = 1; k < a.a.size(); ++k) a.a[k] = g.next();
  return a;
}

// Outcome of one la_svd call for an m x n matrix: return code, singular values in q[1..n], u as m
// x n and v as n x n.
struct Svd {
  int rc;
  std::vector<double> q;
  Mat u, v;
};

Svd run_svd(const Mat& a, int job) {
  Svd s{0, std::vector<double>(a.c + 1), Mat(a.r, a.c), Mat(a.c, a.c)};
  s.rc = la_svd(a.r, a.c, a.a.data(), s.q.data(), s.u.p(), s.v.p(), job);
  return s;
}

class SvdTest : public ::testing::Test {
 protected:
  void SetUp() override { mach(0); }
};

// Reconstruction, orthonormality and nonnegativity of a job 3 result.
void check_svd(const Mat& a, const Svd& s, double tol) {
  // A fatal assertion in a helper leaves just the helper; the calling test carries on.
  ASSERT_EQ(s.rc, 0);
  int n = a.c;
  // Scaling column j of u by q[j] forms U * diag(q), so that multiplying by V' should give back A.
  Mat ud = s.u;
  for (int i = 1; i <= a.r; ++i)
    for (int j = 1; j <= n; ++j) ud(i, j) *= s.q[j];
  // The floor of 1 makes the tolerance absolute for small matrices and relative to the largest
  // element for bigger ones.
  double scale = std::max(1.0, maxabs(a));
  EXPECT_LT(maxdiff(mul(ud, tr(s.v)), a), tol * scale);
  Mat eye(n, n);
  for (int i = 1; i <= n; ++i) eye(i, i) = 1;
  EXPECT_LT(maxdiff(mul(tr(s.v), s.v), eye), tol);
  // columns of u belonging to nonzero singular values are orthonormal
  Mat utu = mul(tr(s.u), s.u);
  // The cutoff is relative to the largest singular value. With all values 0 the strict comparison
  // admits no pair, so u is not tested then.
  double qmax = *std::max_element(s.q.begin() + 1, s.q.end());
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      if (s.q[i] > 1e-10 * qmax && s.q[j] > 1e-10 * qmax) {
        EXPECT_NEAR(utu(i, j), i == j ? 1.0 : 0.0, tol);
      }
  for (int j = 1; j <= n; ++j) EXPECT_GE(s.q[j], 0);
}

// The four Moore-Penrose conditions for G (n x m) of A (m x n).
void check_penrose(const Mat& a, const Mat& g, double tol) {
  // ag is m x m and ga is n x n; both must come out symmetric, besides AGA = A and GAG = G.
  Mat ag = mul(a, g), ga = mul(g, a);
  double sa = std::max(1.0, maxabs(a)), sg = std::max(1.0, maxabs(g));
  EXPECT_LT(maxdiff(mul(ag, a), a), tol * sa);
  EXPECT_LT(maxdiff(mul(ga, g), g), tol * sg);
  EXPECT_LT(maxdiff(ag, tr(ag)), tol * sa * sg);
  EXPECT_LT(maxdiff(ga, tr(ga)), tol * sa * sg);
}

TEST_F(SvdTest, OrthogonalColumnsAndShapes) {
  // columns (1.2,1.6,0) and (0.8,-0.6,0): orthogonal, lengths 2 and 1
  Mat a(3, 2, {1.2, 0.8, 1.6, -0.6, 0, 0});
  Svd s = run_svd(a, 3);
  check_svd(a, s, 1e-15);
  // Drops the unused slot 0 and sorts, so the test does not depend on the order in which la_svd
  // delivers the values.
  std::vector<double> q(s.q.begin() + 1, s.q.end());
  std::sort(q.begin(), q.end());
  EXPECT_NEAR(q[0], 1, 1e-15);
  EXPECT_NEAR(q[1], 2, 1e-15);

  // more columns than rows is refused by both routines
  Mat w(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(run_svd(w, 3).rc, -2);
  EXPECT_EQ(la_ginv(2, 3, w.p()), -2);

  // 1 x 1 and a single column
  Mat one(1, 1, {-3});
  Svd s1 = run_svd(one, 3);
  check_svd(one, s1, 1e-15);
  // The sign of -3 has to go into u or v, because singular values are not negative.
  EXPECT_EQ(s1.q[1], 3);
  Mat col(4, 1, {1, 2, 2, 4});
  Svd sc = run_svd(col, 3);
  check_svd(col, sc, 1e-15);
  // sqrt(1 + 4 + 4 + 16) = 5.
  EXPECT_NEAR(sc.q[1], 5, 1e-15);
}

TEST_F(SvdTest, JobsGiveTheSameValues) {
  // Singular values from mpmath.svd_r at 40 digits.
  Mat a(5, 3, {1, 2, 3, 4, 5, 6.5, 7, -8, 9, -1, 0, 2, 3, 1, -4});
  const double ref[3] = {14.815769247002717989, 8.7294119508458910147, 5.1517325835098865334};
  for (int job = 0; job <= 3; ++job) {
    Svd s = run_svd(a, job);
    ASSERT_EQ(s.rc, 0);
    std::vector<double> q(s.q.begin() + 1, s.q.end());
    // Sorting through reverse iterators gives descending order, matching ref.
    std::sort(q.rbegin(), q.rend());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], ref[k], 1e-13) << "job " << job;
  }
  check_svd(a, run_svd(a, 3), 1e-14);
}

TEST_F(SvdTest, RandomAgainstEigenvaluesOfNormalMatrix) {
  // The squared singular values are the eigenvalues of A'A (eig_sym).
  const int shapes[][2] = {{50, 30}, {30, 30}, {40, 7}, {12, 1}, {3, 3}};
  std::uint64_t seed = 1;
  for (auto& sh : shapes) {
    Mat a = random_mat(sh[0], sh[1], seed++);
    Svd s = run_svd(a, 3);
    check_svd(a, s, 1e-13);
    int n = sh[1];
    Mat ata = mul(tr(a), a);
    std::vector<double> d(n + 1);
    ASSERT_EQ(eig_sym(n, d.data(), ata.p()), 0);
    std::vector<double> q(s.q.begin() + 1, s.q.end());
    std::sort(q.begin(), q.end());
    // q is 0-based and ascending after the sort, d is 1-based, hence k + 1; eig_sym is expected to
    // deliver ascending eigenvalues.
    for (int k = 0; k < n; ++k) EXPECT_NEAR(q[k] * q[k], d[k + 1], 1e-12) << sh[0] << "x" << n;
  }
}

TEST_F(SvdTest, GinvFullRankExact) {
  // (A'A)^-1 A' in exact rational arithmetic (Python fractions).
  Mat a(4, 3, {1, 2, 0, 0, 1, 1, 1, 0, 1, 2, 1, 3});
  const double ref[3][4] = {{1.0 / 3, -7.0 / 9, 4.0 / 9, 1.0 / 9},
                            {1.0 / 3, 7.0 / 18, -2.0 / 9, -1.0 / 18},
                            {-1.0 / 3, 4.0 / 9, -1.0 / 9, 2.0 / 9}};
  Mat g = a;
  std::int64_t before = mem_current;
  ASSERT_EQ(la_ginv(4, 3, g.p()), 3);
  // The inverse must release all the work memory it takes.
  EXPECT_EQ(mem_current, before);
  for (int j = 1; j <= 3; ++j)
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(g.a[(j - 1) * 4 + k], ref[j - 1][k - 1], 1e-14);
}

TEST_F(SvdTest, GinvRankDeficient) {
  // rank 1: pinv(x y') = y x' / (|x|^2 |y|^2) = A' / 70
  Mat r1(3, 2, {1, 2, 2, 4, 3, 6});
  Mat g1 = r1;
  // The result overwrites the same six elements as a 2 x 3 matrix, so the shape is swapped for
  // maxdiff; la_ginv itself gets the original 3 and 2.
  g1.r = 2;
  g1.c = 3;
  EXPECT_EQ(la_ginv(3, 2, g1.p()), 1);
  EXPECT_LT(maxdiff(g1, [&] {
              Mat t = tr(r1);
              // 70 = (1 + 4 + 9) * (1 + 4), from x = (1, 2, 3) and y = (1, 2).
              for (std::size_t k = 1; k < t.a.size(); ++k) t.a[k] /= 70;
              return t;
            }()),
            1e-15);

  // a zero column gives a zero row and the pseudorank one less
  Mat zc(4, 3, {1, 0, 2, 3, 0, -1, 0, 0, 1, 2, 0, 2});
  Mat gz = zc;
  gz.r = 3;
  gz.c = 4;
  EXPECT_EQ(la_ginv(4, 3, gz.p()), 2);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(gz(2, k), 0.0);
  check_penrose(zc, gz, 1e-14);

  // random rank 5 in 50 x 30 (product of 50 x 5 and 5 x 30)
  Mat b = mul(random_mat(50, 5, 21), random_mat(5, 30, 22));
  Svd s = run_svd(b, 3);
  check_svd(b, s, 1e-13);
  std::vector<double> q(s.q.begin() + 1, s.q.end());
  std::sort(q.rbegin(), q.rend());
  // In descending order q[4] is the fifth value and q[5] the sixth: the gap between them shows
  // that the numerical rank is 5 before la_ginv is asked for it.
  EXPECT_GT(q[4], 1e-2);
  EXPECT_LT(q[5], 1e-13 * q[0]);
  Mat gb = b;
  gb.r = 30;
  gb.c = 50;
  EXPECT_EQ(la_ginv(50, 30, gb.p()), 5);
  check_penrose(b, gb, 1e-12);

  // zero matrix: rank 0 and a zero inverse
  Mat z0(3, 2);
  EXPECT_EQ(la_ginv(3, 2, z0.p()), 0);
  EXPECT_EQ(maxabs(z0), 0);
}

TEST_F(SvdTest, GinvRandomFullRank) {
  const int shapes[][2] = {{50, 30}, {20, 20}, {9, 1}, {1, 1}};
  std::uint64_t seed = 40;
  for (auto& sh : shapes) {
    Mat a = random_mat(sh[0], sh[1], seed++);
    // The inverse is computed in a copy, since check_penrose needs the original as well.
    Mat g = a;
    g.r = sh[1];
    g.c = sh[0];
    EXPECT_EQ(la_ginv(sh[0], sh[1], g.p()), sh[1]);
    check_penrose(a, g, 1e-11);
  }
}

TEST_F(SvdTest, NonFiniteElements) {
  // Row by row, NAN lands at (2, 1), the element looked at after the failed inverse.
  Mat a(2, 2, {1, 2, NAN, 4}), b(3, 1, {1, INFINITY, 0});
  EXPECT_EQ(run_svd(a, 3).rc, 1);
  EXPECT_EQ(run_svd(b, 0).rc, 1);
  Mat g = a;
  EXPECT_EQ(la_ginv(2, 2, g.p()), -3);
  EXPECT_TRUE(std::isnan(g(2, 1)));  // left unchanged
}

}  // namespace
