// Sort utilities: fixed cases, agreement with std::sort on random keys,
// companions kept with their keys, extreme and NaN keys, booked memory.
#include <gtest/gtest.h>
#include "core/mem.h"
#include "core/sort.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

using V = std::vector<double>;
using VI = std::vector<int>;

// A permutation of 0 ... n-1 (or of 1 ... n when base is 1, perm[0] unused).
bool is_perm(const VI& perm, int n, int base) {
  std::vector<char> seen(n + base, 0);
  for (int i = base; i < n + base; i++) {
    if (perm[i] < base || perm[i] >= n + base || seen[perm[i]]) return false;
    seen[perm[i]] = 1;
  }
  return true;
}

TEST(Sort, SmallFixedCases) {
  V a{3, 1, 2};
  ASSERT_EQ(sort_d(3, a.data(), 1), 0);
  EXPECT_EQ(a, (V{3, 2, 1}));
  V x{2, 1}, y{20, 10};
  ASSERT_EQ(sort_d1(2, x.data(), y.data()), 0);
  EXPECT_EQ(x, (V{1, 2}));
  EXPECT_EQ(y, (V{10, 20}));
  V p{3, 1, 2}, q{30, 10, 20}, r{-3, -1, -2};
  ASSERT_EQ(sort_d2(3, p.data(), q.data(), r.data()), 0);
  EXPECT_EQ(q, (V{10, 20, 30}));
  EXPECT_EQ(r, (V{-1, -2, -3}));

  // Equal doubles by the short key: descending with flag 0, ascending with 1.
  V d{5, 5, 1};
  std::int16_t s[] = {0, 1, 0};
  VI perm(3);
  ASSERT_EQ(sort_idx_ds(3, d.data(), s, perm.data(), 0), 0);
  EXPECT_EQ(perm, (VI{2, 1, 0}));
  ASSERT_EQ(sort_idx_ds(3, d.data(), s, perm.data(), 1), 0);
  EXPECT_EQ(perm, (VI{2, 0, 1}));

  // Rows (2,9), (1,7), (2,3), 1-based.
  V m{0, 2, 9, 1, 7, 2, 3};
  VI cols{0, 1, 2}, rp(4, -7);
  ASSERT_EQ(sort_idx_rows(3, 2, m.data(), 2, cols.data(), rp.data()), 0);
  EXPECT_EQ(rp, (VI{-7, 2, 3, 1}));
  VI col2{0, 2};
  ASSERT_EQ(sort_idx_rows(3, 2, m.data(), 1, col2.data(), rp.data()), 0);
  EXPECT_EQ(rp, (VI{-7, 3, 2, 1}));

  // Rows equal in the key column: the short key of the row number decides.
  V m2{0, 4, 1, 4, 2, 3, 3};
  std::int16_t s2[] = {0, 5, -2, 9};
  VI c1{0, 1};
  ASSERT_EQ(sort_idx_rows_s(3, 2, m2.data(), 1, c1.data(), rp.data(), s2), 0);
  EXPECT_EQ(rp, (VI{-7, 3, 2, 1}));

  // Equal first int key: the second key decides.
  VI k1{2, 1, 2, 1}, k2{1, 9, 0, 3}, ip(4);
  ASSERT_EQ(sort_idx_ii(4, k1.data(), k2.data(), ip.data()), 0);
  EXPECT_EQ(ip, (VI{3, 1, 2, 0}));
}

