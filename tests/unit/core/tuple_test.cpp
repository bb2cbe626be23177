// Tuple tabulation: the fixed cases, a std::map as second method on random
// rows, the capacity stop, keys of data values, booked memory.
#include <gtest/gtest.h>
#include "core/mem.h"
#include "core/tuple.h"
#include "data/datamatrix.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

using VI = std::vector<int>;
using V = std::vector<double>;

// One tabulation with 1-based arrays sized for cap.
struct Tab {
  int k, cap, d = 0;
  VI tuples, counts, order;
  V sums;
  Tab(int k_, int cap_)
      : k(k_), cap(cap_), tuples(k_ * cap_ + 1, -99), counts(cap_ + 1, -99), order(cap_ + 1, -99),
        sums(cap_ + 1, -99) {}
  // rows given 0-based here; shifted to the 1-based layout.
  int run(const VI& rows, const V* w = nullptr) {
    VI r(rows.size() + 1);
    for (std::size_t i = 0; i < rows.size(); i++) r[i + 1] = rows[i];
    V wt(rows.size() / (k ? k : 1) + 1);
    if (w)
      for (std::size_t i = 0; i < w->size(); i++) wt[i + 1] = (*w)[i];
    int n = static_cast<int>(rows.size()) / k;
    d = tab_tuples(k, n, r.data(), cap, tuples.data(), counts.data(), order.data(), w != nullptr,
                   wt.data(), sums.data());
    return d;
  }
  VI slice(const VI& v, int from, int to) const { return VI(v.begin() + from, v.begin() + to); }
};

TEST(TabTuples, FixedCases) {
  Tab a(1, 10);
  ASSERT_EQ(a.run({3, 1, 3, 2}), 3);
  EXPECT_EQ(a.slice(a.tuples, 1, 4), (VI{3, 1, 2}));
  EXPECT_EQ(a.slice(a.counts, 1, 4), (VI{2, 1, 1}));
  EXPECT_EQ(a.slice(a.order, 1, 4), (VI{2, 3, 1}));
  EXPECT_EQ(a.sums[1], -99) << "sums written without weights";

  Tab b(2, 5);  // key 1 decides first
  ASSERT_EQ(b.run({1, 5, 1, 2, 0, 9}), 3);
  EXPECT_EQ(b.slice(b.order, 1, 4), (VI{3, 2, 1}));
  EXPECT_EQ(b.slice(b.tuples, 1, 7), (VI{1, 5, 1, 2, 0, 9}));

  Tab c(1, 5);
  V w{0.5, 1, 2.5};
  ASSERT_EQ(c.run({7, 7, 8}, &w), 2);
  EXPECT_DOUBLE_EQ(c.sums[1], 1.5);
  EXPECT_DOUBLE_EQ(c.sums[2], 2.5);
  EXPECT_EQ(c.slice(c.counts, 1, 3), (VI{2, 1}));

  Tab neg(1, 5);  // signed compare, including the ends of the int range
  ASSERT_EQ(neg.run({-1, 1, INT_MAX, INT_MIN}), 4);
  EXPECT_EQ(neg.slice(neg.order, 1, 5), (VI{4, 1, 2, 3}));

  Tab none(2, 3);
  EXPECT_EQ(none.run({}), 0);
  for (int v : none.order) EXPECT_EQ(v, -99);
  for (int v : none.counts) EXPECT_EQ(v, -99);
}

TEST(TabTuples, CapacityStop) {
  Tab a(1, 2);
  EXPECT_EQ(a.run({1, 2, 1, 3, 2}), -1);
  // The first two tuples with the rows read before the stop.
  EXPECT_EQ(a.slice(a.tuples, 1, 3), (VI{1, 2}));
  EXPECT_EQ(a.slice(a.counts, 1, 3), (VI{2, 1}));
  Tab z(1, 0);
  EXPECT_EQ(z.run({4}), -1);
}

