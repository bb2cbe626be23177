// Help key matching and the index limit.
#include <gtest/gtest.h>
#include "core/help.h"
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

TEST(Help, WildcardMatchesWholeKey) {
  struct { const char* pattern; const char* key; int match; } cases[] = {
      {"dat?", "data", 1},  {"dat?", "date", 1},  {"dat?", "datas", 0}, {"da*", "da", 1},
      {"da*", "data matrix", 1}, {"*x", "matrix", 1}, {"m*t*x", "matrix", 1}, {"m*z", "matrix", 0},
      {"data", "data", 1},  {"data", "dat", 0},   {"", "", 1},          {"*", "", 1},
  };
  for (auto& c : cases) EXPECT_EQ(hlp_wild(c.pattern, c.key), c.match) << c.pattern << " " << c.key;
}

TEST(Help, KeyNormalisation) {
  struct { const char* in; const char* out; } cases[] = {
      {"  DATA   Matrix \r\n", "data matrix"}, {"help", "help"}, {"   ", ""}, {"A  B\nC", "a b"},
  };
  for (auto& c : cases) {
    std::string s(c.in);
    hlp_normkey(s.data());
    EXPECT_STREQ(s.c_str(), c.out);
  }
}

TEST(Help, IndexKeepsFirst2000Keys) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("nuq-help-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    std::FILE* f = std::fopen((dir / "nuq.hlp").c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (int i = 1; i <= 2001; i++) std::fprintf(f, "##key%d\ntext %d\n", i, i);
    std::fclose(f);
  }
  fs::path old = fs::current_path();
  fs::current_path(dir);
  testing::internal::CaptureStdout();
  EXPECT_EQ(help("key2000"), 0);
  EXPECT_EQ(help("key2001"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  hlp_open(0);
  fs::current_path(old);
  fs::remove_all(dir);
  EXPECT_NE(out.find("Warning: exceeded max number of doc key words (2000).\n"), std::string::npos);
  EXPECT_NE(out.find("Initialization of help, found 2000 key words.\n"), std::string::npos);
  EXPECT_NE(out.find("text 2000\n"), std::string::npos);
  EXPECT_NE(out.find("No matching entry for: key2001\n"), std::string::npos);
}

}  // namespace
