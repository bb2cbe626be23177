// Operator table, scanner, parser and the compile entry.
#include "expr_helpers.h"
#include "core/msg.h"
#include "expr/optab.h"
#include "expr/parse.h"
#include <cstring>

namespace {

// Runs fn and returns what it printed to standard output. The parameter is a plain function
// pointer, so a lambda passed here must not capture; test data has to be declared inside its body.
std::string capture(void (*fn)()) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

// Walks the table to the row whose code is 0, which ends it, and then checks look-ups that depend
// on what follows a name.
TEST(OperatorTable, StoredOrderAndForms) {
  int n = 0;
  while (ex_optab[n].code != 0) n++;
  EXPECT_EQ(n, ex_noptab);
  // First, turning points of the order, and last rows.
  EXPECT_STREQ(ex_optab[0].name, "exp");
  // ndi is stored ahead of nd, although nd is a prefix of it.
  EXPECT_STREQ(ex_optab[40].name, "ndi");
  EXPECT_EQ(ex_optab[40].code, 302);
  EXPECT_STREQ(ex_optab[41].name, "nd");
  EXPECT_STREQ(ex_optab[ex_noptab - 1].name, "tf");
  for (int i = 0; i < n; i++) {
    const auto& e = ex_optab[i];
    // sma and smd store their length negated, -3 instead of 3. The look-up hands that value back
    // in len, and they match with a square bracket after the name but not with a round one.
    bool sm = !std::strcmp(e.name, "sma") || !std::strcmp(e.name, "smd");
    EXPECT_EQ(e.namelen, sm ? -3 : static_cast<int>(std::strlen(e.name))) << e.name;
  }
  int len, nargs;
  // One name can have two codes. Followed by a bracket rd is 404 with two arguments, otherwise it
  // is 1903.
  EXPECT_EQ(ex_oplookup("rd(1,2)", &len, &nargs), 404);
  EXPECT_EQ(nargs, 2);
  EXPECT_EQ(ex_oplookup("rd+1", &len, &nargs), 1903);
  EXPECT_EQ(ex_oplookup("min", &len, &nargs), 108);  // the row matches; the bracket is missing later
  // Unlike min, exp without its bracket matches no row. This is why compiling exp alone gives -4
  // while min alone gives -3.
  EXPECT_EQ(ex_oplookup("exp", &len, &nargs), -1);
  EXPECT_EQ(ex_oplookup("sma[t=1](x)", &len, &nargs), 1700);
  EXPECT_EQ(len, -3);
  EXPECT_EQ(ex_oplookup("sma(x)", &len, &nargs), -1);
  // The empty middle argument makes nargs -1 instead of a count.
  EXPECT_EQ(ex_oplookup("slen(A,,B)", &len, &nargs), 501);
  EXPECT_EQ(nargs, -1);
}

TEST(NumberSyntax, Spans) {
  // len is the number of characters that belong to the number, and -1 stands for a null result. In
  // 1.2.3 the span ends before the second point, so it is 3; in 0x1p3 only the 0 is taken.
  struct { const char* text; int len; } cases[] = {
      {"1e5", 3}, {"1.5E-3", 6}, {".5", 2}, {"-2.", 3}, {"1.2.3", 3}, {"5e+2x", 4},
      {"1e", -1}, {"1e5e2", -1}, {".", -1}, {"-", -1}, {".e5", -1}, {"0x1p3", 1},
  };
  for (auto& c : cases) {
    const char* e = ex_numend(c.text);
    EXPECT_EQ(e ? static_cast<int>(e - c.text) : -1, c.len) << c.text;
  }
}

// Text -> compile result and the items (code, value) in postfix order.
TEST(Compile, ItemsAndErrors) {
  // The names get the codes 3000, 3001 and 3002 in the order given. Names are case sensitive: x
  // compiles while X fails with -10.
  FakeFunction f({"a", "b", "x"}, {1, 2, 3});
  // Code 0 is a constant held in value. For an ordinary operator or function, value is the
  // argument count, and a negated variable has its code negated.
  struct Item { int code; double value; };
  struct Case { const char* text; int rc; std::vector<Item> items; };
  // The order of items shows precedence. For -(2)^2 the items 0 2 2 ^ - give 0 - 4 = -4, and for
  // a|b+x the | comes before x, so it binds tighter than +. In nested if calls the markers after
  // the arguments are numbered 1 to 3 in value, and their code rises from 150001 to 150002 inside
  // the third argument.
  const Case cases[] = {
      {"1+2", 0, {{0, 1}, {0, 2}, {1, 2}}},
      {"rd(1,2)", 0, {{0, 1}, {0, 2}, {404, 2}}},
      {"rd", 0, {{1903, 0}}},
      {"-2^2", 0, {{0, -2}, {0, 2}, {6, 2}}},
      // A minus before a bracket subtracts from 0 at the lowest level ...
      {"-(2)^2", 0, {{0, 0}, {0, 2}, {0, 2}, {6, 2}, {2, 2}}},
      // ... except behind * / & ^ %, where it negates the operand there.
      {"2*-(3)", 0, {{0, 2}, {0, 0}, {0, 3}, {2, 2}, {3, 2}}},
      {"2^-(1)", 0, {{0, 2}, {0, 0}, {0, 1}, {2, 2}, {6, 2}}},
      {"a+-b", 0, {{3000, 0}, {-3001, 0}, {1, 2}}},
      {"-a*b", 0, {{-3000, 0}, {3001, 0}, {3, 2}}},
      {"a|b+x", 0, {{3000, 0}, {3001, 0}, {8, 2}, {3002, 0}, {1, 2}}},
      {"a&b*x", 0, {{3000, 0}, {3001, 0}, {4, 2}, {3002, 0}, {3, 2}}},
      {"2x", 0, {{0, 2}, {3002, 0}}},
      {"#ff", 0, {{0, 255}}},
      {"-#10", 0, {{0, -16}}},
      {"1.2.3", 0, {{0, 1.2}, {0, 0.3}}},
      {"c5", 0, {{50005, 40005}}},
      {"-c5", 0, {{-50005, 40005}}},
      {"x[1,,5]", 0, {{3002, 0}, {0, 1}, {99, 0}, {0, 5}, {400, 3}}},
      {"x[1:5]", 0, {{3002, 0}, {0, 1}, {98, 0}, {0, 5}, {400, 3}}},
      {"if(1,2,3)", 0, {{0, 1}, {150001, 1}, {0, 2}, {150001, 2}, {0, 3}, {150001, 3}, {209, 3}}},
      {"if(if(1,2,3),4,if(5,6,7))", 0,
       {{0, 1}, {150001, 1}, {0, 2}, {150001, 2}, {0, 3}, {150001, 3}, {209, 3},
        {150001, 1}, {0, 4}, {150001, 2},
        {0, 5}, {150002, 1}, {0, 6}, {150002, 2}, {0, 7}, {150002, 3}, {209, 3},
        {150001, 3}, {209, 3}}},
      {"max(1,2,3)", 0, {{0, 1}, {0, 2}, {0, 3}, {109, 3}}},
      {"exists(XYZ)", 0, {{418, -1}}},
      {"exists(exp)", 0, {{418, -1}}},
      {"exists()", 0, {{418, -1}}},
      {"exists(1.5)", 0, {{418, 0}}},
      {"exists(b)", 0, {{418, 0}}},
      {"str(1,5)", 0, {{0, 1}, {0, 5}, {450, 2}}},
      {"row(1)", 0, {{417, 0}, {0, 1}, {415, 1}}},
      {"intn(2,t)", 0, {{184, 184}, {0, 2}, {185, 2}, {1969, 0}, {186, 2}}},
      {"int(0,1,t*t)", 0,
       {{184, 190}, {0, 0}, {191, 2}, {0, 1}, {192, 4}, {1969, 0}, {1969, 0}, {3, 2}, {193, 3}}},
      {"sma[t=1,r=2](c1)", 0, {{50001, 40001}, {1700, 1}}},
      {"", 0, {}},
      {"exp", -4, {}},
      {"min", -3, {}},
      {"a--b", -2, {}},
      {"a|-b", -2, {}},
      {"1+", -2, {}},
      {"2(x)", -25, {}},
      {"(1)(2)", -25, {}},
      {"pi(1)", -25, {}},
      {"(1", -3, {}},
      {"1e", -6, {}},
      {"1e5e2", -6, {}},
      {"#", -6, {}},
      {"#FF", -6, {}},
      {"-)", -7, {}},
      {"-", -7, {}},
      {"X", -10, {}},
      {"pre(X)", -11, {}},
      {"suc(X)", -11, {}},
      {"c0", -12, {}},
      {"c10000", -12, {}},
      {"mvn(1,2)", -14, {}},
      {"recode(1,2)", -14, {}},
      {"1+intn(2,t)", -16, {}},
      {"t+1", -17, {}},
      {"slen(1,,2)", -18, {}},
      {"<1,2>", -22, {}},
      {"[1,2]", -26, {}},
      {"iv(1,2)", -26, {}},
      {"str(1,5)+1", -27, {}},
      {"zz", -4, {}},
  };
  for (const auto& c : cases) {
    Code k = compile(c.text);
    EXPECT_EQ(k.rc, c.rc) << c.text;
    // A refused text is compared by its result code alone. The empty text is different: it
    // succeeds with no items.
    if (c.rc != 0) continue;
    // Stops the test on a wrong count, since the loop below indexes both lists by the compiled
    // length.
    ASSERT_EQ(k.n(), static_cast<int>(c.items.size())) << c.text;
    for (int i = 0; i < k.n(); i++) {
      EXPECT_EQ(k.code[i], c.items[i].code) << c.text << " item " << i;
      EXPECT_DOUBLE_EQ(k.value[i], c.items[i].value) << c.text << " item " << i;
    }
  }
  // Intervals compile where they are allowed.
  EXPECT_EQ(compile("[1,2]", 1).rc, 0);
}

TEST(Compile, IndexFieldsAndStringVariableSlot) {
  Code k = compile("c7*2");
  ASSERT_EQ(k.n(), 3);
  // The first item is c7, whose index field repeats the code 50007.
  EXPECT_EQ(k.index[0], 50007);
  // Without a variable among its arguments the string function keeps its
  // argument count (the evaluator then reports the missing variable).
  k = compile("strlen(5)");
  EXPECT_EQ(k.rc, 0);
  EXPECT_DOUBLE_EQ(k.value.back(), 1.0);
}

// A dot in an index adds no item but selects another operator: 199 has both indices, 198 only the
// first, 197 only the second and 196 neither. A plain vector is a column, so <1,2> is 2 by 1, and
// the quote turns <1,2,3> into 1 by 3.
TEST(Compile, MatrixModeVectorsIndicesAndDimension) {
  expr_setup();
  // This mode is global and must be 0 again before other tests compile. The checks here are all
  // EXPECT, so a failed one still reaches the reset at the end.
  ex_mxmode = 1;
  struct Case { const char* text; int rc; std::vector<int> codes; int rows, cols; };
  const Case cases[] = {
      {"<1,2,3>'", 0, {0, 0, 0, 1698}, 1, 3},
      {"<1,2>", 0, {0, 0, 1699}, 2, 1},
      {"c1(2,3)", 0, {50001, 0, 0, 199}, 1, 1},
      {"c1(2,.)", 0, {50001, 0, 198}, 1, 1},
      {"c1(.,3)", 0, {50001, 0, 197}, 1, 1},
      {"c1(.,.)", 0, {50001, 196}, 1, 1},
      {"c1(2)", 0, {50001, 0, 1697}, 1, 1},
      {"c1(2", -21, {}, 0, 0},
      {"c1(.)", -21, {}, 0, 0},
      {"c1(1,2,3)", -21, {}, 0, 0},
  };
  for (const auto& c : cases) {
    Code k = compile(c.text);
    EXPECT_EQ(k.rc, c.rc) << c.text;
    if (c.rc) continue;
    EXPECT_EQ(k.code, c.codes) << c.text;
    EXPECT_EQ(ex_nrows, c.rows) << c.text;
    EXPECT_EQ(ex_ncols, c.cols) << c.text;
  }
  Code k = compile("-c1(2,3)");
  // The sign of a negated element goes into the index of the last item. Its value remains the
  // count 3, for c1 and the two indices.
  EXPECT_EQ(k.index.back(), -50001);
  EXPECT_DOUBLE_EQ(k.value.back(), 3.0);
  ex_mxmode = 0;
}

TEST(Compile, BufferFull) {
  expr_setup();
  ex_alloc(0, 0);
  // Room for four items: 1+2 needs three and fits, 1+2+3 needs five and is refused with -1.
  ex_alloc(4, 1);
  EXPECT_EQ(compile("1+2").rc, 0);
  EXPECT_EQ(compile("1+2+3").rc, -1);
  ex_alloc(0, 0);
  // Leaves a large buffer behind for the tests that run later in the same process.
  ex_alloc(10000, 1);
}

TEST(Kinds, CountsByRange) {
  int code[] = {10003, -10004, 50002, 59999, 60000, 1501, -1510, 1899, 1900, 1970, 1984, 0, 3};
  int nv, nc, nb, ne;
  // The result is the number of codes passed, 13, although the four counts add up to only 9; codes
  // outside the counted ranges do not reduce it.
  EXPECT_EQ(ex_kinds(13, code, &nv, &nc, &nb, &ne, 1), 13);
  EXPECT_EQ(nv, 2);
  EXPECT_EQ(nc, 2);
  EXPECT_EQ(nb, 3);
  EXPECT_EQ(ne, 2);
}

// The label drops the sign: the item with code -50012 is listed as c12. Markers are labelled
// special, while constants and plain operators get no label.
TEST(Listing, Format) {
  std::string out = capture([] {
    int code[] = {0, -50012, 150001, 3};
    double value[] = {2.5, 40012, 1, 2};
    int index[] = {0, 50012, 0, 0};
    ex_list(4, code, value, index);
  });
  EXPECT_EQ(out,
            "\n Cnt         Typ         Val         Idx\n"
            "----------------------------------------\n"
            "   0           0         2.5           0  \n"
            "   1      -50012     40012.0       50012  c12\n"
            "   2      150001         1.0           0  special\n"
            "   3           3         2.0           0  \n");
}

TEST(CompileErrorText, PrinterLines) {
  EXPECT_EQ(capture([] { ex_cerror(-4); }),
            "Error type: expression contains undefined operator or argument.\n");
  EXPECT_EQ(capture([] { ex_cerror(-11); }),
            "Error type: error in pre or suc operator, syntax is: pre(VName), suc(VName).\n"
            "suc operator must refer to a previously defined variable.\n");
  // Codes without a text of their own share one fallback line.
  EXPECT_EQ(capture([] { ex_cerror(-5); }), "Error type: unspecified.\n");
  EXPECT_EQ(capture([] { ex_cerror(-28); }), "Error type: unspecified.\n");
}

TEST(Scanner, DollarPrintsMacroSlot) {
  // The slot is printed while the text is being compiled, so the compile has to run inside the
  // capture.
  std::string out = capture([] { compile("$A"); });
  EXPECT_EQ(out, "currmac=-1\n");
  EXPECT_EQ(compile("$A").rc, -10);
}

}  // namespace

