// The matrix table, macro-local matrices, matrix expressions with
// wrap-around, the definition commands and the result matrices, run through
// the matrix command interpreter as the dispatcher calls it.
#include <gtest/gtest.h>
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/params.h"
#include "expr/compile.h"
#include "matrix/mpres.h"
#include "matrix/mxexpr.h"
#include "matrix/mxtab.h"
#include "core/macro.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Feeds matrix commands as text to the interpreter and compares the printed protocol, the return
// code and the stored elements with expected values. run() copies a command into cmdbuf, calls
// mx_dispatch() and captures stdout; elems() then reads a matrix back from the table. The table,
// cmdbuf, mac_level and par are globals, so SetUp() prepares the first three and TearDown() frees
// or resets them, while a test that changes par has to clear it itself. Captures of stdout cannot
// nest, so run() must not be called between a test's own CaptureStdout() and GetCapturedStdout().
class MatrixTest : public testing::Test {
 protected:
  void SetUp() override {
    mach(0);
    // Done only while ex_cap is 0, so later tests in the same process keep the space already
    // allocated.
    if (ex_cap == 0) ex_alloc(10000, 1);
    if (maxmat < 1) maxmat = 200;
    mx_tabinit();
    buf_.assign(100000, '\0');
    // cmdbuf is borrowed for the test: the old pointer is kept so that TearDown() can put it back
    // before buf_ is destroyed and leaves cmdbuf dangling.
    saved_ = cmdbuf;
    cmdbuf = buf_.data();
    mac_level = 0;
  }
  void TearDown() override {
    mx_tabfree();
    mac_level = 0;
    cmdbuf = saved_;
  }
  // Runs one matrix command; returns its protocol, the result in *rc.
  std::string run(const std::string& cmd, int* rc = nullptr) {
    // The "%s" format keeps percent signs in a command literal; a command of 100000 characters or
    // more would be cut to fit buf_.
    std::snprintf(cmdbuf, buf_.size(), "%s", cmd.c_str());
    testing::internal::CaptureStdout();
    int r = mx_dispatch();
    std::string out = testing::internal::GetCapturedStdout();
    if (rc) *rc = r;
    return out;
  }
  // The elements of a matrix row by row.
  std::vector<double> elems(const char* name) {
    int k = mx_find(name, 0);
    // An absent matrix gives an empty vector, so comparing with {} tests that the name is not
    // defined.
    if (k < 0) return {};
    const double* d = mx_data(k);
    // Matrix data start at index 1, hence the shift by one at both ends. A 2 x 3 matrix is copied
    // from d[1] to d[6], row after row.
    return std::vector<double>(d + 1, d + 1 + mx_rows(k) * mx_cols(k));
  }
  std::vector<char> buf_;
  char* saved_ = nullptr;
};

