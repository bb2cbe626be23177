// Loops, conditionals and macros run through the executor: the limits of
// the loop, if and macro layers, the shared macro argument table, the
// books after loops and calls, and command sequences whose structure
// changes between passes.
#include <gtest/gtest.h>
#include "core/cmd.h"
#include "core/control.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "expr/compile.h"
#include "matrix/mxtab.h"
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class ControlTest : public testing::Test {
 protected:
  void SetUp() override {
    mach(0);
    if (ex_cap == 0) ex_alloc(10000, 1);
    if (maxmat < 1) maxmat = 200;
    mx_tabinit();
    saved_buf_ = cmdbuf;
    saved_len_ = cblen;
    saved_ierr_ = ierr;
    saved_silent_ = silent;
    cblen = 20000;
    buf_.assign(static_cast<std::size_t>(cblen), '\0');
    cmdbuf = buf_.data();
    silent = 0;
    ierr = 1;
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    rep_dropall();
    brk_flag = 0;
    iflev = -1;
    macroclear();
    mx_tabfree();
    testing::internal::GetCapturedStdout();
    silent = saved_silent_;
    ierr = saved_ierr_;
    cblen = saved_len_;
    cmdbuf = saved_buf_;
  }
  // Runs the commands one by one; returns their protocol.
  std::string run(const std::vector<std::string>& cmds) {
    testing::internal::CaptureStdout();
    for (const std::string& c : cmds) cmd_exec(c.c_str());
    return testing::internal::GetCapturedStdout();
  }
  double value(const char* name) {
    int k = mx_find(name, 0);
    return k < 0 ? -1e300 : mx_data(k)[1];
  }
  std::vector<char> buf_;
  char* saved_buf_ = nullptr;
  int saved_len_ = 0;
  int saved_ierr_ = 0;
  int saved_silent_ = 0;
};

const std::string kLimit = "Error: exceeded max number of commands in loop.\n";

TEST_F(ControlTest, ABodyOfAThousandCommandsReplaysAndOneMoreFails) {
  std::vector<std::string> cmds = {"repeat(n=2)"};
  for (int i = 0; i < 999; i++) cmds.push_back("silent=0");
  cmds.push_back("print(x)");
  cmds.push_back("endrepeat");
  EXPECT_EQ(run(cmds), "x\nx\n");
  EXPECT_EQ(replev, -1);

  cmds.assign(1, "repeat(n=2)");
  for (int i = 0; i < 1000; i++) cmds.push_back("silent=0");
  cmds.push_back("print(y)");
  std::string out = run(cmds);
  EXPECT_EQ(out, kLimit);
  EXPECT_EQ(replev, -1);  // the failing record dropped the loop
}

TEST_F(ControlTest, HundredLoopLevelsAndHundredIfLevels) {
  std::vector<std::string> cmds(100, "repeat(n=1)");
  EXPECT_EQ(run(cmds), "");
  EXPECT_EQ(replev, 99);
  EXPECT_EQ(run({"repeat(n=1)"}),
            "Error: exceeded maximal level of loops.\n" + std::string(76, '-') + "\n");
  EXPECT_EQ(replev, -1);

  cmds.assign(100, "if(1)");
  EXPECT_EQ(run(cmds), "");
  EXPECT_EQ(iflev, 99);
  EXPECT_EQ(run({"if(1)"}), "Error: exceeded maximal if levels.\n\n");
  EXPECT_EQ(iflev, 99);
  cmds.assign(100, "endif");
  EXPECT_EQ(run(cmds), "");
  EXPECT_EQ(iflev, -1);
}

TEST_F(ControlTest, LoopsAndMacrosLeaveTheBooksBalanced) {
  std::int64_t before = mem_current;
  run({"macrodef(M)={print($1);mexpr($1,R);}", "repeat(n=3,I)", "M=I", "while(lt(R,2))",
       "mexpr(R+1,R)", "endwhile", "endrepeat"});
  EXPECT_EQ(mx_find("I", 0), -1);
  EXPECT_EQ(value("R"), 3.0);
  run({"mfree(R)", "macroclear"});
  EXPECT_EQ(mem_current, before);
}

