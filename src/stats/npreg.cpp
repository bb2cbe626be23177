// The command npreg: y described against x without a model, by kernel
// means and standard deviations, quantiles or category shares in windows
// around given points, by LOWESS, or by the midmean band of the r nearest
// neighbours; the records go to the df= file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "stats/descr.h"
#include "stats/dstat.h"
#include "stats/lowess.h"

namespace {

// The common way out of npreg, for success as well: it resets the command state and hands rc back
// unchanged.
int fail(int rc) {
  cmd_reset();
  return rc;
}

// Sorts the pairs by x, equal x keeping case order, so that which of
// several tied pairs falls into a neighbourhood does not depend on the sort.
bool sort_pairs(int n, double* x, double* y) {
  BookedVec<int> idx;
  BookedVec<double> tmp;
  if (!idx.resize(static_cast<std::size_t>(n)) || !tmp.resize(static_cast<std::size_t>(n))) {
    err_report(ERR_NOMEM, 1);
    return false;
  }
  std::iota(idx.begin(), idx.end(), 0);
  // NaN goes behind all numbers and two NaNs count as equal, which gives the sort the consistent
  // ordering it requires. For x = 3, NaN, 1 the index becomes 2, 0, 1.
  std::stable_sort(idx.begin(), idx.end(), [x](int a, int b) {
    if (std::isnan(x[a])) return false;
    return std::isnan(x[b]) || x[a] < x[b];
  });
  // x may be rearranged only now, because the comparison above reads it through the index.
  for (double* v : {x, y}) {
    for (int i = 0; i < n; i++) tmp[static_cast<std::size_t>(i)] = v[idx[static_cast<std::size_t>(i)]];
    std::memcpy(v, tmp.data(), sizeof(double) * static_cast<std::size_t>(n));
  }
  return true;
}

// The nvar( description of the point records.
int describe(std::FILE* fp, int opt, int records, int ncat, const int* cats) {
  const int w = par.fmtw, p = par.fmtp;
  std::fprintf(fp, "# data written by npreg command.\n");
  std::fprintf(fp, "nvar(\n");
  std::fprintf(fp, "  dfile = %s,\n", par.df_name);
  std::fprintf(fp, "  noc = %d,\n", records);
  std::fprintf(fp, "  RECN [ 6.0] = c%-2d, # record number\n", 1);
  std::fprintf(fp, "  X    [%d.%d] = c%-2d, # x value\n", w, p, 2);
  std::fprintf(fp, "  NX   [ 6.0] = c%-2d, # number of cases\n", 3);
  std::fprintf(fp, "  XM   [%d.%d] = c%-2d, # mean of X\n", w, p, 4);
  if (opt == 1) {
    std::fprintf(fp, "  YM   [%d.%d] = c%-2d, # mean of Y\n", w, p, 5);
    std::fprintf(fp, "  YSD  [%d.%d] = c%-2d, # standard deviation of Y\n", w, p, 6);
  } else if (opt == 2) {
    // Must keep the order and number of the levels in npreg; the quantiles take columns 5 to 15.
    static const int lv[11] = {10, 20, 25, 30, 40, 50, 60, 70, 75, 80, 90};
    for (int q = 0; q < 11; q++)
      std::fprintf(fp, "  Q%2d  [%d.%d] = c%-2d, # .%2d quantile of Y\n", lv[q], w, p, 5 + q, lv[q]);
  } else {
    for (int c = 0; c < ncat; c++)
      std::fprintf(fp, "  Y%-4d[%d.%d] = c%-2d, # frequency of Y=%d\n", cats[c], w, p, 5 + c, cats[c]);
  }
  std::fprintf(fp, ");\n");
  // The flush comes first so that an error in writing buffered text is seen by ferror as well.
  return std::fflush(fp) != 0 || std::ferror(fp) ? -1 : 0;
}

}  // namespace