// Deep nesting is refused as a full parser stack (-1) instead of running the
// machine stack out; nesting within the limit compiles, and the compiler is
// usable again afterwards.
TEST(Compile, NestingLimit) {
  // Repeats open n times, then inner, then n closing brackets. Each open must therefore contain
  // exactly one opening bracket: n = 2 with sin( and 1 gives sin(sin(1)).
  auto nested = [](int n, const char* open, const char* inner) {
    std::string s;
    for (int i = 0; i < n; i++) s += open;
    s += inner;
    for (int i = 0; i < n; i++) s += ")";
    return s;
  };
  // A full item buffer gives -1 too, but plain brackets add no items, so here the result can only
  // come from the depth. The next two lines nest through a function call and through a minus
  // behind an operator.
  EXPECT_EQ(compile(nested(60000, "(", "1")).rc, -1);
  EXPECT_EQ(compile(nested(60000, "sin(", "1")).rc, -1);
  EXPECT_EQ(compile(nested(60000, "2^-(", "1")).rc, -1);
  Code ok = compile(nested(1000, "(", "2"));
  EXPECT_EQ(ok.rc, 0);
  // A thousand bracket pairs leave just the constant.
  ASSERT_EQ(ok.n(), 1);
  EXPECT_EQ(ok.value[0], 2.0);
  EXPECT_EQ(compile("1+2").rc, 0);
}
