// The Cox partial likelihood: hand values of small risk sets (ties,
// censoring at the event time, delayed entry, other destinations, case
// weights, a transition without covariates), derivatives against finite
// differences, a fit with strata, delayed entry, ties and weights against
// an independent Breslow fit, episode-variable covariates against a fit of
// split data, and the accuracy of the risk-set sums for large predictors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "episode_fixture.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "data/dmcmd.h"
#include "ehist/episode.h"
#include "ehist/ratecox.h"
#include "numeric/minimize.h"
#include "ratecox_data.h"

namespace {

class CoxTest : public EpisodeFixture {
 protected:
  void SetUp() override {
    EpisodeFixture::SetUp();
  }
  void TearDown() override {
    obj_x = obj_g = obj_hdiag = obj_hlow = nullptr;
    min_npar = min_ntri = 0;
    obj_func = obj_grad = obj_sec = obj_casegrad = 0;
    par.grp.release();
    par.grp_n = 0;
    EpisodeFixture::TearDown();
  }
  void fixture() {
    std::vector<std::vector<double>> rows;
    for (const auto& r : cox300) rows.emplace_back(r, r + 10);
    data({"TS", "TF", "D", "G1", "G2", "X1", "X2", "X3", "W", "C"}, rows);
  }
  // The layout of a Cox model: covariate names per transition (an empty
  // list: no parameters of its own).
  void layout(const std::vector<std::vector<std::string>>& vars) {
    ASSERT_EQ(static_cast<std::size_t>(ep_ntrans), vars.size());
    int np = 0;
    for (const auto& v : vars) np += static_cast<int>(v.size());
    ASSERT_TRUE(VTNum.resize(vars.size() + 1) && PIdxPtr.resize(vars.size() + 1) &&
                PIdx.resize(static_cast<std::size_t>(np) + 2));
    int p = 1;
    for (std::size_t k = 0; k < vars.size(); k++) {
      PIdxPtr[k] = static_cast<std::int16_t>(p);
      VTNum[k] = static_cast<std::int16_t>(vars[k].size());
      for (std::size_t i = 0; i < vars[k].size(); i++, p++) {
        const int s = slot(vars[k][i].c_str());
        ASSERT_GE(s, 0);
        PIdx[static_cast<std::size_t>(p)] = static_cast<std::int16_t>(i == 0 ? -(s + 1) : s + 1);
      }
    }
    PIdx[static_cast<std::size_t>(p)] = -1;
    min_npar = np;
    min_ntri = np * (np - 1) / 2;
    x_.assign(np + 1, 0.0);
    g_.assign(np + 1, 0.0);
    hd_.assign(np + 1, 0.0);
    hl_.assign(min_ntri + 2, 0.0);
    obj_x = x_.data();
    obj_g = g_.data();
    obj_hdiag = hd_.data();
    obj_hlow = hl_.data();
  }
  void strata(const std::vector<std::string>& names) {
    ASSERT_TRUE(par.grp.resize(names.size()));
    for (std::size_t i = 0; i < names.size(); i++) par.grp[i] = static_cast<std::int16_t>(slot(names[i].c_str()));
    par.grp_n = static_cast<int>(names.size());
  }
  // One evaluation at b (1-based, min_npar values) with all requests.
  int eval(const std::vector<double>& b) {
    for (int i = 1; i <= min_npar; i++) x_[i] = b[i];
    obj_value = 0;
    std::fill(g_.begin(), g_.end(), 0.0);
    std::fill(hd_.begin(), hd_.end(), 0.0);
    std::fill(hl_.begin(), hl_.end(), 0.0);
    obj_func = obj_grad = obj_sec = 1;
    return rate_cox();
  }
  double hess(int i, int j) const {
    if (i == j) return hd_[i];
    if (i < j) std::swap(i, j);
    return hl_[(i - 1) * (i - 2) / 2 + j];
  }
  // Standard errors from the inverse of minus the Hessian (Gauss-Jordan).
  std::vector<double> stderrs() const {
    const int n = min_npar;
    std::vector<std::vector<double>> a(n, std::vector<double>(2 * n, 0.0));
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < n; j++) a[i][j] = -hess(i + 1, j + 1);
      a[i][n + i] = 1;
    }
    for (int c = 0; c < n; c++) {
      int piv = c;
      for (int r = c + 1; r < n; r++)
        if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
      std::swap(a[c], a[piv]);
      const double f = a[c][c];
      for (double& v : a[c]) v /= f;
      for (int r = 0; r < n; r++)
        if (r != c) {
          const double m = a[r][c];
          for (int j = 0; j < 2 * n; j++) a[r][j] -= m * a[c][j];
        }
    }
    std::vector<double> se(n + 1, 0.0);
    for (int i = 0; i < n; i++) se[i + 1] = std::sqrt(a[i][n + i]);
    return se;
  }
  std::vector<double> x_, g_, hd_, hl_;
};

