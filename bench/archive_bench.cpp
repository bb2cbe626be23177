// Benchmark of nvar( reading 10 numeric fields of a 1e6-record member of a
// Zoo archive packed with LZW, beside the same fields read from the
// unpacked file with fixed columns.  Both files are generated once in the
// temporary directory; the archive is written by the archive writer of the
// reader's unit tests.
#include <benchmark/benchmark.h>
#include "bench_data.h"
#include "data/zoo_writer.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
// Times reads of the same million records through a packed archive member and through fixed
// columns of a plain file. Each benchmark first calls setup, which writes the files on the first
// call and refuses to go on while a data matrix exists, then builds an nvar( command as text and
// has it timed. The variables and the data matrix are removed after each read, so the next one can
// make its own. dir holds the data directory and, once filled, marks the files as written.
std::string dir;

bool make_files() {
  if (!dir.empty()) return true;
  fs::path d = fs::temp_directory_path() / "nuq_archive_bench";
  fs::create_directories(d);
  std::string data;
  // Ten fields of 8 characters and a newline make 81 bytes a record, so a million records fill
  // this reserve exactly.
  data.reserve(81000000);
  unsigned x = 12345;
  char line[128];
  for (int r = 0; r < 1000000; r++) {
    int n = 0;
    for (int k = 0; k < 10; k++) {
      x = x * 1103515245u + 12345u;
      // The low bits of this generator repeat with short periods, so they are shifted out; v stays
      // below 100000 and prints as at most 99.999, within its 8 columns.
      unsigned v = (x >> 8) % 100000;
      n += std::snprintf(line + n, sizeof line - n, "%8.3f", v / 1000.0);
    }
    line[n++] = '\n';
    data.append(line, static_cast<std::size_t>(n));
  }
  std::string vdf;
  for (int k = 0; k < 10; k++) vdf += "VAR" + std::to_string(k + 1) + " 1 " + std::to_string(8 * k) + " 8.3\n";
  // Size and checksum are those of the unpacked text, not of the packed bytes.
  const std::vector<unsigned char> b = zoowrite::archive(
      {{"BENCH.DAT", zoowrite::pack(data), static_cast<std::uint32_t>(data.size()), zoowrite::crc16(data)},
       {"BENCH.VDF", zoowrite::pack(vdf), static_cast<std::uint32_t>(vdf.size()), zoowrite::crc16(vdf)}});
  auto write = [](const fs::path& p, const void* s, std::size_t n) {
    std::FILE* fp = std::fopen(p.c_str(), "wb");
    if (!fp) return false;
    bool ok = std::fwrite(s, 1, n, fp) == n;
    // fclose comes first so that the file is closed after a short write too, and a failed flush
    // counts as a failure.
    return std::fclose(fp) == 0 && ok;
  };
  std::string adf = (d / "bench.zoo").string() + "\n1 BENCH.DAT 1 0 1000000 10\n9 BENCH.VDF 2 0 10 0\n";
  if (!write(d / "bench.dat", data.data(), data.size()) || !write(d / "bench.zoo", b.data(), b.size()) ||
      !write(d / "bench.adf", adf.data(), adf.size()))
    return false;
  // Set last, so that a failed write leaves dir empty and the next call tries again.
  dir = d.string();
  return true;
}

bool setup(benchmark::State& state) {
  if (!make_files()) {
    state.SkipWithError("cannot write the data files");
    return false;
  }
  if (!bench_reader_setup()) {
    state.SkipWithError("the variable table is in use");
    return false;
  }
  return true;
}

void run(benchmark::State& state, const std::string& cmd) {
  if (!bench_reads(state, cmd, 1000000)) state.SkipWithError("nvar( failed");
}

void BM_ArchiveRead(benchmark::State& state) {
  if (!setup(state)) return;
  silent = 3;
  cmd_exec(("arcd=" + dir + "/bench.adf").c_str());
  silent = 0;
  std::string cmd = "nvar(";
  for (int k = 1; k <= 10; k++) cmd += (k > 1 ? ",X" : "X") + std::to_string(k) + "=A:VAR" + std::to_string(k);
  cmd += ")";
  run(state, cmd);
}
BENCHMARK(BM_ArchiveRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnpackedRead(benchmark::State& state) {
  if (!setup(state)) return;
  std::string cmd = "nvar(noc=1000000,dfile=" + dir + "/bench.dat,ffmt=";
  // Columns count from 1 here, unlike the offsets in the VDF text: c1 is 1-8 and c10 is 73-80.
  for (int k = 0; k < 10; k++)
    cmd += (k ? ",c" : "c") + std::to_string(k + 1) + "(" + std::to_string(8 * k + 1) + "-" +
           std::to_string(8 * k + 8) + ")";
  for (int k = 1; k <= 10; k++) cmd += ",X" + std::to_string(k) + "[8.3]=c" + std::to_string(k);
  cmd += ")";
  run(state, cmd);
}
BENCHMARK(BM_UnpackedRead)->Unit(benchmark::kMillisecond)->Iterations(3);


// The member read against the unpacked file, the least of three reads
// each (the variables and data matrix removed between them, untimed).
// Judged by archive / unpacked <= 1.5.
void BM_ArchiveOverUnpacked(benchmark::State& state) {
  if (!setup(state)) return;
  silent = 3;
  cmd_exec(("arcd=" + dir + "/bench.adf").c_str());
  std::string arc = "nvar(";
  for (int k = 1; k <= 10; k++) arc += (k > 1 ? ",X" : "X") + std::to_string(k) + "=A:VAR" + std::to_string(k);
  arc += ")";
  std::string unp = "nvar(noc=1000000,dfile=" + dir + "/bench.dat,ffmt=";
  for (int k = 0; k < 10; k++)
    unp += (k ? ",c" : "c") + std::to_string(k + 1) + "(" + std::to_string(8 * k + 1) + "-" +
           std::to_string(8 * k + 8) + ")";
  for (int k = 1; k <= 10; k++) unp += ",X" + std::to_string(k) + "[8.3]=c" + std::to_string(k);
  unp += ")";
  auto reads = [](const std::string& cmd) {
    return bench_least(3, [&cmd] {
      // The first free slot is noted before the read, as the cleanup deletes the variables from
      // there on.
      const int first = vt_freeslot();
      int r = 0;
      const double s = bench_seconds([&] { r = cmd_exec(cmd.c_str()); });
      // Checked before the reset below clears dm_ncases; a failed read gives -1, which ends
      // bench_least early.
      const bool ok = r == 0 && dm_ncases == 1000000;
      vt_deletefrom(first);
      dm_exists = dm_nrows = dm_ncases = dm_noc = 0;
      return ok ? s : -1.0;
    });
  };
  double a = -1, u = -1;
  for (auto _ : state) {
    a = reads(arc);
    u = reads(unp);
  }
  silent = 0;
  bench_ratio(state, a, "archive_s", u, "unpacked_s", 1.5);
}
BENCHMARK(BM_ArchiveOverUnpacked)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
