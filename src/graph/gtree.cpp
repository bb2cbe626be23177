// Trees: the rooted structure of a graph that is a tree (TreeArrays, rooted
// at a centre found by peeling leaves, or at a node the user names), its
// records (ptree) and its drawing in three layouts (pltree).
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "plot/ps.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The rooted tree of one command; nodes and edges 1-based, 0 = none.
struct TreeArrays {
  BookedVec<int> tree_end1, tree_end2;  // edge k: higher, lower end
  BookedVec<float> tree_w;              // weight of the edge to the parent
  BookedVec<int> tree_par, tree_child, tree_sib;
  int tree_root = 0;
};
TreeArrays tree;
// The last child of each node, so that appending costs O(1).
std::vector<int> tree_tail;

int tree_alloc(int n) {
  TreeArrays& t = tree;
  t.tree_end1.release();
  t.tree_end2.release();
  t.tree_w.release();
  t.tree_par.release();
  t.tree_child.release();
  t.tree_sib.release();
  t.tree_root = 0;
  std::vector<int>().swap(tree_tail);
  if (n <= 0) return 0;
  try {
    tree_tail.assign(static_cast<std::size_t>(n) + 1, 0);
  } catch (...) {
    return -1;
  }
  const std::size_t m = static_cast<std::size_t>(n) + 1;
  if (!t.tree_end1.resize(m) || !t.tree_end2.resize(m) || !t.tree_w.resize(m) ||
      !t.tree_par.resize(m) || !t.tree_child.resize(m) || !t.tree_sib.resize(m)) {
    tree_alloc(0);
    return -1;
  }
  return 0;
}

int tree_findroot() {
  if (par.rt <= 0) return 0;
  int i = gdd_index(par.rt);
  if (i < 0) {
    msg_print("Error: root node %d not available.\n", par.rt);
    return -1;
  }
  return i + 1;
}

int not_a_tree() {
  tree_alloc(0);
  msg_print("Error: current graph is not a tree.\n");
  return -1;
}

// Appends c at the end of p's child list.
void append_child(int p, int c) {
  TreeArrays& t = tree;
  t.tree_sib[static_cast<std::size_t>(c)] = 0;
  int k = tree_tail[static_cast<std::size_t>(p)];
  if (k == 0) t.tree_child[static_cast<std::size_t>(p)] = c;
  else t.tree_sib[static_cast<std::size_t>(k)] = c;
  tree_tail[static_cast<std::size_t>(p)] = c;
}

void unlink_child(int p, int c) {
  TreeArrays& t = tree;
  int k = t.tree_child[static_cast<std::size_t>(p)];
  if (k == c) {
    t.tree_child[static_cast<std::size_t>(p)] = t.tree_sib[static_cast<std::size_t>(c)];
    k = 0;
  } else {
    while (k != 0 && t.tree_sib[static_cast<std::size_t>(k)] != c) k = t.tree_sib[static_cast<std::size_t>(k)];
    if (k != 0) t.tree_sib[static_cast<std::size_t>(k)] = t.tree_sib[static_cast<std::size_t>(c)];
  }
  if (tree_tail[static_cast<std::size_t>(p)] == c) tree_tail[static_cast<std::size_t>(p)] = k;
  t.tree_sib[static_cast<std::size_t>(c)] = 0;
}

