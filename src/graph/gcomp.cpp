// Graph structure commands: connected components (gcon), reachable nodes
// (gdcon), depth-first and minimum (maximum) spanning trees (gst, gmst) and
// cut nodes (gcut), with the common frame of the graph records commands.
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "graph/gcmd.h"
#include "graph/gsearch.h"
#include <algorithm>
#include <cstring>

// Searches the current graph from node to node and writes the findings as lines of an output file.
// Each command first calls g_frame, which echoes it, parses the text after its keylen letters,
// selects graph par.gn and checks what the command needs of the graph. The commands then share the
// wk_ scratch arrays, where a mark of 0 means a node not yet reached, and apart from gdcon they
// start a search at each node still unmarked. So components and trees are numbered from 1 by their
// lowest node. Every error after that goes through g_fail, and success through g_finish, which
// closes the file and resets the command state.
int g_frame(const char* title, int keylen, int multi, int edgelist, int direction, int values) {
  if (cmd_echo(0) != 0) return -1;
  msg_print("%s", title);
  mem_print();
  if (par_parse(cmdbuf + keylen, RHS_OUTFILE, 1) != 0) return -1;
  if (gdd_select(par.gn, multi) != 0) return -1;
  if (gdd_require(edgelist, direction, values) != 0) return -1;
  if (!par.fmtset) pf_default(10, 4);
  return 0;
}

// The integer fields are what the nfmt= format "%<w>d" and its separator
// print, formatted here: records files of a large graph hold millions.
char* g_intto(char* p, long long v) {
  // The digits from the right, two at a time, into the end of digits.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // A 64-bit value needs at most 20 characters, sign included, so 24 are enough.
  char digits[24];
  char* q = digits + sizeof digits;
  // The sign is removed in unsigned arithmetic because the smallest long long has no positive
  // counterpart and negating it directly would overflow.
  unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  // For 12345 the loop stores 45, then 23, and leaves 1 for the single-digit branch below. A value
  // of 0 skips the loop and is written there as one digit.
  while (u >= 100) {
    const unsigned d = static_cast<unsigned>(u % 100);
    u /= 100;
    q -= 2;
    std::memcpy(q, kPairs + 2 * d, 2);
  }
  if (u >= 10) {
    q -= 2;
    std::memcpy(q, kPairs + 2 * u, 2);
  } else {
    *--q = static_cast<char>('0' + u);
  }
  if (v < 0) *--q = '-';
  const int nd = static_cast<int>(digits + sizeof digits - q);
  // Blanks and digits are moved in fixed-size pieces, which may write past
  // the field: the room asked for covers it, and what follows overwrites.
  int pad = std::min(par.nfmt, 100) - nd;
  // With width 10 and three digits, pad is 7: 16 blanks are written but p moves by 7 only. A
  // number as wide as the field or wider gets no blanks and is never cut. The cap of 100 on the
  // width limits a field to 101 characters with its separator, which the callers' buffers rely on.
  while (pad > 0) {
    std::memcpy(p, "                ", 16);
    const int k = pad < 16 ? pad : 16;
    p += k;
    pad -= k;
  }
  std::memcpy(p, q, static_cast<std::size_t>(nd));
  p += nd;
  if (par.fmtsep != '\0') *p++ = par.fmtsep;
  return p;
}

void g_int(std::FILE* fp, long long v) {
  char buf[160];
  const char* e = g_intto(buf, v);
  // g_intto adds no terminating zero, so the length comes from the returned end pointer.
  std::fwrite(buf, 1, static_cast<std::size_t>(e - buf), fp);
}
void g_val(std::FILE* fp, double v) { std::fprintf(fp, par.fmtstr.c_str(), v); }

