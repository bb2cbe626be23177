// Depth-first searches, the component search and the minimum (maximum)
// spanning-tree routines of Kruskal and Prim.
#include "graph/gsearch.h"
#include "core/msg.h"
#include "core/sort.h"
#include <algorithm>
#include <limits>

bool GraphStack::alloc() {
  std::size_t n = static_cast<std::size_t>(GD_NP) + 1;
  if (!node.resize(n) || !pos.resize(n)) {
    err_report(ERR_NOMEM, 1);
    return false;
  }
  return true;
}

int g_nextnbr(int v, std::int64_t* pos, int g, bool out_only) {
  if (GD_TYP == 1) {
    std::size_t vv = static_cast<std::size_t>(v);
    const std::int64_t e = GD_FPO[vv] + GD_FPN[vv];
    const bool both = !out_only && GD_GT <= 2;
    const int* nb = GD_FP.data();
    const int* fe = GD_FPE.data();
    const int* re = GD_FPR.data();
    std::int64_t p = *pos;
    // A run of entries with one neighbour is a neighbour when any of its
    // records is an edge; the position moves past the whole run.
    while (p < e) {
      const int j = nb[p];
      bool edge = false;
      for (; p < e && nb[p] == j; p++)
        if (!edge)
          edge = (fe[p] >= 0 && gdd_value(fe[p], g) >= 0) || (both && re[p] >= 0 && gdd_value(re[p], g) >= 0);
      if (edge) {
        *pos = p;
        return j;
      }
    }
    *pos = p;
    return -1;
  }
  while (*pos < GD_NP) {
    int j = static_cast<int>((*pos)++);
    if (gdd_edge(v, j, g) >= 0) return j;
  }
  return -1;
}

namespace {

struct MarkVisitor {
  int k;
  int* mark;
  int* list;
  int count = 0;
  bool fresh(int w) const { return mark[w] == 0; }
  void enter(int v) {
    mark[v] = k;
    if (list) list[count] = v;
    count++;
  }
  void tree(int, int) {}
  void back(int, int) {}
  void leave(int, int) {}
};

}  // namespace

int gcon_search(int start, int g, bool out_only, int k, int* mark, int* list, GraphStack& st) {
  MarkVisitor vis{k, mark, list};
  if (GD_TYP != 1) {
    g_dfs(start, g, out_only, st, vis);
    return vis.count;
  }
  // The depth-first search of g_dfs over the lists, with one shortcut: a
  // neighbour already marked would only be a back edge, which this search
  // passes over, so its run is skipped without reading the values of its
  // records.  The nodes are reached in the same order.
  const bool both = !out_only && GD_GT <= 2;
  const int* nb = GD_FP.data();
  const int* fe = GD_FPE.data();
  const int* re = GD_FPR.data();
  int top = 0;
  st.node[0] = start;
  st.pos[0] = g_firstpos(start);
  vis.enter(start);
  while (top >= 0) {
    const std::size_t t = static_cast<std::size_t>(top);
    const std::size_t v = static_cast<std::size_t>(st.node[t]);
    const std::int64_t e = GD_FPO[v] + GD_FPN[v];
    std::int64_t p = st.pos[t];
    int w = -1;
    while (p < e) {
      const int j = nb[p];
      if (mark[j] != 0) {
        while (p < e && nb[p] == j) p++;
        continue;
      }
      bool edge = false;
      for (; p < e && nb[p] == j; p++)
        if (!edge)
          edge = (fe[p] >= 0 && gdd_value(fe[p], g) >= 0) || (both && re[p] >= 0 && gdd_value(re[p], g) >= 0);
      if (edge) {
        w = j;
        break;
      }
    }
    st.pos[t] = p;
    if (w < 0) {
      top--;
      continue;
    }
    vis.enter(w);
    top++;
    st.node[t + 1] = w;
    st.pos[t + 1] = g_firstpos(w);
  }
  return vis.count;
}

int gmst_find(int* uf, int a, int b, int unite) {
  auto root = [uf](int x) {
    int p = x + 1;
    while (uf[p] > 0) p = uf[p];
    // Path compression: every position on the way points to the root.
    int q = x + 1;
    while (uf[q] > 0) {
      int nx = uf[q];
      uf[q] = p;
      q = nx;
    }
    return p;
  };
  int ra = root(a), rb = root(b);
  if (ra == rb) return 0;
  if (unite) {
    int sa = 1 - uf[ra], sb = 1 - uf[rb];
    if (sb > sa) {
      uf[rb] = 1 - (sa + sb);
      uf[ra] = rb;
    } else {
      uf[ra] = 1 - (sa + sb);
      uf[rb] = ra;
    }
  }
  return 1;
}