// Selects and sorts the pairs, then takes one of three routes: LOWESS (4) and midmeans (5) write
// one record per case and return, while options 1 to 3 write one record per point whose window
// holds cases.
int npreg() {
  static const double levels[11] = {0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.9};
  if (cmd_echo(1) != 0) return fail(-1);
  msg_print("Nonparametric regression. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return fail(0);
  }
  if (par_parse(cmdbuf + 5, RHS_VLIST, 1) != 0) return fail(-1);
  if (par.v_n != 2) {
    err_report(ERR_SYNTAX, 1);
    return fail(-1);
  }
  if (par.t_n < 1) {
    msg_print("Error: need points defined with x parameter.\n");
    return fail(-1);
  }
  // Zero, negative and tiny widths become 1.0.
  const double d = par.d < mach_sqrteps ? 1.0 : par.d;
  if (!par.df_fp) {
    err_report(ERR_NEED_OUTFILE, 1);
    return fail(-1);
  }
  // Values outside 1 to 5 fall back to option 1, which also keeps the index into the method names
  // below in range.
  const int opt = par.opt >= 1 && par.opt <= 5 ? par.opt : 1;
  if (wk_d1_alloc(dm_noc + 1) != 0 || wk_d2_alloc(dm_noc + 1) != 0) return fail(-1);
  double* x = wk_d1.data();
  double* y = wk_d2.data();
  // The first variable of the list is y and the second x, the reverse of the order used in most
  // calls below.
  const int n = sel_get2(y, x, par.v[0], par.v[1], 1);
  if (n == 0) return fail(-1);
  if (!par.fmtset) pf_default(10, 4);
  const char* f = par.fmtstr.c_str();
  std::FILE* df = par.df_fp;
  msg_print("Number of cases: %d\nMethod: ", n);
  // Must come before the methods: the window search below is a binary search on x.
  if (!sort_pairs(n, x, y)) return fail(-1);

  if (opt == 4) {
    // A negative ns gives 2 robustness steps while 0 is kept; a sig outside the open interval from
    // 0 to 1 gives 0.5.
    const int ns = par.ns < 0 ? 2 : par.ns;
    const double sig = par.sig > 0 && par.sig < 1 ? par.sig : 0.5;
    if (ns > LOWESS_MAXSTEPS) {
      msg_print("Error: ns= takes at most %d robustness steps.\n", LOWESS_MAXSTEPS);
      return fail(-1);
    }
    msg_print("Lowess: sig=%lg ns=%d d=%lg\n", sig, ns, d);
    if (wk_d3_alloc(n + 1) != 0 || wk_d4_alloc(n + 1) != 0 || wk_d5_alloc(n + 1) != 0)
      return fail(-1);
    if (lowess(x, y, n, sig, ns, d, wk_d3.data(), wk_d4.data(), wk_d5.data()) != 0) return fail(-1);
    for (int i = 0; i < n; i++) {
      std::fprintf(df, "%6d ", i + 1);
      pf_fprint(df, f, x[i]);
      pf_fprint(df, f, y[i]);
      pf_fprint(df, f, wk_d3[i]);
      std::fputc('\n', df);
    }
    return fail(st_dfrecords(n));
  }
  if (opt == 5) {
    // r is raised to at least 2 and must stay below n, so 10 cases allow 2 to 9.
    const int r = par.r < 2 ? 2 : par.r;
    if (r >= n) {
      msg_print("Error: r must be less than number of cases.\n");
      return fail(-1);
    }
    msg_print("Midmeans: r=%d\n", r);
    BookedVec<float> lo, hi;
    if (wk_d3_alloc(n + 1) != 0 || wk_d4_alloc(n + 1) != 0 || !lo.resize(static_cast<std::size_t>(n)) ||
        !hi.resize(static_cast<std::size_t>(n))) {
      err_report(ERR_NOMEM, 1);
      return fail(-1);
    }
    if (npreg_midband(n, x, y, r, wk_d3.data(), wk_d4.data(), lo.data(), hi.data()) != 0)
      return fail(-1);
    for (int i = 0; i < n; i++) {
      std::fprintf(df, "%6d ", i + 1);
      // The casts give the list a single element type, which the loop over a braced list needs.
      for (double v : {x[i], y[i], wk_d3[i], wk_d4[i], static_cast<double>(lo[static_cast<std::size_t>(i)]),
                       static_cast<double>(hi[static_cast<std::size_t>(i)])})
        std::fprintf(df, f, v);
      std::fputc('\n', df);
    }
    return fail(st_dfrecords(n));
  }

  static const char* const what[3] = {"means", "quantiles", "frequencies"};
  msg_print("smoothed %s. Interval width: %lg\n", what[opt - 1], d);
  // Anything but 2, 3 or 4 means the uniform kernel, which is the plain window mean.
  int kernel = par.k >= 2 && par.k <= 4 ? par.k : 1;
  if (opt == 1) {
    static const char* const names[5] = {"", "uniform", "triangle", "quartic", "Epanechnikov"};
    msg_print("Kernel: %s\n", names[kernel]);
  }
  // The categories of option 3: the distinct truncated values of y.
  BookedVec<int> cats;
  BookedVec<double> wy;
  int ncat = 0;
  if (opt == 3) {
    BookedVec<double> tv;
    if (!tv.resize(static_cast<std::size_t>(n))) {
      err_report(ERR_NOMEM, 1);
      return fail(-1);
    }
    // Truncation is toward zero, so 1.2 and 1.7 share category 1, and -0.5 falls into 0. The sort
    // must precede unique, which removes only neighbouring duplicates.
    for (int i = 0; i < n; i++) tv[static_cast<std::size_t>(i)] = std::trunc(y[i]);
    std::sort(tv.begin(), tv.end());
    double* e = std::unique(tv.begin(), tv.end());
    ncat = static_cast<int>(e - tv.begin());
    if (!cats.resize(static_cast<std::size_t>(ncat))) {
      err_report(ERR_NOMEM, 1);
      return fail(-1);
    }
    msg_print("Number of categories in dependent variable: %d\nCategories:", ncat);
    for (int c = 0; c < ncat; c++) {
      int key = 0;
      trunc_i32(tv[static_cast<std::size_t>(c)], &key);
      cats[static_cast<std::size_t>(c)] = key;
      msg_print(" %d", key);
    }
    msg_print("\n");
  }
  // Large enough for a window that holds all n cases, so one buffer serves each point in turn.
  if (!wy.resize(static_cast<std::size_t>(n) + 1)) {
    err_report(ERR_NOMEM, 1);
    return fail(-1);
  }
  long records = 0;
  for (int j = 0; j < par.t_n; j++) {
    const double x0 = par.t[static_cast<std::size_t>(j)];
    // The window is closed at both ends: a is the first x not below x0 - d/2, b the first above x0
    // + d/2. For x = 1, 2, 3, 4, 5 with x0 = 3 and d = 2, a = 1 and b = 4, which takes in 2, 3 and
    // 4.
    const int a = static_cast<int>(std::lower_bound(x, x + n, x0 - d / 2) - x);
    const int b = static_cast<int>(std::upper_bound(x, x + n, x0 + d / 2) - x);
    const int cnt = b - a;
    // An empty window writes nothing. The first column is the number of the point, so it can have
    // gaps, while records counts the lines written.
    if (cnt <= 0) continue;
    std::fprintf(df, "%6d ", j + 1);
    std::fprintf(df, f, x0);
    std::fprintf(df, "%6d ", cnt);
    std::fprintf(df, f, ds_wmean(cnt, x + a, nullptr));
    if (opt == 1) {
      double sd = 0;
      // The kernel replaces only the mean; the standard deviation stays that of the unweighted
      // window.
      double mean = ds_wmeansd(cnt, y + a, nullptr, &sd);
      // A window whose cases all lie on its edges has no kernel weight:
      // its plain mean stands.
      if (kernel >= 2 && npreg_kernsum(kernel, cnt, d, x0, x + a) > 0)
        mean = npreg_kernel(kernel, cnt, d, x0, x + a, y + a);
      std::fprintf(df, f, mean);
      std::fprintf(df, f, sd);
    } else if (opt == 2) {
      // Sorts a copy, because y must stay paired with x and the windows of other points may
      // overlap this one.
      std::memcpy(wy.data(), y + a, sizeof(double) * static_cast<std::size_t>(cnt));
      if (cnt > 1) std::sort(wy.begin(), wy.begin() + cnt);
      for (double p : levels) std::fprintf(df, f, ds_quantile(cnt, wy.data(), p));
    } else {
      for (int c = 0; c < ncat; c++) {
        int hits = 0;
        for (int i = a; i < b; i++)
          if (std::trunc(y[i]) == static_cast<double>(cats[static_cast<std::size_t>(c)])) hits++;
        // The share of the window's cases in this category: 2 hits among 5 cases give 0.4.
        std::fprintf(df, f, static_cast<double>(hits) / cnt);
      }
    }
    std::fputc('\n', df);
    records++;
  }
  int rc = st_dfrecords(records);
  // The description is written only after the records succeeded, with the number of lines written
  // as its noc.
  if (rc == 0 && par.dnuq && par.dnuq_fp) {
    if (describe(par.dnuq_fp, opt, static_cast<int>(records), ncat, cats.data()) != 0) {
      msg_print("Error: can't write to: %s\n", par.dnuq_name);
      rc = -1;
    } else {
      msg_print("NUQ description written to: %s\n", par.dnuq_name);
    }
  }
  return fail(rc);
}
