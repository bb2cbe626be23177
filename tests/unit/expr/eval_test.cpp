// One-case evaluator: values and evaluation errors of the operators, and the
// texts of the evaluation errors.
#include "expr_helpers.h"
#include "core/msg.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "expr/random.h"
#include <cmath>

namespace {

// Takes a plain function pointer, so the lambdas passed in must capture nothing.
std::string capture(void (*fn)()) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

// Compiles (intervals allowed) and evaluates at case 0: the value, or NAN
// with the error in *err.
double run(const char* text, int* err, int cs = 0) {
  Code c = compile(text, 1);
  // A failed compile is reported as 1000 plus its negative return code, which keeps it apart from
  // the evaluation errors: a return of -4 becomes 996, written 1000 - 4 in the tables.
  if (c.rc < 0) {
    *err = 1000 + c.rc;
    return NAN;
  }
  // Starting from NAN makes an evaluation that reports success without storing a result fail the
  // comparison in check, since NAN is near nothing.
  double out = NAN;
  *err = eval(c, &out, cs);
  return *err ? NAN : out;
}

struct ValueCase {
  const char* text;
  double value;  // ignored when err is not 0 (tolerance 5e-11, that of lgam)
  int err;
};

// The error code is compared for every case, the value only when success was both expected and
// obtained, so a wrong error is reported once. The tolerance is absolute near zero and relative
// for large values: an expected 7 allows 4e-10.
void check(const std::vector<ValueCase>& cases) {
  for (const auto& c : cases) {
    int err = 0;
    double v = run(c.text, &err);
    EXPECT_EQ(err, c.err) << c.text;
    if (c.err == 0 && err == 0) {
      EXPECT_NEAR(v, c.value, 5e-11 * (1 + std::fabs(c.value))) << c.text;
    }
  }
}

// The table pins down precedence as well as values. A minus before a literal belongs to the
// number, so -2^2 is 4, while -(2)^2 negates the finished power and gives -4. Powers group from
// the left: 2^3^2 is 8^2 = 64. The remainder takes the sign of the dividend and needs integers
// within 32 bits, so 2147483647 passes and 2147483648 gives error 3.
TEST(Eval, Arithmetic) {
  check({
      {"1+2*3", 7, 0},
      {"2*-(3)", -6, 0},
      {"2*-(3)^2", -18, 0},
      {"-(2)^2", -4, 0},
      {"-2^2", 4, 0},
      {"2^-1", 0.5, 0},
      {"2^-(1)", 0.5, 0},
      {"8/-(2)", -4, 0},
      {"-(-2)", 2, 0},
      {"7-2-1", 4, 0},
      {"2^3^2", 64, 0},
      {"0/0", 0, 0},
      {"0/5", 0, 0},
      {"1/0", 0, 2},
      {"(-8)^(1/3)", 1, 0},  // a negative base takes the floor of the exponent
      {"(-2)^2.5", 4, 0},
      {"(-2)^3", -8, 0},
      {"0^0", 0, 0},
      {"1e-16^2", 0, 0},
      {"2^0.5", std::sqrt(2.0), 0},
      {"-7%2", -1, 0},
      {"7%-2", 1, 0},
      {"-7%-2", -1, 0},
      {"6%3", 0, 0},
      {"5%0.5", 0, 3},
      {"5.5%2", 0, 3},
      {"5%0", 0, 2},
      {"(-2147483648)%(-1)", 0, 0},
      {"2147483647%2", 1, 0},
      {"2147483648%2", 0, 3},
      {"1e-7&1e-7", 0, 0},
      {"1e-5&1e-5", 1, 0},
      {"0|1e-14", 0, 0},
      {"0|1e-10", 1, 0},
      {"2|0", 1, 0},
      {"2x", 0, 1000 - 4},  // x is no name here
  });
}

// With x defined, 2x compiles as two operands without an operator. Both values are left at the
// end, which is error 90; without the definition the same text already fails to compile.
TEST(Eval, JuxtapositionLeavesTwoValues) {
  FakeFunction f({"x"}, {3});
  int err;
  run("2x", &err);
  EXPECT_EQ(err, 90);
  run("2*x", &err);
  EXPECT_EQ(err, 0);
}

TEST(Eval, Functions) {
  // exp limits its argument to 350, so exp(400) is expected to equal exp(350) instead of
  // overflowing; eexp reports error 4 for such arguments.
  const double e350 = 1.0070908870280797e+152;  // math.exp(350)
  check({
      {"exp(1)", std::exp(1.0), 0},
      {"exp(400)", e350, 0},
      {"log(0)", 0, 5},
      {"log(-1)", 0, 5},
      {"log(exp(2))", 2, 0},
      {"rnd(2.5)", 3, 0},
      {"rnd(-2.5)", -3, 0},
      {"rnd(-2.4)", -2, 0},
      {"abs(-3)", 3, 0},
      {"sign(-0.1)", -1, 0},
      {"sign(0)", 0, 0},
      {"floor(-1.5)", -2, 0},
      {"ceil(-1.5)", -1, 0},
      {"tr(5,0,1)", 1, 0},
      {"tr(-5,0,1)", 0, 0},
      {"tr(0.5,0,1)", 0.5, 0},
      {"tr(0.5,1,0)", 0, 10},
      {"min(3,1,2)", 1, 0},
      {"max(3,1,2)", 3, 0},
      {"max(4)", 4, 0},
      {"-max(3,1)", -3, 0},
      {"sqrt(4)", 2, 0},
      {"sqrt(-1)", 0, 6},
      {"sin(0)+cos(0)", 1, 0},
      {"lgam(1)", 0, 0},
      {"lgam(0)", 0, 7},
      {"digam(0)", 0, 7},
      {"trigam(-1)", 0, 7},
      {"icg1(0,1)", 0, 8},
      {"icg1(1,0)", 0, 8},
      {"icg(0,1)", 0, 8},
      {"icb(1.5,1,1)", 0, 9},
      {"icb(0.5,0,1)", 0, 9},
      {"icb(1,2,3)", 1, 0},
      {"eexp(0)", 0.5, 0},
      {"eexp(400)", 0, 4},
      {"eexp(-351)", 0, 4},
      {"iv(1,3)", 2, 0},
      {"[1,3]", 2, 0},
      {"bc(5,2)", 10, 0},
      {"bc(5.9,2.9)", 10, 0},
      {"bc(2,5)", 0, 33},
      {"bc(1e10,1)", 0, 33},
      {"bivn(0,0,1.5)", 0, 34},
      {"poisson(2,0)", -2, 0},
      {"poisson(0,1)", 0, 42},
      {"negbin(0,1,1)", 0, 43},
      {"ndi(0)", 0, 11},
      {"ndi(1)", 0, 11},
      {"nd(0)", 0.5, 0},
      {"td(0,5)", 0.5, 0},
      {"td(1,0)", 0, 12},
      {"td(0,1e10)", 0.5, 0},  // degrees of freedom beyond 32 bits are accepted
      {"chd(-1,2)", 0, 13},
      {"chd(1,0)", 0, 13},
      {"chd(2,2)", 1 - std::exp(-1.0), 0},
      {"fd(-1,2,2)", 0, 14},
      {"fd(1,0,2)", 0, 14},
      {"fd(1,2,2)", 0.5, 0},
      {"pi", 3.141592653589793, 0},
      {"-pi", -3.141592653589793, 0},
      {"rdp1(0)", 0, 46},
      {"rdp1(351)", 0, 46},
      {"str(1,5)", 0, 0},
      {"strlen(5)", 0, -1},
      {"row(1)+col(2)", 2, 0},
      {"mvn(1,2)", 0, 1000 - 14},
  });
}

TEST(Eval, LogicAndComparisons) {
  // Needed before the next line, which reads mach_eps1000 ahead of the first compile in this test.
  expr_setup();
  // b exceeds a by half the comparison tolerance, so the two must count as equal: le, ge and eq
  // give 1, while lt, gt and ne give 0.
  const double a = 1.0, b = 1.0 + mach_eps1000 / 2;
  FakeFunction f({"a", "b"}, {a, b});
  check({
      {"le(a,b)", 1, 0}, {"ge(a,b)", 1, 0}, {"eq(a,b)", 1, 0}, {"ge(b,a)", 1, 0},
      {"lt(a,b)", 0, 0}, {"gt(b,a)", 0, 0}, {"ne(a,b)", 0, 0},
      {"lt(1,2)", 1, 0}, {"gt(2,1)", 1, 0}, {"ne(1,2)", 1, 0},
      {"and(1e-7,1e-7)", 1, 0}, {"and(1,1e-14)", 0, 0}, {"or(0,1e-10)", 1, 0},
      {"or(0,0)", 0, 0}, {"not(1e-14)", 1, 0}, {"not(2)", 0, 0},
  });
}

// The 1/0 in a branch shows whether it was evaluated: untaken it leaves no trace, taken it gives
// error 2. A condition of 1e-14 counts as false and 1e-10 as true.
TEST(Eval, IfEvaluatesOnlyTheTakenBranch) {
  check({
      {"if(1,5,1/0)", 5, 0},
      {"if(0,1/0,5)", 5, 0},
      {"if(1e-14,1,2)", 2, 0},
      {"if(1e-10,1,2)", 1, 0},
      {"if(1,if(0,2,3),4)", 3, 0},
      {"if(if(0,1,0),2,if(1,3,4))", 3, 0},
      {"1+if(0,2,3)*2", 7, 0},
      {"-if(1,2,3)", -2, 0},
      {"if(1,1/0,5)", 0, 2},
  });
  // The random draw of an untaken branch does not happen.
  rn_reset();
  int err;
  run("if(0,rd,1)", &err);
  // Had the untaken rd consumed a draw, this would return the second number of the stream, about
  // 0.949, instead of the first.
  EXPECT_DOUBLE_EQ(run("rd", &err), 0.029103830456733704);  // 5^9 / 2^26
}

// The colon separates the members that give 1 from those that give -1, and a double comma spans a
// closed range that includes fractions: 2.5 lies in [1,,3], 3.5 does not.
TEST(Eval, IndexSets) {
  // x[1,3:5,,7]: 1 for 1 and 3, -1 from 5 to 7, 0 otherwise.
  check({
      {"3[1,3:5,,7]", 1, 0}, {"1[1,3:5,,7]", 1, 0}, {"6[1,3:5,,7]", -1, 0},
      {"5[1,3:5,,7]", -1, 0}, {"7[1,3:5,,7]", -1, 0}, {"4[1,3:5,,7]", 0, 0},
      {"8[1,3:5,,7]", 0, 0}, {"2.5[1,,3]", 1, 0}, {"3.5[1,,3]", 0, 0},
      {"2[1:2]", -1, 0}, {"2[2]", 1, 0},
  });
}

// Fractions of the date parts are dropped, so jul(1999.9,12.9,31.9) is 31 December 1999, one day
// before 2451545. Arguments beyond 32 bits give error 48.
TEST(Eval, Calendar) {
  // Julian day numbers from Python: date(y,m,d).toordinal() + 1721425.
  check({
      {"jul(2024,2,29)", 2460370, 0},
      {"jul(2000,1,1)", 2451545, 0},
      {"jul(1999.9,12.9,31.9)", 2451544, 0},
      {"july(2451545)", 2000, 0},
      {"julm(2451545)", 1, 0},
      {"juld(2451545)", 1, 0},
      {"july(2460370)*10000+julm(2460370)*100+juld(2460370)", 20240229, 0},
      {"jul(3000000000,1,1)", 0, 48},
      {"july(3e9)", 0, 48},
  });
}

// Here results depend on earlier evaluations of the same compiled code, so the order of the calls
// matters. grd keeps its number while its argument stays the same and draws another when it
// changes.
TEST(Eval, StateOfNumAndGrd) {
  Code num = compile("num(1,1)");
  double out;
  for (int cs = 0; cs < 4; cs++) {
    ASSERT_EQ(eval(num, &out, cs), 0);
    EXPECT_DOUBLE_EQ(out, cs + 1.0);
  }
  FakeFunction f({"x"}, {1});
  Code grd = compile("grd(x)");
  double u0, u1, u2, u3;
  ASSERT_EQ(eval(grd, &u0, 0), 0);
  ASSERT_EQ(eval(grd, &u1, 1), 0);
  // Writes into the vector that uf_x points to, so the compiled code sees the new argument without
  // being compiled again.
  f.x()[0] = 2;
  ASSERT_EQ(eval(grd, &u2, 2), 0);
  ASSERT_EQ(eval(grd, &u3, 3), 0);
  EXPECT_EQ(u0, u1);
  EXPECT_NE(u1, u2);
  EXPECT_EQ(u2, u3);
  EXPECT_GT(u0, 0);
  EXPECT_LT(u0, 1);
  // A second grd of its own keeps its own argument value.
  Code two = compile("grd(x)+grd(x*3)");
  // x is now 2, so the two terms have arguments 2 and 6. With one shared memory each term would
  // see a changed argument and draw again, and the sums would differ.
  double a0, a1;
  ASSERT_EQ(eval(two, &a0, 0), 0);
  ASSERT_EQ(eval(two, &a1, 1), 0);
  EXPECT_EQ(a0, a1);
}

TEST(Eval, ExistsAndRandomStream) {
  check({{"exists(XYZ)", 0, 0}, {"exists(1)", 1, 0}, {"exists(pi)", 1, 0}});
  rn_reset();
  int err;
  EXPECT_DOUBLE_EQ(run("rd", &err), 0.029103830456733704);
  // Must directly follow the draw above: it uses the second number of the stream, scaled to 10 ...
  // 20, about 19.49.
  EXPECT_DOUBLE_EQ(run("rd(10,20)", &err), 10 + 10 * 0.9494701772928238);  // (5^14 mod 2^26)/2^26
}

TEST(Eval, ArgumentsColumnsAndRecordMode) {
  FakeFunction f({"a", "b"}, {2, 5}, {"h"}, {7});
  check({{"a*b+h", 17, 0}, {"-a+b", 3, 0}});
  // Columns count from 1, so the leading 0 is a filler; c3 lies beyond nv_ncol and is an undefined
  // reference.
  std::vector<double> cols = {0, 3.5, 4};
  nv_colval = cols.data();
  nv_ncol = 2;
  check({{"c1+c2", 7.5, 0}, {"-c1", -3.5, 0}, {"c3", 0, -1}});
  // The pointer refers to a local vector and must be cleared before that vector goes away.
  nv_colval = nullptr;
  nv_ncol = 0;
  // Variables read the record being converted in record mode.
  std::vector<double> cur = {2.5, -1};
  double* saved_curval = vt_curval;
  vt_curval = cur.data();
  // A negative code negates the variable it names: the operands are 2.5 and -(-1) = 1, and
  // operator 3 gives 2.5. Losing the sign would give -2.5.
  int code[] = {10000, -10001, 3};
  double value[] = {0, 1, 2};
  int index[] = {10000, 10001, 0};
  double out;
  EXPECT_EQ(ex_eval(0, 3, code, value, index, &out, 1, 0, 0, 0, 0), 0);
  EXPECT_DOUBLE_EQ(out, 2.5);
  vt_curval = saved_curval;
}

// The item lists are built by hand and go straight to ex_eval, bypassing the compiler.
TEST(Eval, StructuralErrors) {
  expr_setup();
  struct Case { std::vector<int> code; std::vector<double> value; int err; };
  const Case cases[] = {
      {{2005}, {0}, 17},        // intermediate beyond those defined
      {{3000}, {0}, 18},        // argument beyond those defined
      {{7001}, {1}, 1},         // a namelist term in one-case evaluation
      {{4000}, {0}, 1},
      {{0, 1501}, {1, 1}, 99},  // a block operator
      {{0, 0, 0}, {1, 2, 3}, 90},
      {{1}, {2}, 90},           // an operator without its operands
  };
  for (const auto& c : cases) {
    std::vector<int> index(c.code.size(), 0);
    double out;
    EXPECT_EQ(ex_eval(0, static_cast<int>(c.code.size()), c.code.data(), c.value.data(),
                      index.data(), &out, 0, 0, 0, 0, 0),
              c.err)
        << c.code[0];
  }
  // More than 996 pending values.
  std::string big = "max(1";
  // All 1001 arguments of max wait on the stack until the function is applied, which exceeds the
  // limit.
  for (int i = 0; i < 1000; i++) big += ",1";
  big += ")";
  int err;
  run(big.c_str(), &err);
  EXPECT_EQ(err, 97);
  // Derivatives need the stacks of dv_alloc; a point is an interval.
  Code one = compile("1");
  // An interval result fills two elements, lower and upper end; for the constant 1 both are 1.
  double out[2];
  EXPECT_EQ(ex_eval(0, 1, one.code.data(), one.value.data(), one.index.data(), out, 0, 1, 0, 0, 0), 24);
  EXPECT_EQ(ex_eval(0, 1, one.code.data(), one.value.data(), one.index.data(), out, 0, 0, 0, 0, 1), 0);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], 1.0);
}

