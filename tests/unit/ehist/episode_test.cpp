// Episode data through edef: weighted rows, events and times at risk, the
// transition index, the variables the definition reads, the iterator with
// splitting and CurrentEpisode, the sort index order, and codes that would
// need an unreasonable transition index.
#include <gtest/gtest.h>
#include "episode_fixture.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "data/dmcmd.h"
#include "ehist/episode.h"
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

class EpisodeTest : public EpisodeFixture {
 protected:
  void SetUp() override {
    EpisodeFixture::SetUp();
  }
  void TearDown() override {
    EpisodeFixture::TearDown();
  }
};

// Three episodes from origin 0: durations 2 and 4 to state 1, 6 censored.
// By hand: E = 2 events, T = 2 + 4 + 6 = 12.
TEST_F(EpisodeTest, EventsTimesAtRiskAndIndex) {
  data({"O", "D", "T"}, {{0, 1, 2}, {0, 1, 4}, {0, 0, 6}});
  std::string out = run("edef(org=O,des=D,ts=0,tf=T)");
  ASSERT_EQ(ep_defined, 1) << out;
  EXPECT_EQ(ep_nrows, 2);
  ASSERT_EQ(ep_ntrans, 1);
  EXPECT_FLOAT_EQ(ep_E[0], 2.0f);
  EXPECT_FLOAT_EQ(ep_T[0], 12.0f);
  EXPECT_EQ(SnTran1[0], 1);
  EXPECT_EQ(OrgTran1[0], 0);
  EXPECT_EQ(DesTran1[0], 1);
  EXPECT_EQ(SnTran1[1], -1);
  EXPECT_EQ(ep_maxsn, 1);
  EXPECT_EQ(ep_norg, 1);
  EXPECT_EQ(TranPtr[0], 0);
  int err = 1;
  EXPECT_EQ(ep_id(2, &err), 3);
  EXPECT_EQ(err, 0);
}

