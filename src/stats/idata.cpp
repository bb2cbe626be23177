// The interval-data commands: imean, ivar and igini with their branch and
// bound driver, and the distribution commands idf(, sddf( and iddf(.
#include "stats/idata.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "core/sort.h"
#include "data/datamatrix.h"
#include "numeric/igmin.h"
#include "numeric/minimize.h"

// Treats the cases as n unknowns, one dimension per case, and searches the box of their intervals
// for the lowest and then the highest value of the statistic. The igm_ work arrays and the box
// store are shared globals that are set up, filled and given back within one call, so a second
// search must not start inside a running one. ivar calls this once, igini once per x that its
// shortcuts don't settle.
int idata_bb(int code, int n, int nbox, int mxit, double tolbw, double tolfd, double tolfe,
             int lv, int uv, double* best_min, double* best_max) {
  if (igm_alloc(n, 1) != 0) return -1;
  if (igm_boxalloc(nbox, n) != 0) {
    // The first allocation has succeeded by now and must be undone before leaving; calls with zero
    // sizes are the release, as at the normal end.
    igm_alloc(0, 0);
    return -1;
  }
  // Both directions start from the middle of each interval: a case with bounds 2 and 6 starts at
  // 4.
  for (int i = 0; i < n; i++) {
    igm_lo[i] = dm_getval(lv, i);
    igm_hi[i] = dm_getval(uv, i);
    igm_x[i] = (igm_lo[i] + igm_hi[i]) * 0.5;
  }
  msg_print("Starting branch and bound algorithm.\n");
  msg_print("Maximum number of iterations: %d\n", mxit);
  msg_print("Maximum number of boxes: %d\n", nbox);
  msg_print("Tolerance for box width: %lg\n", tolbw);
  msg_print("Tolerance for function range: %lg\n", tolfd);
  msg_print("Tolerance for global minimum: %lg\n", tolfe);
  msg_print("Using derivatives for monotonicity test.\n");
  int result = 0;
  // A failed minimisation also cancels the maximisation, and the failed direction stores nothing
  // here, so the caller's initial values stay in *best_min or *best_max. Callers therefore preset
  // both.
  for (int dir = 0; dir <= 1 && result == 0; dir++) {
    msg_print("\nFunction %s", dir == 0 ? "minimization.\n" : "maximization.\n");
    int rc = igmin(dir, n, nbox, igm_x, igm_lo, igm_hi, mxit, tolbw, tolfd, tolfe, 1, code);
    if (rc == 0) {
      igm_summary(tolfe, dir, dir == 0 ? best_min : best_max);
    } else {
      // Code 1 means the box limit was hit and gets a message of its own; other nonzero codes just
      // turn the result into -1.
      if (rc == 1) msg_print("Exceeded maximum number of boxes.\n");
      result = -1;
    }
  }
  msg_print("\n");
  igm_boxalloc(0, 0);
  igm_alloc(0, 0);
  return result;
}

namespace {

// The common start: echo, title, data matrix, parameters with two
// variables as right-hand side.  0 to go on, 1 without data (done), -1.
int start(const char* title, const char* args, bool tolerances) {
  // No path in here calls cmd_reset; the commands pass the outcome on to done(), which does. They
  // turn the 1 for a missing data matrix into 0, so that case counts as a finished command
  // although an error was reported.
  if (cmd_echo(2) != 0) return -1;
  msg_print("%s Current memory: %d bytes.\n", title, static_cast<int>(mem_current));
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return 1;
  }
  // The defaults must be stored before par_parse: set afterwards, they would overwrite what the
  // command's own parameters had put there. imean runs no search and passes false.
  if (tolerances) {
    par_keep.tolbw = 0.0001;
    par_keep.tolfd = 0.000001;
    par_keep.tolfe = 0.000001;
  }
  min_defaults();
  if (par_parse(args, RHS_VLIST, 1) != 0) return -1;
  // The two variables are taken by position, first the lower and then the upper bounds, so any
  // other number is a syntax error.
  if (par.v_n != 2) {
    err_report(ERR_SYNTAX, 1);
    return -1;
  }
  return 0;
}

// The commands return through here on success and on failure, so that cmd_reset runs on each way
// out.
int done(int rc) {
  cmd_reset();
  return rc;
}

