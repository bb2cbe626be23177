// Independent node sets (giset): a large set of pairwise non-adjacent nodes
// of an undirected graph, or with cg=1 a large clique (an independent set
// of the complementary graph), by a greedy randomized adaptive search: many
// randomized greedy constructions, each improved by (1,2)-exchanges,
// optionally started from fixed tuples of independent nodes.
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "data/nvar.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "graph/gheap.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

namespace {

struct ISet {
  int n = 0, g = 1, minsize = 0;
  double alpha = 0.1, beta = 0.1;
  std::int64_t seed = 270001;
  bool trace = false;
  std::FILE* df = nullptr;
  long long m = 0;
  // The working graph: degrees, the n x n adjacency bytes and ascending
  // adjacency lists (node v's at list[lo[v] ... lo[v+1]-1]).
  std::vector<int> deg;
  BookedVec<unsigned char> adj;
  std::vector<std::int64_t> lo;
  std::vector<int> list;
  // The residual graph of the current tuple: residual node p (0-based) is
  // node node[p]; rpos[v] the residual position of node v or -1.
  std::vector<int> node, rpos, rdeg, rdeg0;
  std::vector<std::int64_t> rlo;
  std::vector<int> rlist;
  // Scratch of the constructions and the exchanges.
  std::vector<char> used, member;
  std::vector<int> cnt, cand, freelist, set, best, rbest;
  int tuple = 0, tsize = 0, performed = 0, bestiter = 0, besttuple = 0;
  std::vector<int> tnodes, line;

  bool edge(int a, int b) const {
    return adj[static_cast<std::size_t>(a) * static_cast<std::size_t>(n) + static_cast<std::size_t>(b)] != 0;
  }

  // The degrees, matrix and lists of the selected graph or its complement;
  // false when the memory cannot be had.
  bool giset_graph(bool complement) {
    const std::size_t N = static_cast<std::size_t>(n);
    if (!adj.resize(N * N)) return false;
    deg.assign(N, 0);
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++) {
        bool e = gdd_edge(i, j, g) >= 0 || gdd_edge(j, i, g) >= 0;
        if (e == complement) continue;
        adj[static_cast<std::size_t>(i) * N + static_cast<std::size_t>(j)] = 1;
        adj[static_cast<std::size_t>(j) * N + static_cast<std::size_t>(i)] = 1;
        deg[static_cast<std::size_t>(i)]++;
        deg[static_cast<std::size_t>(j)]++;
        m++;
      }
    lo.assign(N + 1, 0);
    for (std::size_t i = 0; i < N; i++) lo[i + 1] = lo[i] + deg[i];
    list.resize(static_cast<std::size_t>(lo[N]));
    for (int i = 0; i < n; i++) {
      std::int64_t p = lo[static_cast<std::size_t>(i)];
      for (int j = 0; j < n; j++)
        if (j != i && edge(i, j)) list[static_cast<std::size_t>(p++)] = j;
    }
    return true;
  }

  // 1 when v is neither in the tuple nor adjacent to it.
  bool isfree(const std::vector<int>& t, int v) const {
    for (int u : t)
      if (u == v || edge(u, v)) return false;
    return true;
  }
  int freecount(const std::vector<int>& t) const {
    int f = 0;
    for (int v = 0; v < n; v++) f += isfree(t, v);
    return f;
  }

