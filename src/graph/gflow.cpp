// Maximal flows between all ordered pairs of a directed edge-list graph by
// augmenting along shortest residual paths (gflow), and the flows that
// remain when one node on a route is removed (gfc).  The edge records are
// the arcs, their values the capacities.
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "graph/gsearch.h"
#include <algorithm>
#include <cstdint>

namespace {

struct FlowWork {
  int n = 0, g = 1;
  BookedVec<double> flow;   // per record
  BookedVec<double> capv;   // per record: its value in the graph (-1 none)
  BookedVec<double> bott;   // per node: bottleneck capacity
  BookedVec<unsigned char> vis;
  BookedVec<int> queue;

  bool alloc() {
    std::size_t N = static_cast<std::size_t>(n) + 1;
    std::size_t R = static_cast<std::size_t>(GD_NOC) + 1;
    if (!flow.resize(R) || !capv.resize(R) || !bott.resize(N) ||
        !vis.resize(N) || !queue.resize(N) || !level.resize(N) || !cur.resize(N) ||
        !pathv.resize(N) || !patha.resize(N))
      return false;
    // The capacities are read once: the searches of every pair use them.
    for (int k = 0; k < GD_NOC; k++) capv[static_cast<std::size_t>(k)] = gdd_value(k, g);
    return true;
  }
  double cap(int k) const { return capv[static_cast<std::size_t>(k)]; }

  // The route test: a breadth-first search over the arcs with room left;
  // removed: a node the search may not enter (-1 none).  -1 when t is no
  // forward neighbour of any reached node, else the bottleneck of the path
  // that reaches t (0: t not reached).
  double bfs(int s, int t, int removed) {
    std::fill(vis.begin(), vis.end(), 0);
    if (removed >= 0) vis[static_cast<std::size_t>(removed)] = 1;
    vis[static_cast<std::size_t>(s)] = 1;
    bott[static_cast<std::size_t>(s)] = mach_xmax;
    bott[static_cast<std::size_t>(t)] = 0;
    bool seen = false;
    int qh = 0, qt = 0;
    queue[static_cast<std::size_t>(qt++)] = s;
    while (qh < qt) {
      int a = queue[static_cast<std::size_t>(qh++)];
      std::size_t aa = static_cast<std::size_t>(a);
      for (std::int64_t p = GD_FPO[aa]; p < GD_FPO[aa] + GD_FPN[aa]; p++) {
        std::size_t q = static_cast<std::size_t>(p);
        int w = GD_FP[q], k = GD_FPE[q];
        std::size_t ww = static_cast<std::size_t>(w);
        if (vis[ww] || k < 0) continue;
        double c = cap(k);
        if (c < 0) continue;
        if (w == t) seen = true;
        double f = flow[static_cast<std::size_t>(k)];
        if (!(c > f)) continue;
        vis[ww] = 1;
        bott[ww] = std::min(bott[aa], c - f);
        queue[static_cast<std::size_t>(qt++)] = w;
      }
      for (std::int64_t p = GD_BPO[aa]; p < GD_BPO[aa] + GD_BPN[aa]; p++) {
        std::size_t q = static_cast<std::size_t>(p);
        int w = GD_BP[q], k = GD_BPE[q];
        std::size_t ww = static_cast<std::size_t>(w);
        if (vis[ww] || k < 0 || cap(k) < 0) continue;
        double f = flow[static_cast<std::size_t>(k)];
        if (!(f > 0)) continue;
        vis[ww] = 1;
        bott[ww] = std::min(bott[aa], f);
        queue[static_cast<std::size_t>(qt++)] = w;
      }
      if (bott[static_cast<std::size_t>(t)] > 0) break;
    }
    if (!seen) return -1;
    return bott[static_cast<std::size_t>(t)];
  }

  // The maximal flow from s to t (flows start at 0); -1 without a route.
  // The first breadth-first search tells whether there is a route; the
  // flow is then pushed phase by phase along shortest residual paths (a
  // level graph, its blocking flow found with a pointer per node), which
  // gives the flow of repeated single augmentations in far fewer searches.
  double maxflow(int s, int t, int removed) {
    std::fill(flow.begin(), flow.end(), 0.0);
    double first = bfs(s, t, removed);
    if (first < 0) return -1;
    if (!(first > 0)) return 0;
    double total = 0;
    while (levels(s, t, removed)) total += blocking(s, t);
    return total;
  }

