// Enumerations over the components of undirected graphs: every spanning
// tree (gnst) and the fundamental and combined cycles (gcyc).
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "graph/gbits.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "graph/gsearch.h"
#include <algorithm>
#include <cstdint>
#include <limits>
#include <queue>
#include <vector>

namespace {

// All bits are 0 on success, also when the storage is used again, and the callers rely on it when
// they set only the ones. A size beyond half the range of size_t counts as out of memory.
bool bits_alloc(BookedVec<unsigned char>& v, std::uint64_t bits) {
  std::uint64_t b = bit_bytes(bits);
  if (b > std::numeric_limits<std::size_t>::max() / 2 || !v.resize(static_cast<std::size_t>(b))) {
    err_report(ERR_NOMEM, 1);
    return false;
  }
  std::fill(v.begin(), v.end(), 0);
  return true;
}

// Spanning trees of one component of m positions.
struct TreeEnum {
  // Positions 0 to m - 1 number the nodes of the component in ascending index order, and position
  // 0 is the root of each tree.
  int m = 0, comp = 0, opt = 1;
  const int* nodes = nullptr;  // node index of each position
  std::FILE* fp = nullptr;
  long long trees = 0, records = 0;
  // Row j of T marks the tree positions that may be the parent of j; row 0 stays empty.
  BookedVec<unsigned char> A, T, frontier0;
  BookedVec<std::int16_t> intree;
  BookedVec<int> first, cur;
  // One level of the growth: its adjacency, frontier, the frontier position
  // being tried and whether it still has edges outside the tree.
  struct Level {
    // B is this level's own copy of the adjacency, from which tried edges are struck, so the
    // removals reach later tries and deeper levels but end when this level is left.
    BookedVec<unsigned char> B, F;
    int i = -1, s = 0, count = 0;
  };
  std::vector<Level> levels;

  std::uint64_t mm() const { return static_cast<std::uint64_t>(m); }

  // Every tree that the choices in T define, by an odometer.
  void write() {
    // Each position but the root picks one parent from its row of T, independently of the others,
    // so rows with 1 and 2 parents make 1 * 2 = 2 trees. first keeps the lowest choice, cur the
    // present one; the root has -1.
    for (int j = 0; j < m; j++) {
      int p = -1;
      for (int l = 0; l < m && p < 0; l++)
        if (bitm_test(static_cast<std::uint64_t>(j), static_cast<std::uint64_t>(l), mm(), T.data())) p = l;
      first[static_cast<std::size_t>(j)] = cur[static_cast<std::size_t>(j)] = p;
    }
    for (;;) {
      trees++;
      // Option 1 writes one record per tree, the parent of each position with 0 for the root;
      // otherwise a tree takes m - 1 records, one per edge.
      if (opt == 1) {
        g_int(fp, comp);
        g_int(fp, trees);
        for (int j = 0; j < m; j++) {
          int c = cur[static_cast<std::size_t>(j)];
          g_int(fp, c < 0 ? 0 : gdd_nodeid(nodes[c]));
        }
        g_end(fp);
        records++;
      } else {
        int e = 0;
        for (int j = 0; j < m; j++) {
          int c = cur[static_cast<std::size_t>(j)];
          if (c < 0) continue;
          g_int(fp, comp);
          g_int(fp, trees);
          g_int(fp, m - 1);
          g_int(fp, ++e);
          g_int(fp, gdd_nodeid(nodes[j]));
          g_int(fp, gdd_nodeid(nodes[c]));
          g_end(fp);
          records++;
        }
      }
      // The last position moves fastest. A position without a further parent goes back to its
      // first one and passes the step to the one before; j < 0 means that all have wrapped round
      // and every choice is written.
      int j = m - 1;
      for (; j >= 0; j--) {
        int c = cur[static_cast<std::size_t>(j)];
        int nx = -1;
        if (c >= 0)
          for (int l = c + 1; l < m && nx < 0; l++)
            if (bitm_test(static_cast<std::uint64_t>(j), static_cast<std::uint64_t>(l), mm(), T.data())) nx = l;
        if (nx >= 0) {
          cur[static_cast<std::size_t>(j)] = nx;
          break;
        }
        cur[static_cast<std::size_t>(j)] = first[static_cast<std::size_t>(j)];
      }
      if (j < 0) return;
    }
  }

