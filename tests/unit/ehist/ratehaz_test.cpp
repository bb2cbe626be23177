// The rate models written through log rate and cumulative rate (models 6,
// 7, 8, 9, 10, 12, 13, 14): analytic gradients and second derivatives against
// central differences on weighted, left-truncated and split episodes with
// two destinations, with and without a gamma mixture; the mixture is the
// same whether an episode is split or not; closed forms at the edges of
// each model (Gompertz at a zero slope, log-normal far in the tail, the
// log-logistic (II) at large arguments, the log-normal offset).
#include <gtest/gtest.h>
#include "ratelik_fixture.h"
#include "ehist/ratelik.h"
#include "ehist/prate.h"
#include "expr/integ.h"
#include <cmath>
#include <vector>

namespace {

class RateHazTest : public RateLikTest {
 protected:
  // The episodes of the fixture's data, split at Z or not (the data are
  // made by the first call).
  void redefine(bool split) {
    if (!made_) {
      episodes(split);
      made_ = true;
      return;
    }
    captured([] { ep_free(0); });
    run(split ? "edef(org=O,des=D,ts=TS,tf=TF,split=Z)" : "edef(org=O,des=D,ts=TS,tf=TF)");
    ASSERT_EQ(ep_ntrans, 2);
  }
  bool made_ = false;
  // Parameters for the layout of layout_letters: per transition and
  // letter a constant and then covariate effects, from a fixed pattern
  // shifted by the letter's constant c[L].
  std::vector<double> start(const double c[5]) const {
    std::vector<double> x(min_npar + 1);
    for (int i = 1; i <= min_npar; i++)
      x[i] = PIdx[i] == 0 ? c[PIdxM[i]] + 0.05 * (i % 3) : 0.07 * ((i * 5) % 7) - 0.2;
    return x;
  }
};

struct DerivCase {
  const char* name;
  int (*fn)(int);
  int letters;    // 2: A, B; 3: A, B, C
  int mixture;
  double c[5];    // constants of A ... D
  double kgam = 1;
};

TEST_F(RateHazTest, DerivativesAgreeWithDifferences) {
  const DerivCase cases[] = {
      {"gompertz", rate_gomp, 3, 0, {0, -3.0, -2.5, -0.05, 0}},
      {"gompertz rising", rate_gomp, 3, 0, {0, -3.0, -3.5, 0.08, 0}},
      {"weibull", rate_weib, 2, 0, {0, -2.0, 0.2, 0, 0}},
      {"sickle", rate_sickle, 2, 0, {0, -3.0, 1.5, 0, 0}},
      {"log-logistic", rate_llog1, 2, 0, {0, -2.0, 0.3, 0, 0}},
      {"log-logistic II", rate_llog2, 3, 0, {0, -2.0, 0.3, -2.2, 0}},
      {"log-normal", rate_lnorm, 2, 0, {0, 2.0, 0.1, 0, 0}},
      {"log-normal offset", rate_lnorm, 3, 0, {0, 2.0, 0.1, -0.5, 0}},
      {"weibull mixture", rate_weib, 2, 1, {0, -2.0, 0.2, 0, -0.5}},
      {"sickle mixture", rate_sickle, 2, 1, {0, -3.0, 1.5, 0, -0.5}},
      {"log-logistic mixture", rate_llog1, 2, 1, {0, -2.0, 0.3, 0, -0.5}},
      {"log-normal mixture", rate_lnorm, 2, 1, {0, 2.0, 0.1, 0, -0.5}},
      {"generalized gamma 1", rate_ggam, 2, 0, {0, 1.8, -0.3, 0, 0}, 1.0},
      {"generalized gamma 2.5", rate_ggam, 2, 0, {0, 1.8, -0.3, 0, 0}, 2.5},
      {"inverse gaussian", rate_igauss, 2, 0, {0, 0.15, -1.0, 0, 0}},
  };
  for (bool split : {false, true})
    for (const DerivCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (split ? ", split" : ""));
      redefine(split);
      const int X = slot("X"), Y = slot("Y");
      std::vector<std::pair<int, std::vector<int>>> letters = {{1, {X, Y}}, {2, {Y}}};
      if (c.letters == 3) letters.push_back({3, {X}});
      rate_mixture = c.mixture;
      par.kgam = c.kgam;
      if (c.mixture) letters.push_back({4, {X}});
      layout_letters(letters);
      check_derivatives(c.fn, start(c.c));
    }
  par.kgam = 1;
}