// The record count is reported only once the close has succeeded, since buffered output can still
// fail at that point. The command state is reset in either case.
int g_finish(long long records) {
  int rc = nv_fileclose(&par.rhs_fp, par.rhs_name);
  par.rhs_open = 0;
  if (rc == 0) msg_print("%lld records written to: %s\n", records, par.rhs_name);
  cmd_reset();
  return rc == 0 ? 0 : -1;
}

int g_fail() {
  cmd_reset();
  return -1;
}

void g_counter(const char* what, int k, bool on) {
  if (!on) return;
  // The carriage return without a newline lets the next count overwrite this one on the same
  // terminal line.
  std::fprintf(stderr, "%s: %7d     %c", what, k, '\r');
  std::fflush(stderr);
}

namespace {

// A scratch array of one element per node (at least one).
bool per_node(int (*alloc)(std::int64_t)) { return alloc(GD_NP > 0 ? GD_NP : 1) == 0; }

}  // namespace

// Option 1 writes one record per node with component number, size, index and node number. Option 2
// writes one record per connected pair, and pairs an isolated node with itself so that it still
// appears in the file.
int gcon() {
  if (g_frame("Connected components. ", 4, 0, 0, 1, 0) != 0) return g_fail();
  const int opt = par.opt >= 2 ? 2 : 1, g = par.gn;
  GraphStack st;
  if (!st.alloc() || !per_node(wk_i1_alloc) || !per_node(wk_i2_alloc))
    return g_fail();
  int* mark = wk_i1.data();
  int* comp = wk_i2.data();
  std::FILE* fp = par.rhs_fp;
  const bool counter = silent < 2 && GD_NP > 1000;
  long long records = 0;
  int k = 0;
  for (int start = 0; start < GD_NP; start++) {
    if (mark[start] != 0) continue;
    k++;
    g_counter("Component", k, counter);
    int size = gcon_search(start, g, false, k, mark, comp, st);
    // The search order is replaced by ascending index, which also guarantees that comp[u] is
    // greater than i in the pair loop of option 2.
    std::sort(comp, comp + size);
    if (opt == 1) {
      // Each record is put together and written at once.
      char rec[4 * 128 + 40];
      // Four fields of at most 101 characters and the newline take 405 bytes, and the rest of rec
      // absorbs the blanks written past a field.
      for (int t = 0; t < size; t++) {
        char* e = g_intto(rec, k);
        e = g_intto(e, size);
        e = g_intto(e, comp[t] + 1);
        e = g_intto(e, gdd_nodeid(comp[t]));
        *e++ = '\n';
        std::fwrite(rec, 1, static_cast<std::size_t>(e - rec), fp);
        records++;
      }
    } else if (size == 1) {
      int i = comp[0];
      g_int(fp, k);
      g_int(fp, 1);
      g_int(fp, i + 1);
      g_int(fp, i + 1);
      g_int(fp, gdd_nodeid(i));
      g_int(fp, gdd_nodeid(i));
      g_val(fp, gdd_edge(i, i, g));
      g_end(fp);
      records++;
    } else {
      auto pair = [&](int i, int j, double v) {
        g_int(fp, k);
        g_int(fp, size);
        g_int(fp, i + 1);
        g_int(fp, j + 1);
        g_int(fp, gdd_nodeid(i));
        g_int(fp, gdd_nodeid(j));
        g_val(fp, v);
        g_end(fp);
        records++;
      };
      for (int t = 0; t < size; t++) {
        int i = comp[t];
        if (GD_TYP == 1) {
          // The lists are ordered by neighbour index: the pairs come out
          // in the order of the pair loop.
          std::size_t ii = static_cast<std::size_t>(i);
          std::int64_t p = GD_FPO[ii], e = p + GD_FPN[ii];
          while (p < e) {
            // Repeated edges put the same neighbour in several consecutive entries. The whole run
            // is reduced to one value, so the pair is written once however many cases it has.
            std::int64_t r = gdd_runend(i, p);
            int j = GD_FP[static_cast<std::size_t>(p)];
            // An undirected edge stands in the lists of both its ends. Taking it only from the
            // lower index avoids a second record and leaves out loops.
            if (j > i) {
              double v = gdd_runvalue(i, p, r, g);
              if (v >= 0) pair(i, j, v);
            }
            p = r;
          }
        } else {
          // The other storage types have no neighbour lists, so every pair within the component is
          // tried, which grows with the square of its size. A negative value means no edge.
          for (int u = t + 1; u < size; u++) {
            double v = gdd_edge(i, comp[u], g);
            if (v >= 0) pair(i, comp[u], v);
          }
        }
      }
    }
  }
  if (counter) gdd_progend();
  msg_print("Number of components: %d\n", k);
  return g_finish(records);
}

