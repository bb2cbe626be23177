// The range evaluator: block operators over small hand-computed series,
// the errors where block evaluation differs from one-case evaluation, the
// sma/smd option reader, the memory books and the linear-time operators
// over a long range.
#include "../data/vartab_fixture.h"
#include "core/mach.h"
#include "core/mem.h"
#include "data/datamatrix.h"
#include "expr/compile.h"
#include "expr/parse.h"
#include "expr/range.h"
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

class RangeTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    mach(0);
  }
  // Variables X, G (and Y) with the given values in double storage.
  void data(const std::vector<double>& x, const std::vector<double>& g = {},
            const std::vector<double>& y = {}) {
    ASSERT_EQ(def("X<8>=c1"), 0);
    ASSERT_EQ(def("G<8>=c1"), 0);
    ASSERT_EQ(def("Y<8>=c1"), 0);
    int n = static_cast<int>(x.size());
    columns(n);
    for (int i = 0; i < n; i++) {
      dm_setval(x[i], slot("X"), i);
      dm_setval(g.empty() ? 0.0 : g[i], slot("G"), i);
      dm_setval(y.empty() ? 0.0 : y[i], slot("Y"), i);
    }
  }
  // Compiles text and evaluates it over [first, end) into out.
  int run(const char* text, std::vector<double>* out, int first = 0, int end = -1,
          int block = 0) {
    if (end < 0) end = dm_noc;
    int rc = ex_compile(text, 0);
    EXPECT_GE(rc, 0) << text;
    std::vector<int> code(ex_code, ex_code + ex_ncode), index(ex_index, ex_index + ex_ncode);
    std::vector<double> value(ex_value, ex_value + ex_ncode);
    out->assign(end > first ? end - first : 1, -999.0);
    return v_eval2(-1, ex_ncode, code.data(), value.data(), index.data(), out->data(), first, end,
                   0, block);
  }
  std::vector<double> vals(const char* text, int first = 0, int end = -1, int block = 0) {
    std::vector<double> o;
    int rc = run(text, &o, first, end, block);
    EXPECT_EQ(rc, 0) << text;
    return o;
  }
};

void expect_near(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-12) << what << " " << i;
}