  // Grows the trees level by level with a stack of levels; -1 after an
  // allocation failure.
  int grow() {
    // Example, a triangle: the root 0 has the frontier 1, 2. Adding 1, then 2 with the parents 0
    // or 1, gives two trees. Edge 1-0 is now struck, so adding 2 first leaves 1 with the parent 2,
    // the third tree.
    const std::uint64_t M = mm(), cells = M * M;
    // Sized before the loop, so that the reference L stays valid while the next level is entered.
    if (levels.size() < static_cast<std::size_t>(m) + 1) levels.resize(static_cast<std::size_t>(m) + 1);
    auto enter = [&](int d, const unsigned char* adj, const unsigned char* F, int count) {
      Level& L = levels[static_cast<std::size_t>(d)];
      L.count = count;
      L.i = -1;
      if (count == m) return true;
      if (!bits_alloc(L.B, cells) || !bits_alloc(L.F, M)) return false;
      std::copy(adj, adj + bit_bytes(cells), L.B.begin());
      std::copy(F, F + bit_bytes(M), L.F.begin());
      return true;
    };
    if (!enter(0, A.data(), frontier0.data(), 1)) return -1;
    int d = 0;
    while (d >= 0) {
      Level& L = levels[static_cast<std::size_t>(d)];
      if (L.count == m) {
        write();
        d--;
        continue;
      }
      if (L.i >= 0) {
        // Back from the level that tried L.i.
        intree[static_cast<std::size_t>(L.i)] = 0;
        // All edges of L.i into the tree have been used. If it had none to positions outside, no
        // further tree can reach it and this level is finished.
        if (L.s == 0) {
          d--;
          continue;
        }
      }
      int i = L.i + 1;
      while (i < m && !bit_test(static_cast<std::uint64_t>(i), L.F.data())) i++;
      if (i >= m) {
        d--;
        continue;
      }
      L.i = i;
      const std::uint64_t I = static_cast<std::uint64_t>(i);
      int s = 0;
      // Edges from i to the tree become its parent choices in T and are struck from B, so that no
      // later try at this level uses them again and no tree comes twice. s counts the edges to
      // positions still outside.
      for (int j = 0; j < m; j++) {
        const std::uint64_t J = static_cast<std::uint64_t>(j);
        int dd = bitm_test(I, J, M, L.B.data());
        bool in = intree[static_cast<std::size_t>(j)] != 0;
        bitm_set(I, J, M, T.data(), in ? dd : 0);
        if (in) bitm_set(I, J, M, L.B.data(), 0);
        else if (dd) s++;
      }
      L.s = s;
      intree[static_cast<std::size_t>(i)] = 1;
      // The next frontier: i's remaining neighbours and the later members
      // of this frontier.
      BookedVec<unsigned char> nf;
      if (!bits_alloc(nf, M)) return -1;
      // Earlier frontier members come in again only as neighbours of i, because their edges to the
      // tree were struck when they were tried. Tree positions stay out, since row i has just lost
      // them.
      for (int k = 0; k < m; k++) {
        const std::uint64_t K = static_cast<std::uint64_t>(k);
        if (bitm_test(I, K, M, L.B.data()) || (k > i && bit_test(K, L.F.data()))) bit_set(K, nf.data(), 1);
      }
      if (!enter(d + 1, L.B.data(), nf.data(), L.count + 1)) return -1;
      d++;
    }
    return 0;
  }
};

}  // namespace

