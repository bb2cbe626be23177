// Cliques of undirected graphs (gcliq): the maximal complete subgraphs of
// at least min= members of every component, by Bron and Kerbosch's
// backtracking with a fixed point or by a Harary-Ross decomposition.
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "graph/gbits.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "graph/gsearch.h"
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct Cliques {
  int g = 1, minsize = 3, comp = 0;
  bool sorted = false;
  std::FILE* fp = nullptr;
  long long records = 0, count = 0, incomp = 0;
  int maxsize = 0;
  std::vector<int> out;
  // Harary-Ross may meet a complete set again inside a part of a split,
  // with a member less: its sets of one component are held back (as
  // found, and sorted, one after another) and only those that lie in no
  // other are written.
  bool hold = false, nomem = false;
  BookedVec<int> held, heldsorted;
  BookedVec<std::int64_t> heldstart;
  BookedVec<std::pair<int, int>> bynode;  // (member, set) over all held sets

  void write(const std::vector<int>& nodes) {
    if (!hold) {
      emit(nodes);
      return;
    }
    if (heldstart.empty() && !heldstart.push_back(0)) nomem = true;
    std::vector<int> srt(nodes);
    std::sort(srt.begin(), srt.end());
    for (std::size_t i = 0; i < nodes.size() && !nomem; i++)
      if (!held.push_back(nodes[i]) || !heldsorted.push_back(srt[i])) nomem = true;
    if (!nomem && !heldstart.push_back(static_cast<std::int64_t>(held.size()))) nomem = true;
  }

  // The held sets of the component that no other held set contains (of
  // two equal sets the first), written in the order found.
  void flush() {
    const std::size_t k = heldstart.empty() ? 0 : heldstart.size() - 1;
    bynode.raw().clear();
    for (std::size_t i = 0; i < k && !nomem; i++)
      for (std::int64_t t = heldstart[i]; t < heldstart[i + 1] && !nomem; t++)
        if (!bynode.push_back({heldsorted[static_cast<std::size_t>(t)], static_cast<int>(i)})) nomem = true;
    if (nomem) return;
    std::sort(bynode.begin(), bynode.end());
    std::vector<int> nodes;
    for (std::size_t i = 0; i < k; i++) {
      const int* a = heldsorted.data() + heldstart[i];
      const int* ae = heldsorted.data() + heldstart[i + 1];
      // A set containing this one contains its smallest member.
      auto r = std::equal_range(bynode.begin(), bynode.end(), std::pair<int, int>(*a, 0),
                                [](const std::pair<int, int>& x, const std::pair<int, int>& y) { return x.first < y.first; });
      bool covered = false;
      for (auto q = r.first; q != r.second && !covered; q++) {
        const std::size_t j = static_cast<std::size_t>(q->second);
        if (j == i) continue;
        const int* b = heldsorted.data() + heldstart[j];
        const int* be = heldsorted.data() + heldstart[j + 1];
        if (be - b > ae - a) covered = std::includes(b, be, a, ae);
        else if (be - b == ae - a && j < i) covered = std::equal(a, ae, b);
      }
      if (covered) continue;
      nodes.assign(held.data() + heldstart[i], held.data() + heldstart[i + 1]);
      emit(nodes);
    }
    held.raw().clear();
    heldsorted.raw().clear();
    heldstart.raw().clear();
  }

  void emit(const std::vector<int>& nodes) {
    out = nodes;
    if (sorted) std::sort(out.begin(), out.end());
    incomp++;
    count++;
    maxsize = std::max(maxsize, static_cast<int>(out.size()));
    g_int(fp, comp);
    g_int(fp, incomp);
    g_int(fp, static_cast<long long>(out.size()));
    for (int v : out) g_int(fp, gdd_nodeid(v));
    g_end(fp);
    records++;
  }
};

// Bron and Kerbosch over the positions 1 ... s of one component.
struct BronKerbosch {
  Cliques* cq = nullptr;
  const int* nodes = nullptr;  // node index of position p at nodes[p - 1]
  int s = 0;
  BookedVec<unsigned char> adj;  // s x s bits when they can be had
  bool dense = false;
  std::vector<int> compsub;
  std::vector<int> clique;

  bool connected(int a, int b) const {
    if (a == b) return true;
    if (dense)
      return bitm_test(static_cast<std::uint64_t>(a - 1), static_cast<std::uint64_t>(b - 1),
                       static_cast<std::uint64_t>(s), adj.data()) != 0;
    return gdd_edge(nodes[a - 1], nodes[b - 1], cq->g) >= 0;
  }

