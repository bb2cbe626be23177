// The rate command's own parts: the automatic scaling factor, the
// parameter layout that the likelihoods read (captured by a stand-in
// likelihood installed in the model table), the default starting values
// and the term-vector checks.
#include <gtest/gtest.h>
#include "episode_fixture.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/dmcmd.h"
#include "ehist/episode.h"
#include "ehist/rate.h"
#include "numeric/minimize.h"
#include <cmath>
#include <string>
#include <vector>

namespace {

// What the stand-in likelihood saw in its first call.
std::vector<int> seen_pidx, seen_pidxm, seen_ptr, seen_vtnum;
std::vector<double> seen_x;
int seen_npar = 0;

int capture(int) {
  if (seen_npar == 0) {
    seen_npar = min_npar;
    seen_pidx.assign(PIdx.begin() + 1, PIdx.begin() + min_npar + 2);
    seen_pidxm.assign(PIdxM.begin() + 1, PIdxM.begin() + min_npar + 2);
    seen_ptr.assign(PIdxPtr.begin(), PIdxPtr.begin() + ep_ntrans);
    seen_vtnum.assign(VTNum.begin(), VTNum.begin() + ep_ntrans);
    seen_x.assign(obj_x + 1, obj_x + min_npar + 1);
  }
  return 1;  // ends the run as a failed evaluation
}

class RateTest : public EpisodeFixture {
 protected:
  void SetUp() override {
    EpisodeFixture::SetUp();
    seen_npar = 0;
  }
  // Five episodes from 0: to 1 at 2 and 3, to 2 at 4 and 5, censored at 6.
  void episodes() {
    const double rows[5][5] = {
        {0, 1, 2, 1, 0}, {0, 2, 4, 0, 1}, {0, 0, 6, 1, 1}, {0, 1, 3, 0, 0}, {0, 2, 5, 1, 0}};
    for (const char* n : {"O", "D", "T", "X", "Y"})
      ASSERT_EQ(def((std::string(n) + "<8>=c1").c_str()), 0);
    columns(5);
    const char* names[] = {"O", "D", "T", "X", "Y"};
    for (int i = 0; i < 5; i++)
      for (int j = 0; j < 5; j++) dm_setval(rows[i][j], slot(names[j]), i);
    std::string out = run("edef(org=O,des=D,ts=0,tf=T)");
    ASSERT_EQ(ep_defined, 1) << out;
    ASSERT_EQ(ep_ntrans, 2);
  }
  // Runs rate with the stand-in likelihood in place of model m.
  std::string fit(const std::string& cmd, int m) {
    auto old = min_setmodelfn(m, capture);
    std::string out = run(cmd);
    min_setmodelfn(m, old);
    return out;
  }
};

// |LL0| is brought into [0.5, 5] by powers of ten; 0 and non-finite values
// give -1.  Values by hand: 10*(log(0.05)-1) = -39.957 -> -0.1.
TEST(RateScale, PowersOfTen) {
  const struct {
    double ll0, f;
  } cases[] = {{10 * (std::log(0.05) - 1), -0.1}, {-0.04, -100}, {-0.5, -1},   {-5, -1},
               {-5.000001, -0.1},                {-123456, -1e-5}, {0, -1},    {NAN, -1},
               {-INFINITY, -1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(rate_scale(c.ll0), c.f) << c.ll0;
}

// Model 16 with three periods and xa(0,1)=X,Y: the constant, two period
// parameters, X three times, Y three times; then the 0->2 block with its
// constant and two period parameters.  Starting values log(E/T) on the
// constants and period parameters (E/T = 2/20 for both), 0 elsewhere.
TEST_F(RateTest, LayoutPeriodSpecificEffects) {
  episodes();
  std::string out = fit("rate(tp=0,2,4,xa(0,1)=X,Y)=16", 16);
  ASSERT_EQ(seen_npar, 12) << out;
  const int x = slot("X") + 1, y = slot("Y") + 1;
  const std::vector<int> pidx = {0, -1, -2, x, x, x, y, y, y, 0, -1, -2, 0};
  EXPECT_EQ(seen_pidx, pidx);
  EXPECT_EQ(seen_pidxm, std::vector<int>({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(seen_ptr, std::vector<int>({1, 10}));
  EXPECT_EQ(seen_vtnum, std::vector<int>({6, 0}));
  const double l = std::log(0.1);
  for (int i : {0, 1, 2, 9, 10, 11}) EXPECT_NEAR(seen_x[i], l, 1e-6) << i;
  for (int i = 3; i < 9; i++) EXPECT_EQ(seen_x[i], 0.0) << i;
  EXPECT_NE(out.find("Using default starting values."), std::string::npos);
  // The layout lives only during the command.
  EXPECT_EQ(PIdx.size(), 0u);
}

// Cox model: no constants, the first covariate of each transition
// complemented, the sentinel -1; a transition without covariates has no
// parameters (count 0, its first index that of the next parameter) and no
// rows in the table of estimates.
TEST_F(RateTest, LayoutCox) {
  episodes();
  std::string out = fit("rate(xa(0,1)=X,Y,xa(0,2)=Y)=1", 1);
  ASSERT_EQ(seen_npar, 3) << out;
  const int x = slot("X"), y = slot("Y");
  EXPECT_EQ(seen_pidx, std::vector<int>({-(x + 1), y + 1, -(y + 1), -1}));
  EXPECT_EQ(seen_ptr, std::vector<int>({1, 3}));
  for (double v : seen_x) EXPECT_EQ(v, 0.0);
  seen_npar = 0;
  out = fit("rate(xa(0,2)=X)=1", 1);
  ASSERT_EQ(seen_npar, 1) << out;
  EXPECT_EQ(seen_pidx, std::vector<int>({-(x + 1), -1}));
  EXPECT_EQ(seen_ptr, std::vector<int>({1, 1}));
  EXPECT_EQ(seen_vtnum, std::vector<int>({0, 1}));
  // The real likelihood: one row, under transition 0->2.
  out = run("rate(xa(0,2)=X)=1");
  EXPECT_NE(out.find("\n  1  1   0   2  A X "), std::string::npos) << out;
  EXPECT_EQ(out.find("\n  1  1   0   1  A"), std::string::npos) << out;
}

// Letters implied by the models, and the letters they refuse.
TEST_F(RateTest, TermChecks) {
  episodes();
  const struct {
    const char* cmd;
    const char* text;
  } cases[] = {
      {"rate(xa(0,1)=X)=7", "Number of model parameters: 5"},  // A+X, B for both
      {"rate=10", "Number of model parameters: 6"},           // A, B, C constants
      {"rate(xc(0,1)=1,xa(0,1)=X)=12", "Number of model parameters: 7"},
      {"rate=6", "Number of model parameters: 4"},  // B and C
      {"rate(deg=3)=4", "Number of model parameters: 8"},  // A; B with 2 degree parameters
      {"rate(xa(0,1)=X)=8", "Number of model parameters: 5"},
      {"rate(xc(0,1)=X)=7", "Error: C term variables not possible,\n"},
      {"rate(xb(0,1)=X)=2", "Error: B term variables not possible.\n"},
      {"rate(mix=1)=6", "Error: Gamma mixture not possible.\n"},
      {"rate(xd(0,1)=X)=7", "Error: D term variables possible only with mixtures.\n"},
      {"rate(mix=1,xd(0,1)=X)=7", "Number of model parameters: 7"},
      {"rate(xe(0,1)=X)=2", "Error: "},
      {"rate(xa(1,0)=X)=2", "Error: xa(1,0)=X\nNo transition with (org,des,sn) = (1,0,1).\n"},
      {"rate(xa(0,1)=X,Z)=2", "Definition contains undefined variables.\n"},
      {"rate=15", "Model: 15 not defined.\n\n"},
  };
  for (const auto& c : cases) {
    std::string out = run(c.cmd);
    EXPECT_NE(out.find(c.text), std::string::npos) << c.cmd << "\n" << out;
  }
}

// Term items are taken only from the top level of the parameter list: a
// "xa(" inside a quoted text or a bracket is no term.
TEST_F(RateTest, TermsOnlyAtTopLevel) {
  episodes();
  rate_model_no = 2;
  captured([] { rate_talloc(1); });
  std::string out = captured([] { rate_terms("(prot=\"xa(0,1)=X\",xa(0,1)=X,Y,rrisk)"); });
  EXPECT_EQ(rate_nterm, 1) << out;
  ASSERT_EQ(rate_terms_tab.size(), 1u);
  EXPECT_EQ(rate_terms_tab[0].vars.size(), 2u);
  captured([] { rate_talloc(0); });
}

}  // namespace
