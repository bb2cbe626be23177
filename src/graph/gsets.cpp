// Node sets of undirected graphs: the set store, classes of alike
// neighbourhoods (gcni) and compact sets with the contracted graph (gcset).
#include "graph/gsets.h"
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/sort.h"
#include "data/nvar.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "graph/gsearch.h"
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Groups nodes whose neighbourhoods look alike, and finds node sets held together more tightly
// than they are tied to their surroundings. gcni builds one neighbourhood per node, compares it
// with those of earlier nodes by size, edge count or Iso, and writes the classes. gcset walks the
// components, takes a spanning tree of each and lets CompactSets merge nodes along the tree edges.
// The shared setstore is filled by sets() only when the contracted graph is wanted; contract()
// then reads it, so it must stay allocated across both.
SetStore setstore;

// The old contents go first, so a new command starts from no sets. A negative capacity becomes 0,
// and setstore_add then refuses a set at once, since a count of 0 is not below 0.
int setstore_alloc(int capacity) {
  setstore.start.release();
  setstore.size.release();
  setstore.members.release();
  setstore.capacity = capacity > 0 ? capacity : 0;
  return 0;
}

int setstore_add(int n, const int* members) {
  // The limit counts sets, not members; the member list grows as needed.
  if (setstore.count() >= setstore.capacity) {
    msg_print("Error: insufficient storage with max = %d.\n", setstore.capacity);
    return -1;
  }
  // The offset is taken before the members are appended, so it points at the first of them: sets
  // of 3 and 2 members get the starts 0 and 3.
  if (!setstore.start.push_back(static_cast<std::int64_t>(setstore.members.size())) ||
      !setstore.size.push_back(n)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  for (int q = 0; q < n; q++)
    if (!setstore.members.push_back(members[q])) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
  return 0;
}

int setstore_addsorted(int n, const int* members) {
  // Sorting a copy leaves the caller's array in its own order.
  std::vector<int> s(members, members + n);
  std::sort(s.begin(), s.end());
  return setstore_add(n, s.data());
}

// Both lists must be ascending. An equal set counts as covering, so a caller asking about a stored
// set has to pass its position as own, or the set would cover itself.
int setstore_coveredother(int n, const int* members, int own) {
  // An empty list counts as not covered, and the test keeps members[0] and members[n - 1] below
  // valid.
  if (n <= 0) return 0;
  for (int k = 0; k < setstore.count(); k++) {
    if (k == own) continue;
    int m = setstore.size[static_cast<std::size_t>(k)];
    // A shorter set cannot hold all n members. As n is at least 1, this also leaves m at least 1
    // for the range test.
    if (m < n) continue;
    const int* s = setstore.set(k);
    // Both lists ascending: a quick range test, then a merge.
    if (members[0] < s[0] || members[n - 1] > s[m - 1]) continue;
    // a counts the given members found so far. For {2, 3} against {1, 2, 4, 5} the 2 matches, then
    // 4 exceeds 3 and the merge stops with a = 1, so this set does not cover.
    int a = 0;
    for (int b = 0; b < m && a < n; b++)
      if (s[b] == members[a]) a++;
      else if (s[b] > members[a]) break;
    if (a == n) return 1;
  }
  return 0;
}

// No position equals -1, so no stored set is passed over.
int setstore_covered(int n, const int* members) { return setstore_coveredother(n, members, -1); }

namespace {

// Neighbourhoods of gcni: breadth-first layers to a depth.
struct Nbh {
  int g = 1;
  BookedVec<int> flag;  // per node: 1 while in the current list
  // The neighbourhood of v to depth d into list; its size.
  int build(int v, int d, std::vector<int>& list) {
    // The start node goes in first and stays at index 0; Iso relies on that when centres are
    // fixed. flag must be all 0 on entry. On a path 1-2-3-4, node 1 with depth 2 gives 1, 2, 3.
    list.clear();
    list.push_back(v);
    flag[static_cast<std::size_t>(v)] = 1;
    std::size_t begin = 0;
    for (int layer = 0; layer < d; layer++) {
      // The end is fixed before the layer is scanned, because the list grows meanwhile; nodes
      // found now are expanded in the next layer only.
      std::size_t end = list.size();
      for (std::size_t q = begin; q < end; q++) {
        int a = list[q];
        std::size_t aa = static_cast<std::size_t>(a);
        for (std::int64_t p = GD_FPO[aa]; p < GD_FPO[aa] + GD_FPN[aa]; p++) {
          int w = GD_FP[static_cast<std::size_t>(p)];
          // The flag test comes first and drops nodes already listed, including v itself and
          // repeated entries for the same neighbour.
          if (flag[static_cast<std::size_t>(w)] || !gdd_entry_isedge(p, g)) continue;
          flag[static_cast<std::size_t>(w)] = 1;
          list.push_back(w);
        }
      }
      begin = end;
    }
    // Only the listed nodes were flagged, so clearing these restores the all-zero state for the
    // next call without touching all n entries.
    for (int w : list) flag[static_cast<std::size_t>(w)] = 0;
    return static_cast<int>(list.size());
  }
};

// The adjacency of a neighbourhood (pairs of distinct members) as a matrix.
void adjacency(const std::vector<int>& list, int g, std::vector<char>& m) {
  const std::size_t s = list.size();
  // The matrix is stored row by row. Both halves are filled and the diagonal stays 0, so a row sum
  // is a member's degree inside the neighbourhood.
  m.assign(s * s, 0);
  for (std::size_t i = 0; i < s; i++)
    for (std::size_t k = 0; k < i; k++)
      if (gdd_edge(list[i], list[k], g) >= 0) m[i * s + k] = m[k * s + i] = 1;
}

long long edges_of(const std::vector<char>& m, std::size_t s) {
  long long e = 0;
  // Only the half below the diagonal is summed, so an edge counts once although the matrix holds
  // it twice.
  for (std::size_t i = 0; i < s; i++)
    for (std::size_t k = 0; k < i; k++) e += m[i * s + k];
  return e;
}

// Isomorphism of two neighbourhoods of s members (adjacency a, b): a
// mapping of the members of a onto those of b that keeps every pair's
// adjacency; with fixed centres member 0 goes to member 0.  The search
// extends a partial mapping member by member and only tries images of the
// same degree.
struct Iso {
  std::size_t s = 0;
  // Both matrices are borrowed from the caller, must be s by s, and have to outlive the search.
  const std::vector<char>* a = nullptr;
  const std::vector<char>* b = nullptr;
  // da and db are the degrees inside the two neighbourhoods; img[i] is the member of b that member
  // i of a is mapped to.
  std::vector<int> da, db, img;
  std::vector<char> taken;

  // Maps members i and up, given that 0 to i - 1 are already mapped consistently. On success img
  // holds the full mapping; on failure the entries of taken set here are cleared again.
  bool extend(std::size_t i) {
    if (i == s) return true;
    for (std::size_t c = 0; c < s; c++) {
      if (taken[c] || da[i] != db[c]) continue;
      bool ok = true;
      // Comparing with the earlier members is enough: the pair of i and a later member is checked
      // when the later one is placed.
      for (std::size_t k = 0; k < i && ok; k++)
        ok = (*a)[i * s + k] == (*b)[c * s + static_cast<std::size_t>(img[k])];
      if (!ok) continue;
      taken[c] = 1;
      img[i] = static_cast<int>(c);
      if (extend(i + 1)) return true;
      // Frees c for the next try. img[i] needs no reset, as it is overwritten before a deeper call
      // reads it.
      taken[c] = 0;
    }
    return false;
  }

  bool run(bool fixed) {
    da.assign(s, 0);
    db.assign(s, 0);
    for (std::size_t i = 0; i < s; i++)
      for (std::size_t k = 0; k < s; k++) {
        da[i] += (*a)[i * s + k];
        db[i] += (*b)[i * s + k];
      }
    // The degree sequences inside the neighbourhoods (and the centres'
    // degrees when they are fixed) must agree before any mapping can.
    std::vector<int> sa(da), sb(db);
    std::sort(sa.begin(), sa.end());
    std::sort(sb.begin(), sb.end());
    // This spares the search, which can grow exponentially. A path of four nodes has the sorted
    // degrees 1, 1, 2, 2 and a star of four 1, 1, 1, 3, so they are rejected here.
    if (sa != sb || (fixed && da[0] != db[0])) return false;
    img.assign(s, -1);
    taken.assign(s, 0);
    if (fixed) {
      // The centres are tied together up front and the search starts at member 1, whose adjacency
      // to the centre is then checked like that of any other mapped member. s is at least 1, as a
      // neighbourhood holds its own start node.
      img[0] = 0;
      taken[0] = 1;
      return extend(1);
    }
    return extend(0);
  }
};

}  // namespace

int gcni() {
  if (g_frame("Comparing neighborhoods. ", 4, 0, 1, 1, 1) != 0) return g_fail();
  // Values outside 1 to 4 are clamped, which also keeps the index into what[] valid.
  const int opt = par.opt > 4 ? 4 : par.opt < 1 ? 1 : par.opt;
  const int depth = par.n >= 1 ? par.n : 1, n = GD_NP;
  const bool per_node = par.prn == 2;
  static const char* const what[5] = {"", "check size of neighborhoods.",
                                      "check size of neighborhoods and number of edges.",
                                      "check for isomorphic neighborhoods (starting points fixed).",
                                      "check for isomorphic neighborhoods (starting points not fixed)."};
  msg_print("Option %d: %s\n", opt, what[opt]);
  msg_print("Depth of neighborhood: %d\n\n", depth);
  Nbh nb;
  nb.g = par.gn;
  // cls holds class numbers from 1, with 0 for a node not yet classed; csize, cedges and cmembers
  // are indexed by class number minus 1.
  std::vector<int> cls, csize, cedges, cmembers, nsize;
  std::vector<long long> nedges;
  if (!nb.flag.resize(static_cast<std::size_t>(n) + 1)) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  cls.assign(static_cast<std::size_t>(n), 0);
  nsize.assign(static_cast<std::size_t>(n), 0);
  nedges.assign(static_cast<std::size_t>(n), 0);
  std::vector<int> la, lb;
  std::vector<char> ma, mb;
  long long prot_records = 0;
  const bool counter = silent < 2 && n >= 50;
  for (int v = 0; v < n; v++) {
    if (counter) g_counter("Node", v + 1, true);
    int s = nb.build(v, depth, la);
    adjacency(la, nb.g, ma);
    long long e = edges_of(ma, la.size());
    nsize[static_cast<std::size_t>(v)] = s;
    nedges[static_cast<std::size_t>(v)] = e;
    if (par.prot && par.prot_fp) {
      g_int(par.prot_fp, v + 1);
      g_int(par.prot_fp, gdd_nodeid(v));
      g_int(par.prot_fp, e);
      g_int(par.prot_fp, s);
      for (int w : la) g_int(par.prot_fp, gdd_nodeid(w));
      g_end(par.prot_fp);
      prot_records++;
    }
    int found = -1;
    // The search runs over earlier nodes and stops at the first match. With option 1 and sizes 3,
    // 4, 3, nodes 0 and 1 open classes 1 and 2; node 2 matches node 0 and joins class 1.
    for (int j = 0; j < v && found < 0; j++) {
      // Besides being cheap, this guarantees that the two matrices handed to Iso have the same
      // size.
      if (nsize[static_cast<std::size_t>(j)] != s) continue;
      if (opt == 1) {
        found = j;
        break;
      }
      if (nedges[static_cast<std::size_t>(j)] != e) continue;
      if (opt == 2) {
        found = j;
        break;
      }
      // Earlier neighbourhoods are rebuilt when needed instead of being kept, which trades time
      // for memory. la and ma stay valid, because this build writes to lb and mb.
      nb.build(j, depth, lb);
      adjacency(lb, nb.g, mb);
      Iso iso;
      iso.s = la.size();
      iso.a = &ma;
      iso.b = &mb;
      if (iso.run(opt == 3)) found = j;
    }
    if (found >= 0) {
      int k = cls[static_cast<std::size_t>(found)];
      cls[static_cast<std::size_t>(v)] = k;
      cmembers[static_cast<std::size_t>(k - 1)]++;
    } else {
      csize.push_back(s);
      cedges.push_back(static_cast<int>(e));
      cmembers.push_back(1);
      cls[static_cast<std::size_t>(v)] = static_cast<int>(csize.size());
    }
  }
  if (counter) gdd_progend();
  std::FILE* fp = par.rhs_fp;
  long long records = 0;
  const int nclass = static_cast<int>(csize.size());
  // The nodes are scanned once per class, so members come out in index order. With per_node set a
  // record is one node preceded by its class data; otherwise it is a class followed by its
  // members.
  for (int k = 1; k <= nclass; k++) {
    std::size_t kk = static_cast<std::size_t>(k - 1);
    auto head = [&]() {
      g_int(fp, k);
      g_int(fp, csize[kk]);
      g_int(fp, cedges[kk]);
      g_int(fp, cmembers[kk]);
    };
    if (!per_node) head();
    for (int v = 0; v < n; v++) {
      if (cls[static_cast<std::size_t>(v)] != k) continue;
      if (per_node) head();
      g_int(fp, gdd_nodeid(v));
      if (per_node) {
        g_end(fp);
        records++;
      }
    }
    if (!per_node) {
      g_end(fp);
      records++;
    }
  }
  msg_print("Number of classes: %d\n", nclass);
  // Stays empty when no protocol file was closed, which suppresses the closing message about it.
  std::string protname;
  if (par.prot && par.prot_fp) {
    if (nv_fileclose(&par.prot_fp, par.prot_name) != 0) return g_fail();
    par.prot = 0;
    protname = par.prot_name;
  }
  int rc = g_finish(records);
  if (rc == 0 && !protname.empty()) msg_print("%lld records written to: %s\n", prot_records, protname.c_str());
  return rc;
}

namespace {

struct CompactSets {
  int g = 1, opt = 1, comp = 0;
  bool store = false;
  std::FILE* fp = nullptr;
  long long records = 0;
  int nsets = 0;
  const int* nodes = nullptr;
  int n = 0;
  std::vector<int> label;  // per position: 0 none
  // Per label, the largest value found between two members of the set; it is meaningful only for
  // labels in use.
  std::vector<double> maxint;
  // Indexed over the whole graph, while label is indexed by position in the component. It lets
  // tree edges, given as node indices, be looked up directly.
  std::vector<int> pos;    // per node index: position in the component, -1

  // Takes positions in the component, not node indices.
  double edge(int a, int b) const { return gdd_edge(nodes[a], nodes[b], g); }

  // Merges nodes along the tree edges in the order of perm. After a merge the new set is compact
  // if its largest inner value lies below the smallest edge leaving it. Returns the number of sets
  // found in this component, or -1 when one could not be stored.
  int sets(const int* e1, const int* e2, int m) {
    std::vector<double> w(static_cast<std::size_t>(m));
    std::vector<int> perm(static_cast<std::size_t>(m) + 1);
    for (int t = 0; t < m; t++) w[static_cast<std::size_t>(t)] = gdd_edge(e1[t], e2[t], g);
    sort_idx_d(m, w.data(), perm.data());
    label.assign(static_cast<std::size_t>(n), 0);
    maxint.assign(static_cast<std::size_t>(n) + 2, -1);
    int next = 0, setno = 0;
    std::vector<int> members, sorted;
    // A negative value means no edge and is ignored, so missing pairs inside a set do not count
    // against it.
    auto inner = [&](double old, double x) { return x >= 0 && x > old ? x : old; };
    for (int q = 0; q < m; q++) {
      int t = perm[static_cast<std::size_t>(q)];
      int x = pos[static_cast<std::size_t>(e1[t])], y = pos[static_cast<std::size_t>(e2[t])];
      double wt = w[static_cast<std::size_t>(t)];
      int lx = label[static_cast<std::size_t>(x)], ly = label[static_cast<std::size_t>(y)], L;
      // Two single nodes form a new set, whose only inner pair is this edge.
      if (lx == 0 && ly == 0) {
        L = ++next;
        label[static_cast<std::size_t>(x)] = label[static_cast<std::size_t>(y)] = L;
        maxint[static_cast<std::size_t>(L)] = wt;
      } else if (lx == 0 || ly == 0) {
        L = lx ? lx : ly;
        int j = lx ? y : x;
        double mx = inner(maxint[static_cast<std::size_t>(L)], wt);
        // j still has no label here, so it is compared with the old members only and not with
        // itself.
        for (int a = 0; a < n; a++)
          if (label[static_cast<std::size_t>(a)] == L) mx = inner(mx, edge(j, a));
        label[static_cast<std::size_t>(j)] = L;
        maxint[static_cast<std::size_t>(L)] = mx;
      } else {
        // Tree edges close no cycle, so lx and ly differ. Within each half the maximum is known;
        // only the pairs across the halves have to be looked at.
        L = std::max(lx, ly);
        double mx = inner(inner(maxint[static_cast<std::size_t>(lx)], maxint[static_cast<std::size_t>(ly)]), wt);
        for (int a = 0; a < n; a++) {
          if (label[static_cast<std::size_t>(a)] != lx) continue;
          for (int b = 0; b < n; b++)
            if (label[static_cast<std::size_t>(b)] == ly) mx = inner(mx, edge(a, b));
        }
        for (int a = 0; a < n; a++)
          if (label[static_cast<std::size_t>(a)] == lx || label[static_cast<std::size_t>(a)] == ly)
            label[static_cast<std::size_t>(a)] = L;
        maxint[static_cast<std::size_t>(L)] = mx;
      }
      // The smallest tree edge that leaves the set.
      double leave = std::numeric_limits<double>::max();
      bool any = false;
      // In a minimum spanning tree the smallest edge crossing from a set to the rest is a tree
      // edge, so scanning the m tree edges replaces a scan of all pairs.
      for (int u = 0; u < m; u++) {
        bool a = label[static_cast<std::size_t>(pos[static_cast<std::size_t>(e1[u])])] == L;
        bool b = label[static_cast<std::size_t>(pos[static_cast<std::size_t>(e2[u])])] == L;
        if (a != b) {
          any = true;
          leave = std::min(leave, w[static_cast<std::size_t>(u)]);
        }
      }
      // A set filling the whole component has no leaving edge and is not reported; a tie does not
      // qualify either. With AB = 1, BC = 3, AC = 4, the set {A, B} has 1 < 3 and is compact,
      // while adding C leaves no edge.
      if (!any || !(maxint[static_cast<std::size_t>(L)] < leave)) continue;
      members.clear();
      for (int a = 0; a < n; a++)
        if (label[static_cast<std::size_t>(a)] == L) members.push_back(nodes[a]);
      // The store is filled with setstore_add, which does not sort, and its cover test needs
      // ascending members.
      std::sort(members.begin(), members.end());
      // setno restarts with each component, whereas nsets runs over the whole graph.
      setno++;
      nsets++;
      if (store && setstore_add(static_cast<int>(members.size()), members.data()) != 0) return -1;
      const int s = static_cast<int>(members.size());
      auto head = [&]() {
        g_int(fp, comp);
        g_int(fp, setno);
        g_int(fp, s);
        g_val(fp, maxint[static_cast<std::size_t>(L)]);
        g_val(fp, leave);
      };
      if (opt == 1) {
        head();
        for (int v : members) g_int(fp, gdd_nodeid(v));
        g_end(fp);
        records++;
      } else {
        for (int v : members) {
          head();
          g_int(fp, gdd_nodeid(v));
          g_end(fp);
          records++;
        }
      }
    }
    return setno;
  }

  // The contracted graph of the component: the maximal compact sets (those
  // stored since first, not covered by another) become their first member.
  long long contract(std::FILE* df, int first) {
    std::vector<int> setof(static_cast<std::size_t>(n), -1);
    std::vector<char> keep(static_cast<std::size_t>(n), 1);
    // Sets of earlier components are still in the store, so the scan begins at this component's
    // first one.
    for (int k = first; k < setstore.count(); k++) {
      int sz = setstore.size[static_cast<std::size_t>(k)];
      const int* s = setstore.set(k);
      // Compact sets are nested or disjoint, so the ones left after this test do not overlap and a
      // node gets at most one set.
      if (setstore_coveredother(sz, s, k)) continue;
      for (int q = 0; q < sz; q++) {
        int p = pos[static_cast<std::size_t>(s[q])];
        setof[static_cast<std::size_t>(p)] = k;
        // The members are ascending, so the one kept is the lowest node index of the set.
        if (q > 0) keep[static_cast<std::size_t>(p)] = 0;
      }
    }
    auto size_of = [&](int p) {
      int k = setof[static_cast<std::size_t>(p)];
      return k < 0 ? 1 : setstore.size[static_cast<std::size_t>(k)];
    };
    // The value between two contracted nodes is the smallest edge between their members, or -1 if
    // there is none.
    auto link = [&](int a, int b) {
      int ka = setof[static_cast<std::size_t>(a)], kb = setof[static_cast<std::size_t>(b)];
      if (ka < 0 && kb < 0) return edge(a, b);
      std::vector<int> A, B;
      if (ka < 0) A.push_back(nodes[a]);
      else A.assign(setstore.set(ka), setstore.set(ka) + setstore.size[static_cast<std::size_t>(ka)]);
      if (kb < 0) B.push_back(nodes[b]);
      else B.assign(setstore.set(kb), setstore.set(kb) + setstore.size[static_cast<std::size_t>(kb)]);
      double best = -1;
      for (int x : A)
        for (int y : B) {
          double v = gdd_edge(x, y, g);
          if (v >= 0 && (best < 0 || v < best)) best = v;
        }
      return best;
    };
    long long recs = 0;
    for (int a = 0; a < n; a++) {
      if (!keep[static_cast<std::size_t>(a)]) continue;
      // Pairs are written whether or not an edge joins them. Five nodes with one maximal set of
      // three shrink to three nodes and give three records.
      for (int b = a + 1; b < n; b++) {
        if (!keep[static_cast<std::size_t>(b)]) continue;
        g_int(df, nodes[a] + 1);
        g_int(df, nodes[b] + 1);
        g_int(df, gdd_nodeid(nodes[a]));
        g_int(df, gdd_nodeid(nodes[b]));
        g_int(df, size_of(a));
        g_int(df, size_of(b));
        g_val(df, link(a, b));
        g_end(df);
        recs++;
      }
    }
    return recs;
  }
};

}  // namespace

int gcset() {
  if (g_frame("Compact sets. ", 5, 0, 0, 1, 2) != 0) return g_fail();
  const bool prim = par.alg == 2;
  msg_print("MST algorithm: %s\n", prim ? "Prim." : "Kruskal.");
  GraphStack st;
  if (!st.alloc() || wk_i1_alloc(GD_NP > 0 ? GD_NP : 1) != 0 || wk_i2_alloc(GD_NP > 0 ? GD_NP : 1) != 0 ||
      wk_i3_alloc(GD_NP > 0 ? GD_NP : 1) != 0 || wk_i4_alloc(GD_NP > 0 ? GD_NP : 1) != 0)
    return g_fail();
  int* mark = wk_i1.data();
  int* comp = wk_i2.data();
  int* e1 = wk_i3.data();
  int* e2 = wk_i4.data();
  CompactSets cs;
  cs.g = par.gn;
  cs.opt = par.opt >= 2 ? 2 : 1;
  cs.fp = par.rhs_fp;
  cs.store = par.df && par.df_fp;
  cs.pos.assign(static_cast<std::size_t>(GD_NP), -1);
  // A tree edge yields at most one set and a tree has fewer edges than nodes, so the node count is
  // enough capacity.
  setstore_alloc(GD_NP > 0 ? GD_NP : 1);
  const bool counter = silent < 2 && GD_NP > 500;
  int k = 0, isolated = 0, rc = 0;
  long long dfrec = 0;
  std::vector<int> work;
  for (int start = 0; start < GD_NP && rc == 0; start++) {
    // gcon_search marks the nodes it reaches, so a nonzero mark means the node belongs to a
    // component already handled.
    if (mark[start] != 0) continue;
    k++;
    g_counter("Component", k, counter);
    int n = gcon_search(start, cs.g, false, k, mark, comp, st);
    // A single node has no tree edge and hence no set, but it still uses up a component number.
    if (n == 1) {
      isolated++;
      continue;
    }
    for (int q = 0; q < n; q++) cs.pos[static_cast<std::size_t>(comp[q])] = q;
    // Prim marks the nodes it takes: it works on a copy of the node list.
    work.assign(comp, comp + n);
    int m = prim ? gmst_prim(cs.g, n, work.data(), e1, e2, 0)
                 : gmst_kruskal(cs.g, GD_TYP, n, comp, e1, e2, 0);
    if (m == 0) msg_print("ERROR: gmst.\n");
    if (m <= 0) {
      rc = -1;
      break;
    }
    cs.comp = k;
    cs.nodes = comp;
    cs.n = n;
    int first = setstore.count();
    if (cs.sets(e1, e2, m) < 0) {
      rc = -1;
      break;
    }
    if (cs.store) dfrec += cs.contract(par.df_fp, first);
    // Only the entries of this component are reset, which keeps the cost down to its size.
    for (int q = 0; q < n; q++) cs.pos[static_cast<std::size_t>(comp[q])] = -1;
  }
  // Runs on success and failure alike, before the result is tested.
  gmst_free();
  setstore_alloc(0);
  if (counter) gdd_progend();
  if (rc != 0) return g_fail();
  msg_print("\nNumber of components: %d", k);
  if (isolated > 0) msg_print(" [includes %d isolated nodes]", isolated);
  msg_print("\nNumber of compact sets: %d\n", cs.nsets);
  std::string dfname;
  if (cs.store) {
    if (nv_fileclose(&par.df_fp, par.df_name) != 0) return g_fail();
    par.df = 0;
    if (dfrec > 0) dfname = par.df_name;
  }
  rc = g_finish(cs.records);
  if (rc == 0 && !dfname.empty()) msg_print("%lld records written to: %s\n", dfrec, dfname.c_str());
  return rc;
}
