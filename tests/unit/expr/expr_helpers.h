// Helpers of the expression-language tests: compiler buffers and machine
// constants set up once, a fake current user function, and compile-and-
// evaluate in one call.
#pragma once
#include <gtest/gtest.h>
#include "core/mach.h"
#include "expr/compile.h"
#include "expr/ufunc.h"
#include <string>
#include <vector>

inline void expr_setup() {
  static bool done = false;
  if (done) return;
  mach(0);
  if (ex_cap == 0) ex_alloc(10000, 1);
  done = true;
}

// A compiled expression copied out of the compiler buffers, as every client
// keeps it.
struct Code {
  int rc = 0;
  std::vector<int> code, index;
  std::vector<double> value;
  int n() const { return static_cast<int>(code.size()); }
};

inline Code compile(const std::string& text, int intervals = 0) {
  expr_setup();
  Code c;
  c.rc = ex_compile(text.c_str(), intervals);
  c.code.assign(ex_code, ex_code + ex_ncode);
  c.value.assign(ex_value, ex_value + ex_ncode);
  c.index.assign(ex_index, ex_index + ex_ncode);
  return c;
}

inline int eval(Code& c, double* out, int cs = 0, int record = 0) {
  return ex_eval(cs, c.n(), c.code.data(), c.value.data(), c.index.data(), out, record, 0, 0, 0, 0);
}

// The arguments (and intermediate parameters) of a user function for the
// length of one test.
class FakeFunction {
 public:
  FakeFunction(std::vector<const char*> args, std::vector<double> x,
               std::vector<const char*> interm = {}, std::vector<double> ival = {})
      : args_(std::move(args)), x_(std::move(x)), interm_(std::move(interm)), ival_(std::move(ival)) {
    for (std::size_t j = 0; j < args_.size(); j++) rank_.push_back(static_cast<int>(j));
    uf_nargs = static_cast<int>(args_.size());
    uf_argname = args_.data();
    uf_x = x_.data();
    uf_argrank = rank_.data();
    uf_ninterm = static_cast<int>(interm_.size());
    uf_intname = interm_.data();
    uf_intval = ival_.data();
  }
  ~FakeFunction() {
    uf_nargs = uf_ninterm = 0;
    uf_argname = uf_intname = nullptr;
    uf_x = uf_intval = nullptr;
    uf_argrank = nullptr;
  }
  std::vector<double>& x() { return x_; }

 private:
  std::vector<const char*> args_;
  std::vector<double> x_;
  std::vector<const char*> interm_;
  std::vector<double> ival_;
  std::vector<int> rank_;
};
