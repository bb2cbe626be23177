// Benchmarks of the regression commands: lsreg of Y on ten regressors over
// 1e6 cases, timed apart for reading the data file with nvar( and for the
// fit itself, and l1reg of Y on five regressors over 4e4 cases.  The data
// files are generated once in the temporary directory, so that another
// program can be timed on the same files (columns Y X1 ... Xk, blank
// separated).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include "bench_data.h"

namespace {

std::vector<char> rbuf(20000);

// Writes rows of y = 1 + sum_k 0.1 k x_k + e with x uniform on (0, 10) and
// e uniform on (-1, 1).
std::string make_file(const char* name, int rows, int k) {
  std::filesystem::path p = std::filesystem::temp_directory_path() / name;
  if (std::filesystem::exists(p)) return p.string();
  std::FILE* fp = std::fopen(p.c_str(), "w");
  if (!fp) return {};
  unsigned s = 4711;
  auto uni = [&s] {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) * (1.0 / 16777216.0);
  };
  std::vector<double> x(static_cast<std::size_t>(k));
  for (int r = 0; r < rows; r++) {
    double y = 1.0 + (2 * uni() - 1);
    for (int j = 0; j < k; j++) {
      x[j] = 10 * uni();
      y += 0.1 * (j + 1) * x[j];
    }
    std::fprintf(fp, "%.6f", y);
    for (int j = 0; j < k; j++) std::fprintf(fp, " %.6f", x[j]);
    std::fputc('\n', fp);
  }
  if (std::fclose(fp) != 0) return {};
  return p.string();
}

bool start() {
  mach(0);
  if (!cmdbuf) {
    cmdbuf = rbuf.data();
    cblen = static_cast<int>(rbuf.size());
  }
  if (!vt_state) {
    maxnv = 2000;
    if (vt_alloc() != 0) return false;
  }
  return true;
}

// Reads a file of rows by k + 1 columns as Y, X1 ... Xk.
int read_data(const std::string& path, int rows, int k) {
  cmd_exec("clear");
  std::string cmd = "nvar(noc=" + std::to_string(rows) + ",dfile=" + path + ",Y<8>=c1,X{" +
                    std::to_string(k) + "}<8>=c2)";
  return cmd_exec(cmd.c_str()) == 0 && dm_noc == rows ? 0 : -1;
}

std::string xlist(int k) {
  std::string s = "Y";
  for (int j = 1; j <= k; j++) s += ",X" + std::to_string(j);
  return s;
}

constexpr int kLsRows = 1000000, kLsVars = 10;
constexpr int kL1Rows = 40000, kL1Vars = 5;

void BM_LsregRead(benchmark::State& state) {
  const std::string path = make_file("nuq_lsreg_bench.dat", kLsRows, kLsVars);
  if (path.empty() || !start()) {
    state.SkipWithError("setup failed");
    return;
  }
  silent = 3;
  for (auto _ : state)
    if (read_data(path, kLsRows, kLsVars) != 0) state.SkipWithError("nvar( failed");
  silent = 0;
}
BENCHMARK(BM_LsregRead)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LsregFit(benchmark::State& state) {
  const std::string path = make_file("nuq_lsreg_bench.dat", kLsRows, kLsVars);
  if (path.empty() || !start()) {
    state.SkipWithError("setup failed");
    return;
  }
  silent = 3;
  if (dm_noc != kLsRows && read_data(path, kLsRows, kLsVars) != 0) {
    silent = 0;
    state.SkipWithError("nvar( failed");
    return;
  }
  const std::string cmd = "lsreg=" + xlist(kLsVars);
  for (auto _ : state)
    if (cmd_exec(cmd.c_str()) != 0) state.SkipWithError("lsreg failed");
  silent = 0;
}
BENCHMARK(BM_LsregFit)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_L1regFit(benchmark::State& state) {
  const std::string path = make_file("nuq_l1reg_bench.dat", kL1Rows, kL1Vars);
  if (path.empty() || !start()) {
    state.SkipWithError("setup failed");
    return;
  }
  silent = 3;
  if (read_data(path, kL1Rows, kL1Vars) != 0) {
    silent = 0;
    state.SkipWithError("nvar( failed");
    return;
  }
  const std::string cmd = "l1reg=" + xlist(kL1Vars);
  for (auto _ : state)
    if (cmd_exec(cmd.c_str()) != 0) state.SkipWithError("l1reg failed");
  cmd_exec("clear");
  silent = 0;
}
BENCHMARK(BM_L1regFit)->Unit(benchmark::kMillisecond)->Iterations(1);


// Reading the file and the fit together against R's lm fit alone on the
// same file (bench/ref_bench.R), the least of three runs each.  Judged by
// nvar( + lsreg / lm <= 1.2.
void BM_LsregOverLm(benchmark::State& state) {
  const std::string path = make_file("nuq_lsreg_bench.dat", kLsRows, kLsVars);
  if (path.empty() || !start()) {
    state.SkipWithError("setup failed");
    return;
  }
  const std::string cmd = "lsreg=" + xlist(kLsVars);
  double ours = -1, ref = -1;
  for (auto _ : state) {
    silent = 3;
    ours = bench_least(3, [&] {
      cmd_exec("clear");
      int r = 0;
      const double s = bench_seconds([&] { r = read_data(path, kLsRows, kLsVars) == 0 ? cmd_exec(cmd.c_str()) : -1; });
      return r == 0 ? s : -1.0;
    });
    silent = 0;
    ref = bench_reference("Rscript " + std::string(NUQ_BENCH_DIR) + "/ref_bench.R lm " + path, "lm");
  }
  silent = 3;
  cmd_exec("clear");
  silent = 0;
  bench_ratio(state, ours, "nuq_s", ref, "lm_s", 1.2);
}
BENCHMARK(BM_LsregOverLm)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
