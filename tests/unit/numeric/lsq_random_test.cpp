// Nonnegative and constrained least squares on random problems, checked
// against a second method: enumeration of active sets, each candidate
// solved from its KKT equations by Gaussian elimination, the one that is
// feasible with multipliers of the right sign being the solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/mach.h"
#include "numeric/lsei.h"
#include "numeric/wnnls.h"

namespace {

using Mat = std::vector<std::vector<double>>;

// The fixed seeds make the draws repeatable. The state is unsigned, so the multiplication wraps
// instead of being undefined.
struct Rng {
  unsigned s;
  int next(int lo, int hi) {
    s = s * 1103515245u + 12345u;
    // The low eight bits are dropped because they repeat with short periods in such a generator.
    // Both ends are included, and hi must not be below lo: hi = lo - 1 would divide by zero.
    return lo + static_cast<int>((s >> 8) % static_cast<unsigned>(hi - lo + 1));
  }
};

// Solves M v = r in place by elimination with partial pivoting.
bool gauss(Mat m, std::vector<double> r, std::vector<double>& v) {
  // The matrix and right-hand side are copies, so callers keep theirs. An empty system succeeds
  // with an empty v, which lets kkt accept an empty T without equalities as the candidate x = 0.
  int n = static_cast<int>(r.size());
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int i = c + 1; i < n; ++i)
      if (std::fabs(m[i][c]) > std::fabs(m[p][c])) p = i;
    // The limit is absolute, not scaled to the matrix. A false return makes the enumeration pass
    // over this active set, and v stays unset.
    if (std::fabs(m[p][c]) < 1e-10) return false;
    std::swap(m[p], m[c]);
    std::swap(r[p], r[c]);
    // Rows above the pivot are cleared too, so the matrix ends up diagonal and one division per
    // row replaces back substitution.
    for (int i = 0; i < n; ++i) {
      if (i == c) continue;
      double f = m[i][c] / m[c][c];
      for (int j = c; j < n; ++j) m[i][j] -= f * m[c][j];
      r[i] -= f * r[c];
    }
  }
  v.resize(n);
  for (int i = 0; i < n; ++i) v[i] = r[i] / m[i][i];
  return true;
}

// min ||A x - b|| subject to C x = d with x(j) = 0 for j outside T.
bool kkt(const Mat& a, const std::vector<double>& b, const Mat& c, const std::vector<double>& d,
         const std::vector<int>& t, int n, std::vector<double>& x, std::vector<double>& mult) {
  int nt = static_cast<int>(t.size()), k = static_cast<int>(c.size());
  // Block layout: A'A over T beside -C' on top, C beside 0 below. The minus sign gives A'(A x - b)
  // = C' mult, so a binding row of C x >= d has a nonnegative multiplier. Changing it would break
  // reduced_grad and the sign tests.
  Mat m(nt + k, std::vector<double>(nt + k, 0.0));
  std::vector<double> r(nt + k, 0.0), v;
  for (int i = 0; i < nt; ++i) {
    for (int j = 0; j < nt; ++j)
      for (auto& row : a) m[i][j] += row[t[i]] * row[t[j]];
    for (int q = 0; q < k; ++q) m[i][nt + q] = -c[q][t[i]];
    for (std::size_t q = 0; q < a.size(); ++q) r[i] += a[q][t[i]] * b[q];
  }
  for (int q = 0; q < k; ++q) {
    for (int j = 0; j < nt; ++j) m[nt + q][j] = c[q][t[j]];
    r[nt + q] = d[q];
  }
  if (!gauss(m, r, v)) return false;
  x.assign(n, 0.0);
  for (int i = 0; i < nt; ++i) x[t[i]] = v[i];
  // Multipliers follow the row order of c, which the caller uses to tell equalities from
  // inequalities.
  mult.assign(v.begin() + nt, v.end());
  return true;
}

// Gradient of 0.5 ||A x - b||^2 minus C' mult.
std::vector<double> reduced_grad(const Mat& a, const std::vector<double>& b, const Mat& c,
                                 const std::vector<double>& mult, const std::vector<double>& x) {
  // For j in T the result is zero up to rounding. For j outside T it is the multiplier of the
  // bound x(j) >= 0.
  int n = static_cast<int>(x.size());
  std::vector<double> g(n, 0.0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    double r = -b[i];
    for (int j = 0; j < n; ++j) r += a[i][j] * x[j];
    for (int j = 0; j < n; ++j) g[j] += a[i][j] * r;
  }
  for (std::size_t q = 0; q < c.size(); ++q)
    for (int j = 0; j < n; ++j) g[j] -= c[q][j] * mult[q];
  return g;
}