int gnst() {
  if (g_frame("Enumeration of spanning trees. ", 4, 0, 0, 1, 0) != 0) return g_fail();
  const int g = par.gn;
  GraphStack st;
  if (!st.alloc() || wk_i1_alloc(GD_NP > 0 ? GD_NP : 1) != 0 || wk_i2_alloc(GD_NP > 0 ? GD_NP : 1) != 0)
    return g_fail();
  int* mark = wk_i1.data();
  int* comp = wk_i2.data();
  TreeEnum te;
  te.opt = par.opt >= 2 ? 2 : 1;
  te.fp = par.rhs_fp;
  const bool counter = silent < 2 && GD_NP > 10;
  msg_print("\nComponent  nodes    trees\n");
  int k = 0, rc = 0;
  for (int start = 0; start < GD_NP && rc == 0; start++) {
    if (mark[start] != 0) continue;
    k++;
    g_counter("Component", k, counter);
    int m = gcon_search(start, g, false, k, mark, comp, st);
    std::sort(comp, comp + m);
    te.trees = 0;
    if (m >= 2) {
      const std::uint64_t M = static_cast<std::uint64_t>(m);
      te.m = m;
      te.comp = k;
      te.nodes = comp;
      if (!bits_alloc(te.A, M * M) || !bits_alloc(te.T, M * M) || !bits_alloc(te.frontier0, M) ||
          !te.intree.resize(M) || !te.first.resize(M) || !te.cur.resize(M)) {
        rc = -1;
        break;
      }
      std::fill(te.intree.begin(), te.intree.end(), 0);
      // Loops are left out and both halves of the matrix are set, because grow reads it by rows
      // from either end of an edge.
      for (int a = 1; a < m; a++)
        for (int b = 0; b < a; b++)
          if (gdd_edge(comp[a], comp[b], g) >= 0) {
            bitm_set(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b), M, te.A.data(), 1);
            bitm_set(static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(a), M, te.A.data(), 1);
          }
      te.intree[0] = 1;
      for (int j = 1; j < m; j++)
        if (bitm_test(0, static_cast<std::uint64_t>(j), M, te.A.data())) bit_set(static_cast<std::uint64_t>(j), te.frontier0.data(), 1);
      if (te.grow() != 0) rc = -1;
      te.levels.clear();
    }
    msg_print("%6d %9d %8lld\n", k, m, te.trees);
  }
  if (counter) gdd_progend();
  if (rc != 0) return g_fail();
  msg_print("\n");
  return g_finish(te.records);
}

namespace {

// Cycles of one component: positions, edges, the fundamental cycles.
struct CycleWork {
  int comp = 0, m = 0, opt = 1, g = 1;
  const int* nodes = nullptr;  // node index of each position
  int* posof = nullptr;        // position of each node index
  std::FILE* fp = nullptr;
  long long records = 0;
  std::vector<int> el, er;     // edges: positions l < r
  std::vector<std::vector<int>> cycles;

  // Lower-bound search; the result is the number of the edge only if a and b are joined, which
  // holds for neighbours on a cycle.
  int edge_index(int a, int b) const {
    if (a > b) std::swap(a, b);
    // Edges are ordered by (l, r).
    std::size_t lo = 0, hi = el.size();
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      if (el[mid] < a || (el[mid] == a && er[mid] < b)) lo = mid + 1;
      else hi = mid;
    }
    return static_cast<int>(lo);
  }

  // j > i takes each edge from its lower end and drops loops. The nodes are ascending, and
  // edge_index also needs each list to be ascending by neighbour.
  void edges() {
    el.clear();
    er.clear();
    for (int l = 0; l < m; l++) {
      int i = nodes[l];
      std::size_t ii = static_cast<std::size_t>(i);
      std::int64_t p = GD_FPO[ii], e = p + GD_FPN[ii];
      while (p < e) {
        std::int64_t r = gdd_runend(i, p);
        int j = GD_FP[static_cast<std::size_t>(p)];
        if (j > i && gdd_runvalue(i, p, r, g) >= 0) {
          el.push_back(l);
          er.push_back(posof[j]);
        }
        p = r;
      }
    }
  }

