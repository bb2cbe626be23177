// Clustering of the nodes of a valued graph: agglomerative hierarchical
// clustering by seven Lance-Williams updates (hcls), nearest-neighbour
// threshold clusters and mutual neighbourhoods (nncl), top-down splits
// (hcld) and the bond-energy ordering (becl).
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "graph/gsearch.h"
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Closes an optional output file; false when it could not be written.
bool close_opt(std::FILE** fp, int* flag, const char* name) {
  // A null handle means the output was not requested and counts as success, so callers may treat a
  // true result as nothing lost. Otherwise the open flag is cleared whether or not the close
  // succeeded, and only a zero return code gives true.
  if (*fp == nullptr) return true;
  int rc = nv_fileclose(fp, name);
  *flag = 0;
  return rc == 0;
}

// ---- hcls ----

// The dissimilarity triangle: the pair (i, j), i < j (1-based), at
// (j-2)(j-1)/2 + i - 1.
struct Triangle {
  BookedVec<float> v;
  // The swap makes the order of the arguments irrelevant, but i and j must differ because the
  // diagonal has no slot. The columns lie one after another: (1,2) is at 0, (1,3) at 1, (2,3) at
  // 2, and (2,4) at 2*3/2 + 1 = 4. Both factors are widened before they are multiplied, so the
  // product is not formed in int.
  static std::size_t pos(int i, int j) {
    if (i > j) std::swap(i, j);
    return static_cast<std::size_t>(j - 2) * static_cast<std::size_t>(j - 1) / 2 +
           static_cast<std::size_t>(i - 1);
  }
  float get(int i, int j) const { return v[pos(i, j)]; }
  void set(int i, int j, float x) { v[pos(i, j)] = x; }
};

// Indexed by the method number, which hcls keeps within 1 to 7, so entry 0 is only a filler. The
// strings carry their own newline.
const char* const hcls_names[8] = {"",
                                   "single-link.\n",
                                   "complete-link.\n",
                                   "weighted average.\n",
                                   "weighted centroid.\n",
                                   "group average.\n",
                                   "unweighted centroid.\n",
                                   "Ward's minimum variance.\n"};

// The dissimilarity of the merged cluster p+q to k by method m.
double lance_williams(int m, double dpk, double dqk, double dpq, double np, double nq, double nk) {
  switch (m) {
    case 1: return std::min(dpk, dqk);
    case 2: return std::max(dpk, dqk);
    case 3: return (dpk + dqk) / 2;
    case 4: return (dpk + dqk) / 2 - dpq / 4;
    case 5: return (np * dpk + nq * dqk) / (np + nq);
    case 6: return (np * dpk + nq * dqk) / (np + nq) - np * nq * dpq / ((np + nq) * (np + nq));
    default: return ((np + nk) * dpk + (nq + nk) * dqk - nk * dpq) / (np + nq + nk);
  }
}

}  // namespace

