// The command echo and its bracket check.
#include <gtest/gtest.h>
#include "core/cmd.h"
#include "core/shared.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs a table of commands through cmd_echo, which takes its command from the shared cmdbuf. A
// bracket fault returns -1, yet the echo is still printed ahead of the error line.
struct EchoCase {
  const char* cmd;
  int mode;
  const char* out;
  int result;
};

TEST(CmdEcho, ModesAndBracketCheck) {
  std::vector<char> buf(1000);
  char* saved = cmdbuf;
  cmdbuf = buf.data();
  // Mode 0 shortens the bracket group, mode 2 also the value after the equals sign, mode 1
  // nothing. In ple(a=[1) the round bracket ends the group although the square one is still open.
  const EchoCase cases[] = {
      {"rate(xa(0,1)=V1,mxit=5)=2", 0, "rate(...)=2\n", 0},
      {"rate(xa(0,1)=V1,mxit=5)=2", 2, "rate(...)=...\n", 0},
      {"rate(xa(0,1)=V1,mxit=5)=2", 1, "rate(xa(0,1)=V1,mxit=5)=2\n", 0},
      {"edef", 0, "edef\n", 0},
      {"psfile=a.ps", 0, "psfile=a.ps\n", 0},
      {"psfile=a.ps", 2, "psfile=...\n", 0},
      {"ple(a=[1)", 0, "ple(...)\n", 0},
      {"ple(a=(1)", 0, "ple\nSyntax error.\n", -1},
      {"ple(a=[1]", 0, "ple\nSyntax error.\n", -1},
      {"ple(a)b", 0, "ple(...)\nSyntax error.\n", -1},
      {"ple(a)=", 0, "ple(...)\nSyntax error.\n", -1},
      {"$echo (x", 1, "$echo (x\nSyntax error.\n", -1},
  };
  for (const auto& c : cases) {
    std::strcpy(cmdbuf, c.cmd);
    testing::internal::CaptureStdout();
    int r = cmd_echo(c.mode);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.out) << c.cmd << " mode " << c.mode;
    EXPECT_EQ(r, c.result) << c.cmd;
  }
  // buf dies with this test, so the shared pointer must not keep its address.
  cmdbuf = saved;
}

}  // namespace
