// Output targets (which file is written, and whether it may be replaced by
// a renamed temporary file) and the bounded line reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include "core/infile.h"
#include "core/mem.h"
#include "core/outfile.h"
#include "data/filetools/filetools.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("nuqfiles_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ / "ro", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
  fs::path dir_;
};

TEST_F(FilesTest, OnlyPlainFilesOfTheirOwnAreReplaced) {
  write("plain.txt", "x");
  write("linked.txt", "x");
  fs::create_hard_link(path("linked.txt"), path("second.txt"));
  fs::create_symlink("plain.txt", path("rel.lnk"));
  fs::create_symlink(path("rel.lnk"), path("abs.lnk"));  // a link to a link
  fs::create_symlink("none.txt", path("dangling.lnk"));
  fs::create_symlink("/dev/null", path("dev.lnk"));
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_directory(path("sub"));
  fs::create_symlink("loop2.lnk", path("loop1.lnk"));
  fs::create_symlink("loop1.lnk", path("loop2.lnk"));
  struct Case {
    std::string name, target;
    bool exists, replace;
  } cases[] = {
      {"new.txt", "new.txt", false, true},
      {"plain.txt", "plain.txt", true, true},
      {"linked.txt", "linked.txt", true, false},
      {"rel.lnk", "plain.txt", true, true},
      {"abs.lnk", "plain.txt", true, true},
      {"dangling.lnk", "none.txt", false, true},
      {"fifo", "fifo", true, false},
      {"sub", "sub", true, false},
      {"loop1.lnk", "loop1.lnk", false, false},
      {"nodir/x.txt", "nodir/x.txt", false, true},
  };
  for (const Case& c : cases) {
    OutTarget t = out_target(path(c.name).c_str());
    EXPECT_EQ(t.path, path(c.target)) << c.name;
    EXPECT_EQ(t.exists, c.exists) << c.name;
    EXPECT_EQ(t.replace, c.replace) << c.name;
  }
  OutTarget d = out_target(path("dev.lnk").c_str());
  EXPECT_EQ(d.path, "/dev/null");
  EXPECT_FALSE(d.replace);
  EXPECT_FALSE(d.regular);
  // The temporary file lies beside the target and has its permissions.
  fs::permissions(path("plain.txt"), fs::perms(0640));
  std::string tmp;
  std::FILE* f = out_tempfile(out_target(path("rel.lnk").c_str()), tmp, "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(fs::path(tmp).parent_path(), dir_);
  EXPECT_EQ(tmp.rfind(path("plain.txt.nuq-"), 0), 0u) << tmp;
  EXPECT_EQ(fs::status(tmp).permissions() & fs::perms::all, fs::perms(0640));
  fs::remove(tmp);
}

// A file this user may not write is not replaced, even in a directory he
// may write.  Run as root, who may write anything, the check runs as
// nobody in a child process.
TEST_F(FilesTest, ProtectedFilesAreNotReplaced) {
  fs::create_directory(path("ro"));
  fs::permissions(path("ro"), fs::perms::all);
  write("ro/ro.txt", "x");
  fs::permissions(path("ro/ro.txt"), fs::perms(0444));
  std::string name = path("ro/ro.txt");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    if (access(path("ro").c_str(), W_OK | X_OK) != 0) _exit(2);  // the directory is out of reach
    OutTarget t = out_target(name.c_str());
    _exit(t.exists && t.regular && !t.replace ? 0 : 1);
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st));
  if (WEXITSTATUS(st) == 2) GTEST_SKIP() << "cannot run as another user";
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

// Lines up to the bound are read whole (NUL bytes included); a longer one
// is refused without reading it to its end.
TEST_F(FilesTest, LinesAreReadWholeUpToTheBound) {
  const std::size_t max = static_cast<std::size_t>(FILE_MAXLINE);
  std::string text = std::string("a\0b\n\nlast", 9) + "\n" + std::string(max, 'x') + "\n" + std::string(max + 1, 'y') + "\nz";
  std::FILE* fp = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(fp, nullptr);
  std::string line;
  EXPECT_EQ(file_getline(fp, line), 1);
  EXPECT_EQ(line, std::string("a\0b", 3));
  EXPECT_EQ(file_getline(fp, line), 1);
  EXPECT_EQ(line, "");
  EXPECT_EQ(file_getline(fp, line), 1);
  EXPECT_EQ(line, "last");
  EXPECT_EQ(file_getline(fp, line), 1);
  EXPECT_EQ(line.size(), max);
  EXPECT_LE(line.capacity(), max + 64);  // grown to the bound, not past it
  EXPECT_EQ(file_getline(fp, line), -2);
  std::fclose(fp);

  // The same bound in the reader of the text-file tools (which keeps the
  // line end).
  fp = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(fp, nullptr);
  BookedVec<char> buf;
  for (int i = 0; i < 3; i++) ASSERT_GT(ft_getline(fp, buf), 0);
  EXPECT_EQ(ft_getline(fp, buf), static_cast<std::int64_t>(max) + 1);
  EXPECT_EQ(ft_getline(fp, buf), -3);
  std::fclose(fp);
  // Without a line end at all, the reader ends at the bound.
  std::FILE* zero = std::fopen("/dev/zero", "r");
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(file_getline(zero, line), -2);
  std::fclose(zero);
}

}  // namespace
