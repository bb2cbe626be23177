// The Gini coefficient from sorted running sums against the pairwise
// definition A / (2 B times the weighted mean) on small data.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stats/ineq.h"

namespace {

double pairwise(const std::vector<double>& x, const std::vector<double>& w) {
  double A = 0, B = 0, W = 0, S = 0;
  for (std::size_t i = 0; i < x.size(); i++) {
    W += w[i];
    S += w[i] * x[i];
    for (std::size_t j = 0; j < i; j++) {
      A += w[i] * w[j] * std::fabs(x[i] - x[j]);
      B += w[i] * w[j];
    }
  }
  return A / (S * 2 * B / W);
}

TEST(Gini, RunningSumsAgreeWithPairs) {
  unsigned s = 12345;
  auto next = [&s]() {
    s = s * 1103515245u + 12345u;
    return static_cast<double>((s >> 8) % 100000) / 1000.0;
  };
  for (int n : {2, 3, 7, 50, 333}) {
    std::vector<double> x(n), w(n);
    for (int i = 0; i < n; i++) {
      x[i] = next();
      w[i] = 0.1 + next() / 10;
    }
    x[0] = x[n - 1];  // a tie
    const double want = pairwise(x, w);
    std::vector<double> xs = x, ws = w;
    bool ok = false;
    EXPECT_NEAR(ineq_gini(n, xs.data(), ws.data(), &ok), want, 1e-12 * want) << n;
    EXPECT_TRUE(ok);
    std::vector<double> u(n, 1.0);
    xs = x;
    EXPECT_NEAR(ineq_gini(n, xs.data(), nullptr, &ok), pairwise(x, u), 1e-12 * want) << n;
  }
  // Two values 1 and 3: 2 / (2 * 1 * 2); one value or equal values: 0.
  double a[] = {3, 1};
  bool ok = false;
  EXPECT_DOUBLE_EQ(ineq_gini(2, a, nullptr, &ok), 0.5);
  double b[] = {4};
  EXPECT_EQ(ineq_gini(1, b, nullptr, &ok), 0);
  double c[] = {2, 2, 2};
  EXPECT_EQ(ineq_gini(3, c, nullptr, &ok), 0);
}

}  // namespace
