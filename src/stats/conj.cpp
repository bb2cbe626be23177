// Conjoint analysis: the command conj, its indicator design sorted by the
// rank order, and the two estimation algorithms (one constrained least
// squares problem with monotone targets; alternating least squares and
// monotone regression judged by the stress).
#include "stats/conj.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "core/sort.h"
#include "core/tuple.h"
#include "data/datamatrix.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "numeric/lsei.h"
#include "numeric/minimize.h"

// Fits additive category coefficients to a rank order. conj parses the command, build turns the
// data matrix into 0/1 indicator rows sorted by the rank order, and conj_alg1 or conj_alg2 then
// finds the coefficients with lsei and prints them. They share conj_data, which build must fill
// first and conj clears at the end. Coefficients and design columns count from 1, rows from 0;
// factor f is par.v[f], because par.v[0] is the rank order.
ConjointData conj_data;

namespace {

// Mean and standard deviation (divisor n, root only when positive).
void mean_sd(const double* z, int n, double* m, double* sd) {
  double s = 0;
  for (int r = 0; r < n; r++) s += z[r];
  *m = s / n;
  double q = 0;
  for (int r = 0; r < n; r++) q += (z[r] - *m) * (z[r] - *m);
  q /= n;
  *sd = q > 0 ? std::sqrt(q) : q;
}

// Rescales z to the mean and standard deviation of the rank order.
void rescale(double* z, int n) {
  const ConjointData& c = conj_data;
  double m, sd;
  mean_sd(z, n, &m, &sd);
  for (int r = 0; r < n; r++) {
    double v = z[r] - m;
    // Constant values have sd 0 and all end up at conj_ymean. Otherwise, with a rank order of mean
    // 1.5 and deviation 0.5, the values 1 and 3 become 1 and 2.
    if (sd != 0) v /= sd;
    z[r] = v * c.conj_ysd + c.conj_ymean;
  }
}

// Returns -1 in both cases, so that callers can pass the result straight on as their own failure
// code.
int lsei_fail(int rc) {
  if (rc == -4)
    err_report(ERR_NOMEM, 1);
  else
    msg_print("LSEI error return: %d\n", rc);
  return -1;
}

const char* fname(int f) { return vt_getname(par.v[static_cast<std::size_t>(f)]); }

void coef_table(const double* b) {
  const ConjointData& c = conj_data;
  const int w = vt_namew;
  msg_print("Idx  Dimension  Variable  ");
  prt_blanks(w - 8);
  msg_print("  Category  Coefficient\n");
  for (int k = 1; k <= c.conj_npar; k++) {
    const int f = c.conj_pfac[static_cast<std::size_t>(k)];
    if (f == 0) {
      msg_print("%3d       -      Const ", 0);
      prt_blanks(w - 5);
      msg_print("       -    ");
    } else {
      const char* nm = fname(f);
      // With an intercept the constant takes k = 1 and is shown as 0, so the other coefficients
      // are numbered k - 1. This matches the numbers build prints for the indicator variables.
      msg_print("%3d  %6d      %s ", c.conj_int ? k - 1 : k, f, nm);
      prt_blanks(w - static_cast<int>(std::strlen(nm)));
      msg_print("  %6d    ", c.conj_pcat[static_cast<std::size_t>(k)]);
    }
    msg_print(par.tfmt_str.c_str(), b[k]);
    msg_print("\n");
  }
  msg_print("\n");
}

// est and proj are rows of conj_data's length n. conj_alg1 passes the same array for both, as its
// estimates are already monotone; conj_alg2 passes the fit and its monotone target.
void summary(const double* est, const double* proj) {
  const ConjointData& c = conj_data;
  const int n = c.n;
  const char* f = par.tfmt_str.c_str();
  double m, sd;
  msg_print("                                        Mean       Std.Dev");
  msg_print("\nOriginal rank order                 ");
  msg_print(f, c.conj_ymean);
  msg_print(f, c.conj_ysd);
  mean_sd(est, n, &m, &sd);
  msg_print("\nEstimated rank order                ");
  msg_print(f, m);
  msg_print(f, sd);
  mean_sd(proj, n, &m, &sd);
  msg_print("\nProjection of estimated rank order  ");
  msg_print(f, m);
  msg_print(f, sd);
  msg_print("\n");
}

// The fitted value of row r for coefficients b[1 ... p].
double row_fit(int r, const double* b) {
  const ConjointData& c = conj_data;
  const int p = c.conj_npar;
  // The pointer is used with k = 1 ... p, so row r occupies cells r p + 1 ... r p + p and cell 0
  // of the array stays unused. For p=4, row 2 is in cells 9 to 12; this is why build allocates n p
  // + 1 cells.
  const std::uint8_t* x = c.conj_x.data() + static_cast<std::int64_t>(r) * p;
  double s = 0;
  for (int k = 1; k <= p; k++)
    if (x[k]) s += b[k];
  return s;
}

}  // namespace