  // The tuples of dimension d by look-ahead: independent d-subsets of the
  // min(50, n) nodes of smallest degree, the one with most free nodes
  // first, then those within beta of the range of free counts.
  void giset_tuples(int d, std::vector<std::vector<int>>& tuples) {
    Heap h;
    for (int v = 0; v < n; v++) heap_insert(h, deg[static_cast<std::size_t>(v)], v);
    const int nc = std::min(50, n);
    std::vector<int> cands;
    std::int64_t k;
    std::int64_t v;
    while (static_cast<int>(cands.size()) < nc && heap_pop(h, &k, &v)) cands.push_back(static_cast<int>(v));
    std::vector<std::vector<int>> stored;
    Heap th;
    int fmin = n;
    std::vector<int> c(static_cast<std::size_t>(d));
    for (int i = 0; i < d; i++) c[static_cast<std::size_t>(i)] = i;
    std::vector<int> t(static_cast<std::size_t>(d));
    while (static_cast<int>(stored.size()) < n) {
      bool indep = true;
      for (int i = 0; i < d && indep; i++) {
        t[static_cast<std::size_t>(i)] = cands[static_cast<std::size_t>(c[static_cast<std::size_t>(i)])];
        for (int j = 0; j < i; j++)
          if (edge(t[static_cast<std::size_t>(i)], t[static_cast<std::size_t>(j)])) indep = false;
      }
      if (indep) {
        int f = freecount(t);
        heap_insert(th, -f, static_cast<int>(stored.size()));
        stored.push_back(t);
        fmin = std::min(fmin, f);
      }
      // The next d-subset in lexicographic order.
      int i = d - 1;
      while (i >= 0 && c[static_cast<std::size_t>(i)] == nc - d + i) i--;
      if (i < 0) break;
      c[static_cast<std::size_t>(i)]++;
      for (int j = i + 1; j < d; j++) c[static_cast<std::size_t>(j)] = c[static_cast<std::size_t>(j) - 1] + 1;
    }
    if (!heap_pop(th, &k, &v)) return;
    const std::int64_t fmax = -k;
    const std::int64_t thr = static_cast<std::int64_t>((static_cast<double>(fmax - fmin)) * beta + fmin);
    tuples.push_back(stored[static_cast<std::size_t>(v)]);
    while (static_cast<int>(tuples.size()) < n && heap_pop(th, &k, &v) && -k >= thr)
      tuples.push_back(stored[static_cast<std::size_t>(v)]);
  }

  // The residual graph of the tuple t.
  void giset_residual(const std::vector<int>& t) {
    node.clear();
    rpos.assign(static_cast<std::size_t>(n), -1);
    for (int v = 0; v < n; v++) {
      if (isfree(t, v)) {
        rpos[static_cast<std::size_t>(v)] = static_cast<int>(node.size());
        node.push_back(v);
      }
    }
    const std::size_t r = node.size();
    rlo.assign(r + 1, 0);
    rlist.clear();
    rdeg0.assign(r, 0);
    for (std::size_t p = 0; p < r; p++) {
      int v = node[p];
      for (std::int64_t q = lo[static_cast<std::size_t>(v)]; q < lo[static_cast<std::size_t>(v) + 1]; q++) {
        int w = rpos[static_cast<std::size_t>(list[static_cast<std::size_t>(q)])];
        if (w >= 0) rlist.push_back(w);
      }
      rlo[p + 1] = static_cast<std::int64_t>(rlist.size());
      rdeg0[p] = static_cast<int>(rlo[p + 1] - rlo[p]);
    }
  }

  bool redge(int a, int b) const { return edge(node[static_cast<std::size_t>(a)], node[static_cast<std::size_t>(b)]); }

  // One randomized greedy construction over the residual graph into set.
  void giset_construct() {
    const int r = static_cast<int>(node.size());
    set.clear();
    used.assign(static_cast<std::size_t>(r), 0);
    rdeg = rdeg0;
    // The free nodes ascending, compacted before every choice.
    freelist.resize(static_cast<std::size_t>(r));
    for (int p = 0; p < r; p++) freelist[static_cast<std::size_t>(p)] = p;
    int nfree = r;
    while (nfree > 0) {
      std::size_t kept = 0;
      for (int p : freelist)
        if (!used[static_cast<std::size_t>(p)]) freelist[kept++] = p;
      freelist.resize(kept);
      int dlo = -1, dhi = -1;
      for (int p : freelist) {
        int dd = rdeg[static_cast<std::size_t>(p)];
        if (dlo < 0 || dd < dlo) dlo = dd;
        if (dd > dhi) dhi = dd;
      }
      const int lim = static_cast<int>(static_cast<double>(dhi - dlo) * alpha + dlo);
      cand.clear();
      for (int p : freelist)
        if (rdeg[static_cast<std::size_t>(p)] <= lim) cand.push_back(p);
      int v = cand[static_cast<std::size_t>(rn_pick(&seed, static_cast<std::int64_t>(cand.size())))];
      set.push_back(v);
      used[static_cast<std::size_t>(v)] = 1;
      nfree--;
      for (std::int64_t q = rlo[static_cast<std::size_t>(v)]; q < rlo[static_cast<std::size_t>(v) + 1]; q++) {
        int w = rlist[static_cast<std::size_t>(q)];
        if (used[static_cast<std::size_t>(w)]) continue;
        used[static_cast<std::size_t>(w)] = 1;
        nfree--;
        for (std::int64_t s = rlo[static_cast<std::size_t>(w)]; s < rlo[static_cast<std::size_t>(w) + 1]; s++)
          rdeg[static_cast<std::size_t>(rlist[static_cast<std::size_t>(s)])]--;
      }
    }
  }

