// Graph records: degrees of nodes (gni), forward and backward neighbour
// lists (gdln), the graph as edge records, triangles, matrices or rows
// (gdp), and complete or random unvalued graphs for gdd (gcd).
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "expr/random.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include <algorithm>
#include <cstdint>

// Each command here writes its records to par.rhs_fp and ends in g_finish with the record count,
// or in g_fail on an early error. gni, gdln and gdp read the graph data once g_frame has
// succeeded, while gcd parses its own command line and builds its records without reading a graph.
// Nodes are indexed from 0 inside and written from 1. A negative edge value means "no edge", both
// when graph data is tested and in the node records that gcd writes.
int gni() {
  if (g_frame("Degree of nodes. ", 3, 1, 0, 0, 0) != 0) return g_fail();
  const int gsel = par.gn;
  std::FILE* fp = par.rhs_fp;
  BookedVec<int> maxin, maxout, loops;
  std::size_t ng = static_cast<std::size_t>(GD_NG);
  if (!maxin.resize(ng) || !maxout.resize(ng) || !loops.resize(ng)) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  // Without directions the out-degree column repeats the in-degree.
  const bool directed = GD_GT > 2;
  long long records = 0;
  for (int i = 0; i < GD_NP; i++) {
    g_int(fp, i + 1);
    g_int(fp, gdd_nodeid(i));
    for (int g = 1; g <= GD_NG; g++) {
      if (gsel != 0 && g != gsel) continue;
      std::size_t gi = static_cast<std::size_t>(g - 1);
      int din = gdd_indeg(i, g);
      int dout = directed ? gdd_outdeg(i, g) : din;
      int lp = gdd_hasloop(i, g);
      g_int(fp, din);
      g_int(fp, dout);
      g_int(fp, lp);
      maxin[gi] = std::max(maxin[gi], din);
      maxout[gi] = std::max(maxout[gi], dout);
      loops[gi] += lp;
    }
    g_end(fp);
    records++;
  }
  msg_print("\nGraph  max in-degree  max out-degree  nodes with loops\n");
  // Graphs skipped by the selection still get a row, with the zeros their totals started from.
  for (std::size_t g = 0; g < ng; g++)
    msg_print("%5d  %8d       %8d       %14d\n", static_cast<int>(g) + 1, maxin[g], maxout[g],
              loops[g]);
  msg_print("\n");
  return g_finish(records);
}

// Binds the forward or the backward lists to the same four names, so one loop serves both options.
// Nodes without a counted link get no record.
int gdln() {
  if (g_frame("Forward/backward links. ", 4, 0, 1, 2, 0) != 0) return g_fail();
  const bool forward = par.opt == 1;
  msg_print("%s\n", forward ? "Option 1: forward links." : "Option 2: backward links.");
  const int g = par.gn;
  std::FILE* fp = par.rhs_fp;
  const BookedVec<std::int64_t>& off = forward ? GD_FPO : GD_BPO;
  const BookedVec<int>& len = forward ? GD_FPN : GD_BPN;
  const BookedVec<int>& nbr = forward ? GD_FP : GD_BP;
  const BookedVec<int>& cs = forward ? GD_FPE : GD_BPE;
  long long records = 0;
  int mmax = 0;
  // An entry counts only if it refers to a record (index not negative) whose value in graph g is
  // an edge.
  auto counts = [&](std::int64_t p) {
    int c = cs[static_cast<std::size_t>(p)];
    return c >= 0 && gdd_value(c, g) >= 0;
  };
  for (int i = 0; i < GD_NP; i++) {
    std::size_t ii = static_cast<std::size_t>(i);
    std::int64_t b = off[ii], e = b + len[ii];
    int m = 0;
    // The number of links precedes the links in the record, so the list is walked twice. Both
    // passes must use the same test, or m would not match the identifiers that follow.
    for (std::int64_t p = b; p < e; p++) m += counts(p) ? 1 : 0;
    if (m == 0) continue;
    g_int(fp, i + 1);
    g_int(fp, gdd_nodeid(i));
    g_int(fp, m);
    for (std::int64_t p = b; p < e; p++)
      if (counts(p)) g_int(fp, gdd_nodeid(nbr[static_cast<std::size_t>(p)]));
    g_end(fp);
    records++;
    mmax = std::max(mmax, m);
  }
  msg_print("Max number of links: %d\n", mmax);
  return g_finish(records);
}

