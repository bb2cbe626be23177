// Benchmarks of glm and qreg: a logit model (glm) and a probit model
// (qreg) of a binary response on five regressors over 1e6 cases, timed
// apart for reading the data file with nvar( and for the fits.  The data file is generated once in the temporary directory
// (columns Y X1 ... X5, blank separated), so that another program can be
// timed on the same file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"

namespace {

constexpr int kRows = 1000000, kVars = 5;
char cbuf[20000];

// y is 1 with probability 1/(1 + exp(-eta)), eta = -0.5 + sum 0.2 k x_k,
// x uniform on (-1, 1).
std::string make_file() {
  std::filesystem::path p = std::filesystem::temp_directory_path() / "nuq_glm_bench.dat";
  if (std::filesystem::exists(p)) return p.string();
  std::FILE* fp = std::fopen(p.c_str(), "w");
  if (!fp) return {};
  unsigned s = 2718;
  auto uni = [&s] {
    s = s * 1664525u + 1013904223u;
    return ((s >> 8) + 0.5) * (1.0 / 16777216.0);
  };
  double x[kVars];
  for (int r = 0; r < kRows; r++) {
    double eta = -0.5;
    for (int j = 0; j < kVars; j++) {
      x[j] = 2 * uni() - 1;
      eta += 0.2 * (j + 1) * x[j];
    }
    const int y = uni() < 1.0 / (1.0 + std::exp(-eta)) ? 1 : 0;
    std::fprintf(fp, "%d", y);
    for (int j = 0; j < kVars; j++) std::fprintf(fp, " %.6f", x[j]);
    std::fputc('\n', fp);
  }
  if (std::fclose(fp) != 0) return {};
  return p.string();
}

int read_data(const std::string& path) {
  mach(0);
  if (!cmdbuf) {
    cmdbuf = cbuf;
    cblen = static_cast<int>(sizeof cbuf);
  }
  if (!vt_state) {
    maxnv = 2000;
    if (vt_alloc() != 0) return -1;
  }
  cmd_exec("clear");
  const std::string cmd = "nvar(noc=" + std::to_string(kRows) + ",dfile=" + path +
                          ",Y<8>=c1,X{" + std::to_string(kVars) + "}<8>=c2)";
  return cmd_exec(cmd.c_str()) == 0 && dm_noc == kRows ? 0 : -1;
}

void BM_GlmRead(benchmark::State& state) {
  const std::string path = make_file();
  silent = 3;
  for (auto _ : state)
    if (path.empty() || read_data(path) != 0) state.SkipWithError("nvar( failed");
  silent = 0;
}
BENCHMARK(BM_GlmRead)->Unit(benchmark::kMillisecond)->Iterations(1);

// One fit of the command on the data read once.
void fit(benchmark::State& state, const char* cmd) {
  const std::string path = make_file();
  silent = 3;
  if (path.empty() || read_data(path) != 0) {
    silent = 0;
    state.SkipWithError("nvar( failed");
    return;
  }
  for (auto _ : state)
    if (cmd_exec(cmd) != 0) state.SkipWithError("the fit failed");
  cmd_exec("clear");
  silent = 0;
}

void BM_GlmLogitFit(benchmark::State& state) { fit(state, "glm(d=2,v=Y,X1,X2,X3,X4,X5)"); }
BENCHMARK(BM_GlmLogitFit)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QregProbitFit(benchmark::State& state) { fit(state, "qreg(m=2)=Y,X1,X2,X3,X4,X5"); }
BENCHMARK(BM_QregProbitFit)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
