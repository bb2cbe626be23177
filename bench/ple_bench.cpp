// Benchmark of ple on 1e6 generated episodes: two destinations and a
// censored state, a fifth of the episodes entering late, durations of 1 to
// 1000 days, two groups.  One iteration is one command with the tables of
// both groups written to a file and the four group tests, including the
// sort of the episodes by starting and by ending time.
#include <benchmark/benchmark.h>
#include "bench_data.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include "ehist/episode.h"
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kCases = 1000000;

BenchVars vars;

// Defines the variables of the benchmark (beside any others) and fills
// them; false when the data matrix has another size.
bool make_data() {
  if (!vars.make({"PLEO", "PLED", "PLETS", "PLETF", "PLEG1", "PLEG2"}, kCases, 8)) return false;
  const std::vector<int>& v = vars.slot;
  BenchRandom next;
  for (int i = 0; i < kCases; i++) {
    unsigned r = next() % 100;
    double ts = r < 20 ? static_cast<double>(next() % 100) : 0.0;
    double dur = 1.0 + static_cast<double>(next() % 1000);
    unsigned e = next() % 100;
    int g = static_cast<int>(next() % 2);
    dm_setval(0, v[0], i);
    dm_setval(e < 60 ? 1 : (e < 75 ? 2 : 0), v[1], i);
    dm_setval(ts, v[2], i);
    dm_setval(ts + dur, v[3], i);
    dm_setval(g, v[4], i);
    dm_setval(1 - g, v[5], i);
  }
  return true;
}

// Leaves the tables as the benchmark found them.
void drop_data() {
  ep_free(0);
  vars.drop();
}

void BM_Ple(benchmark::State& state) {
  static std::vector<char> buffer(20000);
  if (!cmdbuf) {
    cmdbuf = buffer.data();
    cblen = static_cast<int>(buffer.size());
  }
  if (!make_data()) {
    drop_data();
    state.SkipWithError("cannot build the episode data");
    return;
  }
  silent = 3;
  int r = cmd_exec("edef(org=PLEO,des=PLED,ts=PLETS,tf=PLETF)");
  silent = 0;
  if (r != 0 || !ep_defined) {
    drop_data();
    state.SkipWithError("edef failed");
    return;
  }
  std::string out = (std::filesystem::temp_directory_path() / "nuq_ple_bench.out").string();
  std::string cmd = "ple(csf,grp=PLEG1,PLEG2)=" + out;
  for (auto _ : state) {
    silent = 3;
    r = cmd_exec(cmd.c_str());
    silent = 0;
    if (r != 0) state.SkipWithError("ple failed");
  }
  drop_data();
  std::filesystem::remove(out);
  state.SetItemsProcessed(state.iterations() * kCases);
}
BENCHMARK(BM_Ple)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
