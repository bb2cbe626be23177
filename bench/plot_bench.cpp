// Benchmarks of the plot layer: the convex hull of 1e6 random points,
// 1e6 polyline points written through the primitives into a plot file
// (bytes per second reported), 1e6 filled circles as plot(s=5,lw=0) draws
// them, and the contours of 20 levels on a 500 x 500 grid.
#include <benchmark/benchmark.h>
#include "core/mach.h"
#include "core/params.h"
#include "plot/contour.h"
#include "plot/hull.h"
#include "plot/lineplot.h"
#include "plot/ps.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Times four parts of the plot layer. The hull case works on plain arrays, while the other three
// open a temporary plot file through bench_file, wrap each pass in ps_begin and ps_commit, and end
// with bench_close. Those three share the global state in ps_out_state and ps_cs, so only one can
// hold the file at a time. Input comes from fixed seeds or a formula and is built before the timed
// loop.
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
    // Indices run from 1, so element 0 of x and y is unused. The refill gives each pass the same
    // list and counts in the measured time.
    for (int i = 1; i <= kPoints; i++) sub[i] = i;
    benchmark::DoNotOptimize(convex(x.data(), y.data(), kPoints, sub.data(), hull.data(), next.data()));
  }
}
BENCHMARK(BM_ConvexRandom)->Unit(benchmark::kMillisecond);

// A plot file on a temporary file with the unit square on 120 x 80 mm.
bool bench_file() {
  mach(0);
  PsOutput& o = ps_out_state;
  o.ps_file = std::tmpfile();
  if (!o.ps_file) return false;
  o.ps_state = 2;
  // Linear axes from 0 to 1, which hold the random coordinates drawn from [0, 1).
  ps_cs.ps_xlog = ps_cs.ps_ylog = 0;
  ps_cs.ps_xmin = ps_cs.ps_ymin = 0;
  ps_cs.ps_xmax = ps_cs.ps_ymax = ps_cs.ps_xrange = ps_cs.ps_yrange = 1;
  ps_cs.ps_pxlen = 120;
  ps_cs.ps_pylen = 80;
  ps_cs.ps_plotw = 120 * ps_mm;
  ps_cs.ps_ploth = 80 * ps_mm;
  ps_filestate_reset();
  return true;
}

// Closing also deletes the file, since std::tmpfile created it.
void bench_close() {
  std::fclose(ps_out_state.ps_file);
  ps_out_state.ps_file = nullptr;
  ps_out_state.ps_state = 0;
}

void BM_PolylinePoints(benchmark::State& st) {
  if (!bench_file()) {
    st.SkipWithError("no temporary file");
    return;
  }
  PsOutput& o = ps_out_state;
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
    // Only the growth of the file position during ps_commit enters the byte count; the file is not
    // rewound between passes.
    long before = std::ftell(o.ps_file);
    ps_commit();
    bytes += std::ftell(o.ps_file) - before;
  }
  st.SetBytesProcessed(bytes);
  bench_close();
}
BENCHMARK(BM_PolylinePoints)->Unit(benchmark::kMillisecond);

void BM_SymbolPlot(benchmark::State& st) {
  if (!bench_file()) {
    st.SkipWithError("no temporary file");
    return;
  }
  std::mt19937_64 g(9);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> x(kPoints), y(kPoints);
  for (int i = 0; i < kPoints; i++) {
    x[i] = u(g);
    y[i] = u(g);
  }
  par.s = 5;
  par.lw = 0;
  for (auto _ : st) {
    ps_begin();
    lp_draw(x.data(), y.data(), kPoints, 0);
    ps_commit();
  }
  // par is global, so the symbol settings must not stay in force for whatever runs next.
  par.s = 0;
  par.lw = 0.2;
  bench_close();
}
BENCHMARK(BM_SymbolPlot)->Unit(benchmark::kMillisecond);

void BM_Contours(benchmark::State& st) {
  if (!bench_file()) {
    st.SkipWithError("no temporary file");
    return;
  }
  // 501 grid points per side bound 500 cells, hence n - 1 for contour_nx and contour_ny.
  const int n = 501;
  std::vector<float> z(static_cast<std::size_t>(n) * n);
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      double a = (i - 250) / 100.0, b = (j - 250) / 100.0;
      z[static_cast<std::size_t>(j) * n + i] = static_cast<float>(std::sin(a * b) + a * a / 4);
    }
  std::vector<double> lev(20);
  // Levels run from -1 to -1 + 0.2 * 19 = 2.8.
  for (int k = 0; k < 20; k++) lev[k] = -1 + 0.2 * k;
  // Two bits per grid point and level: 501 * 501 * 2 * 20 / 8 = 1255005 bytes, plus one.
  std::vector<unsigned char> bits(static_cast<std::size_t>(n) * n * 2 * 20 / 8 + 1);
  contour_nx = contour_ny = n - 1;
  contour_nlevels = 20;
  contour_levels = lev.data();
  for (auto _ : st) {
    std::fill(bits.begin(), bits.end(), 0);
    ps_begin();
    plotc_trace(z.data(), n, n, lev.data(), 20, bits.data());
    ps_commit();
  }
  // lev is freed on return, so the global pointer must not keep its address.
  contour_levels = nullptr;
  bench_close();
}
BENCHMARK(BM_Contours)->Unit(benchmark::kMillisecond);

}  // namespace
