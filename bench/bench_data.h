// Benchmark data: variables of the data matrix made for one benchmark and
// removed after it, so that the tables are left as the benchmark found
// them.  Header only; each benchmark file keeps its own instance.
#pragma once
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include <string>
#include <vector>

struct BenchVars {
  int first = -1;           // the first variable made
  bool own_matrix = false;  // the data matrix was made here
  std::vector<int> slot;    // the variables, in the order of the names

  // Defines the variables (storage type "<type>", beside any others) and
  // gives them columns of n cases; false when the data matrix has another
  // size or a definition fails.
  bool make(const std::vector<std::string>& names, int n, int type) {
    if (dm_exists && dm_noc != n) return false;
    mach(0);
    if (!vt_state) {
      maxnv = 2000;
      vt_alloc();
    }
    first = -1;
    silent = 3;
    for (const std::string& nm : names) {
      if (vt_define((nm + "<" + std::to_string(type) + ">=c1").c_str(), 0) != 0) {
        silent = 0;
        return false;
      }
      if (first < 0) first = vt_tail;
    }
    silent = 0;
    if (!dm_exists) {
      dm_nrows = dm_ncases = dm_noc = n;
      dm_exists = 1;
      own_matrix = true;
    }
    if (vt_colalloc(first, 1) != 0) return false;
    slot.clear();
    for (int k = 0, s = first; k < static_cast<int>(names.size()); k++, s = vt_next[s]) slot.push_back(s);
    return true;
  }
  void drop() {
    if (first >= 0) vt_deletefrom(first);
    first = -1;
    if (own_matrix) dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
    own_matrix = false;
  }
};

// The xorshift generator of the benchmark data.
struct BenchRandom {
  unsigned x = 2463534242u;
  unsigned operator()() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
};

// The command buffer and the variable table of a benchmark that reads a
// file into a new data matrix; false when another data matrix is in use.
inline bool bench_reader_setup() {
  static std::vector<char> buffer(20000);
  if (!cmdbuf) {
    cmdbuf = buffer.data();
    cblen = static_cast<int>(buffer.size());
  }
  mach(0);
  if (!vt_state) {
    maxnv = 2000;
    vt_alloc();
  }
  return !dm_exists && vt_freeslot() >= 0;
}

// Runs a command that reads `cases` cases into a new data matrix once per
// iteration, removing its variables and data matrix outside the timing;
// false when a run failed.
template <class State>
bool bench_reads(State& state, const std::string& cmd, int cases) {
  bool ok = true;
  for (auto _ : state) {
    int first = vt_freeslot();
    silent = 3;
    int r = cmd_exec(cmd.c_str());
    silent = 0;
    state.PauseTiming();
    if (r != 0 || dm_ncases != cases) ok = false;
    vt_deletefrom(first);
    dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
    state.ResumeTiming();
  }
  return ok;
}