// The evaluations over the pieces that a rate command keeps add the same
// products in the same order as the walk over the episode data: value,
// gradient and second derivatives agree to the last bit for every request
// level, on weighted, left-truncated and split episodes with two
// destinations, with first runs of 3 and of 19 parameters (beyond the
// unrolled lengths) and later runs of one, two and four parameters.
TEST_F(RateHazTest, KeptPiecesGiveTheSameNumbers) {
  struct KeptCase {
    const char* name;
    int (*fn)(int);
    int model, letters;
    double c[5];
  };
  const KeptCase cases[] = {
      {"exponential", rate_exp, 2, 1, {0, -2.0, 0, 0, 0}},
      {"gompertz", rate_gomp, 6, 3, {0, -3.0, -2.5, -0.05, 0}},
      {"weibull", rate_weib, 7, 2, {0, -2.0, 0.2, 0, 0}},
      {"sickle", rate_sickle, 8, 2, {0, -3.0, 1.5, 0, 0}},
      {"log-logistic", rate_llog1, 9, 2, {0, -2.0, 0.3, 0, 0}},
      {"log-logistic II", rate_llog2, 10, 3, {0, -2.0, 0.3, -2.2, 0}},
      {"log-normal", rate_lnorm, 12, 2, {0, 2.0, 0.1, 0, 0}},
      {"log-normal offset", rate_lnorm, 12, 3, {0, 2.0, 0.1, -0.5, 0}},
      {"generalized gamma", rate_ggam, 13, 2, {0, 1.8, -0.3, 0, 0}},
      {"inverse gaussian", rate_igauss, 14, 2, {0, 0.15, -1.0, 0, 0}},
  };
  const int save_model = rate_model_no;
  for (bool split : {false, true})
    for (const KeptCase& c : cases)
      for (int shape = 0; shape < 4; shape++) {
        SCOPED_TRACE(std::string(c.name) + (split ? ", split" : "") + ", shape " +
                     std::to_string(shape));
        redefine(split);
        const int X = slot("X"), Y = slot("Y");
        std::vector<int> a = {X, Y}, b = {Y}, d = {X};
        if (shape == 1) b = d = {};
        if (shape == 2)
          for (int r = 0; r < 8; r++) a.insert(a.end(), {Y, X});
        if (shape == 3) b = {X, Y, X};
        std::vector<std::pair<int, std::vector<int>>> letters = {{1, a}};
        if (c.letters >= 2) letters.push_back({2, b});
        if (c.letters == 3) letters.push_back({3, d});
        rate_mixture = 0;
        rate_model_no = c.model;
        layout_letters(letters);
        x_ = start(c.c);
        obj_x = x_.data();
        for (int need = 0; need <= 2; need++) {
          ASSERT_EQ(eval(c.fn, need >= 1, need >= 2), 0);
          const double v = obj_value;
          const std::vector<double> g = g_, hd = hd_, hl = hl_;
          ASSERT_EQ(rate_frame_prepare(), 0);
          const int rc = eval(c.fn, need >= 1, need >= 2);
          rate_frame_release();
          ASSERT_EQ(rc, 0);
          EXPECT_EQ(obj_value, v);
          EXPECT_EQ(g_, g);
          EXPECT_EQ(hd_, hd);
          EXPECT_EQ(hl_, hl);
        }
      }
  rate_model_no = save_model;
}