namespace {
// The union-find array of Kruskal's algorithm, kept across the components
// of one command (every call leaves it all zero) and freed by gmst_free.
BookedVec<int> kr_uf;
}  // namespace

void gmst_free() { kr_uf.release(); }

int gmst_kruskal(int g, int opt, int n, const int* nodes, int* e1, int* e2, int maximum) {
  BookedVec<int> ca, cb, perm;
  BookedVec<double> cv;
  if (kr_uf.size() < static_cast<std::size_t>(GD_NP) + 2 &&
      !kr_uf.resize(static_cast<std::size_t>(GD_NP) + 2)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  int* uf = kr_uf.data();
  auto add = [&](int a, int b, double v) {
    return ca.push_back(a) && cb.push_back(b) && cv.push_back(v);
  };
  bool ok = true;
  if (opt == 1) {
    for (int t = 0; t < n && ok; t++) {
      int i = nodes[t];
      std::size_t ii = static_cast<std::size_t>(i);
      std::int64_t p = GD_FPO[ii], e = p + GD_FPN[ii];
      while (p < e && ok) {
        std::int64_t r = gdd_runend(i, p);
        int j = GD_FP[static_cast<std::size_t>(p)];
        if (j < i) {
          double v = gdd_runvalue(i, p, r, g);
          if (v >= 0) ok = add(i, j, v);
        }
        p = r;
      }
    }
  } else {
    for (int k = 1; k < n && ok; k++)
      for (int l = 0; l < k && ok; l++) {
        double v = gdd_edge(nodes[k], nodes[l], g);
        if (v >= 0) ok = add(nodes[k], nodes[l], v);
      }
  }
  int nc = static_cast<int>(cv.size());
  if (!ok || !perm.resize(cv.size() + 1)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  if (nc > 0 && sort_idx_d(nc, cv.data(), perm.data()) != 0) return -1;
  int m = 0;
  for (int t = 0; t < nc; t++) {
    std::size_t c = static_cast<std::size_t>(perm[static_cast<std::size_t>(maximum ? nc - 1 - t : t)]);
    int a = ca[c], b = cb[c];
    if (gmst_find(uf, a, b, 1)) {
      e1[m] = std::min(a, b);
      e2[m] = std::max(a, b);
      m++;
    }
  }
  for (int t = 0; t < n; t++) uf[nodes[t] + 1] = 0;
  return m;
}

int gmst_prim(int g, int n, int* nodes, int* e1, int* e2, int maximum) {
  BookedVec<double> key;
  BookedVec<int> parent;
  if (!key.resize(static_cast<std::size_t>(n)) || !parent.resize(static_cast<std::size_t>(n))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  // The key of a node without an edge to the tree: worse than every edge.
  const double nokey = maximum ? -1.0 : std::numeric_limits<double>::infinity();
  auto better = [maximum](double a, double b) { return maximum ? a > b : a < b; };
  int start = nodes[0];
  nodes[0] = -1;
  int f = -1;
  double best = nokey;
  for (int j = 1; j < n; j++) {
    std::size_t jj = static_cast<std::size_t>(j);
    double v = gdd_edge(start, nodes[j], g);
    key[jj] = v >= 0 ? v : nokey;
    parent[jj] = start;
    if (better(key[jj], best)) {
      best = key[jj];
      f = j;
    }
  }
  int m = 0;
  while (f >= 0) {
    std::size_t ff = static_cast<std::size_t>(f);
    int node = nodes[f];
    nodes[f] = -1;
    e1[m] = std::min(parent[ff], node);
    e2[m] = std::max(parent[ff], node);
    m++;
    int next = -1;
    best = nokey;
    for (int j = 1; j < n; j++) {
      if (nodes[j] < 0) continue;
      std::size_t jj = static_cast<std::size_t>(j);
      double h = gdd_edge(node, nodes[j], g);
      if (h >= 0 && better(h, key[jj])) {
        key[jj] = h;
        parent[jj] = node;
      }
      if (better(key[jj], best)) {
        best = key[jj];
        next = j;
      }
    }
    f = next;
  }
  return m;
}
