// Benchmarks of the plot commands on 1e6 cases of two variables:
// plot(s=5,lw=0), scplot(s=5) and xplot, each one command writing its
// plot file (a temporary file, removed afterwards).
#include <benchmark/benchmark.h>
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include "plot/ps.h"
#include "plot/xplot.h"
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kCases = 1000000;
int first = -1;
bool own_matrix = false;

bool make_data() {
  if (dm_exists && dm_noc != kCases) return false;
  mach(0);
  if (!vt_state) {
    maxnv = 2000;
    vt_alloc();
  }
  silent = 3;
  for (const char* n : {"SCBX", "SCBY"}) {
    if (vt_define((std::string(n) + "<8>=c1").c_str(), 0) != 0) {
      silent = 0;
      return false;
    }
    if (first < 0) first = vt_tail;
  }
  silent = 0;
  if (!dm_exists) {
    dm_nrows = dm_ncases = dm_noc = kCases;
    dm_exists = 1;
    own_matrix = true;
  }
  if (vt_colalloc(first, 1) != 0) return false;
  const int vx = first, vy = vt_next[first];
  unsigned x = 2463534242u;
  auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (int i = 0; i < kCases; i++) {
    dm_setval((next() % 100000) / 1e5, vx, i);
    dm_setval((next() % 100000) / 1e5, vy, i);
  }
  return true;
}

void drop_data() {
  if (first >= 0) vt_deletefrom(first);
  first = -1;
  if (own_matrix) dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
  own_matrix = false;
}

void run_plot(benchmark::State& state, const char* command, bool need_file) {
  static std::vector<char> buffer(20000);
  if (!cmdbuf) {
    cmdbuf = buffer.data();
    cblen = static_cast<int>(buffer.size());
  }
  if (!make_data()) {
    drop_data();
    state.SkipWithError("cannot build the data");
    return;
  }
  const auto dir = std::filesystem::temp_directory_path() / "nuq_scatter_bench";
  std::filesystem::create_directories(dir);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  for (auto _ : state) {
    silent = 3;
    if (need_file) cmd_exec("psfile=bench.ps"), cmd_exec("psetup(pxa=0,1,pya=0,1)");
    int r = cmd_exec(command);
    psclose(0, 1, 0);
    silent = 0;
    if (r != 0) state.SkipWithError("the command failed");
  }
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(dir);
  drop_data();
  state.SetItemsProcessed(state.iterations() * kCases);
}

void BM_PlotSymbols(benchmark::State& state) { run_plot(state, "plot(s=5,lw=0)=SCBX,SCBY", true); }
void BM_Scplot(benchmark::State& state) { run_plot(state, "scplot(s=5)=SCBX,SCBY", true); }
void BM_Xplot(benchmark::State& state) { run_plot(state, "xplot=SCBX,SCBY", false); }
BENCHMARK(BM_PlotSymbols)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Scplot)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Xplot)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