// Runs a separate directed search from every source node and records how many other nodes it
// reaches. Option 2 adds their node numbers in ascending index order. A source that reaches
// nothing gets no record.
int gdcon() {
  if (g_frame("Search for reachable nodes. ", 5, 0, 0, 2, 0) != 0) return g_fail();
  const int opt = par.opt >= 2 ? 2 : 1, g = par.gn;
  GraphStack st;
  if (!st.alloc() || !per_node(wk_i1_alloc) ||
      !per_node(wk_i2_alloc) || !per_node(wk_i3_alloc))
    return g_fail();
  int* mark = wk_i1.data();
  int* reached = wk_i2.data();
  int* source = wk_i3.data();
  int nsrc = 0;
  if (par.if_set) {
    nsrc = gdd_nodelist(0, source);
    if (nsrc < 0) return g_fail();
    if (nsrc > 0) msg_print("Number of input nodes: %d\n", nsrc);
  }
  std::FILE* fp = par.rhs_fp;
  long long records = 0;
  int rmax = 0;
  for (int s = 0; s < GD_NP; s++) {
    // With no input file, or an empty selection, nsrc is 0 and every node serves as a source.
    if (nsrc > 0 && !source[s]) continue;
    // Reached sets of different sources may overlap, so each search needs clean marks, and they
    // are cleared again at the end of this pass. The count includes s itself, hence the minus one
    // below.
    int cnt = gcon_search(s, g, true, 1, mark, reached, st);
    int r = cnt - 1;
    if (r > 0) {
      g_int(fp, s + 1);
      g_int(fp, gdd_nodeid(s));
      g_int(fp, r);
      if (opt == 2) {
        std::sort(reached, reached + cnt);
        for (int t = 0; t < cnt; t++)
          if (reached[t] != s) g_int(fp, gdd_nodeid(reached[t]));
      }
      g_end(fp);
      records++;
      rmax = std::max(rmax, r);
    }
    // Clear the marks of this search only.
    for (int t = 0; t < cnt; t++) mark[reached[t]] = 0;
    gdd_progress(s + 1, 100);
  }
  gdd_progend();
  msg_print("Max number of reachable nodes: %d\n", rmax);
  return g_finish(records);
}

namespace {

// A tree record: tree number, the two end nodes and the edge value.
void tree_record(std::FILE* fp, int k, int a, int b, int g) {
  g_int(fp, k);
  g_int(fp, gdd_nodeid(a));
  g_int(fp, gdd_nodeid(b));
  // For an isolated node gmst passes the same node twice, and the value is then that of its loop.
  g_val(fp, gdd_edge(a, b, g));
  g_end(fp);
}

// gst: the tree edges in the order the search descends.
struct TreeVisitor {
  // Serves both as the tree number and as the visited mark, so it must be above 0 before a search
  // starts.
  int k;
  int g;
  int* mark;
  std::FILE* fp;
  long long records = 0;
  bool fresh(int w) const { return mark[w] == 0; }
  void enter(int v) { mark[v] = k; }
  void tree(int v, int w) {
    tree_record(fp, k, v, w, g);
    records++;
  }
  void back(int, int) {}
  void leave(int, int) {}
};

}  // namespace

