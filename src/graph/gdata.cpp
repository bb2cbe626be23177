// Graph data: the GraphData structure, the gdd command that builds it from
// the data matrix in one of seven storage options, its removal and its dump.
#include "graph/gdata.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/nvar.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>

// Turns the cases of the data matrix into one global graph, held in these variables until the next
// gdd command or gdd_free. The command drops the old graph, parses its parameters and lets
// gdd_build choose between two paths. Options 1 and 2 read node numbers from two variables:
// gdd_nodes must run first to set up the distinct nodes, on which the indexes in gdd_lists and
// gdd_aptr rest. Options 3 to 7 derive the number of nodes from the number of cases and read
// values through gdd_edge. The helpers return an error without undoing their work, because gdd
// frees everything when the build fails. GD_TYP holds the option, and 0 means that no graph
// exists.
int GD_TYP = 0, GD_GT = 0, GD_GTT = 1, GD_NOC = 0, GD_NG = 0, GD_NP = 0, GD_NDMAX = 0;
int GD_V1 = -1, GD_V2 = -1, GD_FPMax = 0, GD_BPMax = 0, GD_PERM = 0;
BookedVec<int> GD_EV;
BookedVec<double> GD_EVMax;
BookedVec<int> GD_NE, GD_NL;
BookedVec<int> GD_ND;
BookedVec<std::int64_t> GD_FPO, GD_BPO;
BookedVec<int> GD_FPN, GD_FP, GD_FPE, GD_FPR;
BookedVec<int> GD_BPN, GD_BP, GD_BPE;
BookedVec<int> GD_APtr;
BookedVec<int> GD_PN1, GD_PN2;
BookedVec<double> GD_PVAL;

void gdd_free(int message) {
  // Remembered before GD_TYP is cleared, so that the message appears only if there was a graph to
  // remove.
  bool had = GD_TYP != 0;
  for (auto* v : {&GD_EV, &GD_NE, &GD_NL, &GD_ND, &GD_FPN, &GD_FP, &GD_FPE, &GD_FPR, &GD_BPN,
                  &GD_BP, &GD_BPE, &GD_APtr, &GD_PN1, &GD_PN2})
    v->release();
  GD_EVMax.release();
  GD_PVAL.release();
  GD_FPO.release();
  GD_BPO.release();
  GD_TYP = GD_NG = GD_NP = GD_NDMAX = GD_NOC = GD_PERM = GD_GT = 0;
  GD_GTT = 1;
  GD_FPMax = GD_BPMax = 0;
  GD_V1 = GD_V2 = -1;
  if (had && message == 1) msg_print("Removed graph data.\n");
}

