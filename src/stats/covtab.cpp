// The commands cov and corr (the weighted covariance or correlation matrix
// of a list of variables, printed, written to a file in one of five
// layouts and kept as a result matrix) and atab (frequencies and weighted
// means of one or two variables over classes of the first).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/matwrite.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "matrix/mpres.h"
#include "stats/descr.h"
#include "stats/dstat.h"

namespace {

// Both commands leave through here on success as well as on failure, so cmd_reset runs once per
// call whatever the outcome. A new early return must go the same way.
int fail(int rc) {
  cmd_reset();
  return rc;
}

}  // namespace

// Runs as parse, variable list, computation, print, optional file, optional result matrix. A
// missing data matrix yields 0 after its message, whereas a parse error, a lack of memory or fewer
// than two variables yields -1.
int cov(int mode) {
  if (cmd_echo(1) != 0) return fail(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return fail(0);
  }
  msg_print("%s matrix. Current memory: %lld bytes.\n", mode ? "Correlation" : "Covariance",
            static_cast<long long>(mem_current));
  // Parsing starts just behind the command word, four letters for corr and three for cov.
  if (par_parse(cmdbuf + (mode ? 4 : 3), RHS_VLIST, 0) != 0) return fail(-1);
  BookedVec<std::int16_t> list;
  if (!st_varlist(list)) {
    err_report(ERR_NOMEM, 1);
    return fail(-1);
  }
  const int n = static_cast<int>(list.size());
  if (n < 2) {
    err_report(ERR_TWO_VARS, 1);
    return fail(-1);
  }
  // Every case in effect enters the matrix: a selection would mislead.
  if (par.sel) warn_report(-1, 1);
  wgt_print();
  // The packed triangle from index 1, as the file writer reads it.
  const std::size_t np = static_cast<std::size_t>(n) * (n + 1) / 2;
  // The full square matrix gets memory only when a result matrix was asked for; the triangle is
  // needed in either case.
  BookedVec<double> means, roots, packed, full;
  if (!means.resize(static_cast<std::size_t>(n)) || !roots.resize(static_cast<std::size_t>(n)) ||
      !packed.resize(np + 1) ||
      (par.mpcov_set && !full.resize(static_cast<std::size_t>(n) * n + 1))) {
    err_report(ERR_NOMEM, 1);
    return fail(-1);
  }
  // P is the 0-based view of the triangle that ds_corr and ds_cov fill, while fsym_write later
  // gets packed.data() itself. With n = 3 the triangle has 6 elements in 7 slots, and element (2,
  // 1) is P[4], which is packed[5].
  double* P = packed.data() + 1;
  if (mode)
    ds_corr(n, list.data(), means.data(), roots.data(), P);
  else
    ds_cov(n, list.data(), means.data(), P);
  // The default has to be set before fmtw and fmtstr are read below, since the column width and
  // the number format come from them.
  if (!par.fmtset) pf_default(7, 4);
  int L = 0;
  for (int j = 0; j < n; j++) L = imax(L, static_cast<int>(std::strlen(vt_name[list[static_cast<std::size_t>(j)]])));
  L = imax(L, par.fmtw);
  const char* f = par.fmtstr.c_str();
  msg_print("\n");
  st_blanks(L);
  for (int j = 0; j < n; j++) {
    const char* name = vt_name[list[static_cast<std::size_t>(j)]];
    st_blanks(L - static_cast<int>(std::strlen(name)));
    msg_print("%s ", name);
  }
  msg_print("\n");
  // One label column of L plus n columns of L + 1, less the trailing blank: L = 8 and n = 3 give 8
  // + 27 - 1 = 34 dashes.
  prt_nchar('-', L + n * (L + 1) - 1, 1);
  for (int j = 0; j < n; j++) {
    const char* name = vt_name[list[static_cast<std::size_t>(j)]];
    msg_print("%s", name);
    st_blanks(L - static_cast<int>(std::strlen(name)));
    // Row j starts behind the 1 + 2 + ... + j elements of the rows above it, so row 2 starts at
    // P[3].
    const double* row = P + static_cast<std::size_t>(j) * (j + 1) / 2;
    for (int k = 0; k <= j; k++) msg_print(f, row[k]);
    msg_print("\n");
  }
  // A failed write only sets rc. The result matrix is still stored afterwards, and the -1 reaches
  // the caller at the end.
  int rc = 0;
  if (par.df_fp) {
    // st_dfcheck flushes the file, so success is reported only once the buffered output has gone
    // out. It is not called when fsym_write has already failed.
    if (fsym_write(par.df_fp, par.prn, f, n, packed.data()) != 0 || st_dfcheck() != 0) {
      if (std::ferror(par.df_fp) == 0) msg_print("Error: can't write to: %s\n", par.df_name);
      rc = -1;
    } else {
      msg_print("\nMatrix written to: %s\n", par.df_name);
    }
  }
  if (par.mpcov_set) {
    for (int j = 0; j < n; j++)
      for (int k = 0; k <= j; k++) {
        // Each element of the triangle goes to (j, k) and its mirror (k, j), shifted by one
        // because full is used from index 1. On the diagonal both writes hit the same slot.
        double v = P[static_cast<std::size_t>(j) * (j + 1) / 2 + k];
        full[static_cast<std::size_t>(j) * n + k + 1] = v;
        full[static_cast<std::size_t>(k) * n + j + 1] = v;
      }
    mp_putcov(n, full.data());
    msg_print("\n");
    mp_report();
  }
  return fail(rc);
}

