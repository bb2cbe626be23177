// Benchmarks of the replication design for 2047 strata with 2 units (2048
// replications) and of com writing the 3,628,800 permutations of 10
// symbols to a file in the temporary directory.
#include <benchmark/benchmark.h>
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "stats/brr.h"
#include <filesystem>
#include <string>
#include <vector>

namespace {

void BM_BrrDesign(benchmark::State& state) {
  mach(0);
  silent = 3;
  for (auto _ : state) {
    int R = 0;
    if (BRR(2047, 2, &R, 1) != 0 || R != 2048) state.SkipWithError("BRR failed");
    wk_freeall();
  }
  silent = 0;
}
BENCHMARK(BM_BrrDesign)->Unit(benchmark::kMillisecond);

void BM_ComPermutations(benchmark::State& state) {
  static std::vector<char> buffer(20000);
  if (!cmdbuf) {
    cmdbuf = buffer.data();
    cblen = static_cast<int>(buffer.size());
  }
  mach(0);
  std::filesystem::path p = std::filesystem::temp_directory_path() / "nuq_com_bench.txt";
  std::string cmd = "com(opt=4,n=10)=" + p.string();
  for (auto _ : state) {
    silent = 3;
    int r = cmd_exec(cmd.c_str());
    silent = 0;
    if (r != 0) state.SkipWithError("com failed");
  }
  std::filesystem::remove(p);
}
BENCHMARK(BM_ComPermutations)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