int gdp() {
  if (g_frame("Writing graph data. ", 3, 1, 0, 0, 0) != 0) return g_fail();
  int opt = par.opt > 5 ? 1 : par.opt;
  // Written in place of a value wherever a pair has no edge.
  const double sc = par.sc_set ? par.sc : -1.0;
  const int gsel = par.gn;
  // Selection 0 covers all graphs, giving one value column per graph; otherwise g0 and g1 are the
  // same graph.
  const int g0 = gsel == 0 ? 1 : gsel, g1 = gsel == 0 ? GD_NG : gsel;
  if (wk_i1_alloc(GD_NP > 0 ? GD_NP : 1) != 0) return g_fail();
  int* in = wk_i1.data();
  if (par.if_set) {
    int cnt = gdd_nodelist(0, in);
    if (cnt < 0) return g_fail();
    msg_print("Number of input nodes: %d\n", cnt);
    if (cnt == 0) return g_fail();
  } else {
    std::fill(in, in + GD_NP, 1);
  }
  std::FILE* fp = par.rhs_fp;
  long long records = 0;
  auto head = [&](int i, int j) {
    g_int(fp, i + 1);
    g_int(fp, j + 1);
    g_int(fp, gdd_nodeid(i));
    g_int(fp, gdd_nodeid(j));
  };
  auto values = [&](int i, int j) {
    for (int g = g0; g <= g1; g++) {
      double v = gdd_edge(i, j, g);
      g_val(fp, v >= 0 ? v : sc);
    }
  };
  // opt=1: a pair is written when it is an edge in one of the graphs.
  auto is_edge = [&](int i, int j) {
    for (int g = g0; g <= g1; g++)
      if (gdd_edge(i, j, g) >= 0) return true;
    return false;
  };
  // An option below 1 skips the loop, and no records are written.
  for (int i = 0; i < GD_NP && opt >= 1; i++) {
    if (!in[i]) continue;
    if (opt == 5) {
      g_int(fp, i + 1);
      g_int(fp, gdd_nodeid(i));
      for (int j = 0; j < GD_NP; j++) {
        if (!in[j]) continue;
        // A row holds the values of one graph only: the selected one, or graph 1 when all are
        // selected.
        double v = gdd_edge(i, j, g0);
        g_val(fp, v >= 0 ? v : sc);
      }
      g_end(fp);
      records++;
    } else if (opt == 1 && GD_TYP == 1) {
      // The lists hold every neighbour in index order.
      std::size_t ii = static_cast<std::size_t>(i);
      std::int64_t p = GD_FPO[ii], e = p + GD_FPN[ii];
      while (p < e) {
        std::int64_t r = gdd_runend(i, p);
        int j = GD_FP[static_cast<std::size_t>(p)];
        // Advance before the tests: a skipped neighbour would otherwise leave p in place and the
        // loop would never end.
        p = r;
        if (!in[j] || !is_edge(i, j)) continue;
        head(i, j);
        values(i, j);
        g_end(fp);
        records++;
      }
    } else {
      // Option 2 stops before the diagonal and option 3 includes it. For i = 2, option 2 writes
      // the pairs (3,1) and (3,2), and option 3 adds (3,3). The other options reaching this point
      // scan all columns.
      int je = opt == 2 ? i : opt == 3 ? i + 1 : GD_NP;
      for (int j = 0; j < je; j++) {
        if (!in[j] || (opt == 1 && !is_edge(i, j))) continue;
        head(i, j);
        values(i, j);
        g_end(fp);
        records++;
      }
    }
    gdd_progress(i, 100);
  }
  gdd_progend();
  return g_finish(records);
}

