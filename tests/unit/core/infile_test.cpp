// The byte-order mark at the start of a text file: a whole UTF-8 mark is
// passed over; anything else, also the first bytes of a mark, is read as
// it stands, from a regular file and from a pipe.
#include <gtest/gtest.h>
#include "core/infile.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string rest(std::FILE* f) {
  std::string s;
  for (int c; (c = std::getc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

TEST(FileSkipBom, WholeMarkOnlyFromFilesAndPipes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\xEF\xBB\xBFnvar(", "nvar("},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // one mark only
      {"\xEF\xBBx", "\xEF\xBBx"},
      {"\xEF" "1 2\n", "\xEF" "1 2\n"},
      {"\xEF\xBB", "\xEF\xBB"},
      {"\xEF", "\xEF"},
      {"1 2\n", "1 2\n"},
      {"", ""},
  };
  std::string path = (std::filesystem::temp_directory_path() /
                      ("nuq_bom_" + std::to_string(getpid()))).string();
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary) << c.in;
    std::FILE* f = file_openin(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    file_skipbom(f);
    EXPECT_EQ(rest(f), c.out) << "file: " << c.in;
    // After a rewind the mark is passed over again.
    std::rewind(f);
    file_skipbom(f);
    EXPECT_EQ(rest(f), c.out) << "rewound: " << c.in;
    std::fclose(f);

    std::FILE* p = popen(("cat '" + path + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    file_skipbom(p);
    EXPECT_EQ(rest(p), c.out) << "pipe: " << c.in;
    pclose(p);
  }
  std::filesystem::remove(path);
}

}  // namespace
