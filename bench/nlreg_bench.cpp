// Benchmarks of nlreg: orthogonal distance regression on 1e5 cases, the
// linear predictor of two variables (analytical derivatives) and the
// three-parameter user function a X1 / (b + X1) + c X2 (forward
// differences), from the starting values that bench/nlreg_bench.py gives
// scipy.odr on the same data.  One iteration is one command.
#include <benchmark/benchmark.h>
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include <string>
#include <vector>

namespace {

constexpr int kCases = 100000;
int first = -1;
bool own_matrix = false;

// The data of nlreg_bench.py: xorshift32 uniforms u1, u2, u3 per case.
bool make_data() {
  if (dm_exists && dm_noc != kCases) return false;
  mach(0);
  if (!vt_state) {
    maxnv = 2000;
    vt_alloc();
  }
  const char* names[] = {"NBX1", "NBX2", "NBY1", "NBY2"};
  first = -1;
  silent = 3;
  for (const char* n : names) {
    if (vt_define((std::string(n) + "<8>=c1").c_str(), 0) != 0) {
      silent = 0;
      return false;
    }
    if (first < 0) first = vt_tail;
  }
  silent = 0;
  if (!dm_exists) {
    dm_nrows = dm_ncases = dm_noc = kCases;
    dm_exists = 1;
    own_matrix = true;
  }
  if (vt_colalloc(first, 1) != 0) return false;
  int v[4];
  for (int k = 0, s = first; k < 4; k++, s = vt_next[s]) v[k] = s;
  unsigned x = 2463534242u;
  auto uni = [&x]() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x / 4294967296.0;
  };
  for (int i = 0; i < kCases; i++) {
    double x1 = 10 * uni(), x2 = 10 * uni(), e = uni() - 0.5;
    dm_setval(x1, v[0], i);
    dm_setval(x2, v[1], i);
    dm_setval(1 + 2 * x1 - 0.5 * x2 + e, v[2], i);
    dm_setval(5 * x1 / (2 + x1) + 0.3 * x2 + e, v[3], i);
  }
  return true;
}

void drop_data() {
  if (first >= 0) vt_deletefrom(first);
  first = -1;
  if (own_matrix) dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
  own_matrix = false;
}

void run(benchmark::State& state, const char* command) {
  static std::vector<char> buffer(20000);
  if (!cmdbuf) {
    cmdbuf = buffer.data();
    cblen = static_cast<int>(buffer.size());
  }
  if (!make_data()) {
    drop_data();
    state.SkipWithError("cannot build the data");
    return;
  }
  for (auto _ : state) {
    silent = 3;
    int r = cmd_exec(command);
    silent = 0;
    if (r != 0) state.SkipWithError("command failed");
  }
  drop_data();
}

void BM_NlregOdrLinear(benchmark::State& s) { run(s, "nlreg(v=NBY1,NBX1,NBX2,opt=2)"); }
void BM_NlregOdrUser(benchmark::State& s) {
  run(s, "nlreg(v=NBY2,NBX1,NBX2,opt=2,xp=4,1,0.5)=fn=a*NBX1/(b+NBX1)+c*NBX2");
}
BENCHMARK(BM_NlregOdrLinear)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NlregOdrUser)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
