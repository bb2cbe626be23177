// Runs plot commands through the executor and inspects the files they
// write: their lines, their bounding box, and, where Ghostscript is
// installed, that they render without error, that the box holds what is
// drawn and what lands on which pixel.
#pragma once
#include <gtest/gtest.h>
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/datasort.h"
#include "data/vartab.h"
#include "expr/compile.h"
#include "plot/ps.h"
#include "../unit_state.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

// A command buffer of its own for the test's commands, with ierr set and
// the full protocol; the program's buffer and settings come back at the end.
struct CommandScope {
  CommandScope()
      : buf(20000, '\0'), old_buf(cmdbuf), old_len(cblen), old_ierr(ierr), old_silent(silent) {
    cblen = static_cast<int>(buf.size());
    cmdbuf = buf.data();
    silent = 0;
    ierr = 1;
  }
  ~CommandScope() {
    silent = old_silent;
    ierr = old_ierr;
    cblen = old_len;
    cmdbuf = old_buf;
  }
  std::vector<char> buf;
  char* old_buf;
  int old_len, old_ierr, old_silent;
};

class PlotTest : public testing::Test {
 public:
  void SetUp() override {
    mach(0);
    if (ex_cap == 0) ex_alloc(10000, 1);
    scope_ = std::make_unique<CommandScope>();
    // A directory of this process: test programs running side by side
    // (ctest -j, other builds) do not share their files.
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("nuqplot_" + std::to_string(getpid()) + "_" +
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    psclose(0, 1, 0);
    testing::internal::GetCapturedStdout();
    if (data_) {
      sort_data(0, static_cast<const int*>(nullptr), 0, 0, 0);
      vt_clearall();
      dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
      maxnv = saved_maxnv_;
    }
    scope_.reset();
    // The files of a failed test stay for a look.
    std::error_code ec;
    if (!HasFailure()) std::filesystem::remove_all(dir_, ec);
  }
  // Makes a data matrix with the nvar( command given (the variable table is
  // set up once for the test program).
  void data(const std::string& nvar_cmd) {
    if (!data_) saved_maxnv_ = maxnv;
    data_ = true;
    maxnv = unit_vartab();
    ASSERT_GT(maxnv, 0);
    std::string out = run({nvar_cmd});
    ASSERT_TRUE(dm_exists) << out;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Runs the commands one by one; returns their protocol.
  std::string run(const std::vector<std::string>& cmds) {
    testing::internal::CaptureStdout();
    for (const std::string& c : cmds) cmd_exec(c.c_str());
    return testing::internal::GetCapturedStdout();
  }
  // Opens a file in the test directory with the standard system on it.
  std::string open(const std::string& name, const std::string& setup = "psetup(pxa=0,10,pya=0,5)") {
    std::string p = path(name);
    run({"psfile=" + p, setup});
    return p;
  }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::vector<std::string> lines(const std::string& p) {
    std::vector<std::string> v;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }
  static bool has_line(const std::string& p, const std::string& line) {
    for (const std::string& l : lines(p))
      if (l == line) return true;
    return false;
  }
  // The box of the file's BoundingBox line.
  static std::vector<int> box(const std::string& p) {
    for (const std::string& l : lines(p)) {
      int a, b, c, d;
      if (std::sscanf(l.c_str(), "%%%%BoundingBox: %d %d %d %d", &a, &b, &c, &d) == 4)
        return {a, b, c, d};
    }
    return {};
  }
  static bool have_gs() {
    static int h = std::system("gs --version >/dev/null 2>&1") == 0 ? 1 : 0;
    return h == 1;
  }
  // Renders the file; with Ghostscript absent nothing is checked.  The file
  // must render without a word on stderr, and its box must hold the box
  // Ghostscript finds for what it draws.
  void expect_renders(const std::string& p) {
    if (!have_gs()) return;
    std::string err = p + ".err", bb = p + ".bb";
    std::string cmd = "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=nullpage '" + p + "' >'" + err +
                      "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << p;
    EXPECT_EQ(slurp(err), "") << p;
    cmd = "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=bbox '" + p + "' >/dev/null 2>'" + bb + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    double a = 0, b = 0, c = 0, d = 0;
    for (const std::string& l : lines(bb))
      if (std::sscanf(l.c_str(), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &a, &b, &c, &d) == 4) break;
    std::vector<int> ours = box(p);
    ASSERT_EQ(ours.size(), 4u);
    if (c <= a || d <= b) return;  // nothing drawn
    // The bbox device counts whole pixels of its raster: a mark that ends
    // exactly on a point may be reported up to a hundredth beyond it.
    const double tol = 0.02;
    EXPECT_LE(ours[0], a + tol) << p;
    EXPECT_LE(ours[1], b + tol) << p;
    EXPECT_GE(ours[2], c - tol) << p;
    EXPECT_GE(ours[3], d - tol) << p;
  }
  // The page rendered at 72 dpi in gray: pixel (x, y) in points from the
  // lower left corner, 0 black ... 255 white; empty without Ghostscript.
  struct Page {
    int w = 0, h = 0;
    std::string px;
    int at(double x, double y) const {
      int c = static_cast<int>(x), r = h - 1 - static_cast<int>(y);
      if (c < 0 || c >= w || r < 0 || r >= h) return -1;
      return static_cast<unsigned char>(px[static_cast<std::size_t>(r) * w + c]);
    }
  };
  Page render(const std::string& p) {
    Page pg;
    if (!have_gs()) return pg;
    std::string out = p + ".pgm";
    std::string cmd = "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pgmraw -r72 -o '" + out + "' '" +
                      p + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return pg;
    std::string s = slurp(out);
    // "P5", comment lines, width, height, maximum, one blank, the pixels.
    std::size_t at = 0;
    int fields[3] = {0, 0, 0}, nf = -1;
    while (at < s.size() && nf < 3) {
      if (s[at] == '#') {
        while (at < s.size() && s[at] != '\n') at++;
      } else if (std::isspace(static_cast<unsigned char>(s[at]))) {
        at++;
      } else {
        std::size_t e = at;
        while (e < s.size() && !std::isspace(static_cast<unsigned char>(s[e]))) e++;
        if (nf >= 0) fields[nf] = std::atoi(s.substr(at, e - at).c_str());
        nf++;
        at = e;
      }
    }
    if (nf < 3 || at >= s.size()) return pg;
    pg.w = fields[0];
    pg.h = fields[1];
    pg.px = s.substr(at + 1);
    if (pg.px.size() < static_cast<std::size_t>(pg.w) * pg.h) pg.w = pg.h = 0;
    return pg;
  }
  std::unique_ptr<CommandScope> scope_;
  bool data_ = false;
  int saved_maxnv_ = 0;
  std::filesystem::path dir_;
};

inline bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

inline int count_lines(const std::string& p, const std::string& line) {
  auto v = PlotTest::lines(p);
  return static_cast<int>(std::count(v.begin(), v.end(), line));
}