// Events at 5 with X = 1 and X = 0, a third case censored at 6 with X = 0.
// By hand: LL(b) = b - 2 log(e^b + 2); LL(0) = -2 log 3; the score
// 1 - 2e^b/(e^b + 2) vanishes at b = log 2, where LL = -3 log 2 and the
// second derivative is -2(1/2 - 1/4) = -1/2 (standard error sqrt 2).
TEST_F(CoxTest, TiedEventsHandValues) {
  data({"D", "T", "X"}, {{1, 5, 1}, {1, 5, 0}, {0, 6, 0}});
  std::string out = run("edef(org=0,des=D,ts=0,tf=T)");
  ASSERT_EQ(ep_defined, 1) << out;
  layout({{"X"}});
  ASSERT_EQ(eval({0, 0.0}), 0);
  EXPECT_NEAR(obj_value, -2 * std::log(3.0), 1e-14);
  EXPECT_NEAR(g_[1], 1 - 2.0 / 3, 1e-14);
  EXPECT_NEAR(hd_[1], -2 * (1.0 / 3 - 1.0 / 9), 1e-14);
  EXPECT_EQ(obj_case, 3);
  ASSERT_EQ(eval({0, std::log(2.0)}), 0);
  EXPECT_NEAR(obj_value, -3 * std::log(2.0), 1e-14);
  EXPECT_NEAR(g_[1], 0, 1e-14);
  EXPECT_NEAR(hd_[1], -0.5, 1e-14);
}

// Transition (0,1): A event at 5 (X = 1), B censored at 5, C from 5 to 8
// with an event, D ends at 7 in destination 2 (censored for (0,1)).  At 5
// the risk set is A, B, D (C starts at 5); at 8 only C.  By hand:
// LL(b) = w_A(b - log(w_A e^b + 2)) + 0.  Transition (0,2) has no
// covariates of its own and adds nothing.
TEST_F(CoxTest, RiskSetMembershipAndWeights) {
  data({"D", "TS", "T", "X", "W"}, {{1, 0, 5, 1, 1}, {0, 0, 5, 0, 1}, {1, 5, 8, 0, 1}, {2, 0, 7, 0, 1}});
  std::string out = run("edef(org=0,des=D,ts=TS,tf=T)");
  ASSERT_EQ(ep_defined, 1) << out;
  ASSERT_EQ(ep_ntrans, 2);
  layout({{"X"}, {}});
  const double b = 0.3;
  ASSERT_EQ(eval({0, b}), 0);
  EXPECT_NEAR(obj_value, b - std::log(std::exp(b) + 2), 1e-14);
  EXPECT_NEAR(g_[1], 1 - std::exp(b) / (std::exp(b) + 2), 1e-14);
  // Weight 2 for A (factor 1): the event counts twice, A twice in S0.
  dm_setval(2, slot("W"), 0);
  cwt_var = slot("W");
  cwt_factor = 1.0;
  ASSERT_EQ(eval({0, b}), 0);
  EXPECT_NEAR(obj_value, 2 * (b - std::log(2 * std::exp(b) + 2)), 1e-14);
  const double p = 2 * std::exp(b) / (2 * std::exp(b) + 2);
  EXPECT_NEAR(g_[1], 2 * (1 - p), 1e-14);
  EXPECT_NEAR(hd_[1], -2 * (p - p * p), 1e-14);
}

// A case in both strata enters both risk sets, a case in neither none.
// Stratum G1: A (event 2, X=1), B (censored 4, X=0, also in G2);
// stratum G2: B, C (event 3, X=2); E (event 1) is in no stratum.
// By hand: LL = [b - log(e^b + 1)] + [2b - log(e^{2b} + 1)].
TEST_F(CoxTest, OverlappingStrata) {
  data({"D", "T", "X", "G1", "G2"},
       {{1, 2, 1, 1, 0}, {0, 4, 0, 1, 1}, {1, 3, 2, 0, 1}, {1, 1, 5, 0, 0}});
  std::string out = run("edef(org=0,des=D,ts=0,tf=T)");
  ASSERT_EQ(ep_defined, 1) << out;
  layout({{"X"}});
  strata({"G1", "G2"});
  const double b = -0.4;
  ASSERT_EQ(eval({0, b}), 0);
  EXPECT_NEAR(obj_value, b - std::log(std::exp(b) + 1) + 2 * b - std::log(std::exp(2 * b) + 1), 1e-14);
}