  // Residual capacity of entry q of node v's arcs: forward entries first,
  // then backward ones.  The neighbour and the signed record go to *w, *ak.
  double residual(int v, int q, int* w, int* ak) const {
    std::size_t vv = static_cast<std::size_t>(v);
    int nf = GD_FPN[vv];
    if (q < nf) {
      std::size_t p = static_cast<std::size_t>(GD_FPO[vv] + q);
      int k = GD_FPE[p];
      *w = GD_FP[p];
      *ak = k + 1;
      if (k < 0) return 0;
      double c = cap(k);
      return c < 0 ? 0 : c - flow[static_cast<std::size_t>(k)];
    }
    std::size_t p = static_cast<std::size_t>(GD_BPO[vv] + (q - nf));
    int k = GD_BPE[p];
    *w = GD_BP[p];
    *ak = -(k + 1);
    if (k < 0 || cap(k) < 0) return 0;
    return flow[static_cast<std::size_t>(k)];
  }
  int narcs(int v) const {
    std::size_t vv = static_cast<std::size_t>(v);
    return GD_FPN[vv] + GD_BPN[vv];
  }

  BookedVec<int> level, cur, pathv, patha;

  // Breadth-first levels over the residual arcs; false when t is not reached.
  bool levels(int s, int t, int removed) {
    std::fill(level.begin(), level.end(), -1);
    if (removed >= 0) level[static_cast<std::size_t>(removed)] = -2;
    level[static_cast<std::size_t>(s)] = 0;
    int qh = 0, qt = 0;
    queue[static_cast<std::size_t>(qt++)] = s;
    while (qh < qt) {
      int a = queue[static_cast<std::size_t>(qh++)];
      int na = narcs(a);
      for (int q = 0; q < na; q++) {
        int w, ak;
        if (!(residual(a, q, &w, &ak) > 0) || level[static_cast<std::size_t>(w)] != -1) continue;
        level[static_cast<std::size_t>(w)] = level[static_cast<std::size_t>(a)] + 1;
        queue[static_cast<std::size_t>(qt++)] = w;
      }
    }
    return level[static_cast<std::size_t>(t)] >= 0;
  }

  // The blocking flow of the level graph.  An arc whose residual is the
  // bottleneck is saturated exactly, so no flow leaves [0, capacity].
  double blocking(int s, int t) {
    std::fill(cur.begin(), cur.end(), 0);
    double total = 0;
    int depth = 0;
    int v = s;
    for (;;) {
      if (v == t) {
        double b = mach_xmax;
        for (int d = 0; d < depth; d++) {
          int w, ak;
          b = std::min(b, residual(pathv[static_cast<std::size_t>(d)], patha[static_cast<std::size_t>(d)], &w, &ak));
        }
        for (int d = 0; d < depth; d++) {
          int w, ak;
          double r = residual(pathv[static_cast<std::size_t>(d)], patha[static_cast<std::size_t>(d)], &w, &ak);
          if (ak > 0) {
            std::size_t k = static_cast<std::size_t>(ak - 1);
            double c = cap(ak - 1);
            flow[k] = r <= b ? c : std::min(c, flow[k] + b);
          } else {
            std::size_t k = static_cast<std::size_t>(-ak - 1);
            flow[k] = r <= b ? 0.0 : std::max(0.0, flow[k] - b);
          }
        }
        total += b;
        depth = 0;
        v = s;
        continue;
      }
      std::size_t vv = static_cast<std::size_t>(v);
      int na = narcs(v);
      bool advanced = false;
      while (cur[vv] < na) {
        int w, ak;
        double r = residual(v, cur[vv], &w, &ak);
        if (r > 0 && level[static_cast<std::size_t>(w)] == level[vv] + 1) {
          pathv[static_cast<std::size_t>(depth)] = v;
          patha[static_cast<std::size_t>(depth)] = cur[vv];
          depth++;
          v = w;
          advanced = true;
          break;
        }
        cur[vv]++;
      }
      if (advanced) continue;
      // A dead end: no shortest residual path leaves v any more.
      level[vv] = -1;
      if (depth == 0) return total;
      depth--;
      v = pathv[static_cast<std::size_t>(depth)];
      cur[static_cast<std::size_t>(v)]++;
    }
  }
};

int flow_frame(const char* title, int keylen, FlowWork& fw) {
  if (g_frame(title, keylen, 0, 1, 2, 0) != 0) return -1;
  fw.n = GD_NP;
  fw.g = par.gn;
  if (!fw.alloc()) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  return 0;
}

}  // namespace

