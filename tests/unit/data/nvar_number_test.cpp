// The field scanners of nvar(: the number syntax with its missing-value
// statuses, the separators of free format, and the label quoting of the
// description files.
#include <cstdlib>
#include <unistd.h>
#include <cstdio>
#include <gtest/gtest.h>

#include "../unit_state.h"
#include "../data/vartab_fixture.h"
#include "core/cmd.h"
#include "data/datamatrix.h"
#include "data/nvar.h"
#include "data/nvread.h"
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

// The record reader through nvar(: every number form of a free-format
// field gives the double that glibc's strtod (correctly rounded) gives for
// its text, whether the field takes the digit conversion or not; a damaged
// field stops the reading at its record.
class NvarRecords : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    cbuf_.emplace(20000);
    // One file per test and process: ctest runs the tests side by side.
    path_ = testing::TempDir() + "nuq_nvar_" + testing::UnitTest::GetInstance()->current_test_info()->name() +
            "_" + std::to_string(getpid()) + ".dat";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    cbuf_.reset();
    DataTest::TearDown();
  }
  void write(const std::string& text) {
    std::FILE* fp = std::fopen(path_.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    std::fputs(text.c_str(), fp);
    std::fclose(fp);
  }
  std::string read(const char* vars) {
    return captured([&] { cmd_exec(("nvar(noc=5000,dfile=" + path_ + "," + vars + ")").c_str()); });
  }
  std::optional<CmdBuffer> cbuf_;
  std::string path_;
};

TEST_F(NvarRecords, EveryNumberFormAsStrtod) {
  std::vector<std::string> f = {
      "1" + std::string(121, '0') + "e-100", "-1" + std::string(509, '0'), "0." + std::string(300, '0') + "17",
      "0.12345678901234567", "-4.6267282896790718", "154.3806160273613", "123456789012345678901234567890",
      "9007199254740993",  // 2^53 + 1: halfway, rounds to even
      "0.1000000000000000055511151231257827", "1e5", "+1.5e3", "-2E-3", "1.e5", ".5e-3", "-.25e+2",
      "+0.000000000000000000001", "4.9406564584124654e-324", "2.2250738585072009e-308", "1e400",
      "-1e400", "1e-400", "-0.0", "-0e7", "179769313486231580793728971405301e276", "3.374", "12345.678",
      "999999999999999", "9999999999999999", "0.0000000001234",
      // Fields of nine to twenty digits, leading zeros, points next to the
      // ninth digit, exponents of four and five digits, and decimal texts
      // closer to a halfway point between two doubles than half a unit of
      // the 64th bit, on the side of the double that is not even (found by
      // a search in Python's decimal module).
      "4.416537009913550360e+0", "9.039853383018716238e+6", "8.216437302968352051e+12",
      "1.275309847301981887e-6", "9007199254740993.0", "12345678.9", "12345678.e5", "123456789",
      "00000000012345678901234567", "0.000000000000000000000000012345678901234567890e30",
      "1234567890123456789", "12345678901234567890", "-98765432109876543.21", "1.2345678901234567E+0300",
      "1.2345678901234567e-5000", "1.5e+0005", "18446744073709551615", "9999999999999999999e27",
      "1.9999999999999998889776975e0", "-0.000000001"};
  // Random doubles in the forms that R, Python and printf write.
  unsigned x = 2463534242u;
  char b[64];
  for (int i = 0; i < 3000; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const double v = (static_cast<double>(x) - 2147483648.0) * std::pow(10.0, static_cast<int>(x % 41) - 25);
    const char* fmt[] = {"%.17g", "%.15g", "%.16e", "%.6f", "%.19g", "%.18e", "%.12f"};
    std::snprintf(b, sizeof b, fmt[i % 7], v);
    f.push_back(b);
  }
  while (f.size() % 3 != 0) f.push_back("1");
  std::string text;
  for (std::size_t i = 0; i < f.size(); i++) text += f[i] + (i % 3 == 2 ? "\n" : i % 3 == 1 ? ", " : " ");
  const int n = static_cast<int>(f.size() / 3);
  write(text);
  std::string out = read("A<8>=c1,B<8>=c2,C<8>=c3");
  ASSERT_EQ(dm_noc, n) << out;
  const int col[] = {slot("A"), slot("B"), slot("C")};
  int bad = 0;
  for (std::size_t i = 0; i < f.size(); i++) {
    const int cs = static_cast<int>(i / 3);
    const double want = std::strtod(f[i].c_str(), nullptr), got = dm_getval(col[i % 3], cs);
    if (std::memcmp(&want, &got, sizeof want) != 0) {
      if (++bad < 10) ADD_FAILURE() << f[i] << ": " << got << " for " << want;
    }
  }
  EXPECT_EQ(bad, 0);
}

TEST_F(NvarRecords, DamagedFieldStopsAtItsRecord) {
  // A field with an exponent of 128 characters or more, or of 512 or more
  // without one, is a general missing value (no mgen= here).
  const std::string longexp = "1" + std::string(122, '0') + "e-100", longnum = "1" + std::string(511, '0');
  for (const std::string& field : {std::string("1.5e"), std::string("1e5.3"), std::string("1.2.3e4"),
                                   std::string("12345678901234567x"), std::string("--5"), std::string("+-5e3"),
                                   std::string("123456789.5e"), std::string("123456789e+"),
                                   std::string("1234567890.12.5"), std::string("123456789012e5x"), longexp,
                                   longnum}) {
    write(std::string("1 2\n3 4\n5 ") + field + "\n7 8\n");
    std::string out = read("A<8>=c1,B<8>=c2");
    EXPECT_NE(out.find("Can't read c2 in data file " + path_ + ", record 3.\n"), std::string::npos)
        << field << "\n" << out;
    vt_clearall();
    dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
  }
}
