// The table commands where no command file can reach: a two-way table
// with a negative weighted cell, and atab over a data matrix without cases.
#include "../ehist/episode_fixture.h"
#include "stats/descr.h"

namespace {

using Tables = EpisodeFixture;

TEST_F(Tables, NegativeWeightedCellsRefuseTheMeasures) {
  data({"X", "Y"}, {{1, 1}});
  // Four pair categories (1,1) (1,2) (2,1) (2,2), in ascending order, with
  // weight sums 2, -1, 1, 3: the table is printed, the measures refused.
  const int tuples[] = {0, 1, 1, 1, 2, 2, 1, 2, 2};
  const int counts[] = {0, 1, 1, 1, 1};
  const int order[] = {0, 1, 2, 3, 4};
  const double sums[] = {0, 2, -1, 1, 3};
  int rc = 0;
  std::string out = captured(
      [&] { rc = freq_twoway(1, 4, tuples, counts, order, slot("X"), sums, slot("X"), slot("Y")); });
  EXPECT_EQ(rc, -1);
  EXPECT_NE(out.find("       1 |    2.00 |   -1.00 |    1.00\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Total         3.00      2.00      5.00\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Error: table has 1 negative elements.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Chi-square"), std::string::npos) << out;
}

TEST_F(Tables, AtabWithoutCasesReadsNothing) {
  data({"X"}, {{1}});
  dm_noc = 0;
  std::string out = run("atab(x=1)=X");
  EXPECT_NE(out.find("Error: no cases.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Minimum"), std::string::npos) << out;
  dm_noc = 1;
}

}  // namespace