// Smallest L and largest U over all cases.
void range_of(int lv, int uv, double* lmin, double* umax) {
  *lmin = dm_getval(lv, 0);
  *umax = dm_getval(uv, 0);
  for (int i = 1; i < dm_noc; i++) {
    *lmin = std::fmin(*lmin, dm_getval(lv, i));
    *umax = std::fmax(*umax, dm_getval(uv, i));
  }
}

struct BbSettings {
  int mxit, nbox;
};
BbSettings bb_settings() {
  BbSettings s;
  // A limit counts when it was given and is at least 1; an unset, zero or negative one falls back
  // to 100. The same rule, with 50, holds for the distribution iterations further down.
  s.mxit = min_settings.mxit_set && min_settings.mxit >= 1 ? min_settings.mxit : 100;
  s.nbox = par.nbox >= 1 ? par.nbox : 100;
  return s;
}

}  // namespace

int imean() {
  int rc = start("Mean of interval-valued variable.", cmdbuf + 5, false);
  if (rc != 0) return done(rc > 0 ? 0 : -1);
  if (!par.fmtset) pf_default(10, 4);
  const int lv = par.v[0], uv = par.v[1], n = dm_noc;
  if (n < 1) return done(0);
  double lmin, umax, ml = 0, mu = 0;
  range_of(lv, uv, &lmin, &umax);
  // The mean grows with every single value, so its extremes lie where all cases sit at their lower
  // or all at their upper bounds and no search is needed. Intervals [1,3] and [2,6] give 1.5 and
  // 4.5.
  for (int i = 0; i < n; i++) {
    ml += dm_getval(lv, i);
    mu += dm_getval(uv, i);
  }
  const char* f = par.fmtstr.c_str();
  msg_print("Range of variable: [%lg,%lg]\n", lmin, umax);
  msg_print("Minimum mean value: ");
  msg_print(f, ml / n);
  msg_print("\nMaximum mean value: ");
  msg_print(f, mu / n);
  msg_print("\n");
  return done(0);
}

int ivar() {
  int rc = start("Variance of interval-valued variable.", cmdbuf + 4, true);
  if (rc != 0) return done(rc > 0 ? 0 : -1);
  if (!par.fmtset) pf_default(10, 4);
  const BbSettings s = bb_settings();
  msg_print("\n");
  double bmin = 0, bmax = 0;
  // The bounds reach the user through the summaries printed during the search; of the call itself
  // just the return code is used.
  return done(idata_bb(1, dm_noc, s.nbox, s.mxit, par_keep.tolbw, par_keep.tolfd, par_keep.tolfe,
                       par.v[0], par.v[1], &bmin, &bmax));
}

int igini() {
  int rc = start("Gini coefficient of interval-valued variable.", cmdbuf + 5, true);
  if (rc != 0) return done(rc > 0 ? 0 : -1);
  if (!par.fmtset) pf_default(10, 4);
  if (par.t_n < 1) {
    msg_print("Error: need x parameter.\n");
    return done(-1);
  }
  const BbSettings s = bb_settings();
  msg_print("\n");
  const int lv = par.v[0], uv = par.v[1];
  double lmin, umax;
  range_of(lv, uv, &lmin, &umax);
  msg_print("Range of variable: [%lg,%lg]\n", lmin, umax);
  const char* f = par.fmtstr.c_str();
  for (int k = 0; k < par.t_n; k++) {
    const double x = par.t[k];
    out_direct(" %lg\n ", x);
    double bmin = 0, bmax = 0;
    // Outside the range the answer is known without a search. With a range of [2,9], x = 2 gives 0
    // for both bounds and x = 9 gives 1. The negated comparison also sends a NaN to the first
    // branch.
    if (!(x > lmin)) {
      bmin = bmax = 0;
    } else if (x >= umax) {
      bmin = bmax = 1;
    } else {
      // The threshold travels to the statistic through this global, not as an argument, so it has
      // to be set before the search starts.
      igm_xpoint = x;
      // A failed search doesn't end the command: both bounds become -1 as a marker and the loop
      // goes on with the next x.
      if (idata_bb(2, dm_noc, s.nbox, s.mxit, par_keep.tolbw, par_keep.tolfd, par_keep.tolfe, lv,
                   uv, &bmin, &bmax) != 0)
        bmin = bmax = -1;
    }
    // One record of x, minimum and maximum is written for each x, including those settled by a
    // shortcut or marked as failed, so the file has par.t_n records.
    if (par.df && par.df_fp) {
      std::fprintf(par.df_fp, f, x);
      std::fprintf(par.df_fp, f, bmin);
      std::fprintf(par.df_fp, f, bmax);
      std::fputc('\n', par.df_fp);
    }
  }
  if (par.df && par.df_fp && par_filecheck(par.df_fp) != 0) return done(-1);
  return done(0);
}

