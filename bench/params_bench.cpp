// Benchmarks of the command parameters: par_parse plus cmd_reset of a
// typical command, with and without a number list.
#include <benchmark/benchmark.h>
#include "core/mach.h"
#include "core/params.h"

static void BM_ParParseScalars(benchmark::State& state) {
  mach(0);
  const char* text = "(tfmt=10.4,nfmt=6,mxit=50,eps=1e-6,sig=0.05,ni=1,nw=2,crit=2)=2";
  for (auto _ : state) {
    benchmark::DoNotOptimize(par_parse(text, RHS_INT, 1));
    cmd_reset();
  }
}
BENCHMARK(BM_ParParseScalars);

static void BM_ParParseTimeList(benchmark::State& state) {
  mach(0);
  const char* text = "(tp=0(1)100,tfmt=10.4,fmt=8.3,n=2)";
  for (auto _ : state) {
    benchmark::DoNotOptimize(par_parse(text, RHS_NONE, 0));
    cmd_reset();
  }
}
BENCHMARK(BM_ParParseTimeList);
