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
  static std::size_t pos(int i, int j) {
    if (i > j) std::swap(i, j);
    return static_cast<std::size_t>(j - 2) * static_cast<std::size_t>(j - 1) / 2 +
           static_cast<std::size_t>(i - 1);
  }
  float get(int i, int j) const { return v[pos(i, j)]; }
  void set(int i, int j, float x) { v[pos(i, j)] = x; }
};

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

int hcls() {
  if (g_frame("SAHN clustering. ", 4, 1, 0, 1, 2) != 0) return g_fail();
  const int n = GD_NP;
  int opt = par.opt > 7 ? 7 : par.opt;
  const int method = opt >= 1 && opt <= 6 ? opt : 7;
  msg_print("Option %d: %s", opt, hcls_names[method]);
  Triangle d;
  std::vector<char> inactive;
  std::vector<int> size, mp, mq, rowmin;
  std::vector<float> level;
  const std::size_t tri = n > 1 ? Triangle::pos(n - 1, n) + 1 : 1;
  try {
    inactive.assign(static_cast<std::size_t>(n) + 1, 0);
    size.assign(static_cast<std::size_t>(n) + 1, 1);
    rowmin.assign(static_cast<std::size_t>(n) + 1, 0);
    mp.assign(static_cast<std::size_t>(n) + 1, 0);
    mq.assign(static_cast<std::size_t>(n) + 1, 0);
    level.assign(static_cast<std::size_t>(n) + 1, 0);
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
      if (best == 0 || x <= bv) {
        best = j;
        bv = x;
      }
    }
    rowmin[static_cast<std::size_t>(i)] = best;
  };
  for (int i = 1; i <= n; i++) rescan(i);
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
    inactive[static_cast<std::size_t>(q)] = 1;
    mp[static_cast<std::size_t>(k)] = p;
    mq[static_cast<std::size_t>(k)] = q;
    level[static_cast<std::size_t>(k)] = dpq;
    const double np = size[static_cast<std::size_t>(p)], nq = size[static_cast<std::size_t>(q)];
    for (int m = 1; m <= n; m++) {
      if (m == p || inactive[static_cast<std::size_t>(m)]) continue;
      double x = lance_williams(method, d.get(p, m), d.get(q, m), dpq, np, nq,
                                size[static_cast<std::size_t>(m)]);
      d.set(p, m, static_cast<float>(x));
    }
    size[static_cast<std::size_t>(p)] += size[static_cast<std::size_t>(q)];
    // Rows that held (i, p) or (i, q): those above p see a changed entry
    // at p and lose q; those between p and q lose q; row p changed whole.
    for (int i = 1; i < q; i++) {
      if (inactive[static_cast<std::size_t>(i)]) continue;
      int c = rowmin[static_cast<std::size_t>(i)];
      if (i == p || c == q || c == p) {
        rescan(i);
      } else if (i < p) {
        float x = d.get(i, p), cur = d.get(i, c);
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
        g_val(par.df_fp, static_cast<double>(lev) - formed[static_cast<std::size_t>(c)]);
        g_end(par.df_fp);
      }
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
      for (int k = n - 2; k >= 1; k--) {
        int p = mp[static_cast<std::size_t>(k)], q = mq[static_cast<std::size_t>(k)];
        next[static_cast<std::size_t>(q)] = next[static_cast<std::size_t>(p)];
        next[static_cast<std::size_t>(p)] = q;
      }
      std::FILE* pf = par.pcf_fp;
      const double L = level[static_cast<std::size_t>(n - 1)], h = L / 15;
      std::fprintf(pf, "psfile = %s.ps;\n", par.pcf_name);
      std::fprintf(pf, "psetup(pxa=%g,%g,pya=0,%d);\n", -2 * h, L + h, n + 1);
      std::vector<double> x(static_cast<std::size_t>(n) + 1, 0), y(static_cast<std::size_t>(n) + 1);
      int pos = 1;
      for (int c = head; c != 0; c = next[static_cast<std::size_t>(c)], pos++) {
        std::fprintf(pf, "pltext(xy=%g,%d)=%d;\n", -h, pos, c);
        y[static_cast<std::size_t>(c)] = pos;
      }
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
