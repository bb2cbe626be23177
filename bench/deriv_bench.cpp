// Benchmark of evaluation with second derivatives: a function of 10
// arguments (a linear predictor inside a log-likelihood term), value,
// gradient and packed Hessian per call.  One iteration is one case; 1e5
// cases take 1e5 times the reported time.
#include <benchmark/benchmark.h>
#include "core/mach.h"
#include "data/nvar.h"
#include "expr/compile.h"
#include "expr/deriv.h"
#include "expr/ufunc.h"
#include <vector>

static void BM_EvalHessian10(benchmark::State& state) {
  mach(0);
  if (ex_cap == 0) ex_alloc(10000, 1);
  static const char* names[10] = {"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"};
  std::vector<double> x = {0.1, -0.2, 0.3, 0.05, -0.1, 0.2, 0.01, -0.03, 0.4, 0.2};
  std::vector<int> rank = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  uf_nargs = 10;
  uf_argname = names;
  uf_x = x.data();
  uf_argrank = rank.data();
  std::vector<double> cols = {0.0, 1.0, 0.5, -1.2, 2.0, 0.3};
  nv_colval = cols.data();
  nv_ncol = 5;
  ex_compile(
      "c1*(b0+b1*c2+b2*c3+b3*c4+b4*c5+b5*c2*c3+b6*c2*c2+b7*c3*c4+b8*c5*c2+b9*c4*c5)"
      "-exp(b0+b1*c2+b2*c3+b3*c4+b4*c5+b5*c2*c3+b6*c2*c2+b7*c3*c4+b8*c5*c2+b9*c4*c5)",
      0);
  std::vector<int> code(ex_code, ex_code + ex_ncode), index(ex_index, ex_index + ex_ncode);
  std::vector<double> value(ex_value, ex_value + ex_ncode);
  const int n = ex_ncode;
  const int order = static_cast<int>(state.range(0));
  dv_alloc(1, order, 10, 0, 0);
  double out = 0.0;
  for (auto _ : state) {
    int rc = ex_eval(0, n, code.data(), value.data(), index.data(), &out, 0, order, 0, 0, 0);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(out);
    if (order) benchmark::DoNotOptimize(dv_grad[0][3]);
    cols[2] += 1e-9;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["items"] = n;
  dv_alloc(0, 0, 0, 0, 0);
  nv_colval = nullptr;
  nv_ncol = 0;
  uf_nargs = 0;
  uf_argname = nullptr;
  uf_x = nullptr;
  uf_argrank = nullptr;
}
BENCHMARK(BM_EvalHessian10)->Arg(0)->Arg(1)->Arg(2);
