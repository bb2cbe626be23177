// Graph data: the one GraphData structure built by gdd, its builder and the
// access layer every graph command reads it through.
// Owns the GraphData (the GD_* fields and arrays below).  Adjacency lists of
// the edge-list storage are pooled: node d's forward entries are
// GD_FP[GD_FPO[d] ... GD_FPO[d]+GD_FPN[d]-1] with their cases in GD_FPE
// (and, undirected, the reverse cases in GD_FPR) at the same positions;
// the backward lists of directed graphs likewise with GD_BPO/GD_BPN.
#pragma once
#include "core/mem.h"
#include "data/datamatrix.h"
#include <cstdint>

// Scalars of the structure.
extern int GD_TYP;    // storage option 1-7; 0 = no graph data
extern int GD_GT;     // 1 undirected unvalued, 2 undirected valued, 3/4 directed
extern int GD_GTT;    // type 2: 1 minimum, 2 maximum, 3 sum of both directions
extern int GD_NOC;    // cases of the data matrix at the build
extern int GD_NG;     // number of graphs (value variables)
extern int GD_NP;     // number of nodes
extern int GD_NDMAX;  // largest node number
extern int GD_V1, GD_V2;          // node variables (options 1, 2), else -1
extern int GD_FPMax, GD_BPMax;    // longest forward and backward list
extern int GD_PERM;   // 1 when the edge data were copied with perm=1

// Per graph (0-based graph index).
extern BookedVec<int> GD_EV;         // value variable
extern BookedVec<double> GD_EVMax;   // largest edge value (never below 0)
extern BookedVec<int> GD_NE, GD_NL;  // edges and loops
// Options 1 and 2: the distinct node numbers ascending.
extern BookedVec<int> GD_ND;
// Option 1: pooled forward lists (undirected: merged with the reverse
// entries) and, for directed types, backward lists.
extern BookedVec<std::int64_t> GD_FPO, GD_BPO;
extern BookedVec<int> GD_FPN, GD_FP, GD_FPE, GD_FPR;
extern BookedVec<int> GD_BPN, GD_BP, GD_BPE;
// Option 2: case number + 1 of the edge (i,j) at i*GD_NP+j; 0 none.
extern BookedVec<int> GD_APtr;
// perm copy: node numbers and values (case k, graph g at k*GD_NG+g-1).
extern BookedVec<int> GD_PN1, GD_PN2;
extern BookedVec<double> GD_PVAL;

// The commands of the graph builder.
int gdd();

// Frees the graph data; message 1 prints "Removed graph data." when there
// were any.  Never fails.
void gdd_free(int message);

// ---- The access layer ----

// 0-based index of a node number, or -1.
int gdd_index(std::int64_t number);
// Node number of a node index.
int gdd_nodeid(int index);
// Value of graph g (1-based) in case k: from the copy with perm=1, else
// from the data matrix; -1 for k < 0.  Inline: the searches ask for it
// once per list entry.
inline double gdd_value(int k, int g) {
  if (k < 0) return -1;
  if (GD_PERM)
    return GD_PVAL[static_cast<std::size_t>(k) * static_cast<std::size_t>(GD_NG) + static_cast<std::size_t>(g - 1)];
  return dm_getval(GD_EV[static_cast<std::size_t>(g - 1)], k);
}
// Value of the edge (i,j) in graph g combined by the graph type; -1 when
// there is no edge or an argument is outside its range.
double gdd_edge(int i, int j, int g);
// Combined value of the list entries [b, e) of node i that share one
// neighbour (the first non-negative record of each direction counts).
double gdd_runvalue(int i, std::int64_t b, std::int64_t e, int g);
// End of the run of entries with the neighbour of entry b in node i's list.
inline std::int64_t gdd_runend(int i, std::int64_t b) {
  std::int64_t e = GD_FPO[static_cast<std::size_t>(i)] + GD_FPN[static_cast<std::size_t>(i)];
  int j = GD_FP[static_cast<std::size_t>(b)];
  std::int64_t k = b + 1;
  while (k < e && GD_FP[static_cast<std::size_t>(k)] == j) k++;
  return k;
}
// 1 when the forward entry at position b is an edge of graph g in either
// stored direction (its own cases only).
bool gdd_entry_isedge(std::int64_t b, int g);
// Degrees: the number of distinct nodes j != i joined to i (out-edges,
// in-edges); undirected types give the degree for both.  0 for invalid
// arguments.
int gdd_outdeg(int i, int g);
int gdd_indeg(int i, int g);
int gdd_hasloop(int i, int g);
// 1 when graph data without a copy use the variable as a node or value
// variable.
int gdd_usesvar(int slot);
// Reads the if= file as a node list: n >= 1 list mode (indices appended),
// n < 1 flag mode (list[index] = 1).  The count taken, or -1.
int gdd_nodelist(int n, int* list);
// Reads the if= file as an edge list of at most n pairs; the count, or -1.
int gdd_edgelist(int n, int* list1, int* list2);
// Selects graph gn (0 with multi: the multigraph) into par.gn and prints
// the selection line; 0, or -1 after a message.
int gdd_select(int gn, int multi);
int gdd_select2(int a, int b);
// Requirements: edgelist 1 option 1; direction 1 undirected, 2 directed;
// values 1 unvalued, 2 valued.  0, or -1 after a message.
int gdd_require(int edgelist, int direction, int values);
void gdd_progress(int a, int b);
void gdd_progend();
// The type text of the selection lines and of gdd ("(directed, valued)." ...).
void gdd_typetext();
