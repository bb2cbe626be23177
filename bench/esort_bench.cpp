// Benchmark of esort on a record file of 1e7 lines of 60 bytes with one
// 10-character numeric key (about 600 MB, generated once in the temporary
// directory), beside `LC_ALL=C sort -n --parallel=1` of the same file run
// through the shell: the ratio of the two times is what matters (esort
// should not take longer).  Runs of 200000 lines give 50 run files.
#include <benchmark/benchmark.h>
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 10000000;
std::string data_path;

bool make_file() {
  if (!data_path.empty()) return true;
  std::filesystem::path p = std::filesystem::temp_directory_path() / "nuq_esort_bench.dat";
  std::FILE* fp = std::fopen(p.c_str(), "w");
  if (!fp) return false;
  unsigned long long x = 88172645463325252ULL;
  char line[64];
  for (int r = 0; r < kLines; r++) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    int n = std::snprintf(line, sizeof line, "%010llu ", x % 10000000000ULL);
    for (; n < 59; n++) line[n] = 'a' + static_cast<char>(r % 26);
    line[n++] = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(n), fp);
  }
  if (std::fclose(fp) != 0) return false;
  data_path = p.string();
  return true;
}

// The command buffer and the data file, set up once; false after the
// benchmark was skipped.
bool ready(benchmark::State& state) {
  static std::vector<char> buffer(20000);
  if (!cmdbuf) {
    cblen = static_cast<int>(buffer.size());
    cmdbuf = buffer.data();
  }
  mach(0);
  if (make_file()) return true;
  state.SkipWithError("cannot write the data file");
  return false;
}

void BM_Esort(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string out = data_path + ".out";
  std::string cmd = "esort(sk=1,10,noc=200000,df=" + out + ")=" + data_path;
  for (auto _ : state) {
    silent = 3;
    int r = cmd_exec(cmd.c_str());
    silent = 0;
    if (r != 0) state.SkipWithError("esort failed");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_Esort)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SortReference(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string cmd =
      "LC_ALL=C sort -n --parallel=1 -o " + data_path + ".sorted " + data_path;
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("sort failed");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_SortReference)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