  // The search of the fundamental cycles: the next position to expand is
  // the highest-numbered one that is discovered and not finished.
  void fund() {
    // An edge is judged from the end that is expanded first: it is a tree edge if the other end is
    // new, else it closes one cycle. A connected component with k edges besides loops thus gives k
    // - m + 1 cycles.
    cycles.clear();
    std::vector<int> parent(static_cast<std::size_t>(m), -1);
    std::vector<unsigned char> disc(static_cast<std::size_t>(m), 0), fin(static_cast<std::size_t>(m), 0);
    std::priority_queue<int> open;
    disc[0] = fin[0] = 1;
    int e = 0;
    for (;;) {
      int i = nodes[e];
      std::size_t ii = static_cast<std::size_t>(i);
      std::int64_t p = GD_FPO[ii], end = p + GD_FPN[ii];
      while (p < end) {
        std::int64_t r = gdd_runend(i, p);
        int j = GD_FP[static_cast<std::size_t>(p)];
        // The edge test must come before fin is read: a neighbour without an edge in graph g may
        // lie in another component, where posof gives no position of this one.
        bool edge = gdd_runvalue(i, p, r, g) >= 0;
        p = r;
        int w = posof[j];
        // A loop closes no cycle.
        if (w == e || !edge || fin[static_cast<std::size_t>(w)]) continue;
        if (disc[static_cast<std::size_t>(w)]) {
          cycle(e, w, parent);
        } else {
          disc[static_cast<std::size_t>(w)] = 1;
          parent[static_cast<std::size_t>(w)] = e;
          open.push(w);
        }
      }
      fin[static_cast<std::size_t>(e)] = 1;
      if (open.empty()) break;
      e = open.top();
      open.pop();
    }
  }

  // The cycle that the edge (w, e) closes over the search tree.
  void cycle(int e, int w, const std::vector<int>& parent) {
    std::vector<int> pe, pw;
    // Both paths run up to the root and share their tail, which is cut down to the meeting node.
    // In a triangle with e = 2 and w = 1 they are 2, 0 and 1, 0, and the cycle becomes 2, 0, 1.
    for (int v = e; v >= 0; v = parent[static_cast<std::size_t>(v)]) pe.push_back(v);
    for (int v = w; v >= 0; v = parent[static_cast<std::size_t>(v)]) pw.push_back(v);
    std::size_t a = pe.size(), b = pw.size();
    while (a > 1 && b > 1 && pe[a - 2] == pw[b - 2]) {
      a--;
      b--;
    }
    // pe[a-1] == pw[b-1] is the lowest common ancestor.
    std::vector<int> c(pe.begin(), pe.begin() + static_cast<std::ptrdiff_t>(a));
    for (std::size_t q = b - 1; q-- > 0;) c.push_back(pw[q]);
    if (opt == 1) {
      g_int(fp, comp);
      g_int(fp, static_cast<long long>(cycles.size()) + 1);
      for (int v : c) g_int(fp, gdd_nodeid(nodes[v]));
      g_end(fp);
      records++;
    }
    cycles.push_back(std::move(c));
  }

  // The incidence of cycle c over the edges into row of k bits.
  void incidence(const std::vector<int>& c, unsigned char* row) {
    // The modulus adds the edge from the last node back to the first.
    for (std::size_t q = 0; q < c.size(); q++)
      bit_set(static_cast<std::uint64_t>(edge_index(c[q], c[(q + 1) % c.size()])), row, 1);
  }

  void edge_head(int k) {
    g_int(fp, comp);
    g_int(fp, k + 1);
    g_int(fp, gdd_nodeid(nodes[el[static_cast<std::size_t>(k)]]));
    g_int(fp, gdd_nodeid(nodes[er[static_cast<std::size_t>(k)]]));
  }

