// Benchmark of the whole rate command: model 2 with five covariates on 1e6
// single episodes (exponential durations with censoring), from the command
// text to the table of estimates; models 4 to 9 and 12 to 14 on the same
// episodes, and 20 and 21 with time in units of 4.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include "ehist/episode.h"
#include "numeric/minimize.h"
#include "bench_data.h"

namespace {

constexpr int kCases = 1000000;
constexpr int kCov = 5;
std::vector<char> rbuf(20000);

int find(const char* name) {
  char b[VT_NAMEMAX + 1];
  return vt_find(name, b);
}

// The data generator: durations exponential with rate 0.1*exp(eta),
// censored uniformly on [0, 40]; episode data 0 -> RXD.
bool setup() {
  if (ep_defined && find("RXZ5") >= 0 && dm_noc == kCases) return true;
  silent = 3;
  mach(0);
  if (!cmdbuf) {
    cmdbuf = rbuf.data();
    cblen = static_cast<int>(rbuf.size());
  }
  if (!vt_state) {
    maxnv = 2000;
    if (vt_alloc() != 0) return false;
  }
  const char* names[] = {"RXTF", "RXD", "RXZ1", "RXZ2", "RXZ3", "RXZ4", "RXZ5"};
  int first = -1;
  for (const char* n : names) {
    if (find(n) >= 0) continue;
    vt_define((std::string(n) + "<8>=c1").c_str(), 0);
    if (first < 0) first = vt_tail;
  }
  dm_nrows = dm_ncases = dm_noc = kCases;
  dm_exists = 1;
  if (first >= 0 && vt_colalloc(first, 1) != 0) return false;
  unsigned s = 4711;
  auto uni = [&s] {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) * (1.0 / 16777216.0) + 1e-9;
  };
  int z[kCov];
  for (int k = 0; k < kCov; k++) z[k] = find(names[2 + k]);
  const double beta[kCov] = {0.5, -0.3, 0.2, 0.1, -0.4};
  for (int i = 0; i < kCases; i++) {
    double eta = 0;
    for (int k = 0; k < kCov; k++) {
      const double v = k % 2 ? (uni() < 0.5 ? 1.0 : 0.0) : uni() * 2 - 1;
      dm_setval(v, z[k], i);
      eta += beta[k] * v;
    }
    const double dur = -std::log(uni()) / (0.1 * std::exp(eta));
    const double cen = uni() * 40;
    dm_setval(std::fmin(dur, cen) + 1e-6, find("RXTF"), i);
    dm_setval(dur <= cen ? 1 : 0, find("RXD"), i);
  }
  cmd_exec("edef(org=0,des=RXD,ts=0,tf=RXTF)");
  return ep_defined && ep_ntrans == 1;
}

// The command file of the benchmark: one rate command.
const char* const kCommand = "rate(xa(0,1)=RXZ1,RXZ2,RXZ3,RXZ4,RXZ5)=2";

void BM_RateExponentialFit(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  silent = 3;
  for (auto _ : state) {
    cmd_exec(kCommand);
    benchmark::DoNotOptimize(min_status);
  }
  silent = 0;
  state.counters["evaluations"] = min_nevals;
  state.counters["status"] = min_status;
}
BENCHMARK(BM_RateExponentialFit)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The models written through log rate and cumulative rate on the same
// episodes: 6 Gompertz (covariates on B), 7 Weibull, 8 sickle, 9
// log-logistic (I), 12 log-normal (covariates on A).
void BM_RateParametricFit(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  const int model = static_cast<int>(state.range(0));
  const char* deg = model == 4 ? ",deg=1" : model == 5 ? ",deg=2" : "";
  const std::string cmd = std::string("rate(") + (model == 6 ? "xb" : "xa") +
                          "(0,1)=RXZ1,RXZ2,RXZ3,RXZ4,RXZ5" + deg + ")=" + std::to_string(model);
  silent = 3;
  for (auto _ : state) {
    cmd_exec(cmd.c_str());
    benchmark::DoNotOptimize(min_status);
  }
  silent = 0;
  state.counters["evaluations"] = min_nevals;
  state.counters["status"] = min_status;
}
BENCHMARK(BM_RateParametricFit)
    ->Arg(4)
    ->Arg(5)
    ->Arg(6)
    ->Arg(7)
    ->Arg(8)
    ->Arg(9)
    ->Arg(12)
    ->Arg(13)
    ->Arg(14)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The discrete-time models 20 and 21 (deg=1) on the same episodes with the
// time axis in units of 4, so that no episode spans more than 10 periods.
void BM_RateDiscreteFit(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  silent = 3;
  cmd_exec("edef(org=0,des=RXD,ts=0,tf=RXTF/4)");
  const std::string cmd =
      "rate(xa(0,1)=RXZ1,RXZ2,RXZ3,RXZ4,RXZ5,deg=1)=" + std::to_string(state.range(0));
  for (auto _ : state) {
    cmd_exec(cmd.c_str());
    benchmark::DoNotOptimize(min_status);
  }
  cmd_exec("edef(org=0,des=RXD,ts=0,tf=RXTF)");
  silent = 0;
  state.counters["evaluations"] = min_nevals;
  state.counters["status"] = min_status;
}
BENCHMARK(BM_RateDiscreteFit)->Arg(20)->Arg(21)->Unit(benchmark::kMillisecond)->Iterations(1);

// The sickle model against the Weibull model on the same episodes, five
// covariates on A: the least of three whole rate commands each.  Judged by
// sickle / Weibull <= 1.5.
void BM_RateSickleOverWeibull(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  auto fit = [](int model) {
    const std::string cmd = "rate(xa(0,1)=RXZ1,RXZ2,RXZ3,RXZ4,RXZ5)=" + std::to_string(model);
    return bench_command_least(3, cmd, [](int) { return min_status >= 0; });
  };
  silent = 3;
  double weib = -1, sickle = -1;
  for (auto _ : state) {
    weib = fit(7);
    sickle = fit(8);
  }
  silent = 0;
  bench_ratio(state, sickle, "sickle_s", weib, "weibull_s", 1.5);
}
BENCHMARK(BM_RateSickleOverWeibull)->Unit(benchmark::kMillisecond)->Iterations(1);
