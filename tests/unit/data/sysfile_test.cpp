/*
 * Drives the wsys and rsys handlers through a private command buffer and one scratch file, and
 * checks both the raw bytes and the variable table. The first test writes a small matrix, inspects
 * the file, empties the table and loads the file again. The second hands rsys short hand-made
 * files and expects a message, a result of -1 and an empty table for each. cmdbuf is global, so
 * SetUp redirects it and TearDown puts it back.
 */
#include <unistd.h>
#include <string>
// System file: what wsys leaves out, the column sizes in the file, and a
// read-back of every storage type.
#include "core/mach.h"
#include "data/dmcmd.h"
#include "data/sysfile.h"
#include "vartab_fixture.h"
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SysFile : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    mach(0);
    buf_.assign(10000, '\0');
    saved_ = cmdbuf;
    cmdbuf = buf_.data();
    // The process id keeps test processes running side by side apart. The tests of one process
    // share the name, and TearDown removes the file between them.
    path_ = testing::TempDir() + "nuq_sysfile_" + std::to_string(getpid()) + ".sys";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    cmdbuf = saved_;
    DataTest::TearDown();
  }
  std::string run(int (*handler)(), const std::string& text, int* rc) {
    std::snprintf(cmdbuf, buf_.size(), "%s", text.c_str());
    return captured([&] { *rc = handler(); });
  }
  std::string file() {
    // Binary mode keeps the byte count exact, which the size check on the columns relies on.
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<char> buf_;
  char* saved_ = nullptr;
  std::string path_;
};

TEST_F(SysFile, EpisodeVariablesAreLeftOutAndColumnsKeepTheirSizes) {
  ASSERT_EQ(def("T<0>=c1"), 0);
  ASSERT_EQ(def("I<2>=c2"), 0);
  ASSERT_EQ(def("S<-3>=str(1,3)"), 0);
  int r = 0;
  // Calls vt_define directly because def() passes 0 as second argument; with 1 the variable
  // becomes an episode variable.
  captured([&] { r = vt_define("E=I*2", 1); });
  ASSERT_EQ(r, 0);
  ASSERT_EQ(vt_kind[slot("E")], VK_EPISODE);
  columns(10);
  for (int i = 0; i < 10; i++) {
    dm_setval(i % 3 == 0, slot("T"), i);
    dm_setval(-1000 * i, slot("I"), i);
    dm_setstr("abc", 3, slot("S"), i, i % 2);
  }
  int rc = -1;
  std::string out = run(wsys, "wsys=" + path_, &rc);
  ASSERT_EQ(rc, 0) << out;
  std::string f = file();
  // Header, counts without the episode variable, then 3 name lines, 3 type
  // lines and the columns: bit 10/8+1 = 2, 16-bit 20, strings 30 bytes.
  std::size_t at = 0;
  // Skips 1 + 1 + 3 + 3 = 8 line ends, so at becomes the offset of the first column byte.
  for (int k = 0; k < 8; k++) at = f.find('\n', at) + 1;
  EXPECT_EQ(f.rfind("NUQ System File (6.3). ", 0), 0u);  // followed by the date
  EXPECT_EQ(f.substr(f.find('\n') + 1, 5), "10 3\n");
  EXPECT_EQ(f.size() - at, 2u + 20u + 30u);
  // Read back: the same values in every column.
  std::vector<double> t, i2;
  std::vector<std::string> s;
  char cell[4];
  for (int k = 0; k < 10; k++) {
    t.push_back(dm_getval(slot("T"), k));
    i2.push_back(dm_getval(slot("I"), k));
    dm_getstr(cell, slot("S"), k);
    s.push_back(cell);
  }
  // The expected values are already copied out, so the table can be emptied; what is compared
  // below must come from the file.
  vt_clearall();
  dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
  out = run(rsys, "rsys=" + path_, &rc);
  ASSERT_EQ(rc, 0) << out;
  ASSERT_EQ(dm_ncases, 10);
  ASSERT_EQ(vt_nvar, 3);
  EXPECT_EQ(vt_stype[slot("T")], 0);
  EXPECT_EQ(vt_kind[slot("S")], VK_STRING);
  for (int k = 0; k < 10; k++) {
    EXPECT_EQ(dm_getval(slot("T"), k), t[k]);
    EXPECT_EQ(dm_getval(slot("I"), k), i2[k]);
    dm_getstr(vt_strbuf, slot("S"), k);
    EXPECT_EQ(std::string(vt_strbuf), s[k]);
  }
}

// The first two cases bracket the right length: 3 cases of the 4-byte type 5 need 12 bytes, and
// the files hold 11 and 13.
TEST_F(SysFile, RefusedFilesLeaveNoVariables) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"truncated column", std::string("NUQ System File\n3 1\nA c1 \n3 5 0 0\n") + std::string(11, 'x'),
       "Error (10) in reading system file."},
      {"too long", std::string("NUQ System File\n3 1\nA c1 \n3 5 0 0\n") + std::string(13, 'x'),
       "Error (3) in reading system file."},
      {"count overflow", "NUQ System File\n99999999999 1\nA c1 \n3 5 0 0\n", "Error (3)"},
      {"string kind, numeric type", "NUQ System File\n1 1\nA c1 \n1 4 0 0\nxxxx", "Error (9)"},
      {"numeric kind, string type", "NUQ System File\n1 1\nA c1 \n3 -4 0 0\nxxxx", "Error (9)"},
      {"bad name", "NUQ System File\n1 1\na c1 \n3 1 0 0\nx", "Error (5)"},
      {"width out of range", "NUQ System File\n1 1\nA c1 \n3 1 -2147483648 2\nx", "Error (9)"},
      {"missing type line", "NUQ System File\n1 1\nA c1 \n", "Error (7)"},
      {"foreign", "$FL2@(#) IBM SPSS\n", "Probably not a NUQ system file."},
  };
  for (const Case& c : cases) {
    {
      // The inner block closes the stream, so the bytes are on disk before rsys opens the file.
      std::ofstream o(path_, std::ios::binary);
      o << c.bytes;
    }
    int rc = 0;
    std::string out = run(rsys, "rsys=" + path_, &rc);
    EXPECT_EQ(rc, -1) << c.name;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << "\n" << out;
    // Nothing is cleared between the cases, so a refused file must itself leave the table empty
    // for the next one.
    EXPECT_EQ(vt_nvar, 0) << c.name;
    EXPECT_EQ(dm_exists, 0) << c.name;
    EXPECT_EQ(dm_ncases, 0) << c.name;
  }
}

}  // namespace
