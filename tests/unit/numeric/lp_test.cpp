// Linear programming on the simplex tableau: the small problems worked out
// by hand, degenerate problems that cycle under simpler pivot rules, and
// random problems checked against a second method (enumeration of every
// vertex of the feasible region, written out below).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/mach.h"
#include "core/mem.h"
#include "numeric/lp.h"

namespace {

struct Lp {
  int n, nv, a;
  std::vector<double> m;  // (n+1) x (nv+1), element 0 unused
  std::vector<double> x, dual;
  double value = 0.0;
  Lp(int n_, int nv_, int a_, std::vector<double> rows) : n(n_), nv(nv_), a(a_) {
    m.push_back(0.0);
    m.insert(m.end(), rows.begin(), rows.end());
    x.assign(nv + 1, -7.0);
    dual.assign(n + 1, -7.0);
  }
  int run(double tol = 1e-8) { return lp_simplex(n, nv, a, m.data(), x.data(), dual.data(), &value, tol); }
};

class LpTest : public ::testing::Test {
 protected:
  void SetUp() override { mach(0); }
};

// Hand-solved problems: (objective row, constraint rows) -> code, value, x, dual.
TEST_F(LpTest, SmallProblems) {
  {  // max x1 + x2, x1 <= 1, x2 <= 2
    Lp p(2, 2, 0, {1, 1, 0, 1, 0, 1, 0, 1, 2});
    std::int64_t before = mem_current;
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(mem_current, before);
    EXPECT_DOUBLE_EQ(p.value, 3.0);
    EXPECT_DOUBLE_EQ(p.x[1], 1.0);
    EXPECT_DOUBLE_EQ(p.x[2], 2.0);
    EXPECT_DOUBLE_EQ(p.dual[1], 1.0);
    EXPECT_DOUBLE_EQ(p.dual[2], 1.0);
  }
  {  // max x1, -x1 <= -1, x1 <= 4
    Lp p(2, 1, 0, {1, 0, -1, -1, 1, 4});
    ASSERT_EQ(p.run(), 0);
    EXPECT_DOUBLE_EQ(p.value, 4.0);
    EXPECT_DOUBLE_EQ(p.x[1], 4.0);
  }
  {  // inequality x1 <= 1, equality x1 + x2 = 2, max x2
    Lp p(2, 2, 1, {0, 1, 0, 1, 0, 1, 1, 1, 2});
    ASSERT_EQ(p.run(), 0);
    EXPECT_DOUBLE_EQ(p.value, 2.0);
    EXPECT_DOUBLE_EQ(p.x[1], 0.0);
    EXPECT_DOUBLE_EQ(p.x[2], 2.0);
    EXPECT_DOUBLE_EQ(p.dual[1], 0.0);
    EXPECT_DOUBLE_EQ(p.dual[2], 0.0);
  }
  {  // a = n: max x1 + x2, x1 + x2 = 2
    Lp p(1, 2, 1, {1, 1, 0, 1, 1, 2});
    ASSERT_EQ(p.run(), 0);
    EXPECT_DOUBLE_EQ(p.value, 2.0);
    EXPECT_DOUBLE_EQ(p.x[1], 2.0);
    EXPECT_DOUBLE_EQ(p.x[2], 0.0);
  }
  {  // tolerance 0 is allowed
    Lp p(2, 2, 0, {1, 1, 0, 1, 0, 1, 0, 1, 2});
    ASSERT_EQ(p.run(0.0), 0);
    EXPECT_DOUBLE_EQ(p.value, 3.0);
  }
}

TEST_F(LpTest, FailureCodes) {
  struct Case {
    int n, nv, a;
    std::vector<double> rows;
    double tol;
    int code;
  } cases[] = {
      {1, 2, 0, {1, 0, 0, 1, -1, 1}, 1e-8, LP_UNBOUNDED},  // max x1, x1 - x2 <= 1
      {1, 1, 0, {-1, 0, 1, -1}, 1e-8, LP_INFEAS},          // max -x1, x1 <= -1
      {1, 1, 0, {1, 0, 1, -1}, 1e-8, LP_NOPIVOT},          // max x1, x1 <= -1
      {1, 2, 1, {1, 1, 0, -1, -1, 0}, 1e-8, LP_NOPIVOT},   // max x1 + x2, -x1 - x2 = 0
      {1, 1, 0, {1, 0, 1, 1}, -1.0, LP_BADARG},
      {0, 1, 0, {1, 0}, 1e-8, LP_BADARG},
      {1, 1, 2, {1, 0, 1, 1}, 1e-8, LP_BADARG},
  };
  for (const Case& c : cases) {
    Lp p(c.n < 1 ? 1 : c.n, c.nv, c.a, c.rows);
    std::int64_t before = mem_current;
    int rc = lp_simplex(c.n, c.nv, c.a, p.m.data(), p.x.data(), p.dual.data(), &p.value, c.tol);
    EXPECT_EQ(rc, c.code) << "n=" << c.n << " nv=" << c.nv << " a=" << c.a;
    EXPECT_EQ(mem_current, before);
  }
}

// ---- second method: the best vertex of {x >= 0, rows} by enumeration.

// Solves the k x k system M y = r by Gaussian elimination with partial
// pivoting; false when singular.
bool solve(int k, std::vector<double> M, std::vector<double> r, std::vector<double>& y) {
  for (int c = 0; c < k; c++) {
    int piv = c;
    for (int i = c + 1; i < k; i++)
      if (std::fabs(M[i * k + c]) > std::fabs(M[piv * k + c])) piv = i;
    if (std::fabs(M[piv * k + c]) < 1e-10) return false;
    for (int j = 0; j < k; j++) std::swap(M[c * k + j], M[piv * k + j]);
    std::swap(r[c], r[piv]);
    for (int i = 0; i < k; i++) {
      if (i == c) continue;
      double f = M[i * k + c] / M[c * k + c];
      for (int j = 0; j < k; j++) M[i * k + j] -= f * M[c * k + j];
      r[i] -= f * r[c];
    }
  }
  y.resize(k);
  for (int i = 0; i < k; i++) y[i] = r[i] / M[i * k + i];
  return true;
}

// The constraint rows of p as (coefficients, rhs, is_equality), followed by
// the sign constraints -x_j <= 0.
struct Row {
  std::vector<double> c;
  double b;
  bool eq;
};

std::vector<Row> rows_of(const Lp& p) {
  std::vector<Row> out;
  for (int r = 2; r <= p.n + 1; r++) {
    Row row{std::vector<double>(p.nv), p.m[(r - 1) * (p.nv + 1) + p.nv + 1], r - 1 > p.n - p.a};
    for (int j = 1; j <= p.nv; j++) row.c[j - 1] = p.m[(r - 1) * (p.nv + 1) + j];
    out.push_back(row);
  }
  for (int j = 0; j < p.nv; j++) {
    Row row{std::vector<double>(p.nv, 0.0), 0.0, false};
    row.c[j] = -1.0;
    out.push_back(row);
  }
  return out;
}

bool feasible(const std::vector<Row>& rows, const std::vector<double>& x, double eps) {
  for (const Row& r : rows) {
    double s = 0.0;
    for (std::size_t j = 0; j < x.size(); j++) s += r.c[j] * x[j];
    if (r.eq ? std::fabs(s - r.b) > eps : s > r.b + eps) return false;
  }
  return true;
}

// Best objective over all vertices; false when there is no feasible vertex.
bool best_vertex(const Lp& p, double* best) {
  std::vector<Row> rows = rows_of(p);
  const int m = static_cast<int>(rows.size()), k = p.nv;
  bool any = false;
  std::vector<int> pick(k);
  for (int i = 0; i < k; i++) pick[i] = i;
  for (;;) {
    bool eqs_in = true;  // every equality must be active
    for (int r = 0; r < m; r++)
      if (rows[r].eq) {
        bool in = false;
        for (int i = 0; i < k; i++) in = in || pick[i] == r;
        eqs_in = eqs_in && in;
      }
    if (eqs_in) {
      std::vector<double> M(k * k), rhs(k), y;
      for (int i = 0; i < k; i++) {
        for (int j = 0; j < k; j++) M[i * k + j] = rows[pick[i]].c[j];
        rhs[i] = rows[pick[i]].b;
      }
      if (solve(k, M, rhs, y) && feasible(rows, y, 1e-9)) {
        double v = 0.0;
        for (int j = 0; j < k; j++) v += p.m[1 + j] * y[j];
        if (!any || v > *best) *best = v;
        any = true;
      }
    }
    int i = k - 1;
    while (i >= 0 && pick[i] == m - k + i) i--;
    if (i < 0) break;
    pick[i]++;
    for (int j = i + 1; j < k; j++) pick[j] = pick[j - 1] + 1;
  }
  return any;
}

TEST_F(LpTest, DegenerateProblemEnds) {
  // A degenerate problem on which the largest-coefficient rule cycles
  // (x4..x7 of the textbook example renumbered x1..x4).  Optimum 5/4 at
  // x = (1, 0, 1, 0), derived by hand and confirmed by enumeration.
  Lp p(3, 4, 0,
       {0.75, -20, 0.5, -6, 0,  //
        0.25, -8, -1, 9, 0,     //
        0.5, -12, -0.5, 3, 0,   //
        0, 0, 1, 0, 1});
  ASSERT_EQ(p.run(), 0);
  EXPECT_NEAR(p.value, 1.25, 1e-12);
  double best = 0.0;
  ASSERT_TRUE(best_vertex(p, &best));
  EXPECT_NEAR(best, 1.25, 1e-12);
}

TEST_F(LpTest, CyclingProblemEndsUnderBlandsRule) {
  // Found by a random search over degenerate problems (zero right-hand
  // sides): the mixed pivot rule alone cycles on it and ends without a
  // solution.  The optimum 1/2 comes from the vertex enumeration below.
  Lp p(4, 5, 0,
       {1, -2, -3, 3, -2, 0,  //
        -3, 1, 0, -3, 2, 0,   //
        -2, 3, 0, 1, -2, 0,   //
        2, 3, 3, 3, -3, 0,    //
        1, 1, 1, 1, 1, 1});
  double best = 0.0;
  ASSERT_TRUE(best_vertex(p, &best));
  EXPECT_NEAR(best, 0.5, 1e-12);
  ASSERT_EQ(p.run(), 0);
  EXPECT_NEAR(p.value, best, 1e-12);
  std::vector<double> x(p.x.begin() + 1, p.x.end());
  EXPECT_TRUE(feasible(rows_of(p), x, 1e-12));
}

TEST_F(LpTest, RandomProblemsAgreeWithVertexEnumeration) {
  std::mt19937 gen(20261226);
  std::uniform_real_distribution<double> u(0.1, 3.0), cu(-1.0, 2.0);
  int solved = 0;
  for (int trial = 0; trial < 300; trial++) {
    const int nv = 2 + trial % 3, ni = 2 + trial % 4, a = trial % 5 == 0 ? 1 : 0;
    const int n = ni + a + 1;  // plus one row of the form x1 + x2 >= lower
    std::vector<double> rows;
    for (int j = 0; j < nv; j++) rows.push_back(cu(gen));
    rows.push_back(0.0);
    for (int r = 0; r < ni; r++) {  // positive rows: a bounded region
      for (int j = 0; j < nv; j++) rows.push_back(u(gen));
      rows.push_back(u(gen) * 4.0);
    }
    rows.push_back(-1.0);  // -x1 - x2 <= -lower: needs the dual method
    rows.push_back(-1.0);
    for (int j = 2; j < nv; j++) rows.push_back(0.0);
    rows.push_back(-0.3 * u(gen));
    if (a) {  // an equality through a random point of the positive orthant
      double s = 0.0;
      for (int j = 0; j < nv; j++) {
        double c = u(gen);
        rows.push_back(c);
        s += c * 0.2;
      }
      rows.push_back(s);
    }
    Lp p(n, nv, a, rows);
    double best = 0.0;
    bool feas = best_vertex(p, &best);
    int rc = p.run();
    if (!feas) {
      EXPECT_NE(rc, 0) << "trial " << trial;
      continue;
    }
    ASSERT_EQ(rc, 0) << "trial " << trial;
    solved++;
    EXPECT_NEAR(p.value, best, 1e-8 * (1.0 + std::fabs(best))) << "trial " << trial;
    std::vector<double> x(p.x.begin() + 1, p.x.end());
    EXPECT_TRUE(feasible(rows_of(p), x, 1e-8)) << "trial " << trial;
    double cx = 0.0;
    for (int j = 0; j < nv; j++) cx += p.m[1 + j] * x[j];
    EXPECT_NEAR(cx, p.value, 1e-8 * (1.0 + std::fabs(best))) << "trial " << trial;
  }
  EXPECT_GT(solved, 200);
}

}  // namespace

// A repeated equality reduces to 0 = 0 in the equality phase and is
// dropped: max x1 + x2 subject to x1 + x2 <= 4 and x1 - x2 = 0 (twice, and
// once scaled) has the value 4 at (2, 2), by hand.  A contradicting copy
// (x1 - x2 = 1 beside x1 - x2 = 0) stays without solution.
TEST_F(LpTest, RedundantEquality) {
  Lp once(2, 2, 1, {1, 1, 0, 1, 1, 4, 1, -1, 0});
  ASSERT_EQ(once.run(), LP_OK);
  EXPECT_NEAR(once.value, 4.0, 1e-12);
  Lp twice(4, 2, 3, {1, 1, 0, 1, 1, 4, 1, -1, 0, 1, -1, 0, 2, -2, 0});
  ASSERT_EQ(twice.run(), LP_OK);
  EXPECT_NEAR(twice.value, 4.0, 1e-12);
  EXPECT_NEAR(twice.x[1], 2.0, 1e-12);
  EXPECT_NEAR(twice.x[2], 2.0, 1e-12);
  Lp clash(3, 2, 2, {1, 1, 0, 1, 1, 4, 1, -1, 0, 1, -1, 1});
  EXPECT_NE(clash.run(), LP_OK);
}
