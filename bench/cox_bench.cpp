// Benchmarks of the Cox partial likelihood on 1e6 episodes with five
// covariates, delayed entry for a quarter of them and censoring: one
// evaluation with value, gradient and second derivatives, and a whole fit
// (Newton steps from 0 until the step is below 1e-10), the rate command
// with and without the goodness-of-fit test and a baseline-rate item, and
// a fit on 20,000 episodes with a time-dependent covariate (an episode
// variable gt(time,C), evaluated for the whole risk set at every event
// time).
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
#include "bench_data.h"
#include "ehist/ratecox.h"
#include "numeric/minimize.h"

namespace {

constexpr int kCases = 1000000;
constexpr int kCov = 5;
std::vector<double> x(kCov + 1), g(kCov + 1), hd(kCov + 1), hl(kCov * (kCov - 1) / 2 + 2);
std::vector<char> cbuf(20000);

int find(const char* name) {
  char b[VT_NAMEMAX + 1];
  return vt_find(name, b);
}

// The command buffer, machine constants and variable table; false when
// the table cannot be allocated.
bool init_core() {
  silent = 3;
  mach(0);
  if (!cmdbuf) {
    cmdbuf = cbuf.data();
    cblen = static_cast<int>(cbuf.size());
  }
  if (!vt_state) {
    maxnv = 2000;
    if (vt_alloc() != 0) return false;
  }
  return true;
}

// Episode data over the data matrix, built once (again when another
// benchmark replaced the data matrix).
bool setup() {
  if (ep_defined && find("CXZ5") >= 0 && dm_noc == kCases) return true;
  if (!init_core()) return false;
  const char* names[] = {"CXTS", "CXTF", "CXD", "CXZ1", "CXZ2", "CXZ3", "CXZ4", "CXZ5"};
  int first = -1;
  for (const char* n : names) {
    if (find(n) >= 0) continue;
    vt_define((std::string(n) + "<8>=c1").c_str(), 0);
    if (first < 0) first = vt_tail;
  }
  dm_nrows = dm_ncases = dm_noc = kCases;
  dm_exists = 1;
  if (first >= 0 && vt_colalloc(first, 1) != 0) return false;
  unsigned s = 2026;
  auto uni = [&s] {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) * (1.0 / 16777216.0) + 1e-9;
  };
  int z[kCov];
  for (int k = 0; k < kCov; k++) z[k] = find(names[3 + k]);
  const double beta[kCov] = {0.5, -0.3, 0.2, 0.1, -0.4};
  for (int i = 0; i < kCases; i++) {
    double eta = 0;
    for (int k = 0; k < kCov; k++) {
      const double v = k % 2 ? (uni() < 0.5 ? 1.0 : 0.0) : uni() * 2 - 1;
      dm_setval(v, z[k], i);
      eta += beta[k] * v;
    }
    const double ts = uni() < 0.25 ? uni() * 5 : 0;
    const double dur = -std::log(uni()) / (0.1 * std::exp(eta));
    const double cen = uni() * 40;
    dm_setval(ts, find("CXTS"), i);
    dm_setval(ts + std::fmin(dur, cen) + 1e-6, find("CXTF"), i);
    dm_setval(dur <= cen ? 1 : 0, find("CXD"), i);
  }
  cmd_exec("edef(org=0,des=CXD,ts=CXTS,tf=CXTF)");
  silent = 0;
  if (!ep_defined || ep_ntrans != 1) return false;
  VTNum.resize(2);
  PIdxPtr.resize(2);
  PIdx.resize(kCov + 2);
  VTNum[0] = kCov;
  PIdxPtr[0] = 1;
  for (int k = 0; k < kCov; k++)
    PIdx[static_cast<std::size_t>(k) + 1] = static_cast<std::int16_t>(k == 0 ? -(z[k] + 1) : z[k] + 1);
  PIdx[kCov + 1] = -1;
  min_npar = kCov;
  min_ntri = kCov * (kCov - 1) / 2;
  obj_x = x.data();
  obj_g = g.data();
  obj_hdiag = hd.data();
  obj_hlow = hl.data();
  return true;
}

