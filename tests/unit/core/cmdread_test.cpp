// The command-file reader: physical lines are read whole however long they
// are, and a read error of the file is told apart from its end.
#include <gtest/gtest.h>
#include "core/cmd.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A stream that yields its text and then fails with EIO.
struct FailingSource {
  std::string text;
  std::size_t pos = 0;
};

ssize_t failing_read(void* cookie, char* buf, std::size_t size) {
  auto* s = static_cast<FailingSource*>(cookie);
  if (s->pos >= s->text.size()) {
    errno = EIO;
    return -1;
  }
  std::size_t n = std::min(size, s->text.size() - s->pos);
  std::memcpy(buf, s->text.data() + s->pos, n);
  s->pos += n;
  return static_cast<ssize_t>(n);
}

struct ReaderFixture : testing::Test {
  std::vector<char> buf;
  char* saved_buf = nullptr;
  int saved_len = 0;
  void SetUp() override {
    saved_buf = cmdbuf;
    saved_len = cblen;
    cblen = 1000;
    buf.assign(static_cast<std::size_t>(cblen), '\0');
    cmdbuf = buf.data();
  }
  void TearDown() override {
    cmdbuf = saved_buf;
    cblen = saved_len;
    cf_stack[0] = nullptr;
  }
  // The results and texts of cf_readcmd over the stream up to its end.
  std::vector<std::string> read_all(std::FILE* fp) {
    cf_stack[0] = fp;
    std::vector<std::string> got;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 20; i++) {
      int r = cf_readcmd(0);
      got.push_back(std::to_string(r) + ":" + (r == 1 ? cmdbuf : ""));
      if (r != 1 && r != 2) break;
    }
    testing::internal::GetCapturedStdout();
    std::fclose(fp);
    return got;
  }
};

TEST_F(ReaderFixture, ReadErrorPartWayIsNotTheEndOfTheFile) {
  FailingSource src{"print(a);\nprint(b", 0};
  cookie_io_functions_t io{failing_read, nullptr, nullptr, nullptr};
  std::FILE* fp = fopencookie(&src, "r", io);
  ASSERT_NE(fp, nullptr);
  std::vector<std::string> want = {"1:print(a)", "-3:"};
  EXPECT_EQ(read_all(fp), want);
}

TEST_F(ReaderFixture, LongLinesAreReadWhole) {
  // Each line is longer than the buffer; only what is kept must fit.
  std::string text = "#" + std::string(5000, 'C') + "$\"touch X\";\n" +
                     "print(a);" + std::string(5000, ' ') + "print(b);\n" +
                     "print(c);#" + std::string(5000, ';') + "\n" +
                     std::string(3000, ' ') + "print(d)" + std::string(3000, '\t') + ";\n" +
                     "print(" + std::string(2000, 'x') + ");\n" + "print(never);\n";
  std::FILE* fp = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(fp, nullptr);
  std::vector<std::string> want = {"1:print(a)", "1:print(c)", "1:print(d)", "-1:"};
  EXPECT_EQ(read_all(fp), want);
}

}  // namespace