// Gradient and Hessian against central differences on the fixture with
// strata, delayed entry, ties and case weights.
TEST_F(CoxTest, DerivativesAgainstDifferences) {
  fixture();
  std::string out = run("edef(org=0,des=D,ts=TS,tf=TF)");
  ASSERT_EQ(ep_defined, 1) << out;
  layout({{"X1", "X2", "X3"}});
  strata({"G1", "G2"});
  cwt_var = slot("W");
  cwt_factor = 1.0;
  const std::vector<double> b = {0, 0.3, -0.2, 0.25};
  ASSERT_EQ(eval(b), 0);
  const std::vector<double> g = g_;
  std::vector<std::vector<double>> h(4, std::vector<double>(4));
  for (int i = 1; i <= 3; i++)
    for (int j = 1; j <= 3; j++) h[i][j] = hess(i, j);
  const double e = 1e-5;
  for (int i = 1; i <= 3; i++) {
    std::vector<double> bp = b, bm = b;
    bp[i] += e;
    bm[i] -= e;
    ASSERT_EQ(eval(bp), 0);
    const double fp = obj_value;
    const std::vector<double> gp = g_;
    ASSERT_EQ(eval(bm), 0);
    const double fm = obj_value;
    const std::vector<double> gm = g_;
    EXPECT_NEAR(g[i], (fp - fm) / (2 * e), 1e-6) << i;
    for (int j = 1; j <= 3; j++) EXPECT_NEAR(h[i][j], (gp[j] - gm[j]) / (2 * e), 1e-6) << i << j;
  }
}

// Reference values of coxref.py (tests/cases/cox): an independent
// Breslow-ties partial likelihood fit by Newton-Raphson in plain Python.
struct RefFit {
  const char* name;
  bool weighted;
  double ll0, ll;
  double beta[3], se[3];
};

TEST_F(CoxTest, StratifiedFitAgreesWithIndependentFit) {
  const RefFit refs[] = {
      {"unweighted", false, -810.63596513514437, -788.54029588958190,
       {0.399570691316, -0.449069174950, 0.158754141470},
       {0.072401483995, 0.148814200498, 0.065715177435}},
      {"weighted", true, -1455.17848160564358, -1428.35024480731045,
       {0.348195444494, -0.375434103156, 0.083146460305},
       {0.055563761529, 0.117778739913, 0.050243702457}},
  };
  fixture();
  std::string out = run("edef(org=0,des=D,ts=TS,tf=TF)");
  ASSERT_EQ(ep_defined, 1) << out;
  layout({{"X1", "X2", "X3"}});
  strata({"G1", "G2"});
  for (const RefFit& r : refs) {
    cwt_var = r.weighted ? slot("W") : -1;
    cwt_factor = 1.0;
    ASSERT_EQ(eval({0, 0, 0, 0}), 0);
    EXPECT_NEAR(obj_value, r.ll0, 1e-9) << r.name;
    ASSERT_EQ(eval({0, r.beta[0], r.beta[1], r.beta[2]}), 0);
    EXPECT_NEAR(obj_value, r.ll, 1e-9) << r.name;
    for (int i = 1; i <= 3; i++) EXPECT_NEAR(g_[i], 0, 1e-8) << r.name << i;
    const std::vector<double> se = stderrs();
    for (int i = 1; i <= 3; i++) EXPECT_NEAR(se[i], r.se[i - 1], 1e-9) << r.name << i;
  }
}

// Z = gt(time, C), an episode variable, re-evaluated at every event time,
// against the fit of coxref.py on the data split at C into counting-process
// rows (Z = 0 on (ts, C], 1 on (C, tf]).
TEST_F(CoxTest, EpisodeVariableAgreesWithSplitData) {
  fixture();
  std::string out = run("edef(org=0,des=D,ts=TS,tf=TF,Z=gt(time,C))");
  ASSERT_EQ(ep_defined, 1) << out;
  layout({{"X1", "X2", "X3", "Z"}});
  ASSERT_EQ(eval({0, 0, 0, 0, 0}), 0);
  EXPECT_NEAR(obj_value, -852.50315897134101, 1e-9);
  const double beta[] = {0.383792795870, -0.576332496092, 0.193144017045, -0.220328391334};
  const double se_ref[] = {0.074202137782, 0.156114475350, 0.068567943341, 0.208916696675};
  ASSERT_EQ(eval({0, beta[0], beta[1], beta[2], beta[3]}), 0);
  EXPECT_NEAR(obj_value, -829.20402915140289, 1e-9);
  for (int i = 1; i <= 4; i++) EXPECT_NEAR(g_[i], 0, 1e-8) << i;
  const std::vector<double> se = stderrs();
  for (int i = 1; i <= 4; i++) EXPECT_NEAR(se[i], se_ref[i - 1], 1e-9) << i;
  // The variable was evaluated at the event time for the risk-set members.
  EXPECT_GT(CurrentEpisode.time, 0);
}

