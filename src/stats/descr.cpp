// The commands dstat (minimum, maximum, mean, standard deviation and sum
// of variables, with case weights and per group indicator) and quant
// (eleven fixed quantiles per variable), and the helpers the table
// commands share.
#include "stats/descr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "matrix/mpres.h"
#include "stats/dstat.h"

// Callers pass differences such as w - 8, which turn negative for a narrow format; the test makes
// these print nothing.
void st_blanks(int n) {
  if (n > 0) prt_nchar(' ', n, 0);
}

// The flush comes first because a write error may show only when the buffer is emptied. Without an
// open file the result is 0, so commands can call this unconditionally.
int st_dfcheck() {
  if (par.df_fp && (std::fflush(par.df_fp) != 0 || std::ferror(par.df_fp))) {
    msg_print("Error: can't write to: %s\n", par.df_name);
    return -1;
  }
  return 0;
}

// The record count is announced only after the flush has succeeded.
int st_dfrecords(long n) {
  if (st_dfcheck() != 0) return -1;
  msg_print("%ld records written to: %s\n", n, par.df_name);
  return 0;
}

// The list must come in empty: the branch without a right-hand side appends to it while following
// the vt_next chain up to a negative index.
bool st_varlist(BookedVec<std::int16_t>& list) {
  if (par.v_n > 0) {
    if (!list.resize(static_cast<std::size_t>(par.v_n))) return false;
    for (int j = 0; j < par.v_n; j++) list[static_cast<std::size_t>(j)] = par.v[static_cast<std::size_t>(j)];
    return true;
  }
  bool ep = false;
  for (int v = vt_head; v >= 0; v = vt_next[v]) {
    if (!list.push_back(static_cast<std::int16_t>(v))) return false;
    if (vt_kind[v] == VK_EPISODE) ep = true;
  }
  // Stands after the loop so that several episode variables cause a single warning.
  if (ep) warn_report(-3, 1);
  return true;
}

namespace {

// Every exit of dstat and quant passes through here, the successful ones too, so that cmd_reset is
// not missed on any path.
int fail(int rc) {
  cmd_reset();
  return rc;
}

// Ascending in place, a NaN after every number (as the sort routines order
// them); std::sort needs no memory of its own, so a long column costs one
// sort and nothing else.
void sort_values(int n, double* x) {
  // NaN has to be moved out of the way first: comparisons with it are always false, which breaks
  // the ordering std::sort requires.
  double* nan = std::partition(x, x + n, [](double v) { return !std::isnan(v); });
  std::sort(x, nan);
}

}  // namespace

// For each group and variable the chosen values are copied into a work column, one pass finds the
// extremes and the weighted mean, and a second sums the squared deviations. The same row is
// printed, written to the file and stored in res.
int dstat() {
  if (cmd_echo(1) != 0) return fail(-1);
  msg_print("Descriptive statistics. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return fail(0);
  }
  if (par_parse(cmdbuf + 5, RHS_VLIST, 0) != 0) return fail(-1);
  BookedVec<std::int16_t> list;
  if (!st_varlist(list)) {
    err_report(ERR_NOMEM, 1);
    return fail(-1);
  }
  const int nv = static_cast<int>(list.size());
  if (!par.fmtset) pf_default(10, 4);
  sel_print();
  wgt_print();
  const bool weighted = cwt_var >= 0;
  // Without groups the loop still runs once, with gv = -1 standing for no group.
  const int ngroups = par.grp_n > 0 ? par.grp_n : 1;
  BookedVec<double> res;
  // The work columns must hold all cases, since a selection or group can only shorten them. The
  // weight column is requested only when case weights are set, and res takes six values per row
  // from index 1.
  if (wk_d1_alloc(dm_noc + 1) != 0 || (weighted && wk_d2_alloc(dm_noc + 1) != 0) ||
      !res.resize(static_cast<std::size_t>(ngroups) * nv * 6 + 1)) {
    err_report(ERR_NOMEM, 1);
    return fail(-1);
  }
  const char* f = par.fmtstr.c_str();
  const int w = par.fmtw;
  const int lab = vt_labelw > 0 ? vt_labelw + 1 : 0;
  std::FILE* df = par.df_fp;
  int row = 0;
  for (int g = 0; g < ngroups; g++) {
    int gv = par.grp_n > 0 ? par.grp[static_cast<std::size_t>(g)] : -1;
    if (gv >= 0) {
      msg_print("\nGroup: %s\n", vt_name[gv]);
      if (df) std::fprintf(df, "# Group: %s\n", vt_name[gv]);
    }
    msg_print("\n");
    vt_prnamehdr();
    vt_prlabelhdr();
    static const char* const heads[4] = {" Minimum", "  Maximum", "     Mean", " Std.Dev."};
    for (const char* h : heads) {
      st_blanks(w - 8);
      msg_print("%s", h);
    }
    msg_print("    Sum of values\n");
    prt_nchar('-', vt_namew + 18 + lab + 4 * (w + 1) - 1, 1);
    for (int j = 0; j < nv; j++) {
      int v = list[static_cast<std::size_t>(j)];
      double* x = wk_d1.data();
      double* wt = weighted ? wk_d2.data() : nullptr;
      int n = sel_get1(x, v, gv, 0);
      if (weighted) {
        // Fetched with the same group and options as x, so that wt[i] belongs to the case of x[i].
        // The factor is applied to this copy, which is fetched anew for every variable.
        sel_get1(wt, cwt_var, gv, 0);
        for (int i = 0; i < n; i++) wt[i] *= cwt_factor;
      }
      double mn = 0, mx = 0, mean = 0, sd = 0, sum = 0;
      if (n > 0) {
        // Starting from the opposite ends of the number range lets the first value replace both.
        // With no cases this block is skipped and all five results stay 0.
        mn = mach_xmax;
        mx = -mach_xmax;
        double W = 0;
        for (int i = 0; i < n; i++) {
          double wi = weighted ? wt[i] : 1.0;
          W += wi;
          sum += wi * x[i];
          if (x[i] < mn) mn = x[i];
          if (x[i] > mx) mx = x[i];
        }
        mean = W > 0 ? sum / W : 0.0;
        // Weights count as frequencies, hence the divisor W - 1. Values 1 and 3 with weight 2 each
        // give W = 4, mean 2 and squares of 4, so sd is the root of 4 / 3, about 1.155. For W of 1
        // or less sd stays 0.
        if (W > 1) {
          double ss = 0;
          for (int i = 0; i < n; i++) {
            double d = x[i] - mean;
            ss += (weighted ? wt[i] : 1.0) * d * d;
          }
          ss /= W - 1;
          sd = ss > 0 ? std::sqrt(ss) : 0.0;
        }
      }
      vt_prname(v);
      vt_prlabel(v);
      msg_print(f, mn);
      msg_print(f, mx);
      msg_print(f, mean);
      msg_print(f, sd);
      msg_print("%16.4lf\n", sum);
      if (df) {
        std::fprintf(df, "%4d ", j + 1);
        std::fprintf(df, f, mn);
        std::fprintf(df, f, mx);
        std::fprintf(df, f, mean);
        std::fprintf(df, f, sd);
        std::fprintf(df, "%16.4lf\n", sum);
      }
      // row runs on across groups: with 3 variables, the first one of the second group is row 3
      // and starts at res[19].
      double* r = &res[static_cast<std::size_t>(row) * 6 + 1];
      // The group is stored as its 0-based position in the group list, not as a variable number.
      r[0] = g;
      r[1] = mn;
      r[2] = mx;
      r[3] = mean;
      r[4] = sd;
      r[5] = sum;
      row++;
    }
  }
  // A write error is remembered, yet the result matrix is still stored before -1 is returned.
  int rc = st_dfcheck();
  if (par.mppar_set) {
    mp_putparm(row, 6, res.data());
    msg_print("\n");
    mp_report();
  }
  return fail(rc);
}