  void setup() {
    const std::uint64_t S = static_cast<std::uint64_t>(s);
    dense = S <= 40000 && adj.resize(static_cast<std::size_t>(bit_bytes(S * S)));
    if (!dense) return;
    std::fill(adj.begin(), adj.end(), 0);
    for (int a = 0; a < s; a++)
      for (int b = 0; b < a; b++)
        if (gdd_edge(nodes[a], nodes[b], cq->g) >= 0) {
          bitm_set(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b), S, adj.data(), 1);
          bitm_set(static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(a), S, adj.data(), 1);
        }
  }

  // old[1 ... ce]: the not set old[1 ... ne] and the candidates after it.
  void extend(std::vector<int>& old, int ne, int ce) {
    std::vector<int> nw(static_cast<std::size_t>(ce) + 1);
    int minnod = ce, nod = 0, fixp = 0, sp = 0;
    for (int i = 1; i <= ce && minnod != 0; i++) {
      int p = old[static_cast<std::size_t>(i)], count = 0, pos = 0;
      for (int j = ne + 1; j <= ce && count < minnod; j++)
        if (!connected(p, old[static_cast<std::size_t>(j)])) {
          count++;
          pos = j;
        }
      if (count < minnod) {
        fixp = p;
        minnod = count;
        if (i <= ne) {
          sp = pos;
        } else {
          sp = i;
          nod = 1;
        }
      }
    }
    for (nod = minnod + nod; nod >= 1; nod--) {
      std::swap(old[static_cast<std::size_t>(sp)], old[static_cast<std::size_t>(ne) + 1]);
      int sel = old[static_cast<std::size_t>(ne) + 1];
      int newne = 0;
      for (int i = 1; i <= ne; i++)
        if (connected(sel, old[static_cast<std::size_t>(i)])) nw[static_cast<std::size_t>(++newne)] = old[static_cast<std::size_t>(i)];
      int newce = newne;
      for (int i = ne + 2; i <= ce; i++)
        if (connected(sel, old[static_cast<std::size_t>(i)])) nw[static_cast<std::size_t>(++newce)] = old[static_cast<std::size_t>(i)];
      compsub.push_back(sel);
      if (newce == 0) {
        if (static_cast<int>(compsub.size()) >= cq->minsize) {
          clique.clear();
          for (int q : compsub) clique.push_back(nodes[q - 1]);
          cq->write(clique);
        }
      } else if (newne < newce) {
        extend(nw, newne, newce);
      }
      compsub.pop_back();
      ne++;
      if (nod > 1) {
        sp = ne;
        do sp++;
        while (sp <= ce && connected(fixp, old[static_cast<std::size_t>(sp)]));
      }
    }
  }

  void run() {
    setup();
    std::vector<int> old(static_cast<std::size_t>(s) + 1);
    for (int p = 1; p <= s; p++) old[static_cast<std::size_t>(p)] = p;
    compsub.clear();
    extend(old, 0, s);
  }
};

// The Harary-Ross decomposition of an edge-list component.
struct HararyRoss {
  Cliques* cq = nullptr;
  BookedVec<unsigned char> status;  // 0 removed, 2 active
  std::vector<int> tri, tri2;
  long long sum = 0;

  bool connected(int a, int b) const { return gdd_edge(a, b, cq->g) >= 0; }

  // The triangle neighbours of v among the active nodes into out; their
  // number; *s the sum of their counts.
  int triangles(int v, std::vector<int>& out, long long* s) {
    out.clear();
    *s = 0;
    std::size_t vv = static_cast<std::size_t>(v);
    std::int64_t p = GD_FPO[vv], e = p + GD_FPN[vv];
    while (p < e) {
      std::int64_t r = gdd_runend(v, p);
      int w = GD_FP[static_cast<std::size_t>(p)];
      bool edge = gdd_runvalue(v, p, r, cq->g) >= 0;
      p = r;
      if (w == v || !edge || status[static_cast<std::size_t>(w)] != 2) continue;
      long long k = 0;
      std::int64_t q = GD_FPO[vv];
      while (q < e) {
        std::int64_t rq = gdd_runend(v, q);
        int u = GD_FP[static_cast<std::size_t>(q)];
        bool eu = gdd_runvalue(v, q, rq, cq->g) >= 0;
        q = rq;
        if (u == v || u == w || !eu || status[static_cast<std::size_t>(u)] != 2) continue;
        if (connected(w, u)) k++;
      }
      if (k > 0) {
        out.push_back(w);
        *s += k;
      }
    }
    return static_cast<int>(out.size());
  }
  static bool complete(int t, long long s) { return s == static_cast<long long>(t) * (t - 1); }