// Large predictors: adding 800 to a covariate leaves the partial likelihood
// unchanged (exp(800) overflows a double); a case with e^40 times the
// others' risk that leaves early must not leave cancellation behind.
// By hand for the second: events at 1 (case X=40, risk set everyone),
// then at 2, 3, 4 for cases with X=0 from risk sets of 3, 2, 1:
// LL(1) = 40 - log(e^40 + 3) - log 3 - log 2 - log 1.
TEST_F(CoxTest, LargePredictorsStayAccurate) {
  data({"D", "T", "X", "Y"}, {{1, 1, 40, 840}, {1, 2, 0, 800}, {1, 3, 0, 800}, {1, 4, 0, 800}});
  std::string out = run("edef(org=0,des=D,ts=0,tf=T)");
  ASSERT_EQ(ep_defined, 1) << out;
  layout({{"X"}});
  ASSERT_EQ(eval({0, 1.0}), 0);
  const double ll = 40 - (40 + std::log1p(3 * std::exp(-40.0))) - std::log(3.0) - std::log(2.0);
  EXPECT_NEAR(obj_value, ll, 1e-12);
  const double fx = obj_value, gx = g_[1], hx = hd_[1];
  // Score by hand: 40 - 40 e^40/(e^40 + 3) = 120/(e^40 + 3) + 0 + 0 + 0.
  EXPECT_NEAR(gx, 120 / (std::exp(40.0) + 3), 1e-14);
  layout({{"Y"}});
  ASSERT_EQ(eval({0, 1.0}), 0);
  EXPECT_NEAR(obj_value, fx, 1e-9);
  EXPECT_NEAR(g_[1], gx, 1e-12);
  EXPECT_NEAR(hd_[1], hx, 1e-12);
}

// The same with an episode-variable covariate, whose risk sets are formed
// anew at every event time: a case with X = 800 (e^800 overflows) leaves
// at 1, the later risk sets lie 800 below it.  Z = ge(time,3) is 1 from
// the event at 3 on.  By hand, with coefficients 1 and 0.5 and e = e^0.5,
// events at 1 (risk set of 5), 2 (4 members, Z = 0), 3 (3 members, one
// censored at 3, Z = 1) and 4 (1 member): LL = 800 - log(e^800 + 4)
// + (0 - log 4) + (0.5 - log(3e)) + (0.5 - log e) = -log 12 (the e^-800
// term is far below 1e-15).
TEST_F(CoxTest, LargePredictorsStayAccurateWithEpisodeVariable) {
  data({"D", "T", "X"}, {{1, 1, 800}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}, {0, 3, 0}});
  std::string out = run("edef(org=0,des=D,ts=0,tf=T,Z=ge(time,3))");
  ASSERT_EQ(ep_defined, 1) << out;
  layout({{"X", "Z"}});
  ASSERT_EQ(eval({0, 1.0, 0.5}), 0);
  EXPECT_NEAR(obj_value, -std::log(12.0), 1e-12);
}

// A failed evaluation of an episode-variable covariate gives 0 and, when
// the last evaluation of the call failed, its code is returned.  Z is
// fine at every ending time but log(0) for the third case at the event
// time 3, the last evaluation of the walk.
TEST_F(CoxTest, FailedEpisodeVariableReturnsItsCode) {
  data({"D", "T", "X"}, {{1, 2, 0}, {1, 3, 0}, {0, 4, 1}});
  std::string out = run("edef(org=0,des=D,ts=0,tf=T,Z=log(X*(time-3)*(time-3)+1-X))");
  ASSERT_EQ(ep_defined, 1) << out;
  layout({{"Z"}});
  const int before = numprob[5];
  const int rc = eval({0, 0.5});
  EXPECT_NE(rc, 0);
  EXPECT_GT(numprob[5], before);
  numprob[5] = static_cast<std::int16_t>(before);
}

}  // namespace
