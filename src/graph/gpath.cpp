// Paths: the transitive closure or shortest-length matrix (gtcl), the
// shortest paths from every node by a label-correcting queue (gsp) and the
// enumeration of all simple paths between pairs of nodes (gep).
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "core/sort.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "graph/gsearch.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// n*n (+1) elements of a square matrix, or false after "Insufficient
// memory." when they cannot be represented or had.
template <class T>
bool square(BookedVec<T>& m, int n) {
  // The product is formed in 64 bits, where the square of an int cannot overflow, and is checked
  // against size_t before it is used as a size. For n = 50000 and doubles it asks for about 20 GB.
  std::uint64_t cells = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n) + 1;
  if (cells > std::numeric_limits<std::size_t>::max() / sizeof(T) || !m.resize(cells)) {
    err_report(ERR_NOMEM, 1);
    return false;
  }
  return true;
}

}  // namespace

int gtcl() {
  if (g_frame("Transitive closure. ", 4, 0, 0, 0, 0) != 0) return g_fail();
  const int n = GD_NP, g = par.gn;
  const std::size_t N = static_cast<std::size_t>(n);
  std::FILE* fp = par.rhs_fp;
  // Graph types 1 and 3 get a 0/1 reachability matrix; the others get a matrix of shortest
  // lengths.
  if (GD_GT == 1 || GD_GT == 3) {
    BookedVec<unsigned char> m;
    if (!square(m, n)) return g_fail();
    for (std::size_t i = 0; i < N; i++)
      for (std::size_t j = 0; j < N; j++)
        m[i * N + j] = (i == j || gdd_edge(static_cast<int>(i), static_cast<int>(j), g) >= 0) ? 1 : 0;
    // Warshall's scheme with i as the intermediate node: every j that reaches i takes over all
    // that i reaches. With edges 1 -> 2 and 2 -> 3, step i = 2 adds 3 to row 1. The loop over i
    // must stay outermost, or a single pass would not be enough.
    for (std::size_t i = 0; i < N; i++)
      for (std::size_t j = 0; j < N; j++) {
        if (!m[j * N + i]) continue;
        unsigned char* rj = &m[j * N];
        const unsigned char* ri = &m[i * N];
        for (std::size_t k = 0; k < N; k++) rj[k] |= ri[k];
      }
    // The diagonal was 1 only for the computation. It now shows whether the node has a direct
    // loop; getting back through other nodes does not count.
    for (std::size_t i = 0; i < N; i++)
      m[i * N + i] = gdd_edge(static_cast<int>(i), static_cast<int>(i), g) >= 0 ? 1 : 0;
    for (std::size_t i = 0; i < N; i++) {
      g_int(fp, static_cast<long long>(i) + 1);
      g_int(fp, gdd_nodeid(static_cast<int>(i)));
      for (std::size_t j = 0; j < N; j++) std::fprintf(fp, "%d ", m[i * N + j]);
      g_end(fp);
    }
    return g_finish(n);
  }
  // Shortest lengths by Floyd and Warshall's scheme, in doubles; +inf is
  // the no-path mark.
  const double inf = std::numeric_limits<double>::infinity();
  BookedVec<double> d;
  if (!square(d, n)) return g_fail();
  for (std::size_t i = 0; i < N; i++)
    for (std::size_t j = 0; j < N; j++) {
      // Loops are left out, and a missing edge, which gdd_edge reports as a negative value,
      // becomes infinity. An edge of length 0 remains a valid edge.
      double v = i == j ? -1 : gdd_edge(static_cast<int>(i), static_cast<int>(j), g);
      d[i * N + j] = v >= 0 ? v : inf;
    }
  for (std::size_t i = 0; i < N; i++) {
    const double* ri = &d[i * N];
    for (std::size_t j = 0; j < N; j++) {
      double dji = d[j * N + i];
      // Without a path from j to i no route through i can improve row j, so the inner loop is
      // skipped.
      if (!(dji < inf)) continue;
      double* rj = &d[j * N];
      for (std::size_t k = 0; k < N; k++)
        if (ri[k] < inf && ri[k] + dji < rj[k]) rj[k] = ri[k] + dji;
    }
  }
  for (std::size_t i = 0; i < N; i++) {
    // A cycle may have put its length on the diagonal, so it is set to 0 just before the row is
    // written.
    d[i * N + i] = 0;
    g_int(fp, static_cast<long long>(i) + 1);
    g_int(fp, gdd_nodeid(static_cast<int>(i)));
    for (std::size_t j = 0; j < N; j++) g_val(fp, d[i * N + j] < inf ? d[i * N + j] : -1.0);
    g_end(fp);
  }
  return g_finish(n);
}

