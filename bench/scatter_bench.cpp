// Benchmarks of the plot commands on 1e6 cases of two variables:
// plot(s=5,lw=0), scplot(s=5) and xplot, each one command writing its
// plot file (a temporary file, removed afterwards).
#include <benchmark/benchmark.h>
#include "bench_data.h"
#include "plot/ps.h"
#include "plot/xplot.h"
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs one plot command per pass over two generated columns. run_plot builds the data, moves into
// a scratch directory, executes the command and closes the plot, then restores the directory and
// drops the columns.
constexpr int kCases = 1000000;
BenchVars vars;

bool make_data() {
  if (!vars.make({"SCBX", "SCBY"}, kCases, 8)) return false;
  BenchRandom next;
  for (int i = 0; i < kCases; i++) {
    // A remainder of 54321 gives 0.54321; values stay below 1 and so fit the 0 to 1 axes set by
    // psetup.
    dm_setval((next() % 100000) / 1e5, vars.slot[0], i);
    dm_setval((next() % 100000) / 1e5, vars.slot[1], i);
  }
  return true;
}

void drop_data() { vars.drop(); }

void run_plot(benchmark::State& state, const char* command, bool need_file) {
  // Static because cmdbuf still points here after the function returns.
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
  // Relative names such as bench.ps now resolve inside dir; the old directory must be current
  // again before dir is removed.
  std::filesystem::current_path(dir);
  for (auto _ : state) {
    silent = 3;
    // Each pass needs its own psfile and psetup because psclose ends the plot below, so their time
    // is included.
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
