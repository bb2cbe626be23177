// Fixture of the data-management tests: the variable table built once for
// 200 slots, emptied after every test, with helpers that define variables,
// give them columns and capture what the code prints.  The protocol level
// and maxnv are set for each test and put back after it.
#pragma once
#include <gtest/gtest.h>
#include "core/cmd.h"
#include "data/datamatrix.h"
#include "data/datasort.h"
#include "data/namelist.h"
#include "data/vartab.h"
#include "expr/compile.h"
#include "expr/optab.h"
#include "../unit_state.h"
#include <functional>
#include <string>

inline std::string captured(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_maxnv_ = maxnv;
    saved_silent_ = silent;
    maxnv = unit_vartab();
    ASSERT_GT(maxnv, 0);
    silent = 0;
    vt_namew = 8;
    vt_labelw = 0;
    nv_narc = 0;
  }
  void TearDown() override {
    sort_data(0, static_cast<const int*>(nullptr), 0, 0, 0);
    vt_clearall();
    dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
    silent = saved_silent_;
    maxnv = saved_maxnv_;
  }
  // Defines a variable silently; the result of vt_define.
  static int def(const char* text, std::string* out = nullptr) {
    int r = 0;
    std::string o = captured([&] { r = vt_define(text, 0); });
    if (out) *out = o;
    return r;
  }
  static int slot(const char* name) {
    char buf[VT_NAMEMAX + 1];
    return vt_find(name, buf);
  }
  // A matrix of n cases holding every variable defined so far.
  static void columns(int n) {
    dm_nrows = dm_ncases = dm_noc = n;
    dm_exists = 1;
    ASSERT_EQ(vt_colalloc(vt_head, 1), 0);
  }
  int saved_maxnv_ = 0;
  int saved_silent_ = 0;
};
