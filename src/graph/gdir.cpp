// Directed edge-list graphs: the topological sort of the nodes (gsort) and
// the enumeration of elementary cycles (gdcyc) by a path search from each
// start node over higher-numbered nodes with closed lists.
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// 1 when forward entry p is an edge of graph g by its own record.
inline bool fwd_edge(std::int64_t p, int g) {
  // A negative case is turned down before any value is read. A value of 0 still counts as an edge,
  // a negative one does not.
  int c = GD_FPE[static_cast<std::size_t>(p)];
  return c >= 0 && gdd_value(c, g) >= 0;
}

}  // namespace

// Sorts by repeatedly taking away nodes without incoming edges. With edges 0->1, 0->2 and 2->1 the
// in-degrees are 0, 2, 1; node 0 goes first, which frees 2, which frees 1, so the ranks of nodes
// 0, 1, 2 are 0, 2, 1.
int gsort() {
  if (g_frame("Topological sort. ", 5, 0, 1, 2, 0) != 0) return g_fail();
  const int opt = par.opt >= 2 ? 2 : 1, g = par.gn, n = GD_NP;
  const std::size_t N = static_cast<std::size_t>(n) + 1;
  BookedVec<int> indeg, rank, queue;
  if (!indeg.resize(N) || !rank.resize(N) || !queue.resize(N)) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  for (int v = 0; v < n; v++) {
    std::size_t vv = static_cast<std::size_t>(v);
    // Repeated records of one edge raise the count once each; the queue loop lowers it by the same
    // test on the same entries, so the two balance.
    for (std::int64_t p = GD_FPO[vv]; p < GD_FPO[vv] + GD_FPN[vv]; p++)
      if (fwd_edge(p, g)) indeg[static_cast<std::size_t>(GD_FP[static_cast<std::size_t>(p)])]++;
  }
  int qn = 0;
  for (int v = 0; v < n; v++)
    if (indeg[static_cast<std::size_t>(v)] == 0) queue[static_cast<std::size_t>(qn++)] = v;
  // qn grows inside the loop. A node enters the queue once, when its count is 0, so n slots are
  // enough and its place in the queue is its rank.
  for (int q = 0; q < qn; q++) {
    int v = queue[static_cast<std::size_t>(q)];
    rank[static_cast<std::size_t>(v)] = q;
    std::size_t vv = static_cast<std::size_t>(v);
    for (std::int64_t p = GD_FPO[vv]; p < GD_FPO[vv] + GD_FPN[vv]; p++) {
      if (!fwd_edge(p, g)) continue;
      std::size_t w = static_cast<std::size_t>(GD_FP[static_cast<std::size_t>(p)]);
      if (--indeg[w] == 0) queue[static_cast<std::size_t>(qn++)] = static_cast<int>(w);
    }
  }
  // Nodes on a cycle, and those reachable from one, never drop to 0 and stay out of the queue. The
  // command then returns 0 and writes no records.
  if (qn < n) {
    msg_print("Sort not completed. There is at least one cycle or loop.\n");
    cmd_reset();
    return 0;
  }
  std::FILE* fp = par.rhs_fp;
  long long records = 0;
  if (opt == 1) {
    for (int v = 0; v < n; v++) {
      g_int(fp, v + 1);
      g_int(fp, gdd_nodeid(v));
      g_int(fp, rank[static_cast<std::size_t>(v)] + 1);
      g_end(fp);
      records++;
    }
    return g_finish(records);
  }
  std::vector<std::int64_t> out;
  for (int q = 0; q < n; q++) {
    int v = queue[static_cast<std::size_t>(q)];
    std::size_t vv = static_cast<std::size_t>(v);
    out.clear();
    for (std::int64_t p = GD_FPO[vv]; p < GD_FPO[vv] + GD_FPN[vv]; p++)
      if (fwd_edge(p, g)) out.push_back(p);
    // By the rank of the target; equal ranks (repeated records) stay in
    // list order.
    std::stable_sort(out.begin(), out.end(), [&rank](std::int64_t a, std::int64_t b) {
      return rank[static_cast<std::size_t>(GD_FP[static_cast<std::size_t>(a)])] <
             rank[static_cast<std::size_t>(GD_FP[static_cast<std::size_t>(b)])];
    });
    for (std::int64_t p : out) {
      int w = GD_FP[static_cast<std::size_t>(p)];
      g_int(fp, q + 1);
      g_int(fp, rank[static_cast<std::size_t>(w)] + 1);
      g_int(fp, gdd_nodeid(v));
      g_int(fp, gdd_nodeid(w));
      g_val(fp, gdd_value(GD_FPE[static_cast<std::size_t>(p)], g));
      g_end(fp);
      records++;
    }
  }
  return g_finish(records);
}

