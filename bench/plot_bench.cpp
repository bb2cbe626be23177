// Benchmarks of the plot layer: the convex hull of 1e6 random points, and
// 1e6 polyline points written through the primitives into a plot file
// (bytes per second reported).
#include <benchmark/benchmark.h>
#include "core/mach.h"
#include "plot/hull.h"
#include "plot/ps.h"
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kPoints = 1000000;

void BM_ConvexRandom(benchmark::State& st) {
  std::mt19937_64 g(42);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> x(kPoints + 1), y(kPoints + 1);
  for (int i = 1; i <= kPoints; i++) {
    x[i] = u(g);
    y[i] = u(g);
  }
  std::vector<int> sub(kPoints + 1), hull(kPoints + 1), next(kPoints + 1);
  for (auto _ : st) {
    for (int i = 1; i <= kPoints; i++) sub[i] = i;
    benchmark::DoNotOptimize(convex(x.data(), y.data(), kPoints, sub.data(), hull.data(), next.data()));
  }
}
BENCHMARK(BM_ConvexRandom)->Unit(benchmark::kMillisecond);

void BM_PolylinePoints(benchmark::State& st) {
  mach(0);
  PsOutput& o = ps_out_state;
  o.ps_file = std::tmpfile();
  if (!o.ps_file) {
    st.SkipWithError("no temporary file");
    return;
  }
  o.ps_state = 2;
  ps_cs.ps_xlog = ps_cs.ps_ylog = 0;
  ps_cs.ps_xmin = ps_cs.ps_ymin = 0;
  ps_cs.ps_xmax = ps_cs.ps_ymax = ps_cs.ps_xrange = ps_cs.ps_yrange = 1;
  ps_cs.ps_pxlen = 120;
  ps_cs.ps_pylen = 80;
  ps_filestate_reset();
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> x(kPoints), y(kPoints);
  for (int i = 0; i < kPoints; i++) {
    x[i] = u(g);
    y[i] = u(g);
  }
  long bytes = 0;
  for (auto _ : st) {
    ps_begin();
    ps_point(x[0], y[0], 0);
    for (int i = 1; i < kPoints; i++) ps_point(x[i], y[i], 1);
    ps_stroke();
    long before = std::ftell(o.ps_file);
    ps_commit();
    bytes += std::ftell(o.ps_file) - before;
  }
  st.SetBytesProcessed(bytes);
  std::fclose(o.ps_file);
  o.ps_file = nullptr;
  o.ps_state = 0;
}
BENCHMARK(BM_PolylinePoints)->Unit(benchmark::kMillisecond);

}  // namespace