// The pieces that split= cuts from one episode share its frailty: where no
// covariate changes at the cut points the split data give the value and
// derivatives of the unsplit data.
TEST_F(RateHazTest, MixtureIsTheSameOnSplitEpisodes) {
  for (int (*fn)(int) : {rate_weib, rate_sickle, rate_llog1, rate_lnorm}) {
    std::vector<double> v[2], g[2], hd[2];
    for (int split = 0; split < 2; split++) {
      redefine(split == 1);
      const int X = slot("X");
      rate_mixture = 1;
      layout_letters({{1, {X}}, {2, {}}, {4, {}}});
      const double c[5] = {0, fn == rate_lnorm ? 2.0 : -2.5, 0.2, 0, -0.3};
      x_ = start(c);
      obj_x = x_.data();
      ASSERT_EQ(eval(fn, 1, 1), 0);
      v[split] = {obj_value};
      g[split] = g_;
      hd[split] = hd_;
    }
    EXPECT_NEAR(v[0][0], v[1][0], 1e-10 * std::fabs(v[0][0]));
    for (std::size_t i = 1; i < g[0].size(); i++) {
      EXPECT_NEAR(g[0][i], g[1][i], 1e-9 * (1 + std::fabs(g[0][i]))) << i;
      EXPECT_NEAR(hd[0][i], hd[1][i], 1e-9 * (1 + std::fabs(hd[0][i]))) << i;
    }
  }
}

// One event at 4 after entry at 1 and one censored episode (0, 3]:
// Gompertz with a = e^-3, b = e^-2.  At g = 0 the rate is a + b and
// H = (a + b)(t - s); dH/dg = b (t^2 - s^2)/2 and d2H/dg2 = b (t^3 - s^3)/3
// (the limits of the closed forms, by hand).  Values at g = +-1e-9 agree
// with g = 0 to 1e-8 relative.
TEST_F(RateHazTest, GompertzAtZeroSlope) {
  data({"O", "D", "TS", "TF"}, {{0, 1, 1, 4}, {0, 0, 0, 3}});
  run("edef(org=O,des=D,ts=TS,tf=TF)");
  layout_letters({{1, {}}, {2, {}}, {3, {}}});
  const double a = std::exp(-3.0), b = std::exp(-2.0);
  x_ = {0, -3.0, -2.0, 0.0};
  ASSERT_EQ(eval(rate_gomp, 1, 1), 0);
  const double ll = std::log(a + b) - (a + b) * 3 - (a + b) * 3;
  EXPECT_NEAR(obj_value, ll, 1e-13);
  const double pb = b / (a + b);
  EXPECT_NEAR(g_[3], -b * (16 - 1) / 2 - b * 9 / 2 + 4 * pb, 1e-13);
  EXPECT_NEAR(hd_[3], -b * (64 - 1) / 3 - b * 27 / 3 + 16 * pb * (1 - pb), 1e-13);
  for (double gm : {1e-9, -1e-9, 1e-6}) {
    x_[3] = gm;
    ASSERT_EQ(eval(rate_gomp, 1, 1), 0);
    EXPECT_NEAR(obj_value, ll, 1e-8 * std::fabs(ll) + 20 * std::fabs(gm)) << gm;
  }
}

// Log-normal: a censored duration 40 standard deviations above the
// median contributes log(1 - Phi(40)) = -804.608442013754
// (R: pnorm(40, lower.tail=FALSE, log.p=TRUE)); at z = 10:
// -53.2312851505497 (the same).  mu = 0, sigma = 1, t = e^z.
TEST_F(RateHazTest, LogNormalFarTail) {
  data({"O", "D", "T"}, {{0, 0, std::exp(40.0)}, {0, 0, std::exp(10.0)}, {0, 1, 1.0}});
  run("edef(org=O,des=D,ts=0,tf=T)");
  layout_letters({{1, {}}, {2, {}}});
  x_ = {0, 0.0, 0.0};
  ASSERT_EQ(eval(rate_lnorm, 0, 0), 0);
  // The event at t = 1 (z = 0): log r = log(phi(0)/0.5) and H = log 2.
  const double ev = std::log(2.0 / std::sqrt(2 * M_PI)) - std::log(2.0);
  EXPECT_NEAR(obj_value, -804.608442013754 - 53.2312851505497 + ev, 1e-9);
}

