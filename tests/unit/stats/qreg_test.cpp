// The probit tail and the subset enumeration of the quantal response
// models.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stats/qreg.h"

// log Phi(x) and phi(x)/Phi(x) far into the lower tail, where 1 - Phi(-x)
// would be 0.  Reference values: scipy.stats.norm.logcdf(x) and
// exp(norm.logpdf(x) - norm.logcdf(x)).
TEST(QregTail, LogNormalAndMillsRatio) {
  const struct {
    double x, logp, lambda;
  } cases[] = {{-40, -804.6084420137539, 40.024968847210886},
               {-36, -652.5032275937986, 36.02773507528547},
               {-34.9, -613.4772446953714, 34.92860643774286},
               {-10, -53.23128515051248, 10.098093233962564},
               {-1, -1.841021645009264, 1.5251352761609822},
               {0, -0.6931471805599453, 0.7978845608028654},
               {2, -0.023012909328963486, 0.05524786267898995},
               {8, -6.220960574271743e-16, 5.0522710835368864e-15}};
  for (const auto& c : cases) {
    double lp = 0, lam = 0;
    qreg_lnorm(c.x, &lp, &lam);
    EXPECT_NEAR(lp, c.logp, 1e-10 * std::fabs(c.logp) + 1e-20) << c.x;
    EXPECT_NEAR(lam, c.lambda, 1e-9 * c.lambda) << c.x;
  }
}

// All 3-subsets of 1 ... 5 in lexicographic order: C(5,3) = 10 of them,
// the first 1 2 3, the last 3 4 5.
TEST(QregSubsets, LexicographicOrder) {
  int a[4] = {0, 0, 0, 0};
  std::vector<std::vector<int>> seen;
  qreg_nextsub(5, 3, a, 1);
  do seen.push_back({a[1], a[2], a[3]});
  while (qreg_nextsub(5, 3, a, 0) == 0);
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen.front(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(seen[1], (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(seen[3], (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(seen.back(), (std::vector<int>{3, 4, 5}));
  for (std::size_t i = 1; i < seen.size(); i++) EXPECT_LT(seen[i - 1], seen[i]);
}
