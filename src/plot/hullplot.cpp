// Convex hulls of point clouds (plotch) and smooth curves through points
// (plotsp from pairs on the command, plots from two variables).
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "plot/hull.h"
#include "plot/hullplot.h"
#include "plot/ps.h"
#include <cmath>
#include <cstdio>

namespace {

bool gray_given() { return par.gs_set && par.gs >= 0 && par.gs <= 1; }

// The (x, y) values of two variables over the selected cases into
// wk_d1[1..], wk_d2[1..], leaving out (and counting) cases whose point is
// not finite on the page; the count, or -1 after a message.
int collect_cases(bool report_none) {
  if (dm_noc < 2) {
    msg_print("Error: need at least two cases.\n");
    return -1;
  }
  if (par.v_n != 2) {
    err_report(ERR_SYNTAX, 1);
    return -1;
  }
  // Two spare elements: the points are numbered from 1, and plotsp may append one to close the
  // curve.
  if (wk_d1_alloc(dm_noc + 2) != 0 || wk_d2_alloc(dm_noc + 2) != 0) return -1;
  int n = 0, selected = 0;
  long bad = 0;
  for (int i = 0; i < dm_noc; i++) {
    if (!sel_case(i)) continue;
    selected++;
    double x = dm_getval(par.v[0], i), y = dm_getval(par.v[1], i);
    if (!ps_onpage(ps_xpage(x), ps_ypage(y))) {
      bad++;
      continue;
    }
    n++;
    wk_d1[n] = x;
    wk_d2[n] = y;
  }
  ps_skipn(bad);
  // plotch asks for this error; plotsp leaves an empty selection to its own test for two points.
  if (selected == 0 && report_none) {
    msg_print("Error: no case selected.\n");
    return -1;
  }
  return n;
}

void symbols_at(const double* x, const double* y, int from, int to, int step_last) {
  double size = 0.5 * par.fs * ps_mm;
  ps_ssiz(size);
  for (int k = from; k <= to; k++) {
    // A nonzero step_last marks the two ends alone, as plotsp wants for its curve; plotch passes 0
    // and marks all its points.
    if (step_last && k != from && k != to) continue;
    ps_symbol(par.s, ps_xpage(x[k]), ps_ypage(y[k]), size);
  }
}

bool want_symbols() { return par.s >= 1 && par.s <= 17 && par.fs > 0; }

}  // namespace