TEST(TabTuples, InsertionOrdersStayBalanced) {
  // The descent stack holds about 2 ln(cap) + 4 levels, little above the
  // height an AVL tree of cap nodes can reach: with cap equal to the number
  // of distinct tuples, a tree that rotates wrongly (or not at all) outgrows
  // it and the result is -2.  Sorted runs need single rotations, the zigzag
  // and the shuffled orders double ones.
  int n = 100000;
  std::vector<VI> inputs(5, VI(n));
  for (int i = 0; i < n; i++) {
    inputs[0][i] = i;
    inputs[1][i] = -i;
    inputs[2][i] = i % 2 ? n - i : i;             // 0, n-1, 2, n-3, ...
    inputs[3][i] = (i % 2 ? 1 : -1) * (i / 2);    // outwards from 0
  }
  std::mt19937 gen(99);
  inputs[4] = inputs[0];
  std::shuffle(inputs[4].begin(), inputs[4].end(), gen);
  for (std::size_t c = 0; c < inputs.size(); c++) {
    const VI& rows = inputs[c];
    VI sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    int d = static_cast<int>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
    Tab t(1, d);
    ASSERT_EQ(t.run(rows), d) << "input " << c;
    for (int r = 1; r <= d; r++) ASSERT_EQ(t.tuples[t.order[r]], sorted[r - 1]) << "input " << c;
  }
}

// Random tuples with a std::map (lexicographic order of std::vector) as the
// second method; numbering by first appearance.
TEST(TabTuples, AgreesWithMap) {
  std::mt19937 gen(4242);
  for (int k : {1, 2, 3, 5}) {
    for (int range : {3, 40, 2000000000}) {
      int n = 4000;
      std::uniform_int_distribution<int> key(-range / 2, range / 2);
      VI rows(n * k);
      V w(n);
      for (auto& v : rows) v = key(gen);
      for (auto& v : w) v = (gen() % 1000) / 8.0;  // exact in binary: sums are exact

      std::map<VI, int> number;  // tuple -> number by first appearance
      std::vector<VI> byno(1);
      VI cnt(1);
      V sum(1);
      for (int i = 0; i < n; i++) {
        VI t(rows.begin() + i * k, rows.begin() + (i + 1) * k);
        auto it = number.find(t);
        if (it == number.end()) {
          it = number.emplace(t, static_cast<int>(byno.size())).first;
          byno.push_back(t);
          cnt.push_back(0);
          sum.push_back(0);
        }
        cnt[it->second]++;
        sum[it->second] += w[i];
      }
      int D = static_cast<int>(number.size());

      Tab t(k, n);
      std::int64_t mem0 = mem_current;
      ASSERT_EQ(t.run(rows, &w), D) << k << " " << range;
      EXPECT_EQ(mem_current, mem0);
      for (int u = 1; u <= D; u++) {
        ASSERT_EQ(t.slice(t.tuples, (u - 1) * k + 1, u * k + 1), byno[u]);
        ASSERT_EQ(t.counts[u], cnt[u]);
        ASSERT_EQ(t.sums[u], sum[u]);
      }
      int r = 1;
      for (auto& [tup, no] : number) ASSERT_EQ(t.order[r++], no);
    }
  }
}

TEST(TabVars, KeysOfDataValues) {
  struct { double v; int key; } cases[] = {
      {2.7, 2}, {-2.7, -2}, {0.0, 0}, {-0.5, 0}, {2147483647.9, INT_MAX},
      {1e300, INT_MAX}, {-1e300, INT_MIN}, {NAN, INT_MIN}, {-2147483648.0, INT_MIN},
  };
  for (auto& c : cases) EXPECT_EQ(tab_key(c.v), c.key) << c.v;

  // Without cases there are no rows: 0, outputs untouched.
  ASSERT_EQ(dm_noc, 0);
  std::int16_t vars[] = {0, 1};
  VI tuples(7, -99), counts(4, -99), order(4, -99);
  V sums(4, -99);
  EXPECT_EQ(tab_vars(2, vars, 3, tuples.data(), counts.data(), order.data(), 0, sums.data()), 0);
  EXPECT_EQ(order[1], -99);
  EXPECT_EQ(sums[1], -99);
}

}  // namespace
