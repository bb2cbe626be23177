// Benchmark of seqm over all pairs of 2,000 random sequences of length 50
// over 6 states with the default costs (1,999,000 alignments, 5e9 cells),
// records written to a file, beside a yardstick: a straightforward loop of
// the same recurrence over the same sequences writing the same records.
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

// Compares the seqm command with a hand-written alignment loop. setup stores each random state
// twice, in the data matrix for the command and in seqs for the loop, and defines the columns as
// sequence structure 3. Both benchmarks call setup first; it returns at once when that structure
// exists with the right number of cases.
constexpr int kCases = 2000;
constexpr int kLen = 50;
constexpr int kStates = 6;
std::vector<char> cbuf(20000);
std::vector<int> seqs(static_cast<std::size_t>(kCases) * kLen);

int find(const char* name) {
  char b[VT_NAMEMAX + 1];
  return vt_find(name, b);
}

bool setup() {
  // The tables count from 0, so type[2] belongs to the structure defined with sn=3.
  if (seq_count > 0 && seq_tab.type[2] == 1 && dm_noc == kCases) return true;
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
  if (dm_exists && dm_noc != kCases) cmd_exec("clear");
  dm_nrows = dm_ncases = dm_noc = kCases;
  dm_exists = 1;
  // Slot of the first variable newly defined here. It stays -1 when all of them exist already, and
  // then no columns are allocated.
  int first = -1;
  for (int k = 0; k < kLen; k++) {
    std::string name = "OM" + std::to_string(k);
    if (find(name.c_str()) >= 0) continue;
    vt_define((name + "<2>=c1").c_str(), 0);
    if (first < 0) first = vt_tail;
  }
  if (first >= 0 && vt_colalloc(first, 1) != 0) return false;
  unsigned s = 99;
  for (int i = 0; i < kCases; i++)
    for (int k = 0; k < kLen; k++) {
      // Unsigned arithmetic wraps modulo 2^32. The shift drops the low 8 bits, which have short
      // periods in such a generator.
      s = s * 1664525u + 1013904223u;
      int st = 1 + static_cast<int>((s >> 8) % kStates);
      // The matrix holds 1 to 6 and seqs 0 to 5; the loop only tests states for equality, so the
      // offset does not change a cost.
      seqs[static_cast<std::size_t>(i) * kLen + k] = st - 1;  // state index
      dm_setval(st, find(("OM" + std::to_string(k)).c_str()), i);
    }
  std::string def = "seqdef(sn=3)=";
  for (int k = 0; k < kLen; k++) def += (k ? ",OM" : "OM") + std::to_string(k);
  cmd_exec(def.c_str());
  return seq_count > 0 && seq_tab.type[2] == 1;
}

void BM_SeqmAllPairs(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    int r = cmd_exec("seqm(sn=3)=seqm_bench.out");
    benchmark::DoNotOptimize(r);
  }
  std::remove("seqm_bench.out");
}

// The same recurrence written plainly: indel 1, substitution 2.
void BM_SeqmYardstick(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  std::vector<float> D(static_cast<std::size_t>(kLen + 1) * (kLen + 1));
  const int W = kLen + 1;
  for (auto _ : state) {
    std::FILE* fp = std::fopen("seqm_yard.out", "w");
    // Row 0 and column 0 hold the cost of k indels. They are filled once per pass because the cell
    // loops start at 1 and never overwrite them.
    for (int k = 0; k <= kLen; k++) D[k] = D[static_cast<std::size_t>(k) * W] = static_cast<float>(k);
    for (int j = 0; j < kCases; j++)
      for (int k = 0; k < j; k++) {
        const int* a = &seqs[static_cast<std::size_t>(j) * kLen];
        const int* b = &seqs[static_cast<std::size_t>(k) * kLen];
        for (int r = 1; r <= kLen; r++)
          for (int i = 1; i <= kLen; i++) {
            // For the first cell, equal states give 0 + 0 = 0. Different states give 0 + 2 = 2,
            // the same as an insertion or deletion at 1 + 1 = 2.
            float v = D[static_cast<std::size_t>(r - 1) * W + i - 1] + (a[r - 1] == b[i - 1] ? 0.0f : 2.0f);
            float ins = D[static_cast<std::size_t>(r) * W + i - 1] + 1.0f;
            float del = D[static_cast<std::size_t>(r - 1) * W + i] + 1.0f;
            if (ins < v) v = ins;
            if (del < v) v = del;
            D[static_cast<std::size_t>(r) * W + i] = v;
          }
        // The last cell is the distance of the whole pair, from 0 for identical sequences to at
        // most 100, which is 50 deletions plus 50 insertions. Case numbers are written from 1.
        std::fprintf(fp, "%6d %6d %6d %6d %5.2f \n", j + 1, k + 1, kLen, kLen,
                     static_cast<double>(D[static_cast<std::size_t>(kLen) * W + kLen]));
      }
    std::fclose(fp);
  }
  std::remove("seqm_yard.out");
}

BENCHMARK(BM_SeqmAllPairs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SeqmYardstick)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
