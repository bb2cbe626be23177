// The product-limit command on data built in memory: case weights against
// duplicated cases, ties of events, censored episodes and other
// destinations, tables per spell, and the group tests' statistics.
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include "episode_fixture.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "data/dmcmd.h"
#include "ehist/episode.h"
#include "ehist/ple.h"
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class PleCmdTest : public EpisodeFixture {
 protected:
  void SetUp() override {
    EpisodeFixture::SetUp();
    path_ = testing::TempDir() + "ple_unit" + std::to_string(getpid()) + ".out";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    EpisodeFixture::TearDown();
  }
  // The table file of "ple(params)=file" without its "# Cases" lines.
  std::string tables(const std::string& params) {
    std::string out = run("ple" + params + "=" + path_);
    EXPECT_NE(out.find("table(s) written to"), std::string::npos) << out;
    std::ifstream in(path_);
    std::string line, all;
    while (std::getline(in, line))
      if (line.rfind("# Cases:", 0) != 0) all += line + "\n";
    return all;
  }
  std::string path_;
};

// A case of weight 2 counts like two cases of weight 1: the same tables
// (at-risk numbers, events, censored counts, S, errors) and the same test
// statistics.  The weights are normalised by a factor of 0.5, so the raw
// values are twice the weights.
TEST_F(PleCmdTest, CaseWeightsActLikeDuplicatedCases) {
  // O, D, TS, T, G1, G2, W (weight 1 or 2 after the factor).
  const std::vector<std::vector<double>> rows = {
      {0, 1, 0, 2, 1, 0, 2}, {0, 0, 0, 3, 0, 1, 4}, {0, 1, 1, 5, 1, 0, 2}, {0, 1, 0, 5, 0, 1, 4},
      {0, 0, 0, 6, 1, 1, 2}, {0, 1, 0, 7, 0, 1, 2}, {0, 1, 2, 8, 1, 0, 4}, {0, 1, 0, 9, 0, 1, 2}};
  std::vector<std::vector<double>> dup;
  for (const auto& r : rows)
    for (int k = 0; k < (r[6] == 4 ? 2 : 1); k++) dup.push_back(r);

  data({"O", "D", "TS", "T", "G1", "G2", "W"}, dup);
  std::string out = run("edef(org=O,des=D,ts=TS,tf=T)");
  ASSERT_EQ(ep_defined, 1) << out;
  std::string plain = tables("(csf,grp=G1,G2,fmt=12.9)");
  const PleTest plain_test = ple_lasttest;
  ep_free(0);
  vt_clearall();
  dm_exists = dm_nrows = dm_ncases = dm_noc = 0;

  data({"O", "D", "TS", "T", "G1", "G2", "W"}, rows);
  cwt_var = slot("W");
  cwt_factor = 0.5;
  out = run("edef(org=O,des=D,ts=TS,tf=T)");
  ASSERT_EQ(ep_defined, 1) << out;
  std::string weighted = tables("(csf,grp=G1,G2,fmt=12.9)");
  EXPECT_NE(plain.find("# Group: G2"), std::string::npos) << plain;
  EXPECT_EQ(weighted, plain);
  for (int k = 0; k < 4; k++) {
    EXPECT_NEAR(ple_lasttest.stat[k], plain_test.stat[k], 1e-12) << k;
    EXPECT_EQ(ple_lasttest.df[k], 1) << k;
    EXPECT_GT(ple_lasttest.stat[k], 0) << k;
  }
}

// Ties, other destinations and spells, by hand.  Spell 1 from origin 0:
// at 2 an event to 1, a censored episode and an event to 2; at 4 two events
// to 1; at 6 a censored episode.  For 0 -> 1: R(2) = 6, S(2) = 5/6, se =
// 5/6 sqrt(1/30) = 0.15215; the two exits at 2 are reported with the row of
// 4, where R = 3, S = 5/18 = 0.27778, se = 5/18 sqrt(1/30 + 2/3) = 0.2324056,
// -log S = 1.28093, median 2 + 2 (5/6 - 1/2)/(5/6 - 5/18) = 3.2; the last
// time (6) has only a censored episode.  For
// 0 -> 2 the only event gives S(2) = 5/6.  Spell 2 from origin 1: an event
// to 2 at 3 and a censored episode at 5 give S(3) = 0.5, se = 0.5 sqrt(1/2).
TEST_F(PleCmdTest, TiesDestinationsAndSpells) {
  data({"I", "S", "O", "D", "T"}, {{1, 1, 0, 1, 2},
                                   {2, 1, 0, 0, 2},
                                   {3, 1, 0, 2, 2},
                                   {4, 1, 0, 1, 4},
                                   {5, 1, 0, 1, 4},
                                   {6, 1, 0, 0, 6},
                                   {7, 2, 1, 2, 3},
                                   {8, 2, 1, 1, 5}});
  std::string out = run("edef(id=I,sn=S,org=O,des=D,ts=0,tf=T)");
  ASSERT_EQ(ep_defined, 1) << out;
  std::string t = tables("");
  const char* expect[] = {
      "# SN 1. Transition: 0,1 - Product-Limit Estimation",
      "   0     0      0.00        0        0         6  1.00000 0.00000 0.00000 ",
      "   0     1      2.00        1        0         6  0.83333 0.15215 0.18232 ",
      "   0     2      4.00        2        2         3  0.27778 0.23241 1.28093 ",
      "#  0     3      6.00        0        1\n# Median Duration: 3.20\n# Duration times limited to: 4",
      "# SN 1. Transition: 0,2 - Product-Limit Estimation",
      "   1     1      2.00        1        1         6  0.83333 0.15215 0.18232 ",
      "#  1     2      6.00        0        4\n# Duration times limited to: 2",
      "# SN 2. Transition: 1,2 - Product-Limit Estimation",
      "   2     0      0.00        0        0         2  1.00000 0.00000 0.00000 ",
      "   2     1      3.00        1        0         2  0.50000 0.35355 0.69315 ",
      "#  2     2      5.00        0        1\n# Median Duration: 3.00\n# Duration times limited to: 3",
  };
  for (const char* e : expect) EXPECT_NE(t.find(e), std::string::npos) << e << "\n" << t;
}

}  // namespace
