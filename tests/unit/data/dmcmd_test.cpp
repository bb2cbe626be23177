// Data-matrix commands: block numbers, replicate map, weights under a case
// selection, the storage-fit test of recode and the books after clear.
#include "core/mach.h"
#include "core/mem.h"
#include "data/dmcmd.h"
#include "data/recode.h"
#include "matrix/mxtab.h"
#include "vartab_fixture.h"
#include <cmath>
#include <string>
#include <vector>

namespace {

class DmCmd : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    mach(0);
    if (maxmat < 1) maxmat = 200;
    mx_tabinit();
    buf_.assign(10000, '\0');
    saved_ = cmdbuf;
    cmdbuf = buf_.data();
  }
  void TearDown() override {
    tsel_off(0);
    repsel_off();
    dblock_alloc(0);
    cwt_reset();
    mx_tabfree();
    cmdbuf = saved_;
    DataTest::TearDown();
  }
  // Runs one handler on a command text; its protocol, the result in *rc.
  std::string run(int (*handler)(), const char* text, int* rc = nullptr) {
    std::snprintf(cmdbuf, buf_.size(), "%s", text);
    int r = 0;
    std::string out = captured([&] { r = handler(); });
    if (rc) *rc = r;
    return out;
  }
  // A matrix of n cases with X (doubles) filled from x.
  void matrix(const std::vector<double>& x) {
    ASSERT_EQ(def("X<8>=c1"), 0);
    columns(static_cast<int>(x.size()));
    for (std::size_t i = 0; i < x.size(); i++) dm_setval(x[i], slot("X"), static_cast<int>(i));
  }
  std::vector<char> buf_;
  char* saved_ = nullptr;
};

TEST_F(DmCmd, BlockNumbersOfRunsAndOfSingleCases) {
  matrix({5, 5, 7, 5});
  int rc = -1;
  run(dblock, "dblock=X", &rc);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(dblock_n, 3);
  ASSERT_EQ(dblock_size, 4);
  EXPECT_EQ(std::vector<int>(dblock_num, dblock_num + 4), (std::vector<int>{0, 0, 1, 2}));
  run(dblock, "dblock", &rc);
  EXPECT_EQ(dblock_n, 4);
  EXPECT_EQ(dblock_num[3], 3);
  // A failing dblock leaves no block numbers.
  run(dblock, "dblock=Q", &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(dblock_n, 0);
}

TEST_F(DmCmd, RepselRepeatsBlocksAndRestoresTheCases) {
  matrix({1, 1, 2, 2, 2});
  int rc = -1;
  run(dblock, "dblock=X", &rc);
  ASSERT_EQ(dblock_n, 2);
  // Blocks of sizes 2 and 3; (2, 0) gives the first block twice.
  run(repsel, "repsel=X", &rc);  // a 5 x 1 column: wrong number of rows
  EXPECT_EQ(rc, -1);
  EXPECT_FALSE(repsel_on);
  int k = mx_create("R", 2, 1);
  ASSERT_GE(k, 0);
  mx_data(k)[1] = 2.9;  // truncated to 2
  mx_data(k)[2] = 0;
  run(repsel, "repsel=R", &rc);
  EXPECT_EQ(rc, 0);
  ASSERT_TRUE(repsel_on);
  ASSERT_EQ(dm_noc, 4);
  std::vector<int> rows;
  for (int i = 0; i < dm_noc; i++) rows.push_back(dm_row(i));
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 0, 1}));
  run(repsel, "repsel=off", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(repsel_on);
  EXPECT_EQ(dm_noc, 5);
}

TEST_F(DmCmd, NormalisedWeightsSumToTheTargetUnderASelection) {
  // G = 5, 5, 7, 5 and X > 0 in cases 1 and 3: after cwt(wnorm=10) the
  // weights of the selected cases (raw 5 + 7 = 12) must sum to 10 again.
  ASSERT_EQ(def("X<8>=c1"), 0);
  ASSERT_EQ(def("G<8>=c2"), 0);
  columns(4);
  const double x[] = {1, -1, 2, 0}, g[] = {5, 5, 7, 5};
  for (int i = 0; i < 4; i++) {
    dm_setval(x[i], slot("X"), i);
    dm_setval(g[i], slot("G"), i);
  }
  int rc = -1;
  std::string out = run(cwt, "cwt(wnorm=10)=G", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "cwt(...)=G\nNew case weights. Sum of weights: 22, adjusted to: 10\n");
  EXPECT_DOUBLE_EQ(cwt_factor, 10.0 / 22.0);
  out = run(tsel, "tsel=gt(X,0)", &rc);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(dm_noc, 2);
  double sum = 0;
  for (int i = 0; i < dm_noc; i++) sum += dm_getval(cwt_var, i) * cwt_factor;
  EXPECT_NEAR(sum, 10.0, 1e-12);
  EXPECT_DOUBLE_EQ(cwt_sum, 10.0);
  // 12 * 10 / 22 printed as %lg.
  EXPECT_NE(out.find("Corresponding sum of weights: 5.45455 (adjusted to: 10).\n"), std::string::npos)
      << out;
  // A negative weight is an error of the command.  Case 2 of the selection
  // is stored case 3.
  dm_setval(-1, slot("G"), 1);
  tsel_off(0);
  out = run(cwt, "cwt=G", &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(cwt_var, -1);
  EXPECT_NE(out.find("Error: found negative weight in case 3 (command ignored).\n"), std::string::npos);
}

TEST_F(DmCmd, StorageFitTable) {
  struct Row {
    double x;
    int stype;
    int fits;
  } rows[] = {
      {0, 0, 1},     {1, 0, 1},       {2, 0, 0},        {0.7, 0, 0},    {127, 1, 1},
      {128, 1, 0},   {-128, 1, 1},    {300, 1, 0},      {2.5, 1, 0},    {32767, 2, 1},
      {32768, 2, 0}, {-2147483648.0, 5, 1}, {2147483648.0, 5, 0}, {-2.9, 5, 0},
      {1e38, 4, 1},  {1e39, 4, 0},    {0.1, 4, 1},      {1e300, 8, 1},  {NAN, 5, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(dm_fits(r.x, r.stype), r.fits) << r.x << " in " << r.stype;
}

TEST_F(DmCmd, ClearReturnsTheBooks) {
  std::int64_t before = mem_current;
  ASSERT_EQ(def("A<1>=c1"), 0);
  ASSERT_EQ(def("B<-3>=str(1,3)"), 0);
  columns(100);
  int rc = -1;
  run(tsel, "tsel=A", &rc);
  run(clear, "clear", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(dm_exists, 0);
  EXPECT_EQ(tsel_on, 0);
  EXPECT_EQ(vt_nvar, 0);
  EXPECT_EQ(mem_current, before);
}

}  // namespace