  // One node list, all of it active; the parts of a split are pushed on
  // the stack of lists still to do (the first part on top).
  void one(std::vector<int> list, std::vector<std::vector<int>>& todo) {
    for (int v : list) status[static_cast<std::size_t>(v)] = 2;
    std::vector<int> clique;
    for (;;) {
      int found = -1, best = -1, withtri = 0;
      long long bestsum = 0;
      for (int v : list) {
        if (status[static_cast<std::size_t>(v)] != 2) continue;
        long long s;
        int t = triangles(v, tri, &s);
        if (t == 0) {
          status[static_cast<std::size_t>(v)] = 0;
          continue;
        }
        withtri++;
        if (best < 0 || s < bestsum) {
          best = v;
          bestsum = s;
        }
        if (complete(t, s)) {
          found = v;
          break;
        }
      }
      int active = 0;
      for (int v : list) active += status[static_cast<std::size_t>(v)] == 2;
      if (found >= 0) {
        long long s;
        int t = triangles(found, tri, &s);
        if (t + 1 >= cq->minsize) {
          clique.assign(1, found);
          clique.insert(clique.end(), tri.begin(), tri.end());
          cq->write(clique);
        }
        if (t + 1 == active) break;
        std::vector<int> drop;
        for (int w : tri) {
          long long s2;
          int t2 = triangles(w, tri2, &s2);
          if (complete(t2, s2)) drop.push_back(w);
        }
        for (int w : drop) status[static_cast<std::size_t>(w)] = 0;
        status[static_cast<std::size_t>(found)] = 0;
        continue;
      }
      if (withtri == 0) break;
      // Split at the node with the smallest sum: the cliques with it lie
      // in it and its triangle neighbours, the others in the rest.
      long long s;
      triangles(best, tri, &s);
      std::vector<int> a(1, best), b;
      a.insert(a.end(), tri.begin(), tri.end());
      for (int v : list)
        if (status[static_cast<std::size_t>(v)] == 2 && v != best) b.push_back(v);
      if (static_cast<int>(b.size()) >= cq->minsize) todo.push_back(std::move(b));
      if (static_cast<int>(a.size()) >= cq->minsize) todo.push_back(std::move(a));
      break;
    }
    for (int v : list) status[static_cast<std::size_t>(v)] = 0;
  }

  bool run(const int* nodes, int n) {
    if (status.size() < static_cast<std::size_t>(GD_NP) + 1 &&
        !status.resize(static_cast<std::size_t>(GD_NP) + 1))
      return false;
    std::vector<std::vector<int>> todo;
    todo.emplace_back(nodes, nodes + n);
    while (!todo.empty()) {
      std::vector<int> list = std::move(todo.back());
      todo.pop_back();
      one(std::move(list), todo);
    }
    return true;
  }
};

}  // namespace

int gcliq() {
  if (cmd_echo(0) != 0) return g_fail();
  msg_print("Cliques. ");
  mem_print();
  if (par_parse(cmdbuf + 5, RHS_OUTFILE, 1) != 0) return g_fail();
  const bool hr = par.alg == 2;
  if (gdd_select(par.gn, 0) != 0 || gdd_require(hr ? 1 : 0, 1, 0) != 0) return g_fail();
  Cliques cq;
  cq.hold = hr;
  cq.g = par.gn;
  cq.sorted = par.sort_set != 0;
  cq.fp = par.rhs_fp;
  cq.minsize = par.min_par;
  if (cq.minsize < (hr ? 3 : 2)) cq.minsize = 3;
  msg_print("Algorithm: %s\n", hr ? "Harary-Ross." : "Bron-Kerbosch.");
  GraphStack st;
  if (!st.alloc() || wk_i1_alloc(GD_NP > 0 ? GD_NP : 1) != 0 || wk_i2_alloc(GD_NP > 0 ? GD_NP : 1) != 0)
    return g_fail();
  int* mark = wk_i1.data();
  int* comp = wk_i2.data();
  const bool counter = silent < 2 && GD_NP >= 500;
  int k = 0, isolated = 0, big = 0;
  HararyRoss hrs;
  hrs.cq = &cq;
  for (int start = 0; start < GD_NP; start++) {
    if (mark[start] != 0) continue;
    k++;
    g_counter("Component", k, counter);
    int n = gcon_search(start, cq.g, false, k, mark, comp, st);
    if (n == 1) isolated++;
    if (n < cq.minsize) continue;
    big++;
    cq.comp = k;
    cq.incomp = 0;
    if (hr) {
      bool ok = hrs.run(comp, n);
      if (ok) cq.flush();
      if (!ok || cq.nomem) {
        err_report(ERR_NOMEM, 1);
        return g_fail();
      }
    } else {
      BronKerbosch bk;
      bk.cq = &cq;
      bk.nodes = comp;
      bk.s = n;
      bk.run();
    }
  }
  if (counter) gdd_progend();
  msg_print("Number of components: %d", k);
  if (isolated > 0) msg_print(" [includes %d isolated nodes]", isolated);
  msg_print("\n");
  msg_print("Components with at least %d members: %d\n", cq.minsize, big);
  msg_print("Cliques with at least %d members: %lld\n", cq.minsize, cq.count);
  msg_print("Maximal clique size: %d\n", cq.maxsize);
  return g_finish(cq.records);
}
