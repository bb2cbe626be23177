// Generalized cliques (ggcliq) of an undirected edge-list graph for a
// largest path length L: n-cliques (maximal sets whose members are within
// L of each other in the whole graph), n-clans (n-cliques whose members are
// within L inside the set) and n-clubs (sets within L inside themselves,
// found by removing members from the stored sets).  Candidate sets are
// grown node by node (agglomerative) or cut from the ball of radius L
// around a node (enumerative) and kept in the set store.
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "graph/gsearch.h"
#include "graph/gsets.h"
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace {

struct GClique {
  int n = 0, g = 1, minsize = 3, opt = 1;
  double L = 1;
  std::FILE* fp = nullptr;
  long long records = 0;
  std::vector<double> dist;
  std::vector<int> state;
  std::vector<char> inset;
  std::vector<int> sorted;

  bool within(int v) const { return dist[static_cast<std::size_t>(v)] < mach_xmax; }

  // Bounded distances from v in the whole graph, or inside the set s.
  void gg_dist(int v) { gsp_pape(v, n, g, dist.data(), state.data(), L, nullptr); }
  void gg_dist_in(int v, const std::vector<int>& s) {
    gg_inset(s, 1);
    gsp_pape(v, n, g, dist.data(), state.data(), L, inset.data());
    gg_inset(s, 0);
  }
  void gg_inset(const std::vector<int>& s, char flag) {
    for (int v : s) inset[static_cast<std::size_t>(v)] = flag;
  }

  // Every member of s within L of v in the whole graph.
  bool gg_within(int v, const std::vector<int>& s) {
    gg_dist(v);
    for (int u : s)
      if (!within(u)) return false;
    return true;
  }
  // Every pair of s within L: inside s (clan) or in the whole graph.
  bool gg_clan(const std::vector<int>& s) {
    for (std::size_t k = 0; k + 1 < s.size(); k++) {
      gg_dist_in(s[k], s);
      for (std::size_t q = k + 1; q < s.size(); q++)
        if (!within(s[q])) return false;
    }
    return true;
  }
  bool gg_close(const std::vector<int>& s) {
    for (std::size_t k = 0; k + 1 < s.size(); k++) {
      gg_dist(s[k]);
      for (std::size_t q = k + 1; q < s.size(); q++)
        if (!within(s[q])) return false;
    }
    return true;
  }

  // Stores s sorted unless a stored set covers it; -1 when the store is full.
  int store(const std::vector<int>& s, bool* added) {
    sorted = s;
    std::sort(sorted.begin(), sorted.end());
    *added = false;
    if (setstore_covered(static_cast<int>(sorted.size()), sorted.data())) return 0;
    *added = true;
    return setstore_add(static_cast<int>(sorted.size()), sorted.data());
  }

  void gg_write(const std::vector<int>& s) {
    g_int(fp, ++records);
    g_int(fp, static_cast<long long>(s.size()));
    for (int v : s) g_int(fp, gdd_nodeid(v));
    g_end(fp);
  }

  // The agglomerative search from start a, with its own stack of levels:
  // the set grows by nodes within L of every member; a set that no level
  // can extend is stored.  Every member of a set with a lies within L of a,
  // so the candidates are the nodes of that ball, in index order (members
  // need not be joined by edges inside the set).  0, or -1 when the store
  // is full.
  struct Level {
    std::size_t pos = 0;
    long long count = 0;
    bool earlier = false;  // a node below the start fits: not maximal
    std::vector<int> marked;
  };
  std::vector<int> mark, ball, ballpos;
  // Which nodes of the ball are within L of each other, a bit per pair,
  // found once per start (one bounded search per node of the ball) when the
  // ball is not too large; else each test runs its own search.
  std::vector<std::uint64_t> near;
  bool bnear = false;
  static constexpr std::size_t kNearMax = 8192;
  bool near_bit(std::size_t i, std::size_t j) const {
    const std::size_t b = i * ball.size() + j;
    return (near[b / 64] >> (b % 64)) & 1;
  }
  // w within L of every member of set (whose first member is the start).
  bool fits(int w, const std::vector<int>& set) {
    if (!bnear) return gg_within(w, set);
    const std::size_t pw = static_cast<std::size_t>(ballpos[static_cast<std::size_t>(w)]);
    for (std::size_t k = 1; k < set.size(); k++)
      if (!near_bit(pw, static_cast<std::size_t>(ballpos[static_cast<std::size_t>(set[k])]))) return false;
    return true;
  }
  int gg_agglo(int a) {
    gg_dist(a);
    ball.clear();
    for (int v = 0; v < n; v++)
      if (v != a && within(v)) ball.push_back(v);
    const std::size_t nb = ball.size();
    bnear = nb <= kNearMax;
    if (bnear) {
      if (ballpos.size() != static_cast<std::size_t>(n)) ballpos.assign(static_cast<std::size_t>(n), -1);
      for (std::size_t i = 0; i < nb; i++) ballpos[static_cast<std::size_t>(ball[i])] = static_cast<int>(i);
      near.assign((nb * nb + 63) / 64, 0);
      for (std::size_t i = 0; i < nb; i++) {
        gg_dist(ball[i]);
        for (std::size_t j = 0; j < nb; j++)
          if (within(ball[j])) {
            const std::size_t b = i * nb + j;
            near[b / 64] |= std::uint64_t{1} << (b % 64);
          }
      }
    }
    std::vector<int> set(1, a);
    std::vector<Level> st(1);
    mark[static_cast<std::size_t>(a)] = 1;
    long long result = 0;
    bool returned = false;  // a deeper level has just ended with result
    while (!st.empty()) {
      Level& lv = st.back();
      const int depth = static_cast<int>(st.size());
      if (returned) {
        returned = false;
        if (result == 0 && static_cast<int>(set.size()) >= minsize) {
          bool added;
          if (store(set, &added) != 0) return -1;
        }
        set.pop_back();
        lv.count++;
      }
      // The next candidate of this level.
      int found = -1;
      while (found < 0 && lv.pos < ball.size()) {
        const int w = ball[lv.pos++];
        if (mark[static_cast<std::size_t>(w)] != 0) continue;
        mark[static_cast<std::size_t>(w)] = depth;
        lv.marked.push_back(w);
        if (!fits(w, set)) continue;
        // The sets with a node below the start belong to that node's own
        // search; the set here is then not maximal, but the other nodes of
        // the level may still extend it to sets of this start.
        if (w < a) {
          lv.earlier = true;
          continue;
        }
        found = w;
      }
      if (found >= 0) {
        set.push_back(found);
        st.emplace_back();
        continue;
      }
      for (int v : lv.marked) mark[static_cast<std::size_t>(v)] = 0;
      result = lv.count + (lv.earlier ? 1 : 0);
      st.pop_back();
      returned = true;
    }
    mark[static_cast<std::size_t>(a)] = 0;
    if (bnear)
      for (int v : ball) ballpos[static_cast<std::size_t>(v)] = -1;
    return 0;
  }

  // The enumerative search from a: the ball of radius L less the nodes of
  // combinations of conflicting positions.  0, or -1 when the store is full.
  std::vector<char> flagged;
  int gg_enum(int a) {
    out_direct("in=%d\n", a);
    gg_dist(a);
    std::vector<int> ball;
    for (int v = 0; v < n; v++)
      if (within(v)) {
        ball.push_back(v);
        if (dist[static_cast<std::size_t>(v)] <= L / 2) flagged[static_cast<std::size_t>(v)] = 1;
      }
    const int nb = static_cast<int>(ball.size());
    if (nb < minsize) return 0;
    out_direct("n=%d AcN: ", nb);
    for (int v : ball) out_direct("%d ", v);
    out_direct("\n");
    const std::vector<int> conf = conflicts(ball, false);
    const int ne = static_cast<int>(conf.size());
    out_direct("ne=%d AcI: ", ne);
    for (int p : conf) out_direct("%d ", p);
    out_direct("\n");
    bool added;
    if (ne == 0) return store(ball, &added);
    out_direct("n=%d ne=%d\n", nb, ne);
    const int mmax = std::min(ne, nb - minsize);
    out_direct("mm=%d\n", mmax);
    std::vector<char> excl(static_cast<std::size_t>(ne), 0);
    std::vector<int> comb, check;
    std::vector<char> drop(ball.size());
    for (int m = 1; m <= mmax; m++) {
      comb.assign(static_cast<std::size_t>(m), 0);
      for (int k = 0; k < m; k++) comb[static_cast<std::size_t>(k)] = k;
      fresh = true;
      for (;;) {
        int r = gg_nextcomb(comb, ne, excl);
        if (r == 0) break;
        out_direct("fnd : ");
        for (char e : excl) out_direct("%d ", e);
        out_direct("\nm=%d r=%2d : ", m, r);
        for (int k : comb) out_direct("%d ", conf[static_cast<std::size_t>(k)]);
        out_direct("\n");
        std::fill(drop.begin(), drop.end(), 0);
        for (int k : comb) drop[static_cast<std::size_t>(conf[static_cast<std::size_t>(k)])] = 1;
        check.clear();
        for (int p = 0; p < nb; p++)
          if (!drop[static_cast<std::size_t>(p)]) check.push_back(ball[static_cast<std::size_t>(p)]);
        out_direct("check nodes : ");
        for (int v : check) out_direct("%d ", v);
        out_direct("\n");
        if (!gg_close(check)) continue;
        out_direct("FOUND: ");
        for (int v : check) out_direct("%d ", v);
        out_direct("\n");
        for (int k : comb) excl[static_cast<std::size_t>(k)] = 1;
        if (store(check, &added) != 0) return -1;
        if (added) out_direct("added\n");
      }
    }
    return 0;
  }

  // The first combination without an excluded position from comb on
  // (after comb once fresh is false), in lexicographic order: 1, or 0 when
  // none is left.
  bool fresh = true;
  int gg_nextcomb(std::vector<int>& comb, int ne, const std::vector<char>& excl) {
    const int m = static_cast<int>(comb.size());
    auto advance = [&]() {
      int i = m - 1;
      while (i >= 0 && comb[static_cast<std::size_t>(i)] == ne - m + i) i--;
      if (i < 0) return false;
      comb[static_cast<std::size_t>(i)]++;
      for (int j = i + 1; j < m; j++) comb[static_cast<std::size_t>(j)] = comb[static_cast<std::size_t>(j) - 1] + 1;
      return true;
    };
    if (!fresh && !advance()) return 0;
    fresh = false;
    for (;;) {
      bool ok = true;
      for (int k : comb)
        if (excl[static_cast<std::size_t>(k)]) ok = false;
      if (ok) return 1;
      if (!advance()) return 0;
    }
  }

  // The conflicting positions of s: both positions of every pair not
  // within L (inside s, or in the whole graph), each listed once.
  std::vector<int> conflicts(const std::vector<int>& s, bool inside) {
    std::vector<int> conf;
    std::vector<char> isconf(s.size(), 0);
    for (std::size_t i = 1; i < s.size(); i++) {
      if (inside) gg_dist_in(s[i], s);
      else gg_dist(s[i]);
      for (std::size_t j = 0; j < i; j++) {
        if (within(s[j])) continue;
        for (std::size_t p : {i, j})
          if (!isconf[p]) {
            isconf[p] = 1;
            conf.push_back(static_cast<int>(p));
          }
      }
    }
    return conf;
  }

  // The n-clubs of one stored set.
  void gg_club(const std::vector<int>& s) {
    if (s.size() <= 4) {
      if (gg_clan(s)) gg_write(s);
      return;
    }
    const std::vector<int> conf = conflicts(s, true);
    const int ne = static_cast<int>(conf.size());
    if (ne == 0) {
      gg_write(s);
      return;
    }
    std::vector<int> R(1, 0), rest;
    std::vector<char> drop(s.size());
    auto advance = [&]() {
      while (!R.empty()) {
        R.back()++;
        if (R.back() < ne) return;
        R.pop_back();
      }
    };
    while (!R.empty()) {
      out_direct("m=%d : ", static_cast<int>(R.size()));
      for (int k : R) out_direct("%d ", conf[static_cast<std::size_t>(k)]);
      out_direct("\n");
      std::fill(drop.begin(), drop.end(), 0);
      for (int k : R) drop[static_cast<std::size_t>(conf[static_cast<std::size_t>(k)])] = 1;
      rest.clear();
      for (std::size_t p = 0; p < s.size(); p++)
        if (!drop[p]) rest.push_back(s[p]);
      if (static_cast<int>(rest.size()) >= minsize && gg_clan(rest)) {
        gg_write(rest);
        advance();
      } else if (R.back() + 1 < ne) {
        R.push_back(R.back() + 1);
      } else {
        advance();
      }
    }
  }
};

}  // namespace

