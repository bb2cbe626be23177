// Program-wide state shared by the unit tests.  The tests run in one process
// (and under ctest one per process), in any order: a test that changes a
// global puts it back, and a test that relies on one sets it itself.
#pragma once
#include "core/cmd.h"
#include "core/msg.h"
#include "data/vartab.h"
#include "expr/compile.h"

#include <vector>

// Sets a global for the lifetime of the object and puts the old value back.
template <class T>
class Keep {
 public:
  Keep(T& var, T value) : var_(var), old_(var) { var_ = value; }
  ~Keep() { var_ = old_; }
  Keep(const Keep&) = delete;
  Keep& operator=(const Keep&) = delete;

 private:
  T& var_;
  T old_;
};

// The variable table is built once per process, as the program builds it
// once at start-up, here for 200 slots; it stays for the tests after.  Its
// capacity is returned: while a test uses the table, maxnv must be that
// capacity (the table's code bounds every slot by maxnv).
inline int unit_vartab() {
  static int capacity = 0;
  if (!vt_state) {
    Keep<int> size(maxnv, 200);
    if (ex_cap) ex_alloc(0, 0);  // the table allocates the compiler buffers
    if (vt_alloc() != 0) return 0;
    capacity = maxnv;
  }
  return capacity;
}

// A command buffer of cblen characters of the test's own, in place of the
// program's for the lifetime of the object; cmdbuf and cblen are put back.
class CmdBuffer {
 public:
  explicit CmdBuffer(int len) : buf_(static_cast<std::size_t>(len), '\0'), len_(cblen, len), ptr_(cmdbuf, buf_.data()) {}

 private:
  std::vector<char> buf_;
  Keep<int> len_;
  Keep<char*> ptr_;
};
