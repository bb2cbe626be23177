// The exponential likelihoods (models 2, 3, 16) on small episode data with
// a hand-made parameter layout: closed-form values, analytic gradients and
// second derivatives against central differences (with case weights, left
// truncation, two destinations and split episodes), and pieces of spell
// numbers and origins without transitions.
#include <gtest/gtest.h>
#include "ratelik_fixture.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "data/dmcmd.h"
#include "ehist/episode.h"
#include "ehist/rate.h"
#include "ehist/ratelik.h"
#include "matrix/mpres.h"
#include "matrix/mxtab.h"
#include "numeric/minimize.h"
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Three episodes of the episode tests (durations 2, 4 to state 1, 6
// censored): at the constant a the exponential log likelihood is
// 2a - 12 e^a; at a = log(2/12) it is 2(log(1/6) - 1) = -5.58352 (by hand).
TEST_F(RateLikTest, ExponentialClosedForm) {
  data({"O", "D", "T"}, {{0, 1, 2}, {0, 1, 4}, {0, 0, 6}});
  ASSERT_EQ(ep_defined, 0);
  run("edef(org=O,des=D,ts=0,tf=T)");
  ASSERT_EQ(ep_ntrans, 1);
  layout(2, {});
  x_[1] = std::log(2.0 / 12.0);
  ASSERT_EQ(eval(rate_exp, 1, 1), 0);
  EXPECT_NEAR(obj_value, 2 * (std::log(1.0 / 6.0) - 1), 1e-12);
  EXPECT_NEAR(g_[1], 0.0, 1e-12);
  EXPECT_NEAR(hd_[1], -2.0, 1e-12);
  EXPECT_EQ(obj_case, 3);
}

// One episode from 5 to 25 with an event and tp=0,10,20 covers the three
// periods with exposures 5, 10 and 5: l = a3 - 5e^a1 - 10e^a2 - 5e^a3 (by
// hand); a censored piece of the same time gets the same without a3.
TEST_F(RateLikTest, PeriodsClosedForm) {
  data({"O", "D", "TS", "TF"}, {{0, 1, 5, 25}, {0, 0, 12, 14}});
  run("edef(org=O,des=D,ts=TS,tf=TF)");
  ASSERT_EQ(ep_ntrans, 1);
  tp({0, 10, 20});
  layout(3, {});
  const double a1 = -1, a2 = -2, a3 = -0.5;
  x_[1] = a1;
  x_[2] = a2;
  x_[3] = a3;
  ASSERT_EQ(eval(rate_pexp, 1, 1), 0);
  const double l1 = a3 - 5 * std::exp(a1) - 10 * std::exp(a2) - 5 * std::exp(a3);
  const double l2 = -2 * std::exp(a2);
  EXPECT_NEAR(obj_value, l1 + l2, 1e-12);
  EXPECT_NEAR(g_[1], -5 * std::exp(a1), 1e-12);
  EXPECT_NEAR(g_[2], -12 * std::exp(a2), 1e-12);
  EXPECT_NEAR(g_[3], 1 - 5 * std::exp(a3), 1e-12);
  EXPECT_NEAR(hl_[1], 0.0, 0.0);  // different periods
  // Model 16 without covariates is the same model.
  ASSERT_EQ(eval(rate_pexps, 0, 0), 0);
  EXPECT_NEAR(obj_value, l1 + l2, 1e-12);
}

TEST_F(RateLikTest, ExponentialDerivatives) {
  episodes(true);
  const int X = slot("X"), Y = slot("Y");
  layout(2, {X, Y});
  check_derivatives(rate_exp, {0, -2.0, 0.3, -0.4, -2.5, -0.2, 0.6});
}

TEST_F(RateLikTest, MixtureDerivatives) {
  episodes(false);
  rate_mixture = 1;
  const int X = slot("X"), Y = slot("Y");
  layout(2, {X, Y}, {X});
  check_derivatives(rate_exp, {0, -2.0, 0.3, -0.4, 0.2, -0.5, -2.5, -0.2, 0.6, -0.3, 0.4});
}

TEST_F(RateLikTest, PeriodDerivatives) {
  episodes(true);
  tp({0, 4, 9});
  const int X = slot("X"), Y = slot("Y");
  layout(3, {X, Y});
  check_derivatives(rate_pexp, {0, -2.0, 0.3, -0.1, -0.4, 0.5, -2.5, 0.2, -0.3, 0.6, -0.2});
}

TEST_F(RateLikTest, PeriodSpecificDerivatives) {
  episodes(true);
  tp({0, 4, 9});
  const int X = slot("X"), Y = slot("Y");
  layout(16, {X, Y});
  ASSERT_EQ(min_npar, 18);
  std::vector<double> x(19);
  for (int i = 1; i <= 18; i++) x[i] = -1.5 + 0.13 * ((i * 7) % 11) - 0.6 * (i % 3 == 1);
  check_derivatives(rate_pexps, x);
}

// Multi-episode data: only spell 1 has a transition (0 -> 1), so the piece
// of spell 2 contributes nothing; the log likelihood is that of spell 1.
TEST_F(RateLikTest, PiecesWithoutTransitions) {
  data({"ID", "SN", "O", "D", "TS", "TF"}, {{1, 1, 0, 1, 0, 2}, {1, 2, 1, 1, 2, 9}, {2, 1, 0, 0, 0, 4}});
  std::string out = run("edef(id=ID,sn=SN,org=O,des=D,ts=TS,tf=TF)");
  ASSERT_EQ(ep_defined, 1) << out;
  ASSERT_EQ(ep_ntrans, 1);
  layout(2, {});
  x_[1] = -1;
  ASSERT_EQ(eval(rate_exp, 1, 0), 0);
  EXPECT_NEAR(obj_value, -1 - 6 * std::exp(-1.0), 1e-12);
  EXPECT_EQ(obj_case, 2);
}

// A value beyond the clamp bounds fails the evaluation.
TEST_F(RateLikTest, OverflowIsAFailedEvaluation) {
  data({"O", "D", "T"}, {{0, 1, 1e30}});
  run("edef(org=O,des=D,ts=0,tf=T)");
  layout(2, {});
  x_[1] = 300;
  EXPECT_EQ(eval(rate_exp, 1, 1), 1);
}

// Per-case gradient rows of model 3 with split episodes: one row per piece
// and transition, stored (a second evaluation does not add), their column
// sums are the gradient, the v= variable fills the last column, and rows
// beyond the matrix are not written.
TEST_F(RateLikTest, CaseGradientRows) {
  episodes(true);
  tp({0, 4, 9});
  const int X = slot("X"), Y = slot("Y");
  layout(3, {X, Y});
  for (int i = 1; i <= min_npar; i++) x_[i] = -1.0 - 0.1 * i + 0.2 * (i % 2);
  ASSERT_EQ(eval(rate_pexp, 1, 0), 0);
  const int rows = obj_case, n = min_npar;
  ASSERT_GT(rows, 2 * 12);  // the splits add pieces
  const std::vector<double> g = g_;
  if (maxmat < 1) maxmat = 200;
  mx_tabinit();
  const int cols = n + 1;
  for (int cut : {rows, rows - 5}) {
    SCOPED_TRACE(cut);
    const int k = mx_create("G", cut, cols);
    ASSERT_GE(k, 0);
    double* d = mx_data(k);
    for (int i = 1; i <= cut * cols; i++) d[i] = 0;
    mpgrad_slot = k;
    mpgrad_rows = cut;
    mpgrad_cols = cols;
    par.mpgrad_set = 1;
    ASSERT_TRUE(par.mpgrad_v.resize(1));
    par.mpgrad_v[0] = static_cast<std::int16_t>(Y);
    par.mpgrad_vn = 1;
    obj_casegrad = 1;
    ASSERT_EQ(eval(rate_pexp, 1, 0), 0);
    ASSERT_EQ(eval(rate_pexp, 1, 0), 0);
    obj_casegrad = 0;
    if (cut == rows)
      for (int i = 1; i <= n; i++) {
        double sum = 0;
        for (int r = 0; r < cut; r++) sum += d[r * cols + i];
        EXPECT_NEAR(sum, g[i], 1e-12) << i;
      }
    // Row r belongs to a piece of some case; its last column is Y there.
    int vals = 0;
    for (int r = 0; r < cut; r++)
      for (int c = 0; c < 12; c++)
        if (d[r * cols + cols] == dm_getval(Y, c)) { vals++; break; }
    EXPECT_EQ(vals, cut);
  }
  par.mpgrad_set = 0;
  par.mpgrad_vn = 0;
  mpgrad_slot = -1;
  mpgrad_rows = mpgrad_cols = 0;
  mx_tabfree();
}

// ---------------------------------------------------------------------------
// 300 left-truncated episodes with two destinations and three covariates
// (tests/cases/ratelik/ep300.dat, made by ratelik_ref.py with a fixed seed).
// Reference estimates, standard errors and log likelihoods from
// ratelik_ref.py fit: an independent Poisson regression of the event
// indicators with log exposure offsets, by iteratively reweighted least
// squares in 40-digit arithmetic, on the episodes split at tp=0,10,20 with
// period dummies (model 3) and period-by-covariate products (model 16);
// the rate log likelihood is the Poisson one minus the sum of the log
// exposures of the events.  At these values the analytic gradient must
// vanish and the inverse negative Hessian must give the standard errors.
struct RefFit {
  int model;
  double loglik;
  std::vector<double> b, se;
};
const RefFit kRef[] = {
    {2, -839.76134397906465,
     {-3.1152687016731111, 0.57038852181117084, -0.69217775017508701, 0.26532224334747268,
      -3.647469263601798, -0.443944248178604, 0.54123724387408794, 0.15181038969287656},
     {0.19771303814952986, 0.096728134504836808, 0.21733613965025679, 0.1514249739115463,
      0.23634301338897679, 0.11778842011676346, 0.20405876407058622, 0.17415330147140798}},
    {3, -837.61720000590024,
     {-3.174920505296951, -3.1493304606450857, -2.8788111404462917, 0.58289159751375684,
      -0.70467515572192948, 0.27099836629661981, -3.4786816834518447, -3.8163583779478039,
      -3.4056839099824428, -0.45029319796153644, 0.51961002844829537, 0.15004972821997839},
     {0.23957971393225238, 0.21811953059744461, 0.29466053069659245, 0.099333383350208224,
      0.21783064433425083, 0.15202516522239428, 0.27502726827254785, 0.2579160082153848,
      0.32256364053144929, 0.11731102945555107, 0.20462264445486662, 0.17464126169872101}},
    {16, -830.72558691769472,
     {-3.2496703575220086, -3.1030084168668239, -2.7164682760706122, 0.44628938435477488,
      0.69667462037699467,  0.79059766440154326, -0.14265875359787979, -0.98559606811356215,
      -1.384189130112697,   0.27899122096578801, 0.24453830074677264,  0.23091328207725417,
      -3.6036123628167334, -3.8087223925142832, -3.317249378370451,   -0.51357052897681193,
      -0.22332956108577139, -1.0262957186201388, 0.78937615479019425,  0.45332010611877785,
      0.084452998994250314, 0.10683776634547956, 0.25630625976835814, -0.0022907983114134862},
     {0.34652730412260546, 0.27441047024434452, 0.53276350341975799, 0.15885415293698052,
      0.13549354616196875, 0.44213467829250907, 0.33843644870778705, 0.32821845883680762,
      0.63636735191218401, 0.25366192534581367, 0.20960509990463006, 0.4673895945388947,
      0.39500538011693511, 0.34453949831608616, 0.62277359415853155, 0.17180311934153196,
      0.17650714750208052, 0.34247780772136514, 0.33716924754684683, 0.30260509740708095,
      0.50189719691892684, 0.27961647098411413, 0.25451345091768936, 0.47414911304001548}},
};

TEST_F(RateLikTest, AgreesWithPoissonFit) {
  std::string path = __FILE__;
  path = path.substr(0, path.rfind('/')) + "/../../cases/ratelik/ep300.dat";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::vector<std::vector<double>> rows;
  double v[8];
  while (in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7])
    rows.push_back({v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
  ASSERT_EQ(rows.size(), 300u);
  data({"O", "D", "TS", "TF", "X1", "X2", "X3"}, rows);
  std::string out = run("edef(org=O,des=D,ts=TS,tf=TF)");
  ASSERT_EQ(ep_ntrans, 2) << out;
  const std::vector<int> cov = {slot("X1"), slot("X2"), slot("X3")};
  for (const RefFit& r : kRef) {
    SCOPED_TRACE(r.model);
    if (r.model != 2) tp({0, 10, 20});
    layout(r.model, cov);
    const int n = min_npar;
    ASSERT_EQ(n, static_cast<int>(r.b.size()));
    for (int i = 1; i <= n; i++) x_[i] = r.b[i - 1];
    int (*fn)(int) = r.model == 2 ? rate_exp : r.model == 3 ? rate_pexp : rate_pexps;
    ASSERT_EQ(eval(fn, 1, 1), 0);
    EXPECT_NEAR(obj_value, r.loglik, 1e-9 * std::fabs(r.loglik));
    for (int i = 1; i <= n; i++) EXPECT_NEAR(g_[i], 0.0, 1e-8) << i;
    for (int i = 1; i <= n; i++) hd_[i] = -hd_[i];
    for (int i = 1; i <= min_ntri; i++) hl_[i] = -hl_[i];
    ASSERT_EQ(min_sweep(n, hd_.data(), hl_.data()), n);
    for (int i = 1; i <= n; i++) EXPECT_NEAR(std::sqrt(hd_[i]), r.se[i - 1], 1e-9) << i;
  }
}

}  // namespace
