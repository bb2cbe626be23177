// Benchmarks of the sequence commands on 1e6 cases with 24 type-1 time
// points (a Markov-like chain over the states 1 ... 4, 5% missing): seqsd,
// seqtp and seqgc, each 2.4e7 look-ups; and seqsd on 1e5 type-2 cases with
// 24 (state, time) pairs over a 240-point axis, where every look-up
// searches the pairs of its case.  And seqm over all pairs of 2,000 random
// sequences of length 50 over 6 states with the default costs (1,999,000
// alignments, 5e9 cells), records written to a file, beside a yardstick: a
// straightforward loop of the same recurrence over the same sequences
// writing the same records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include "ehist/seq/seq.h"

namespace {

constexpr int kCases = 1000000;
constexpr int kPoints = 24;
constexpr int kCases2 = 100000;
constexpr int kCasesOM = 2000, kLenOM = 50, kStatesOM = 6;
std::vector<int> om_seqs(static_cast<std::size_t>(kCasesOM) * kLenOM);
std::vector<char> cbuf(20000);

int find(const char* name) {
  char b[VT_NAMEMAX + 1];
  return vt_find(name, b);
}

// Defines the variables prefix0 ... prefix(n-1) with 16-bit (or 32-bit)
// columns; the slot of the first.
int columns(const char* prefix, int n, int stype) {
  int first = -1;
  for (int k = 0; k < n; k++) {
    std::string name = prefix + std::to_string(k);
    if (find(name.c_str()) >= 0) continue;
    vt_define((name + "<" + std::to_string(stype) + ">=c1").c_str(), 0);
    if (first < 0) first = vt_tail;
  }
  return first;
}

bool base(int cases) {
  silent = 3;
  mach(0);
  if (!cmdbuf) {
    cmdbuf = cbuf.data();
    cblen = static_cast<int>(cbuf.size());
  }
  if (!vt_state) {
    maxnv = 2000;
    if (vt_alloc() != 0) return false;
  }
  if (dm_noc != cases) cmd_exec("clear");
  dm_nrows = dm_ncases = dm_noc = cases;
  dm_exists = 1;
  return true;
}

unsigned lcg = 2026;
int draw(int n) {
  lcg = lcg * 1664525u + 1013904223u;
  return static_cast<int>((lcg >> 8) % static_cast<unsigned>(n));
}

// Structure 1 over SQ0 ... SQ23.
bool setup1() {
  if (seq_count > 0 && seq_tab.type[0] == 1 && dm_noc == kCases) return true;
  if (!base(kCases)) return false;
  int first = columns("SQ", kPoints, 2);
  if (first >= 0 && vt_colalloc(first, 1) != 0) return false;
  std::vector<int> var(kPoints);
  for (int k = 0; k < kPoints; k++) var[k] = find(("SQ" + std::to_string(k)).c_str());
  for (int i = 0; i < kCases; i++) {
    int s = 1 + draw(4);
    for (int k = 0; k < kPoints; k++) {
      if (draw(10) < 2) s = 1 + draw(4);
      dm_setval(draw(20) == 0 ? -1 : s, var[k], i);
    }
  }
  std::string def = "seqdef=";
  for (int k = 0; k < kPoints; k++) def += (k ? ",SQ" : "SQ") + std::to_string(k);
  cmd_exec(def.c_str());
  return seq_count > 0 && seq_tab.type[0] == 1;
}

// Structure 2 over the pairs (ST0, TT0) ... (ST23, TT23).
bool setup2() {
  if (seq_count > 0 && seq_tab.type[1] == 2 && dm_noc == kCases2) return true;
  if (!base(kCases2)) return false;
  int first = columns("ST", kPoints, 2);
  int firstt = columns("TT", kPoints, 5);
  if (first < 0) first = firstt;
  if (first >= 0 && vt_colalloc(first, 1) != 0) return false;
  std::vector<int> sv(kPoints), tv(kPoints);
  for (int k = 0; k < kPoints; k++) {
    sv[k] = find(("ST" + std::to_string(k)).c_str());
    tv[k] = find(("TT" + std::to_string(k)).c_str());
  }
  for (int i = 0; i < kCases2; i++) {
    int t = 0;
    for (int k = 0; k < kPoints; k++) {
      dm_setval(1 + draw(4), sv[k], i);
      dm_setval(t, tv[k], i);
      t += 1 + draw(19);
    }
  }
  std::string def = "seqdef(sn=2,m=2)=";
  for (int k = 0; k < kPoints; k++)
    def += (k ? ",ST" : "ST") + std::to_string(k) + ",TT" + std::to_string(k);
  cmd_exec(def.c_str());
  return seq_count > 0 && seq_tab.type[1] == 2;
}

// Structure 3 over OM0 ... OM49; the state indices also in om_seqs.
bool setup3() {
  if (seq_count > 0 && seq_tab.type[2] == 1 && dm_noc == kCasesOM) return true;
  if (!base(kCasesOM)) return false;
  int first = columns("OM", kLenOM, 2);
  if (first >= 0 && vt_colalloc(first, 1) != 0) return false;
  std::vector<int> var(kLenOM);
  for (int k = 0; k < kLenOM; k++) var[k] = find(("OM" + std::to_string(k)).c_str());
  for (int i = 0; i < kCasesOM; i++)
    for (int k = 0; k < kLenOM; k++) {
      int st = 1 + draw(kStatesOM);
      om_seqs[static_cast<std::size_t>(i) * kLenOM + k] = st - 1;
      dm_setval(st, var[k], i);
    }
  std::string def = "seqdef(sn=3)=";
  for (int k = 0; k < kLenOM; k++) def += (k ? ",OM" : "OM") + std::to_string(k);
  cmd_exec(def.c_str());
  return seq_count > 0 && seq_tab.type[2] == 1;
}

void run(benchmark::State& state, bool (*setup)(), const char* cmd) {
  if (!setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    int r = cmd_exec(cmd);
    benchmark::DoNotOptimize(r);
  }
}

void BM_SeqSd(benchmark::State& s) { run(s, setup1, "seqsd=/dev/null"); }
void BM_SeqTp(benchmark::State& s) { run(s, setup1, "seqtp=/dev/null"); }
void BM_SeqGc(benchmark::State& s) { run(s, setup1, "seqgc=/dev/null"); }
void BM_SeqSdPairs(benchmark::State& s) { run(s, setup2, "seqsd(sn=2)=/dev/null"); }

void BM_SeqmAllPairs(benchmark::State& s) {
  run(s, setup3, "seqm(sn=3)=seqm_bench.out");
  std::remove("seqm_bench.out");
}

// The same recurrence written plainly: indel 1, substitution 2.
void BM_SeqmYardstick(benchmark::State& state) {
  if (!setup3()) {
    state.SkipWithError("setup failed");
    return;
  }
  const int W = kLenOM + 1;
  std::vector<float> D(static_cast<std::size_t>(W) * W);
  for (auto _ : state) {
    std::FILE* fp = std::fopen("seqm_yard.out", "w");
    for (int k = 0; k < W; k++) D[k] = D[static_cast<std::size_t>(k) * W] = static_cast<float>(k);
    for (int j = 0; j < kCasesOM; j++)
      for (int k = 0; k < j; k++) {
        const int* a = &om_seqs[static_cast<std::size_t>(j) * kLenOM];
        const int* b = &om_seqs[static_cast<std::size_t>(k) * kLenOM];
        for (int r = 1; r <= kLenOM; r++)
          for (int i = 1; i <= kLenOM; i++) {
            float v = D[static_cast<std::size_t>(r - 1) * W + i - 1] + (a[r - 1] == b[i - 1] ? 0.0f : 2.0f);
            float ins = D[static_cast<std::size_t>(r) * W + i - 1] + 1.0f;
            float del = D[static_cast<std::size_t>(r - 1) * W + i] + 1.0f;
            if (ins < v) v = ins;
            if (del < v) v = del;
            D[static_cast<std::size_t>(r) * W + i] = v;
          }
        std::fprintf(fp, "%6d %6d %6d %6d %5.2f \n", j + 1, k + 1, kLenOM, kLenOM,
                     static_cast<double>(D[static_cast<std::size_t>(kLenOM) * W + kLenOM]));
      }
    std::fclose(fp);
  }
  std::remove("seqm_yard.out");
}

BENCHMARK(BM_SeqSd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeqTp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeqGc)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeqSdPairs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeqmAllPairs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SeqmYardstick)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
