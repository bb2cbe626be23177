// Replication weights and combinatorial step routines, checked by their
// defining properties rather than by stored output: balance and
// orthogonality of every design, the replicate variance of a stratified
// mean against the design-based estimator, and the patterns against an
// independent enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "stats/brr.h"
#include "stats/com.h"
#include "../unit_state.h"

namespace {

struct Design {
  int S, q, k;
};

// k = the smallest power with q^k >= (q - 1) S + 1, by hand.
const Design designs[] = {{2, 2, 2},   {3, 2, 2},  {4, 2, 3},  {31, 2, 5}, {1000, 2, 10},
                          {13, 3, 3},  {6, 5, 2},  {8, 7, 2},  {12, 11, 2}, {14, 13, 2},
                          {2047, 2, 11}};

TEST(Brr, BalancedOrthogonalDesigns) {
  mach(0);
  Keep<int> quiet(silent, 3);
  for (const Design& d : designs) {
    int R = 0;
    ASSERT_EQ(BRR(d.S, d.q, &R, 1), 0) << d.S << " " << d.q;
    int Rk = 1;
    for (int i = 0; i < d.k; i++) Rk *= d.q;
    ASSERT_EQ(R, Rk) << d.S << " " << d.q;
    auto w = [&](int r, int s) { return static_cast<int>(wk_c1[static_cast<std::int64_t>(r - 1) * d.S + s]); };
    for (int s = 1; s <= d.S; s++) {
      std::vector<int> count(d.q, 0);
      for (int r = 1; r <= R; r++) {
        ASSERT_GE(w(r, s), 0);
        ASSERT_LT(w(r, s), d.q);
        count[w(r, s)]++;
      }
      for (int c : count) ASSERT_EQ(c, R / d.q) << "balance " << d.S << " " << d.q << " " << s;
    }
    // Every pair of strata: each pair of codes R/q^2 times (sampled pairs for
    // the large designs).
    const int step = d.S > 40 ? d.S / 37 : 1;
    for (int s = 1; s <= d.S; s += step)
      for (int t = s + 1; t <= d.S; t += step) {
        std::vector<int> pairs(d.q * d.q, 0);
        for (int r = 1; r <= R; r++) pairs[w(r, s) * d.q + w(r, t)]++;
        for (int c : pairs) ASSERT_EQ(c, R / (d.q * d.q)) << d.S << " " << d.q << " " << s << " " << t;
      }
    wk_freeall();
  }
}

// With replicate r taking unit w(r,h) of stratum h, the mean over the
// replicates of (ybar_r - ybar)^2 is sum_h W_h^2 (1/q) sum_u (y_hu - ybar_h)^2
// for a balanced orthogonal design.
TEST(Brr, ReplicateVarianceOfStratifiedMean) {
  mach(0);
  Keep<int> quiet(silent, 3);
  for (int q : {2, 3}) {
    const int S = 9;
    int R = 0;
    ASSERT_EQ(BRR(S, q, &R, 1), 0);
    std::vector<double> W(S + 1), y((S + 1) * q);
    double wsum = 0;
    for (int h = 1; h <= S; h++) {
      W[h] = 1.0 + 0.37 * h;
      wsum += W[h];
      for (int u = 0; u < q; u++) y[h * q + u] = std::sin(3.1 * h + 1.7 * u) * 10 + h;
    }
    double ybar = 0, design = 0;
    for (int h = 1; h <= S; h++) {
      W[h] /= wsum;
      double m = 0;
      for (int u = 0; u < q; u++) m += y[h * q + u] / q;
      ybar += W[h] * m;
      double v = 0;
      for (int u = 0; u < q; u++) v += (y[h * q + u] - m) * (y[h * q + u] - m) / q;
      design += W[h] * W[h] * v;
    }
    double rep = 0;
    for (int r = 1; r <= R; r++) {
      double yr = 0;
      for (int h = 1; h <= S; h++) yr += W[h] * y[h * q + wk_c1[static_cast<std::int64_t>(r - 1) * S + h]];
      rep += (yr - ybar) * (yr - ybar) / R;
    }
    EXPECT_NEAR(rep, design, 1e-10 * design) << q;
    wk_freeall();
  }
}

TEST(Brr, Failures) {
  mach(0);
  Keep<int> quiet(silent, 3);
  int R = -5;
  EXPECT_EQ(BRR(1, 2, &R, 1), -1);
  EXPECT_EQ(BRR(2, 4, &R, 1), -1);
  EXPECT_EQ(BRR(2, 17, &R, 1), -1);
  EXPECT_EQ(BRR(200, 13, &R, 1), -1);   // k = 4: no field
  EXPECT_EQ(BRR(5e6, 2, &R, 1), -1);    // k = 23: refused before any allocation
  EXPECT_EQ(BRR(1e12, 2, &R, 1), -1);   // beyond the int range
  EXPECT_EQ(R, -5);
  EXPECT_EQ(wk_totalcount(), 0);
  EXPECT_EQ(brr_mod(-3, 2), 1);
  EXPECT_EQ(brr_mod(-13, 13), 0);
  EXPECT_EQ(brr_mod(14, 13), 1);
}

// The step routines against independent enumerations: the n-tuples and
// m-tuples as counting in base n with the leftmost position least
// significant, the m-sets in lexicographic order (std::next_permutation on a
// selection mask), the permutations as all n! distinct orders with one
// adjacent transposition between neighbours.
TEST(Com, StepRoutines) {
  for (int n = 1; n <= 4; n++)
    for (int m = 1; m <= 5; m++) {
      std::vector<std::int32_t> a(std::max(n, m) + 1);
      long long count = 0;
      for (int init = 1; com_mtuple(n, m, a.data(), init); init = 0) {
        long long v = 0, b = 1;
        for (int i = 0; i < m; i++, b *= n) v += a[i] * b;
        ASSERT_EQ(v, count) << n << " " << m;
        count++;
      }
      long long total = 1;
      for (int i = 0; i < m; i++) total *= n;
      EXPECT_EQ(count, total);
      if (m <= n) {
        std::vector<std::vector<int>> ref;
        std::vector<char> mask(n, 0);
        std::fill(mask.begin(), mask.begin() + m, 1);
        do {
          std::vector<int> s;
          for (int i = 0; i < n; i++)
            if (mask[i]) s.push_back(i);
          ref.push_back(s);
        } while (std::prev_permutation(mask.begin(), mask.end()));
        std::size_t k = 0;
        for (int init = 1; com_mset(n, m, a.data(), init); init = 0, k++) {
          ASSERT_LT(k, ref.size());
          EXPECT_EQ(std::vector<int>(a.begin(), a.begin() + m), ref[k]) << n << " " << m;
        }
        EXPECT_EQ(k, ref.size());
        for (int i = 0; i < m; i++) EXPECT_EQ(a[i], i);  // set back after the last
      }
    }
  for (int n = 1; n <= 7; n++) {
    std::vector<std::int32_t> a(n + 1), c(n + 1), o(n + 1), prev;
    std::set<std::vector<std::int32_t>> seen;
    for (int init = 1; com_nextperm(n, a.data(), c.data(), o.data(), init); init = 0) {
      std::vector<std::int32_t> p(a.begin(), a.begin() + n);
      if (!prev.empty()) {
        int diff = 0, first = -1;
        for (int i = 0; i < n; i++)
          if (p[i] != prev[i]) {
            if (first < 0) first = i;
            diff++;
          }
        ASSERT_EQ(diff, 2) << n;
        ASSERT_EQ(p[first], prev[first + 1]);
        ASSERT_EQ(p[first + 1], prev[first]);
      }
      ASSERT_TRUE(seen.insert(p).second) << n;
      prev = p;
    }
    long long f = 1;
    for (int i = 2; i <= n; i++) f *= i;
    EXPECT_EQ(static_cast<long long>(seen.size()), f);
  }
}

}  // namespace