namespace {

// The self-consistent distribution of a continuous interval variable at
// the partition values: F(v) = mean over the cases of 0 (L > v), 1 (v > U)
// or (F(v) - F(L)) / (F(U) - F(L)) (the uniform share when F(U) = F(L)).
void idf_iterate(const std::vector<double>& part, std::vector<double>& F,
                 const std::vector<double>& L, const std::vector<double>& U,
                 const std::vector<int>& iL, const std::vector<int>& iU) {
  const int n = static_cast<int>(L.size()), k = static_cast<int>(part.size());
  const int mxit = min_settings.mxit_set && min_settings.mxit >= 1 ? min_settings.mxit : 50;
  msg_print("Iterative calculation of self-consistent distribution.\n");
  msg_print("Max number of iterations: %d\n", mxit);
  msg_print("Tolerance for convergence: %lg\n", min_settings.tolf);
  // New values are collected apart from F, since the formula for one point reads F at other
  // points; writing in place would mix values of two iterations.
  std::vector<double> G(k);
  int it = 0;
  bool conv = false;
  while (it < mxit && !conv) {
    it++;
    double change = 0.0;
    for (int j = 0; j < k; j++) {
      const double v = part[j];
      double s = 0.0;
      for (int i = 0; i < n; i++) {
        if (L[i] > v) continue;
        if (v > U[i]) {
          s += 1.0;
          continue;
        }
        const double fl = F[iL[i]], fu = F[iU[i]];
        // Take cases [0,2] and [1,3] with F = 0, 0.25, 0.75, 1 at 0, 1, 2, 3. At v = 2 the first
        // case gives 0.75/0.75 = 1 and the second 0.5/0.75 = 0.667, so the new value is 0.833. The
        // fallback can't divide by zero because idf_cont has refused intervals without width.
        s += fu != fl ? (F[j] - fl) / (fu - fl) : (v - L[i]) / (U[i] - L[i]);
      }
      G[j] = s / n;
      change = std::fmax(change, std::fabs(G[j] - F[j]));
    }
    F.swap(G);
    // The largest change at any single point decides, not the sum of the changes.
    conv = change <= min_settings.tolf;
  }
  msg_print("Convergence %sreached after %d iterations.\n", conv ? "" : "not ", it);
  msg_print("\n  Idx      Partition  Distribution\n");
  for (int j = 0; j < k; j++) msg_print("%5d %14.6lf %12.6lf\n", j + 1, part[j], F[j]);
  msg_print("\n");
}

int idf_cont(int n) {
  const int lv = par.v[0], uv = par.v[1];
  std::vector<double> L(n), U(n), part;
  for (int i = 0; i < n; i++) {
    L[i] = dm_getval(lv, i);
    U[i] = dm_getval(uv, i);
    // The later steps divide by U - L, so an interval must be wider than mach_sqrteps; a point
    // value or swapped bounds end the command at the first such case.
    if (L[i] + mach_sqrteps >= U[i]) {
      msg_print("Error in case %d, found: %lg,%lg\n", i + 1, L[i], U[i]);
      return -1;
    }
  }
  part = L;
  part.insert(part.end(), U.begin(), U.end());
  sort_d(static_cast<int>(part.size()), part.data(), 0);
  std::vector<double> tmp;
  tmp.swap(part);
  // Equal neighbours are dropped after sorting, which leaves strictly increasing points and one
  // table row per distinct bound.
  for (double v : tmp)
    if (part.empty() || v != part.back()) part.push_back(v);
  const int k = static_cast<int>(part.size());
  std::vector<double> F(k);
  msg_print("\n  Idx      Partition  Lower Bound  Upper Bound      Mean DF\n");
  for (int j = 0; j < k; j++) {
    const double v = part[j];
    double lo = 0, up = 0, mean = 0;
    for (int i = 0; i < n; i++) {
      // A case surely lies at or below v once its upper bound does, and possibly does so once its
      // lower bound does. The mean column spreads the case evenly over its interval. For [0,2] and
      // [1,3] at v = 1 this gives 0, 1 and 0.25.
      if (U[i] <= v) lo += 1;
      if (L[i] <= v) up += 1;
      if (L[i] < v) mean += (std::fmin(U[i], v) - L[i]) / (U[i] - L[i]);
    }
    F[j] = mean / n;
    msg_print("%5d %14.6lf %12.6lf %12.6lf %12.6lf\n", j + 1, v, lo / n, up / n, F[j]);
  }
  msg_print("\n");
  // The mean column kept in F is also the starting point of the iteration, which runs for option
  // 2.
  if (par.opt != 2) return 0;
  // The partition index of every bound (the partition holds them all).
  std::vector<int> iL(n), iU(n);
  auto index_of = [&](double x) {
    // Halving search for the first point not below x. As x is itself one of the points, with its
    // exact value, the result is its own index.
    int a = 0, b = k - 1;
    while (a < b) {
      const int c = (a + b) / 2;
      if (part[c] < x) a = c + 1;
      else b = c;
    }
    return a;
  };
  for (int i = 0; i < n; i++) {
    iL[i] = index_of(L[i]);
    iU[i] = index_of(U[i]);
  }
  idf_iterate(part, F, L, U, iL, iU);
  return 0;
}

// The discrete commands: per value its lower and upper counts and the mean
// sum, then optionally the self-consistent distribution.
int idf_disc(int mode, int ncases) {
  int R = 0, vmin = 0, vmax = 0;
  if (mode == 2) {
    const int lv = par.v[0], uv = par.v[1];
    for (int i = 0; i < ncases; i++) {
      // Bounds are cut toward zero before they are compared, so -1.5 becomes -1 and an interval
      // from 2.2 to 2.9 is the single value 2.
      const int l = static_cast<int>(std::trunc(dm_getval(lv, i)));
      const int u = static_cast<int>(std::trunc(dm_getval(uv, i)));
      if (l > u) {
        msg_print("Error in case %d, found: %d,%d\n", i + 1, l, u);
        return -1;
      }
      if (i == 0 || l < vmin) vmin = l;
      if (i == 0 || u > vmax) vmax = u;
    }
    msg_print("Range of variable: [%d,%d]\n", vmin, vmax);
    R = vmax - vmin + 1;
  } else {
    R = par.v_n;
    // In this mode every variable stands for one possible value, numbered from 1 in the order
    // given; a nonzero entry marks the value as possible for the case.
    vmin = 1;
  }
  // Possible values of case i: flags in poss (R per case).
  std::vector<char> poss(static_cast<std::size_t>(ncases) * R, 0);
  std::vector<double> lower(R), upper(R), msum(R);
  int n = 0, empty = 0;
  for (int i = 0; i < ncases; i++) {
    char* pc = poss.data() + static_cast<std::size_t>(i) * R;
    int k = 0;
    if (mode == 2) {
      const int l = static_cast<int>(std::trunc(dm_getval(par.v[0], i)));
      const int u = static_cast<int>(std::trunc(dm_getval(par.v[1], i)));
      for (int v = l; v <= u; v++) pc[v - vmin] = 1;
      k = u - l + 1;
    } else {
      for (int j = 0; j < R; j++)
        if (dm_getval(par.v[j], i) != 0.0) {
          pc[j] = 1;
          k++;
        }
    }
    // Can happen for set-valued data alone, as an accepted interval holds at least one integer.
    // Such cases are reported and left out of n, the divisor of all shares below.
    if (k == 0) {
      empty++;
      continue;
    }
    n++;
    for (int j = 0; j < R; j++) {
      if (!pc[j]) continue;
      // A case with one possible value is certain and counts for the lower bound. A case with
      // values 2 and 3 adds 1 to the upper count and 0.5 to the mean sum of both, and nothing to
      // the lower counts.
      if (k == 1) lower[j] += 1;
      upper[j] += 1;
      msum[j] += 1.0 / k;
    }
  }
  if (empty > 0) msg_print("Cases without a possible value: %d\n", empty);
  if (n == 0) {
    err_report(ERR_ZERO_CASES, 1);
    return -1;
  }
  const bool iterate = par.opt == 2;
  std::FILE* df = par.df ? par.df_fp : nullptr;
  // When iterating into a file, this table is held back, because the records written at the end
  // repeat its columns with the final distribution added. Within this block an open file thus
  // implies that no iteration follows.
  if (!(iterate && df)) {
    if (!df) out_direct("\nValue  Lower Bound  Upper Bound      Mean DF\n");
    for (int j = 0; j < R; j++) {
      const double row[3] = {lower[j] / n, upper[j] / n, msum[j] / n};
      if (df)
        std::fprintf(df, "%5d %12.6lf %12.6lf %12.6lf\n", vmin + j, row[0], row[1], row[2]);
      else
        out_direct("%5d %12.6lf %12.6lf %12.6lf\n", vmin + j, row[0], row[1], row[2]);
    }
    if (df) {
      std::fputc('\n', df);
      if (par_filecheck(df) != 0) return -1;
      msg_print("%d records written to: %s\n", R, par.df_name);
    } else {
      out_direct("\n");
    }
    if (!iterate) return 0;
  }
  const int mxit = min_settings.mxit_set && min_settings.mxit >= 1 ? min_settings.mxit : 50;
  msg_print("Iterative calculation of self-consistent distribution.\n");
  msg_print("Max number of iterations: %d\n", mxit);
  msg_print("Tolerance for convergence: %lg\n", min_settings.tolf);
  // The start is the mean sums, not shares; their scale cancels in p[j] / D, so the first pass
  // already yields shares. Cases {1} and {1,2} start with 1.5 and 0.5 and go to 0.875 and 0.125.
  std::vector<double> p(msum), q(R);
  int it = 0;
  bool conv = false;
  while (it < mxit && !conv) {
    std::fill(q.begin(), q.end(), 0.0);
    for (int i = 0; i < ncases; i++) {
      const char* pc = poss.data() + static_cast<std::size_t>(i) * R;
      double D = 0.0;
      for (int j = 0; j < R; j++)
        if (pc[j]) D += p[j];
      // The loop runs over all cases, also those without a possible value; their D is 0 and they
      // drop out here, in line with n.
      if (!(D > 0.0)) continue;
      for (int j = 0; j < R; j++)
        if (pc[j]) q[j] += p[j] / D;
    }
    double change = 0.0;
    for (int j = 0; j < R; j++) {
      q[j] /= n;
      change = std::fmax(change, std::fabs(q[j] - p[j]));
    }
    p.swap(q);
    if (min_protlevel() > 0) {
      // The counter is raised after this line, so the protocol numbers the iterations from 0 while
      // the closing message gives their total.
      prot_printf("Iter%3d ", it);
      for (int j = 0; j < R; j++) prot_printf(par.pfmt_str.c_str(), p[j]);
      prot_printf("\n");
    }
    it++;
    conv = change <= min_settings.tolf;
  }
  msg_print("Convergence %sreached after %d iterations.\n", conv ? "" : "not ", it);
  if (df) {
    for (int j = 0; j < R; j++)
      std::fprintf(df, "%5d %12.6lf %12.6lf %12.6lf %12.6lf\n", vmin + j, lower[j] / n,
                   upper[j] / n, msum[j] / n, p[j]);
    std::fputc('\n', df);
    if (par_filecheck(df) != 0) return -1;
    msg_print("%d records written to: %s\n", R, par.df_name);
  } else {
    msg_print("\nValue  Distribution\n");
    for (int j = 0; j < R; j++) msg_print("%5d  %12.6lf\n", vmin + j, p[j]);
    msg_print("\n");
  }
  return 0;
}

}  // namespace

