// Benchmark of the foreign-file readers: a data matrix of 1e6 cases and 10
// numeric variables is written once with wspss1 and wstata into the
// temporary directory, then rspss1 and rstata read the files back.  (To
// compare with haven, time read_sav / read_dta on the same files in R.)
#include <benchmark/benchmark.h>
#include "bench_data.h"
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

std::string dir;

bool setup(benchmark::State& state) {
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
  if (!dir.empty()) return true;
  std::filesystem::path d = std::filesystem::temp_directory_path() / "nuq_foreign_bench";
  std::filesystem::create_directories(d);
  dir = d.string();
  silent = 3;
  int first = vt_freeslot();
  // Ten columns, whole numbers and fractions.
  std::string def = "nvar(noc=1000000";
  for (int k = 1; k <= 5; k++) {
    def += ",X" + std::to_string(k) + "<8>=case/" + std::to_string(k + 6);
    def += ",N" + std::to_string(k) + "<5>=floor(case/" + std::to_string(k + 2) + ")";
  }
  def += ")";
  int r = cmd_exec(def.c_str());
  if (r == 0) r = cmd_exec(("wspss1=" + dir + "/bench.sav").c_str());
  if (r == 0) r = cmd_exec(("wstata=" + dir + "/bench.dta").c_str());
  silent = 0;
  vt_deletefrom(first);
  dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
  if (r != 0) {
    state.SkipWithError("cannot write the files");
    dir.clear();
    return false;
  }
  return true;
}

void run(benchmark::State& state, const char* keyword, const char* file) {
  if (!setup(state)) return;
  std::string cmd = std::string(keyword) + "=" + dir + "/" + file;
  if (!bench_reads(state, cmd, 1000000)) state.SkipWithError("reading failed");
}

void BM_ReadSav(benchmark::State& state) { run(state, "rspss1", "bench.sav"); }
BENCHMARK(BM_ReadSav)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadDta(benchmark::State& state) { run(state, "rstata", "bench.dta"); }
BENCHMARK(BM_ReadDta)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