// Each cluster is represented by its smallest node index. A merge folds q into p, where p < q,
// overwrites p's distances in the triangle and retires q. Because rowmin caches one candidate per
// row, a step usually avoids scanning the whole triangle. The recorded p, q and level of each step
// are all that the three outputs need afterwards.
int hcls() {
  if (g_frame("SAHN clustering. ", 4, 1, 0, 1, 2) != 0) return g_fail();
  const int n = GD_NP;
  int opt = par.opt > 7 ? 7 : par.opt;
  const int method = opt >= 1 && opt <= 6 ? opt : 7;
  msg_print("Option %d: %s", opt, hcls_names[method]);
  Triangle d;
  std::vector<char> inactive;
  std::vector<int> size, mp, mq, rowmin;
  std::vector<float> level, oldmin;
  // The last pair sits at the highest position, so its position plus one is n(n-1)/2 entries: for
  // n = 4, pos(3,4) + 1 = 6. A single node has no pair, and one entry is requested instead of
  // evaluating pos(0,1).
  const std::size_t tri = n > 1 ? Triangle::pos(n - 1, n) + 1 : 1;
  try {
    // The arrays have n + 1 slots because nodes and steps are counted from 1 here. That also
    // leaves 0 free in rowmin to mean no partner.
    inactive.assign(static_cast<std::size_t>(n) + 1, 0);
    size.assign(static_cast<std::size_t>(n) + 1, 1);
    rowmin.assign(static_cast<std::size_t>(n) + 1, 0);
    mp.assign(static_cast<std::size_t>(n) + 1, 0);
    mq.assign(static_cast<std::size_t>(n) + 1, 0);
    level.assign(static_cast<std::size_t>(n) + 1, 0);
    oldmin.assign(static_cast<std::size_t>(n) + 1, 0);
  } catch (...) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  if (!d.v.resize(tri)) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  for (int j = 2; j <= n; j++)
    for (int i = 1; i < j; i++) {
      // gdd_edge is called with indices counted from 0, the triangle with indices counted from 1.
      // The value is narrowed to float on storing, so later comparisons and ties are decided in
      // float.
      double x = gdd_edge(i - 1, j - 1, par.gn);
      if (x < 0) {
        msg_print("Error: found negative edge value.\n");
        return g_fail();
      }
      d.set(i, j, static_cast<float>(x));
    }
  // Each active row i keeps the column of its smallest entry (i, j), j > i
  // active, the last of equal values; 0 when the row has no entry.
  auto rescan = [&](int i) {
    int best = 0;
    float bv = 0;
    for (int j = i + 1; j <= n; j++) {
      if (inactive[static_cast<std::size_t>(j)]) continue;
      float x = d.get(i, j);
      // The test on best accepts the first active column whatever its value, so the initial bv is
      // never compared. Using <= rather than < is what lets the last of several equal values win.
      if (best == 0 || x <= bv) {
        best = j;
        bv = x;
      }
    }
    rowmin[static_cast<std::size_t>(i)] = best;
  };
  for (int i = 1; i <= n; i++) rescan(i);
  // Before step k there are n - k + 1 active clusters, at least two, so the lowest active row
  // still has a partner and the search below must find a pair.
  for (int k = 1; k < n; k++) {
    // The smallest pair over all rows, the last one found in the order of
    // the full scan (i ascending, then j ascending).
    int p = 0, q = 0;
    float dpq = 0;
    for (int i = 1; i <= n; i++) {
      int j = rowmin[static_cast<std::size_t>(i)];
      if (inactive[static_cast<std::size_t>(i)] || j == 0) continue;
      float x = d.get(i, j);
      if (p == 0 || x <= dpq) {
        p = i;
        q = j;
        dpq = x;
      }
    }
    // q has to be retired before the update and the rescans below, since both rely on this flag to
    // pass over it. Since rowmin points to a higher column, p < q holds and the merged cluster
    // goes on under p.
    inactive[static_cast<std::size_t>(q)] = 1;
    mp[static_cast<std::size_t>(k)] = p;
    mq[static_cast<std::size_t>(k)] = q;
    level[static_cast<std::size_t>(k)] = dpq;
    // The minima of the rows above p as they stood before the update.
    for (int i = 1; i < p; i++) {
      int c = rowmin[static_cast<std::size_t>(i)];
      if (!inactive[static_cast<std::size_t>(i)] && c != 0) oldmin[static_cast<std::size_t>(i)] = d.get(i, c);
    }
    const double np = size[static_cast<std::size_t>(p)], nq = size[static_cast<std::size_t>(q)];
    for (int m = 1; m <= n; m++) {
      if (m == p || inactive[static_cast<std::size_t>(m)]) continue;
      // The entries of q are only read and stay as they were. The new distance replaces p's old
      // one, which is not needed again because each m is visited once.
      double x = lance_williams(method, d.get(p, m), d.get(q, m), dpq, np, nq,
                                size[static_cast<std::size_t>(m)]);
      d.set(p, m, static_cast<float>(x));
    }
    size[static_cast<std::size_t>(p)] += size[static_cast<std::size_t>(q)];
    // Rows that held (i, p) or (i, q): those above p see a changed entry
    // at p and lose q; those between p and q lose q; row p changed whole.
    // A row whose minimum stood at p keeps it while the new value is not
    // larger (the entries behind p were larger, those before it not
    // smaller); one whose minimum stood at q keeps p when the new value
    // is below the old minimum.
    for (int i = 1; i < q; i++) {
      if (inactive[static_cast<std::size_t>(i)]) continue;
      int c = rowmin[static_cast<std::size_t>(i)];
      if (i == p) {
        rescan(i);
      } else if (c == p || c == q) {
        // Take an old minimum of 2 at column p. A new value of 1.5 leaves p the minimum without a
        // scan, while 2.5 may have been overtaken by another column and forces one. If the minimum
        // stood at q, an equal new value also rescans, because a later column could share it.
        if (i < p && (c == p ? d.get(i, p) <= oldmin[static_cast<std::size_t>(i)]
                             : d.get(i, p) < oldmin[static_cast<std::size_t>(i)]))
          rowmin[static_cast<std::size_t>(i)] = p;
        else
          rescan(i);
      } else if (i < p) {
        float x = d.get(i, p), cur = d.get(i, c);
        // The minimum stood at neither merged column, so only the changed entry at p can displace
        // it. On equal values p wins only when it lies to the right of c, which keeps the rule
        // that the last of equals is chosen.
        if (x < cur || (x == cur && p > c)) rowmin[static_cast<std::size_t>(i)] = p;
      }
    }
  }
  std::FILE* fp = par.rhs_fp;
  for (int k = 1; k < n; k++) {
    g_int(fp, k);
    g_val(fp, level[static_cast<std::size_t>(k)]);
    g_int(fp, mp[static_cast<std::size_t>(k)]);
    g_int(fp, mq[static_cast<std::size_t>(k)]);
    g_end(fp);
  }
  if (nv_fileclose(&par.rhs_fp, par.rhs_name) != 0) return g_fail();
  par.rhs_open = 0;
  msg_print("%d records written to: %s\n", n - 1, par.rhs_name);
  // The dendrogram as tree edges: label and formation level per cluster
  // index, the labels n + k for the cluster made in step k.
  if (par.df_fp != nullptr) {
    // For n = 3 with merges (1,2) at level 1 and (1,3) at level 4, the edges are 1-4 and 2-4 of
    // length 1, then 3-5 of length 4 and 4-5 of length 3. The root is labelled 2n - 1.
    std::vector<int> label(static_cast<std::size_t>(n) + 1);
    std::vector<float> formed(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; i++) label[static_cast<std::size_t>(i)] = i;
    for (int k = 1; k < n; k++) {
      int p = mp[static_cast<std::size_t>(k)], q = mq[static_cast<std::size_t>(k)];
      float lev = level[static_cast<std::size_t>(k)];
      int a = p, b = q;
      if (label[static_cast<std::size_t>(a)] > label[static_cast<std::size_t>(b)]) std::swap(a, b);
      for (int c : {a, b}) {
        g_int(par.df_fp, label[static_cast<std::size_t>(c)]);
        g_int(par.df_fp, n + k);
        // A leaf has formation level 0, so its edge is as long as the merge level. The lengths
        // along a path from a leaf to the root add up to the level of the last merge.
        g_val(par.df_fp, static_cast<double>(lev) - formed[static_cast<std::size_t>(c)]);
        g_end(par.df_fp);
      }
      // Only p is relabelled, since q has been absorbed and does not occur in a later merge. This
      // must wait until both edges are written, because they need the labels and levels from
      // before the step.
      label[static_cast<std::size_t>(p)] = n + k;
      formed[static_cast<std::size_t>(p)] = lev;
    }
    if (!close_opt(&par.df_fp, &par.df, par.df_name)) return g_fail();
    msg_print("%d records written to: %s\n", 2 * (n - 1), par.df_name);
  }
  if (par.pcf_fp != nullptr) {
    if (n < 2) {
      msg_print("Warning: a single node has no dendrogram.\n");
      close_opt(&par.pcf_fp, &par.pcf, par.pcf_name);
    } else {
      // Leaf order: every cluster a block of consecutive positions; from
      // the last merge back, q goes right after p.
      std::vector<int> next(static_cast<std::size_t>(n) + 1, 0);
      int head = mp[static_cast<std::size_t>(n - 1)];
      next[static_cast<std::size_t>(head)] = mq[static_cast<std::size_t>(n - 1)];
      // next is a linked list ended by 0. Going backwards, p stands for its whole cluster until
      // that cluster is opened, so putting q directly behind it keeps the block together. Merges
      // (1,2) and (1,3) first give 1, 3 and then 1, 2, 3.
      for (int k = n - 2; k >= 1; k--) {
        int p = mp[static_cast<std::size_t>(k)], q = mq[static_cast<std::size_t>(k)];
        next[static_cast<std::size_t>(q)] = next[static_cast<std::size_t>(p)];
        next[static_cast<std::size_t>(p)] = q;
      }
      std::FILE* pf = par.pcf_fp;
      // One fifteenth of the last merge level serves as the margin: the node labels stand one
      // margin left of zero, and the plot range runs from two margins left of zero to one beyond
      // that level.
      const double L = level[static_cast<std::size_t>(n - 1)], h = L / 15;
      std::fprintf(pf, "psfile = %s.ps;\n", par.pcf_name);
      std::fprintf(pf, "psetup(pxa=%g,%g,pya=0,%d);\n", -2 * h, L + h, n + 1);
      std::vector<double> x(static_cast<std::size_t>(n) + 1, 0), y(static_cast<std::size_t>(n) + 1);
      int pos = 1;
      for (int c = head; c != 0; c = next[static_cast<std::size_t>(c)], pos++) {
        std::fprintf(pf, "pltext(xy=%g,%d)=%d;\n", -h, pos, c);
        y[static_cast<std::size_t>(c)] = pos;
      }
      // x and y hold the right end of each cluster's stem, starting at level 0 and the leaf's
      // position. Every merge draws a bracket from p's stem across to q's, and the new stem starts
      // halfway: leaves at 1 and 2 give 1.5, and joining a leaf at 3 gives 2.25. The steps must
      // run in merge order, as each reads the ends left by earlier ones.
      for (int k = 1; k < n; k++) {
        std::size_t p = static_cast<std::size_t>(mp[static_cast<std::size_t>(k)]);
        std::size_t q = static_cast<std::size_t>(mq[static_cast<std::size_t>(k)]);
        double lev = level[static_cast<std::size_t>(k)];
        std::fprintf(pf, "plotp=%g,%g,%g,%g,%g,%g,%g,%g;\n", x[p], y[p], lev, y[p], lev, y[q], x[q],
                     y[q]);
        x[p] = x[q] = lev;
        y[p] = y[q] = (y[p] + y[q]) / 2;
      }
      if (!close_opt(&par.pcf_fp, &par.pcf, par.pcf_name)) return g_fail();
      msg_print("Output file for plot of dendrogram: %s\n", par.pcf_name);
    }
  }
  cmd_reset();
  return 0;
}