int idf(int mode) {
  static const char* const titles[3] = {"Interval-valued distribution.",
                                        "Distribution of set-valued discrete variable.",
                                        "Distribution of interval-valued discrete variable."};
  if (cmd_echo(2) != 0) return done(-1);
  msg_print("%s Current memory: %d bytes.\n", titles[mode], static_cast<int>(mem_current));
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return done(0);
  }
  min_defaults();
  // Replaces the tolerance left by min_defaults and must stay between that call and par_parse, so
  // that parsing has the last word.
  min_settings.tolf = 0.001;
  // Skips the command name, three letters for mode 0 and four for the other two.
  const char* args = cmdbuf + (mode == 0 ? 3 : 4);
  if (par_parse(args, RHS_VLIST, 1) != 0) return done(-1);
  // Modes 0 and 2 need exactly a lower and an upper variable; mode 1 takes one or more.
  if ((mode != 1 && par.v_n != 2) || par.v_n < 1) {
    err_report(ERR_SYNTAX, 1);
    return done(-1);
  }
  const int n = dm_noc;
  // Checked before the dispatch because idf_cont divides by the number of cases.
  if (n < 1) {
    err_report(ERR_ZERO_CASES, 1);
    return done(-1);
  }
  return done(mode == 0 ? idf_cont(n) : idf_disc(mode, n));
}
