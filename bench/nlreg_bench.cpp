// Benchmarks of nlreg: orthogonal distance regression on 1e5 cases, the
// linear predictor of two variables (analytical derivatives) and the
// three-parameter user function a X1 / (b + X1) + c X2 (forward
// differences), from the starting values that bench/nlreg_bench.py gives
// scipy.odr on the same data.  One iteration is one command.
#include <benchmark/benchmark.h>
#include "bench_data.h"
#include "core/cmd.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include <vector>

namespace {

constexpr int kCases = 100000;
BenchVars vars;

// The data of nlreg_bench.py: xorshift32 uniforms u1, u2, u3 per case.
bool make_data() {
  if (!vars.make({"NBX1", "NBX2", "NBY1", "NBY2"}, kCases, 8)) return false;
  BenchRandom next;
  auto uni = [&next]() { return next() / 4294967296.0; };
  const std::vector<int>& v = vars.slot;
  for (int i = 0; i < kCases; i++) {
    double x1 = 10 * uni(), x2 = 10 * uni(), e = uni() - 0.5;
    dm_setval(x1, v[0], i);
    dm_setval(x2, v[1], i);
    dm_setval(1 + 2 * x1 - 0.5 * x2 + e, v[2], i);
    dm_setval(5 * x1 / (2 + x1) + 0.3 * x2 + e, v[3], i);
  }
  return true;
}

void drop_data() { vars.drop(); }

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
