// Help key matching, the index limit, and the pager on a terminal.
#include <gtest/gtest.h>
#include "core/help.h"
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <string>
#include <termios.h>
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

// A help file of one entry of 30 lines in a directory of its own, made the
// current directory while the object lives.
class HelpDir {
 public:
  HelpDir() : dir_(std::filesystem::temp_directory_path() / ("nuq-pager-" + std::to_string(getpid()))), old_(std::filesystem::current_path()) {
    std::filesystem::create_directories(dir_);
    std::ofstream f(dir_ / "nuq.hlp");
    f << "##long\n";
    for (int i = 1; i <= 30; i++) f << "Line " << i << ".\n";
    f.close();
    std::filesystem::current_path(dir_);
  }
  ~HelpDir() {
    hlp_open(0);
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_, old_;
};

// Shows the entry "long" with standard input a terminal that has the keys
// typed in advance, and standard output the terminal too or, with
// out_to_file, a file; returns what reached the terminal and the file.
std::string page_long(const std::string& keys, bool out_to_file, std::string* file_text) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);  // no echo of the keys, no CR added to the output
  tcsetattr(slave, TCSANOW, &raw);
  std::string path = std::filesystem::current_path() / "out.txt";
  int out = out_to_file ? open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : slave;
  std::fflush(stdout);
  int saved_in = dup(0), saved_out = dup(1);
  dup2(slave, 0);
  dup2(out, 1);
  if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return "write failed";
  help("long");
  std::fflush(stdout);
  dup2(saved_in, 0);
  dup2(saved_out, 1);
  close(saved_in);
  close(saved_out);
  std::clearerr(stdin);
  if (out_to_file) close(out);
  close(slave);
  std::string got;
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(master);
  if (file_text) {
    std::ifstream in(path);
    file_text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return got;
}

// Neither in the current directory, nor along PATH, nor beside the program
// (the unit test program has no help file beside it): the command fails.
TEST(Help, MissingFileFails) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("nuq-nohelp-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path old = fs::current_path();
  fs::current_path(dir);
  const char* path = std::getenv("PATH");
  std::string saved = path ? path : "";
  setenv("PATH", "/nonexistent", 1);
  testing::internal::CaptureStdout();
  int rc = help("");
  std::string out = testing::internal::GetCapturedStdout();
  setenv("PATH", saved.c_str(), 1);
  fs::current_path(old);
  fs::remove_all(dir);
  if (fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "nuq.hlp")) GTEST_SKIP();
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(out, "Error: can't find help file: nuq.hlp.\n");
}

TEST(Help, PagerWaitsOnlyAtATerminal) {
  HelpDir dir;
  // On a terminal: 23 lines, Enter shows one more, "q" ends.
  std::string file;
  std::string screen = page_long("\nq\n", false, nullptr);
  EXPECT_NE(screen.find("Line 23."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Line 24."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Line 25."), std::string::npos) << screen;
  // Output into a file: the whole entry; a pager would have stopped at the
  // "q" waiting on the terminal.
  screen = page_long("q\n", true, &file);
  EXPECT_EQ(screen, "");
  EXPECT_NE(file.find("Line 29.\nLine 30.\n"), std::string::npos) << file;
}

}  // namespace