  int edgeflags() {
    const std::uint64_t k = el.size(), n = cycles.size();
    BookedVec<unsigned char> P;
    // P packs n rows of k bits without padding, so a cycle is marked in a row of its own first and
    // copied bit by bit.
    if (!bits_alloc(P, n * k)) return -1;
    for (std::uint64_t c = 0; c < n; c++) {
      BookedVec<unsigned char> row;
      if (!bits_alloc(row, k)) return -1;
      incidence(cycles[c], row.data());
      for (std::uint64_t e = 0; e < k; e++) bit_set(c * k + e, P.data(), bit_test(e, row.data()));
    }
    for (std::uint64_t e = 0; e < k; e++) {
      edge_head(static_cast<int>(e));
      for (std::uint64_t c = 0; c < n; c++) std::fprintf(fp, "%d ", bit_test(c * k + e, P.data()));
      g_end(fp);
      records++;
    }
    return 0;
  }

  // Combinations of the fundamental cycles; the number accepted, or -1.
  long long all() {
    // n cycles make up to 2^n - 1 combinations, each with a row of its own, so the storage doubles
    // with each cycle; 31 or more are refused before anything is allocated.
    const std::uint64_t k = el.size(), n = cycles.size();
    const std::uint64_t rows = n >= 63 ? 0 : (std::uint64_t{1} << n) + 1;
    const std::uint64_t rowbytes = bit_bytes(k);
    if (n >= 31 || rows == 0 || rows > std::numeric_limits<std::size_t>::max() / rowbytes / 2) {
      msg_print("Error: too many fundamental cycles (%d) in component %d.\n", static_cast<int>(n), comp);
      return -1;
    }
    BookedVec<unsigned char> Q, P, flag;
    std::vector<std::uint64_t> R;
    if (!P.resize(static_cast<std::size_t>(n * rowbytes)) || !Q.resize(static_cast<std::size_t>(rows * rowbytes)) ||
        !flag.resize(static_cast<std::size_t>(rows))) {
      msg_print("Error: too many fundamental cycles (%d) in component %d.\n", static_cast<int>(n), comp);
      return -1;
    }
    auto row = [&](BookedVec<unsigned char>& M, std::uint64_t r) { return M.data() + r * rowbytes; };
    for (std::uint64_t c = 0; c < n; c++) incidence(cycles[c], row(P, c));
    auto subset = [&](std::uint64_t a, std::uint64_t b) {  // edges of a within b
      const unsigned char* x = row(Q, a);
      const unsigned char* y = row(Q, b);
      for (std::uint64_t q = 0; q < rowbytes; q++)
        if (x[q] & ~y[q]) return false;
      return true;
    };
    std::copy(row(P, 0), row(P, 0) + rowbytes, row(Q, 0));
    R.push_back(0);
    std::uint64_t h = 1;
    for (std::uint64_t c = 1; c < n; c++) {
      const unsigned char* pc = row(P, c);
      // New rows are the earlier ones xor cycle c, so shared edges cancel: triangles with edges a,
      // b, c and c, d, e give a, b, d, e. Without a shared edge the result is separate pieces and
      // is not flagged, but the row stays for later combinations.
      for (std::uint64_t q = 0; q < h; q++) {
        unsigned char* nr = row(Q, h + q);
        const unsigned char* oq = row(Q, q);
        bool share = false;
        for (std::uint64_t b = 0; b < rowbytes; b++) {
          nr[b] = oq[b] ^ pc[b];
          if (oq[b] & pc[b]) share = true;
        }
        flag[static_cast<std::size_t>(h + q)] = share ? 1 : 0;
      }
      // A flagged row that contains another flagged row of this round is more than a single cycle
      // and loses its flag.
      for (std::uint64_t a = h; a < 2 * h; a++) {
        if (!flag[static_cast<std::size_t>(a)]) continue;
        for (std::uint64_t b = h; b < a; b++) {
          if (!flag[static_cast<std::size_t>(b)]) continue;
          if (subset(a, b)) flag[static_cast<std::size_t>(b)] = 0;
          else if (subset(b, a)) flag[static_cast<std::size_t>(a)] = 0;
        }
      }
      // Cycle c itself goes last and is accepted without this comparison. The rows in use grow as
      // 1, 3, 7.
      std::copy(pc, pc + rowbytes, row(Q, 2 * h));
      for (std::uint64_t a = h; a < 2 * h; a++)
        if (flag[static_cast<std::size_t>(a)]) R.push_back(a);
      R.push_back(2 * h);
      h = 2 * h + 1;
    }
    if (opt == 3) {
      for (std::uint64_t e = 0; e < k; e++) {
        edge_head(static_cast<int>(e));
        for (std::uint64_t r : R) std::fprintf(fp, "%d ", bit_test(e, row(Q, r)));
        g_end(fp);
        records++;
      }
    } else {
      // Option 4 lists the edges first; the flags of each cycle then follow in that edge order.
      for (std::uint64_t e = 0; e < k; e++) {
        edge_head(static_cast<int>(e));
        g_end(fp);
        records++;
      }
      for (std::size_t q = 0; q < R.size(); q++) {
        g_int(fp, comp);
        g_int(fp, static_cast<long long>(q) + 1);
        for (std::uint64_t e = 0; e < k; e++) std::fprintf(fp, "%d ", bit_test(e, row(Q, R[q])));
        g_end(fp);
        records++;
      }
    }
    return static_cast<long long>(R.size());
  }
};

}  // namespace

