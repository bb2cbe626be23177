// Benchmarks of the variable table and the data-matrix accessors: the name
// look-up among 2000 variables and a column sweep of 1e6 cases by storage
// type, reading and writing.
#include <benchmark/benchmark.h>
#include "core/cmd.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include "expr/compile.h"
#include <string>
#include <vector>

namespace {

int typed_first = -1;

// Builds the table once: 1994 variables V0 ... V1993, then six of storage
// types 0, 1, 2, 4, 5, 8, which get a column of 1e6 rows each.
void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  silent = 3;
  // The table is built once per process, whichever benchmark runs first.
  if (!vt_state) {
    maxnv = 2000;
    vt_alloc();
  }
  for (int i = 0; i < 1994; i++) vt_define(("V" + std::to_string(i) + "=c1").c_str(), 0);
  const int types[] = {0, 1, 2, 4, 5, 8};
  int first = -1;
  for (int i = 0; i < 6; i++) {
    std::string d = "T" + std::to_string(types[i]) + "<" + std::to_string(types[i]) + ">=c1";
    vt_define(d.c_str(), 0);
    if (first < 0) first = vt_tail;
  }
  // Columns of 1e6 rows for the six typed variables (the last six).
  dm_nrows = dm_ncases = dm_noc = 1000000;
  dm_exists = 1;
  vt_colalloc(first, 1);
  typed_first = first;
  silent = 0;
}

void BM_VtFind(benchmark::State& state) {
  setup();
  std::vector<std::string> names;
  for (int i = 0; i < 1994; i += 7) names.push_back("V" + std::to_string(i) + "=x");
  char buf[VT_NAMEMAX + 1];
  for (auto _ : state)
    for (const auto& n : names) benchmark::DoNotOptimize(vt_find(n.c_str(), buf));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_VtFind);

void BM_DmSweep(benchmark::State& state) {
  setup();
  int v = typed_first;
  for (int k = 0; k < state.range(0); k++) v = vt_next[v];
  for (auto _ : state) {
    for (int i = 0; i < dm_noc; i++) dm_setval(i * 0.5, v, i);
    double s = 0;
    for (int i = 0; i < dm_noc; i++) s += dm_getval(v, i);
    benchmark::DoNotOptimize(s);
  }
  state.SetLabel(vt_name[v]);
  state.SetItemsProcessed(state.iterations() * 2 * static_cast<std::int64_t>(dm_noc));
}
// Storage types 0, 1, 2, 4, 5, 8.
BENCHMARK(BM_DmSweep)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace
