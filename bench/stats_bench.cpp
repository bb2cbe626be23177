// Benchmarks of the statistics commands on generated free-format files in
// the temporary directory (bench/stats_bench.R times the same work in R on
// those files): dstat, quant and freq1 over 1e6 cases of 10 variables
// (nuq_dstat_bench.dat), and npreg's LOWESS and spl with a smoothing
// factor on 1e5 pairs (nuq_smooth_bench.dat), and ineq of two weighted
// variables of the first file.  One iteration is one
// command; reading the file is not timed.
#include <benchmark/benchmark.h>
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include "bench_data.h"
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kCases = 1000000;
constexpr int kPairs = 100000;

// Ten fields per record: values 0.000 ... 999.999 with three decimals, so
// that freq1 finds 1000 integer categories per variable.
bool write_wide(std::FILE* fp) {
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
    if (std::fwrite(line, 1, static_cast<std::size_t>(n), fp) != static_cast<std::size_t>(n)) return false;
  }
  return true;
}

// Pairs x = 0.001 i (distinct, ascending) and y = 10 sin(x) plus uniform
// noise in (-2, 2).
bool write_pairs(std::FILE* fp) {
  unsigned s = 97531;
  for (int i = 1; i <= kPairs; i++) {
    s = s * 1103515245u + 12345u;
    double e = 4.0 * ((s >> 8) % 1000000) / 1e6 - 2.0;
    double x = 0.001 * i;
    if (std::fprintf(fp, "%.3f %.6f\n", x, 10 * std::sin(x) + e) < 0) return false;
  }
  return true;
}

// The path of a generated file, written on first use ("" when it cannot
// be written).
std::string data_file(const char* name, bool (*write)(std::FILE*)) {
  std::filesystem::path p = std::filesystem::temp_directory_path() / name;
  if (std::filesystem::exists(p)) return p.string();
  std::FILE* fp = std::fopen(p.c_str(), "w");
  if (!fp) return "";
  bool ok = write(fp);
  if (std::fclose(fp) != 0 || !ok) return "";
  return p.string();
}

int first = -1;

// Reads a file by the nvar( command cmd (with %s for its path) into a data
// matrix of its own; false when the tables are in use or the read fails.
bool load(const std::string& path, const char* cmdfmt, int cases) {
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
  if (dm_exists || vt_freeslot() < 0 || path.empty()) return false;
  first = vt_freeslot();
  std::vector<char> cmd(path.size() + 200);
  std::snprintf(cmd.data(), cmd.size(), cmdfmt, path.c_str());
  silent = 3;
  int r = cmd_exec(cmd.data());
  silent = 0;
  return r == 0 && dm_noc == cases;
}

void drop() {
  if (first >= 0 && dm_exists) vt_deletefrom(first);
  dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
  first = -1;
}

void run(benchmark::State& state, const char* cmd, bool wide = true) {
  bool ok = wide ? load(data_file("nuq_dstat_bench.dat", write_wide), "nvar(noc=1000000,dfile=%s,X{10}<8>=c1)", kCases)
                 : load(data_file("nuq_smooth_bench.dat", write_pairs), "nvar(noc=100000,dfile=%s,X<8>=c1,Y<8>=c2)", kPairs);
  if (!ok) {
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
  state.SetItemsProcessed(state.iterations() * (wide ? static_cast<std::int64_t>(kCases) * 10 : kPairs));
  drop();
}

void BM_Dstat(benchmark::State& state) { run(state, "dstat=X1,X2,X3,X4,X5,X6,X7,X8,X9,X10"); }
void BM_Quant(benchmark::State& state) { run(state, "quant=X1,X2,X3,X4,X5,X6,X7,X8,X9,X10"); }
void BM_Freq1(benchmark::State& state) { run(state, "freq1=X1,X2,X3,X4,X5,X6,X7,X8,X9,X10"); }
// The same span, iterations and skip distance as lowess(x, y, f = 0.3,
// iter = 2, delta = 0.1) in R; the spline's fit as smooth.spline's.
void BM_Lowess(benchmark::State& state) {
  std::string out = (std::filesystem::temp_directory_path() / "nuq_smooth_bench.out").string();
  std::string cmd = "npreg(opt=4,x=0,sig=0.3,ns=2,d=0.1,df=" + out + ")=Y,X";
  run(state, cmd.c_str(), false);
}
void BM_Spline(benchmark::State& state) { run(state, "spl(deg=3,sig=130000,max=50001)=X,Y", false); }
// Two variables weighted by a third: the Gini coefficients sort 1e6
// values each.
void BM_Ineq(benchmark::State& state) {
  if (!load(data_file("nuq_dstat_bench.dat", write_wide), "nvar(noc=1000000,dfile=%s,X{10}<8>=c1)", kCases)) {
    state.SkipWithError("cannot read the data file");
    drop();
    return;
  }
  silent = 3;
  cmd_exec("cwt=X3");
  for (auto _ : state) {
    int r = cmd_exec("ineq=X1,X2");
    if (r != 0) state.SkipWithError("command failed");
  }
  cmd_exec("cwt=off");
  silent = 0;
  drop();
}
BENCHMARK(BM_Dstat)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Quant)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Freq1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lowess)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Spline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ineq)->Unit(benchmark::kMillisecond)->Iterations(3);


// npreg's LOWESS against R's lowess with the same span, iterations and
// skip distance on the same pairs (bench/ref_bench.R), the least of three
// runs each.  Judged by npreg / lowess <= 0.5.
void BM_LowessOverR(benchmark::State& state) {
  const std::string path = data_file("nuq_smooth_bench.dat", write_pairs);
  if (!load(path, "nvar(noc=100000,dfile=%s,X<8>=c1,Y<8>=c2)", kPairs)) {
    state.SkipWithError("cannot read the data file");
    drop();
    return;
  }
  std::string out = (std::filesystem::temp_directory_path() / "nuq_smooth_bench.out").string();
  std::string cmd = "npreg(opt=4,x=0,sig=0.3,ns=2,d=0.1,df=" + out + ")=Y,X";
  double ours = -1, ref = -1;
  for (auto _ : state) {
    silent = 3;
    ours = bench_command_least(3, cmd);
    silent = 0;
    ref = bench_reference("Rscript " + std::string(NUQ_BENCH_DIR) + "/ref_bench.R lowess " + path, "lowess");
  }
  drop();
  bench_ratio(state, ours, "npreg_s", ref, "lowess_s", 0.5);
}
BENCHMARK(BM_LowessOverR)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