TEST(Sort, NoneOrOneElement) {
  // In-place sorts leave their arrays alone; index sorts write perm[0] = 0
  // (row sorts perm[1] = 1) for one element and nothing for none.
  V a{7}, b{8};
  VI ia{5};
  EXPECT_EQ(sort_d(1, a.data(), 1), 0);
  EXPECT_EQ(sort_d1(0, a.data(), b.data()), 0);
  EXPECT_EQ(sort_i(1, ia.data(), 0), 0);
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(b[0], 8);
  EXPECT_EQ(ia[0], 5);
  std::int16_t s[] = {1, 1};
  for (int n : {0, 1}) {
    int want = n == 1 ? 0 : -9;
    int p[2] = {-9, -9};
    sort_idx_i(n, ia.data(), p);
    EXPECT_EQ(p[0], want);
    p[0] = -9;
    sort_idx_ii(n, ia.data(), ia.data(), p);
    EXPECT_EQ(p[0], want);
    p[0] = -9;
    sort_idx_d(n, a.data(), p);
    EXPECT_EQ(p[0], want);
    p[0] = -9;
    sort_idx_ds(n, a.data(), s, p, 0);
    EXPECT_EQ(p[0], want);
    int rp[2] = {-9, -9};
    int cols[2] = {0, 1};
    double m[2] = {0, 3};
    sort_idx_rows(n, 1, m, 1, cols, rp);
    EXPECT_EQ(rp[1], n == 1 ? 1 : -9);
    rp[1] = -9;
    sort_idx_rows_s(n, 1, m, 1, cols, rp, s);
    EXPECT_EQ(rp[1], n == 1 ? 1 : -9);
  }
  // No key columns: nothing written, whatever n is.
  int rp[4] = {-9, -9, -9, -9};
  double m[4] = {0, 3, 1, 2};
  int cols[2] = {0, 1};
  EXPECT_EQ(sort_idx_rows(3, 1, m, 0, cols, rp), 0);
  EXPECT_EQ(sort_idx_rows_s(3, 1, m, -1, cols, rp, nullptr), 0);
  for (int v : rp) EXPECT_EQ(v, -9);
}

TEST(Sort, ExtremeIntsAndNaN) {
  // Keys whose difference overflows an int still sort by value.
  VI a{INT_MAX, INT_MIN, 0, INT_MIN + 1, INT_MAX - 1, -1};
  VI want = a;
  std::sort(want.begin(), want.end());
  VI b = a;
  ASSERT_EQ(sort_i(6, b.data(), 0), 0);
  EXPECT_EQ(b, want);
  VI perm(6);
  ASSERT_EQ(sort_idx_i(6, a.data(), perm.data()), 0);
  for (int i = 0; i < 6; i++) EXPECT_EQ(a[perm[i]], want[i]);
  std::int16_t s[] = {INT16_MAX, INT16_MIN, 0};
  V d{1, 1, 1};
  VI p3(3);
  ASSERT_EQ(sort_idx_ds(3, d.data(), s, p3.data(), 1), 0);
  EXPECT_EQ(p3, (VI{1, 2, 0}));

  // NaN keys must not upset the sort: the numbers come out in order, the
  // NaNs after them.
  std::mt19937 gen(5);
  V x(500);
  for (auto& v : x) v = gen() % 3 == 0 ? NAN : static_cast<double>(gen() % 50);
  int nnan = static_cast<int>(std::count_if(x.begin(), x.end(), [](double v) { return std::isnan(v); }));
  ASSERT_EQ(sort_d(500, x.data(), 0), 0);
  EXPECT_TRUE(std::is_sorted(x.begin(), x.end() - nnan));
  for (int i = 500 - nnan; i < 500; i++) EXPECT_TRUE(std::isnan(x[i]));
}