// Weights 1, 3 and 0.5 with a normalising factor of 2 give 2, 6 and 1.
// By hand: row (1,0,1) weighted 8 with mean duration (2*2 + 4*6)/8 = 3.5;
// row (1,0,0) weighted 1 with duration 6; E = 8, T = 8*3.5 + 1*6 = 34.
TEST_F(EpisodeTest, CaseWeightsInRowsAndTransitions) {
  data({"O", "D", "T", "W"}, {{0, 1, 2, 1}, {0, 1, 4, 3}, {0, 0, 6, 0.5}});
  cwt_var = slot("W");
  cwt_factor = 2.0;
  std::string out = run("edef(org=O,des=D,ts=0,tf=T)");
  ASSERT_EQ(ep_defined, 1) << out;
  EXPECT_NE(out.find(" 1    0   0         1         1.00        6.00        0.00        6.00    -"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" 1    0   1         2         8.00        3.50        0.00        4.00    -"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Sum                 3         9.00"), std::string::npos) << out;
  EXPECT_FLOAT_EQ(ep_E[0], 8.0f);
  EXPECT_FLOAT_EQ(ep_T[0], 34.0f);
}

// Two spells, origins 0 to 2: the index points at the first destination of
// each (spell, origin); origins without a transition get -1.
TEST_F(EpisodeTest, TransitionIndexOverSpellsAndOrigins) {
  data({"I", "S", "O", "D", "T"},
       {{1, 1, 0, 2, 3}, {1, 2, 2, 0, 5}, {2, 1, 0, 1, 2}, {2, 2, 1, 1, 4}, {3, 1, 0, 0, 1}});
  std::string out = run("edef(id=I,sn=S,org=O,des=D,ts=0,tf=T)");
  ASSERT_EQ(ep_defined, 1) << out;
  EXPECT_NE(out.find("Number of individuals: 3"), std::string::npos) << out;
  ASSERT_EQ(ep_ntrans, 3);  // (1,0,1), (1,0,2), (2,2,0)
  EXPECT_EQ(ep_norg, 3);
  EXPECT_EQ(ep_maxsn, 2);
  const int expect[] = {0, -1, -1, -1, -1, 2};
  for (int i = 0; i < 6; i++) EXPECT_EQ(TranPtr[i], expect[i]) << i;
  EXPECT_EQ(DesTran1[0], 1);
  EXPECT_EQ(DesTran1[1], 2);
  // T of spell 1, origin 0: 3 + 2 + 1 for both destinations.
  EXPECT_FLOAT_EQ(ep_T[0], 6.0f);
  EXPECT_FLOAT_EQ(ep_T[1], 6.0f);
  EXPECT_FLOAT_EQ(ep_T[2], 5.0f);
  EXPECT_NE(out.find("Warning: episodes with * in column Excl"), std::string::npos) << out;
}

// Every variable the definition reads is reported, also inside a longer
// expression and inside an episode variable's definition.
TEST_F(EpisodeTest, UsesVarReportsEveryVariableRead) {
  data({"O", "D", "T", "X", "S", "Y", "Z"}, {{0, 1, 2, 1, 1, 1, 1}, {0, 0, 4, 1, 3, 1, 1}});
  EXPECT_EQ(ep_usesvar(slot("O")), 0);
  std::string out = run("edef(org=O,des=D,ts=0,tf=T+X,split=S,DUR=tf-ts+Y)");
  ASSERT_EQ(ep_defined, 1) << out;
  for (const char* n : {"O", "D", "T", "X", "S", "Y"}) EXPECT_EQ(ep_usesvar(slot(n)), 1) << n;
  EXPECT_EQ(ep_usesvar(slot("Z")), 0);
  int dur = slot("DUR");
  ASSERT_GE(dur, 0);
  EXPECT_EQ(vt_kind[dur], VK_EPISODE);
  out = captured([] { ep_free(1); });
  EXPECT_EQ(out, "Deallocated episode data structures.\n");
  EXPECT_EQ(slot("DUR"), -1);
  EXPECT_EQ(ep_usesvar(slot("O")), 0);
  EXPECT_EQ(captured([] { ep_free(1); }), "");
}

// The iterator: pieces in order of the split values, the destination of a
// piece that ends at a split point is its origin, CurrentEpisode and the
// episode variable follow each piece; after the end it keeps returning 0.
TEST_F(EpisodeTest, IteratorPiecesAndCurrentEpisode) {
  data({"O", "D", "T", "A", "B"}, {{1, 2, 10, 7, 3}, {1, 2, 10, 4, 4}});
  std::string out = run("edef(org=O,des=D,ts=0,tf=T,split=A,B,DUR=tf-ts)");
  ASSERT_EQ(ep_defined, 1) << out;
  EXPECT_NE(out.find("Number of splits: 5"), std::string::npos) << out;
  int dur = slot("DUR");
  struct Piece { int cs, des, p, np; double ts, tf; };
  const Piece expect[] = {{0, 1, 1, 3, 0, 3}, {0, 1, 2, 3, 3, 7}, {0, 2, 3, 3, 7, 10},
                          {1, 1, 1, 2, 0, 4}, {1, 2, 2, 2, 4, 10}};
  int cs, sn, org, des, p, np;
  double ts, tf;
  ep_next(1, &cs, &sn, &org, &des, &ts, &tf, &p, &np);
  for (const Piece& e : expect) {
    ASSERT_EQ(ep_next(0, &cs, &sn, &org, &des, &ts, &tf, &p, &np), 1);
    EXPECT_EQ(cs, e.cs);
    EXPECT_EQ(sn, 1);
    EXPECT_EQ(org, 1);
    EXPECT_EQ(des, e.des);
    EXPECT_EQ(p, e.p);
    EXPECT_EQ(np, e.np);
    EXPECT_DOUBLE_EQ(ts, e.ts);
    EXPECT_DOUBLE_EQ(tf, e.tf);
    EXPECT_DOUBLE_EQ(CurrentEpisode.des, e.des);
    EXPECT_DOUBLE_EQ(CurrentEpisode.ts, e.ts);
    EXPECT_DOUBLE_EQ(CurrentEpisode.time, e.tf);
    EXPECT_DOUBLE_EQ(dm_getval(dur, cs), e.tf - e.ts);
  }
  EXPECT_EQ(ep_next(0, &cs, &sn, &org, &des, &ts, &tf, &p, &np), 0);
  EXPECT_EQ(ep_next(0, &cs, &sn, &org, &des, &ts, &tf, &p, &np), 0);
  EXPECT_EQ(ep_delivered, 5);
}

// Ending-time order: time, then an event before a censored episode, then
// origin, then case; starting-time order by time, ties in case order.
TEST_F(EpisodeTest, SortIndexOrders) {
  data({"O", "D", "TS", "TF"}, {{0, 0, 1, 5},    // censored at 5
                                {0, 1, 0, 5},    // event at 5, origin 0
                                {1, 0, 1, 5},    // event at 5, origin 1
                                {1, 1, 0.5, 3},  // censored at 3
                                {0, 1, 0, 5}});  // event at 5, origin 0
  std::string out = run("edef(org=O,des=D,ts=TS,tf=TF)");
  ASSERT_EQ(ep_defined, 1) << out;
  EXPECT_NE(out.find("Sorting episodes according to starting times.\n"
                     "Sorting episodes according to ending times.\n"),
            std::string::npos)
      << out;
  ASSERT_EQ(ep_sorted, 1);
  const int tf_order[] = {3, 1, 4, 2, 0};
  const int ts_order[] = {1, 4, 3, 0, 2};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(ep_sorttf[i], tf_order[i]) << i;
    EXPECT_EQ(ep_sortts[i], ts_order[i]) << i;
  }
}

// The same orders over many ties: 3000 episodes with starting times of a
// few values (0 also written as -0), ending times on a coarse grid over a
// wide range, three origins and events of both kinds, against a plain
// comparison sort with the rule written out.
TEST_F(EpisodeTest, SortIndexOrdersManyTies) {
  std::vector<std::vector<double>> rows;
  unsigned x = 12345;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % 1000;
  };
  for (int i = 0; i < 3000; i++) {
    const double o = next() % 3, ts = next() % 4 == 0 ? -0.0 : (next() % 5) * 0.5;
    const double tf = ts + 0.5 + (next() % 40) * std::pow(10.0, static_cast<int>(next() % 9) - 4);
    const double d = next() % 2 ? o : (o + 1 + next() % 2);
    rows.push_back({o, d, ts, tf});
  }
  data({"O", "D", "TS", "TF"}, rows);
  std::string out = run("edef(org=O,des=D,ts=TS,tf=TF)");
  ASSERT_EQ(ep_defined, 1) << out;
  std::vector<int> byts(rows.size()), bytf(rows.size());
  for (std::size_t i = 0; i < rows.size(); i++) byts[i] = bytf[i] = static_cast<int>(i);
  std::sort(byts.begin(), byts.end(), [&](int a, int b) {
    return rows[a][2] != rows[b][2] ? rows[a][2] < rows[b][2] : a < b;
  });
  std::sort(bytf.begin(), bytf.end(), [&](int a, int b) {
    const std::vector<double>&p = rows[a], &q = rows[b];
    const bool ea = p[1] != p[0], eb = q[1] != q[0];
    if (p[3] != q[3]) return p[3] < q[3];
    if (ea != eb) return ea;
    if (p[0] != q[0]) return p[0] < q[0];
    return a < b;
  });
  int bad = 0;
  for (std::size_t i = 0; i < rows.size(); i++) bad += ep_sortts[i] != byts[i] || ep_sorttf[i] != bytf[i];
  EXPECT_EQ(bad, 0);
  // edef tallies and sorts from the values its case check kept; the rate
  // commands do both again from the definition: the same rows and orders.
  const std::vector<float> w(ep_rwgt.begin(), ep_rwgt.end()), dur(ep_rdur.begin(), ep_rdur.end()),
      tsmin(ep_rtsmin.begin(), ep_rtsmin.end()), tfmax(ep_rtfmax.begin(), ep_rtfmax.end()),
      T(ep_T.begin(), ep_T.end());
  ASSERT_EQ(ep_tally(), 0);
  ASSERT_EQ(ep_sort(1), 0);
  EXPECT_EQ(std::vector<float>(ep_rwgt.begin(), ep_rwgt.end()), w);
  EXPECT_EQ(std::vector<float>(ep_rdur.begin(), ep_rdur.end()), dur);
  EXPECT_EQ(std::vector<float>(ep_rtsmin.begin(), ep_rtsmin.end()), tsmin);
  EXPECT_EQ(std::vector<float>(ep_rtfmax.begin(), ep_rtfmax.end()), tfmax);
  EXPECT_EQ(std::vector<float>(ep_T.begin(), ep_T.end()), T);
  bad = 0;
  for (std::size_t i = 0; i < rows.size(); i++) bad += ep_sortts[i] != byts[i] || ep_sorttf[i] != bytf[i];
  EXPECT_EQ(bad, 0);
}