  // (1,2)-exchanges on s: a member is replaced by two non-adjacent nodes
  // that no other member touches, until no member can be exchanged.
  void giset_swap12(std::vector<int>& s) {
    const int r = static_cast<int>(node.size());
    member.assign(static_cast<std::size_t>(r), 0);
    cnt.assign(static_cast<std::size_t>(r), 0);
    auto add = [&](int v, int by) {
      member[static_cast<std::size_t>(v)] = static_cast<char>(by > 0);
      for (std::int64_t q = rlo[static_cast<std::size_t>(v)]; q < rlo[static_cast<std::size_t>(v) + 1]; q++)
        cnt[static_cast<std::size_t>(rlist[static_cast<std::size_t>(q)])] += by;
    };
    for (int v : s) add(v, 1);
    bool again = true;
    while (again) {
      again = false;
      // When every non-member touches a member, the candidates of v are
      // its neighbours that touch no other member (the list is ascending).
      bool anyzero = false;
      for (int u = 0; u < r && !anyzero; u++)
        anyzero = !member[static_cast<std::size_t>(u)] && cnt[static_cast<std::size_t>(u)] == 0;
      for (std::size_t k = 0; k < s.size() && !again; k++) {
        const int v = s[k];
        cand.clear();
        if (anyzero) {
          for (int u = 0; u < r; u++) {
            if (u == v || member[static_cast<std::size_t>(u)]) continue;
            if (cnt[static_cast<std::size_t>(u)] - (redge(u, v) ? 1 : 0) == 0) cand.push_back(u);
          }
        } else {
          for (std::int64_t q = rlo[static_cast<std::size_t>(v)]; q < rlo[static_cast<std::size_t>(v) + 1]; q++) {
            int u = rlist[static_cast<std::size_t>(q)];
            if (!member[static_cast<std::size_t>(u)] && cnt[static_cast<std::size_t>(u)] == 1) cand.push_back(u);
          }
        }
        if (cand.size() < 2) continue;
        for (std::size_t a = 0; a < cand.size() && !again; a++)
          for (std::size_t b = a + 1; b < cand.size(); b++)
            if (!redge(cand[a], cand[b])) {
              add(v, -1);
              s[k] = cand[a];
              s.push_back(cand[b]);
              add(cand[a], 1);
              add(cand[b], 1);
              again = true;
              break;
            }
      }
    }
  }

  void giset_trace(int iter, int size) {
    if (trace) std::fprintf(stderr, "%5d  %9d %6d %6d\n", tuple, iter, size + tsize, static_cast<int>(rbest.size()) + tsize);
  }

  // One line of df=: the node positions of the residual set s with the
  // tuple's nodes, ascending.
  void giset_dfwrite(const std::vector<int>& s, bool residual) {
    line.clear();
    for (int p : s) line.push_back(residual ? node[static_cast<std::size_t>(p)] : p);
    if (residual) line.insert(line.end(), tnodes.begin(), tnodes.end());
    std::sort(line.begin(), line.end());
    for (int v : line) g_int(df, v + 1);
    g_end(df);
  }

  // A new residual best: true when the search of this tuple ends here.
  bool reached() {
    if (static_cast<int>(rbest.size()) + tsize < minsize) return false;
    if (df == nullptr) return true;
    giset_dfwrite(rbest, true);
    return false;
  }

  // I constructions with their exchanges on the current residual graph.
  void giset_iterate(int iters) {
    rbest.clear();
    int rbestiter = 0;
    long long avg = 0;
    performed = 0;
    for (int i = 1; i <= iters; i++) {
      performed = i;
      giset_construct();
      const int size = static_cast<int>(set.size());
      bool stop = false;
      if (size > static_cast<int>(rbest.size())) {
        rbest = set;
        rbestiter = i;
        stop = reached();
      }
      giset_trace(i, size);
      if (stop) break;
      avg = ((i - 1) * avg + size) / i;
      if (size >= avg) {
        giset_swap12(set);
        if (set.size() > rbest.size()) {
          rbest = set;
          rbestiter = i;
          if (reached()) break;
        }
      }
    }
    iterfound = rbestiter;
  }
  int iterfound = 0;

