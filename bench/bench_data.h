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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The wall time in seconds of one call of f.
template <class F>
double bench_seconds(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The least of n values of f (each a time in seconds, or negative after a
// failed run: the result is then -1).
template <class F>
double bench_least(int n, F f) {
  double best = -1;
  for (int i = 0; i < n; i++) {
    const double s = f();
    if (s < 0) return -1;
    if (best < 0 || s < best) best = s;
  }
  return best;
}

// The least of n whole runs of a command; -1 when a run fails, which
// ok(result of the command) tells (by default a result other than 0).
template <class Ok>
double bench_command_least(int n, const std::string& cmd, Ok ok) {
  return bench_least(n, [&] {
    int rc = 0;
    const double s = bench_seconds([&] { rc = cmd_exec(cmd.c_str()); });
    return ok(rc) ? s : -1.0;
  });
}
inline double bench_command_least(int n, const std::string& cmd) {
  return bench_command_least(n, cmd, [](int rc) { return rc == 0; });
}

// Runs a reference program (a shell command line) and returns the seconds
// it prints on a line "key <seconds>"; -1 when it cannot be run or prints
// no such line (the reference tool is not installed).
inline double bench_reference(const std::string& command, const char* key) {
  std::FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  char line[512];
  double s = -1;
  const std::size_t kl = std::strlen(key);
  while (std::fgets(line, sizeof line, p))
    if (std::strncmp(line, key, kl) == 0 && line[kl] == ' ') s = std::atof(line + kl + 1);
  if (pclose(p) != 0) return -1;
  return s;
}

// The directory of the benchmark sources (and of the reference scripts).
#ifndef NUQ_BENCH_DIR
#define NUQ_BENCH_DIR "bench"
#endif

// Reports the ratio a/b that the benchmark is judged by on its line: both
// times, the ratio and its target, or a label when b could not be timed
// (a reference tool that is not installed).
template <class State>
void bench_ratio(State& state, double a, const char* aname, double b, const char* bname, double target) {
  if (a > 0) state.counters[aname] = a;
  if (a > 0 && b > 0) {
    state.counters[bname] = b;
    state.counters["ratio"] = a / b;
    state.counters["target"] = target;
  } else {
    state.SetLabel(std::string(bname) + " not timed");
  }
}
