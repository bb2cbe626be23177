// Message printers, error table and memory accounting.
#include <gtest/gtest.h>
#include "core/mem.h"
#include "core/msg.h"
#include "core/scan.h"
#include "../unit_state.h"
#include <cstring>
#include <string>

namespace {

// Checks the message printers by comparing captured text, and the memory books by comparing
// mem_current with its value at the start of a test. Much of what is tested hangs on globals such
// as silent, run_error and numprob, so tests that change them put them back or clear them. The
// plain function pointer takes lambdas without captures, and also numprob_report itself.
std::string capture(void (*fn)()) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

// The table runs from -1 to -44; the next code down, zero and positive codes get the fallback
// text.
TEST(ErrCode, TableEndsAndOutsideCodes) {
  struct { int code; const char* text; } cases[] = {
      {-1, "Syntax error."},
      {-2, "Insufficient memory."},
      {-18, "Error: no data matrix (command ignored)."},
      {-37, "Error: reached max level of command files."},
      {-43, "Error: exceeded max length of command buffer."},
      {-44, "Error: in reading value labels."},
      {-45, "Undefined error."},
      {0, "Undefined error."},
      {3, "Undefined error."},
  };
  for (auto& c : cases) EXPECT_STREQ(err_text(c.code), c.text) << c.code;
}

// The run's error mark: set by error messages (silenced ones too), not by
// a table heading "Error", a count of "Errors" or a name that begins so.
TEST(RunError, ErrorMessagesMarkTheRun) {
  // With msg_print, an error text passed through a bare "%s" marks the run, but the same kind of
  // text through "%s " does not. With out_direct, an error text passed as an argument leaves no
  // mark.
  struct { void (*print)(); bool marks; } cases[] = {
      {[] { msg_print("Error: can't open: %s\n", "x"); }, true},
      {[] { msg_print("\nError in function evaluation.\n"); }, true},
      {[] { msg_print("Syntax error (%d): %s\n", 3, "x"); }, true},
      {[] { msg_print("%s", "Error: need tab parameter for time axis.\n"); }, true},
      {[] { out_direct("Error: can't find help file: %s.\n", "nuq.hlp"); }, true},
      {[] { err_report(ERR_NOMEM, 1); }, true},
      {[] { err_open(-1, "x", 1); }, true},
      {[] { msg_print("Error"); }, false},
      {[] { msg_print("Errors in evaluating type 5 variables: %d\n", 0); }, false},
      {[] { msg_print("%s", "Errors"); }, false},
      {[] { msg_print("%s ", "Error: x"); }, false},
      {[] { msg_print("Warning: %s\n", "Error"); }, false},
      {[] { out_direct("%s\n", "Error: a help entry that shows a message"); }, false},
  };
  const int saved = silent;
  int k = 0;
  for (auto& c : cases) {
    // Level 3 silences the printers, and the mark must come out the same as at level 0.
    for (int s : {0, 3}) {
      // Cleared before each print, or the mark of an earlier case would count for this one.
      run_error = 0;
      silent = s;
      testing::internal::CaptureStdout();
      c.print();
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(run_error != 0, c.marks) << "case " << k << " silent " << s;
    }
    k++;
  }
  silent = saved;
  run_error = 0;
}

TEST(ErrCode, NewlinesAndSilence) {
  EXPECT_EQ(capture([] { err_report(-2, 0); }), "Insufficient memory.");
  EXPECT_EQ(capture([] { err_report(-45, 1); }), "Undefined error.\n");
  EXPECT_EQ(capture([] { warn_report(-3, 2); }), "Warning: varlist contains type 5 variables.\n\n");
  EXPECT_EQ(capture([] { warn_report(7, 0); }), "Warning: Warning ...");
  EXPECT_EQ(capture([] { msg_written(2, "c.dat", 1); }), "Covariance matrix written to: c.dat\n");
  EXPECT_EQ(capture([] { err_open(-1, "x.cf", 1); }), "Error: can't open: x.cf\n");
  // level restores silent when the test ends, which also covers the direct assignments below.
  Keep<int> level(silent, 1);
  EXPECT_EQ(capture([] { err_report(-1, 1); msg_trace("t"); }), "");
  silent = -1;
  EXPECT_EQ(capture([] { msg_trace("t%d", 1); }), "t1");
  silent = 2;
  EXPECT_EQ(capture([] { msg_print("x"); msg_trace("t"); }), "x");
}

TEST(NumProb, ReportLinesAndFlagsWithoutLine) {
  numprob_clear();
  numprob[3] = 1;
  // Flag 3 has no line of its own, so only the heading and the blank line appear.
  EXPECT_EQ(capture(numprob_report), "Numerical problems.\n\n");
  numprob[3] = 0;
  numprob[1] = 1;
  numprob[10] = 1;
  EXPECT_EQ(capture(numprob_report),
            "Numerical problems.\n  1 : overflow/underflow in exp() or log().\n"
            " 10 : integration not always achieved required accuracy.\n\n");
  numprob_clear();
  EXPECT_EQ(capture(numprob_report), "");
}

TEST(Progress, LinesEvery1000AndLast) {
  testing::internal::CaptureStderr();
  // Only 1000 and 2000 print here; 2500 appears through the extra call, whose second argument of 1
  // marks the last record and adds the newline.
  for (long n = 1; n <= 2500; n++) prog_records(n, 0, 0);
  prog_records(2500, 1, 0);
  std::string s = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s, "Read records:    1000     \rRead records:    2000     \rRead records:    2500     \r\n");
}

TEST(WorkArrays, BookingOfReallocationAndFreeAll) {
  std::int64_t base = mem_current;
  ASSERT_EQ(wk_d1_alloc(100), 0);
  EXPECT_EQ(mem_current - base, 800);
  // The new array replaces the old one: 50 doubles book 400 bytes, not 800 + 400.
  ASSERT_EQ(wk_d1_alloc(50), 0);
  EXPECT_EQ(mem_current - base, 400);
  EXPECT_EQ(wk_i3_alloc(0), 0);
  ASSERT_EQ(wk_s2_alloc(3), 0);
  ASSERT_EQ(wk_p_alloc(4), 0);
  EXPECT_EQ(wk_p[3], nullptr);
  EXPECT_EQ(wk_d1[49], 0.0);
  wk_freeall();
  EXPECT_EQ(mem_current, base);
  EXPECT_EQ(wk_totalcount(), 0);
}

TEST(BookedVec, BooksCapacityAndBalances) {
  std::int64_t base = mem_current;
  {
    BookedVec<double> v;
    ASSERT_TRUE(v.resize(10));
    EXPECT_GE(mem_current - base, 80);
    for (int i = 0; i < 100; i++) v.push_back(i);
    // The booking follows the capacity, not the 110 elements in use, so spare room is counted too.
    EXPECT_EQ(mem_current - base, static_cast<std::int64_t>(v.raw().capacity() * 8));
  }
  EXPECT_EQ(mem_current, base);
}

TEST(Scan, SkipGroupNestsAllKinds) {
  // stop is the offset just past the closing bracket. In (a[b)c]d)e the first round bracket closes
  // the group at 5 despite the open square one; an unclosed group stops at the end of the text,
  // and text without a leading bracket at 0.
  struct { const char* text; int stop; } cases[] = {
      {"(a(b)c)x", 7}, {"(a[b)c]d)e", 5}, {"(a[b]c)d", 7}, {"(a", 2}, {"<x(y)>z", 6}, {"abc", 0}, {"{a}", 3},
  };
  for (auto& c : cases) EXPECT_EQ(skip_group(c.text) - c.text, c.stop) << c.text;
}

}  // namespace
