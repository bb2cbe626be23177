// Data columns: the conversions of every storage type on writing, constants,
// string cells, the case mapping of the selections, column sizes and the
// bookings of the columns.
#include "vartab_fixture.h"
#include "core/mem.h"
#include <cmath>
#include <limits>
#include <vector>

namespace {

using DataMatrix = DataTest;

TEST_F(DataMatrix, ConversionsByStorageType) {
  ASSERT_EQ(def("B<1>=c1"), 0);
  ASSERT_EQ(def("H<2>=c1"), 0);
  ASSERT_EQ(def("I<5>=c1"), 0);
  ASSERT_EQ(def("F<4>=c1"), 0);
  ASSERT_EQ(def("D<8>=c1"), 0);
  ASSERT_EQ(def("T<0>=c1"), 0);
  columns(20);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Expected values: truncation toward zero to 32 bits, then the low 8 or
  // 16 bits read as two's complement (300 = 256 + 44; 70000 = 65536 + 4464;
  // 40000 - 65536 = -25536); outside the 32-bit range -2147483648, whose low
  // bits are 0.
  struct Case {
    double x;
    double b, h, i, t;
  };
  const Case cases[] = {
      {300, 44, 300, 300, 1},
      {128, -128, 128, 128, 1},
      {-129, 127, -129, -129, 1},
      {2.9, 2, 2, 2, 1},
      {-2.9, -2, -2, -2, 1},
      {0.7, 0, 0, 0, 0},
      {-0.7, 0, 0, 0, 0},
      {70000, 112, 4464, 70000, 1},
      {40000, 64, -25536, 40000, 1},
      {2147483647.5, -1, -1, 2147483647, 1},
      {3e9, 0, 0, -2147483648.0, 1},
      {-3e9, 0, 0, -2147483648.0, 1},
      {nan, 0, 0, -2147483648.0, 1},
  };
  int B = slot("B"), H = slot("H"), I = slot("I"), F = slot("F"), D = slot("D"), T = slot("T");
  int k = 0;
  for (const auto& c : cases) {
    for (int v : {B, H, I, F, D, T}) dm_setval(c.x, v, k);
    EXPECT_EQ(dm_getval(B, k), c.b) << c.x;
    EXPECT_EQ(dm_getval(H, k), c.h) << c.x;
    EXPECT_EQ(dm_getval(I, k), c.i) << c.x;
    EXPECT_EQ(dm_getval(T, k), c.t) << c.x;
    if (std::isnan(c.x)) {
      EXPECT_TRUE(std::isnan(dm_getval(F, k)));
      EXPECT_TRUE(std::isnan(dm_getval(D, k)));
    } else {
      EXPECT_EQ(dm_getval(F, k), static_cast<double>(static_cast<float>(c.x))) << c.x;
      EXPECT_EQ(dm_getval(D, k), c.x) << c.x;
    }
    k++;
  }
  // Bit cells are independent: clearing one leaves its neighbours.
  for (int i = 0; i < 20; i++) dm_setval(1, T, i);
  dm_setval(0, T, 9);
  for (int i = 0; i < 20; i++) EXPECT_EQ(dm_getval(T, i), i == 9 ? 0.0 : 1.0) << i;
  EXPECT_EQ(vt_col[T][1], 0xbf);  // case 9 is bit 0x40 of byte 1
  // Beyond the float range a float column holds an infinity of the sign.
  dm_setval(1e300, F, 0);
  dm_setval(-1e300, F, 1);
  EXPECT_EQ(dm_getval(F, 0), HUGE_VAL);
  EXPECT_EQ(dm_getval(F, 1), -HUGE_VAL);
}

TEST_F(DataMatrix, ConstantsAndStrings) {
  ASSERT_EQ(def("C=2.5"), 0);
  ASSERT_EQ(def("S=str(1,4)"), 0);
  columns(3);
  int C = slot("C"), S = slot("S");
  dm_setval(2.5, C, 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(dm_getval(C, i), 2.5);
  dm_setstr("ab", 2, S, 0, 0);
  dm_setstr("wxyz!", 5, S, 1, 0);
  dm_setstr("abc", 3, S, 2, 1);
  char buf[8];
  dm_getstr(buf, S, 0);
  EXPECT_STREQ(buf, "ab  ");
  dm_getstr(buf, S, 1);
  EXPECT_STREQ(buf, "wxyz");
  dm_getstr(buf, S, 2);
  EXPECT_STREQ(buf, "    ");
  EXPECT_EQ(dm_getval(S, 1), 0.0);
  dm_setval(5, S, 1);
  dm_getstr(buf, S, 1);
  EXPECT_STREQ(buf, "wxyz");
  // The input field of a str( variable, never past the record.
  char rec[] = "abcdefg";
  dm_blankfield(rec, 7, S);
  EXPECT_STREQ(rec, "    efg");
  ASSERT_EQ(def("R=str(6,9)"), 0);
  char rec2[] = "abcdefg";
  dm_blankfield(rec2, 7, slot("R"));
  EXPECT_STREQ(rec2, "abcde  ");
}

TEST_F(DataMatrix, CaseMappingThroughTheSelections) {
  ASSERT_EQ(def("X<8>=c1"), 0);
  columns(5);
  int X = slot("X");
  for (int i = 0; i < 5; i++) dm_setval(10 + i, X, i);
  std::vector<int> tmap = {3, 1}, rmap = {4, 4, 0};
  tsel_map = tmap.data();
  repsel_map = rmap.data();
  repsel_on = 1;
  EXPECT_EQ(dm_getval(X, 0), 14.0);
  EXPECT_EQ(dm_getval(X, 2), 10.0);
  tsel_on = 1;  // the temporary selection decides when both are on
  EXPECT_EQ(dm_getval(X, 0), 13.0);
  dm_setval(99, X, 1);
  tsel_on = repsel_on = 0;
  tsel_map = repsel_map = nullptr;
  EXPECT_EQ(dm_getval(X, 1), 99.0);
}

TEST_F(DataMatrix, ColumnSizesAndBookings) {
  ASSERT_EQ(def("T<0>=c1"), 0);
  ASSERT_EQ(def("B<1>=c1"), 0);
  ASSERT_EQ(def("H<2>=c1"), 0);
  ASSERT_EQ(def("F=c1"), 0);
  ASSERT_EQ(def("I<5>=c1"), 0);
  ASSERT_EQ(def("D<8>=c1"), 0);
  ASSERT_EQ(def("S=str(1,7)"), 0);
  ASSERT_EQ(def("K<1>=4"), 0);
  const std::pair<const char*, std::int64_t> want[] = {
      {"T", 1000 / 8 + 1}, {"B", 1000}, {"H", 2000}, {"F", 4000},
      {"I", 4000},         {"D", 8000}, {"S", 7000}, {"K", 8},
  };
  std::int64_t total = 0;
  for (const auto& w : want) {
    EXPECT_EQ(vt_colbytes(slot(w.first), 1000), w.second) << w.first;
    total += w.second;
  }
  EXPECT_EQ(vt_colbytes(slot("S"), 3000000000LL), -1);
  // 64-bit sizes: 100000 characters times 2e9 rows does not wrap.
  ASSERT_EQ(def("W=str(1,100000)"), 0);
  EXPECT_EQ(vt_colbytes(slot("W"), 2000000000LL), 200000000000000LL);
  vt_delete(slot("W"));
  std::int64_t before = mem_current;
  dm_nrows = 1000;
  ASSERT_EQ(vt_colalloc(vt_head, 1), 0);
  EXPECT_EQ(mem_current - before, total);
  for (int v = vt_head; v >= 0; v = vt_next[v]) EXPECT_EQ(vt_state[v], VS_COLUMN);
  ASSERT_EQ(vt_colalloc(vt_head, 0), 0);
  EXPECT_EQ(mem_current, before);
  for (int v = vt_head; v >= 0; v = vt_next[v]) EXPECT_EQ(vt_state[v], VS_DEFINED);
}

TEST_F(DataMatrix, FailedColumnAllocationFreesWhatItMade) {
  ASSERT_EQ(def("A<8>=c1"), 0);
  ASSERT_EQ(def("S=str(1,1000000)"), 0);
  std::int64_t before = mem_current;
  dm_nrows = 2000000000;  // 2e15 bytes of strings cannot be had
  EXPECT_EQ(vt_colalloc(vt_head, 1), -1);
  EXPECT_EQ(mem_current, before);
  EXPECT_EQ(vt_state[slot("A")], VS_DEFINED);
  EXPECT_EQ(vt_state[slot("S")], VS_DEFINED);
  dm_nrows = 0;
}

// Columns that grow with the records: new cells are 0 (strings blank),
// the books follow the rows, and a size that cannot be had leaves every
// column and the books as they were, the columns grown before it included.
TEST_F(DataMatrix, ColumnsGrowAndShrinkWithTheirBooks) {
  ASSERT_EQ(def("B<0>=c1"), 0);
  ASSERT_EQ(def("X<8>=c1"), 0);
  ASSERT_EQ(def("S=str(1,3)"), 0);
  columns(10);
  const int B = slot("B"), X = slot("X"), S = slot("S");
  for (int i = 0; i < 10; i++) {
    dm_setval(i % 2, B, i);
    dm_setval(i + 0.5, X, i);
    dm_setstr("abc", 3, S, i, 0);
  }
  const std::int64_t base = mem_current;
  auto check = [&](int n) {
    char buf[8];
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(dm_getval(B, i), i % 2) << i;
      EXPECT_EQ(dm_getval(X, i), i + 0.5) << i;
      dm_getstr(buf, S, i);
      EXPECT_STREQ(buf, "abc") << i;
    }
  };
  ASSERT_EQ(vt_colresize(vt_head, 1000), 0);
  EXPECT_EQ(dm_nrows, 1000);
  // Bits: 1000/8 + 1 - (10/8 + 1) bytes more; doubles and strings per row.
  EXPECT_EQ(mem_current - base, (126 - 2) + 8 * 990 + 3 * 990);
  check(10);
  char buf[8];
  for (int i = 10; i < 1000; i++) {
    EXPECT_EQ(dm_getval(B, i), 0.0) << i;
    EXPECT_EQ(dm_getval(X, i), 0.0) << i;
    dm_getstr(buf, S, i);
    EXPECT_STREQ(buf, "   ") << i;
  }
  ASSERT_EQ(vt_colresize(vt_head, 10), 0);
  EXPECT_EQ(mem_current, base);
  check(10);
  // 2e8 rows of a 10000-character string are 2e12 bytes, refused after the
  // bit column before it (25 MB) has grown.
  vt_deletefrom(X);
  ASSERT_EQ(def("W=str(1,10000)"), 0);
  ASSERT_EQ(vt_colalloc(slot("W"), 1), 0);
  const std::int64_t before = mem_current;
  EXPECT_EQ(vt_colresize(vt_head, 200000000), -1);
  EXPECT_EQ(dm_nrows, 10);
  EXPECT_EQ(mem_current, before);
  for (int i = 0; i < 10; i++) EXPECT_EQ(dm_getval(B, i), i % 2) << i;
}

}  // namespace