namespace {

// The shortest path lengths from s by the queue of D'Esopo and Pape: a node
// whose distance improves joins the end of the queue the first time and is
// put behind the current node when it has left the queue before.
void gsp_pape(int s, int n, int g, double* dist, int* state) {
  // The largest double marks nodes not reached; gsp() tests against the same constant.
  const double none = mach_xmax;
  std::fill(dist, dist + n, none);
  std::fill(state, state + n, 0);
  dist[s] = 0;
  // state combines the queue links with the node status: 0 for never queued, -1 for taken out, n +
  // 2 for the last in the queue, otherwise the following node plus 1. With n = 3 and s = 0,
  // reaching node 1 changes state[0] from 5 to 2 and sets state[1] to 5.
  state[s] = n + 2;
  int tail = s, a = s;
  for (;;) {
    auto relax = [&](int j, double w) {
      if (w < 0) return;
      double nd = dist[a] + w;
      // Only a strict improvement requeues a node, so cycles of length 0 cannot keep the loop
      // alive. It also means that a never changes itself through a loop edge, as w is not negative
      // here.
      if (!(nd < dist[j])) return;
      dist[j] = nd;
      if (state[j] == 0) {
        // Links j behind the tail. A node with a positive state is already waiting and needs only
        // the new distance stored above.
        state[tail] = j + 1;
        state[j] = n + 2;
        tail = j;
      } else if (state[j] < 0) {
        // Nodes that were taken out before may have passed on a distance that is now too long, so
        // they are handled next.
        state[j] = state[a];
        state[a] = j + 1;
        // If a was the last node, j is now the last; keeping the old tail would cut j off at the
        // next append.
        if (tail == a) tail = j;
      }
    };
    if (GD_TYP == 1) {
      std::size_t aa = static_cast<std::size_t>(a);
      std::int64_t p = GD_FPO[aa], e = p + GD_FPN[aa];
      while (p < e) {
        // Records for the same neighbour form a run, which is reduced to one value and then
        // skipped as a whole.
        std::int64_t r = gdd_runend(a, p);
        relax(GD_FP[static_cast<std::size_t>(p)], gdd_runvalue(a, p, r, g));
        p = r;
      }
    } else {
      for (int j = 0; j < n; j++) relax(j, gdd_edge(a, j, g));
    }
    // Read only after all edges have been relaxed, because relaxing may have put another node
    // right behind a.
    int next = state[a];
    state[a] = -1;
    if (next == n + 2) break;
    a = next - 1;
  }
}

}  // namespace

int gsp() {
  if (g_frame("Shortest paths. ", 3, 0, 0, 0, 0) != 0) return g_fail();
  const int opt = par.opt > 3 ? 3 : par.opt < 1 ? 1 : par.opt;
  const int n = GD_NP, g = par.gn;
  BookedVec<double> dist;
  BookedVec<int> state;
  if (!dist.resize(static_cast<std::size_t>(n) + 1) || !state.resize(static_cast<std::size_t>(n) + 1)) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  std::FILE* fp = par.rhs_fp;
  for (int s = 0; s < n; s++) {
    gsp_pape(s, n, g, dist.data(), state.data());
    // Option 3 leaves out these two leading columns and writes the bare matrix row.
    if (opt <= 2) {
      g_int(fp, s + 1);
      g_int(fp, gdd_nodeid(s));
    }
    for (int j = 0; j < n; j++) {
      double v = dist[static_cast<std::size_t>(j)];
      bool path = v < mach_xmax;
      if (opt == 1) {
        // Option 1 lists only reachable nodes other than s, as pairs of node and length, so its
        // records differ in width. The other options write n values with -1 for no path.
        if (j == s || !path) continue;
        g_int(fp, gdd_nodeid(j));
        g_val(fp, v);
      } else {
        g_val(fp, path ? v : -1.0);
      }
    }
    g_end(fp);
  }
  return g_finish(n);
}