// A cycle is written once, from its lowest node index s: the path may grow only to nodes above s,
// and its extensions are used up before it is tested for an edge back to s.
int gdcyc() {
  if (g_frame("Cycles in digraphs. ", 5, 0, 1, 2, 0) != 0) return g_fail();
  const int opt = par.opt >= 2 ? 2 : 1, g = par.gn, n = GD_NP;
  const int maxlen = par.max_par > 0 ? par.max_par : 0;
  // n slots are enough for a closed list, because a node already in the list is not tried again
  // and so cannot be entered twice.
  const int ns = par.ns > 0 ? par.ns : n;
  const std::size_t N = static_cast<std::size_t>(n) + 1;
  BookedVec<int> path, onpath, hlen;
  BookedVec<std::int64_t> pos;
  if (!path.resize(N) || !onpath.resize(N) || !hlen.resize(N) || !pos.resize(N)) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  // Closed lists: made on first use with room for ns nodes.
  std::vector<BookedVec<int>> closed(N);
  std::fill(hlen.begin(), hlen.end(), -1);
  // Must run when a node leaves the path: reached again over another path, it may have
  // continuations that were closed before.
  auto drop = [&](int v) {
    closed[static_cast<std::size_t>(v)].release();
    hlen[static_cast<std::size_t>(v)] = -1;
  };
  auto in_closed = [&](int v, int b) {
    int l = hlen[static_cast<std::size_t>(v)];
    const BookedVec<int>& h = closed[static_cast<std::size_t>(v)];
    for (int q = 0; q < l; q++)
      if (h[static_cast<std::size_t>(q)] == b) return true;
    return false;
  };
  std::FILE* fp = par.rhs_fp;
  long long cycles = 0, records = 0;
  int lmin = 0, lmax = 0, rc = 0;
  const bool counter = silent < 2 && n >= 1000;
  for (int s = 0; s < n && rc == 0; s++) {
    if (counter) g_counter("Node", s + 1, true);
    if (GD_BPN[static_cast<std::size_t>(s)] == 0) continue;
    int len = 1;
    path[0] = s;
    onpath[static_cast<std::size_t>(s)] = 1;
    pos[0] = GD_FPO[static_cast<std::size_t>(s)];
    for (;;) {
      std::size_t top = static_cast<std::size_t>(len - 1);
      int v = path[top];
      std::size_t vv = static_cast<std::size_t>(v);
      std::int64_t e = GD_FPO[vv] + GD_FPN[vv];
      int b = -1;
      // pos[top] resumes where the last try from this node stopped; entries passed over stay
      // unusable as long as the path below is the same.
      while (pos[top] < e) {
        std::int64_t p = pos[top]++;
        int w = GD_FP[static_cast<std::size_t>(p)];
        if (w > s && GD_FPN[static_cast<std::size_t>(w)] > 0 && fwd_edge(p, g) &&
            !onpath[static_cast<std::size_t>(w)] && !in_closed(v, w)) {
          b = w;
          break;
        }
      }
      if (b >= 0) {
        path[top + 1] = b;
        onpath[static_cast<std::size_t>(b)] = 1;
        pos[top + 1] = GD_FPO[static_cast<std::size_t>(b)];
        len++;
        // At maxlen + 1 nodes the path falls through and is backed up untested. With maxlen 3 a
        // fourth node is added, closed at once, and the three-node path goes on to its next entry.
        if (maxlen == 0 || len <= maxlen) continue;
      } else {
        // Back at s with no entry left, the start node is done. This comes before the cycle test,
        // so a loop at s is not reported as a cycle.
        if (len == 1) break;
        // The path closes a cycle when its last node has an edge to s.
        bool cyc = false;
        for (std::int64_t p = GD_FPO[vv]; p < e && !cyc; p++)
          cyc = GD_FP[static_cast<std::size_t>(p)] == s && fwd_edge(p, g);
        if (cyc) {
          cycles++;
          if (cycles == 1 || len < lmin) lmin = len;
          if (cycles == 1 || len > lmax) lmax = len;
          if (opt == 1) {
            g_int(fp, cycles);
            g_int(fp, len);
            for (int q = 0; q < len; q++) g_int(fp, gdd_nodeid(path[static_cast<std::size_t>(q)]));
            g_end(fp);
            records++;
          } else {
            for (int q = 0; q < len; q++) {
              g_int(fp, cycles);
              g_int(fp, len);
              g_int(fp, gdd_nodeid(path[static_cast<std::size_t>(q)]));
              g_end(fp);
              records++;
            }
          }
        }
      }
      // Back up: the last node goes into the closed list of the one before.
      std::size_t last = static_cast<std::size_t>(len - 1);
      int u = path[last], pv = path[last - 1];
      drop(u);
      std::size_t pp = static_cast<std::size_t>(pv);
      if (hlen[pp] < 0) {
        if (!closed[pp].resize(static_cast<std::size_t>(ns))) {
          err_report(ERR_NOMEM, 1);
          rc = -1;
          break;
        }
        hlen[pp] = 0;
      }
      if (hlen[pp] >= ns) {
        msg_print("Error: insufficient storage length.\n");
        rc = -1;
        break;
      }
      closed[pp][static_cast<std::size_t>(hlen[pp]++)] = u;
      onpath[static_cast<std::size_t>(u)] = 0;
      len--;
    }
    // Clears s, or the whole path after an error. The closed lists hold only for this s, since the
    // next start allows a different set of nodes.
    for (int q = 0; q < len; q++) onpath[static_cast<std::size_t>(path[static_cast<std::size_t>(q)])] = 0;
    for (int v = 0; v < n; v++)
      if (hlen[static_cast<std::size_t>(v)] >= 0) drop(v);
  }
  if (counter) gdd_progend();
  if (rc != 0) return g_fail();
  msg_print("Number of cycles: %lld\n", cycles);
  if (cycles > 0) {
    msg_print("Min length of cycles: %d\n", lmin);
    msg_print("Max length of cycles: %d\n", lmax);
  }
  return g_finish(records);
}
