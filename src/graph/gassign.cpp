// Linear assignment (gap): the permutation of the columns of the matrix of
// edge values that minimises the sum of the diagonal, by the Hungarian
// method in its shortest-augmenting-path form with row and column
// potentials (after the row and column reductions and a first assignment
// on the zeros), in 64-bit integer costs.
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Minimal assignment of the n x n costs (row-major): col[i] the column of
// row i; returns the minimal cost.
std::int64_t gap_assign(int n, const std::int64_t* c, std::vector<int>& col) {
  const std::int64_t inf = std::numeric_limits<std::int64_t>::max() / 4;
  const std::size_t N = static_cast<std::size_t>(n);
  // Potentials u (rows) and v (columns); the reduced cost of (i,j) is
  // c(i,j) - u(i) - v(j), never negative.
  std::vector<std::int64_t> u(N, 0), v(N, 0), shortest(N);
  std::vector<int> row4col(N, -1), col4row(N, -1), path(N, -1), remaining(N);
  std::vector<char> sr(N), sc(N);
  // Row and column reduction give the first potentials; rows then take a
  // free column of zero reduced cost where they find one, and only the
  // rows left over need a search.
  for (std::size_t i = 0; i < N; i++) {
    const std::int64_t* row = &c[i * N];
    u[i] = *std::min_element(row, row + N);
  }
  for (std::size_t j = 0; j < N; j++) {
    std::int64_t m = inf;
    for (std::size_t i = 0; i < N; i++) m = std::min(m, c[i * N + j] - u[i]);
    v[j] = m;
  }
  for (std::size_t i = 0; i < N; i++) {
    const std::int64_t* row = &c[i * N];
    for (std::size_t j = 0; j < N; j++)
      if (row4col[j] < 0 && row[j] - u[i] - v[j] == 0) {
        row4col[j] = static_cast<int>(i);
        col4row[i] = static_cast<int>(j);
        break;
      }
  }
  // Every other row: the shortest augmenting path over the reduced costs
  // (Dijkstra's search over the columns), then the new potentials.
  for (std::size_t cur = 0; cur < N; cur++) {
    if (col4row[cur] >= 0) continue;
    std::fill(shortest.begin(), shortest.end(), inf);
    std::fill(sr.begin(), sr.end(), 0);
    std::fill(sc.begin(), sc.end(), 0);
    std::size_t nrem = N;
    for (std::size_t j = 0; j < N; j++) remaining[j] = static_cast<int>(N - 1 - j);
    std::int64_t minval = 0;
    std::size_t i = cur;
    int sink = -1;
    while (sink < 0) {
      sr[i] = 1;
      std::size_t index = 0;
      std::int64_t lowest = inf;
      const std::int64_t* row = &c[i * N];
      const std::int64_t base = minval - u[i];
      for (std::size_t it = 0; it < nrem; it++) {
        std::size_t j = static_cast<std::size_t>(remaining[it]);
        std::int64_t r = base + row[j] - v[j];
        if (r < shortest[j]) {
          path[j] = static_cast<int>(i);
          shortest[j] = r;
        }
        if (shortest[j] < lowest || (shortest[j] == lowest && row4col[j] < 0)) {
          lowest = shortest[j];
          index = it;
        }
      }
      minval = lowest;
      std::size_t j = static_cast<std::size_t>(remaining[index]);
      if (row4col[j] < 0) sink = static_cast<int>(j);
      else i = static_cast<std::size_t>(row4col[j]);
      sc[j] = 1;
      remaining[index] = remaining[--nrem];
    }
    u[cur] += minval;
    for (std::size_t r = 0; r < N; r++)
      if (sr[r] && r != cur) u[r] += minval - shortest[static_cast<std::size_t>(col4row[r])];
    for (std::size_t j = 0; j < N; j++)
      if (sc[j]) v[j] -= minval - shortest[j];
    for (std::size_t j = static_cast<std::size_t>(sink);;) {
      std::size_t r = static_cast<std::size_t>(path[j]);
      row4col[j] = static_cast<int>(r);
      std::size_t nj = static_cast<std::size_t>(col4row[r]);
      col4row[r] = static_cast<int>(j);
      if (r == cur) break;
      j = nj;
    }
  }
  col.assign(col4row.begin(), col4row.end());
  std::int64_t cost = 0;
  for (std::size_t r = 0; r < N; r++) cost += c[r * N + static_cast<std::size_t>(col4row[r])];
  return cost;
}

}  // namespace

int g_costmatrix(int g, std::int64_t* c, long long* missing) {
  const int n = GD_NP;
  const std::size_t N = static_cast<std::size_t>(n);
  *missing = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double e = gdd_edge(i, j, g);
      std::int64_t& cell = c[static_cast<std::size_t>(i) * N + static_cast<std::size_t>(j)];
      cell = 0;
      if (e < 0) {
        if (i != j) (*missing)++;
        continue;
      }
      int t = 0;
      if (!trunc_i32(e, &t)) {
        msg_print("Error: edge value %lg does not fit an integer cost.\n", e);
        return -1;
      }
      cell = t;
    }
  return 0;
}

int gap() {
  if (g_frame("Column permutations. ", 3, 0, 0, 0, 0) != 0) return g_fail();
  const int n = GD_NP, g = par.gn;
  const std::size_t N = static_cast<std::size_t>(n);
  BookedVec<std::int64_t> c;
  if (N > 0 && (N > std::numeric_limits<std::size_t>::max() / N / sizeof(std::int64_t) || !c.resize(N * N))) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  long long missing = 0;
  if (g_costmatrix(g, c.data(), &missing) != 0) return g_fail();
  if (missing > 0) out_direct("Substituted %lld missing values.\n", missing);
  std::vector<int> col;
  std::int64_t cost = n > 0 ? gap_assign(n, c.data(), col) : 0;
  msg_print("Minimal cost value: %lld\n", static_cast<long long>(cost));
  std::FILE* fp = par.rhs_fp;
  for (int i = 0; i < n; i++) {
    g_int(fp, i + 1);
    g_int(fp, col[static_cast<std::size_t>(i)] + 1);
    g_end(fp);
  }
  if (par.df && par.df_fp) {
    // The matrix with its columns in the assigned order: the assigned
    // costs stand on the diagonal.
    std::vector<int> colof(N);
    for (std::size_t i = 0; i < N; i++) colof[i] = col[i];
    for (std::size_t i = 0; i < N; i++) {
      for (std::size_t k = 0; k < N; k++)
        g_int(par.df_fp, c[i * N + static_cast<std::size_t>(colof[k])]);
      g_end(par.df_fp);
    }
    if (nv_fileclose(&par.df_fp, par.df_name) != 0) return g_fail();
    par.df = 0;
    std::string dfname = par.df_name;
    int rc = g_finish(n);
    if (rc == 0) msg_print("%d records written to: %s\n", n, dfname.c_str());
    return rc;
  }
  return g_finish(n);
}