int gcd() {
  if (cmd_echo(0) != 0) return g_fail();
  msg_print("Create unvalued graph. ");
  mem_print();
  if (par_parse(cmdbuf + 3, RHS_OUTFILE, 1) != 0) return g_fail();
  const int n = par.n < 1 ? 10 : par.n;
  // Computed in 64 bits because n * n can exceed an int.
  const std::int64_t nn = static_cast<std::int64_t>(n) * n;
  int opt = par.opt < 1 ? 1 : par.opt > 3 ? 3 : par.opt;
  std::int64_t m = par.m < 0 ? 0 : par.m;
  if (m > nn) m = nn;
  // With every possible edge requested nothing is left to draw, so the complete graph with loops
  // is written directly.
  if (opt == 3 && m == nn) opt = 2;
  msg_print("Graph with %d nodes, ", n);
  if (opt == 1) msg_print("complete without loops.\n");
  else if (opt == 2) msg_print("complete, including loops.\n");
  else msg_print("%lld edges (randomly selected).\n", static_cast<long long>(m));
  std::FILE* fp = par.rhs_fp;
  long long records = 0;
  auto rec = [&](int i, int j, int v) {
    g_int(fp, i);
    g_int(fp, j);
    g_int(fp, v);
    g_end(fp);
    records++;
  };
  if (opt <= 2) {
    // A single node without loops has no edge: it is written as a node.
    if (opt == 1 && n == 1) rec(1, 1, -1);
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++)
        if (opt == 2 || i != j) rec(i, j, 1);
    return g_finish(records);
  }
  if (m == 0) {
    // A graph without edges still needs its nodes, so each is written as a loop with value -1.
    for (int i = 1; i <= n; i++) rec(i, i, -1);
    return g_finish(records);
  }
  if (wk_i1_alloc(n) != 0 || wk_i2_alloc(n) != 0) return g_fail();
  int* cnt = wk_i1.data();
  int* taken = wk_i2.data();
  auto draw = [n]() {
    int k = static_cast<int>(rn_unif1() * n);
    // Keeps the index in range should the product reach n.
    return k >= n ? n - 1 : k;
  };
  // First distributes the m edges over the source nodes, where a draw of a node that already has n
  // edges is repeated. Since m is below n * n here, some node always has room. With n = 3 and m =
  // 4 the counts may become 2, 0, 2.
  for (std::int64_t placed = 0; placed < m;) {
    int k = draw();
    if (cnt[k] < n) {
      cnt[k]++;
      placed++;
    }
  }
  const bool counter = silent < 2 && n > 100;
  int isolated = 0;
  for (int i = 0; i < n; i++) {
    if (counter && i > 0 && i % 100 == 0) g_counter("Node", i, true);
    if (cnt[i] == 0) {
      rec(i + 1, i + 1, -1);
      isolated++;
    } else if (cnt[i] == n) {
      // All targets are needed, so none are drawn.
      for (int j = 1; j <= n; j++) rec(i + 1, j, 1);
    } else {
      // Draws until cnt[i] different targets are marked; repeated draws do not advance c. Loops
      // are possible, as k may equal i.
      for (int c = 0; c < cnt[i];) {
        int k = draw();
        if (!taken[k]) {
          taken[k] = 1;
          c++;
        }
      }
      // Scanning the marks writes the targets in ascending order, whatever order they were drawn
      // in.
      for (int j = 0; j < n; j++)
        if (taken[j]) {
          rec(i + 1, j + 1, 1);
          // Clears the mark for the next node, which would otherwise inherit these targets.
          taken[j] = 0;
        }
    }
  }
  if (counter) gdd_progend();
  int rc = g_finish(records);
  if (rc == 0 && isolated > 0) msg_print("Graph contains %d isolated nodes.\n", isolated);
  return rc;
}