int ggcliq() {
  if (cmd_echo(0) != 0) return g_fail();
  msg_print("Generalized cliques. ");
  mem_print();
  if (par_parse(cmdbuf + 6, RHS_OUTFILE, 1) != 0) return g_fail();
  if (gdd_select(par.gn, 0) != 0 || gdd_require(1, 1, 0) != 0) return g_fail();
  GClique gc;
  gc.n = GD_NP;
  gc.g = par.gn;
  gc.fp = par.rhs_fp;
  gc.opt = par.opt == 1 || par.opt == 2 ? par.opt : 3;
  gc.L = par.sc_set && par.sc >= 0 ? par.sc : 1;
  gc.minsize = par.min_par < 3 ? 3 : par.min_par;
  const bool enumerative = par.alg == 2;
  const int capacity = par.max_par < 1 ? 1000 : par.max_par;
  static const char* const optname[] = {"", "Option 1: cliques (", "Option 2: clans (", "Option 3: clubs ("};
  msg_print("%smax path length: %lg, min size: %d).\n", optname[gc.opt], gc.L, gc.minsize);
  msg_print("Algorithm: %s\n", enumerative ? "enumerative." : "agglomerative.");
  const std::size_t N = static_cast<std::size_t>(gc.n) + 1;
  struct Free {
    ~Free() { setstore_alloc(0); }
  } freestore;
  int rc = 0;
  try {
    gc.dist.assign(N, 0);
    gc.state.assign(N, 0);
    gc.inset.assign(N, 0);
    gc.mark.assign(N, 0);
    gc.flagged.assign(N, 0);
    if (setstore_alloc(capacity) != 0) return g_fail();
    const bool counter = silent < 2 && gc.n >= 50;
    for (int a = 0; a < gc.n && rc == 0; a++) {
      g_counter("Node", a + 1, counter);
      if (enumerative) {
        if (gc.flagged[static_cast<std::size_t>(a)]) continue;
        rc = gc.gg_enum(a);
      } else {
        rc = gc.gg_agglo(a);
      }
    }
    if (counter) gdd_progend();
    if (rc != 0) return g_fail();
    out_direct("END pn=%d\n", setstore.count());
    std::vector<int> s;
    for (int k = 0; k < setstore.count(); k++) {
      const int sz = setstore.size[static_cast<std::size_t>(k)];
      s.assign(setstore.set(k), setstore.set(k) + sz);
      out_direct("nptr=%2d : ", sz);
      for (int v : s) out_direct("%d ", v);
      out_direct("\n");
    }
    // A set stored before a larger one that covers it is not written.
    for (int k = 0; k < setstore.count(); k++) {
      const int sz = setstore.size[static_cast<std::size_t>(k)];
      if (setstore_coveredother(sz, setstore.set(k), k)) continue;
      s.assign(setstore.set(k), setstore.set(k) + sz);
      if (gc.opt == 1) gc.gg_write(s);
      else if (gc.opt == 2) {
        if (gc.gg_clan(s)) gc.gg_write(s);
      } else {
        gc.gg_club(s);
      }
    }
  } catch (const std::bad_alloc&) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  return g_finish(gc.records);
}