int gflow() {
  FlowWork fw;
  if (flow_frame("Maximal flows. ", 5, fw) != 0) return g_fail();
  const int opt = par.opt >= 2 ? 2 : 1, n = fw.n;
  const bool counter = silent < 2 && n >= 500;
  std::FILE* fp = par.rhs_fp;
  long long records = 0;
  for (int s = 0; s < n; s++) {
    if (counter) g_counter("Node", s + 1, true);
    if (opt == 2) {
      g_int(fp, s + 1);
      g_int(fp, gdd_nodeid(s));
    }
    for (int t = 0; t < n; t++) {
      if (t == s) {
        if (opt == 2) g_val(fp, 0);
        continue;
      }
      double f = fw.maxflow(s, t, -1);
      if (opt == 2) {
        g_val(fp, f);
      } else if (f >= 0) {
        g_int(fp, ++records);
        g_int(fp, s + 1);
        g_int(fp, t + 1);
        g_int(fp, gdd_nodeid(s));
        g_int(fp, gdd_nodeid(t));
        g_val(fp, f);
        g_end(fp);
      }
    }
    if (opt == 2) {
      g_end(fp);
      records++;
    }
  }
  if (counter) gdd_progend();
  return g_finish(records);
}

int gfc() {
  FlowWork fw;
  if (flow_frame("Flow control. ", 3, fw) != 0) return g_fail();
  const int n = fw.n, g = fw.g;
  const std::size_t N = static_cast<std::size_t>(n) + 1;
  GraphStack st;
  BookedVec<int> from, list;
  BookedVec<unsigned char> to;
  BookedVec<int> bstack;
  if (!st.alloc() || !from.resize(N) || !list.resize(N) || !to.resize(N) || !bstack.resize(N)) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  // The nodes that reach t along edges (the backward lists of t, t's
  // predecessors, ...): each v with fc_reach(v, t).
  auto reaches = [&](int t) {
    std::fill(to.begin(), to.end(), 0);
    int top = 0;
    bstack[static_cast<std::size_t>(top++)] = t;
    to[static_cast<std::size_t>(t)] = 1;
    while (top > 0) {
      std::size_t vv = static_cast<std::size_t>(bstack[static_cast<std::size_t>(--top)]);
      for (std::int64_t p = GD_BPO[vv]; p < GD_BPO[vv] + GD_BPN[vv]; p++) {
        std::size_t q = static_cast<std::size_t>(p);
        int w = GD_BP[q], k = GD_BPE[q];
        if (to[static_cast<std::size_t>(w)] || k < 0 || gdd_value(k, g) < 0) continue;
        to[static_cast<std::size_t>(w)] = 1;
        bstack[static_cast<std::size_t>(top++)] = w;
      }
    }
  };
  const bool counter = silent < 2 && n >= 500;
  std::FILE* fp = par.rhs_fp;
  long long records = 0;
  for (int s = 0; s < n; s++) {
    if (counter) g_counter("Node", s + 1, true);
    // The nodes reachable from s: each v with fc_reach(s, v).
    std::fill(from.begin(), from.end(), 0);
    gcon_search(s, g, true, 1, from.data(), list.data(), st);
    for (int t = 0; t < n; t++) {
      if (t == s) continue;
      double f = fw.maxflow(s, t, -1);
      if (f < 0) continue;
      reaches(t);
      g_int(fp, s + 1);
      g_int(fp, t + 1);
      g_int(fp, gdd_nodeid(s));
      g_int(fp, gdd_nodeid(t));
      g_val(fp, f);
      for (int v = 0; v < n; v++) {
        std::size_t vv = static_cast<std::size_t>(v);
        if (v == s || v == t || !from[vv] || !to[vv]) {
          g_val(fp, -1);
          continue;
        }
        double r = fw.maxflow(s, t, v);
        g_val(fp, r < 0 ? 0.0 : r);
      }
      g_end(fp);
      records++;
    }
  }
  if (counter) gdd_progend();
  return g_finish(records);
}