// Turns coefficients into the fitted values conj_fit and their monotone counterpart conj_target,
// overwriting both. The rows must already be sorted by conj_y, since order is judged between
// neighbouring rows only. With ties set, rows of equal rank start from a common mean.
void conj_monotone(const double* b, int ties) {
  ConjointData& c = conj_data;
  const int n = c.n;
  double* t = c.conj_target.data();
  double* f = c.conj_fit.data();
  const double eps = mach_sqrteps;
  for (int r = 0; r < n; r++) t[r] = f[r] = row_fit(r, b);
  if (ties) {
    for (int r = 0; r < n;) {
      // Each row is compared with the first of its group, so small differences cannot add up along
      // a chain. Ranks 1 2 2 3 with fits 5 1 3 4 give the targets 5 2 2 4, which the pooling below
      // turns into 3 3 3 4.
      int e = r + 1;
      while (e < n && std::fabs(c.conj_y[static_cast<std::size_t>(e)] - c.conj_y[static_cast<std::size_t>(r)]) < eps) e++;
      double s = 0;
      for (int q = r; q < e; q++) s += t[q];
      for (int q = r; q < e; q++) t[q] = s / (e - r);
      r = e;
    }
  }
  // Pool adjacent violators: every maximal run in which no target rises
  // above its predecessor (by more than eps) gets the run's mean.
  for (;;) {
    // One pass may create a new violation, hence the repetition until none is left. Targets 3 4 1
    // first become 3 2.5 2.5, and only the second pass pools all three to 8/3.
    bool violated = false;
    for (int r = 1; r < n; r++)
      if (t[r] < t[r - 1] - eps) violated = true;
    if (!violated) break;
    for (int r = 0; r < n;) {
      // Equal neighbours belong to the same run, so rows tied above are pooled together and keep a
      // common target.
      int e = r + 1;
      while (e < n && t[e] <= t[e - 1] + eps) e++;
      if (e - r > 1) {
        double s = 0;
        for (int q = r; q < e; q++) s += t[q];
        for (int q = r; q < e; q++) t[q] = s / (e - r);
      }
      r = e;
    }
  }
  // Fixing the mean and spread keeps the targets from shrinking along with the fit from one
  // iteration to the next, which would drive the coefficients toward a trivial constant solution.
  rescale(t, n);
}

