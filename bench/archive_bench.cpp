// Benchmark of nvar( reading 10 numeric fields of a 1e6-record member of a
// Zoo archive packed with LZW, beside the same fields read from the
// unpacked file with fixed columns.  Both files are generated once in the
// temporary directory; the archive is written by a small LZW packer of its
// own (the Zoo layout: header, one directory entry per member, a null
// entry; 9- to 13-bit codes, 256 clear, 257 end).
#include <benchmark/benchmark.h>
#include "bench_data.h"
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
std::string dir;

void put32(std::vector<unsigned char>& b, std::uint32_t x) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>(x >> (8 * i)));
}

std::uint16_t crc16(const std::string& s) {
  std::uint16_t crc = 0;
  for (unsigned char c : s) {
    crc ^= c;
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// LZW as the archive reader decodes it: every code's width is the one the
// decoder has when it reads it.
std::vector<unsigned char> lzw(const std::string& s) {
  std::vector<unsigned char> out;
  std::uint64_t acc = 0;
  int nbits = 0;
  auto put = [&](int code, int w) {
    acc |= static_cast<std::uint64_t>(code) << nbits;
    nbits += w;
    while (nbits >= 8) {
      out.push_back(static_cast<unsigned char>(acc));
      acc >>= 8;
      nbits -= 8;
    }
  };
  auto width = [](int dfree) {
    int w = 9;
    while (w < 13 && dfree >= (1 << w)) w++;
    return w;
  };
  const std::size_t H = 1 << 15;
  std::vector<std::int32_t> key(H, -1), val(H);
  auto find = [&](int pre, int ch) -> std::size_t {
    std::int32_t k = pre << 8 | ch;
    std::size_t h = (static_cast<std::uint32_t>(k) * 2654435761u) & (H - 1);
    while (key[h] >= 0 && key[h] != k) h = (h + 1) & (H - 1);
    return h;
  };
  int next = 258, dfree = 258;
  bool first = true;
  put(256, 9);
  std::size_t i = 0, n = s.size();
  while (i < n) {
    int code = static_cast<unsigned char>(s[i++]);
    while (i < n) {
      std::size_t h = find(code, static_cast<unsigned char>(s[i]));
      if (key[h] < 0) break;
      code = val[h];
      i++;
    }
    put(code, width(dfree));
    if (first) first = false;
    else dfree++;
    if (i < n) {
      std::size_t h = find(code, static_cast<unsigned char>(s[i]));
      key[h] = code << 8 | static_cast<unsigned char>(s[i]);
      val[h] = next++;
      if (next >= 8192) {
        put(256, width(dfree));
        std::fill(key.begin(), key.end(), -1);
        next = dfree = 258;
        first = true;
      }
    }
  }
  put(257, width(dfree));
  if (nbits > 0) out.push_back(static_cast<unsigned char>(acc));
  return out;
}

void entry(std::vector<unsigned char>& b, std::uint32_t next, std::uint32_t data, const std::string& s,
           std::size_t packed, const char* name) {
  put32(b, 0xFDC4A7DCu);
  b.push_back(1);
  b.push_back(next ? 1 : 0);
  put32(b, next);
  put32(b, data);
  std::uint16_t crc = next ? crc16(s) : 0;
  for (int k = 0; k < 4; k++) b.push_back(0);
  b.push_back(static_cast<unsigned char>(crc));
  b.push_back(static_cast<unsigned char>(crc >> 8));
  put32(b, static_cast<std::uint32_t>(s.size()));
  put32(b, static_cast<std::uint32_t>(packed));
  for (int k = 0; k < 10; k++) b.push_back(0);
  char nm[13] = {};
  std::snprintf(nm, sizeof nm, "%s", name);
  b.insert(b.end(), nm, nm + 13);
}

bool make_files() {
  if (!dir.empty()) return true;
  fs::path d = fs::temp_directory_path() / "nuq_archive_bench";
  fs::create_directories(d);
  std::string data;
  data.reserve(81000000);
  unsigned x = 12345;
  char line[128];
  for (int r = 0; r < 1000000; r++) {
    int n = 0;
    for (int k = 0; k < 10; k++) {
      x = x * 1103515245u + 12345u;
      unsigned v = (x >> 8) % 100000;
      n += std::snprintf(line + n, sizeof line - n, "%8.3f", v / 1000.0);
    }
    line[n++] = '\n';
    data.append(line, static_cast<std::size_t>(n));
  }
  std::string vdf;
  for (int k = 0; k < 10; k++) vdf += "VAR" + std::to_string(k + 1) + " 1 " + std::to_string(8 * k) + " 8.3\n";
  std::vector<unsigned char> pd = lzw(data), pv = lzw(vdf);
  std::vector<unsigned char> b = {'Z', 'O', 'O', ' ', '2', '.', '1', '0'};
  b.resize(20, 0);
  put32(b, 0xFDC4A7DCu);
  put32(b, 42);
  put32(b, static_cast<std::uint32_t>(-42));
  b.resize(42, 0);
  std::uint32_t p1 = 42, p2 = static_cast<std::uint32_t>(p1 + 51 + pd.size());
  std::uint32_t p3 = static_cast<std::uint32_t>(p2 + 51 + pv.size());
  entry(b, p2, p1 + 51, data, pd.size(), "BENCH.DAT");
  b.insert(b.end(), pd.begin(), pd.end());
  entry(b, p3, p2 + 51, vdf, pv.size(), "BENCH.VDF");
  b.insert(b.end(), pv.begin(), pv.end());
  entry(b, 0, 0, std::string(), 0, "");
  auto write = [](const fs::path& p, const void* s, std::size_t n) {
    std::FILE* fp = std::fopen(p.c_str(), "wb");
    if (!fp) return false;
    bool ok = std::fwrite(s, 1, n, fp) == n;
    return std::fclose(fp) == 0 && ok;
  };
  std::string adf = (d / "bench.zoo").string() + "\n1 BENCH.DAT 1 0 1000000 10\n9 BENCH.VDF 2 0 10 0\n";
  if (!write(d / "bench.dat", data.data(), data.size()) || !write(d / "bench.zoo", b.data(), b.size()) ||
      !write(d / "bench.adf", adf.data(), adf.size()))
    return false;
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
      const int first = vt_freeslot();
      int r = 0;
      const double s = bench_seconds([&] { r = cmd_exec(cmd.c_str()); });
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
