// Matrix and value writers: screen output (captured stdout), files written
// and appended, the open and write errors, and the stream layouts.
#include <gtest/gtest.h>
#include "core/matwrite.h"
#include "core/msg.h"
#include "../unit_state.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string capture(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What a stream writer puts into a stream.
std::string streamed(const std::function<int(std::FILE*)>& fn, int want_rc = 0) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* fp = open_memstream(&buf, &len);
  EXPECT_EQ(fn(fp), want_rc);
  std::fclose(fp);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

// The 2 x 2 matrix (1 2 / 3 4) and its companion (5 6 / 7 8), 1-based.
const double A[] = {0, 1, 2, 3, 4};
const double B[] = {0, 5, 6, 7, 8};

TEST(PrtLabval, PadsLabelToWidth) {
  EXPECT_EQ(capture([] { prt_labval("Deviance", 12, "%8.4f ", 1.5); }), "Deviance      1.5000 \n");
  // A label as long as the width keeps its one blank.
  EXPECT_EQ(capture([] { prt_labval("Pearson statistic", 10, "%lg", 2.0); }), "Pearson statistic 2\n");
  EXPECT_EQ(capture([] { prt_labval("100%s", 0, "%lg", 3.0); }), "100%s 3\n");
  {
    Keep<int> quiet(silent, 1);
    EXPECT_EQ(capture([] { prt_labval("x", 5, "%lg", 1.0); }), "");
  }
}

TEST(MatWrite, ScreenModes) {
  struct { int mode; const double* b; const char* header; const char* want; } cases[] = {
      {0, nullptr, nullptr, "1 2 \n3 4 \n"},
      {0, B, "", "1 2 \n3 4 \n"},
      {0, nullptr, "Heading 50%", "Heading 50%\n1 2 \n3 4 \n"},
      {1, B, nullptr, "1 5 2 6 \n3 7 4 8 \n"},
      {2, B, nullptr, "[1 5 ] [2 6 ] \n[3 7 ] [4 8 ] \n"},
      {2, nullptr, nullptr, "1 2 \n3 4 \n"},  // no companion: A alone
  };
  for (auto& c : cases) {
    std::string out = capture([&] { EXPECT_EQ(mat_write(2, 2, A, c.mode, c.b, "%lg ", nullptr, c.header, 0), 0); });
    EXPECT_EQ(out, c.want) << c.mode;
  }
  EXPECT_EQ(capture([] { mat_write(1, 2, A, 0, nullptr, "%8.3f ", "", nullptr, 0); }),
            "   1.000    2.000 \n");
}

TEST(MatWrite, FileWriteAppendAndErrors) {
  auto dir = std::filesystem::temp_directory_path() / ("nuq_matwrite_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "m.dat").string();

  std::string out = capture([&] {
    EXPECT_EQ(mat_write(2, 2, A, 0, nullptr, "%lg ", path.c_str(), "# A", 0), 0);
    EXPECT_EQ(mat_write(1, 2, B, 0, nullptr, "%lg ", path.c_str(), nullptr, 1), 0);
  });
  EXPECT_EQ(out, "") << "file output leaked to the screen";
  EXPECT_EQ(slurp(path), "# A\n1 2 \n3 4 \n5 6 \n");
  // Writing without append starts the file afresh.
  EXPECT_EQ(mat_write(1, 1, A, 0, nullptr, "%lg ", path.c_str(), nullptr, 0), 0);
  EXPECT_EQ(slurp(path), "1 \n");

  std::string bad = (dir / "no_such_dir" / "m.dat").string();
  EXPECT_EQ(capture([&] { EXPECT_EQ(mat_write(1, 1, A, 0, nullptr, "%lg ", bad.c_str(), nullptr, 0), -1); }),
            "Error: can't open output file: " + bad + "\n");
  EXPECT_EQ(capture([&] { EXPECT_EQ(mat_write(1, 1, A, 0, nullptr, "%lg ", bad.c_str(), nullptr, 1), -1); }),
            "Error: can't append to output file: " + bad + "\n");
  // A device that takes no data: the lost output is an error, not success.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(capture([] { EXPECT_EQ(mat_write(2, 2, A, 0, nullptr, "%lg ", "/dev/full", nullptr, 0), -1); }),
              "Error: can't write output file: /dev/full\n");
  }
  std::filesystem::remove_all(dir);
}

TEST(FmatWrite, StreamLayouts) {
  const float F[] = {0, 1.5f, 2.25f, 3, 4};
  EXPECT_EQ(streamed([&](std::FILE* fp) { return fmat_writef(2, 2, F, "%lg ", fp); }), "1.5 2.25 \n3 4 \n");
  // Rows of stride 3, first two columns of each (A[3i + j]).
  const double S[] = {0, 1, 2, 9, 4, 5, 9, 7, 8, 9};
  EXPECT_EQ(streamed([&](std::FILE* fp) { return fmat_write(3, 3, 2, S, fp, "%lg "); }),
            "1 2 \n4 5 \n7 8 \n");
  const double C[] = {0, 9, 8, 7};
  EXPECT_EQ(streamed([&](std::FILE* fp) { return fmat_write2(A, C, 2, 2, 1, fp, "%lg "); }), "1 2 9 \n3 4 8 \n");

  // Packed lower triangle of the 3 x 3 matrix
  //   1 2 4
  //   2 3 5
  //   4 5 6
  const double P[] = {0, 1, 2, 3, 4, 5, 6};
  struct { int layout; const char* want; } cases[] = {
      {1, "1 2 4 \n2 3 5 \n4 5 6 \n"},
      {2, "2 \n4 \n5 \n"},
      {3, "1 \n2 \n3 \n4 \n5 \n6 \n"},
      {4, "1 \n2 \n4 \n2 \n3 \n5 \n4 \n5 \n6 \n"},
      {0, "1 \n2 3 \n4 5 6 \n"},
      {7, "1 \n2 3 \n4 5 6 \n"},
  };
  for (auto& c : cases)
    EXPECT_EQ(streamed([&](std::FILE* fp) { return fsym_write(fp, c.layout, "%lg ", 3, P); }), c.want) << c.layout;

  // stdout goes through the message printer and so obeys the silent level.
  EXPECT_EQ(capture([&] { fsym_write(stdout, 0, "%lg ", 2, P); }), "1 \n2 3 \n");
  {
    Keep<int> quiet(silent, 3);
    EXPECT_EQ(capture([&] { fmat_write(1, 3, 2, S, stdout, "%lg "); }), "");
  }

  // A stream that fails reports it.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full) {
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(fmat_write(3, 3, 2, S, full, "%lg "), -1);
    std::fclose(full);
  }
}

}  // namespace