// ---- nncl ----

int nncl() {
  if (g_frame("Nearest-neighbor clustering. ", 4, 1, 0, 1, 2) != 0) return g_fail();
  const int n = GD_NP;
  const int alg = par.alg == 2 ? 2 : 1;
  const double thr = par.sc <= 0 ? 1 : par.sc;
  const int kk = par.ns < 2 ? 2 : par.ns;
  const bool counter = n >= 1000 && silent < 2;
  std::FILE* fp = par.rhs_fp;
  long long records = 0;
  msg_print("Algorithm %d: ", alg);
  if (alg == 1) {
    msg_print("nearest neighbors with threshold %g\n", thr);
    std::vector<int> cl(static_cast<std::size_t>(n) + 1, 0);
    int ncl = 0;
    for (int u = 0; u < n; u++) {
      g_counter("Node", u + 1, counter);
      int c = 0;
      for (int i = 0; i < u; i++) {
        double x = gdd_edge(u, i, par.gn);
        if (x >= 0 && x <= thr) c = cl[static_cast<std::size_t>(i)];
      }
      // A node without a match opens the next cluster, so numbers run from 1 without gaps in the
      // order of each cluster's first node. A node's number is final once set: later nodes do not
      // join two existing clusters.
      cl[static_cast<std::size_t>(u)] = c != 0 ? c : ++ncl;
    }
    if (counter) gdd_progend();
    msg_print("Found %d clusters.\n", ncl);
    for (int u = 0; u < n; u++) {
      g_int(fp, u + 1);
      g_int(fp, gdd_nodeid(u));
      g_int(fp, cl[static_cast<std::size_t>(u)]);
      g_end(fp);
      records++;
    }
    return g_finish(records);
  }
  msg_print("mutual neighborhoods of size %d\n", kk);
  // Row u of the table: its k nearest neighbours, nearer first, equal
  // distances by increasing index; -1 pads a short row.
  constexpr int none = -1;
  // A row holds at most n - 1 neighbours, so larger sizes give the same
  // table.
  const int k = std::min(kk, std::max(n - 1, 1));
  std::vector<int> tab;
  std::vector<std::pair<double, int>> row;
  try {
    tab.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(k), none);
  } catch (...) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  for (int u = 0; u < n; u++) {
    g_counter("Node", u + 1, counter);
    row.clear();
    for (int j = 0; j < n; j++) {
      if (j == u) continue;
      double x = gdd_edge(u, j, par.gn);
      // Pairs with a negative value are no neighbours and are dropped, so a row may end up shorter
      // than k and keep its padding.
      if (x >= 0) row.emplace_back(x, j);
    }
    // The comparison looks at the distance alone. Candidates were added by increasing index, and
    // the stable sort preserves that order among equal distances; an unstable one would make the
    // ranks of ties arbitrary.
    std::stable_sort(row.begin(), row.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t r = 0; r < row.size() && r < static_cast<std::size_t>(k); r++)
      tab[static_cast<std::size_t>(u) * static_cast<std::size_t>(k) + r] = row[r].second;
  }
  if (counter) gdd_progend();
  struct Triple {
    int s, a, b;
  };
  std::vector<Triple> cand;
  for (int u = 0; u < n; u++)
    for (int r = 0; r < k; r++) {
      int v = tab[static_cast<std::size_t>(u) * static_cast<std::size_t>(k) + static_cast<std::size_t>(r)];
      if (v == none) continue;
      // A pair counts only if each node is in the other's row. Its score is the sum of both ranks
      // counted from 1, hence the + 2: mutual first neighbours score 2, ranks 2 and 1 score 3, and
      // 2k is the largest possible. Each pair is found from both ends with the same score, and
      // ordering its ends by min and max makes the two entries identical.
      for (int s = 0; s < k; s++)
        if (tab[static_cast<std::size_t>(v) * static_cast<std::size_t>(k) + static_cast<std::size_t>(s)] == u)
          cand.push_back({r + s + 2, std::min(u, v), std::max(u, v)});
    }
  // The complete ordering serves two ends: records come out by increasing score, and the two
  // copies of a pair become adjacent, which the duplicate test below depends on.
  std::sort(cand.begin(), cand.end(), [](const Triple& x, const Triple& y) {
    if (x.s != y.s) return x.s < y.s;
    if (x.a != y.a) return x.a < y.a;
    return x.b < y.b;
  });
  for (std::size_t i = 0; i < cand.size(); i++) {
    const Triple& t = cand[i];
    if (i > 0 && t.s == cand[i - 1].s && t.a == cand[i - 1].a && t.b == cand[i - 1].b) continue;
    // Counting before writing makes the running total double as the record number, starting at 1
    // and without gaps for skipped duplicates.
    records++;
    g_int(fp, records);
    g_int(fp, t.s);
    g_int(fp, t.a + 1);
    g_int(fp, t.b + 1);
    g_int(fp, gdd_nodeid(t.a));
    g_int(fp, gdd_nodeid(t.b));
    g_end(fp);
  }
  return g_finish(records);
}