// Expected values computed by hand from the series in each row.
TEST_F(RangeTest, OperatorsOverOneRange) {
  data({3, 1, 3, 2}, {1, 1, 2, 1}, {3, 0, 1, 5});
  struct Row {
    const char* text;
    std::vector<double> want;
  } rows[] = {
      {"rank(X)", {3.5, 1, 3.5, 2}},
      {"snum(X)", {3, 1, 4, 2}},
      {"sort(X)", {1, 2, 3, 3}},
      {"ndv(X)", {3, 3, 3, 3}},
      {"ndv1(X,2)", {2, 2, 2, 2}},
      {"ndv2(X,2,2)", {1, 1, 1, 1}},
      {"sum(X)", {9, 9, 9, 9}},
      {"sum(X)/bnrec", {2.25, 2.25, 2.25, 2.25}},
      {"X-mean(X)", {0.75, -1.25, 0.75, -0.25}},
      // std: sum of squares 23, total 9: (23 - 81/4) / 3 = 11/12.
      {"std(X)", std::vector<double>(4, std::sqrt(11.0 / 12.0))},
      {"cum(X)", {3, 4, 7, 9}},
      {"vmin(X)+bmax(X)", {4, 4, 4, 4}},
      {"lag(X,-1)", {0, 3, 1, 3}},
      {"lag(X,1)", {1, 3, 2, 0}},
      {"lag(X,G)", {1, 3, 0, 0}},
      {"pre(X)+sum(0*X)", {0, 3, 1, 3}},
      {"suc(X)+sum(0*X)", {1, 3, 2, 0}},
      {"mav(X,1)", {2, 7.0 / 3, 2, 2.5}},
      {"mav(X,0)", {3, 1, 3, 2}},
      // X - Y = 0, 1, 2, -3.
      {"cnteq(X,Y)", {1, 1, 1, 1}},
      {"cntne(X,Y)", {3, 3, 3, 3}},
      {"cntlt(X,Y)", {1, 1, 1, 1}},
      {"cntgt(X,Y)", {2, 2, 2, 2}},
      {"cntle(X,Y)", {2, 2, 2, 2}},
      {"cntge(X,Y)", {3, 3, 3, 3}},
      // G = 1,1,2,1: three groups {0,1}, {2}, {3}.
      {"gsum(X,G)", {4, 4, 3, 2}},
      {"gmean(X,G)", {2, 2, 3, 2}},
      {"gstd(X,G)", {std::sqrt(2.0), std::sqrt(2.0), 0, 0}},
      {"gmin(X,G)", {1, 1, 3, 2}},
      {"gmax(X,G)", {3, 3, 3, 2}},
      {"gsort(X,G)", {1, 3, 3, 2}},
      {"gndv(X,G)", {2, 2, 1, 1}},
      {"gndv1(X,2,G)", {1, 1, 1, 1}},
      {"gcnt(G)", {2, 2, 1, 1}},
      {"grec(G)", {1, 2, 1, 1}},
      {"gsn(G)", {1, 1, 2, 3}},
      {"gfirst(G)", {1, 0, 1, 1}},
      {"glast(G)", {0, 1, 1, 1}},
      {"bfa(Y)", {3, 3, 3, 3}},
      {"bfr(Y)", {0.75, 0.75, 0.75, 0.75}},
      {"brec+bfirst+10*blast", {2, 2, 3, 14}},
      {"bnum", {6, 6, 6, 6}},
      {"if(gt(X,2),X,-X)+0*sum(X)", {3, -1, 3, -2}},
      {"max(X,Y,2)+0*sum(X)", {3, 2, 3, 5}},
      {"X[1,3]+0*sum(X)", {1, 1, 1, 0}},
      {"num(1,2)+0*sum(X)", {1, 3, 5, 7}},
      {"case+0*sum(X)", {1, 2, 3, 4}},
      {"time+sn+0*sum(X)", {0, 0, 0, 0}},  // episode terms are 0 over a block
      {"-sum(X)+nocdm", {-5, -5, -5, -5}},
  };
  for (const Row& r : rows) expect_near(vals(r.text, 0, -1, 5), r.want, r.text);
  // Vectors are matrix-mode terms: a column vector repeats over the cases,
  // a row vector gives its element of the column being evaluated.
  ex_mxmode = 1;
  expect_near(vals("<1,2>+0*sum(X)", 1, 4), {2, 1, 2}, "column vector");
  ex_mxmode = 0;
}

TEST_F(RangeTest, DistributionsAndRunsOfChanges) {
  data({1, 1, 2, 3}, {5, 5, 6, 5});
  expect_near(vals("cd(X)"), {0.5, 0.5, 0.75, 1}, "cd");
  expect_near(vals("cdv(X)"), {2.0 / 7, 2.0 / 7, 4.0 / 7, 1}, "cdv");
  expect_near(vals("change(G)"), {1, 0, 1, 1}, "change");
  expect_near(vals("cntch(G)"), {3, 3, 3, 3}, "cntch");
  expect_near(vals("ccntch(G)"), {1, 1, 2, 3}, "ccntch");
  expect_near(vals("lagch(G)"), {0, 1, 0, 0}, "lagch");
}

TEST_F(RangeTest, SubrangesAndCaseByCase) {
  data({10, 20, 30, 40, 50});
  // Cases 2 ... 4 only: positions start at the range.
  expect_near(vals("sum(X)", 1, 4), {90, 90, 90}, "sum");
  expect_near(vals("brec", 1, 4), {1, 2, 3}, "brec");
  // No block operator: case by case, pre( stops at the range's first case.
  expect_near(vals("pre(X)", 1, 4), {0, 20, 30}, "pre");
  expect_near(vals("suc(X)", 1, 4), {30, 40, 0}, "suc");
  expect_near(vals("X*2", 1, 3), {40, 60}, "case by case");
  EXPECT_EQ(ex_range[0], 0);
  EXPECT_EQ(ex_range[1], 0);
  // Into a variable: the block result goes to the target's cases.
  ASSERT_GE(ex_compile("sum(X)", 0), 0);
  std::vector<int> code(ex_code, ex_code + ex_ncode), idx(ex_index, ex_index + ex_ncode);
  std::vector<double> val(ex_value, ex_value + ex_ncode);
  int y = slot("Y");
  ASSERT_EQ(v_eval2(y, ex_ncode, code.data(), val.data(), idx.data(), nullptr, 2, 5), 0);
  EXPECT_EQ(dm_getval(y, 1), 0.0);
  EXPECT_EQ(dm_getval(y, 2), 120.0);
  EXPECT_EQ(dm_getval(y, 4), 120.0);
}