TEST_F(MatrixTest, CreateReplaceFreeKeepsMemoryBalanced) {
  std::int64_t before = mem_current;
  int k = mx_create("A", 2, 3);
  ASSERT_GE(k, 0);
  // 2 * 3 elements plus the unused element 0 make 7 doubles of 8 bytes.
  EXPECT_EQ(mem_current - before, 7 * 8);
  EXPECT_EQ(mx_find("A", 0), k);
  // Re-creating replaces the matrix under the same name.
  int k2 = mx_create("A", 4, 1);
  ASSERT_GE(k2, 0);
  EXPECT_EQ(mx_rows(k2), 4);
  // 4 * 1 + 1 = 5 doubles: the 7 of the first matrix must have been given back, otherwise the
  // difference would be 12 * 8.
  EXPECT_EQ(mem_current - before, 5 * 8);
  int rc = 0;
  run("mfree(A)", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(mx_find("A", 0), -1);
  EXPECT_EQ(mem_current, before);
}

TEST_F(MatrixTest, NamesAreCheckedBeforeAnythingChanges) {
  run("mdef(ABCDEFGHIJKLMNOP,1,1)=5");
  ASSERT_GE(mx_find("ABCDEFGHIJKLMNOP", 0), 0);
  // 17 characters: error 0, and the 16-character matrix is untouched.
  int rc = 0;
  // If the name were cut to 16 characters, this would overwrite the existing 5 with 1, which the
  // check of the elements below would show.
  std::string out = run("mexpr(1,ABCDEFGHIJKLMNOPQ)", &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out,
            "Error in command: mexpr(1,ABCDEFGHIJKLMNOPQ)\n"
            "Syntax error (or unknown strings in matrix expression).\n");
  EXPECT_EQ(elems("ABCDEFGHIJKLMNOP"), std::vector<double>{5});
  out = run("mfree(ABCDEFGHIJKLMNOPQ)", &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_GE(mx_find("ABCDEFGHIJKLMNOP", 0), 0);
  // A lower-case first letter gives the name error, not the syntax error. Behind a capital,
  // lower-case letters, digits and the characters _ $ @ are accepted, as the direct call below
  // shows.
  out = run("mexpr(1,a)", &rc);
  EXPECT_EQ(out, "Error in command: mexpr(1,a)\nError in matrix name.\n");
  EXPECT_EQ(mx_checkname("Ab_$@9", 1), 0);
  EXPECT_EQ(mx_checkname("9A", 0), -1);
}

TEST_F(MatrixTest, WrapAroundBroadcasting) {
  run("mdef(A,3,2)=1,2,3,4,5,6");
  run("mdef(B,1,2)=10,20");
  run("mdef(C,3,1)=1,2,3");
  run("mdef(D,2,2)=100,200,300,400");
  run("mexpr(A+B,R)");
  // The single row of B is reused for rows 2 and 3 of A: 3 + 10 = 13, 4 + 20 = 24.
  EXPECT_EQ(elems("R"), (std::vector<double>{11, 22, 13, 24, 15, 26}));
  run("mexpr(A*C,R)");
  // Here the single column of C is reused across the columns of A, so row 2 is 3 * 2 and 4 * 2.
  EXPECT_EQ(elems("R"), (std::vector<double>{1, 2, 6, 8, 15, 18}));
  // Row 3 of A+D uses row 1 of D.
  run("mexpr(A+D,R)");
  EXPECT_EQ(elems("R"), (std::vector<double>{101, 202, 303, 404, 105, 206}));
  // A single negated term is copied; a result may replace its argument.
  run("mexpr(-A,R)");
  EXPECT_EQ(elems("R"), (std::vector<double>{-1, -2, -3, -4, -5, -6}));
  run("mexpr(A+1,A)");
  EXPECT_EQ(elems("A"), (std::vector<double>{2, 3, 4, 5, 6, 7}));
  // The definition kept with a matrix is the text of the command that made it, here the one that
  // replaced A by itself.
  EXPECT_STREQ(mx_getdef(mx_find("A", 0)), "mexpr(A+1,A)");
  // The compiled code is restored: a second evaluation gives the same.
  int r = 0, c = 0, iv = 0;
  ASSERT_EQ(mx_exprparse("B*2", &r, &c, &iv), 0);
  double out[3] = {}, out2[3] = {};
  // Row 1 of B*2 is 20, 40, stored from index 1. Both passes must succeed without a new parse in
  // between, and one element of each is compared.
  ASSERT_EQ(mx_expreval(0, 1, 2, out, 0, nullptr), 0);
  ASSERT_EQ(mx_expreval(0, 1, 2, out2, 0, nullptr), 0);
  EXPECT_EQ(out[1], 20);
  EXPECT_EQ(out2[2], 40);
}

TEST_F(MatrixTest, EvaluationErrorsNameTheElement) {
  // The zero is the fifth number, which in a 2 x 3 matrix filled by rows is element (2,2), the one
  // named in the message.
  run("mdef(A,2,3)=1,2,3,4,0,6");
  int rc = 0;
  std::string out = run("mexpr(1/A,R)", &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out,
            "Error in command: mexpr(1/A,R)\n"
            "Can't evaluate expression for matrix element (2,2).\n"
            "Error type: division by zero.\n");
  // A failed evaluation must not leave a partly filled result in the table.
  EXPECT_EQ(mx_find("R", 0), -1);
  // Vector literals are evaluated column-wise over the range of rows; an
  // error there names the column.
  out = run("mexpr(<1,2>,R)", &rc);
  EXPECT_EQ(rc, 0);
  int k = mx_find("R", 0);
  ASSERT_GE(k, 0);
  EXPECT_EQ(mx_rows(k), 2);
  EXPECT_EQ(mx_cols(k), 1);
  EXPECT_EQ(mx_data(k)[1], 1);
  EXPECT_EQ(mx_data(k)[2], 2);
  // The first row already fails with 1/0. The literals form one column, so the message names
  // column 1 and no row.
  out = run("mexpr(<1,2>/<0,1>,Q)", &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out,
            "Error in command: mexpr(<1,2>/<0,1>,Q)\n"
            "Can't evaluate expression for matrix column 1.\n"
            "Error type: division by zero.\n");
  EXPECT_EQ(mx_find("Q", 0), -1);
  // A missing argument is a syntax error and creates nothing.
  out = run("mmul(A,,B)", &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out,
            "Error in command: mmul(A,,B)\n"
            "Syntax error (or unknown strings in matrix expression).\n");
  EXPECT_EQ(mx_find("B", 0), -1);
}

TEST_F(MatrixTest, Mexpr1EvaluatesPerRunOfEqualRows) {
  run("mdef(G,5,1)=1,1,2,2,2");
  run("mdef(X,5,1)=1,2,3,4,5");
  // G splits the rows into two runs, 1-2 and 3-5. The results of both runs go back to their own
  // rows, so R has all five rows in the order of X.
  run("mexpr1(G,X*10,R)");
  EXPECT_EQ(elems("R"), (std::vector<double>{10, 20, 30, 40, 50}));
  int rc = 0;
  run("mdef(S,2,1)=1,2");
  // S has 2 rows but X has 5, so the runs of S cannot be matched with the rows of X.
  std::string out = run("mexpr1(S,X,R)", &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out, "Error in command: mexpr1(S,X,R)\nError in matrix dimensions.\n");
}

// One command with its expected return code, protocol and contents of A. The contents count for
// failing commands too: entries read before the error stay in A and the rest are zero, while an
// error in the dimensions or an empty data list leaves A absent.
struct NumCase {
  const char* cmd;
  int rc;
  const char* out;
  std::vector<double> values;  // of A afterwards (empty: A absent)
};

TEST_F(MatrixTest, MdefFromNumbers) {
  // In the fifth row the reader takes 1 and then meets a slash, which does not separate entries,
  // so the error is placed at (1,2) and A holds 1, 0, 0, 0. Surplus numbers, as in the fourth row,
  // give just a warning and return code 0.
  const NumCase cases[] = {
      {"mdef(A,2,2)=1,2,3,4", 0, "", {1, 2, 3, 4}},
      {"mdef(A,2,2)=1,2,3", -1, "Error in command: mdef(A,2,2)=1,2,3\nSyntax error in entry (2,2).\n",
       {1, 2, 3, 0}},
      {"mdef(A,2,2)=1,2,,4", -1, "Error in command: mdef(A,2,2)=1,2,,4\nError: can't read entry (2,1).\n",
       {1, 2, 0, 0}},
      {"mdef(A,2,2)=1,2,3,4,5", 0, "Warning: data list contains more than 4 entries.\n", {1, 2, 3, 4}},
      {"mdef(A,2,2)=1/2,3,4,5", -1,
       "Error in command: mdef(A,2,2)=1/2,3,4,5\nSyntax error in entry (1,2).\n", {1, 0, 0, 0}},
      {"mdef(A,1,3)=-1.5e2,.25,+7", 0, "", {-150, 0.25, 7}},
      {"mdef(A)=1,2", -1, "Error in command: mdef(A)=1,2\nError: no data matrix.\n", {}},
      {"mdef(A,0,2)=1,2", -1, "Error in command: mdef(A,0,2)=1,2\n"
       "Syntax error (or unknown strings in matrix expression).\n", {}},
      {"mdef(A,2,2)=", -1, "Error in command: mdef(A,2,2)=\n"
       "Syntax error (or unknown strings in matrix expression).\n", {}},
      {"mdef(A,2,2)", 0, "", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Without emptying the table, the A of the previous case would still be there when a case
    // expects it to be absent.
    mx_tabfree();
    int rc = 0;
    EXPECT_EQ(run(c.cmd, &rc), c.out) << c.cmd;
    EXPECT_EQ(rc, c.rc) << c.cmd;
    EXPECT_EQ(elems("A"), c.values) << c.cmd;
  }
}

TEST_F(MatrixTest, MdefcMdefiMsetv) {
  int rc = 0;
  // The dimension 3.9 is cut to 3, not rounded to 4: E is 2 x 3 with six elements.
  run("mdefc(2,3.9,7,E)", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(elems("E"), (std::vector<double>{7, 7, 7, 7, 7, 7}));
  // A unit matrix need not be square: rows (1,0), (0,1) and (0,0).
  run("mdefi(3,2,F)", &rc);
  EXPECT_EQ(elems("F"), (std::vector<double>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(run("mdefi(0,2,F)", &rc), "Error in command: mdefi(0,2,F)\nError in matrix dimensions.\n");
  EXPECT_EQ(run("mdefc(E,1,1,G)", &rc),
            "Error in command: mdefc(E,1,1,G)\nError: scalar expression(s) required.\n");
  run("mdef(N,1,1)=2");
  // An index may itself be an expression. N is 2, so this sets F(2,1), the third element by rows;
  // F(3,2) below is the sixth.
  run("msetv(5,F(N,1))", &rc);
  EXPECT_EQ(rc, 0);
  run("msetv(-1,F(3,2))", &rc);
  EXPECT_EQ(elems("F"), (std::vector<double>{1, 0, 5, 1, 0, -1}));
  EXPECT_EQ(run("msetv(5,F(2,3))", &rc), "Error in command: msetv(5,F(2,3))\nError: in matrix indices.\n");
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(run("msetv(5,Z(1,1))", &rc), "Error in command: msetv(5,Z(1,1))\nZ not defined.\n");
}

TEST_F(MatrixTest, LocalMatricesBelongToTheirMacroLevel) {
  run("mdef(A,1,1)=1");
  mac_level = 1;
  // The argument text is passed as it stands behind the opening bracket of local(, closing bracket
  // included.
  ASSERT_EQ(local("A,B)"), 0);
  EXPECT_EQ(mx_islocal("A"), 1);
  EXPECT_EQ(mx_islocal("C"), 0);
  // The global A is invisible here.
  EXPECT_EQ(mx_find("A", 0), -1);
  // A was declared local and goes to level 1; C was not, so it becomes a global matrix with owner
  // 0 although it is created at level 1.
  run("mexpr(2,A)");
  run("mexpr(3,C)");
  int la = mx_find("A", 0);
  ASSERT_GE(la, 0);
  EXPECT_EQ(mx_owner(la), 1);
  EXPECT_EQ(mx_owner(mx_find("C", 0)), 0);
  // The call takes no level, so it comes before mac_level drops to 0. Afterwards the global A is
  // visible again with its old value 1, and C survives with 3.
  mx_freelocal();
  mac_level = 0;
  EXPECT_EQ(elems("A"), std::vector<double>{1});
  EXPECT_EQ(elems("C"), std::vector<double>{3});
  EXPECT_EQ(mx_islocal("A"), 0);
  // At level 0 local( does nothing; at maxmat or above it fails.
  EXPECT_EQ(local("A"), 0);
  EXPECT_EQ(mx_islocal("A"), 0);
  mac_level = maxmat;
  testing::internal::CaptureStdout();
  EXPECT_EQ(local("A"), -1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Error: local( not possible at macro level " + std::to_string(maxmat) + ".\n");
}

TEST_F(MatrixTest, FilesReadWholeLinesAndPrintAppends) {
  // A first line longer than any fixed buffer: 3000 numbers.
  {
    // The block closes the stream at its end, so the data are written out before mdeff( opens the
    // file.
    std::ofstream f("mx_unit_in.txt");
    f << "# comment\n\n";
    // The two lines use different separators, semicolon with tab and comma with blank, and each
    // pair must count as one separator. The comment and the empty line above must not count as
    // rows.
    for (int j = 1; j <= 3000; j++) f << j << (j < 3000 ? ";\t" : "\n");
    for (int j = 1; j <= 3000; j++) f << -j << (j < 3000 ? ", " : "\n");
  }
  int rc = 0;
  run("mdeff(L)=mx_unit_in.txt", &rc);
  EXPECT_EQ(rc, 0);
  int k = mx_find("L", 0);
  ASSERT_GE(k, 0);
  EXPECT_EQ(mx_rows(k), 2);
  EXPECT_EQ(mx_cols(k), 3000);
  EXPECT_EQ(mx_data(k)[3000], 3000);
  EXPECT_EQ(mx_data(k)[6000], -3000);
  // mdef( with a file: fewer lines than rows leaves zeros and warns.
  std::string out = run("mdef(M,3,2)=mx_unit_in.txt", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "Warning: mx_unit_in.txt contains only 2 data records.\n");
  // The file has 3000 columns but M has two, so the first two numbers of each line are used and
  // the rest ignored.
  EXPECT_EQ(elems("M"), (std::vector<double>{1, 2, -1, -2, 0, 0}));
  {
    std::ofstream f("mx_unit_short.txt");
    // The first line sets the number of columns to 4; the second has 3 numbers, so the read fails
    // at (2,4).
    f << "1 2 3 4\n5 6 7\n";
  }
  out = run("mdeff(S)=mx_unit_short.txt", &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out, "Error in command: mdeff(S)=mx_unit_short.txt\nError: can't read entry (2,4).\n");
  out = run("mdeff(S)=mx_unit_none.txt", &rc);
  EXPECT_EQ(out, "Error in command: mdeff(S)=mx_unit_none.txt\nError: can't open data file: mx_unit_none.txt\n");

  run("mdef(P,1,2)=1.5,2");
  run("mpr(P,Result)=mx_unit_out.txt", &rc);
  EXPECT_EQ(rc, 0);
  run("mpra(P*2)=mx_unit_out.txt", &rc);
  std::ifstream in("mx_unit_out.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  // The title line comes from the second argument of mpr(; mpra( was given none and adds its row
  // behind the existing text. Elements are 12 wide with 4 decimals, each followed by a blank.
  EXPECT_EQ(ss.str(), "Result\n      1.5000       2.0000 \n      3.0000       4.0000 \n");
  std::remove("mx_unit_in.txt");
  std::remove("mx_unit_short.txt");
  std::remove("mx_unit_out.txt");
}

TEST_F(MatrixTest, ResultMatricesAndTheirReport) {
  std::snprintf(par.mppar, sizeof par.mppar, "%s", "B");
  par.mppar_set = 1;
  std::snprintf(par.mplog, sizeof par.mplog, "%s", "L");
  par.mplog_set = 1;
  // Element 0 is a filler, since the values are taken from index 1.
  double x[4] = {0, 1.5, 2.5, 3.5};
  EXPECT_EQ(mp_putpar(3, x), 0);
  EXPECT_EQ(mp_putlog(-12.5), 0);
  EXPECT_EQ(mp_putcov(2, x), 0);  // not requested: nothing happens
  EXPECT_EQ(elems("B"), (std::vector<double>{1.5, 2.5, 3.5}));
  EXPECT_EQ(elems("L"), std::vector<double>{-12.5});
  EXPECT_STREQ(mx_getdef(mx_find("B", 0)), "mppar");
  testing::internal::CaptureStdout();
  mp_report();
  // The report has its own order: mplog comes before mppar although B was filled first.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Created matrix (mplog ): L [1,1]\nCreated matrix (mppar ): B [3,1]\n\n");
  // Freeing a result matrix forgets its slot.
  run("mfree(B)");
  EXPECT_EQ(mppar_slot, -1);
  // The gradient matrix remembers its shape until it is freed.
  std::snprintf(par.mpgrad, sizeof par.mpgrad, "%s", "G");
  // The first argument, 4, selects the gradient matrix, as its definition text below confirms; 3
  // and 5 are its rows and columns.
  ASSERT_EQ(mp_create(4, 3, 5), 0);
  EXPECT_EQ(mpgrad_rows, 3);
  EXPECT_EQ(mpgrad_cols, 5);
  EXPECT_STREQ(mx_getdef(mpgrad_slot), "mpgrad");
  run("mfree(G)");
  EXPECT_EQ(mpgrad_slot, -1);
  EXPECT_EQ(mpgrad_rows, 0);
  EXPECT_EQ(mpgrad_cols, 0);
  // A full table: the request fails, the report says so, and the fill
  // routine does not try again.
  mx_tabfree();
  // The table was emptied first, so exactly maxmat matrices fit, and no L is left that could be
  // replaced without a new slot.
  for (int k = 0; k < maxmat; k++) ASSERT_GE(mx_create(("M" + std::to_string(k)).c_str(), 1, 1), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(mp_putlog(1.0), -1);
  EXPECT_EQ(par.mplog_set, -1);
  // The failure set mplog_set to -1, so this call returns 0 without a new attempt and the error
  // message appears once in the output.
  EXPECT_EQ(mp_putlog(1.0), 0);
  mp_report();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Error: already allocated max number (" + std::to_string(maxmat) +
                     ") of matrices.\nCould not create matrix (mplog ): L\n\n");
  // par outlives the fixture; requests or names left here would reach later tests.
  par.mppar_set = par.mplog_set = 0;
  par.mppar[0] = par.mplog[0] = par.mpgrad[0] = '\0';
}

}  // namespace