// A node without neighbours raises the number of trees but yields no record, because records come
// from tree edges alone.
int gst() {
  if (g_frame("Spanning tree. ", 3, 0, 0, 1, 0) != 0) return g_fail();
  GraphStack st;
  if (!st.alloc() || !per_node(wk_i1_alloc)) return g_fail();
  TreeVisitor vis{0, par.gn, wk_i1.data(), par.rhs_fp};
  const bool counter = silent < 2 && GD_NP > 500;
  for (int start = 0; start < GD_NP; start++) {
    if (vis.mark[start] != 0) continue;
    vis.k++;
    g_counter("Tree", vis.k, counter);
    g_dfs(start, vis.g, false, st, vis);
  }
  if (counter) gdd_progend();
  msg_print("Number of trees: %d\n", vis.k);
  return g_finish(vis.records);
}

// Each component is first collected by gcon_search and then handed to Prim or Kruskal, so the tree
// routines always work on connected nodes. A tree on n nodes has n-1 edges, which is why e1, e2
// and ord fit in per-node arrays.
int gmst() {
  if (g_frame("Minimum (maximum) spanning tree. ", 4, 0, 0, 1, 2) != 0) return g_fail();
  const bool prim = par.alg == 2;
  const int maximum = par.max_par == 1 ? 1 : 0, g = par.gn;
  msg_print("Algorithm: %s\n", prim ? "Prim." : "Kruskal.");
  GraphStack st;
  if (!st.alloc() || !per_node(wk_i1_alloc) ||
      !per_node(wk_i2_alloc) || !per_node(wk_i3_alloc) ||
      !per_node(wk_i4_alloc) || !per_node(wk_i5_alloc))
    return g_fail();
  int* mark = wk_i1.data();
  int* comp = wk_i2.data();
  int* e1 = wk_i3.data();
  int* e2 = wk_i4.data();
  int* ord = wk_i5.data();
  std::FILE* fp = par.rhs_fp;
  const bool counter = silent < 2 && GD_NP > 500;
  long long records = 0;
  int k = 0, isolated = 0, rc = 0;
  for (int start = 0; start < GD_NP && rc == 0; start++) {
    if (mark[start] != 0) continue;
    k++;
    g_counter("Tree", k, counter);
    int n = gcon_search(start, g, false, k, mark, comp, st);
    if (n == 1) {
      tree_record(fp, k, comp[0], comp[0], g);
      records++;
      isolated++;
      continue;
    }
    int m = prim ? gmst_prim(g, n, comp, e1, e2, maximum)
                 : gmst_kruskal(g, GD_TYP, n, comp, e1, e2, maximum);
    // A component of two or more nodes must have at least one tree edge, so 0 is an error as well
    // as a negative result.
    if (m == 0) msg_print("ERROR: gmst.\n");
    if (m <= 0) {
      rc = -1;
      break;
    }
    for (int t = 0; t < m; t++) ord[t] = t;
    // Only the positions in ord are sorted, which keeps e1 and e2 paired. With e1 = {4, 1} and e2
    // = {5, 3}, ord becomes {1, 0} and edge (1,3) is written first.
    if (par.sort_set)
      std::sort(ord, ord + m, [e1, e2](int a, int b) {
        return e1[a] != e1[b] ? e1[a] < e1[b] : e2[a] < e2[b];
      });
    for (int t = 0; t < m; t++) {
      tree_record(fp, k, e1[ord[t]], e2[ord[t]], g);
      records++;
    }
  }
  // A failure leaves the loop by break rather than by return, so that this release is reached on
  // both outcomes.
  gmst_free();
  if (counter) gdd_progend();
  if (rc != 0) return g_fail();
  msg_print("Number of trees: %d", k);
  if (isolated > 0) msg_print(" [includes %d isolated nodes]", isolated);
  msg_print("\n");
  return g_finish(records);
}