TEST_F(RangeTest, ErrorsOfBlockEvaluation) {
  data({0, 1, 2, 400});
  std::vector<double> o;
  struct Row {
    const char* text;
    int first, end, err;
  } rows[] = {
      {"sum(X)", 2, 2, 96},
      {"X", 3, 1, 96},
      {"sum(c1)", 0, 4, 98},
      {"X/X+sum(X)", 0, 4, 2},   // 0/0 is an error over a block
      {"X/X", 0, 4, 0},          // and 0 case by case
      {"exp(X)+sum(X)", 0, 4, 4},  // exp(400) is not clipped
      {"exp(X)+sum(X)", 0, 3, 0},
      {"td(X,X)+sum(X)", 0, 4, 12},  // df 0 in the first case
      {"log(X)+sum(X)", 0, 4, 5},
      {"sqrt(X-1)+sum(X)", 0, 4, 6},
      {"X+(X+(X+(X+(X+(X+(X+(X+(X+(X+sum(X))))))))))", 0, 4, 97},
      {"X+(X+(X+(X+(X+(X+(X+(X+sum(X))))))))", 0, 4, 0},
      {"sma[t=1,2](X)", 0, 4, 26},  // no target variable
      {"grd(X)+sum(X)", 0, 4, 99},
  };
  for (const Row& r : rows) EXPECT_EQ(run(r.text, &o, r.first, r.end), r.err) << r.text;
  // Structural errors that would otherwise stop the program: an if( item
  // with fewer than three registers, two registers left at the end.
  {
    std::vector<int> code = {0, 1891, 209}, index = {0, 0, 0};
    std::vector<double> value = {1, 0, 3};
    EXPECT_EQ(v_eval2(-1, 3, code.data(), value.data(), index.data(), o.data(), 0, 4), 90);
    code = {0, 1891};
    value = {1, 0};
    EXPECT_EQ(v_eval2(-1, 2, code.data(), value.data(), index.data(), o.data(), 0, 4), 90);
  }
  // 0^x over a block is 0, a tiny base included.
  expect_near(vals("(X*1e-20)^2+0*sum(X)"), {0, 0, 0, 0}, "tiny base");
  // A negative base: integral exponents as they are, others floored.
  expect_near(vals("(-X)^3+0*sum(X)", 1, 3), {-1, -8}, "negative base");
  expect_near(vals("(-X)^1.5+0*sum(X)", 1, 3), {-1, -2}, "non-integral exponent");
}

TEST_F(RangeTest, StringSortNumbers) {
  ASSERT_EQ(def("S=str(1,3)"), 0);
  columns(5);
  int s = slot("S");
  const char* v[] = {"bb", "ab", "bb", "c", "ab"};
  for (int i = 0; i < 5; i++) dm_setstr(v[i], static_cast<int>(std::strlen(v[i])), s, i, 0);
  expect_near(vals("strsp(S)"), {2, 1, 2, 3, 1}, "strsp");
  ASSERT_EQ(def("N<8>=c1"), 0);
  ASSERT_EQ(vt_colalloc(slot("N"), 1), 0);
  std::vector<double> o;
  EXPECT_EQ(run("strsp(N)", &o), 47);
}