namespace {

// The state of the path enumeration of one command.
struct PathEnum {
  // opt, g, maxp and n have to be set before alloc(), which uses them to decide which arrays are
  // needed and how large they are.
  int opt = 1, g = 1, maxp = 100, n = 0;
  std::FILE* fp = nullptr;
  long long records = 0;
  // The pair and its statistics.
  int s = 0, t = 0;
  long long npaths = 0, nshort = 0;
  int short_edges = 0, long_edges = 0;
  double short_sum = 0, long_sum = 0;
  // The current path.
  BookedVec<int> path;
  BookedVec<unsigned char> vis;
  // edges starts at -1 so that entering the first node brings it to 0; during the search it equals
  // len - 1.
  int len = 0, edges = -1;
  double sum = 0;
  // Per node: on how many shortest paths it is an inner node (opt 5).
  BookedVec<long long> inner;
  // Stored paths (opt 6): sum, edges and inner-node rows.
  int nstored = 0;
  BookedVec<double> st_sum;
  BookedVec<int> st_edges;
  BookedVec<unsigned char> st_rows;
  // The search stack: node, edge value into it, list position.
  BookedVec<double> fr_w;
  BookedVec<std::int64_t> fr_pos;

  bool alloc() {
    std::size_t N = static_cast<std::size_t>(n) + 2;
    if (!path.resize(N) || !vis.resize(N) || !fr_w.resize(N) || !fr_pos.resize(N)) return false;
    if (opt == 5 && !inner.resize(N)) return false;
    if (opt == 6) {
      // One byte per node for each stored path: 100 paths in a graph of 1000 nodes take 100000
      // bytes.
      std::uint64_t cells = static_cast<std::uint64_t>(maxp) * static_cast<std::uint64_t>(n);
      if (cells > std::numeric_limits<std::size_t>::max() / 2 ||
          !st_sum.resize(static_cast<std::size_t>(maxp)) ||
          !st_edges.resize(static_cast<std::size_t>(maxp)) ||
          !st_rows.resize(static_cast<std::size_t>(cells)))
        return false;
    }
    return true;
  }

  void head() {
    g_int(fp, s + 1);
    g_int(fp, t + 1);
    g_int(fp, gdd_nodeid(s));
    g_int(fp, gdd_nodeid(t));
  }

  // The path in path[0 ... len-1] reached the target.
  void complete() {
    if (opt == 6 && nstored >= maxp) {
      // One path more than can be stored: the pair overflows and the
      // search winds down.
      nstored = maxp + 1;
      return;
    }
    if (opt == 6) {
      std::size_t k = static_cast<std::size_t>(nstored);
      st_sum[k] = sum;
      st_edges[k] = edges;
      unsigned char* row = &st_rows[k * static_cast<std::size_t>(n)];
      std::fill(row, row + n, 0);
      // The loop runs from 1 to len - 2 and so leaves out both end points; a path of a single edge
      // has no inner nodes.
      for (int q = 1; q + 1 < len; q++) row[path[static_cast<std::size_t>(q)]] = 1;
      nstored++;
    }
    npaths++;
    bool first = npaths == 1;
    // Sums built from different edges can differ by rounding, so they count as equal within a
    // tolerance. This test comes before the comparison below; otherwise a sum smaller by rounding
    // alone would restart the count.
    if (!first && std::fabs(sum - short_sum) < mach_sqrteps) {
      nshort++;
      short_edges = std::min(short_edges, edges);
      if (opt == 5)
        for (int q = 1; q + 1 < len; q++) inner[static_cast<std::size_t>(path[static_cast<std::size_t>(q)])]++;
    } else if (first || sum < short_sum) {
      // A shorter path makes the earlier counts void. For sums 5, 5 and 3 nshort runs 1, 2, 1, and
      // the inner counts start again from the last path.
      nshort = 1;
      short_edges = edges;
      short_sum = sum;
      if (opt == 5) {
        std::fill(inner.begin(), inner.end(), 0);
        for (int q = 1; q + 1 < len; q++) inner[static_cast<std::size_t>(path[static_cast<std::size_t>(q)])] = 1;
      }
    }
    // The longest paths are treated likewise, but among equals the largest number of edges is kept
    // and no count is made.
    if (!first && std::fabs(sum - long_sum) < mach_sqrteps) {
      long_edges = std::max(long_edges, edges);
    } else if (first || sum > long_sum) {
      long_edges = edges;
      long_sum = sum;
    }
    if (opt == 2) {
      head();
      g_int(fp, npaths);
      g_int(fp, edges);
      g_val(fp, sum);
      for (int q = 0; q < len; q++) g_int(fp, gdd_nodeid(path[static_cast<std::size_t>(q)]));
      g_end(fp);
      records++;
    }
  }

