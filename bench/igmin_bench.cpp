// Benchmark of the interval branch and bound on the variance of interval
// observations (what ivar runs): the largest and the smallest variance of
// 10 intervals with at most 10000 boxes and the monotonicity test.
#include <benchmark/benchmark.h>
#include "core/mach.h"
#include "core/msg.h"
#include "numeric/igmin.h"
#include <vector>

namespace {

void BM_IgminVariance(benchmark::State& state) {
  mach(0);
  const int n = 10;
  std::vector<double> lo(n), hi(n), x(n);
  for (int i = 0; i < n; i++) {
    lo[i] = 1.0 + 0.7 * i;
    hi[i] = lo[i] + 0.5 + 0.1 * (i % 3);
    x[i] = 0.5 * (lo[i] + hi[i]);
  }
  if (igm_boxalloc(10000, n) != 0) {
    state.SkipWithError("no memory");
    return;
  }
  const int saved = silent;
  silent = 3;
  for (auto _ : state)
    for (int dir = 0; dir <= 1; dir++)
      igmin(dir, n, 10000, x.data(), lo.data(), hi.data(), 100000, 1e-6, 1e-10, 1e-10, 1, 1);
  silent = saved;
  igm_boxalloc(0, 0);
}
BENCHMARK(BM_IgminVariance)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