TEST(LsqRandom, WnnlsAgreesWithActiveSetEnumeration) {
  mach(0);
  Rng rng{2024};
  int checked = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    // The declarators are evaluated left to right, so reordering them changes every later problem.
    // Since l is at most n - 1, at least one variable is bounded.
    int n = rng.next(1, 8), ma = rng.next(n + 1, n + 4), me = rng.next(0, 3),
        l = rng.next(0, n - 1);
    Mat a(ma, std::vector<double>(n)), e(me, std::vector<double>(n));
    std::vector<double> b(ma), f(me);
    for (auto& r : a)
      for (auto& v : r) v = rng.next(-5, 5);
    for (auto& v : b) v = rng.next(-9, 9);
    for (auto& r : e)
      for (auto& v : r) v = rng.next(1, 3);
    // Positive coefficients and right-hand sides mean that each equality alone has a nonnegative
    // solution; several together may still conflict, and such draws are skipped.
    for (auto& v : f) v = rng.next(1, 6);
    // Every fourth problem with two free variables gets two equal free
    // columns: only their sum is determined, and the reference leaves the
    // second out.
    const bool twin = l >= 2 && trial % 4 == 0;
    if (twin) {
      for (auto& r : a) r[1] = r[0];
      for (auto& r : e) r[1] = r[0];
    }
    // Reference by enumeration of the positive set among x(l+1..n).
    std::vector<double> xr, mult;
    bool found = false;
    // At most 2^8 sets are tried. The loop ends at the first match, so xr still holds the accepted
    // candidate afterwards.
    for (unsigned mask = 0; mask < (1u << (n - l)) && !found; ++mask) {
      std::vector<int> t;
      for (int j = 0; j < l; ++j)
        if (!(twin && j == 1)) t.push_back(j);
      for (int j = l; j < n; ++j)
        if (mask & (1u << (j - l))) t.push_back(j);
      if (!kkt(a, b, e, f, t, n, xr, mult)) continue;
      bool ok = true;
      auto g = reduced_grad(a, b, e, mult, xr);
      for (int j = l; j < n && ok; ++j) {
        bool in = mask & (1u << (j - l));
        // A member of the set must be strictly positive, and a variable held at zero must not
        // lower the objective by growing. For the single row x = -1, the empty set gives x = 0 and
        // g = 1, which is accepted.
        if (in && xr[j] <= 1e-9) ok = false;
        if (!in && g[j] < -1e-9) ok = false;
      }
      found = ok;
    }
    if (!found) continue;  // degenerate draw: no clean reference
    std::vector<double> w;
    // Rows are stored one after another as coefficients then right-hand side, n + 1 values each,
    // with equalities first.
    for (int i = 0; i < me; ++i) {
      for (int j = 0; j < n; ++j) w.push_back(e[i][j]);
      w.push_back(f[i]);
    }
    for (int i = 0; i < ma; ++i) {
      for (int j = 0; j < n; ++j) w.push_back(a[i][j]);
      w.push_back(b[i]);
    }
    std::vector<double> x(n);
    double rn;
    ASSERT_EQ(wnnls(w.data(), n + 1, me, ma, n, l, x.data(), &rn), 0) << trial;
    double rr = 0;
    for (int i = 0; i < ma; ++i) {
      double r = -b[i];
      for (int j = 0; j < n; ++j) r += a[i][j] * xr[j];
      rr += r * r;
    }
    if (twin) {
      // The minimum-norm split of the determined sum is half and half.
      EXPECT_NEAR(x[0], x[1], 1e-7 * std::max(1.0, std::fabs(xr[0]))) << trial;
      // The reference has x2 = 0 and the whole sum in x1, so a split of 1.5 and 1.5 becomes 3 and
      // 0 before the comparison.
      x[0] += x[1];
      x[1] = 0.0;
    }
    for (int j = 0; j < n; ++j)
      EXPECT_NEAR(x[j], xr[j], 1e-7 * std::max(1.0, std::fabs(xr[j])))
          << "trial " << trial << " x" << j;
    EXPECT_NEAR(rn, std::sqrt(rr), 1e-7 * std::max(1.0, std::sqrt(rr))) << trial;
    ++checked;
  }
  // Skipped draws pass silently, so this floor keeps the test from succeeding with hardly any
  // comparisons.
  EXPECT_GT(checked, 1800);
}