int plotch() {
  if (ps_cmdstart(1) != 0) return ps_cmdend(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  if (par_parse(cmdbuf + 6, RHS_VLIST, 1) != 0) return ps_cmdend(-1);
  int m = collect_cases(true);
  if (m < 0) return ps_cmdend(-1);
  if (m == 0) return ps_cmdend(0);  // every selected point was not finite
  const double* x = wk_d1.data();
  const double* y = wk_d2.data();
  if (wk_i1_alloc(m + 1) != 0 || wk_i2_alloc(m + 1) != 0 || wk_i3_alloc(m + 1) != 0)
    return ps_cmdend(-1);
  int* sub = wk_i1.data();
  int* hull = wk_i2.data();
  int* next = wk_i3.data();
  // convex permutes sub and leaves x and y as they are, so symbols_at can still use them
  // afterwards.
  for (int i = 1; i <= m; i++) sub[i] = i;
  int nh = convex(x, y, m, sub, hull, next);
  if (nh < 0) {
    err_report(ERR_NOMEM, 1);
    return ps_cmdend(-1);
  }
  // The corners from the successor of position 1, as the cycle runs.
  if (wk_d3_alloc(nh + 2) != 0 || wk_d4_alloc(nh + 2) != 0) return ps_cmdend(-1);
  double* X = wk_d3.data();
  double* Y = wk_d4.data();
  // The walk begins at next[1], so the corner at position 1 comes last. With next leading from 1
  // to 3, 3 to 2 and 2 to 1, the order is hull[3], hull[2], hull[1].
  for (int k = 1, j = next[1]; k <= nh; k++, j = next[j]) {
    X[k] = x[hull[j]];
    Y[k] = y[hull[j]];
  }
  // Repeating the first corner after the last makes the smoothed curve return to its start.
  X[nh + 1] = X[1];
  Y[nh + 1] = Y[1];
  bool smooth = par.ns >= 2;
  int N = 0;
  if (smooth) {
    if (par.ic > 0) {
      double cx = 0, cy = 0;
      for (int k = 1; k <= nh; k++) {
        cx += X[k];
        cy += Y[k];
      }
      cx /= nh;
      cy /= nh;
      const PsCoordSystem& c = ps_cs;
      // ic is turned from a length on the page into axis units: with a range of 100 over a length
      // of 50, ic = 2 gives 4.
      double dx = par.ic * c.ps_xrange / c.ps_pxlen, dy = par.ic * c.ps_yrange / c.ps_pylen;
      // The loop includes the closing copy, which gets the same shift as corner 1, so the curve
      // stays closed. A corner level with the centre keeps its y, whereas one at the centre's x
      // goes towards smaller x.
      for (int k = 1; k <= nh + 1; k++) {
        X[k] += X[k] > cx ? dx : -dx;
        if (Y[k] > cy) Y[k] += dy;
        else if (Y[k] < cy) Y[k] -= dy;
      }
    }
    // There are nh + 1 points with ns parts per side: 5 corners and ns = 10 give 51. The product
    // is formed in 64 bits and bounded before it is narrowed to int.
    long long nn = static_cast<long long>(nh) * par.ns + 1;
    if (nn > 100000000 || wk_d5_alloc(nn + 1) != 0 || wk_d6_alloc(nn + 1) != 0)
      return ps_cmdend(-1);
    N = static_cast<int>(nn);
    int rc = pl_smooth(2, nh + 1, X, Y, par.ns, N, wk_d5.data(), wk_d6.data());
    if (rc != 0) {
      msg_print("Error (%d) in smoothing algorithm.\n", rc);
      // Not fatal: the plain hull is drawn instead. A hull of one corner gets here, because its
      // closing copy equals it and pl_smooth refuses equal successive points.
      smooth = false;
    }
  }
  ps_objstart();
  ps_linewidth(par.lw);
  ps_dash(par.lt);
  if (smooth) {
    for (int k = 1; k <= N; k++) {
      ps_point(wk_d5[k], wk_d6[k], k == 1 ? 0 : 1);
      ps_widen(wk_d5[k], wk_d6[k]);
    }
  } else {
    // The corners where the hull found them (ic= moved only the copies).
    for (int k = 1, j = next[1]; k <= nh; k++, j = next[j]) {
      ps_point(x[hull[j]], y[hull[j]], k == 1 ? 0 : 1);
      ps_widen(x[hull[j]], y[hull[j]]);
    }
    ps_point(x[hull[next[1]]], y[hull[next[1]]], 1);
  }
  if (gray_given()) {
    // The fill works on a saved state, as painting uses up the path that ps_stroke still needs.
    ps_gsave();
    ps_grayfill(par.gs);
    ps_grestore();
  }
  if (par.lw > 0) ps_stroke();
  if (want_symbols()) symbols_at(x, y, 1, m, 0);
  ps_grestore();
  return ps_cmdend(0);
}

int plotsp(int mode) {
  if (ps_cmdstart(1) != 0) return ps_cmdend(-1);
  if (mode == 1 && !dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  if (par_parse(cmdbuf + (mode == 0 ? 6 : 5), mode == 0 ? RHS_LIST : RHS_VLIST, 1) != 0)
    return ps_cmdend(-1);
  int n = 0;
  if (mode == 0) {
    if (par.rhs_list_n < 4 || par.rhs_list_n % 2 != 0) {
      err_report(ERR_EVEN_POINTS, 1);
      return ps_cmdend(-1);
    }
    int k = par.rhs_list_n / 2;
    if (wk_d1_alloc(k + 2) != 0 || wk_d2_alloc(k + 2) != 0) return ps_cmdend(-1);
    long bad = 0;
    for (int i = 0; i < k; i++) {
      double x = par.rhs_list[2 * i], y = par.rhs_list[2 * i + 1];
      if (!ps_onpage(ps_xpage(x), ps_ypage(y))) {
        bad++;
        continue;
      }
      n++;
      wk_d1[n] = x;
      wk_d2[n] = y;
    }
    ps_skipn(bad);
  } else {
    n = collect_cases(false);
    if (n < 0) return ps_cmdend(-1);
  }
  double* X = wk_d1.data();
  double* Y = wk_d2.data();
  // Drop a point equal to the one before it.
  int L = 0;
  // Packs the points in place; L never overtakes i. pl_smooth refuses equal successive points,
  // while a later return to a place is kept: A, A, B, A becomes A, B, A.
  for (int i = 1; i <= n; i++) {
    if (L > 0 && X[i] == X[L] && Y[i] == Y[L]) continue;
    L++;
    X[L] = X[i];
    Y[L] = Y[i];
  }
  if (L < 2) {
    err_report(ERR_TWO_POINTS, 1);
    return ps_cmdend(-1);
  }
  int sci = 0;
  const bool closed = trunc_i32(par.sc, &sci) && sci == 1;
  // A curve that already ends where it began gets no closing point, since a second equal one would
  // be refused by pl_smooth.
  if (closed && (X[L] != X[1] || Y[L] != Y[1])) {
    L++;
    X[L] = X[1];
    Y[L] = Y[1];
  }
  const int M = par.ns < 2 ? 2 : par.ns;
  long long nn = static_cast<long long>(L - 1) * M + 1;
  if (nn > 100000000 || wk_d3_alloc(nn + 1) != 0 || wk_d4_alloc(nn + 1) != 0)
    return ps_cmdend(-1);
  const int N = static_cast<int>(nn);
  double* u = wk_d3.data();
  double* v = wk_d4.data();
  // Unlike in plotch there is no plainer curve to fall back on, so a failure ends the command.
  if (pl_smooth(2, L, X, Y, M, N, u, v) != 0) {
    msg_print("Error in smoothing algorithm.\n");
    return ps_cmdend(-1);
  }
  // The table is written before ps_objstart, so that a failed write leaves nothing drawn.
  if (par.df_fp) {
    const char* fmt = par.fmtstr.c_str();
    for (int k = 1; k <= N; k++) {
      std::fprintf(par.df_fp, "%6d ", k);
      std::fprintf(par.df_fp, fmt, u[k]);
      std::fprintf(par.df_fp, fmt, v[k]);
      std::fputc('\n', par.df_fp);
    }
    if (std::ferror(par.df_fp)) {
      msg_print("Error: can't write to: %s\n", par.df_name);
      return ps_cmdend(-1);
    }
  }
  ps_objstart();
  ps_linewidth(par.lw);
  ps_dash(par.lt);
  for (int k = 1; k <= N; k++) {
    ps_point(u[k], v[k], k == 1 ? 0 : 1);
    ps_widen(u[k], v[k]);
  }
  if (gray_given()) {
    ps_gsave();
    // An open curve is filled down to ps_ymin; the extra lines vanish with ps_grestore and are not
    // stroked. A closed one bounds its own area.
    if (!closed) {
      const double ymin = ps_cs.ps_ymin;
      ps_point(u[N], ymin, 1);
      ps_point(u[1], ymin, 1);
      ps_point(u[1], v[1], 1);
      ps_linewidth(0);
    }
    ps_grayfill(par.gs);
    ps_grestore();
  }
  if (par.lw > 0) ps_stroke();
  if (want_symbols()) symbols_at(u, v, 1, N, 1);
  ps_grestore();
  return ps_cmdend(0);
}
