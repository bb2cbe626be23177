// Benchmarks of the graph commands.  Structure: a random undirected graph
// of 200,000 nodes and 1e6 edge records (values 1 ... 100) joined with a
// path of 200,000 further nodes; one iteration is one command: gdd builds
// the edge-list structure, then gcon, gcut and gmst (Kruskal) write their
// records to a file.  Paths: gsp opt=3 on a directed valued graph of 2,000
// nodes and 1e6 records; flows: gflow on 200 nodes and 1e4 records (every
// ordered pair).  Assignment: gap on a full 500 x 500 matrix (option 7).
// Clustering: hcls group average on a complete valued graph of 3,000
// nodes (lower triangle, option 3), becl on 300 nodes; eigenvectors: gev
// n=5 on 1e5 nodes and 1e6 edge records.
// bench/graph_bench.py writes the same graphs as files with
// command files and times the same calls of another graph library.
#include <benchmark/benchmark.h>
#include "bench_data.h"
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
// hcls and becl: the values of every pair of 3,000 and 300 nodes.
constexpr Shape kCluster{3000, 3000 * 2999 / 2, false};
constexpr Shape kBond{300, 300 * 299 / 2, false};
constexpr Shape kEigen{100000, 1000000, false};

BenchVars vars;

bool make_data(const Shape& sh) {
  const int kNodes = sh.nodes, kRandom = sh.random, kCases = sh.cases();
  if (!vars.make({"GBA", "GBB", "GBW"}, kCases, 5)) return false;
  const std::vector<int>& v = vars.slot;
  BenchRandom next;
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
  vars.drop();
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
void BM_GraphHcls(benchmark::State& s) { run(s, kCluster, "gdd(opt=3)=GBW", "hcls(opt=5)", true); }
void BM_GraphBecl(benchmark::State& s) { run(s, kBond, "gdd(opt=3)=GBW", "becl", true); }
void BM_GraphGev(benchmark::State& s) { run(s, kEigen, kUndirected, "gev(n=5)", true); }
BENCHMARK(BM_GraphGdd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GraphGcon)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GraphGcut)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GraphGmst)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GraphGsp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GraphGflow)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GraphGap)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GraphHcls)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GraphBecl)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GraphGev)->Unit(benchmark::kMillisecond)->Iterations(1);


// gcon with its records against igraph's components on the same graph
// (bench/graph_bench.py writes it with the same generator), the least of
// three runs each.  Judged by gcon / igraph <= 2.
void BM_GraphGconOverIgraph(benchmark::State& state) {
  static std::vector<char> buffer(20000);
  if (!cmdbuf) {
    cmdbuf = buffer.data();
    cblen = static_cast<int>(buffer.size());
  }
  if (!make_data(kStructure)) {
    drop_data();
    state.SkipWithError("cannot build the data");
    return;
  }
  silent = 3;
  int r = cmd_exec(kUndirected);
  silent = 0;
  if (r != 0) {
    drop_data();
    state.SkipWithError("gdd failed");
    return;
  }
  const std::filesystem::path tmp = std::filesystem::temp_directory_path();
  const std::string cmd = "gcon=" + (tmp / "nuq_graph_bench.out").string();
  double ours = -1, ref = -1;
  for (auto _ : state) {
    silent = 3;
    ours = bench_command_least(3, cmd);
    silent = 0;
    const std::string script = std::string(NUQ_BENCH_DIR) + "/graph_bench.py " + tmp.string() + " components";
    for (const char* py : {"python3", "/usr/bin/python3"})
      if (ref <= 0) ref = bench_reference(std::string(py) + " " + script, "components");
  }
  drop_data();
  std::filesystem::remove(tmp / "nuq_graph_bench.out");
  bench_ratio(state, ours, "gcon_s", ref, "igraph_s", 2.0);
}
BENCHMARK(BM_GraphGconOverIgraph)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