TEST(Eval, StartAndStackBase) {
  Code c = compile("9 1+2");  // blanks are ordinary characters: this fails
  EXPECT_LT(c.rc, 0);
  // Compiles to operands before operator: 1, 2, +. Starting at offset 1 with a count of one item
  // reaches the constant 2 and leaves out the +.
  Code k = compile("1+2");
  double out;
  // Items 2 ... : evaluate the tail "2" alone, on a stack that starts at 10.
  EXPECT_EQ(ex_eval(0, 1, k.code.data(), k.value.data(), k.index.data(), &out, 0, 0, 1, 10, 0), 0);
  EXPECT_DOUBLE_EQ(out, 2);
}

// Codes without a text of their own, here 25 and 0, fall back to the unspecified message with the
// number. The line break inside the text for 24 is part of the expected output.
TEST(EvalErrorText, Printer) {
  EXPECT_EQ(capture([] { ex_eerror(25); }), "Error type: unspecified (25).\n");
  EXPECT_EQ(capture([] { ex_eerror(0); }), "Error type: unspecified (0).\n");
  EXPECT_EQ(capture([] { ex_eerror(24); }),
            "Error type: expression contains an operator that cannot\nbe used for derivatives.\n");
  EXPECT_EQ(capture([] { ex_eerror(-1); }),
            "Error type: undefined reference (variable, x, y, or c term).\n");
  EXPECT_EQ(capture([] { ex_eerror(90); }), "Error type: syntax error (missing operator?).\n");
}

}  // namespace
