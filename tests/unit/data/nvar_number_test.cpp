// The field scanners of nvar(: the number syntax with its missing-value
// statuses, the separators of free format, and the label quoting of the
// description files.
#include <cstdlib>
#include <cstdio>
#include <gtest/gtest.h>
#include "data/nvar.h"
#include "data/nvread.h"
#include <cmath>
#include <cstring>
#include <string>

namespace {

struct NumCase {
  const char* field;
  int width;
  int status;
  double value;  // for NF_NUMBER
};

class NvarNumber : public ::testing::Test {
 protected:
  void SetUp() override {
    nv_readreset();
    nv_mblnk = -11;
    nv_mstar = -12;
    nv_mpnt = -13;
    nv_mgen = -14;
  }
  void TearDown() override { nv_readreset(); }
};

TEST_F(NvarNumber, StatusesAndValues) {
  // Values with up to 9 digits follow the digit conversion: the integer of
  // the digits, divided by 10.0 once per decimal (the chains below spell
  // that out); 10 digits and more, and exponents, are strtod's.
  const NumCase cases[] = {
      {"12", 0, NF_NUMBER, 12},
      {"+7", 0, NF_NUMBER, 7},
      {"-3.5", 0, NF_NUMBER, -35 / 10.0},
      {"0.125", 0, NF_NUMBER, 125 / 10.0 / 10.0 / 10.0},
      {"2.", 0, NF_NUMBER, 2},
      {".5", 0, NF_NUMBER, 0.5},
      {"1.5e3", 0, NF_NUMBER, 1500},
      {"1.5E-2", 0, NF_NUMBER, 0.015},
      {"-2e+1", 0, NF_NUMBER, -20},
      {"12345678901", 0, NF_NUMBER, 12345678901.0},
      {"123456789.5", 0, NF_NUMBER, 123456789.5},
      {"1,2", 0, NF_NUMBER, 1},      // ends at a separator
      {"7 8", 0, NF_NUMBER, 7},
      {"12345", 3, NF_NUMBER, 123},  // fixed width
      {"1\n2", 0, NF_NUMBER, 12},    // a line feed is ignored
      {"*", 0, NF_STAR, 0},
      {"12*", 0, NF_STAR, 0},
      {"a*b", 0, NF_STAR, 0},
      {".", 0, NF_POINT, 0},
      {"-.", 0, NF_POINT, 0},
      {"-", 0, NF_BLANK, 0},
      {"", 0, NF_BLANK, 0},
      {",", 0, NF_BLANK, 0},
      {"abc", 0, NF_GENERAL, 0},
      {"1.2.3", 0, NF_GENERAL, 0},   // a second decimal point
      {"12.3.", 0, NF_GENERAL, 0},
      {"1e5x", 0, NF_GENERAL, 0},
      {"12e", 0, NF_GENERAL, 0},
      {"e5", 0, NF_GENERAL, 0},
      {"1.5e3.2", 0, NF_GENERAL, 0},
      {"0x1e5", 0, NF_GENERAL, 0},
      {"1e2e3", 0, NF_GENERAL, 0},
      {"inf", 0, NF_GENERAL, 0},
      {"nan", 0, NF_GENERAL, 0},
      {"1-2", 0, NF_GENERAL, 0},
      {"\"3\"", 0, NF_GENERAL, 0},
  };
  for (const NumCase& c : cases) {
    int st = -1;
    double v = nv_number(c.field, c.width, &st);
    EXPECT_EQ(st, c.status) << c.field;
    switch (c.status) {
      case NF_NUMBER: EXPECT_EQ(v, c.value) << c.field; break;
      case NF_BLANK: EXPECT_EQ(v, -11) << c.field; break;
      case NF_STAR: EXPECT_EQ(v, -12) << c.field; break;
      case NF_POINT: EXPECT_EQ(v, -13) << c.field; break;
      default: EXPECT_EQ(v, -14) << c.field; break;
    }
  }
}

TEST_F(NvarNumber, DecimalFieldsCorrectlyRounded) {
  // Each field is the double nearest to its decimal value, as strtod gives
  // it (dividing by 10 once per decimal gave 0.06999999999999999 for 0.07
  // and 3.3739999999999997 for 3.374).  A sweep over every 3-decimal value
  // below 1000 and a few longer ones.
  int st = 0;
  const char* fields[] = {"0.07", "3.374", "-3.374", "123456.789", "0.000001", "999999.999",
                          "12345.678", "1.", ".5", "-0.1", "0.0000000001234", "1234567890.12345"};
  for (const char* f : fields) EXPECT_EQ(nv_number(f, 0, &st), std::strtod(f, nullptr)) << f;
  int bad = 0;
  char buf[32];
  for (int v = 0; v < 1000000; v++) {
    std::snprintf(buf, sizeof buf, "%d.%03d", v / 1000, v % 1000);
    if (nv_number(buf, 0, &st) != std::strtod(buf, nullptr)) bad++;
  }
  EXPECT_EQ(bad, 0);
}

TEST_F(NvarNumber, MissCountsAndGeneralFields) {
  nv_misscount(NF_BLANK);
  nv_misscount(NF_STAR);
  nv_misscount(NF_STAR);
  nv_misscount(NF_POINT);
  EXPECT_EQ(nv_misscount(NF_GENERAL), -1);  // without mgen= the reading stops
  nv_mgenset = 1;
  EXPECT_EQ(nv_misscount(NF_GENERAL), 0);
  EXPECT_EQ(nv_nblank, 1);
  EXPECT_EQ(nv_nstar, 2);
  EXPECT_EQ(nv_npoint, 1);
  EXPECT_EQ(nv_ngen, 2);
}

// The fields of a line as the free-format scan walks them.
std::string fields(const char* line, int n) {
  std::string out;
  const char* p = line;
  for (int k = 1; k <= n; k++) {
    if (nv_isc) {
      if (k > 1 && *p == nv_isc) p++;
    } else {
      p = nv_skipsep(p);
    }
    const char* e = nv_skipfield(p);
    out += "[" + std::string(p, e) + "]";
    p = e;
  }
  return out;
}

TEST_F(NvarNumber, FreeFormatSeparators) {
  EXPECT_EQ(fields("1 2,3;;4", 4), "[1][2][3][4]");
  EXPECT_EQ(fields("  1\t\t2 , 3", 3), "[1][2][3]");
  EXPECT_EQ(fields("\"a b\" 2", 2), "[\"a b\"][2]");
  nv_isc = ';';
  EXPECT_EQ(fields("1;;3", 3), "[1][][3]");
  EXPECT_EQ(fields("1 2;3", 2), "[1 2][3]");
  EXPECT_EQ(nv_issep(';'), 1);
  EXPECT_EQ(nv_issep(' '), 0);
}

struct LabelCase {
  const char* label;
  const char* written;
  int changed;
};

TEST(NvarDescLabel, QuotingAndReplacement) {
  const LabelCase cases[] = {
      {"Age", "Age", 0},
      {"weight in kg", "\"weight in kg\"", 0},
      {"a;b", "\"a;b\"", 0},
      {"no#1", "\"no#1\"", 0},
      {"a\tb", "\"a\tb\"", 0},
      {"say \"hi\"", "`say \"hi\"`", 0},
      {"x\"y", "`x\"y`", 0},
      {"it`s", "\"it`s\"", 0},
      {"x\"y`z", "`x\"y_z`", 1},
      {"(a)b[c]", "(a)b[c]", 0},
      {"a(b", "a_b", 1},
      {"a<3", "a<3", 0},  // '<' and '>' are operators, not brackets
      {"b]", "b_", 1},
      {"{x", "_x", 1},
      {"(a]", "_a_", 1},
      {"bell\x07", "bell_", 1},
  };
  for (const LabelCase& c : cases) {
    char out[256];
    int changed = 0;
    nv_desclabel(c.label, out, &changed);
    EXPECT_STREQ(out, c.written) << c.label;
    EXPECT_EQ(changed, c.changed) << c.label;
  }
}

}  // namespace
