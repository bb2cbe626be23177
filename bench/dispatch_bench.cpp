// Benchmarks of the command spine.
#include <benchmark/benchmark.h>
#include "core/scan.h"

// Times skip_group on a fixed text of nested brackets followed by trailing characters.
static void BM_SkipGroup(benchmark::State& state) {
  const char* text = "(a(b[c]{d}<e>)f,g(h(i(j))))rest";
  for (auto _ : state) benchmark::DoNotOptimize(skip_group(text));
}
BENCHMARK(BM_SkipGroup);