// One pass over the cases collects counts, weights, weighted sums and extremes per class; the sums
// then become means and are printed row by row. With h boundaries there are h + 1 classes, the
// first open below and the last open above.
int atab() {
  if (cmd_echo(1) != 0) return fail(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return fail(0);
  }
  msg_print("Aggregated table. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  if (par_parse(cmdbuf + 4, RHS_VLIST, 1) != 0) return fail(-1);
  if (par.t_n < 1) {
    msg_print("Error: need classes defined with x parameter.\n");
    return fail(-1);
  }
  if (par.v_n < 1 || par.v_n > 2) {
    msg_print("Error: need one or two variables.\n");
    return fail(-1);
  }
  const int h = par.t_n;
  const double* xb = par.t.data();
  // The negated test also rejects a NaN boundary, which upper_bound could not search. Equal
  // neighbours pass and enclose a class that stays empty.
  for (int i = 1; i < h; i++)
    if (!(xb[i] >= xb[i - 1])) {
      msg_print("Error: class boundaries must be ascending.\n");
      return fail(-1);
    }
  // The extremes below start from case 0, so at least one case must exist.
  if (dm_noc < 1) {
    msg_print("Error: no cases.\n");
    return fail(-1);
  }
  // Every case in effect is aggregated: a selection would mislead.
  if (par.sel) warn_report(-1, 1);
  wgt_print();
  const int xv = par.v[0];
  const int yv = par.v_n == 2 ? par.v[1] : -1;
  const std::size_t nclass = static_cast<std::size_t>(h) + 1;
  // cnt counts cases without weights, wsum adds up their weights. The loop only adds to these
  // arrays, so they have to start at zero.
  BookedVec<long long> cnt;
  BookedVec<double> wsum, sx, sy;
  if (!cnt.resize(nclass) || !wsum.resize(nclass) || !sx.resize(nclass) || !sy.resize(nclass)) {
    err_report(ERR_NOMEM, 1);
    return fail(-1);
  }
  double xmin = dm_getval(xv, 0), xmax = xmin;
  double ymin = yv >= 0 ? dm_getval(yv, 0) : 0.0, ymax = ymin;
  for (int i = 0; i < dm_noc; i++) {
    double w = cwt_var >= 0 ? dm_getval(cwt_var, i) * cwt_factor : 1.0;
    double x = dm_getval(xv, i);
    // The index of the first boundary above x is the class, so a value equal to a boundary belongs
    // to the class above it. With boundaries 10 and 20, x = 5 gives class 0, x = 10 gives class 1
    // and x = 20 gives class 2.
    std::size_t c = static_cast<std::size_t>(std::upper_bound(xb, xb + h, x) - xb);
    cnt[c]++;
    wsum[c] += w;
    sx[c] += w * x;
    if (x < xmin) xmin = x;
    if (x > xmax) xmax = x;
    if (yv >= 0) {
      double y = dm_getval(yv, i);
      sy[c] += w * y;
      if (y < ymin) ymin = y;
      if (y > ymax) ymax = y;
    }
  }
  // Turns the weighted sums into means. A class whose weights sum to practically nothing is not
  // divided, which keeps empty classes at 0 instead of NaN.
  for (std::size_t c = 0; c < nclass; c++)
    if (std::fabs(wsum[c]) >= mach_eps) {
      sx[c] /= wsum[c];
      sy[c] /= wsum[c];
    }
  if (!par.fmtset) pf_default(10, 4);
  const int w = par.fmtw;
  const char* f = par.fmtstr.c_str();
  msg_print("\nX: ");
  vt_prname(xv);
  msg_print(" Minimum: %12.4lf  Maximum: %12.4lf\n", xmin, xmax);
  if (yv >= 0) {
    msg_print("Y: ");
    vt_prname(yv);
    msg_print(" Minimum: %12.4lf  Maximum: %12.4lf\n", ymin, ymax);
  }
  msg_print("\n");
  // A heading with its blanks fills w + 1 columns, the same as the gap left for an absent bound: w
  // = 10 gives 5 blanks and the 6 characters of "Lower ".
  st_blanks(w - 5);
  msg_print("Lower ");
  st_blanks(w - 5);
  msg_print("Upper ");
  msg_print(" Frequency");
  st_blanks(w - 8);
  msg_print(" Weighted");
  st_blanks(w - 8);
  msg_print("  Mean(X)");
  if (yv >= 0) {
    st_blanks(w - 8);
    msg_print("  Mean(Y)");
  }
  msg_print("\n");
  // Serves both as the width of the table in columns and as the row stride of res, so a new column
  // must be added to the headings, the printed rows and r[] together.
  const int ncol = yv >= 0 ? 6 : 5;
  prt_nchar('-', (ncol - 1) * (w + 1) + 10, 1);
  // Rows from the first to the last class that holds a case.
  std::size_t first = 0, last = nclass - 1;
  while (first < nclass && cnt[first] == 0) first++;
  if (first == nclass) {
    first = 0;
  } else {
    while (cnt[last] == 0) last--;
  }
  // Sized for every class from first to last, plus the unused slot 0. Skipped classes make it
  // larger than needed, never too small.
  BookedVec<double> res;
  if (par.mppar_set && !res.resize((last - first + 1) * static_cast<std::size_t>(ncol) + 1)) {
    err_report(ERR_NOMEM, 1);
    return fail(-1);
  }
  int rows = 0;
  for (std::size_t c = first; c <= last; c++) {
    // A nonzero par.r drops the empty classes inside the range. As rows advances only for printed
    // classes, res stays free of gaps.
    if (par.r != 0 && cnt[c] == 0) continue;
    // The outer classes have no lower or upper bound. The printed table shows blanks there, but
    // the result matrix holds 0.0.
    double lo = c > 0 ? xb[c - 1] : 0.0, hi = c < static_cast<std::size_t>(h) ? xb[c] : 0.0;
    if (c > 0)
      msg_print(f, lo);
    else
      st_blanks(w + 1);
    if (c < static_cast<std::size_t>(h))
      msg_print(f, hi);
    else
      st_blanks(w + 1);
    msg_print("%10lld ", cnt[c]);
    msg_print(f, wsum[c]);
    msg_print(f, sx[c]);
    if (yv >= 0) msg_print(f, sy[c]);
    msg_print("\n");
    if (par.mppar_set) {
      double* r = &res[static_cast<std::size_t>(rows) * ncol + 1];
      r[0] = lo;
      r[1] = hi;
      r[2] = static_cast<double>(cnt[c]);
      r[3] = wsum[c];
      r[4] = sx[c];
      if (yv >= 0) r[5] = sy[c];
    }
    rows++;
  }
  if (par.mppar_set) {
    // Passes the number of rows really filled, which can be less than the number allocated.
    mp_putparm(rows, ncol, res.data());
    msg_print("\n");
    mp_report();
  }
  return fail(0);
}