// Without spells, splits or episode variables edef does not walk the
// episodes to count them: the iterator and the current episode are left as
// a walk over all of them leaves them.
TEST_F(EpisodeTest, EdefLeavesTheIteratorAtTheEnd) {
  data({"O", "D", "T"}, {{0, 1, 2}, {0, 1, 4}, {2, 0, 6.5}});
  std::string out = run("edef(org=O,des=D,ts=1,tf=T)");
  ASSERT_EQ(ep_defined, 1) << out;
  EXPECT_EQ(ep_delivered, 3);
  EXPECT_EQ(CurrentEpisode.sn, 1);
  EXPECT_EQ(CurrentEpisode.org, 2);
  EXPECT_EQ(CurrentEpisode.des, 0);
  EXPECT_DOUBLE_EQ(CurrentEpisode.ts, 1);
  EXPECT_DOUBLE_EQ(CurrentEpisode.tf, 6.5);
  EXPECT_DOUBLE_EQ(CurrentEpisode.time, 6.5);
  int cs, sn, org, des, p, np;
  double ts, tf;
  EXPECT_EQ(ep_next(0, &cs, &sn, &org, &des, &ts, &tf, &p, &np), 0);
}

// State codes beyond the int range, or a spell-by-origin index of
// unreasonable size, fail as memory failures; nothing is left behind.
TEST_F(EpisodeTest, HugeCodesFailAsMemoryFailures) {
  data({"O", "D", "T"}, {{0, 1, 2}, {1, 0, 4}});
  std::int64_t before = mem_current;
  for (const char* cmd : {"edef(org=O*1e10,des=D,ts=0,tf=T)", "edef(org=O*2e9,des=D,ts=0,tf=T)",
                          "edef(org=O,des=D,ts=0,tf=T,id=1,sn=1+O*1e9)"}) {
    std::string out = run(cmd);
    EXPECT_NE(out.find("Insufficient memory.\nCould not create new episode data.\n"),
              std::string::npos)
        << cmd << "\n" << out;
    EXPECT_EQ(ep_defined, 0);
    EXPECT_EQ(mem_current, before) << cmd;
  }
}

}  // namespace