TEST_F(ControlTest, ReplayedPassesDoNotGrowTheBooks) {
  // mem prints the booked bytes at the same point of every pass, after an
  // inner loop with a counter was recorded, replayed and released.
  std::string out = run({"repeat(n=4)", "repeat(n=3,J)", "mexpr(J,K)", "endrepeat", "mem",
                         "endrepeat"});
  std::vector<std::string> lines;
  for (std::size_t p = 0, e; (e = out.find('\n', p)) != std::string::npos; p = e + 1)
    lines.push_back(out.substr(p, out.find(" (", p) - p));
  ASSERT_EQ(lines.size(), 4u) << out;
  for (const std::string& l : lines) EXPECT_EQ(l, lines[0]);
}

TEST_F(ControlTest, ReplayOfAHundredThousandPassesIsFast) {
  auto t0 = std::chrono::steady_clock::now();
  std::string out = run({"repeat(n=100000,I)", "silent=0", "silent=0", "silent=0", "endrepeat"});
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(out, "");
  // Release builds take about 0.1 s; the bound leaves room for sanitizers.
  EXPECT_LT(s, 5.0);
}

TEST_F(ControlTest, InnerCallsTakeTheSharedArgumentsOfTheirCaller) {
  // B sets $1 of the shared table and releases it, so A's $1 is absent
  // after the call while its $2 stays.
  std::string out = run({"macrodef(B)={print(b$1);}", "macrodef(A)={B=inner;print(<$1$2>);}",
                         "A=x,y"});
  EXPECT_NE(out.find("binner\n<y>\n"), std::string::npos) << out;
}

TEST_F(ControlTest, MacroCallLimits) {
  run({"macrodef(M)={print($1);}"});
  std::string call = "M=";
  for (int i = 0; i < 101; i++) call += i ? ",a" : "a";
  EXPECT_EQ(run({call}), "Error: exceeded maximal number of macro arguments.\n");
  EXPECT_EQ(mac_level, 0);

  // A body command that would not fit into the buffer is refused.
  cblen = 1000;
  EXPECT_EQ(run({"M=" + std::string(985, 'z')}),
            "Error: exceeded max length of command buffer.\n");
  EXPECT_EQ(run({"M=" + std::string(970, 'z')}), std::string(970, 'z') + "\n");
}

TEST_F(ControlTest, LocalMatricesEndWithTheirMacroLevel) {
  run({"mexpr(5,A)", "macrodef(L)={local(A);mexpr(1,A);mexpr(A+1,G);}", "L"});
  EXPECT_EQ(value("A"), 5.0);
  EXPECT_EQ(value("G"), 2.0);
  EXPECT_EQ(mac_level, 0);
  EXPECT_EQ(currmac, -1);
}

TEST_F(ControlTest, ACounterTheUserReplacedIsLeftAlone) {
  // After mfree(I) the slot of I holds Z: it is neither counted nor freed.
  run({"repeat(n=3,I)", "mfree(I)", "mexpr(7,Z)", "endrepeat"});
  EXPECT_EQ(value("Z"), 7.0);
  EXPECT_EQ(mx_find("I", 0), -1);
}

TEST_F(ControlTest, AFalseWhileBodyIsRecordedByTheOuterLoop) {
  // The while is false in the first pass and true in the second, where its
  // body must run.
  EXPECT_EQ(run({"repeat(n=2,I)", "while(eq(I,2))", "print(w)", "break", "endwhile",
                 "endrepeat"}),
            "w\n");
}

TEST_F(ControlTest, AnEndSkippedInOnePassAndRunInTheNextIsAnError) {
  std::string out = run({"repeat(n=2,I)", "repeat(n=2)", "if(eq(I,1))", "endrepeat", "endif",
                         "endrepeat", "print(next)"});
  EXPECT_NE(out.find("Error: unbalanced end\n"), std::string::npos) << out;
  EXPECT_NE(out.find("next\n"), std::string::npos);
  EXPECT_EQ(replev, -1);
}

TEST_F(ControlTest, TheLevelsOwnEndIsNotRecorded) {
  run({"repeat(n=2)", "print(a)"});
  ASSERT_EQ(rep_ncmd(0), 1);
  EXPECT_STREQ(rep_cmd(0, 0), "print(a)");
  EXPECT_EQ(run({"endrepeat"}), "a\n");
}

TEST_F(ControlTest, DeletingTheMacrosInsideABodyIsSafe) {
  std::string out = run({"macrodef(K)={macroclear;print(b);}", "K", "K"});
  EXPECT_NE(out.find("Deleted 1 macro definition(s)."), std::string::npos) << out;
  EXPECT_NE(out.find("\nb\nUnknown command: K\n"), std::string::npos) << out;
  EXPECT_EQ(mac_n, 0);
}

}  // namespace
