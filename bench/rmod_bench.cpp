// Benchmark of the Rasch log likelihood: 1000 patterns of 20 items, value
// and gradient per evaluation (one walk over the patterns, no allocation).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/mach.h"
#include "numeric/minimize.h"
#include "stats/rmod.h"

namespace {

void BM_RmodLoglik(benchmark::State& state) {
  mach(0);
  const int k = 20, D = 1000, n = k + D;
  RaschPatterns& r = rmod_data;
  r = RaschPatterns();
  r.rmod_nitem = k;
  r.rmod_npat = D;
  r.rmod_pat.resize(static_cast<std::size_t>(D) * k + 1);
  r.rmod_cnt.resize(D + 1);
  std::mt19937 gen(3);
  std::bernoulli_distribution coin(0.5);
  for (std::size_t i = 1; i < r.rmod_pat.size(); i++) r.rmod_pat[i] = coin(gen) ? 1 : 0;
  for (int i = 1; i <= D; i++) r.rmod_cnt[static_cast<std::size_t>(i)] = 1;
  std::vector<double> x(n + 1, 0.1), g(n + 1, 0.0);
  min_npar = n;
  obj_x = x.data();
  obj_g = g.data();
  obj_func = obj_grad = 1;
  obj_sec = 0;
  for (auto _ : state) {
    obj_value = 0;
    rmod_ll(0);
    benchmark::DoNotOptimize(obj_value);
  }
  obj_grad = 0;
  r = RaschPatterns();
}
BENCHMARK(BM_RmodLoglik)->Unit(benchmark::kMicrosecond);

}  // namespace