  // Visits v reached by an edge of value w: false when the search does not
  // go on from v (v is the target, or the stored paths overflowed).
  bool enter(int v, double w) {
    // Nothing has been changed at this point, so the caller has nothing to undo when the search
    // winds down.
    if (opt == 6 && nstored > maxp) return false;
    vis[static_cast<std::size_t>(v)] = 1;
    path[static_cast<std::size_t>(len++)] = v;
    edges++;
    sum += w;
    // The len test keeps the start node from being taken for a finished path. At the target the
    // step is undone at once, which leaves the target free for the next path.
    if (v == t && len > 1) {
      complete();
      edges--;
      sum -= w;
      vis[static_cast<std::size_t>(v)] = 0;
      len--;
      return false;
    }
    return true;
  }

  // All simple paths from s to t, depth first in list order; a neighbour
  // given by several records is followed once.
  void pair(int s_, int t_) {
    s = s_;
    t = t_;
    npaths = nshort = 0;
    short_edges = long_edges = 0;
    short_sum = long_sum = 0;
    nstored = 0;
    len = 0;
    edges = -1;
    sum = 0;
    std::fill(vis.begin(), vis.end(), 0);
    if (opt == 5) std::fill(inner.begin(), inner.end(), 0);
    if (!enter(s, 0)) return;
    int top = 0;
    // Stack level tt and path position tt belong to the same node, so the node is read from path
    // and only its edge value and list position are stacked.
    fr_w[0] = 0;
    fr_pos[0] = GD_FPO[static_cast<std::size_t>(s)];
    while (top >= 0) {
      std::size_t tt = static_cast<std::size_t>(top);
      int v = path[tt];
      std::int64_t e = GD_FPO[static_cast<std::size_t>(v)] + GD_FPN[static_cast<std::size_t>(v)];
      bool pushed = false;
      while (fr_pos[tt] < e) {
        std::int64_t p = fr_pos[tt];
        std::int64_t r = gdd_runend(v, p);
        // The position moves past the whole run before any test, so the search resumes at the next
        // neighbour after coming back to this node.
        fr_pos[tt] = r;
        int j = GD_FP[static_cast<std::size_t>(p)];
        // Nodes on the current path are skipped; this is what keeps paths simple and the search
        // finite.
        if (vis[static_cast<std::size_t>(j)]) continue;
        double w = gdd_runvalue(v, p, r, g);
        if (w < 0) continue;
        if (enter(j, w)) {
          fr_w[tt + 1] = w;
          fr_pos[tt + 1] = GD_FPO[static_cast<std::size_t>(j)];
          top++;
          pushed = true;
          break;
        }
      }
      if (pushed) continue;
      // With all neighbours used, the node leaves the path and its mark is removed, so that other
      // paths may pass through it. The number of paths, and with it the running time, can grow
      // exponentially with the graph.
      edges--;
      sum -= fr_w[tt];
      vis[static_cast<std::size_t>(v)] = 0;
      len--;
      top--;
    }
  }

  // The records of a pair after its search (opt 1, 5 and 6); -1 after the
  // overflow of the stored paths.
  int write_pair() {
    // A pair without a path gets no record under these options.
    if ((opt == 1 || opt == 5) && npaths > 0) {
      head();
      g_int(fp, npaths);
      g_int(fp, nshort);
      g_int(fp, short_edges);
      g_val(fp, short_sum);
      if (opt == 1) {
        g_int(fp, long_edges);
        g_val(fp, long_sum);
      } else {
        for (int k = 0; k < n; k++) g_int(fp, inner[static_cast<std::size_t>(k)]);
      }
      g_end(fp);
      records++;
    }
    if (opt == 6) {
      // An overflow is reported before anything is written for this pair; records of earlier pairs
      // are already in the file.
      if (nstored > maxp) {
        msg_print("Error: exceeded max number of paths (%d,%d).\n", gdd_nodeid(s), gdd_nodeid(t));
        return -1;
      }
      BookedVec<int> perm;
      if (nstored > 0) {
        if (!perm.resize(static_cast<std::size_t>(nstored))) {
          err_report(ERR_NOMEM, 1);
          return -1;
        }
        // Only an index is sorted, so sums, edge counts and node rows stay in place and are
        // reached through the same k.
        sort_idx_d(nstored, st_sum.data(), perm.data());
      }
      for (int q = 0; q < nstored; q++) {
        std::size_t k = static_cast<std::size_t>(perm[static_cast<std::size_t>(q)]);
        head();
        g_int(fp, npaths);
        g_int(fp, q + 1);
        g_int(fp, st_edges[k]);
        g_val(fp, st_sum[k]);
        const unsigned char* row = &st_rows[k * static_cast<std::size_t>(n)];
        for (int v = 0; v < n; v++) g_int(fp, row[v]);
        g_end(fp);
        records++;
      }
    }
    return 0;
  }
};

}  // namespace

