// Benchmarks of the tuple tabulation and the sorts: 1e6 rows of 3 keys, with
// few distinct tuples (a frequency table) and with nearly all distinct.
#include <benchmark/benchmark.h>
#include "core/sort.h"
#include "core/tuple.h"
#include <random>
#include <vector>

namespace {

std::vector<int> random_rows(int n, int k, int range) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> key(0, range - 1);
  std::vector<int> rows(static_cast<std::size_t>(n) * k + 1);
  for (std::size_t i = 1; i < rows.size(); i++) rows[i] = key(gen);
  return rows;
}

void BM_TabTuples(benchmark::State& state) {
  const int n = 1000000, k = 3;
  const int range = static_cast<int>(state.range(0));
  std::vector<int> rows = random_rows(n, k, range);
  std::vector<int> tuples(static_cast<std::size_t>(n) * k + 1), counts(n + 1), order(n + 1);
  std::vector<double> weights(n + 1, 1.0), sums(n + 1);
  int d = 0;
  for (auto _ : state) {
    d = tab_tuples(k, n, rows.data(), n, tuples.data(), counts.data(), order.data(), 1,
                   weights.data(), sums.data());
    benchmark::DoNotOptimize(d);
  }
  state.counters["distinct"] = d;
  state.SetItemsProcessed(state.iterations() * n);
}
// Keys 0 ... 9 (1000 tuples), 0 ... 99 (about 6e5) and 0 ... 9999 (all distinct).
BENCHMARK(BM_TabTuples)->Arg(10)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SortIdxD(benchmark::State& state) {
  const int n = 1000000;
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> a(n);
  for (auto& v : a) v = u(gen);
  std::vector<int> perm(n);
  for (auto _ : state) benchmark::DoNotOptimize(sort_idx_d(n, a.data(), perm.data()));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortIdxD)->Unit(benchmark::kMillisecond);

}  // namespace