// ---- hcld ----

namespace {

// Diameter of a member list: the largest pair value of at least 0, 0
// when there is none.
double diameter(const std::vector<int>& mem) {
  double d = 0;
  for (int a : mem)
    for (int b : mem)
      if (a != b) d = std::max(d, gdd_edge(a, b, par.gn));
  return d;
}

// Writes the label, the size and then the members. Members are held from 0 in memory and written
// from 1.
void cluster_record(std::FILE* fp, int label, const std::vector<int>& mem) {
  g_int(fp, label);
  g_int(fp, static_cast<long long>(mem.size()));
  for (int x : mem) g_int(fp, x + 1);
  g_end(fp);
}

}  // namespace

// Both algorithms start from one cluster labelled 1 and give the two parts of a split consecutive
// new labels. Algorithm 1 works level by level on explicit member lists, while algorithm 2
// repeatedly splits the cluster of largest diameter and keeps membership only as a label per node.
// With option 1 intermediate clusters are written too, otherwise just the final ones.
int hcld() {
  if (g_frame("Hierarchical divisive clustering. ", 4, 1, 0, 1, 2) != 0) return g_fail();
  const int n = GD_NP;
  const int alg = par.alg == 2 ? 2 : 1;
  const int minsize = par.min_par < 2 ? 2 : par.min_par;
  const int maxsplit = par.max_par < 1 ? 1 : par.max_par;
  const int opt = par.opt > 2 ? 2 : par.opt;
  std::FILE* fp = par.rhs_fp;
  std::FILE* df = par.df_fp;
  long long records = 0, splits = 0;
  msg_print("Algorithm %d: %s", alg, alg == 1 ? "maximal distance splits.\n" : "minimal diameter splits.\n");
  std::vector<int> all(static_cast<std::size_t>(n));
  for (int i = 0; i < n; i++) all[static_cast<std::size_t>(i)] = i;
  if (alg == 1) {
    struct Cl {
      int label;
      std::vector<int> mem;
    };
    std::vector<Cl> level{{1, all}}, next;
    // e is the next free label. The root takes 1, its parts 2 and 3, and later splits go on with 4
    // and 5, in the order in which clusters are met on a level.
    int e = 2;
    for (bool split = true; split;) {
      split = false;
      next.clear();
      for (Cl& f : level) {
        const int size = static_cast<int>(f.mem.size());
        // minsize is at least 2, so pairs and single nodes are final here and are not split.
        const bool final = size <= minsize;
        if (opt == 1 || final) {
          cluster_record(fp, f.label, f.mem);
          records++;
        }
        if (final) continue;
        int k = -1, l = -1;
        // Starting below zero lets a pair of value 0 qualify, and leaves k negative only if the
        // cluster has no pair of nonnegative value. Among equal largest values the last pair
        // scanned becomes the two seeds.
        double best = -1;
        for (std::size_t a = 0; a < f.mem.size(); a++)
          for (std::size_t b = a + 1; b < f.mem.size(); b++) {
            double x = gdd_edge(f.mem[a], f.mem[b], par.gn);
            if (x >= 0 && x >= best) {
              best = x;
              k = f.mem[a];
              l = f.mem[b];
            }
          }
        if (k < 0) {
          // No pair to split around: the cluster stays whole and final.
          if (opt != 1) {
            cluster_record(fp, f.label, f.mem);
            records++;
          }
          continue;
        }
        Cl c1{e, {}}, c2{e + 1, {}};
        // A member goes to c1, the part of seed k, when its value to l is at least its value to k.
        // With 5 to l and 2 to k it joins c1; the other way round it joins c2.
        for (int x : f.mem) (gdd_edge(l, x, par.gn) >= gdd_edge(k, x, par.gn) ? c1 : c2).mem.push_back(x);
        e += 2;
        if (df != nullptr)
          for (const Cl* c : {&c1, &c2}) {
            g_int(df, c->label);
            g_int(df, f.label);
            g_int(df, static_cast<long long>(c->mem.size()));
            g_int(df, size);
            g_val(df, best / 2);
            g_end(df);
            splits++;
          }
        // The parts are moved only now because the split records above still read their sizes.
        // Final clusters are not carried over, so next holds just the parts still to be examined.
        next.push_back(std::move(c1));
        next.push_back(std::move(c2));
        split = true;
      }
      level.swap(next);
    }
  } else {
    // At most n - 1 splits can be made: the labels of more are never used.
    const int splits_max = std::min(maxsplit, std::max(n, 1));
    std::vector<double> diam;
    try {
      // Split i creates labels 2i and 2i + 1, so the largest label is 2 * splits_max + 1 and the
      // array covers it. The value -1 marks a label that does not exist yet or has already been
      // split; live clusters have a diameter of at least 0.
      diam.assign(2 * static_cast<std::size_t>(splits_max) + 3, -1);
    } catch (...) {
      err_report(ERR_NOMEM, 1);
      return g_fail();
    }
    std::vector<int> label(static_cast<std::size_t>(n), 1);
    std::vector<int> mem, nodes, e1(static_cast<std::size_t>(n) + 1), e2(static_cast<std::size_t>(n) + 1);
    diam[1] = diameter(all);
    int made = 1;  // labels 1 ... made exist
    auto members = [&](int c) {
      std::vector<int> m;
      for (int x = 0; x < n; x++)
        if (label[static_cast<std::size_t>(x)] == c) m.push_back(x);
      return m;
    };
    for (int i = 1; i <= splits_max; i++) {
      int c = 0;
      // Before split i the labels 1 to 2i - 1 exist: one for the first split, three for the
      // second. The strict comparison gives equal diameters to the lowest label.
      for (int j = 1; j <= 2 * i - 1; j++)
        if (diam[static_cast<std::size_t>(j)] != -1 &&
            (c == 0 || diam[static_cast<std::size_t>(j)] > diam[static_cast<std::size_t>(c)]))
          c = j;
      if (c == 0) break;
      mem = members(c);
      // A list of fewer than two nodes has diameter 0. If it is the one selected, no live cluster
      // has a positive diameter and splitting ends before the limit.
      if (mem.size() < 2) break;
      int m;
      if (mem.size() == 2) {
        e1[0] = mem[0];
        e2[0] = mem[1];
        m = 1;
      } else {
        // The tree routine gets a copy of the members, because mem is still needed below for the
        // size of the parent and the count of nodes left out.
        nodes = mem;
        m = gmst_prim(par.gn, static_cast<int>(nodes.size()), nodes.data(), e1.data(), e2.data(), 1);
        if (m < 0) return g_fail();
        if (m == 0) {
          msg_print("ERROR: hcld2.\n");
          return g_fail();
        }
      }
      const int a = 2 * i, b = 2 * i + 1;
      // The tree is coloured in two classes: the ends of the first edge get opposite labels, and
      // each further edge passes the opposite label to its new end. Edges u-v, v-w, w-x put u and
      // w in a, v and x in b. This needs every edge to have exactly one labelled end when its turn
      // comes, which the error branch enforces.
      label[static_cast<std::size_t>(e1[0])] = a;
      label[static_cast<std::size_t>(e2[0])] = b;
      for (int t = 1; t < m; t++) {
        int& l1 = label[static_cast<std::size_t>(e1[static_cast<std::size_t>(t)])];
        int& l2 = label[static_cast<std::size_t>(e2[static_cast<std::size_t>(t)])];
        bool c1 = l1 == a || l1 == b, c2 = l2 == a || l2 == b;
        if (c1 && !c2) l2 = l1 == a ? b : a;
        else if (c2 && !c1) l1 = l2 == a ? b : a;
        else {
          msg_print("ERROR1: hcld2.\n");
          return g_fail();
        }
      }
      made = b;
      std::vector<int> ca = members(a), cb = members(b);
      // Nodes the tree did not reach still carry label c. Since c is marked as split at the end of
      // the step, they appear in no later cluster.
      const int lost = static_cast<int>(mem.size() - ca.size() - cb.size());
      if (lost > 0)
        msg_print("Warning: %d nodes of cluster %d are not connected to its other members and are left out.\n",
                  lost, c);
      diam[static_cast<std::size_t>(a)] = diameter(ca);
      diam[static_cast<std::size_t>(b)] = diameter(cb);
      for (int x : {a, b}) {
        const std::vector<int>& cm = x == a ? ca : cb;
        if (opt == 1) {
          g_int(fp, x);
          g_int(fp, c);
          g_val(fp, diam[static_cast<std::size_t>(x)]);
          g_int(fp, static_cast<long long>(cm.size()));
          for (int y : cm) g_int(fp, y + 1);
          g_end(fp);
          records++;
        }
        if (df != nullptr) {
          g_int(df, x);
          g_int(df, c);
          g_int(df, static_cast<long long>(cm.size()));
          g_int(df, static_cast<long long>(mem.size()));
          g_val(df, diam[static_cast<std::size_t>(x)]);
          g_val(df, diam[static_cast<std::size_t>(c)]);
          g_end(df);
          splits++;
        }
      }
      // The parent is retired only after the records are written, since they print its diameter.
      // Clearing it earlier would put -1 there.
      diam[static_cast<std::size_t>(c)] = -1;
    }
    if (opt != 1)
      for (int c = 1; c <= made; c++)
        if (diam[static_cast<std::size_t>(c)] != -1) {
          // The labels still live are the leaves of the split tree; membership is read back from
          // the label array.
          std::vector<int> cm = members(c);
          if (cm.empty()) continue;
          cluster_record(fp, c, cm);
          records++;
        }
  }
  if (nv_fileclose(&par.rhs_fp, par.rhs_name) != 0) return g_fail();
  par.rhs_open = 0;
  msg_print("%lld records written to: %s\n", records, par.rhs_name);
  if (df != nullptr) {
    if (!close_opt(&par.df_fp, &par.df, par.df_name)) return g_fail();
    if (splits > 0) msg_print("%lld records written to: %s\n", splits, par.df_name);
  }
  cmd_reset();
  return 0;
}