int gep() {
  if (g_frame("Enumeration of paths. ", 3, 0, 1, 0, 0) != 0) return g_fail();
  PathEnum pe;
  pe.opt = par.opt > 6 ? 6 : par.opt < 1 ? 1 : par.opt;
  pe.g = par.gn;
  pe.n = GD_NP;
  pe.maxp = par.max_par >= 1 ? par.max_par : 100;
  pe.fp = par.rhs_fp;
  const int ns = par.ns >= 1 ? par.ns : 100;
  // In an undirected graph the paths from t to s are those from s to t reversed, so half of the
  // pairs suffice: 6 instead of 12 for n = 4. Options 3 and 4 write a full matrix and still run
  // through all pairs.
  const bool und = GD_GT <= 2;
  const int opt = pe.opt;
  if (!pe.alloc()) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  BookedVec<int> l1, l2;
  int npairs = 0;
  if (par.if_set) {
    if (!l1.resize(static_cast<std::size_t>(ns)) || !l2.resize(static_cast<std::size_t>(ns))) {
      err_report(ERR_NOMEM, 1);
      return g_fail();
    }
    npairs = gdd_edgelist(ns, l1.data(), l2.data());
    if (npairs < 0) return g_fail();
    msg_print("Number of edges read from %s: %d\n", par.if_name, npairs);
    if (npairs == 0) return g_fail();
  }
  if (opt == 6) msg_print("Max number of paths: %d\n", pe.maxp);
  long long best = 0;
  int bs = -1, bt = -1;
  auto one = [&](int s, int t) {
    pe.pair(s, t);
    // The comparison is strict, so the first pair with the largest number is the one reported. If
    // no pair has a path, bs and bt stay at -1 and are printed as 0.
    if (pe.npaths > best) {
      best = pe.npaths;
      bs = s;
      bt = t;
    }
    return pe.write_pair();
  };
  std::FILE* fp = pe.fp;
  if (par.if_set) {
    for (int k = 0; k < npairs; k++) {
      int s = l1[static_cast<std::size_t>(k)], t = l2[static_cast<std::size_t>(k)];
      // No search is made for a node paired with itself; its length is 0 and only options 3 and 4
      // write it.
      if (s == t) {
        if (opt == 3 || opt == 4) {
          g_int(fp, s + 1);
          g_int(fp, gdd_nodeid(s));
          g_val(fp, 0);
          g_end(fp);
          pe.records++;
        }
        continue;
      }
      if (one(s, t) != 0) return g_fail();
      if (opt == 3 || opt == 4) {
        g_int(fp, s + 1);
        g_int(fp, gdd_nodeid(s));
        g_val(fp, pe.npaths == 0 ? -1.0 : opt == 3 ? pe.short_sum : pe.long_sum);
        g_end(fp);
        pe.records++;
      }
    }
  } else {
    for (int s = 0; s < pe.n; s++) {
      // Under options 3 and 4 a record spans all targets of s: it is begun here, gets one value
      // per t below and is closed after the inner loop.
      if (opt == 3 || opt == 4) {
        g_int(fp, s + 1);
        g_int(fp, gdd_nodeid(s));
      }
      for (int t = (und && opt != 3 && opt != 4) ? s + 1 : 0; t < pe.n; t++) {
        if (s == t) {
          if (opt == 3 || opt == 4) g_val(fp, 0);
          continue;
        }
        if (one(s, t) != 0) {
          // The progress display is ended on the error path too, before the failure is returned.
          gdd_progend();
          return g_fail();
        }
        if (opt == 3 || opt == 4)
          g_val(fp, pe.npaths == 0 ? -1.0 : opt == 3 ? pe.short_sum : pe.long_sum);
      }
      if (opt == 3 || opt == 4) {
        g_end(fp);
        pe.records++;
      }
      gdd_progress(s + 1, 1);
    }
    gdd_progend();
  }
  msg_print("Max number of paths (nodes: %d,%d): %lld\n", bs >= 0 ? gdd_nodeid(bs) : 0,
            bt >= 0 ? gdd_nodeid(bt) : 0, best);
  return g_finish(pe.records);
}
