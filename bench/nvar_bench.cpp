// Benchmark of nvar( reading a free-format data file: 1e6 records of 10
// numeric fields (about 80 MB), generated once in the temporary directory.
// Bytes per second are the file's bytes over the time of one nvar( command.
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

std::string data_path;
std::int64_t data_bytes = 0;

bool make_file() {
  if (!data_path.empty()) return true;
  std::filesystem::path p = std::filesystem::temp_directory_path() / "nuq_nvar_bench.dat";
  std::FILE* fp = std::fopen(p.c_str(), "w");
  if (!fp) return false;
  unsigned x = 12345;
  char line[256];
  for (int r = 0; r < 1000000; r++) {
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
  data_bytes = static_cast<std::int64_t>(std::filesystem::file_size(p));
  return true;
}

// Reads the benchmark file with the definition list opts.
void read_file(benchmark::State& state, const std::string& opts) {
  if (!make_file()) {
    state.SkipWithError("cannot write the data file");
    return;
  }
  if (!bench_reader_setup()) {
    state.SkipWithError("the variable table is in use");
    return;
  }
  std::string cmd = "nvar(" + opts + "dfile=" + data_path + ",X{10}=c1)";
  if (!bench_reads(state, cmd, 1000000)) state.SkipWithError("nvar( failed");
  state.SetBytesProcessed(state.iterations() * data_bytes);
}

void BM_NvarRead(benchmark::State& state) { read_file(state, "noc=1000000,"); }
BENCHMARK(BM_NvarRead)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same file without noc=: the columns grow while the records come.
void BM_NvarReadGrow(benchmark::State& state) { read_file(state, ""); }
BENCHMARK(BM_NvarReadGrow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
