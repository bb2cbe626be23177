// Benchmark of the one-case evaluator: a 10-item arithmetic expression over
// input columns, evaluated again and again.  items_per_second gives the cost
// of one item (1e9 / items_per_second nanoseconds).
#include <benchmark/benchmark.h>
#include "core/mach.h"
#include "data/nvar.h"
#include "expr/compile.h"
#include <vector>

static void BM_EvalArithmetic(benchmark::State& state) {
  mach(0);
  if (ex_cap == 0) ex_alloc(10000, 1);
  std::vector<double> cols = {0.0, 1.25, 2.5, 3.75};
  nv_colval = cols.data();
  nv_ncol = 3;
  ex_compile("abs(c1)*2+c2*3-c3", 0);  // c1 abs 2 * c2 3 * + c3 -
  std::vector<int> code(ex_code, ex_code + ex_ncode), index(ex_index, ex_index + ex_ncode);
  std::vector<double> value(ex_value, ex_value + ex_ncode);
  const int n = ex_ncode;
  double out = 0.0;
  for (auto _ : state) {
    ex_eval(0, n, code.data(), value.data(), index.data(), &out, 0, 0, 0, 0, 0);
    benchmark::DoNotOptimize(out);
    cols[1] += 1e-9;
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["items"] = n;
  nv_colval = nullptr;
  nv_ncol = 0;
}
BENCHMARK(BM_EvalArithmetic);
