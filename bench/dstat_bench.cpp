// Benchmarks of dstat, quant and freq1 over 1e6 cases of 10 variables read
// by nvar( from a generated free-format file (written once as
// nuq_dstat_bench.dat in the temporary directory; bench/dstat_bench.R
// times the same summaries in R on that file).  One iteration is one
// command over all ten variables; reading the file is not timed.
#include <benchmark/benchmark.h>
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kCases = 1000000;
std::string data_path;

// Ten fields per record: values 0.000 ... 999.999 with three decimals, so
// that freq1 finds 1000 integer categories per variable.
bool make_file() {
  if (!data_path.empty()) return true;
  std::filesystem::path p = std::filesystem::temp_directory_path() / "nuq_dstat_bench.dat";
  std::FILE* fp = std::fopen(p.c_str(), "w");
  if (!fp) return false;
  unsigned x = 424242;
  char line[256];
  for (int r = 0; r < kCases; r++) {
    int n = 0;
    for (int k = 0; k < 10; k++) {
      x = x * 1103515245u + 12345u;
      unsigned v = (x >> 8) % 1000000;
      n += std::snprintf(line + n, sizeof line - n, k ? " %u.%03u" : "%u.%03u", v / 1000, v % 1000);
    }
    line[n++] = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(n), fp);
  }
  if (std::fclose(fp) != 0) return false;
  data_path = p.string();
  return true;
}

int first = -1;

// Reads the file into a data matrix of its own; false when the tables are
// in use or the read fails.
bool load() {
  static std::vector<char> buffer(20000);
  if (!cmdbuf) {
    cmdbuf = buffer.data();
    cblen = static_cast<int>(buffer.size());
  }
  mach(0);
  if (!vt_state) {
    maxnv = 2000;
    vt_alloc();
  }
  if (dm_exists || vt_freeslot() < 0 || !make_file()) return false;
  first = vt_freeslot();
  std::string cmd = "nvar(noc=1000000,dfile=" + data_path + ",X{10}<8>=c1)";
  silent = 3;
  int r = cmd_exec(cmd.c_str());
  silent = 0;
  return r == 0 && dm_noc == kCases;
}

void drop() {
  if (first >= 0 && dm_exists) vt_deletefrom(first);
  dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
  first = -1;
}

void run(benchmark::State& state, const char* cmd) {
  if (!load()) {
    state.SkipWithError("cannot read the data file");
    drop();
    return;
  }
  for (auto _ : state) {
    silent = 3;
    int r = cmd_exec(cmd);
    silent = 0;
    if (r != 0) state.SkipWithError("command failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCases) * 10);
  drop();
}

void BM_Dstat(benchmark::State& state) { run(state, "dstat=X1,X2,X3,X4,X5,X6,X7,X8,X9,X10"); }
void BM_Quant(benchmark::State& state) { run(state, "quant=X1,X2,X3,X4,X5,X6,X7,X8,X9,X10"); }
void BM_Freq1(benchmark::State& state) { run(state, "freq1=X1,X2,X3,X4,X5,X6,X7,X8,X9,X10"); }
BENCHMARK(BM_Dstat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Quant)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Freq1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