void eval_all() {
  obj_value = 0;
  std::fill(g.begin(), g.end(), 0.0);
  std::fill(hd.begin(), hd.end(), 0.0);
  std::fill(hl.begin(), hl.end(), 0.0);
  obj_func = obj_grad = obj_sec = 1;
  rate_cox();
}

// Newton step: solve (-H) d = g by Gauss-Jordan; returns max |d|.
double newton_step() {
  const int n = kCov;
  double a[kCov][kCov + 1];
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      const int r = i > j ? i + 1 : j + 1, c = i > j ? j + 1 : i + 1;
      a[i][j] = -(i == j ? hd[i + 1] : hl[(r - 1) * (r - 2) / 2 + c]);
    }
    a[i][n] = g[i + 1];
  }
  for (int c = 0; c < n; c++) {
    const double f = a[c][c];
    for (int j = 0; j <= n; j++) a[c][j] /= f;
    for (int r = 0; r < n; r++)
      if (r != c) {
        const double m = a[r][c];
        for (int j = 0; j <= n; j++) a[r][j] -= m * a[c][j];
      }
  }
  double mx = 0;
  for (int i = 0; i < n; i++) {
    x[i + 1] += a[i][n];
    mx = std::fmax(mx, std::fabs(a[i][n]));
  }
  return mx;
}

void BM_CoxEvaluation(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  std::fill(x.begin(), x.end(), 0.1);
  // The member tables are built once, as in a rate command.
  silent = 3;
  const int prep = cox_prepare();
  silent = 0;
  if (prep != 0) return state.SkipWithError("cox_prepare failed");
  for (auto _ : state) {
    eval_all();
    benchmark::DoNotOptimize(obj_value);
  }
  cox_release();
  state.SetItemsProcessed(state.iterations() * kCases);
}
BENCHMARK(BM_CoxEvaluation)->Unit(benchmark::kMillisecond);

