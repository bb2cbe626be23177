// Benchmark of conj's algorithm 2: 1000 profiles of five factors with four
// categories each, a noisy additive rank order, to convergence.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "stats/conj.h"

namespace {

// Times conj_fit2 on one fixed, seeded data set. Ratings are additive in the factor categories
// plus noise, and the profiles are handed over in ascending order of rating. The shared conj_data
// is rebuilt before each fit with the timer paused, so that no fit starts from the results of the
// one before, and it is emptied at the end.
void BM_ConjAlg2(benchmark::State& state) {
  mach(0);
  silent = 3;
  const int n = 1000, nf = 5, nc = 4, p = 1 + nf * (nc - 1);
  std::mt19937 gen(1);
  std::uniform_int_distribution<int> cat(1, nc);
  std::normal_distribution<double> noise(0, 2);
  std::vector<std::vector<int>> f(n, std::vector<int>(nf));
  std::vector<double> y(n);
  for (int r = 0; r < n; r++) {
    double s = 0;
    for (int k = 0; k < nf; k++) s += (k + 1) * (f[r][k] = cat(gen));
    y[r] = s + noise(gen);
  }
  std::vector<int> o(n);
  for (int r = 0; r < n; r++) o[r] = r;
  std::sort(o.begin(), o.end(), [&](int a, int b) { return y[a] < y[b]; });
  for (auto _ : state) {
    state.PauseTiming();
    ConjointData& c = conj_data;
    c = ConjointData();
    c.n = n;
    c.conj_nf = nf;
    c.conj_npar = p;
    c.conj_y.resize(n);
    c.conj_target.resize(n);
    c.conj_fit.resize(n);
    c.conj_coef.resize(p + 1);
    c.conj_pfac.resize(p + 1);
    c.conj_pcat.resize(p + 1);
    c.conj_x.resize(static_cast<std::size_t>(n) * p + 1);
    for (int k = 0; k < nf; k++)
      for (int q = 2; q <= nc; q++) {
        // Category 1 of a factor has no column and parameter 1 is the constant, so k=1, q=3 gives
        // j = 2+3+1 = 6.
        const int j = 2 + k * (nc - 1) + (q - 2);
        c.conj_pfac[j] = k + 1;
        c.conj_pcat[j] = q;
      }
    for (int r = 0; r < n; r++) {
      const int cs = o[r];
      c.conj_y[r] = c.conj_target[r] = y[cs];
      // x is indexed from 1 to p, so the last row ends at element 16000, hence the one extra
      // element in conj_x.
      std::uint8_t* x = c.conj_x.data() + static_cast<std::int64_t>(r) * p;
      x[1] = 1;
      for (int j = 2; j <= p; j++) x[j] = f[cs][c.conj_pfac[j] - 1] == c.conj_pcat[j];
    }
    double m = 0, q = 0;
    for (double v : y) m += v;
    m /= n;
    for (double v : y) q += (v - m) * (v - m);
    c.conj_ymean = m;
    // Divides by n, not n - 1.
    c.conj_ysd = std::sqrt(q / n);
    state.ResumeTiming();
    Conj2Result res;
    benchmark::DoNotOptimize(conj_fit2(200, 1e-6, 1e-6, &res));
    state.counters["passes"] = res.it;
  }
  conj_data = ConjointData();
}
BENCHMARK(BM_ConjAlg2)->Unit(benchmark::kMillisecond);

}  // namespace
