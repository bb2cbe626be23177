// Sequence look-ups: type-2 cases against the definition read pair by pair,
// and the memory books of definition and deletion.
#include "episode_fixture.h"
#include "ehist/seq/seq.h"
#include "core/mem.h"
#include <random>

namespace {

class SeqTest : public EpisodeFixture {
 protected:
  void TearDown() override {
    captured([] { seq_freeall(0); });
    EpisodeFixture::TearDown();
  }
};

// The state of a type-2 case at t as the definition reads it: the pairs
// examined in order until the first time above t.
int linear_state(const std::vector<double>& row, int t) {
  int k = static_cast<int>(row.size() / 2);
  if (t < row[1] || t > row[2 * k - 1]) return -1;
  if (t == row[2 * k - 1]) return static_cast<int>(row[2 * k - 2]);
  for (int j = 1; j < k; j++)
    if (row[2 * j + 1] > t) return static_cast<int>(row[2 * j - 2]);
  return -1;
}

TEST_F(SeqTest, PairLookupsAgreeWithTheDefinition) {
  // 40 cases of 1 ... 9 pairs with random ascending times and states 0 ... 4
  // (9 pairs: 18 variables; short cases repeat their last pair's time + 1
  // steps so that the times keep ascending).
  std::mt19937 gen(7);
  const int pairs = 9;
  std::vector<std::string> names;
  for (int j = 0; j < pairs; j++) {
    names.push_back("S" + std::to_string(j));
    names.push_back("T" + std::to_string(j));
  }
  std::vector<std::vector<double>> rows;
  for (int c = 0; c < 40; c++) {
    std::vector<double> row;
    int t = static_cast<int>(gen() % 3);
    for (int j = 0; j < pairs; j++) {
      row.push_back(static_cast<double>(gen() % 5));
      row.push_back(t);
      t += 1 + static_cast<int>(gen() % 4);
    }
    rows.push_back(row);
  }
  data(names, rows);
  std::string def = "seqdef(m=2)=";
  for (std::size_t i = 0; i < names.size(); i++) def += (i ? "," : "") + names[i];
  run(def);
  ASSERT_EQ(seq_count, 1);
  ASSERT_EQ(seq_tab.type[0], 2);
  for (int c = 0; c < 40; c++)
    for (int t = -2; t <= seq_tmax + 2; t++)
      EXPECT_EQ(seq_state(c, t, 0), linear_state(rows[static_cast<std::size_t>(c)], t))
          << "case " << c << " time " << t;
}

TEST_F(SeqTest, DefinitionAndDeletionBalanceTheBooks) {
  data({"A", "B", "C"}, {{1, 2, 5}, {2, -1, 3}, {5, 5, 1}});
  const std::int64_t before = mem_current;
  run("seqdef(sn=3,rc=0[5],1[-1])=A,B,C");
  ASSERT_EQ(seq_count, 1);
  EXPECT_GT(mem_current, before);
  // 5 recoded to 0 and -1 to 1: states 0 1 2 3.
  EXPECT_EQ(seq_nstates(2), 4);
  EXPECT_EQ(seq_state(1, 1, 2), 1);
  EXPECT_EQ(seq_state(0, 2, 2), 0);
  EXPECT_EQ(seq_state(0, 3, 2), -1);
  EXPECT_EQ(seq_state(0, 0, 5), -1);
  run("seqdef(sn=3)=A,B,C");
  run("seqdef(sn=4)=A");
  run("seqdel");
  EXPECT_EQ(seq_count, 0);
  EXPECT_EQ(mem_current, before);
}

}  // namespace