// Solves for coefficients and targets at once. Writing the targets as running sums of increments
// u_t makes monotony a plain sign condition, u_t >= 0, which lsei can take as inequality rows. W
// holds 2 equality rows, n least squares rows and n inequality rows, in that order, with the
// right-hand side in the last column.
int conj_alg1() {
  ConjointData& c = conj_data;
  const int n = c.n, p = c.conj_npar;
  msg_print("Algorithm 1.\n");
  msg_print("Number of parameters: %d\n\n", p);
  // Variables b_1 ... b_p, u_1 ... u_n; the targets are z_r = u_1 + ... + u_r.
  const std::int64_t nv = static_cast<std::int64_t>(p) + n;
  const std::int64_t nr = 2 * static_cast<std::int64_t>(n) + 2, nc = nv + 1;
  BookedVec<double> W, sol;
  // lsei takes int dimensions, and the bounds also keep the product nr * nc within 64 bits.
  if (nr > INT32_MAX / 2 || nc > INT32_MAX / 2 || !W.resize(static_cast<std::size_t>(nr * nc)) ||
      !sol.resize(static_cast<std::size_t>(nv) + 1)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  auto at = [&](std::int64_t row, std::int64_t col) -> double& { return W[static_cast<std::size_t>(row * nc + col)]; };
  // Two equality rows: the mean of the z_r is 1 and the lowest target is 0.
  for (int t = 1; t <= n; t++) at(0, p + t - 1) = static_cast<double>(n - t + 1) / n;
  // Without a fixed mean, all coefficients and increments equal to zero would fit perfectly. For
  // n=3 the row reads u_1 + 2/3 u_2 + 1/3 u_3 = 1, so increments 0 1 1 satisfy it with targets 0 1
  // 2.
  at(0, nv) = 1;
  at(1, p) = 1;
  for (int r = 1; r <= n; r++) {
    const std::uint8_t* x = c.conj_x.data() + static_cast<std::int64_t>(r - 1) * p;
    // Row r states that the fit minus the target z_r is 0. Only nonzero cells are written here, so
    // the rest of W, including the right-hand sides, must already be zero.
    for (int k = 1; k <= p; k++) at(1 + r, k - 1) = x[k];
    for (int t = 1; t <= r; t++) at(1 + r, p + t - 1) = -1;
    at(1 + n + r, p + r - 1) = 1;
  }
  out_direct("nr=%d nc=%d\n", static_cast<int>(nr), static_cast<int>(nc));
  out_direct("W\n");
  for (std::int64_t i = 0; i < nr; i++) {
    for (std::int64_t j = 0; j < nc; j++) out_direct("%lg ", at(i, j));
    out_direct("\n");
  }
  double rnorme = 0, rnorml = 0;
  int lsirank = 0, kranke = 0;
  const int rc = lsei(W.data(), 2, n, n, static_cast<int>(nv), sol.data() + 1, 0, &rnorme, &rnorml,
                      &lsirank, &kranke);
  out_direct("err=%d\n", rc);
  if (rc != 0) return lsei_fail(rc);
  out_direct("ranka=%d n=%d\n", lsirank, n);
  out_direct("\ntmp=%lg rnorml=%lg\n", rnorme, rnorml);
  for (std::int64_t i = 1; i <= nv; i++) out_direct("i=%3d  x= %lg\n", static_cast<int>(i), sol[static_cast<std::size_t>(i)]);
  double* z = c.conj_target.data();
  // Increment t is at sol[p + t]. Each target adds to the one before it, so the loop must run
  // upward.
  for (int r = 0; r < n; r++) z[r] = (r ? z[r - 1] : 0.0) + sol[static_cast<std::size_t>(p + r + 1)];
  for (int r = 0; r < n; r++) out_direct("i=%3d y=%lf\n", r + 1, z[r]);
  // Only the targets are moved to the scale of the rank order. The coefficients printed and stored
  // below stay on the solver's scale, where the targets have mean 1 and start at 0.
  rescale(z, n);
  for (int r = 0; r < n; r++) out_direct("i=%3d y=%lf\n", r + 1, z[r]);
  double m, sd;
  mean_sd(z, n, &m, &sd);
  out_direct("rm=%lg rsd=%lg\n", m, sd);
  out_direct("CJRMean=%lg CJRSD=%lg\n", c.conj_ymean, c.conj_ysd);
  msg_print("Final norm of least squares residuals: %lg\n", rnorml);
  msg_print("Rank of least squares matrix: %d\n\n", lsirank);
  coef_table(sol.data());
  for (int k = 1; k <= p; k++) c.conj_coef[static_cast<std::size_t>(k)] = sol[static_cast<std::size_t>(k)];
  summary(z, z);
  return 0;
}

// Alternates a regression on the current targets with a new monotone projection of the fit. It
// starts from conj_target as build left it and leaves the last targets and fits in conj_data, the
// coefficients and figures in out. Returns 0, also when the iteration limit ends it, or -1 after a
// message.
int conj_fit2(int mxit, double tolf, double tolsp, Conj2Result* out) {
  ConjointData& c = conj_data;
  const int n = c.n, p = c.conj_npar;
  const int ties = par.opt == 1;
  // Without an intercept the factors 2 ... nf sum to 0; the first carries
  // the level.
  const int e = c.conj_int ? 0 : c.conj_nf - 1;
  if (silent < 2) std::fprintf(stderr, "\n  Iter    Function Value        Par Change    Norm of Residuals\n");
  const std::int64_t nr = static_cast<std::int64_t>(e) + n, nc = p + 1;
  BookedVec<double> W, prev;
  BookedVec<double>& b = out->b;
  if (!W.resize(static_cast<std::size_t>(nr * nc)) || !b.resize(static_cast<std::size_t>(p) + 1) ||
      !prev.resize(static_cast<std::size_t>(p) + 1)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  double& S = out->S;
  double& D = out->D;
  double& rnorml = out->rnorml;
  int& it = out->it;
  int& lsirank = out->rank;
  S = D = rnorml = 0;
  it = lsirank = 0;
  for (;; it++) {
    // The matrix is rebuilt in full although only the target column differs between passes, so
    // nothing lsei leaves in W is carried over.
    std::fill(W.begin(), W.end(), 0.0);
    // Without an intercept the columns of every factor add up to 1 in each row, so the levels of
    // the factors could be shifted against each other. Row f - 2 removes this freedom for factor
    // f.
    for (int f = 2; f <= c.conj_nf && e > 0; f++)
      for (int k = 1; k <= p; k++)
        if (c.conj_pfac[static_cast<std::size_t>(k)] == f) W[static_cast<std::size_t>((f - 2) * nc + k - 1)] = 1;
    for (int r = 0; r < n; r++) {
      double* row = W.data() + (e + r) * nc;
      const std::uint8_t* x = c.conj_x.data() + static_cast<std::int64_t>(r) * p;
      for (int k = 1; k <= p; k++) row[k - 1] = x[k];
      row[p] = c.conj_target[static_cast<std::size_t>(r)];
    }
    double rnorme = 0;
    int kranke = 0;
    const int rc = lsei(W.data(), e, n, 0, p, b.data() + 1, 0, &rnorme, &rnorml, &lsirank, &kranke);
    if (rc != 0) return lsei_fail(rc);
    // This replaces the targets just used by the regression, so the stress below compares the new
    // fit with its own projection.
    conj_monotone(b.data(), ties);
    double num = 0, den = 0, fm, fsd;
    mean_sd(c.conj_fit.data(), n, &fm, &fsd);
    for (int r = 0; r < n; r++) {
      const double d = c.conj_target[static_cast<std::size_t>(r)] - c.conj_fit[static_cast<std::size_t>(r)];
      num += d * d;
      const double g = c.conj_fit[static_cast<std::size_t>(r)] - fm;
      den += g * g;
    }
    // The squared distance is taken relative to the spread of the fit; a constant fit has no
    // spread and keeps the plain sum. Fits 1 2 3 with targets 1 2 4 give 1/2 and a stress of about
    // 0.707.
    S = den > 0 ? num / den : num;
    if (S > 0) S = std::sqrt(S);
    D = 0;
    for (int k = 1; k <= p; k++) {
      const double bk = b[static_cast<std::size_t>(k)];
      // The change is relative for coefficients above 1 in size and absolute below, so values near
      // zero do not inflate it: 4 to 5 counts 0.2, and so does 0.1 to 0.3.
      const double ch = std::fabs(bk - prev[static_cast<std::size_t>(k)]) / std::fmax(std::fabs(bk), 1.0);
      if (ch > D) D = ch;
      prev[static_cast<std::size_t>(k)] = bk;
    }
    if (silent < 2) std::fprintf(stderr, "  %3d  %20.13e %17.10e %17.10e\n", it, S, D, rnorml);
    // Either tolerance is enough to stop, and a NaN stress stops too because its comparison is
    // false. it counts the repetitions after the first pass, so mxit = 0 still performs one
    // regression.
    if (!(S > tolf && D > tolsp && it < mxit)) break;
  }
  return 0;
}

int conj_alg2(int mxit, double tolf, double tolsp) {
  ConjointData& c = conj_data;
  const int n = c.n, p = c.conj_npar;
  const int ties = par.opt == 1;
  msg_print("Algorithm 2.\n");
  out_direct("Handling ties: %spreserved.\n", ties ? "" : "not ");
  msg_print("Max number of iterations: %d\n", mxit);
  msg_print("Tolerance for stress: %lg\n", tolf);
  msg_print("Tolerance for parameter change: %lg\n", tolsp);
  msg_print("Number of parameters: %d\n\n", p);
  Conj2Result res;
  if (conj_fit2(mxit, tolf, tolsp, &res) != 0) return -1;
  const double S = res.S, D = res.D, rnorml = res.rnorml;
  const int it = res.it, lsirank = res.rank;
  BookedVec<double>& b = res.b;
  msg_print("Performed %d iterations.\n", it);
  msg_print("Final stress: %lg\n", S);
  msg_print("Final parameter change: %lg\n", D);
  msg_print("Final norm of least squares residuals: %lg\n", rnorml);
  msg_print("Rank of design matrix: %d\n\n", lsirank);
  coef_table(b.data());
  for (int k = 1; k <= p; k++) c.conj_coef[static_cast<std::size_t>(k)] = b[static_cast<std::size_t>(k)];
  // Rows appear in rank order, not in the order of the data matrix: row number, categories, rank,
  // target, fit. conj_rowcat counts its columns from 0, unlike conj_x.
  if (par.pres_fp) {
    std::FILE* fp = par.pres_fp;
    for (int r = 0; r < n; r++) {
      std::fprintf(fp, "%4d ", r + 1);
      for (int f = 1; f <= c.conj_nf; f++)
        std::fprintf(fp, par.nfmt_str.c_str(), c.conj_rowcat[static_cast<std::size_t>(r) * c.conj_nf + f - 1]);
      std::fprintf(fp, par.fmtstr.c_str(), c.conj_y[static_cast<std::size_t>(r)]);
      std::fprintf(fp, par.fmtstr.c_str(), c.conj_target[static_cast<std::size_t>(r)]);
      std::fprintf(fp, par.fmtstr.c_str(), c.conj_fit[static_cast<std::size_t>(r)]);
      std::fprintf(fp, "\n");
    }
    if (nv_fileclose(&par.pres_fp, par.pres_name) != 0) return -1;
    msg_print("Estimation results written to: %s\n\n", par.pres_name);
  }
  summary(c.conj_fit.data(), c.conj_target.data());
  return 0;
}

namespace {

// Fills conj_data from the data matrix and prints the categories and indicator variables. Needs
// conj_int to be set, since it decides the number of columns. Returns 0, or -1 after a failure.
int build() {
  ConjointData& c = conj_data;
  const int n = dm_noc;
  c.n = n;
  c.conj_nf = par.v_n - 1;
  const int nf = c.conj_nf;
  if (n < 1 || !c.conj_y.resize(static_cast<std::size_t>(n)) || !c.conj_target.resize(static_cast<std::size_t>(n)) ||
      !c.conj_fit.resize(static_cast<std::size_t>(n))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  const int yv = par.v[0];
  for (int r = 0; r < n; r++) c.conj_y[static_cast<std::size_t>(r)] = dm_getval(yv, r);
  mean_sd(c.conj_y.data(), n, &c.conj_ymean, &c.conj_ysd);
  const int w = vt_namew;
  msg_print("Dimension  Variable ");
  prt_blanks(w - 8);
  msg_print("  Categories\n");
  BookedVec<int> tup, cnt, ord;
  if (!tup.resize(static_cast<std::size_t>(n) + 1) || !cnt.resize(static_cast<std::size_t>(n) + 1) ||
      !ord.resize(static_cast<std::size_t>(n) + 1)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  c.conj_catval.clear();
  c.conj_catval.resize(static_cast<std::size_t>(nf) + 1);
  c.conj_npar = c.conj_int ? 1 : 0;
  for (int f = 1; f <= nf; f++) {
    const std::int16_t var = par.v[static_cast<std::size_t>(f)];
    const int D = tab_vars(1, &var, n, tup.data(), cnt.data(), ord.data(), -1, nullptr);
    if (D <= 0) {
      msg_print("Error: can't sort dimension %d.\n", f);
      return -1;
    }
    BookedVec<int>& cv = c.conj_catval[static_cast<std::size_t>(f)];
    if (!cv.resize(static_cast<std::size_t>(D) + 1)) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    // tup is read through ord, so the categories take the order that tab_vars supplies; index 0
    // stays unused.
    for (int k = 1; k <= D; k++) cv[static_cast<std::size_t>(k)] = tup[static_cast<std::size_t>(ord[static_cast<std::size_t>(k)])];
    // An intercept replaces one category per factor. Factors with 3 and 2 categories need 1 + 2 +
    // 1 = 4 parameters with it and 5 without.
    c.conj_npar += c.conj_int ? D - 1 : D;
    const char* nm = fname(f);
    msg_print("%6d      %s ", f, nm);
    prt_blanks(w - static_cast<int>(std::strlen(nm)));
    msg_print("  %3d : ", D);
    for (int k = 1; k <= D; k++) msg_print(par.nfmt_str.c_str(), cv[static_cast<std::size_t>(k)]);
    msg_print("\n");
  }
  msg_print("\n");
  const int p = c.conj_npar;
  BookedVec<int> perm;
  if (!perm.resize(static_cast<std::size_t>(n)) || !c.conj_pfac.resize(static_cast<std::size_t>(p) + 1) ||
      !c.conj_pcat.resize(static_cast<std::size_t>(p) + 1) || !c.conj_coef.resize(static_cast<std::size_t>(p) + 1) ||
      !c.conj_x.resize(static_cast<std::size_t>(n) * p + 1) ||
      !c.conj_rowcat.resize(static_cast<std::size_t>(n) * nf + 1)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  sort_idx_d(n, c.conj_y.data(), perm.data());
  msg_print("Indicator variables for design matrix:\n\n");
  msg_print("Idx  Dimension  Variable  ");
  prt_blanks(w - 8);
  msg_print("  Category\n");
  int k = 0;
  if (c.conj_int) c.conj_pfac[static_cast<std::size_t>(++k)] = 0;
  int shown = 0;
  for (int f = 1; f <= nf; f++) {
    const BookedVec<int>& cv = c.conj_catval[static_cast<std::size_t>(f)];
    // With an intercept the first category has no column and serves as the reference with an
    // implied coefficient of 0. If it were kept, the factor's columns would add up to the constant
    // column.
    for (std::size_t q = c.conj_int ? 2 : 1; q < cv.size(); q++) {
      c.conj_pfac[static_cast<std::size_t>(++k)] = f;
      c.conj_pcat[static_cast<std::size_t>(k)] = cv[q];
      const char* nm = fname(f);
      msg_print("%3d  %6d      %s ", ++shown, f, nm);
      prt_blanks(w - static_cast<int>(std::strlen(nm)));
      msg_print("%7d\n", cv[q]);
    }
  }
  msg_print("\n");
  // The sorted ranks need their own array: writing them into conj_y during the loop would destroy
  // values that perm still refers to.
  BookedVec<double> ys;
  if (!ys.resize(static_cast<std::size_t>(n))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  for (int r = 0; r < n; r++) {
    const int cs = perm[static_cast<std::size_t>(r)];
    ys[static_cast<std::size_t>(r)] = c.conj_y[static_cast<std::size_t>(cs)];
    std::uint8_t* x = c.conj_x.data() + static_cast<std::int64_t>(r) * p;
    for (int q = 1; q <= p; q++) {
      const int f = c.conj_pfac[static_cast<std::size_t>(q)];
      if (f == 0) {
        x[q] = 1;
        continue;
      }
      // The data value is converted by tab_key before it is compared with the integer category.
      // For categories 1 2 3 with an intercept, value 1 gives 0 0 and value 3 gives 0 1.
      x[q] = tab_key(dm_getval(par.v[static_cast<std::size_t>(f)], cs)) == c.conj_pcat[static_cast<std::size_t>(q)];
    }
    for (int f = 1; f <= nf; f++)
      c.conj_rowcat[static_cast<std::size_t>(r) * nf + f - 1] = tab_key(dm_getval(par.v[static_cast<std::size_t>(f)], cs));
  }
  // The ranks themselves are the first targets, which gives conj_alg2 its starting point.
  for (int r = 0; r < n; r++) c.conj_y[static_cast<std::size_t>(r)] = c.conj_target[static_cast<std::size_t>(r)] = ys[static_cast<std::size_t>(r)];
  if (par.ptab_fp) {
    for (int r = 0; r < n; r++) {
      const std::uint8_t* x = c.conj_x.data() + static_cast<std::int64_t>(r) * p;
      for (int q = 1; q <= p; q++) std::fprintf(par.ptab_fp, par.nfmt_str.c_str(), x[q]);
      std::fprintf(par.ptab_fp, "  %lg\n", c.conj_y[static_cast<std::size_t>(r)]);
    }
    if (nv_fileclose(&par.ptab_fp, par.ptab_name) != 0) return -1;
    msg_print("Design matrix written to: %s\n\n", par.ptab_name);
  }
  return 0;
}

}  // namespace

int conj() {
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  msg_print("Conjoint analysis. ");
  mem_print();
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  // These defaults must be set before par_parse, so that options on the command line can replace
  // them.
  min_settings.tolf = 1e-6;
  min_settings.tolsp = 1e-6;
  min_settings.mxit_set = 0;
  if (par_parse(cmdbuf + 4, RHS_VLIST, 1) != 0) {
    cmd_reset();
    return -1;
  }
  if (!par.fmtset) pf_default(8, 4);
  if (!par.nfmt_set) {
    par.nfmt = 2;
    pf_buildint(&par.nfmt, par.nfmt_str, 1, par.fmtsep);
  }
  const int mxit = min_settings.mxit_set && min_settings.mxit >= 0 ? min_settings.mxit : 50;
  int rc = -1;
  // The single-pass loop lets every break reach the common cleanup below with rc still -1.
  do {
    if (par.v_n < 2) {
      msg_print("Error: need at least two variables on right-hand side.\n");
      break;
    }
    msg_print("\nRank order variable: %s\n", vt_getname(par.v[0]));
    conj_data.conj_int = par.ni != 1;
    if (build() != 0) break;
    rc = par.alg == 2 ? conj_alg2(mxit, min_settings.tolf, min_settings.tolsp) : conj_alg1();
  } while (false);
  // Assigning an empty object drops the design and results on success and failure alike, so
  // nothing carries over into the next call.
  conj_data = ConjointData();
  cmd_reset();
  return rc;
}