// Log-logistic (II) with nu = a is log-logistic (I) without mixture; at
// be*L_t near 800 both stay finite.
TEST_F(RateHazTest, LogLogisticForms) {
  episodes(true);
  layout_letters({{1, {}}, {2, {}}, {3, {}}});
  for (double ea : {-2.0, 150.0}) {
    x_ = {0, ea, 1.6, ea};
    ASSERT_EQ(eval(rate_llog2, 0, 0), 0) << ea;
    const double v2 = obj_value;
    ASSERT_TRUE(std::isfinite(v2));
    layout_letters({{1, {}}, {2, {}}});
    x_ = {0, ea, 1.6};
    ASSERT_EQ(eval(rate_llog1, 0, 0), 0) << ea;
    EXPECT_NEAR(obj_value, v2, 1e-9 * std::fabs(v2)) << ea;
    layout_letters({{1, {}}, {2, {}}, {3, {}}});
  }
}

// Log-normal with an offset above every ending time: each piece ends at
// 0.01, so the value does not depend on the offset and neither does the
// gradient's C entry.
TEST_F(RateHazTest, LogNormalOffsetBeyondEndingTime) {
  data({"O", "D", "T"}, {{0, 1, 2}, {0, 0, 3}});
  run("edef(org=O,des=D,ts=0,tf=T)");
  layout_letters({{1, {}}, {2, {}}, {3, {}}});
  x_ = {0, 0.5, -0.2, std::log(5.0)};
  ASSERT_EQ(eval(rate_lnorm, 1, 1), 0);
  const double v = obj_value;
  EXPECT_EQ(g_[3], 0.0);
  EXPECT_EQ(hd_[3], 0.0);
  x_[3] = std::log(7.0);
  ASSERT_EQ(eval(rate_lnorm, 0, 0), 0);
  EXPECT_EQ(obj_value, v);
}

}  // namespace

namespace {

// Censored durations far in the upper tail.  Generalized gamma with
// kgam=1, mu = 0, sigma = 1: log S(t) = -t (t = 40, 0.45, 0.6) and the
// event at 1 has log f = -1 (by hand).  Inverse Gaussian with a = 2, b = 0.1
// (mean 0.5, shape 100, where exp(2a/b^2) = e^400): log S(0.45) =
// -0.0754237390856243 and log S(0.6) = -5.42361593190989 (R:
// statmod::pinvgauss(t, mean=0.5, shape=100, lower.tail=FALSE, log.p=TRUE)).
TEST_F(RateHazTest, SurvivorFunctionsFarOut) {
  data({"O", "D", "T"}, {{0, 0, 40.0}, {0, 0, 0.45}, {0, 0, 0.6}, {0, 1, 1.0}});
  run("edef(org=O,des=D,ts=0,tf=T)");
  layout_letters({{1, {}}, {2, {}}});
  x_ = {0, 0.0, 0.0};
  par.kgam = 1;
  ASSERT_EQ(eval(rate_ggam, 0, 0), 0);
  EXPECT_NEAR(obj_value, -40 - 0.45 - 0.6 - 1, 1e-12);
  x_ = {0, 2.0, std::log(0.1)};
  ASSERT_EQ(eval(rate_igauss, 0, 0), 0);
  const double v = obj_value;
  // The first episode (t = 40) is held at 1e-12; the event at t = 1:
  // log f = log phi((2 - 1)/0.1) - log 0.1 - 0.
  const double ev = -0.5 * 100 - 0.5 * std::log(2 * M_PI) - std::log(0.1);
  EXPECT_NEAR(v, std::log(1e-12) - 0.0754237390856243 - 5.42361593190989 + ev, 1e-9);
}

// kgam=2: one censored duration with w = 2 exp(z/sqrt 2) = 40 (mu = 0,
// sigma = 1, z = sqrt(2) log 20): log Q(2, 40) = -36.2864279332957 (R:
// pgamma(40, 2, lower.tail=FALSE, log.p=TRUE)); an event at 1 (z = 0,
// w = 2) adds log f = 1.5 log 2 - log Gamma(2) - 2.
TEST_F(RateHazTest, GeneralizedGammaUpperTail) {
  const double t = std::exp(std::sqrt(2.0) * std::log(20.0));
  data({"O", "D", "T"}, {{0, 0, t}, {0, 1, 1.0}});
  run("edef(org=O,des=D,ts=0,tf=T)");
  layout_letters({{1, {}}, {2, {}}});
  x_ = {0, 0.0, 0.0};
  par.kgam = 2;
  ASSERT_EQ(eval(rate_ggam, 0, 0), 0);
  par.kgam = 1;
  EXPECT_NEAR(obj_value, -36.2864279332957 + 1.5 * std::log(2.0) - 2, 1e-10);
}

}  // namespace