TEST(LsqRandom, LseiAgreesWithActiveSetEnumeration) {
  mach(0);
  Rng rng{77};
  int checked = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    int n = rng.next(1, 6), me = rng.next(0, 3), ma = rng.next(n, n + 3), mg = rng.next(1, 5);
    Mat e(me, std::vector<double>(n)), a(ma, std::vector<double>(n)), g(mg, std::vector<double>(n));
    std::vector<double> f(me), b(ma), h(mg);
    for (auto* mm : {&e, &a, &g})
      for (auto& r : *mm)
        for (auto& v : r) v = rng.next(-4, 4);
    for (auto* vv : {&f, &b, &h})
      for (auto& v : *vv) v = rng.next(-6, 6);
    // Every fourth problem gets two equal columns throughout: only their
    // sum is determined, and the reference leaves the second out.
    const bool twin = n >= 3 && trial % 4 == 0;
    // The inequality rows need equal columns as well, otherwise they could tell x1 and x2 apart.
    if (twin)
      for (auto* mm : {&e, &a, &g})
        for (auto& r : *mm) r[1] = r[0];
    std::vector<double> xr;
    bool found = false;
    // Here the mask picks the inequalities held as equalities. For the row x = 0 with x >= 1, mask
    // 0 gives x = 0 and s = -1, rejected; mask 1 gives x = 1 with multiplier 1, accepted.
    for (unsigned mask = 0; mask < (1u << mg) && !found; ++mask) {
      Mat c = e;
      std::vector<double> d = f, mult;
      for (int i = 0; i < mg; ++i)
        if (mask & (1u << i)) {
          // Active rows go after the equalities, so their multipliers start at index me.
          c.push_back(g[i]);
          d.push_back(h[i]);
        }
      std::vector<int> t;
      for (int j = 0; j < n; ++j)
        if (!(twin && j == 1)) t.push_back(j);
      if (!kkt(a, b, c, d, t, n, xr, mult)) continue;
      bool ok = true;
      for (int i = 0; i < mg && ok; ++i) {
        double s = -h[i];
        for (int j = 0; j < n; ++j) s += g[i][j] * xr[j];
        if (s < -1e-9) ok = false;
      }
      // Equality multipliers may have either sign, so the check begins after them.
      for (std::size_t q = me; q < mult.size() && ok; ++q)
        if (mult[q] < 1e-9) ok = false;  // strictly active: a clean reference
      found = ok;
    }
    if (!found) continue;
    std::vector<double> w;
    auto put = [&](const Mat& m, const std::vector<double>& r) {
      for (std::size_t i = 0; i < m.size(); ++i) {
        for (int j = 0; j < n; ++j) w.push_back(m[i][j]);
        w.push_back(r[i]);
      }
    };
    // The order equalities, least-squares rows, inequalities matches the counts me, ma, mg passed
    // to lsei.
    put(e, f);
    put(a, b);
    put(g, h);
    std::vector<double> x(n);
    double re, rl;
    int lr, kr;
    ASSERT_EQ(lsei(w.data(), me, ma, mg, n, x.data(), 0, &re, &rl, &lr, &kr), 0) << trial;
    double rr = 0;
    for (int i = 0; i < ma; ++i) {
      double r = -b[i];
      for (int j = 0; j < n; ++j) r += a[i][j] * xr[j];
      rr += r * r;
    }
    // The solver's own x is tested here, not the reference, with a looser tolerance than the
    // enumeration used.
    for (int i = 0; i < mg; ++i) {
      double s = -h[i];
      for (int j = 0; j < n; ++j) s += g[i][j] * x[j];
      EXPECT_GE(s, -1e-7) << "trial " << trial << " inequality " << i;
    }
    if (twin) {
      // Only the sum is compared; unlike the wnnls test, the split itself is not checked.
      x[0] += x[1];
      x[1] = 0.0;
    }
    for (int j = 0; j < n; ++j)
      EXPECT_NEAR(x[j], xr[j], 1e-7 * std::max(1.0, std::fabs(xr[j])))
          << "trial " << trial << " x" << j;
    EXPECT_NEAR(rl, std::sqrt(rr), 1e-7 * std::max(1.0, std::sqrt(rr))) << trial;
    // Twin columns count once towards the rank, so n = 3 allows at most 2.
    EXPECT_EQ(kr, std::min(me, twin ? n - 1 : n)) << trial;
    ++checked;
  }
  EXPECT_GT(checked, 1000);
}

}  // namespace
