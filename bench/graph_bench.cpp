// Benchmarks of the graph commands.  Structure: a random undirected graph
// of 200,000 nodes and 1e6 edge records (values 1 ... 100) joined with a
// path of 200,000 further nodes; one iteration is one command: gdd builds
// the edge-list structure, then gcon, gcut and gmst (Kruskal) write their
// records to a file.  Paths: gsp opt=3 on a directed valued graph of 2,000
// nodes and 1e6 records; flows: gflow on 200 nodes and 1e4 records (every
// ordered pair).  Assignment: gap on a full 500 x 500 matrix (option 7).
// bench/graph_bench.py writes the same graphs as files with
// command files and times the same calls of another graph library.
#include <benchmark/benchmark.h>
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include "graph/gdata.h"
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A data set: random records over nodes 1 ... nodes, and optionally a
// path over nodes + 1 ... 2 nodes.
struct Shape {
  int nodes, random;
  bool path;
  int cases() const { return random + (path ? nodes - 1 : 0); }
};
constexpr Shape kStructure{200000, 1000000, true};
constexpr Shape kPaths{2000, 1000000, false};
constexpr Shape kFlows{200, 10000, false};
// gap: a full random matrix of 500 x 500 integer costs 1 ... 100 (GBW).
constexpr Shape kAssign{500, 250000, false};

int first = -1;
bool own_matrix = false;

bool make_data(const Shape& sh) {
  const int kNodes = sh.nodes, kRandom = sh.random, kCases = sh.cases();
  if (dm_exists && dm_noc != kCases) return false;
  mach(0);
  if (!vt_state) {
    maxnv = 2000;
    vt_alloc();
  }
  const char* names[] = {"GBA", "GBB", "GBW"};
  first = -1;
  silent = 3;
  for (const char* n : names) {
    if (vt_define((std::string(n) + "<5>=c1").c_str(), 0) != 0) {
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
  int v[3];
  for (int k = 0, s = first; k < 3; k++, s = vt_next[s]) v[k] = s;
  unsigned x = 2463534242u;
  auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  for (int i = 0; i < kRandom; i++) {
    dm_setval(1 + next() % kNodes, v[0], i);
    dm_setval(1 + next() % kNodes, v[1], i);
    dm_setval(1 + next() % 100, v[2], i);
  }
  for (int i = 0; sh.path && i < kNodes - 1; i++) {
    dm_setval(kNodes + 1 + i, v[0], kRandom + i);
    dm_setval(kNodes + 2 + i, v[1], kRandom + i);
    dm_setval(1, v[2], kRandom + i);
  }
  return true;
}

void drop_data() {
  gdd_free(0);
  if (first >= 0) vt_deletefrom(first);
  first = -1;
  if (own_matrix) dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
  own_matrix = false;
}

void run(benchmark::State& state, const Shape& sh, const char* build, const char* command,
         bool to_file) {
  static std::vector<char> buffer(20000);
  if (!cmdbuf) {
    cmdbuf = buffer.data();
    cblen = static_cast<int>(buffer.size());
  }
  if (!make_data(sh)) {
    drop_data();
    state.SkipWithError("cannot build the data");
    return;
  }
  silent = 3;
  int r = cmd_exec(build);
  silent = 0;
  if (r != 0) {
    drop_data();
    state.SkipWithError("gdd failed");
    return;
  }
  std::string out = (std::filesystem::temp_directory_path() / "nuq_graph_bench.out").string();
  std::string cmd = std::string(command) + (to_file ? "=" + out : std::string());
  for (auto _ : state) {
    silent = 3;
    r = cmd_exec(cmd.c_str());
    silent = 0;
    if (r != 0) state.SkipWithError("command failed");
  }
  drop_data();
  std::filesystem::remove(out);
}

constexpr const char* kUndirected = "gdd(gt=2)=GBA,GBB,GBW";
constexpr const char* kDirected = "gdd(gt=4)=GBA,GBB,GBW";
void BM_GraphGdd(benchmark::State& s) { run(s, kStructure, kUndirected, kUndirected, false); }
void BM_GraphGcon(benchmark::State& s) { run(s, kStructure, kUndirected, "gcon", true); }
void BM_GraphGcut(benchmark::State& s) { run(s, kStructure, kUndirected, "gcut", true); }
void BM_GraphGmst(benchmark::State& s) { run(s, kStructure, kUndirected, "gmst", true); }
void BM_GraphGsp(benchmark::State& s) { run(s, kPaths, kDirected, "gsp(opt=3)", true); }
void BM_GraphGflow(benchmark::State& s) { run(s, kFlows, kDirected, "gflow", true); }
void BM_GraphGap(benchmark::State& s) { run(s, kAssign, "gdd(opt=7)=GBW", "gap", true); }
BENCHMARK(BM_GraphGdd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GraphGcon)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GraphGcut)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GraphGmst)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GraphGsp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GraphGflow)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GraphGap)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