namespace {

// Indexed directly by the option number, which is why entry 0 is an unused blank.
const char* const opt_name[8] = {"",
                                 "edge list.",
                                 "pointer to adjacency matrix.",
                                 "lower triangle.",
                                 "upper triangle.",
                                 "lower triangle plus diagonal.",
                                 "upper triangle plus diagonal.",
                                 "full adjacency matrix."};

// Returns the error code as well, so that callers can report and leave in one statement.
int nomem() {
  err_report(ERR_NOMEM, 1);
  return -1;
}

// Frees, and for n > 0 allocates zero-filled, the per-graph arrays.
int gdd_galloc(int n) {
  // Releasing first makes the later resize start from nothing, so counts of an earlier graph can't
  // carry over into the increments of gdd_nodes and gdd_count.
  GD_NE.release();
  GD_NL.release();
  GD_EV.release();
  GD_EVMax.release();
  if (n <= 0) return 0;
  std::size_t k = static_cast<std::size_t>(n);
  if (!GD_NE.resize(k) || !GD_NL.resize(k) || !GD_EV.resize(k) || !GD_EVMax.resize(k))
    return nomem();
  return 0;
}

// Node number of a case's node value: 0 and a message when it is not a
// number of the integer range or below 1.
bool node_number(double x, int cs, int* out) {
  int v = 0;
  if (!trunc_i32(x, &v)) {
    msg_print("Error: node number out of range in case %d.\n", cs + 1);
    return false;
  }
  if (v < 1) {
    msg_print("Error: found negative, or zero, node number in case %d.\n", cs + 1);
    return false;
  }
  *out = v;
  return true;
}

// Options 1 and 2: the node numbers of every case (into n1, n2), the edge
// and loop counts, the largest values and the sorted distinct nodes.
int gdd_nodes(BookedVec<int>& n1, BookedVec<int>& n2) {
  const std::size_t N = static_cast<std::size_t>(dm_noc);
  if (!n1.resize(N) || !n2.resize(N)) return nomem();
  BookedVec<int> all;
  if (!all.resize(2 * N)) return nomem();
  GD_NDMAX = 0;
  // Every case supplies its nodes, even if all its edge values are negative, so such nodes stay in
  // the graph as isolated ones. The first bad node number ends the whole build.
  for (int k = 0; k < dm_noc; k++) {
    int a, b;
    if (!node_number(dm_getval(GD_V1, k), k, &a)) return -1;
    if (!node_number(dm_getval(GD_V2, k), k, &b)) return -1;
    std::size_t kk = static_cast<std::size_t>(k);
    n1[kk] = a;
    n2[kk] = b;
    all[2 * kk] = a;
    all[2 * kk + 1] = b;
    GD_NDMAX = imax(GD_NDMAX, imax(a, b));
    for (int g = 0; g < GD_NG; g++) {
      double v = dm_getval(GD_EV[static_cast<std::size_t>(g)], k);
      // Written as a negated comparison so that NaN is skipped along with negative values; neither
      // counts as an edge. The maximum starts at 0 and stays there for a graph without edges.
      if (!(v >= 0)) continue;
      GD_NE[static_cast<std::size_t>(g)]++;
      if (a == b) GD_NL[static_cast<std::size_t>(g)]++;
      if (v > GD_EVMax[static_cast<std::size_t>(g)]) GD_EVMax[static_cast<std::size_t>(g)] = v;
    }
  }
  std::sort(all.begin(), all.end());
  std::size_t m = 0;
  // Compacts the sorted numbers in place, with m never ahead of i. Node numbers 5, 2, 2, 9 become
  // 2, 5, 9, so GD_NP is 3 while GD_NDMAX is 9.
  for (std::size_t i = 0; i < all.size(); i++)
    if (m == 0 || all[i] != all[m - 1]) all[m++] = all[i];
  if (!GD_ND.resize(m)) return nomem();
  std::copy(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(m), GD_ND.begin());
  GD_NP = static_cast<int>(m);
  return 0;
}

// Stable counting sort of the cases in ord by key[case] (0 ... nk-1).
bool count_sort(BookedVec<int>& ord, const BookedVec<int>& key, int nk, BookedVec<int>& tmp,
                BookedVec<std::int64_t>& start) {
  if (!start.resize(static_cast<std::size_t>(nk) + 1) || !tmp.resize(ord.size())) return false;
  std::fill(start.begin(), start.end(), 0);
  // Counts go one slot higher than their key, so that after the running sum start[key] is the
  // first position of that key. For cases 0, 1, 2 with keys 1, 0, 1 the sums are 0, 1, 3 and the
  // resulting order is 1, 0, 2.
  for (int c : ord) start[static_cast<std::size_t>(key[static_cast<std::size_t>(c)]) + 1]++;
  for (int i = 0; i < nk; i++) start[static_cast<std::size_t>(i) + 1] += start[static_cast<std::size_t>(i)];
  // Each placement advances the position of its key. Cases with equal keys therefore keep their
  // order, on which order_cases depends.
  for (int c : ord) tmp[static_cast<std::size_t>(start[static_cast<std::size_t>(key[static_cast<std::size_t>(c)])]++)] = c;
  std::copy(tmp.begin(), tmp.end(), ord.begin());
  return true;
}

// The cases ordered by (first key, second key, case) with two stable
// counting passes.
bool order_cases(BookedVec<int>& ord, const BookedVec<int>& k1, const BookedVec<int>& k2) {
  BookedVec<int> tmp;
  BookedVec<std::int64_t> start;
  if (!ord.resize(k1.size())) return false;
  for (std::size_t i = 0; i < ord.size(); i++) ord[i] = static_cast<int>(i);
  // The less important key is sorted first; the stable second pass then keeps that order within
  // equal first keys. Swapping the passes would order the cases by k2 instead.
  return count_sort(ord, k2, GD_NP, tmp, start) && count_sort(ord, k1, GD_NP, tmp, start);
}

// Option 1: the adjacency lists, built from the cases ordered by
// (node1, node2) and by (node2, node1).
int gdd_lists(const BookedVec<int>& n1, const BookedVec<int>& n2, bool undirected) {
  const std::size_t N = n1.size();
  const std::size_t NP = static_cast<std::size_t>(GD_NP);
  BookedVec<int> i1, i2, fwd, rev;
  if (!i1.resize(N) || !i2.resize(N)) return nomem();
  for (std::size_t k = 0; k < N; k++) {
    i1[k] = gdd_index(n1[k]);
    i2[k] = gdd_index(n2[k]);
  }
  // fwd lists the cases by first node, rev by second node. Ties stay in case order in both, which
  // lets the merge below match the records of a loop with each other.
  if (!order_cases(fwd, i1, i2) || !order_cases(rev, i2, i1)) return nomem();
  // Start of each node's run in fwd (by node1) and rev (by node2).
  BookedVec<std::int64_t> fs, rs;
  if (!fs.resize(NP + 1) || !rs.resize(NP + 1)) return nomem();
  for (std::size_t k = 0; k < N; k++) {
    // Same counting scheme as in count_sort: after the running sum, the cases of node d lie from
    // fs[d] up to but not including fs[d + 1].
    fs[static_cast<std::size_t>(i1[k]) + 1]++;
    rs[static_cast<std::size_t>(i2[k]) + 1]++;
  }
  for (std::size_t d = 0; d < NP; d++) {
    fs[d + 1] += fs[d];
    rs[d + 1] += rs[d];
  }
  if (!GD_FPO.resize(NP + 1) || !GD_FPN.resize(NP)) return nomem();
  GD_FPMax = GD_BPMax = 0;
  // Directed graphs keep both directions as separate lists. Each case fills exactly one forward
  // and one backward entry, so all the arrays have N elements and the run starts serve as offsets
  // unchanged.
  if (!undirected) {
    if (!GD_FP.resize(N) || !GD_FPE.resize(N) || !GD_BPO.resize(NP + 1) || !GD_BPN.resize(NP) ||
        !GD_BP.resize(N) || !GD_BPE.resize(N))
      return nomem();
    for (std::size_t d = 0; d <= NP; d++) {
      GD_FPO[d] = fs[d];
      GD_BPO[d] = rs[d];
    }
    for (std::size_t p = 0; p < N; p++) {
      int c = fwd[p];
      GD_FP[p] = i2[static_cast<std::size_t>(c)];
      GD_FPE[p] = c;
      int r = rev[p];
      GD_BP[p] = i1[static_cast<std::size_t>(r)];
      GD_BPE[p] = r;
    }
    for (std::size_t d = 0; d < NP; d++) {
      GD_FPN[d] = static_cast<int>(fs[d + 1] - fs[d]);
      GD_BPN[d] = static_cast<int>(rs[d + 1] - rs[d]);
      GD_FPMax = imax(GD_FPMax, GD_FPN[d]);
      GD_BPMax = imax(GD_BPMax, GD_BPN[d]);
    }
    return 0;
  }
  // Undirected: merge forward and reverse entries by neighbour; the t-th
  // forward and the t-th reverse record of one neighbour share an entry.
  auto merge = [&](std::size_t d, bool fill, std::int64_t out) {
    std::int64_t a = fs[d], ae = fs[d + 1], b = rs[d], be = rs[d + 1];
    std::int64_t len = 0;
    while (a < ae || b < be) {
      // INT32_MAX stands for a run that is used up. It is above every node index, so the other run
      // always supplies the smaller neighbour.
      int ja = a < ae ? i2[static_cast<std::size_t>(fwd[static_cast<std::size_t>(a)])] : INT32_MAX;
      int jb = b < be ? i1[static_cast<std::size_t>(rev[static_cast<std::size_t>(b)])] : INT32_MAX;
      int j = imin(ja, jb);
      // Pairs the records of one neighbour until both runs have moved past it; -1 marks a missing
      // partner. For cases (1,2), (2,1), (1,2) the list of node 1 gets the entries 0 with 1 and 2
      // with -1. A loop finds the same case on both sides and so takes a single entry.
      while ((a < ae && ja == j) || (b < be && jb == j)) {
        int ce = -1, cr = -1;
        if (a < ae && ja == j) {
          ce = fwd[static_cast<std::size_t>(a++)];
          ja = a < ae ? i2[static_cast<std::size_t>(fwd[static_cast<std::size_t>(a)])] : INT32_MAX;
        }
        if (b < be && jb == j) {
          cr = rev[static_cast<std::size_t>(b++)];
          jb = b < be ? i1[static_cast<std::size_t>(rev[static_cast<std::size_t>(b)])] : INT32_MAX;
        }
        if (fill) {
          std::size_t q = static_cast<std::size_t>(out + len);
          GD_FP[q] = j;
          GD_FPE[q] = ce;
          GD_FPR[q] = cr;
        }
        len++;
      }
    }
    return len;
  };
  std::int64_t total = 0;
  // First pass: the lengths fix the offset of every node and the total size. Depending on how many
  // records pair up, the total lies between N and 2N.
  for (std::size_t d = 0; d < NP; d++) {
    GD_FPO[d] = total;
    std::int64_t len = merge(d, false, 0);
    GD_FPN[d] = static_cast<int>(len);
    GD_FPMax = imax(GD_FPMax, GD_FPN[d]);
    total += len;
  }
  GD_FPO[NP] = total;
  if (!GD_FP.resize(static_cast<std::size_t>(total)) ||
      !GD_FPE.resize(static_cast<std::size_t>(total)) ||
      !GD_FPR.resize(static_cast<std::size_t>(total)))
    return nomem();
  // Second pass over the same runs, now writing each list at its own offset.
  for (std::size_t d = 0; d < NP; d++) merge(d, true, GD_FPO[d]);
  return 0;
}

// Option 2: the table of case numbers + 1 of every ordered node pair.
int gdd_aptr(const BookedVec<int>& n1, const BookedVec<int>& n2) {
  std::int64_t np = GD_NP;
  // The product is checked by division before it is formed, as np * np could overflow.
  if (np > 0 && np > std::numeric_limits<std::int64_t>::max() / np) return nomem();
  std::int64_t cells = np * np;
  if (static_cast<std::uint64_t>(cells) > std::numeric_limits<std::size_t>::max() / sizeof(int) ||
      !GD_APtr.resize(static_cast<std::size_t>(cells)))
    return nomem();
  // Cells hold the case number plus one, so the zero fill means no edge. With three nodes, case 0
  // from index 1 to index 2 puts 1 into cell 5.
  for (std::size_t k = 0; k < n1.size(); k++) {
    std::int64_t i = gdd_index(n1[k]), j = gdd_index(n2[k]);
    if (i < 0 || j < 0) {
      std::fprintf(stderr, "ERROR in gdd [i=%d j=%d ii=%lld jj=%lld]\n", n1[k], n2[k],
                   static_cast<long long>(i), static_cast<long long>(j));
      std::exit(1);
    }
    int& cell = GD_APtr[static_cast<std::size_t>(i * np + j)];
    // A pair may occur once only, as a cell has room for one case. The opposite direction has its
    // own cell, so (1,2) and (2,1) can both be present.
    if (cell != 0) {
      msg_print("Error: edge (%d,%d) occurs twice.\n", n1[k], n2[k]);
      return -1;
    }
    cell = static_cast<int>(k) + 1;
  }
  return 0;
}

// Options 3-7: edge and loop counts and the largest values by gdd_edge.
void gdd_count(int opt) {
  const int n = GD_NP;
  // Graphs are numbered from 1 for gdd_edge but stored from 0, hence gi.
  for (int g = 1; g <= GD_NG; g++) {
    std::size_t gi = static_cast<std::size_t>(g - 1);
    for (int i = 0; i < n; i++) {
      int jb = 0, je = n;
      // Limits j to the cells that the layout stores, so that an undirected edge isn't counted
      // from both ends. For three nodes option 3 visits (1,0), (2,0) and (2,1), and option 5 adds
      // the diagonal. Option 7 visits all nine cells.
      switch (opt) {
        case 3: je = i; break;
        case 4: jb = i + 1; break;
        case 5: je = i + 1; break;
        case 6: jb = i; break;
        default: break;
      }
      for (int j = jb; j < je; j++) {
        double v = gdd_edge(i, j, g);
        if (!(v >= 0)) continue;
        GD_NE[gi]++;
        if (i == j) GD_NL[gi]++;
        if (v > GD_EVMax[gi]) GD_EVMax[gi] = v;
      }
    }
  }
}

// Options 3-7: the number of nodes that the number of cases gives; -1 when
// the cases do not fit the layout.
std::int64_t dense_nodes(int opt, std::int64_t N) {
  // Estimates the number of nodes from the inverse of the cell formula; the integer test below
  // decides. Ten cases give 5 nodes for option 3, since 5*4/2 is 10, and 4 nodes for option 5,
  // where the estimate 4.94 is cut to 4 and 4*5/2 is 10. Seven cases fit no triangle and give -1.
  double r = opt == 7 ? std::sqrt(static_cast<double>(N))
             : opt <= 4 ? (std::sqrt(8.0 * static_cast<double>(N) + 1) + 1) * 0.5
                        : (std::sqrt(8.0 * static_cast<double>(N) - 1) + 1) * 0.5;
  // Also catches NaN, which the root yields for options 5 and 6 when there are no cases.
  if (!(r >= 0)) return -1;
  std::int64_t n0 = static_cast<std::int64_t>(r);
  // The square root is rounded: look at the neighbours too.
  for (std::int64_t n = n0 > 0 ? n0 - 1 : 0; n <= n0 + 1; n++) {
    std::int64_t cells = opt == 7 ? n * n : opt <= 4 ? n * (n - 1) / 2 : n * (n + 1) / 2;
    // Without a diagonal, 0 and 1 nodes both have no cells. The lower limit settles this case as
    // one node; only option 7 may give an empty graph.
    if (cells == N && (opt == 7 || n >= 1)) return n;
  }
  return -1;
}

// Prints only the arrays that the storage option fills. The stream's error flag is tested once at
// the end, as it stays set after any failed write.
int gdd_dump(std::FILE* fp) {
  std::fprintf(fp, "Current gdd data structure\n\n");
  std::fprintf(fp, "GD_TYP   = %d\nGD_GT    = %d\nGD_GTT   = %d\nGD_NOC   = %d\n", GD_TYP, GD_GT,
               GD_GTT, GD_NOC);
  std::fprintf(fp, "GD_NG    = %d\nGD_NP    = %d\nGD_NDMAX = %d\n", GD_NG, GD_NP, GD_NDMAX);
  std::fprintf(fp, "\nGD_EV\n");
  for (int g = 0; g < GD_NG; g++) std::fprintf(fp, "%5d %5d\n", g, GD_EV[static_cast<std::size_t>(g)]);
  std::fprintf(fp, "\nGD_EVMax\n");
  for (int g = 0; g < GD_NG; g++)
    std::fprintf(fp, "%5d     %lg\n", g, GD_EVMax[static_cast<std::size_t>(g)]);
  std::fprintf(fp, "\nGD_NE\n");
  for (int g = 0; g < GD_NG; g++) std::fprintf(fp, "%5d %5d\n", g, GD_NE[static_cast<std::size_t>(g)]);
  std::fprintf(fp, "\nGD_NL\n");
  for (int g = 0; g < GD_NG; g++) std::fprintf(fp, "%5d %5d\n", g, GD_NL[static_cast<std::size_t>(g)]);
  // Options 3 to 7 have no node list, so reading GD_ND for them would go out of bounds.
  if (GD_TYP <= 2) {
    std::fprintf(fp, "\nGD_ND\n");
    for (int d = 0; d < GD_NP; d++) std::fprintf(fp, "%5d %5d \n", d, GD_ND[static_cast<std::size_t>(d)]);
  }
  if (GD_TYP == 1) {
    // Types 1 and 2 are undirected: their entries show the forward and the reverse case, and there
    // are no backward lists to print.
    bool und = GD_GT <= 2;
    std::fprintf(fp, "\nForward pointer (GD_FPMax=%d)\n", GD_FPMax);
    for (int d = 0; d < GD_NP; d++) {
      std::size_t dd = static_cast<std::size_t>(d);
      std::fprintf(fp, "%5d %5d : ", d, GD_FPN[dd]);
      for (std::int64_t p = GD_FPO[dd]; p < GD_FPO[dd] + GD_FPN[dd]; p++) {
        std::size_t q = static_cast<std::size_t>(p);
        std::fprintf(fp, "%5d [%5d", GD_FP[q], GD_FPE[q]);
        if (und) std::fprintf(fp, ",%5d] ", GD_FPR[q]);
        else std::fprintf(fp, "] ");
      }
      std::fprintf(fp, "\n");
    }
    if (!und) {
      std::fprintf(fp, "\nBackward pointer (GD_BPMax=%d)\n", GD_BPMax);
      for (int d = 0; d < GD_NP; d++) {
        std::size_t dd = static_cast<std::size_t>(d);
        std::fprintf(fp, "%5d %5d : ", d, GD_BPN[dd]);
        for (std::int64_t p = GD_BPO[dd]; p < GD_BPO[dd] + GD_BPN[dd]; p++) {
          std::size_t q = static_cast<std::size_t>(p);
          std::fprintf(fp, "%5d [%5d] ", GD_BP[q], GD_BPE[q]);
        }
        std::fprintf(fp, "\n");
      }
    }
  }
  if (GD_TYP == 2) {
    std::fprintf(fp, "\nGD_APtr\n");
    for (int i = 0; i < GD_NP; i++) {
      std::fprintf(fp, "%5d : ", i);
      for (int j = 0; j < GD_NP; j++)
        std::fprintf(fp, "%4d ", GD_APtr[static_cast<std::size_t>(i) * static_cast<std::size_t>(GD_NP) + static_cast<std::size_t>(j)]);
      std::fprintf(fp, "\n");
    }
  }
  std::fprintf(fp, "\n");
  return std::ferror(fp) ? -1 : 0;
}

// The copy of the edge data that survives a change of the case selection:
// node numbers and values as the data matrix gives them.
int gdd_permcopy(const BookedVec<int>& n1, const BookedVec<int>& n2) {
  std::size_t N = n1.size(), ng = static_cast<std::size_t>(GD_NG);
  // Guards the size N * ng in bytes against overflow. SIZE_MAX then acts as a failure flag, so
  // both ways of running out of memory share the cleanup below.
  if (ng > 0 && N > std::numeric_limits<std::size_t>::max() / sizeof(double) / ng) N = SIZE_MAX;
  if (N == SIZE_MAX || !GD_PN1.resize(N) || !GD_PN2.resize(N) || !GD_PVAL.resize(N * ng)) {
    GD_PN1.release();
    GD_PN2.release();
    GD_PVAL.release();
    msg_print("Error: insufficient memory for saving graph data.\n");
    return -1;
  }
  for (std::size_t k = 0; k < N; k++) {
    GD_PN1[k] = n1[k];
    GD_PN2[k] = n2[k];
    // The values of a case lie next to each other: with three graphs, the second value of case 2
    // is at 2 * 3 + 1 = 7.
    for (std::size_t g = 0; g < ng; g++)
      GD_PVAL[k * ng + g] = dm_getval(GD_EV[g], static_cast<int>(k));
  }
  GD_PERM = 1;
  return 0;
}

int gdd_build() {
  const int opt = par.opt;
  if (opt < 1 || opt > 7) {
    msg_print("Error: possible options are: 1 - 7.\n");
    return -1;
  }
  // Graph type: options 3-6 are always undirected.
  GD_GTT = par.gt_i;
  GD_GT = par.gt != 0 ? par.gt : (opt == 3 || opt == 4) ? 2 : 4;
  // Triangular storage has one cell per pair and can't tell directions apart. Options 5 and 6
  // default to 4 in the line above and are brought down to 2 here, as is a directed type given by
  // the user.
  if (opt >= 3 && opt <= 6 && GD_GT > 2) GD_GT = 2;
  msg_print("Option %d: %s\n", opt, opt_name[opt]);
  BookedVec<int> n1, n2;
  if (opt <= 2) {
    // Two variables for the node numbers and at least one for edge values, each further variable
    // making one more graph on the same nodes.
    if (par.v_n < 3) {
      msg_print("Error: this option requires at least three variables.\n");
      return -1;
    }
    GD_V1 = par.v[0];
    GD_V2 = par.v[1];
    GD_NG = par.v_n - 2;
    if (gdd_galloc(GD_NG) != 0) return -1;
    for (int g = 0; g < GD_NG; g++) GD_EV[static_cast<std::size_t>(g)] = par.v[static_cast<std::size_t>(g) + 2];
    GD_TYP = opt;  // the index lookups below need the option
    if (gdd_nodes(n1, n2) != 0) return -1;
    // The graph type matters for the list layout only; the table of option 2 is filled the same
    // way for every type.
    if (opt == 1 ? gdd_lists(n1, n2, GD_GT <= 2) != 0 : gdd_aptr(n1, n2) != 0) return -1;
  } else {
    std::int64_t n = dense_nodes(opt, dm_noc);
    if (n < 0 || n > INT32_MAX) {
      msg_print("Error in number of cases.\n");
      return -2;
    }
    GD_NP = GD_NDMAX = static_cast<int>(n);
    GD_NG = par.v_n;
    if (gdd_galloc(GD_NG) != 0) return -1;
    for (int g = 0; g < GD_NG; g++) GD_EV[static_cast<std::size_t>(g)] = par.v[static_cast<std::size_t>(g)];
    GD_TYP = opt;
    gdd_count(opt);
  }
  GD_TYP = opt;
  GD_NOC = dm_noc;
  msg_print("Number of nodes: %d. Largest node number: %d\n", GD_NP, GD_NDMAX);
  msg_print("Graph type %d ", GD_GT);
  gdd_typetext();
  msg_print("\nGraph   edges   loops  max edge value\n");
  for (int g = 0; g < GD_NG; g++) {
    std::size_t gi = static_cast<std::size_t>(g);
    msg_print("%4d %8d %7d  %14.6lf\n", g + 1, GD_NE[gi], GD_NL[gi], GD_EVMax[gi]);
  }
  msg_print("\nSuccessfully created new graph data structure. ");
  mem_print();
  if (par.prot && par.prot_fp) {
    // If the dump fails, the close on the right is not run and the stream is still open, so it is
    // closed by hand below. The error return makes gdd discard the new graph too.
    if (gdd_dump(par.prot_fp) != 0 || nv_fileclose(&par.prot_fp, par.prot_name) != 0) {
      if (par.prot_fp) {
        std::fclose(par.prot_fp);
        par.prot_fp = nullptr;
        msg_print("Error: can't write to: %s\n", par.prot_name);
      }
      par.prot = 0;
      return -1;
    }
    par.prot = 0;
  }
  // Keeping a permanent copy is limited to edge lists. With another option the request gives a
  // warning but the graph stays usable and the command succeeds, whereas running out of memory for
  // the copy fails the build.
  if (par.perm == 1) {
    if (opt == 1) {
      if (gdd_permcopy(n1, n2) != 0) return -1;
      msg_print("Saved data for permanent use. ");
      mem_print();
    } else {
      msg_print("Warning: perm parameter requires option 1 (edge list).\n");
      msg_print("Graph data not permanently saved.\n");
    }
  }
  return 0;
}

}  // namespace

int gdd() {
  if (std::strcmp(cmdbuf, "gdd=off") == 0) {
    if (cmd_echo(1) != 0) return -1;
    if (GD_TYP != 0) {
      gdd_free(0);
      msg_print("Removed graph data structure. ");
      mem_print();
    }
    cmd_reset();
    return 0;
  }
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  // The old graph goes before the parameters are even parsed, so a command that fails later leaves
  // no graph rather than the previous one.
  gdd_free(0);
  msg_print("New graph data. ");
  mem_print();
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  int rc = par_parse(cmdbuf + 3, RHS_VLIST, 1);
  if (rc == 0) rc = gdd_build();
  else rc = -1;
  // Clears whatever a failed build had already filled, including GD_TYP, so that other commands
  // don't find half a graph.
  if (rc != 0) gdd_free(0);
  cmd_reset();
  return rc;
}