// ---- becl ----

namespace {

// Bond energy: the criterion of a sequence is twice the sum of the bonds
// of its adjacent pairs, the bond of u and v being the sum over r of
// w(r,u) w(r,v) (columns) or w(u,r) w(v,r) (rows), positive values only.
// The bonds are formed once, so a trial insertion costs the change in
// that sum.
struct BondEnergy {
  int n = 0;
  std::vector<double> w;  // positive part of w(u,v) at u*n+v
  std::vector<double> bond[2];  // columns, rows
  // Index into bond that B reads from. It is set by bonds, which must therefore be called before
  // grow whenever the orientation changes.
  int cur = 0;

  double W(int u, int v) const {
    return w[static_cast<std::size_t>(u) * static_cast<std::size_t>(n) + static_cast<std::size_t>(v)];
  }
  double B(int u, int v) const {
    return bond[cur][static_cast<std::size_t>(u) * static_cast<std::size_t>(n) + static_cast<std::size_t>(v)];
  }
  // Selects the bonds of one orientation, forming them on first use.
  void bonds(bool rows) {
    const std::size_t N = static_cast<std::size_t>(n);
    cur = rows ? 1 : 0;
    if (!bond[cur].empty()) return;
    bond[cur].assign(N * N, 0);
    for (int u = 0; u < n; u++)
      for (int v = u; v < n; v++) {
        double s = 0;
        for (int r = 0; r < n; r++) s += rows ? W(u, r) * W(v, r) : W(r, u) * W(r, v);
        bond[cur][static_cast<std::size_t>(u) * N + static_cast<std::size_t>(v)] = s;
        bond[cur][static_cast<std::size_t>(v) * N + static_cast<std::size_t>(u)] = s;
      }
  }
  // The criterion of a sequence by its definition over all rows (columns).
  double full(const std::vector<int>& s, bool rows) const {
    double c = 0;
    const std::size_t L = s.size();
    for (int r = 0; r < n; r++)
      for (std::size_t i = 0; i < L; i++) {
        double a = rows ? W(s[i], r) : W(r, s[i]);
        if (a <= 0) continue;
        if (i > 0) c += a * (rows ? W(s[i - 1], r) : W(r, s[i - 1]));
        if (i + 1 < L) c += a * (rows ? W(s[i + 1], r) : W(r, s[i + 1]));
      }
    return c;
  }
  // Grows the sequence from t: at each step the unplaced node and
  // position of the best criterion (strictly better wins: ties to the
  // lowest node, then the lowest position; when no trial improves, the
  // first trial).
  std::vector<int> grow(int t, bool minimise) const {
    std::vector<int> s{t};
    std::vector<char> placed(static_cast<std::size_t>(n), 0);
    placed[static_cast<std::size_t>(t)] = 1;
    double sum = 0;  // sum of the bonds of adjacent pairs
    for (int step = 1; step < n; step++) {
      // The weights are not negative, so neither is a criterion, and -1 is beaten by the first
      // ordinary trial when maximising.
      double best = minimise ? DBL_MAX : -1;
      int bj = -1, bk = 0;
      double bsum = 0;
      const std::size_t L = s.size();
      for (int j = 0; j < n; j++) {
        if (placed[static_cast<std::size_t>(j)]) continue;
        for (std::size_t k = 0; k <= L; k++) {
          double d;
          // An insertion at an end adds one bond. In the middle it adds two and breaks the one
          // between the former neighbours: bonds of 5 and 4 replacing a bond of 3 give d = 6, and
          // with a sum of 10 the criterion becomes 32.
          if (k == 0) d = B(j, s[0]);
          else if (k == L) d = B(s[L - 1], j);
          else d = B(s[k - 1], j) + B(j, s[k]) - B(s[k - 1], s[k]);
          double c = 2 * (sum + d);
          if (minimise ? c < best : c > best) {
            best = c;
            bj = j;
            bk = static_cast<int>(k);
            bsum = sum + d;
          }
        }
      }
      // Reached when no trial compared better than the starting value, as with a minimised
      // criterion that is not finite. The lowest unplaced node then goes to the front, so the
      // sequence still grows by one and ends with all n nodes.
      if (bj < 0) {
        for (bj = 0; placed[static_cast<std::size_t>(bj)]; bj++) {
        }
        bk = 0;
        bsum = sum + B(bj, s[0]);
      }
      s.insert(s.begin() + bk, bj);
      placed[static_cast<std::size_t>(bj)] = 1;
      sum = bsum;
    }
    return s;
  }
};

}  // namespace