// Every routine against std::sort on random keys with many ties.
TEST(Sort, AgreesWithStdSort) {
  std::mt19937 gen(20261226);
  for (int n : {2, 3, 17, 1000, 5000}) {
    std::uniform_int_distribution<int> small(-20, 20);
    V a(n), b(n), d(n);
    VI ia(n), ib(n);
    std::vector<std::int16_t> s(n + 1);
    for (int i = 0; i < n; i++) {
      a[i] = small(gen) * 0.5;
      b[i] = i;
      d[i] = -i;
      ia[i] = small(gen) * 100000000;  // wide values, differences overflow
      ib[i] = small(gen);
      s[i] = static_cast<std::int16_t>(small(gen) * 1000);
    }
    s[n] = static_cast<std::int16_t>(small(gen));
    V sa = a;
    std::sort(sa.begin(), sa.end());
    VI sia = ia;
    std::sort(sia.begin(), sia.end());
    std::int64_t mem0 = mem_current;

    V t = a;
    ASSERT_EQ(sort_d(n, t.data(), 0), 0);
    EXPECT_EQ(t, sa);
    t = a;
    ASSERT_EQ(sort_d(n, t.data(), 1), 0);
    EXPECT_EQ(t, V(sa.rbegin(), sa.rend()));
    VI ti = ia;
    ASSERT_EQ(sort_i(n, ti.data(), 0), 0);
    EXPECT_EQ(ti, sia);
    ti = ia;
    ASSERT_EQ(sort_i(n, ti.data(), 1), 0);
    EXPECT_EQ(ti, VI(sia.rbegin(), sia.rend()));

    // Companions: b held the original index, d its negative.
    V k = a, c1 = b, c2 = d;
    ASSERT_EQ(sort_d2(n, k.data(), c1.data(), c2.data()), 0);
    EXPECT_EQ(k, sa);
    VI from(n);
    for (int i = 0; i < n; i++) {
      from[i] = static_cast<int>(c1[i]);
      EXPECT_EQ(c2[i], -c1[i]);
    }
    ASSERT_TRUE(is_perm(from, n, 0));
    for (int i = 0; i < n; i++) EXPECT_EQ(a[from[i]], k[i]);
    k = a;
    c1 = b;
    ASSERT_EQ(sort_d1(n, k.data(), c1.data()), 0);
    for (int i = 0; i < n; i++) EXPECT_EQ(a[static_cast<int>(c1[i])], k[i]);

    VI perm(n);
    ASSERT_EQ(sort_idx_d(n, a.data(), perm.data()), 0);
    ASSERT_TRUE(is_perm(perm, n, 0));
    for (int i = 0; i < n; i++) EXPECT_EQ(a[perm[i]], sa[i]);
    ASSERT_EQ(sort_idx_i(n, ia.data(), perm.data()), 0);
    ASSERT_TRUE(is_perm(perm, n, 0));
    for (int i = 0; i < n; i++) EXPECT_EQ(ia[perm[i]], sia[i]);

    // Two-key orders, checked against std::sort on the key pairs.
    std::vector<std::pair<int, int>> pii(n);
    for (int i = 0; i < n; i++) pii[i] = {ia[i], ib[i]};
    auto spii = pii;
    std::sort(spii.begin(), spii.end());
    ASSERT_EQ(sort_idx_ii(n, ia.data(), ib.data(), perm.data()), 0);
    ASSERT_TRUE(is_perm(perm, n, 0));
    for (int i = 0; i < n; i++) EXPECT_EQ(pii[perm[i]], spii[i]);

    for (int flag : {0, 1}) {
      std::vector<std::pair<double, int>> pds(n);
      for (int i = 0; i < n; i++) pds[i] = {a[i], flag ? s[i] : -s[i]};
      auto spds = pds;
      std::sort(spds.begin(), spds.end());
      ASSERT_EQ(sort_idx_ds(n, a.data(), s.data(), perm.data(), flag), 0);
      ASSERT_TRUE(is_perm(perm, n, 0));
      for (int i = 0; i < n; i++) EXPECT_EQ(pds[perm[i]], spds[i]) << flag;
    }

    // Rows of width 3 on the key columns (3, 1), then with the row tie key.
    int w = 3;
    V m(static_cast<std::size_t>(n) * w + 1);
    for (std::size_t i = 1; i < m.size(); i++) m[i] = small(gen) % 3;
    VI cols{0, 3, 1};
    using Row = std::pair<std::pair<double, double>, int>;
    std::vector<Row> rows(n + 1);
    for (int r = 1; r <= n; r++)
      rows[r] = {{m[(r - 1) * w + 3], m[(r - 1) * w + 1]}, s[r]};
    VI rp(n + 1);
    ASSERT_EQ(sort_idx_rows(n, w, m.data(), 2, cols.data(), rp.data()), 0);
    ASSERT_TRUE(is_perm(rp, n, 1));
    std::vector<Row> srows(rows.begin() + 1, rows.end());
    std::sort(srows.begin(), srows.end());
    for (int i = 1; i <= n; i++) EXPECT_EQ(rows[rp[i]].first, srows[i - 1].first);
    ASSERT_EQ(sort_idx_rows_s(n, w, m.data(), 2, cols.data(), rp.data(), s.data()), 0);
    ASSERT_TRUE(is_perm(rp, n, 1));
    for (int i = 1; i <= n; i++) EXPECT_EQ(rows[rp[i]], srows[i - 1]);

    EXPECT_EQ(mem_current, mem0) << "work arrays not unbooked";
  }
}

}  // namespace