TEST_F(RangeTest, SmootherOptions) {
  SmOptions o;
  ASSERT_EQ(ex_smread("t=0(2)5,r=0,opt=2", 17, &o), 0);
  ASSERT_EQ(o.t_n, 4);
  EXPECT_EQ(o.t[0], 0);
  EXPECT_EQ(o.t[1], 2);
  EXPECT_EQ(o.t[2], 4);
  EXPECT_EQ(o.t[3], 5);
  EXPECT_EQ(o.r, 1);
  EXPECT_EQ(o.opt, 2);
  ASSERT_EQ(ex_smread("sm=[3RSSH],opt=3", 16, &o), 0);
  EXPECT_STREQ(o.sm, "3RSSH");
  EXPECT_EQ(o.opt, 3);
  EXPECT_EQ(ex_smread("t=0.5,0.25", 10, &o), 0);
  EXPECT_EQ(o.t_n, 2);
  EXPECT_EQ(ex_smread("q=1", 3, &o), 25);
  EXPECT_EQ(ex_smread("t=", 2, &o), 25);
  EXPECT_EQ(ex_smread("sm=[3R", 6, &o), 25);
  EXPECT_EQ(ex_smread("r=2;", 4, &o), 25);

  // With a target the top register is smoothed in place.  X = 1, 4, 2, 8:
  // sma with 0.5, 0.25 (copy-on) gives 1, 2.75, 4, 8 by hand; smd 3RSSH
  // gives 3R 1, 2, 4, 8 (nothing to split) and hanning 1, 2.25, 4.5, 8.
  data({1, 4, 2, 8});
  ASSERT_EQ(def("Z<8>=sma[t=0.5,0.25](X)"), 0);
  ASSERT_EQ(def("W<8>=smd[sm=[3RSSH]](X)"), 0);
  ASSERT_EQ(vt_colalloc(slot("Z"), 1), 0);
  const double want[2][4] = {{1, 2.75, 4, 8}, {1, 2.25, 4.5, 8}};
  int k = 0;
  for (const char* name : {"Z", "W"}) {
    int z = slot(name);
    EXPECT_EQ(v_eval2(z, vt_ncode[z], vt_code[z], vt_const[z], vt_cidx[z], nullptr, 0, 4), 0)
        << name;
    for (int i = 0; i < 4; i++) EXPECT_EQ(dm_getval(z, i), want[k][i]) << name << i;
    k++;
  }
  // Unusable options and a smoother code that cannot be read give 25.
  ASSERT_EQ(def("V<8>=smd[sm=[3Q]](X)"), 0);
  ASSERT_EQ(def("U<8>=sma[t=0.5](X)"), 0);
  ASSERT_EQ(vt_colalloc(slot("V"), 1), 0);
  for (const char* name : {"V", "U"}) {
    int z = slot(name);
    EXPECT_EQ(v_eval2(z, vt_ncode[z], vt_code[z], vt_const[z], vt_cidx[z], nullptr, 0, 4), 25)
        << name;
  }
}

TEST_F(RangeTest, BooksBalanceAndRegistersAreReused) {
  data({1, 2, 3, 4, 5, 6});
  std::vector<double> o;
  std::int64_t before = mem_current;
  ASSERT_EQ(run("rank(X)+sum(X)", &o), 0);
  EXPECT_EQ(mem_current, before);
  EXPECT_GE(mem_peak, before + 10 * 7 * 8);  // the registers were booked
  ASSERT_EQ(run("X/0+sum(X)", &o), 2);
  EXPECT_EQ(mem_current, before);
}

// Long range: mav with a window against the direct mean, and the sort
// operators in n log n (a quadratic loop would not finish).
TEST_F(RangeTest, LongRange) {
  const int n = 1000000;
  ASSERT_EQ(def("X<8>=c1"), 0);
  columns(n);
  int xs = slot("X");
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(n);
  for (int i = 0; i < n; i++) {
    // Large offsets with small wiggles stress the running sum.
    x[i] = (i % 1000 == 0 ? 1e8 : 0.0) + u(gen);
    dm_setval(x[i], xs, i);
  }
  std::vector<double> m = vals("mav(X,50)");
  for (int p : {0, 1, 49, 50, 51, 5000, 123456, 500000, n - 51, n - 50, n - 1}) {
    int lo = p - 50 < 0 ? 0 : p - 50, hi = p + 50 >= n ? n - 1 : p + 50;
    long double s = 0;
    for (int q = lo; q <= hi; q++) s += x[q];
    double direct = static_cast<double>(s / (hi - lo + 1));
    EXPECT_NEAR(m[p], direct, 1e-12 * std::fabs(direct) + 1e-15) << p;
  }
  std::vector<double> r = vals("rank(X)");
  std::vector<double> sx = vals("sort(X)");
  for (int p = 1; p < n; p++) ASSERT_LE(static_cast<float>(sx[p - 1]), static_cast<float>(sx[p]));
  double total = 0;
  for (double v : r) total += v;
  EXPECT_DOUBLE_EQ(total, n * (n + 1.0) / 2.0);
}

}  // namespace