int becl() {
  if (g_frame("BE clustering. ", 4, 1, 0, 0, 0) != 0) return g_fail();
  const int n = GD_NP;
  const int alg = par.alg >= 1 && par.alg <= 3 ? par.alg : 1;
  const bool minimise = par.min_par == 1;
  const int opt = par.opt >= 1 && par.opt <= 5 ? par.opt : 1;
  // Stands in for pairs of negative value in the outputs written through val; it plays no part in
  // the criterion.
  const double sc = par.sc_set ? par.sc : -1;
  msg_print("%s", minimise ? "Minimize with " : "Maximize with ");
  msg_print("%s", alg == 1 ? "column" : alg == 2 ? "row" : "row and column");
  msg_print(" permutations.\n");
  BondEnergy be;
  be.n = n;
  try {
    be.w.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
  } catch (...) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  for (int u = 0; u < n; u++)
    for (int v = 0; v < n; v++) {
      double x = gdd_edge(u, v, par.gn);
      if (x > 0) be.w[static_cast<std::size_t>(u) * static_cast<std::size_t>(n) + static_cast<std::size_t>(v)] = x;
    }
  std::vector<int> starts;
  // Starting nodes outside 1 to n are dropped silently and the others shifted to count from 0. If
  // none is left, the first node is used.
  for (int i = 0; i < par.cn_n; i++)
    if (par.cn[static_cast<std::size_t>(i)] >= 1 && par.cn[static_cast<std::size_t>(i)] <= n)
      starts.push_back(par.cn[static_cast<std::size_t>(i)] - 1);
  if (starts.empty()) starts.push_back(0);
  msg_print("\nStarting node  final BE criterion\n");
  double overall = minimise ? DBL_MAX : -1;
  int bstart = starts[0];
  std::vector<int> order;
  for (int t : starts) {
    for (int pass = 1; pass <= 2; pass++) {
      // Pass 1 works on columns and pass 2 on rows. With alg 3 both run for every start, each
      // growing its own sequence, and the better one is kept. An empty graph skips both passes and
      // leaves order empty.
      if (!(alg == pass || alg == 3) || n == 0) continue;
      const bool rows = pass == 2;
      try {
        be.bonds(rows);
      } catch (...) {
        err_report(ERR_NOMEM, 1);
        return g_fail();
      }
      std::vector<int> s = be.grow(t, minimise);
      double c = be.full(s, rows);
      // The strict comparison keeps the earlier start and pass on equal criteria. The branch after
      // it stores the first sequence even if it does not compare better, so order is filled
      // whenever the graph has nodes.
      if (minimise ? c < overall : c > overall) {
        overall = c;
        bstart = t;
        order = s;
      } else if (order.empty()) {
        bstart = t;
        order = s;
      }
    }
    msg_print("%11d  %18.4f\n", t + 1, overall);
  }
  msg_print("\nSelected for output: starting node %d.\n", bstart + 1);
  std::FILE* fp = par.rhs_fp;
  long long records = 0;
  auto val = [&](int a, int b) {
    double x = gdd_edge(a, b, par.gn);
    return x < 0 ? sc : x;
  };
  const bool directed = GD_GT >= 3;
  const std::size_t N = order.size();
  // r and s are positions in the new order. The record holds both positions, then the node indices
  // found there, then their identifiers, and last the value.
  auto pair_rec = [&](std::size_t r, std::size_t s, double x) {
    g_int(fp, static_cast<long long>(r) + 1);
    g_int(fp, static_cast<long long>(s) + 1);
    g_int(fp, order[r] + 1);
    g_int(fp, order[s] + 1);
    g_int(fp, gdd_nodeid(order[r]));
    g_int(fp, gdd_nodeid(order[s]));
    g_val(fp, x);
    g_end(fp);
    records++;
  };
  for (std::size_t r = 0; r < N; r++) {
    switch (opt) {
      case 1:
        // The third field is the identifier of the node whose original index equals this position,
        // the fourth that of the node now placed there, so old and new order can be read side by
        // side.
        g_int(fp, static_cast<long long>(r) + 1);
        g_int(fp, order[r] + 1);
        g_int(fp, gdd_nodeid(static_cast<int>(r)));
        g_int(fp, gdd_nodeid(order[r]));
        g_end(fp);
        records++;
        break;
      case 2:
        // Without directions each pair is written once, from the diagonal on; with directions both
        // orders are visited. Pairs of negative value are left out here, whereas the remaining
        // matrix forms write sc for them.
        for (std::size_t s = directed ? 0 : r; s < N; s++) {
          double x = gdd_edge(order[r], order[s], par.gn);
          if (x >= 0) pair_rec(r, s, x);
        }
        break;
      case 3:
        // Strictly below the diagonal: position r contributes r records and the first position
        // none, n(n-1)/2 in all.
        for (std::size_t s = 0; s < r; s++) pair_rec(r, s, val(order[r], order[s]));
        break;
      default:
        // Options 4 and 5 share the full matrix row, one record per position; 5 puts the position,
        // index and identifier in front of it.
        if (opt == 5) {
          g_int(fp, static_cast<long long>(r) + 1);
          g_int(fp, order[r] + 1);
          g_int(fp, gdd_nodeid(order[r]));
        }
        for (std::size_t s = 0; s < N; s++) g_val(fp, val(order[r], order[s]));
        g_end(fp);
        records++;
    }
  }
  return g_finish(records);
}