namespace {

// The discrete-time models, laid out by the fixture with par.deg.
class RateDiscTest : public RateLikTest {
 protected:
  void layout_disc(const std::vector<int>& avars, int deg) {
    par.deg = deg;
    layout(20, avars);
    par.deg = 0;
  }
};

int logit_model(int) { return rate_disc(20); }
int cloglog_model(int) { return rate_disc(21); }

// Gradient and Hessian (with the entries between the two transitions of
// the origin) against differences, both links, without and with a
// quadratic time polynomial, on weighted, delayed and split episodes.
TEST_F(RateDiscTest, DerivativesAgreeWithDifferences) {
  episodes(true);
  const int X = slot("X"), Y = slot("Y");
  for (int (*fn)(int) : {logit_model, cloglog_model})
    for (int deg : {0, 2}) {
      SCOPED_TRACE(deg);
      layout_disc({X, Y}, deg);
      std::vector<double> x(min_npar + 1);
      for (int i = 1; i <= min_npar; i++)
        x[i] = PIdx[i] == 0 && PIdxM[i] == 1 ? -2.5 : PIdxM[i] == 2 ? (PIdx[i] == 0 ? 0.02 : -0.002) : 0.2;
      check_derivatives(fn, x, deg > 0 ? 1e-7 : 1e-5);
      // The coupling: an entry between the constants of the two transitions.
      ASSERT_EQ(eval(fn, 1, 1), 0);
      EXPECT_NE(h(PIdxPtr[1], PIdxPtr[0]), 0.0);
    }
}

// A piece (0, 3] ending in transition 1, a censored piece (0, 3] and a
// piece (0.4, 0.9] with no time point; logistic, constants c1 = -1 (to 1)
// and c2 = -2 (to 2): p_k = e^c/(1 + e^c); the first piece contributes
// 2 log(1 - p1 - p2) + log p1, the second 3 log(1 - p1 - p2) (by hand).
TEST_F(RateDiscTest, TimePoints) {
  data({"O", "D", "TS", "TF"}, {{0, 1, 0, 3}, {0, 0, 0, 3}, {0, 2, 0.4, 0.9}, {0, 2, 0, 1}});
  run("edef(org=O,des=D,ts=TS,tf=TF)");
  ASSERT_EQ(ep_ntrans, 2);
  layout_disc({}, 0);
  x_ = {0, -1.0, -2.0};
  ASSERT_EQ(eval(logit_model, 0, 0), 0);
  const double p1 = std::exp(-1.0) / (1 + std::exp(-1.0)), p2 = std::exp(-2.0) / (1 + std::exp(-2.0));
  const double q = std::log(1 - p1 - p2);
  // The last piece (0, 1] ends in 2 at its only time point: log p2.
  EXPECT_NEAR(obj_value, 2 * q + std::log(p1) + 3 * q + std::log(p2), 1e-12);
  EXPECT_EQ(obj_case, 4);
}

}  // namespace

