// Benchmark of a user function with 10 parameters summed over 1e5 cases
// with value, gradient and Hessian (one iteration is one whole sum).
#include <benchmark/benchmark.h>
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "expr/compile.h"
#include "expr/deriv.h"
#include "expr/ufunc.h"
#include <vector>

static void BM_UfEvalHessian(benchmark::State& state) {
  mach(0);
  if (ex_cap == 0) ex_alloc(10000, 1);
  int quiet = silent;
  silent = 1;  // the definition echo is not part of the benchmark
  uf_define("u=a+b*case/1000+c*d,fn=(u-e)^2+f*g+h*i*j*case/100000", 1, nullptr, 0);
  silent = quiet;
  uf_state = 1;
  dm_noc = 100000;
  dv_alloc(1, 2, 10, uf_ninterm, 0);
  std::vector<double> x(10, 0.5), g(11), H(101);
  double f = 0;
  for (auto _ : state) {
    uf_eval(&f, 10, x.data(), 2, 1, g.data(), H.data(), H.data());
    benchmark::DoNotOptimize(f);
  }
  state.SetItemsProcessed(state.iterations() * dm_noc);
  dv_alloc(0, 0, 0, 0, 0);
  uf_define(nullptr, 0, nullptr, 0);
  dm_noc = 0;
}
BENCHMARK(BM_UfEvalHessian)->Unit(benchmark::kMillisecond);
