// Fixture of the parameter tests: machine constants, default hooks, and a
// parse whose protocol is captured.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include <cstdint>
#include <string>

// Puts the parameter parser into a known state around each test: the hooks go back to their
// defaults and cmd_reset runs both before and after the body, so an opened file or a replaced hook
// does not reach the next test. A test calls parse, which captures what par_parse prints, and then
// reads the results from par. The fake_ functions model a small variable set; install_fake_vars
// has to run after SetUp, which overwrites the hooks.
class ParamsTest : public testing::Test {
 protected:
  void SetUp() override {
    mach(0);
    saved_silent_ = silent;
    silent = 0;
    par_hooks = par_hooks_default();
    cmd_reset();
  }
  void TearDown() override {
    cmd_reset();
    par_hooks = par_hooks_default();
    silent = saved_silent_;
  }
  int saved_silent_ = 0;
  // Parses text; the protocol printed, the result in *rc.
  static std::string parse(const std::string& text, int kind = 0, int required = 0,
                           int* rc = nullptr) {
    testing::internal::CaptureStdout();
    int r = par_parse(text.c_str(), kind, required);
    std::string out = testing::internal::GetCapturedStdout();
    if (rc) *rc = r;
    return out;
  }
  static std::string tmpfile(const char* name) { return testing::TempDir() + "nuq_params_" + std::to_string(getpid()) + "_" + name; }
};

// A variable list of single upper-case letters (slot = letter - 'A'); "(X)"
// marks a bracketed entry; slot 4 ('E') is an episode variable.
inline std::int16_t fake_vl_buf[64];
inline const char* fake_vlparse(const char* t, int* count, int msg, int* ngroup,
                                const std::int16_t** ent) {
  int n = 0, g = 0;
  const char* q = t;
  *ent = fake_vl_buf;
  for (;;) {
    bool grp = false;
    if (*q == '(') {
      grp = true;
      q++;
    }
    if (*q < 'A' || *q > 'Z') {
      *count = -1;
      if (msg) msg_print("Syntax error or undefined variables.\n");
      return t;
    }
    int slot = *q++ - 'A';
    if (grp) {
      if (*q++ != ')') {
        *count = -1;
        return t;
      }
      // Storing -slot - 1 keeps slot 0 distinct when bracketed: A is stored as 0, (A) as -1 and
      // (B) as -2.
      fake_vl_buf[n++] = static_cast<std::int16_t>(-slot - 1);
      g++;
    } else {
      fake_vl_buf[n++] = static_cast<std::int16_t>(slot);
    }
    // The comma is consumed only if another entry follows. In "A,B,n=2" the scan ends at the comma
    // before n, which is left for the caller.
    if (*q == ',' && ((q[1] >= 'A' && q[1] <= 'Z') || q[1] == '(')) {
      q++;
      continue;
    }
    break;
  }
  *count = n;
  *ngroup = g;
  return q;
}
inline int fake_varkind(int slot) { return slot == 4 ? 5 : 3; }
inline const char* fake_varname(int slot) {
  static const char* names[] = {"AGE", "BB", "COHORT", "D", "EPI", "F", "GRADUATE", "H"};
  return slot >= 0 && slot < 8 ? names[slot] : "?";
}
inline int fake_namewidth(int n, const std::int16_t* list) {
  int w = 0;
  for (int i = 0; i < n; i++) {
    int l = static_cast<int>(std::string(fake_varname(list[i])).size());
    if (l > w) w = l;
  }
  return w;
}
inline int fake_varfind(const char* name) {
  std::string s(name);
  return s == "AGE" ? 0 : s == "COHORT" ? 2 : -1;
}
inline void install_fake_vars() {
  par_hooks.vlparse = fake_vlparse;
  par_hooks.varkind = fake_varkind;
  par_hooks.varname = fake_varname;
  par_hooks.namewidth = fake_namewidth;
  par_hooks.varfind = fake_varfind;
}