namespace {

// The polynomial models: letter A with covariates, letter B with the
// coefficients of degree 1 and 2.
class RatePolyTest : public RateLikTest {
 protected:
  void layout_poly(int model, const std::vector<int>& avars, int deg) {
    par.deg = deg;
    layout(model, avars);
  }
  void TearDown() override {
    par.deg = 0;
    ni_method = saved_method_;
    ni_rerr = saved_rerr_;
    ni_aerr = saved_aerr_;
    RateLikTest::TearDown();
  }
  int saved_method_ = ni_method;
  double saved_rerr_ = ni_rerr, saved_aerr_ = ni_aerr;
};

// Analytic derivatives against differences on weighted, delayed and split
// episodes with two destinations; model 5 with tight integration
// tolerances.
TEST_F(RatePolyTest, DerivativesAgreeWithDifferences) {
  episodes(true);
  const int X = slot("X");
  ni_method = 5;
  ni_rerr = 1e-13;
  ni_aerr = 1e-15;
  for (int model : {4, 5}) {
    SCOPED_TRACE(model);
    layout_poly(model, {X}, 2);
    // A constant, X, b_1, b_2 per transition.
    const std::vector<double> x = model == 4 ? std::vector<double>{0, -2.0, 0.3, 0.01, 0.001, -2.5, -0.2, 0.02, -0.0005}
                                             : std::vector<double>{0, -2.0, 0.3, 0.05, -0.002, -2.5, -0.2, -0.03, 0.001};
    check_derivatives(model == 4 ? rate_poly1 : rate_poly2, x, 1e-6);
  }
}

// Model 4 by hand: one event at 3 after entry at 1, a = e^-2, b_1 = 0.1:
// r(3) = a + 0.3, H = 2a + 0.1 (9 - 1)/2; model 5 with deg=1 is the
// Gompertz rate exp(c + b u): H = e^c (e^(3b) - e^b)/b, log r(3) = c + 3b.
TEST_F(RatePolyTest, ClosedForms) {
  data({"O", "D", "TS", "TF"}, {{0, 1, 1, 3}});
  run("edef(org=O,des=D,ts=TS,tf=TF)");
  layout_poly(4, {}, 1);
  x_ = {0, -2.0, 0.1};
  ASSERT_EQ(eval(rate_poly1, 0, 0), 0);
  const double a = std::exp(-2.0);
  EXPECT_NEAR(obj_value, std::log(a + 0.3) - (2 * a + 0.4), 1e-13);
  layout_poly(5, {}, 1);
  ni_method = 5;
  ni_rerr = 1e-13;
  ni_aerr = 1e-15;
  x_ = {0, -2.0, 0.1};
  ASSERT_EQ(eval(rate_poly2, 0, 0), 0);
  EXPECT_NEAR(obj_value, -2.0 + 0.3 - a * (std::exp(0.3) - std::exp(0.1)) / 0.1, 1e-10);
}

}  // namespace

namespace {

// A failed integration fails the evaluation even when later integrations
// succeed: QNG cannot reach a relative 1e-13 for the peak
// exp(15 u - u^2/2) over (0, 30] but does over (0, 0.001].
TEST_F(RatePolyTest, FailedIntegrationFailsTheEvaluation) {
  for (int both = 0; both < 2; both++) {
    SCOPED_TRACE(both);
    if (both)
      data({"O", "D", "T"}, {{0, 1, 30}, {0, 1, 0.001}});
    else
      data({"O", "D", "T"}, {{0, 1, 0.001}});
    run("edef(org=O,des=D,ts=0,tf=T)");
    layout_poly(5, {}, 2);
    ni_method = 1;
    ni_rerr = 1e-13;
    ni_aerr = 0;
    x_ = {0, -120.0, 15.0, -0.5};
    // The short piece alone integrates; with the long one first the
    // evaluation fails although the last integration succeeded.
    if (both)
      EXPECT_NE(eval(rate_poly2, 0, 0), 0);
    else
      EXPECT_EQ(eval(rate_poly2, 0, 0), 0);
    captured([] { ep_free(0); });
    vt_clearall();
    dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
  }
}

}  // namespace

