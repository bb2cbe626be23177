// Depth-first searches over the graph data and the spanning-tree routines
// shared by the component, tree, cut-node and later graph commands.
// The searches keep their own stack, so a search path as long as the
// number of nodes never meets a call-stack limit; they visit nodes in the
// order a recursive search would.
#pragma once
#include "core/mem.h"
#include "graph/gdata.h"
#include <cstdint>

// The stack of one search: node and the position reached in its neighbours.
struct GraphStack {
  BookedVec<int> node;
  BookedVec<std::int64_t> pos;
  // Sizes the stack for every node; false after "Insufficient memory.".
  bool alloc();
};

// Next neighbour of v from position *pos on (list storage: the pooled list
// position; other storage: the next node index), advancing *pos; -1 when
// v has no further neighbour.  out_only: out-edges only (directed
// reachability), else an edge in either stored direction.
int g_nextnbr(int v, std::int64_t* pos, int g, bool out_only);
// Start position of v's neighbours for g_nextnbr.
inline std::int64_t g_firstpos(int v) {
  return GD_TYP == 1 ? GD_FPO[static_cast<std::size_t>(v)] : 0;
}

// Depth-first search from start.  The visitor's hooks:
//   bool fresh(w)         w not yet reached
//   void enter(v)         v reached (mark it here)
//   void tree(v, w)       the search descends from v into the fresh w
//   void back(v, w)       v meets the reached w
//   void leave(w, v)      w is done; the search is back at its parent v
template <class Visitor>
void g_dfs(int start, int g, bool out_only, GraphStack& st, Visitor& vis) {
  int top = 0;
  st.node[0] = start;
  st.pos[0] = g_firstpos(start);
  vis.enter(start);
  while (top >= 0) {
    std::size_t t = static_cast<std::size_t>(top);
    int v = st.node[t];
    int w = g_nextnbr(v, &st.pos[t], g, out_only);
    if (w < 0) {
      if (top > 0) vis.leave(v, st.node[t - 1]);
      top--;
      continue;
    }
    if (vis.fresh(w)) {
      vis.tree(v, w);
      vis.enter(w);
      top++;
      st.node[t + 1] = w;
      st.pos[t + 1] = g_firstpos(w);
    } else {
      vis.back(v, w);
    }
  }
}

// Marks with k every node reachable from start (either direction, or the
// out-edges only) that is still 0 in mark and appends it to list when list
// is given; returns the number marked.
int gcon_search(int start, int g, bool out_only, int k, int* mark, int* list, GraphStack& st);

// Spanning trees of one component given by its n nodes: the tree edges
// into e1/e2 (smaller index first); the number of edges, or -1 after
// "Insufficient memory.".  Prim marks the nodes it takes in nodes (-1).
int gmst_prim(int g, int n, int* nodes, int* e1, int* e2, int maximum);
int gmst_kruskal(int g, int opt, int n, const int* nodes, int* e1, int* e2, int maximum);
// Frees the union-find array that gmst_kruskal keeps for the components of
// one command; a command that called gmst_kruskal calls it at its end.
void gmst_free();
// Union-find over uf (position i+1 for node i; a root holds 1 - size):
// 1 when a and b were in different sets (united when unite is set).
int gmst_find(int* uf, int a, int b, int unite);