// Each variable's selected values are copied, sorted and read off at the eleven levels. Case
// weights play no part here.
int quant() {
  static const double levels[11] = {0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.9};
  if (cmd_echo(1) != 0) return fail(-1);
  msg_print("Quantiles. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return fail(0);
  }
  if (par_parse(cmdbuf + 5, RHS_VLIST, 1) != 0) return fail(-1);
  sel_print();
  if (!par.fmtset) pf_default(7, 2);
  const int nv = par.v_n;
  const int w = par.fmtw;
  // The first column must fit the longest name and is at least as wide as a number column.
  const int L = imax(par.v_namew, w);
  const char* f = par.fmtstr.c_str();
  BookedVec<double> res;
  if (wk_d1_alloc(dm_noc + 1) != 0 || !res.resize(static_cast<std::size_t>(nv) * 11 + 1)) {
    err_report(ERR_NOMEM, 1);
    return fail(-1);
  }
  msg_print("\nVariable ");
  st_blanks(L - 8);
  for (double p : levels) msg_print(f, p);
  msg_print("\n");
  prt_nchar('-', L + 11 * (w + 1), 1);
  std::FILE* df = par.df_fp;
  for (int j = 0; j < nv; j++) {
    int v = par.v[static_cast<std::size_t>(j)];
    const char* name = vt_name[v];
    msg_print("%s ", name);
    st_blanks(L - static_cast<int>(std::strlen(name)));
    double* x = wk_d1.data();
    int n = sel_get1(x, v, -1, 0);
    if (n == 0) {
      msg_print(" number of cases is zero.\n");
      // The row is addressed by j, so the skipped variable keeps its place in the result matrix
      // and later ones do not move up. The file gets no line for it.
      continue;
    }
    // ds_quantile expects ascending values and does not check the order.
    sort_values(n, x);
    double* r = &res[static_cast<std::size_t>(j) * 11 + 1];
    for (int k = 0; k < 11; k++) {
      // Interpolates between neighbours: for 10, 20, 30, 40, 50 and level 0.3 the position is 4 *
      // 0.3 = 1.2, which gives 0.8 * 20 + 0.2 * 30 = 22.
      r[k] = ds_quantile(n, x, levels[k]);
      msg_print(f, r[k]);
      if (df) std::fprintf(df, f, r[k]);
    }
    msg_print("\n");
    if (df) std::fputc('\n', df);
  }
  int rc = st_dfcheck();
  if (par.mppar_set) {
    // Passes all nv rows, including those of variables without cases.
    mp_putparm(nv, 11, res.data());
    msg_print("\n");
    mp_report();
  }
  return fail(rc);
}