namespace {

// The tables of estimated rates against the likelihoods: for one event at
// t after (0, t] the likelihood's contribution log r(t) - H equals the log
// of prate_val's density at t, from the same estimates (two routes to the
// same quantity), and the density is rate times survivor function.
class PrateValTest : public RateLikTest {
 protected:
  void TearDown() override {
    par.deg = 0;
    par.kgam = 1;
    min_x = saved_minx_;
    ni_method = saved_method_;
    ni_rerr = saved_rerr_;
    ni_aerr = saved_aerr_;
    RateLikTest::TearDown();
  }
  double* saved_minx_ = min_x;
  int saved_method_ = ni_method;
  double saved_rerr_ = ni_rerr, saved_aerr_ = ni_aerr;
};

struct ValCase {
  const char* name;
  int model;
  int (*fn)(int);
  std::vector<std::pair<int, int>> letters;  // letter, parameter count
  std::vector<double> x;
  int deg;
  double kgam;
};

TEST_F(PrateValTest, TablesAgreeWithTheLikelihoods) {
  const ValCase cases[] = {
      {"polynomial I", 4, rate_poly1, {{1, 1}, {2, 2}}, {0, -2.0, 0.05, -0.002}, 2, 1},
      {"polynomial II", 5, rate_poly2, {{1, 1}, {2, 2}}, {0, -2.0, 0.05, -0.002}, 2, 1},
      {"gompertz-makeham", 6, rate_gomp, {{1, 1}, {2, 1}, {3, 1}}, {0, -3.0, -2.5, 0.08}, 0, 1},
      {"sickle", 8, rate_sickle, {{1, 1}, {2, 1}}, {0, -3.0, 1.5}, 0, 1},
      {"log-logistic II", 10, rate_llog2, {{1, 1}, {2, 1}, {3, 1}}, {0, -2.0, 0.3, -2.2}, 0, 1},
      {"log-normal offset", 12, rate_lnorm, {{1, 1}, {2, 1}, {3, 1}}, {0, 1.5, -0.2, -0.7}, 0, 1},
      {"generalized gamma", 13, rate_ggam, {{1, 1}, {2, 1}}, {0, 1.8, -0.3}, 0, 2.5},
      {"inverse gaussian", 14, rate_igauss, {{1, 1}, {2, 1}}, {0, 0.15, -1.0}, 0, 1},
  };
  data({"O", "D", "T"}, {{0, 1, 4.5}});
  run("edef(org=O,des=D,ts=0,tf=T)");
  const double t = 4.5;
  ni_method = 1;
  ni_rerr = 1e-12;
  ni_aerr = 1e-14;
  for (const ValCase& c : cases) {
    SCOPED_TRACE(c.name);
    par.deg = c.deg;
    par.kgam = c.kgam;
    std::vector<std::int16_t> idx;
    std::vector<std::int8_t> let;
    ASSERT_TRUE(PIdxPtr.resize(2));
    ASSERT_TRUE(VTNum.resize(2));
    PIdxPtr[0] = 1;
    for (int& u : rate_used) u = 0;
    for (const auto& [L, n] : c.letters) {
      rate_used[L] = 1;
      for (int m = 0; m < n; m++) {
        idx.push_back(static_cast<std::int16_t>(-m));
        let.push_back(static_cast<std::int8_t>(L));
      }
    }
    install(idx, let);
    x_ = c.x;
    obj_x = x_.data();
    min_x = x_.data();
    // The event at t contributes log r(t) - H = log f(t).
    ASSERT_EQ(eval(c.fn, 0, 0), 0);
    const double ev = obj_value;
    double pred[5] = {0, 0, 0, 0, 0};
    int pb = 0;
    for (int i = 1; i <= min_npar; i++) {
      if (PIdxM[i] == 2 && PIdx[i] == 0) pb = i;
      if (!(PIdxM[i] == 2 && (c.model == 4 || c.model == 5))) pred[PIdxM[i]] += x_[i];
    }
    double r = 0, S = 0, f = 0;
    ASSERT_EQ(prate_val(c.model, t, pred, &r, &S, &f, pb), 0);
    EXPECT_NEAR(std::log(f), ev, 1e-9 * (1 + std::fabs(ev)));
    EXPECT_NEAR(r * S, f, 1e-12 * (1 + f));
  }
}

}  // namespace
