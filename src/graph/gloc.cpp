// Location problem (gloc) on the instance built into the command: three
// facilities with their distances and four steps with a weight per
// facility.  Each step adds an arc from every remaining facility to the
// sink and cuts the network by a maximal flow: the facilities on the sink
// side of the minimum cut leave at that step, and the network of the
// others keeps the residual capacities.
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "graph/gcmd.h"
#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace {

// Maximal flow from source to sink over the n x n capacity matrix cap by
// layered networks; flow[i*n+j] the flow of the arc (i,j) (skew-symmetric:
// the residual of (i,j) is cap - flow), label[i] 1 on the source side of
// the minimum cut.
void gloc_flow(int n, const std::vector<std::int64_t>& cap, std::vector<std::int64_t>& flow, int source,
               int sink, std::vector<int>& label) {
  const std::size_t N = static_cast<std::size_t>(n);
  flow.assign(N * N, 0);
  auto res = [&](int i, int j) {
    std::size_t k = static_cast<std::size_t>(i) * N + static_cast<std::size_t>(j);
    return cap[k] - flow[k];
  };
  std::vector<int> level(N), next(N), queue, path;
  for (;;) {
    std::fill(level.begin(), level.end(), -1);
    level[static_cast<std::size_t>(source)] = 0;
    queue.assign(1, source);
    for (std::size_t q = 0; q < queue.size(); q++) {
      int v = queue[q];
      for (int w = 0; w < n; w++)
        if (level[static_cast<std::size_t>(w)] < 0 && res(v, w) > 0) {
          level[static_cast<std::size_t>(w)] = level[static_cast<std::size_t>(v)] + 1;
          queue.push_back(w);
        }
    }
    if (level[static_cast<std::size_t>(sink)] < 0) break;
    // Blocking flow: depth-first along the layers, saturating the
    // bottleneck of each path and retreating past saturated arcs.
    std::fill(next.begin(), next.end(), 0);
    path.assign(1, source);
    while (!path.empty()) {
      int v = path.back();
      if (v == sink) {
        std::int64_t b = std::numeric_limits<std::int64_t>::max();
        for (std::size_t k = 0; k + 1 < path.size(); k++) b = std::min(b, res(path[k], path[k + 1]));
        for (std::size_t k = 0; k + 1 < path.size(); k++) {
          std::size_t a = static_cast<std::size_t>(path[k]), c = static_cast<std::size_t>(path[k + 1]);
          flow[a * N + c] += b;
          flow[c * N + a] -= b;
        }
        path.assign(1, source);
        continue;
      }
      int& w = next[static_cast<std::size_t>(v)];
      while (w < n && !(level[static_cast<std::size_t>(w)] == level[static_cast<std::size_t>(v)] + 1 && res(v, w) > 0)) w++;
      if (w < n) {
        path.push_back(w);
      } else {
        level[static_cast<std::size_t>(v)] = -1;  // a dead end of this layering
        path.pop_back();
        if (!path.empty()) next[static_cast<std::size_t>(path.back())]++;
      }
    }
  }
  label.assign(N, 0);
  for (int v : queue) label[static_cast<std::size_t>(v)] = 1;
}

// The steps at which the m facilities are cut off (0: never) for T steps,
// distances P (P(i,j) at i + m*j, 0-based) and weights W (W(i,k) at
// k + T*i).
void gloc_solve(int m, int T, const std::int64_t* P, const std::int64_t* W, std::vector<int>& post) {
  post.assign(static_cast<std::size_t>(m), 0);
  if (m == 1) {
    std::int64_t v = -W[0];
    for (int k = 1; k < T; k++) v += W[k];
    int steps = 0;
    for (int k = 1; k < T && v > 0; k++) {
      v -= 2 * W[k];
      steps++;
    }
    post[0] = steps + 1;
    return;
  }
  // The network of the remaining facilities rem (network nodes 0 ... m'-1),
  // the source m' and the sink m' + 1.
  std::vector<int> rem(static_cast<std::size_t>(m));
  for (int i = 0; i < m; i++) rem[static_cast<std::size_t>(i)] = i;
  auto idx = [](int i, int j, int n) { return static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j); };
  int mm = m;
  std::vector<std::int64_t> cap(static_cast<std::size_t>((m + 2) * (m + 2)), 0), flow;
  for (int i = 0; i < m; i++) {
    for (int j = 0; j < m; j++)
      if (i != j) cap[idx(i, j, m + 2)] = P[i + m * j];
    std::int64_t s = 0;
    for (int k = 0; k < T; k++) s += W[k + T * i];
    cap[idx(m, i, m + 2)] = s;
  }
  out_direct("nn=%d col=%d\n", m, m * (m - 1) + m);
  std::vector<int> label;
  for (int k = 0; k < T && mm > 0; k++) {
    const int n = mm + 2, source = mm, sink = mm + 1;
    out_direct("iter=%d nnode=%d nn=%d\n", k + 1, n, mm);
    for (int i = 0; i < mm; i++) cap[idx(i, sink, n)] = 2 * W[k + T * rem[static_cast<std::size_t>(i)]];
    out_direct("vor netflo nnode=%d col=%d\n", n, mm * (mm - 1) + 2 * mm);
    gloc_flow(n, cap, flow, source, sink, label);
    // The facilities on the sink side leave; the others keep the residual
    // capacities of their arcs and of their source arcs.
    std::vector<int> keep;
    for (int i = 0; i < mm; i++) {
      if (label[static_cast<std::size_t>(i)] == 1) keep.push_back(i);
      else post[static_cast<std::size_t>(rem[static_cast<std::size_t>(i)])] = k + 1;
    }
    const int m2 = static_cast<int>(keep.size()), n2 = m2 + 2;
    std::vector<std::int64_t> cap2(static_cast<std::size_t>(n2 * n2), 0);
    std::vector<int> rem2;
    for (int a = 0; a < m2; a++) {
      const int i = keep[static_cast<std::size_t>(a)];
      rem2.push_back(rem[static_cast<std::size_t>(i)]);
      for (int b = 0; b < m2; b++) {
        const int j = keep[static_cast<std::size_t>(b)];
        if (a != b) cap2[idx(a, b, n2)] = cap[idx(i, j, n)] - flow[idx(i, j, n)];
      }
      cap2[idx(m2, a, n2)] = cap[idx(source, i, n)] - flow[idx(source, i, n)];
    }
    cap.swap(cap2);
    rem.swap(rem2);
    mm = m2;
  }
}

}  // namespace

int gloc() {
  if (cmd_echo(0) != 0) return g_fail();
  msg_print("Location problem. ");
  mem_print();
  if (par_parse(cmdbuf + 4, RHS_OUTFILE, 1) != 0) return g_fail();
  // The built-in instance: distances P(i,j) at i + 3j, weights W(i,k) at
  // k + 4i (0-based).
  static const std::int64_t P[9] = {0, 4, 1, 4, 0, 3, 1, 3, 0};
  static const std::int64_t W[12] = {8, 7, 4, 3, 2, 0, 7, 1, 9, 1, 1, 0};
  std::vector<int> post;
  int r = 0;
  try {
    gloc_solve(3, 4, P, W, post);
  } catch (const std::bad_alloc&) {
    err_report(ERR_NOMEM, 1);
    r = -1;
    post.assign(3, 0);
  }
  out_direct("r=%d\n", r);
  out_direct("post: ");
  for (int v : post) out_direct("%d ", v);
  out_direct("\n");
  if (r != 0) return g_fail();
  cmd_reset();
  return 0;
}