  bool run(int d, int mxit) {
    std::vector<std::vector<int>> tuples;
    if (d > 0) giset_tuples(d, tuples);
    if (tuples.empty()) tuples.emplace_back();
    const int ntup = static_cast<int>(tuples.size());
    // Every kept tuple gets at least one iteration.
    const int iters = std::max(1, mxit / ntup);
    if (trace) std::fprintf(stderr, "Tuple  Iteration   Size   Best\n");
    for (int t = 0; t < ntup; t++) {
      tuple = t + 1;
      tnodes = tuples[static_cast<std::size_t>(t)];
      tsize = static_cast<int>(tnodes.size());
      giset_residual(tnodes);
      giset_iterate(iters);
      if (static_cast<int>(rbest.size()) + tsize > static_cast<int>(best.size())) {
        best.clear();
        for (int p : rbest) best.push_back(node[static_cast<std::size_t>(p)]);
        best.insert(best.end(), tnodes.begin(), tnodes.end());
        besttuple = tuple;
        bestiter = iterfound;
        if (static_cast<int>(best.size()) >= minsize) {
          if (df == nullptr) break;
          giset_dfwrite(best, false);
        }
      }
    }
    // The members ascending, through the heap.
    Heap h;
    for (int v : best) heap_insert(h, v, v);
    best.clear();
    std::int64_t k;
    std::int64_t v;
    while (heap_pop(h, &k, &v)) best.push_back(static_cast<int>(v));
    return true;
  }
};

}  // namespace

int giset() {
  min_settings.mxit_set = 0;
  if (g_frame("Independent node sets. ", 5, 0, 0, 1, 0) != 0) return g_fail();
  ISet is;
  is.n = GD_NP;
  is.g = par.gn;
  const int n = is.n;
  const int mxit = min_settings.mxit_set && min_settings.mxit >= 1 ? min_settings.mxit : 100;
  if (par.idf > 0 && par.idf <= 1) is.alpha = par.idf;
  if (par.idf2 > 0 && par.idf2 <= 1) is.beta = par.idf2;
  if (par.seed > 0 && par.seed < mach_maxint) is.seed = par.seed;
  int d = par.dim;
  if (d < 0 || d >= n) d = 0;
  is.minsize = par.min_par < 1 || par.min_par > n ? n : par.min_par;
  is.trace = silent < 0;
  if (par.df && par.df_fp) is.df = par.df_fp;
  const bool cg = par.cg == 1;
  try {
    if (!is.giset_graph(cg)) throw std::bad_alloc();
    if (cg) msg_print("Using complementary graph with %lld edges (%lld).\n", is.m, is.m);
    msg_print("Max number of iterations: %d (alpha %lg, beta %lg)\n", mxit, is.alpha, is.beta);
    msg_print("Seed of random number generator: %lld\n", static_cast<long long>(is.seed));
    msg_print("Dimension of tuple vector: %d\n", d);
    if (is.minsize < n) msg_print("Requested minimal size: %d\n", is.minsize);
    msg_print("\n");
    is.run(d, mxit);
  } catch (const std::bad_alloc&) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  msg_print("Number of iterations performed: %d\n", is.performed);
  msg_print("Found maximal independent set with %d elements in iteration %d.\n",
            static_cast<int>(is.best.size()), is.bestiter);
  msg_print("Found on tuple: %d\n", is.besttuple);
  const std::vector<int>& b = is.best;
  bool bad = false;
  for (std::size_t i = 0; i < b.size() && !bad; i++)
    for (std::size_t j = i + 1; j < b.size(); j++)
      if (is.edge(b[i], b[j])) {
        msg_print("Check failed (in=%d,jn=%d).\n", gdd_nodeid(b[i]), gdd_nodeid(b[j]));
        bad = true;
        break;
      }
  std::FILE* fp = par.rhs_fp;
  for (std::size_t k = 0; k < b.size(); k++) {
    g_int(fp, static_cast<long long>(k) + 1);
    g_int(fp, b[k] + 1);
    g_int(fp, gdd_nodeid(b[k]));
    g_end(fp);
  }
  if (is.df != nullptr) {
    if (nv_fileclose(&par.df_fp, par.df_name) != 0) return g_fail();
    par.df = 0;
  }
  return g_finish(static_cast<long long>(b.size()));
}
