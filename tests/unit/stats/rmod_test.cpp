// The Rasch log likelihood: its value by hand on two patterns, and its
// gradient and second derivatives against central differences of the
// value.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/mach.h"
#include "numeric/minimize.h"
#include "stats/rmod.h"

namespace {

struct Eval {
  double value;
  std::vector<double> g, hd, hl;
};

Eval eval_at(std::vector<double> x, int n) {
  std::vector<double> g(static_cast<std::size_t>(n) + 1, 0.0), hd(g.size(), 0.0),
      hl(static_cast<std::size_t>(n) * n, 0.0);
  obj_x = x.data();
  obj_g = g.data();
  obj_hdiag = hd.data();
  obj_hlow = hl.data();
  obj_func = obj_grad = obj_sec = 1;
  obj_value = 0;
  rmod_ll(0);
  obj_grad = obj_sec = 0;
  return {obj_value, g, hd, hl};
}

TEST(Rmod, LikelihoodAndDerivatives) {
  mach(0);
  RaschPatterns& r = rmod_data;
  r = RaschPatterns();
  r.rmod_nitem = 2;
  r.rmod_npat = 2;
  r.rmod_pat.resize(5);
  const int pat[4] = {0, 1, 1, 1};
  for (int k = 0; k < 4; k++) r.rmod_pat[static_cast<std::size_t>(k) + 1] = static_cast<std::int16_t>(pat[k]);
  r.rmod_cnt.resize(3);
  r.rmod_cnt[1] = 3;
  r.rmod_cnt[2] = 2;
  const int n = 4;
  min_npar = n;
  min_ntri = n * (n - 1) / 2;  // the objective clamps that many second derivatives
  std::vector<double> x = {0, 0.3, -0.4, 0.2, 1.1};
  Eval e = eval_at(x, n);
  // By hand: 3 [(0 - log(1 + e^0.5)) + (0.2 - 0.4 - log(1 + e^-0.2))]
  //        + 2 [(1.4 - log(1 + e^1.4)) + (0.7 - log(1 + e^0.7))].
  const double want = 3 * (-std::log1p(std::exp(0.5)) + (-0.2 - std::log1p(std::exp(-0.2)))) +
                      2 * ((1.4 - std::log1p(std::exp(1.4))) + (0.7 - std::log1p(std::exp(0.7))));
  EXPECT_NEAR(e.value, want, 1e-12);
  const double h = 1e-5;
  for (int a = 1; a <= n; a++) {
    std::vector<double> xp = x, xm = x;
    xp[static_cast<std::size_t>(a)] += h;
    xm[static_cast<std::size_t>(a)] -= h;
    Eval ep = eval_at(xp, n), em = eval_at(xm, n);
    EXPECT_NEAR(e.g[static_cast<std::size_t>(a)], (ep.value - em.value) / (2 * h), 1e-7) << a;
    // Row a of the second derivatives from differences of the gradient.
    for (int b = 1; b <= a; b++) {
      const double fd = (ep.g[static_cast<std::size_t>(b)] - em.g[static_cast<std::size_t>(b)]) / (2 * h);
      const double an = a == b ? e.hd[static_cast<std::size_t>(a)]
                               : e.hl[static_cast<std::size_t>((a - 2) * (a - 1) / 2 + b)];
      EXPECT_NEAR(an, fd, 1e-7) << a << " " << b;
    }
  }
  r = RaschPatterns();
}

}  // namespace