int tree_build(int r) {
  const int n = GD_NP, g = par.gn;
  if (g < 1 || n < 1) return not_a_tree();
  const std::size_t gi = static_cast<std::size_t>(g - 1);
  if (GD_NE[gi] + 1 != n || GD_NL[gi] > 0) return not_a_tree();
  if (tree_alloc(n) != 0) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  TreeArrays& t = tree;
  std::vector<int> deg(static_cast<std::size_t>(n) + 1, 0);
  int m = 0;
  auto add = [&](int i, int j, double v) {
    if (m >= n - 1) {
      m = n;  // one edge too many
      return;
    }
    m++;
    t.tree_end1[static_cast<std::size_t>(m)] = i;
    t.tree_end2[static_cast<std::size_t>(m)] = j;
    t.tree_w[static_cast<std::size_t>(m)] = static_cast<float>(v);
    deg[static_cast<std::size_t>(i)]++;
    deg[static_cast<std::size_t>(j)]++;
  };
  // The edges (i, j), j < i, i ascending, then j ascending; edge lists
  // are read in their sorted adjacency lists.
  for (int i = 2; i <= n && m < n; i++) {
    if (GD_TYP == 1) {
      const std::size_t ii = static_cast<std::size_t>(i - 1);
      std::int64_t b = GD_FPO[ii], e = b + GD_FPN[ii];
      while (b < e && m < n) {
        std::int64_t rr = gdd_runend(i - 1, b);
        int j = GD_FP[static_cast<std::size_t>(b)];
        if (j >= i - 1) break;
        double v = gdd_runvalue(i - 1, b, rr, g);
        if (v >= 0) add(i, j + 1, v);
        b = rr;
      }
    } else {
      for (int j = 1; j < i && m < n; j++) {
        double v = gdd_edge(i - 1, j - 1, g);
        if (v >= 0) add(i, j, v);
      }
    }
  }
  if (m != n - 1) return not_a_tree();
  // Peeling: the leaves at the start of a pass give up their edges in
  // edge order; each leaf's one unused edge is the xor of its unused ones.
  std::vector<int> unused(static_cast<std::size_t>(n) + 1, 0);
  std::vector<float> ew(static_cast<std::size_t>(n) + 1, 0);
  for (int k = 1; k < n; k++) {
    unused[static_cast<std::size_t>(t.tree_end1[static_cast<std::size_t>(k)])] ^= k;
    unused[static_cast<std::size_t>(t.tree_end2[static_cast<std::size_t>(k)])] ^= k;
    ew[static_cast<std::size_t>(k)] = t.tree_w[static_cast<std::size_t>(k)];
    t.tree_w[static_cast<std::size_t>(k)] = 0;
  }
  std::vector<char> used(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> leaves, cand, next;
  for (int v = 1; v <= n; v++)
    if (deg[static_cast<std::size_t>(v)] == 1) leaves.push_back(v);
  int left = 2 * (n - 1), root = n == 1 ? 1 : 0;
  while (left > 0) {
    cand.clear();
    for (int v : leaves) cand.push_back(unused[static_cast<std::size_t>(v)]);
    std::sort(cand.begin(), cand.end());
    cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
    std::vector<int> done;
    for (int k : cand) {
      if (k <= 0 || used[static_cast<std::size_t>(k)]) continue;
      int a = t.tree_end1[static_cast<std::size_t>(k)], b = t.tree_end2[static_cast<std::size_t>(k)];
      int child, parent;
      if (deg[static_cast<std::size_t>(a)] == 1) {
        child = a;
        parent = b;
      } else if (deg[static_cast<std::size_t>(b)] == 1) {
        child = b;
        parent = a;
      } else {
        continue;
      }
      t.tree_par[static_cast<std::size_t>(child)] = parent;
      used[static_cast<std::size_t>(k)] = 1;
      t.tree_w[static_cast<std::size_t>(child)] = ew[static_cast<std::size_t>(k)];
      append_child(parent, child);
      root = parent;
      done.push_back(k);
    }
    if (done.empty()) return not_a_tree();
    next.clear();
    for (int k : done) {
      for (int v : {t.tree_end1[static_cast<std::size_t>(k)], t.tree_end2[static_cast<std::size_t>(k)]}) {
        unused[static_cast<std::size_t>(v)] ^= k;
        if (--deg[static_cast<std::size_t>(v)] == 1) next.push_back(v);
        left--;
      }
    }
    leaves.swap(next);
  }
  // Re-rooting at r: along the path from r up to the old root every edge
  // turns round and its weight moves to the node that is now the child.
  if (r > 0 && r != root) {
    int prev = 0, v = r;
    float wprev = 0;
    while (v != 0) {
      int p = t.tree_par[static_cast<std::size_t>(v)];
      float wv = t.tree_w[static_cast<std::size_t>(v)];
      if (p != 0) unlink_child(p, v);
      t.tree_par[static_cast<std::size_t>(v)] = prev;
      t.tree_w[static_cast<std::size_t>(v)] = wprev;
      if (prev != 0) append_child(prev, v);
      prev = v;
      wprev = wv;
      v = p;
    }
    root = r;
  }
  t.tree_root = root;
  t.tree_w[static_cast<std::size_t>(root)] = 0;
  msg_print("Selected root: %d\n", gdd_nodeid(root - 1));
  return 0;
}

// The nodes in preorder (children in list order), without recursion.
[[maybe_unused]] std::vector<int> preorder() {
  const TreeArrays& t = tree;
  std::vector<int> out;
  int v = t.tree_root;
  while (v != 0) {
    out.push_back(v);
    if (t.tree_child[static_cast<std::size_t>(v)] != 0) {
      v = t.tree_child[static_cast<std::size_t>(v)];
      continue;
    }
    while (v != t.tree_root && t.tree_sib[static_cast<std::size_t>(v)] == 0) v = t.tree_par[static_cast<std::size_t>(v)];
    v = v == t.tree_root ? 0 : t.tree_sib[static_cast<std::size_t>(v)];
  }
  return out;
}

}  // namespace

int ptree() {
  if (g_frame("Print tree data structure. ", 5, 1, 0, 1, 2) != 0) return g_fail();
  int r = tree_findroot();
  if (r < 0 || tree_build(r) != 0) return g_fail();
  const int n = GD_NP;
  const TreeArrays& t = tree;
  std::FILE* fp = par.rhs_fp;
  std::fprintf(fp, "# tree data structure with root %d\n", gdd_nodeid(t.tree_root - 1));
  for (int k = 1; k <= n; k++) {
    const std::size_t kk = static_cast<std::size_t>(k);
    g_int(fp, k);
    g_int(fp, gdd_nodeid(k - 1));
    g_int(fp, t.tree_end1[kk]);
    g_int(fp, t.tree_end2[kk]);
    g_val(fp, t.tree_w[kk]);
    g_int(fp, t.tree_par[kk]);
    g_int(fp, t.tree_child[kk]);
    g_int(fp, t.tree_sib[kk]);
    g_end(fp);
  }
  tree_alloc(0);
  return g_finish(n);
}
