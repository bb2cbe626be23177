// Histograms (ploth) over given class boundaries, with case weights, a
// scaling factor and the table of the plotted classes, and kernel density
// curves (plotd) at given points.
#include "core/cmd.h"
#include "core/mach.h"
#include "core/sort.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include "plot/lineplot.h"
#include "plot/ps.h"
#include "stats/lowess.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

bool one_variable() {
  if (par.v_n == 1) return true;
  msg_print("Error: there must be exactly one variable name.\n");
  return false;
}

// The scaling factor of dscal=.
double scale_factor() {
  // Both commands clear dscal_set before parsing, so a factor from an earlier command does not
  // carry over; without a positive dscal it is 1.
  return min_settings.dscal_set && min_settings.dscal > 0 ? min_settings.dscal : 1.0;
}

}  // namespace

int ploth() {
  if (ps_cmdstart(1) != 0) return ps_cmdend(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  min_settings.dscal_set = 0;
  if (par_parse(cmdbuf + 5, RHS_VLIST, 1) != 0 || !one_variable()) return ps_cmdend(-1);
  if (par.t_n < 1) {
    msg_print("Error: need classes defined with x parameter.\n");
    return ps_cmdend(-1);
  }
  // Class k runs from b[k - 1] to b[k], with k from 1: the boundaries 0, 10, 30 give m = 2
  // classes.
  const int m = par.t_n - 1;
  const double* b = par.t.data();
  // Strictly rising boundaries keep the class widths, by which the heights are divided later,
  // above zero.
  for (int k = 1; k <= m; k++)
    if (!(b[k] > b[k - 1])) {
      msg_print("Error: need non-empty classes.\n");
      return ps_cmdend(-1);
    }
  const double f = scale_factor();
  if (wk_d1_alloc(m + 1) != 0 || wk_d2_alloc(m + 1) != 0) return ps_cmdend(-1);
  double* cnt = wk_d1.data();
  double* h = wk_d2.data();
  std::FILE* df = par.df_fp;
  const int var = par.v[0];
  if (df) {
    std::fprintf(df, "# Frequency distribution: %s\n", vt_name[var]);
    if (par.w >= 0) std::fprintf(df, "# Using weights defined by: %s\n", vt_name[par.w]);
    if (f != 1) std::fprintf(df, "# Scaling factor: %lg\n", f);
  }
  if (!par.fmtset) pf_default(10, 4);
  double W = 0;
  for (int i = 0; i < dm_noc; i++) {
    double e = par.w >= 0 ? dm_getval(par.w, i) : 1.0;
    if (e < 0) {
      msg_print("Error: found negative weight in case %d\n", i + 1);
      return ps_cmdend(-1);
    }
    double v = dm_getval(var, i);
    // A NaN would pass both range tests below and end up in class m.
    if (std::isnan(v)) {
      msg_print("Error: value in case %d is not a number.\n", i + 1);
      return ps_cmdend(-1);
    }
    if (v < b[0]) {
      msg_print("Error: value in case %d is %lg (less than %lg)\n", i + 1, v, b[0]);
      return ps_cmdend(-1);
    }
    if (v > b[m]) {
      msg_print("Error: value in case %d is %lg (greater than %lg)\n", i + 1, v, b[m]);
      return ps_cmdend(-1);
    }
    if (m == 0) continue;  // one boundary: no class to count in
    // The search stops at class m at the latest, so a value equal to b[m] is counted there. With
    // boundaries 0, 10, 30 a value of 10 falls into class 1 if s is 1 (upper boundary included)
    // and into class 2 otherwise.
    int k = 1;
    while (k < m && !(par.s == 1 ? v <= b[k] : v < b[k])) k++;
    cnt[k] += e;
    W += e;
  }
  // With one boundary nothing is counted and W stays 0, which is no error.
  if (m > 0 && !(W > 0)) {
    msg_print("Error: sum of weights is zero.\n");
    return ps_cmdend(-1);
  }
  // The areas of the bars add up to f. With weights 30 and 10 in the classes 0 to 10 and 10 to 30
  // and f = 1, the heights are 30 / (40 * 10) = 0.075 and 10 / (40 * 20) = 0.0125, the areas 0.75
  // and 0.25.
  for (int k = 1; k <= m; k++) h[k] = f * cnt[k] / (W * (b[k] - b[k - 1]));
  if (df) {
    const char* fmt = par.fmtstr.c_str();
    for (int k = 1; k <= m; k++) {
      std::fprintf(df, fmt, b[k - 1]);
      std::fprintf(df, fmt, b[k]);
      std::fprintf(df, fmt, cnt[k]);
      std::fprintf(df, fmt, cnt[k] / W);
      std::fprintf(df, fmt, h[k]);
      std::fputc('\n', df);
    }
    // The error flag of the stream sticks, so one test covers the header and the rows. It comes
    // before ps_begin, so a failed write draws nothing.
    if (std::ferror(df)) {
      msg_print("Error: can't write to: %s\n", par.df_name);
      return ps_cmdend(-1);
    }
  }
  ps_begin();
  ps_objline(cmdbuf);
  ps_gsave();
  ps_dash(par.lt);
  ps_linewidth(par.lw);
  if (par.nc != 1) ps_clip();
  ps_point(b[0], 0, 0);
  ps_widen(b[0], 0);
  for (int k = 1; k <= m; k++) {
    ps_point(b[k - 1], h[k], 1);
    ps_point(b[k], h[k], 1);
    ps_widen(b[k - 1], h[k]);
    ps_widen(b[k], h[k]);
  }
  ps_point(b[m], 0, 1);
  if (par.gs_set && par.gs >= 0 && par.gs <= 1) {
    ps_gsave();
    // The baseline belongs to the fill and is dropped by ps_grestore, so the outline is stroked
    // without it.
    ps_point(b[0], 0, 1);
    ps_linewidth(0);
    ps_grayfill(par.gs);
    ps_grestore();
  }
  // Lines at the inner boundaries from zero up to h[k]; the outline already holds the step from
  // there to h[k + 1] and the two outer sides.
  if (par.ns != 1)
    for (int k = 1; k <= m - 1; k++) {
      ps_point(b[k], 0, 0);
      ps_point(b[k], h[k], 1);
    }
  ps_stroke();
  ps_grestore();
  return ps_cmdend(0);
}

int plotd() {
  if (ps_cmdstart(1) != 0) return ps_cmdend(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  min_settings.dscal_set = 0;
  if (par_parse(cmdbuf + 5, RHS_VLIST, 1) != 0) return ps_cmdend(-1);
  if (!par.fmtset) pf_default(10, 4);
  const int k = par.k >= 2 && par.k <= 4 ? par.k : 1;
  if (!one_variable()) return ps_cmdend(-1);
  if (par.t_n < 1) {
    msg_print("Error: need x parameter.\n");
    return ps_cmdend(-1);
  }
  const double f = scale_factor();
  // d is the full window width; a value below mach_sqrteps, zero and negative ones included,
  // becomes 1.
  const double d = par.d < mach_sqrteps ? 1.0 : par.d;
  const int var = par.v[0];
  // The values that are numbers, sorted ascending.
  if (wk_d1_alloc(dm_noc + 1) != 0 || wk_d2_alloc(par.t_n) != 0) return ps_cmdend(-1);
  double* v = wk_d1.data();
  int n = 0;
  for (int i = 0; i < dm_noc; i++) {
    double x = dm_getval(var, i);
    // A NaN would break the order that the binary searches need. n, the count of the finite
    // values, later divides the kernel sums.
    if (std::isfinite(x)) v[n++] = x;
  }
  ps_skipn(dm_noc - n);
  if (n > 0 && sort_d(n, v, 0) != 0) return ps_cmdend(-1);
  std::FILE* df = par.df_fp;
  if (df) {
    static const char* const kname[5] = {"", "uniform", "triangle", "quartic", "Epanechnikov"};
    std::fprintf(df, "# Density plot: %s\n", vt_name[var]);
    std::fprintf(df, "# Kernel: %s\n", kname[k]);
  }
  double* dens = wk_d2.data();
  double top = 0;
  const char* fmt = par.fmtstr.c_str();
  for (int j = 0; j < par.t_n; j++) {
    const double xj = par.t[j];
    // The window [xj - d/2, xj + d/2] of the sorted values.
    const double* vb = v;
    const double* ve = v + n;
    // For xj = 5 and d = 2 the window is 4 to 6, both ends included: lo is the first value not
    // below 4, hi the first above 6. Equal pointers mean an empty window and height 0.
    const double* lo = std::lower_bound(vb, ve, xj - d / 2);
    const double* hi = std::upper_bound(lo, ve, xj + d / 2);
    double h = 0;
    if (hi > lo && n > 0) h = npreg_kernsum(k, static_cast<int>(hi - lo), d, xj, lo) / n;
    // top is taken before the scaling by f, so the message gives the unscaled height.
    top = dmax(top, h);
    dens[j] = f * h;
    if (df) {
      std::fprintf(df, fmt, xj);
      std::fprintf(df, fmt, dens[j]);
      std::fputc('\n', df);
    }
  }
  if (df && std::ferror(df)) {
    msg_print("Error: can't write to: %s\n", par.df_name);
    return ps_cmdend(-1);
  }
  msg_print("Max height of density: %lg\n", top);
  const bool gray = par.gs_set && par.gs >= 0 && par.gs <= 1;
  const double* x = par.t.data();
  const int m = par.t_n;
  ps_begin();
  ps_objline(cmdbuf);
  ps_gsave();
  ps_dash(par.lt);
  ps_linewidth(par.lw);
  if (par.nc != 1) ps_clip();
  if (gray) {
    ps_point(x[0], 0, 0);
    ps_point(x[0], dens[0], 1);
  } else {
    ps_point(x[0], dens[0], 0);
  }
  ps_widen(x[0], dens[0]);
  for (int j = 1; j < m; j++) {
    ps_point(x[j], dens[j], 1);
    ps_widen(x[j], dens[j]);
  }
  if (gray) {
    // Unlike in ploth these points come before ps_gsave, so the baseline and the sides stay in the
    // path and are stroked too.
    ps_point(x[m - 1], 0, 1);
    ps_point(x[0], 0, 1);
    ps_gsave();
    ps_linewidth(0);
    ps_grayfill(par.gs);
    ps_grestore();
  }
  ps_stroke();
  ps_grestore();
  return ps_cmdend(0);
}
