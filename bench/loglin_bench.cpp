// Benchmarks of loglin on a 10 x 10 x 10 x 10 table of Poisson counts: the
// Newton fit of all pair interactions (594 columns, 522 free) and the
// screening of the table.  bench/loglin/ holds the same runs as a command
// file with its data generator and the R reference timings.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "core/mach.h"
#include "core/msg.h"
#include "stats/loglin.h"

namespace {

void make_table() {
  ll_free();
  LoglinTable& t = ll_tab;
  t.ll_ndim = 4;
  for (int d = 0; d < 4; d++) {
    t.ll_ncat[d] = 10;
    t.ll_catval[d].resize(11);
    for (int k = 1; k <= 10; k++) t.ll_catval[d][static_cast<std::size_t>(k)] = k;
  }
  t.ll_ncells = 10000;
  t.ll_count.resize(10001);
  std::mt19937 gen(2026);
  int i = 1;
  for (int a = 1; a <= 10; a++)
    for (int b = 1; b <= 10; b++)
      for (int c = 1; c <= 10; c++)
        for (int d = 1; d <= 10; d++) {
          const double lam = 5.0 * std::exp(0.02 * (a - 5.5) * (b - 5.5) / 5 + 0.01 * (c - d));
          std::poisson_distribution<int> pois(lam);
          t.ll_count[static_cast<std::size_t>(i++)] = pois(gen);
        }
  for (int j = 1; j <= 10000; j++) t.ll_total += t.ll_count[static_cast<std::size_t>(j)];
}

void BM_LoglinPairs(benchmark::State& state) {
  mach(0);
  silent = 3;
  make_table();
  std::string hier, flat;
  loglin_hier("AB+AC+AD+BC+BD+CD", &hier, 1);
  loglin_flat(hier.c_str(), &flat, 1);
  const int p = static_cast<int>(build_dm(flat.c_str(), 0, nullptr, 0));
  ll_modalloc(p);
  int w = 0;
  for (auto _ : state) {
    build_dm(flat.c_str(), p, &w, 1);
    ll_prepare(p);
    benchmark::DoNotOptimize(loglin_newton(p, 20, 1e-8));
    ll_stats(p, 1e-8);
  }
  state.counters["df"] = ll_mod.ll_df;
  ll_free();
}
BENCHMARK(BM_LoglinPairs)->Unit(benchmark::kMillisecond);

void BM_LoglinScreen(benchmark::State& state) {
  mach(0);
  silent = 3;
  make_table();
  for (auto _ : state) benchmark::DoNotOptimize(loglin_screen(20));
  ll_free();
}
BENCHMARK(BM_LoglinScreen)->Unit(benchmark::kMillisecond);

}  // namespace
