// Benchmarks of the life tables and the censored-data commands on
// generated data: ltb on 1e6 episodes (two destinations, a censored
// state, ten intervals, two groups), gdf's marginal Kaplan-Meier on 1e6
// cases, and 20 Buckley-James iterations of lsreg1 with five regressors
// on 1e5 cases.  Every benchmark builds its own data matrix and removes
// it again, so the others find the tables as they left them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include "ehist/episode.h"

namespace {

std::vector<char> cbuf(20000);

// A data matrix of n cases with the variables names, filled by
// fill(case, values); false when it cannot be built.
bool make_data(int n, const std::vector<std::string>& names,
               const std::function<void(int, double*)>& fill) {
  if (!cmdbuf) {
    cmdbuf = cbuf.data();
    cblen = static_cast<int>(cbuf.size());
  }
  mach(0);
  if (!vt_state) {
    maxnv = 2000;
    if (vt_alloc() != 0) return false;
  }
  ep_free(0);
  vt_clearall();
  silent = 3;
  int first = -1;
  for (const std::string& nm : names) {
    if (vt_define((nm + "<8>=c1").c_str(), 0) != 0) return false;
    if (first < 0) first = vt_tail;
  }
  silent = 0;
  dm_nrows = dm_ncases = dm_noc = n;
  dm_exists = 1;
  if (vt_colalloc(first, 1) != 0) return false;
  std::vector<int> slot;
  for (int s = first; s >= 0; s = vt_next[s]) slot.push_back(s);
  std::vector<double> v(names.size());
  for (int i = 0; i < n; i++) {
    fill(i, v.data());
    for (std::size_t k = 0; k < v.size(); k++) dm_setval(v[k], slot[k], i);
  }
  return true;
}

void drop_data() {
  ep_free(0);
  vt_clearall();
  dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
}

// A small generator: uniform numbers in (0, 1).
struct Uni {
  unsigned s;
  double operator()() {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) * (1.0 / 16777216.0) + 1e-9;
  }
};

// Runs cmd once per iteration, its output to a temporary file.
void run(benchmark::State& state, const std::string& cmd) {
  for (auto _ : state) {
    silent = 3;
    const int r = cmd_exec(cmd.c_str());
    silent = 0;
    if (r != 0) state.SkipWithError("command failed");
  }
}

std::string tmp(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

void BM_Ltb(benchmark::State& state) {
  constexpr int kN = 1000000;
  Uni u{7};
  if (!make_data(kN, {"LD", "LT", "LG1", "LG2"}, [&u](int, double* v) {
        const double e = u();
        v[0] = e < 0.6 ? 1 : e < 0.75 ? 2 : 0;
        v[1] = 1 + std::floor(u() * 1000);
        v[2] = u() < 0.5 ? 1 : 0;
        v[3] = 1 - v[2];
      })) {
    drop_data();
    return state.SkipWithError("setup failed");
  }
  silent = 3;
  cmd_exec("edef(org=0,des=LD,ts=0,tf=LT)");
  silent = 0;
  const std::string out = tmp("nuq_ltb_bench.out");
  run(state, "ltb(tp=0,100,200,300,400,500,600,700,800,900,grp=LG1,LG2)=" + out);
  drop_data();
  std::filesystem::remove(out);
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_Ltb)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_GdfMarginal(benchmark::State& state) {
  constexpr int kN = 1000000;
  Uni u{11};
  if (!make_data(kN, {"GY", "GC"}, [&u](int, double* v) {
        v[0] = -std::log(u()) * 10;
        v[1] = u() < 0.7 ? 1 : 0;
      })) {
    drop_data();
    return state.SkipWithError("setup failed");
  }
  const std::string out = tmp("nuq_gdf_bench.out");
  run(state, "gdf(yl=GY,cen=GC)=" + out);
  drop_data();
  std::filesystem::remove(out);
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_GdfMarginal)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Lsreg1(benchmark::State& state) {
  constexpr int kN = 100000;
  Uni u{13};
  if (!make_data(kN, {"RY", "RC", "R1", "R2", "R3", "R4", "R5"}, [&u](int, double* v) {
        double eta = 1;
        for (int k = 0; k < 5; k++) {
          v[2 + k] = u() * 2 - 1;
          eta += 0.3 * (k + 1) * v[2 + k];
        }
        const double y = eta + (u() - 0.5), c = eta + u() * 2 - 0.5;
        v[0] = std::fmin(y, c);
        v[1] = y <= c ? 1 : 0;
      })) {
    drop_data();
    return state.SkipWithError("setup failed");
  }
  run(state, "lsreg1(yl=RY,cen=RC,mxit=20,tolp=1e-300)=R1,R2,R3,R4,R5");
  drop_data();
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_Lsreg1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