void BM_CoxFit(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  int iters = 0;
  for (auto _ : state) {
    std::fill(x.begin(), x.end(), 0.0);
    iters = 0;
    // The tables are built for the fit and dropped after it, as in a rate
    // command.
    silent = 3;
    const int prep = cox_prepare();
    silent = 0;
    if (prep != 0) return state.SkipWithError("cox_prepare failed");
    for (;;) {
      eval_all();
      iters++;
      if (newton_step() < 1e-10 || iters >= 30) break;
    }
    cox_release();
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["evaluations"] = iters;
}
BENCHMARK(BM_CoxFit)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole rate command (Arg 0), with the goodness-of-fit test over five
// periods (Arg 1), and also one prate item of baseline tables (Arg 2).
void BM_CoxRateCommand(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  const char* extra[] = {"", ",tp=0,2,4,8,16", ",tp=0,2,4,8,16,prate(CXZ1=1)=/dev/null"};
  const std::string cmd =
      std::string("rate(xa(0,1)=CXZ1,CXZ2,CXZ3,CXZ4,CXZ5") + extra[state.range(0)] + ")=1";
  silent = 3;
  for (auto _ : state) {
    cmd_exec(cmd.c_str());
    benchmark::DoNotOptimize(min_status);
  }
  silent = 0;
}
BENCHMARK(BM_CoxRateCommand)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The time-dependent fit: its own data matrix, released afterwards so
// that the other benchmarks build theirs again.
constexpr int kTdCases = 20000;

void BM_CoxTimeDependentFit(benchmark::State& state) {
  if (!init_core()) return state.SkipWithError("setup failed");
  ep_free(0);
  vt_clearall();
  const char* names[] = {"TDTF", "TDD", "TDX", "TDC"};
  int first = -1;
  for (const char* nm : names) {
    vt_define((std::string(nm) + "<8>=c1").c_str(), 0);
    if (first < 0) first = vt_tail;
  }
  dm_nrows = dm_ncases = dm_noc = kTdCases;
  dm_exists = 1;
  if (vt_colalloc(first, 1) != 0) return state.SkipWithError("setup failed");
  unsigned s = 4711;
  auto uni = [&s] {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) * (1.0 / 16777216.0) + 1e-9;
  };
  for (int i = 0; i < kTdCases; i++) {
    const double xv = uni() * 2 - 1, c = uni() * 20;
    // Rate 0.1 exp(0.5 x) before c and 0.1 exp(0.5 x - 0.3) after it.
    const double e = -std::log(uni()), r0 = 0.1 * std::exp(0.5 * xv), r1 = r0 * std::exp(-0.3);
    const double dur = e <= r0 * c ? e / r0 : c + (e - r0 * c) / r1;
    const double cen = uni() * 40;
    dm_setval(std::fmin(dur, cen) + 1e-6, find("TDTF"), i);
    dm_setval(dur <= cen ? 1 : 0, find("TDD"), i);
    dm_setval(xv, find("TDX"), i);
    dm_setval(c, find("TDC"), i);
  }
  cmd_exec("edef(org=0,des=TDD,ts=0,tf=TDTF,TDZ=gt(time,TDC))");
  silent = 0;
  if (!ep_defined || ep_ntrans != 1) return state.SkipWithError("setup failed");
  constexpr int kTd = 2;
  std::vector<double> tx(kTd + 1), tg(kTd + 1), thd(kTd + 1), thl(3);
  VTNum.resize(2);
  PIdxPtr.resize(2);
  PIdx.resize(kTd + 2);
  VTNum[0] = kTd;
  PIdxPtr[0] = 1;
  PIdx[1] = static_cast<std::int16_t>(-(find("TDX") + 1));
  PIdx[2] = static_cast<std::int16_t>(find("TDZ") + 1);
  PIdx[3] = -1;
  min_npar = kTd;
  min_ntri = 1;
  obj_x = tx.data();
  obj_g = tg.data();
  obj_hdiag = thd.data();
  obj_hlow = thl.data();
  int iters = 0;
  for (auto _ : state) {
    std::fill(tx.begin(), tx.end(), 0.0);
    for (iters = 1; iters <= 30; iters++) {
      obj_value = 0;
      std::fill(tg.begin(), tg.end(), 0.0);
      std::fill(thd.begin(), thd.end(), 0.0);
      std::fill(thl.begin(), thl.end(), 0.0);
      obj_func = obj_grad = obj_sec = 1;
      rate_cox();
      // Newton step for two parameters.
      const double a = -thd[1], b = -thl[1], d = -thd[2], det = a * d - b * b;
      const double s1 = (d * tg[1] - b * tg[2]) / det, s2 = (a * tg[2] - b * tg[1]) / det;
      tx[1] += s1;
      tx[2] += s2;
      if (std::fmax(std::fabs(s1), std::fabs(s2)) < 1e-10) break;
    }
    benchmark::DoNotOptimize(tx.data());
  }
  state.counters["evaluations"] = iters;
  state.counters["beta_x"] = tx[1];
  state.counters["beta_z"] = tx[2];
  obj_x = x.data();
  obj_g = g.data();
  obj_hdiag = hd.data();
  obj_hlow = hl.data();
  ep_free(0);
  vt_clearall();
  dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
}
BENCHMARK(BM_CoxTimeDependentFit)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// One prate item of baseline tables against the same rate command without
// it: the least of three runs each.  Judged by with / without <= 1.3.
void BM_CoxPrateOverRate(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  const std::string base = "rate(xa(0,1)=CXZ1,CXZ2,CXZ3,CXZ4,CXZ5,tp=0,2,4,8,16";
  const std::string alone = base + ")=1", item = base + ",prate(CXZ1=1)=/dev/null)=1";
  auto runs = [](const std::string& cmd) {
    return bench_command_least(3, cmd, [](int) { return min_status >= 0; });
  };
  silent = 3;
  double a = -1, b = -1;
  for (auto _ : state) {
    a = runs(alone);
    b = runs(item);
  }
  silent = 0;
  bench_ratio(state, b, "prate_s", a, "rate_s", 1.3);
}
BENCHMARK(BM_CoxPrateOverRate)->Unit(benchmark::kMillisecond)->Iterations(1);