int gcyc() {
  if (g_frame("Cycles in undirected graphs. ", 4, 0, 1, 1, 0) != 0) return g_fail();
  GraphStack st;
  if (!st.alloc() || wk_i1_alloc(GD_NP > 0 ? GD_NP : 1) != 0 || wk_i2_alloc(GD_NP > 0 ? GD_NP : 1) != 0 ||
      wk_i3_alloc(GD_NP > 0 ? GD_NP : 1) != 0)
    return g_fail();
  int* mark = wk_i1.data();
  int* comp = wk_i2.data();
  CycleWork cw;
  cw.opt = par.opt > 4 ? 4 : par.opt < 1 ? 1 : par.opt;
  cw.g = par.gn;
  cw.fp = par.rhs_fp;
  cw.posof = wk_i3.data();
  const bool counter = silent < 2 && GD_NP > 50;
  msg_print("\nComponent  nodes  edges  fund cycles  all cycles\n");
  int k = 0, rc = 0;
  for (int start = 0; start < GD_NP && rc == 0; start++) {
    if (mark[start] != 0) continue;
    k++;
    g_counter("Component", k, counter);
    int m = gcon_search(start, cw.g, false, k, mark, comp, st);
    // With ascending indices, positions and node indices run the same way, which gives l < r in
    // the edge list.
    std::sort(comp, comp + m);
    for (int q = 0; q < m; q++) cw.posof[comp[q]] = q;
    cw.comp = k;
    cw.m = m;
    cw.nodes = comp;
    cw.edges();
    long long nall = 0;
    // The table line reads the size even when the search is skipped, so the cycles of the last
    // component must go.
    cw.cycles.clear();
    // A connected component without a cycle has m - 1 edges, so fewer than m leave nothing to
    // search. The combination step needs at least one cycle, which this test provides.
    if (cw.el.size() >= static_cast<std::size_t>(m)) {
      cw.fund();
      if (cw.opt == 2 && cw.edgeflags() != 0) rc = -1;
      if (cw.opt >= 3) {
        nall = cw.all();
        if (nall < 0) rc = -1;
      }
    }
    if (rc != 0) break;
    msg_print("%6d %9d %6d  %8d   %10lld\n", k, m, static_cast<int>(cw.el.size()),
              static_cast<int>(cw.cycles.size()), nall);
  }
  if (counter) gdd_progend();
  if (rc != 0) return g_fail();
  msg_print("\n");
  return g_finish(cw.records);
}