namespace {

// gcut: visit numbers and low points; a tree edge (v,w) whose low point of
// w does not fall below v's number closes a block and makes v a cut node
// (the start node only with two tree children or more).
struct CutVisitor {
  int* num;
  int* low;
  int* comp;
  std::int16_t* cut;
  int start = 0;
  // Visit numbers run on across components, since 0 has to keep meaning unvisited.
  int next = 1;
  int children = 0;
  int count = 0;
  long long blocks = 0;
  bool fresh(int w) const { return num[w] == 0; }
  void enter(int v) {
    num[v] = low[v] = next++;
    comp[count++] = v;
  }
  void tree(int v, int) {
    if (v == start) children++;
  }
  // Takes the visit number of w, not its low point, which could lead past a cut node and hide it.
  void back(int v, int w) { low[v] = std::min(low[v], num[w]); }
  // Runs when the search returns from w to v. On the path 1-2-3, node 3 has no way above 2, so 2
  // is marked and a block counted; the return to 1 counts the second block. With an extra edge 3-1
  // the low points of 3 and 2 fall to 1, and only the return to node 1 closes a block.
  void leave(int w, int v) {
    low[v] = std::min(low[v], low[w]);
    if (low[w] >= num[v]) {
      cut[v] = 1;
      blocks++;
    }
  }
};

}  // namespace

int gcut() {
  if (g_frame("Cut nodes and blocks. ", 4, 0, 0, 1, 0) != 0) return g_fail();
  const int opt = par.opt >= 2 ? 2 : 1, g = par.gn;
  GraphStack st;
  if (!st.alloc() || !per_node(wk_i1_alloc) ||
      !per_node(wk_i2_alloc) || !per_node(wk_i3_alloc) ||
      !per_node(wk_s1_alloc))
    return g_fail();
  CutVisitor vis{wk_i1.data(), wk_i2.data(), wk_i3.data(), wk_s1.data()};
  std::FILE* fp = par.rhs_fp;
  const bool counter = silent < 2 && GD_NP > 1000;
  long long records = 0, blocks = 0;
  int k = 0, cuts = 0;
  for (int s = 0; s < GD_NP; s++) {
    if (vis.num[s] != 0) continue;
    k++;
    g_counter("Component", k, counter);
    vis.start = s;
    vis.children = 0;
    vis.count = 0;
    vis.blocks = 0;
    g_dfs(s, g, false, st, vis);
    // The start node has the lowest number of its component, so every return to it passes the test
    // in leave, and the mark is withdrawn unless the search branched there.
    if (vis.children < 2) vis.cut[s] = 0;
    // An isolated node is a block of its own.
    blocks += vis.count == 1 ? 1 : vis.blocks;
    int* comp = vis.comp;
    const int n = vis.count;
    std::sort(comp, comp + n);
    int m = 0;
    // The flags are 0 or 1, so their sum is the number of cut nodes.
    for (int t = 0; t < n; t++) m += vis.cut[comp[t]];
    cuts += m;
    if (opt == 1) {
      g_int(fp, k);
      g_int(fp, n);
      g_int(fp, m);
      for (int t = 0; t < n; t++)
        if (vis.cut[comp[t]]) g_int(fp, gdd_nodeid(comp[t]));
      g_end(fp);
      records++;
    } else {
      for (int t = 0; t < n; t++) {
        g_int(fp, k);
        g_int(fp, comp[t] + 1);
        g_int(fp, gdd_nodeid(comp[t]));
        g_int(fp, m);
        g_int(fp, vis.cut[comp[t]]);
        g_end(fp);
        records++;
      }
    }
    for (int t = 0; t < n; t++) vis.cut[comp[t]] = 0;
  }
  if (counter) gdd_progend();
  msg_print("Number of components: %d\n", k);
  msg_print("Number of cut nodes: %d\n", cuts);
  msg_print("Number of blocks: %lld\n", blocks);
  return g_finish(records);
}
