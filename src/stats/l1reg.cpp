// The L1 fit (Barrodale-Roberts modified simplex method) and the command
// l1reg: median regression of one variable on others with the sum of
// absolute deviations, the scale estimate tau and standard errors from tau
// and the unscaled least-squares covariance matrix.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/nvar.h"
#include "matrix/mpres.h"
#include "numeric/hfti.h"
#include "stats/lsreg.h"

namespace {

// Absolute cut-off for pivots, for the marginal cost that ends stage II and for the uniqueness
// test: a number at or below it counts as zero.
constexpr double kToler = 1e-8;

// Writes the values v[1..n] in format f, then a newline; false on a failed
// write.
bool put_row(std::FILE* fp, const char* f, const double* v, int n) {
  for (int j = 1; j <= n; j++)
    if (std::fprintf(fp, f, v[j]) < 0) return false;
  return std::fputc('\n', fp) != EOF;
}

}  // namespace

int l1fit(int n, int p, const double* X, const double* y, double* b, double* sum, int* rank) {
  const int cols = p + 2;
  const double big = mach_xmax / 100.0;
  BookedVec<double> tab, ratio, resid;
  BookedVec<int> rows;
  // The tableau has n + 2 rows and p + 2 columns plus an unused element 0. The product is formed
  // in size_t because it can exceed an int.
  const std::size_t cells = (static_cast<std::size_t>(n) + 2) * static_cast<std::size_t>(cols) + 1;
  if (!tab.resize(cells) || !ratio.resize(static_cast<std::size_t>(n) + 3) ||
      !resid.resize(static_cast<std::size_t>(n) + 1) || !rows.resize(static_cast<std::size_t>(n) + 1))
    return -2;
  double* t = tab.data();
  // Both indices start at 1: with p = 2 there are 4 columns, so a(2, 1) is t[5].
  auto a = [t, cols](int i, int j) -> double& {
    return t[static_cast<std::size_t>(i - 1) * cols + j];
  };
  // Row m1 holds the marginal costs and row m2 the labels of the variables outside the basis;
  // column n1 holds the right-hand side and column n2 the labels of those in it.
  const int m1 = n + 1, m2 = n + 2, n1 = p + 1, n2 = p + 2;

  // The tableau: the rows of X with y and the residual labels; rows with a
  // negative y negated; the marginal costs are the column sums.
  for (int j = 1; j <= p; j++) {
    // A label of 1 to p stands for a coefficient, p + i for the residual of case i. A negative
    // label means that the variable enters with reversed sign.
    a(m2, j) = j;
    b[j] = 0.0;
  }
  for (int i = 1; i <= n; i++) {
    const double* xr = X + static_cast<std::size_t>(i - 1) * p;
    for (int j = 1; j <= p; j++) a(i, j) = xr[j];
    a(i, n2) = p + i;
    a(i, n1) = y[i];
    // Turning the whole row, label included, keeps the right-hand side non-negative, so that the
    // ratios formed below cannot start out negative.
    if (y[i] < 0)
      for (int j = 1; j <= n2; j++) a(i, j) = -a(i, j);
  }
  for (int j = 1; j <= n1; j++) {
    double s = 0.0;
    for (int i = 1; i <= n; i++) s += a(i, j);
    a(m1, j) = s;
  }

  bool stage1 = true;
  // kount counts the pivots, kr is the first column still in play, and kl the first row whose
  // basic variable is a residual.
  int kount = 0, kr = 1, kl = 1, in = 0, out = 0;
  int code = 0;  // the method's exit code: 0 non-unique, 1 unique, 2 premature
  bool premature = false;
  for (;;) {
    // The column to enter the basis.
    if (stage1) {
      // Starting at -1 lets even a column of zero cost be chosen, so in is set on each pass of
      // stage I. Labels beyond p belong to residuals, which must not enter yet.
      double mx = -1.0;
      for (int j = kr; j <= p; j++) {
        if (std::fabs(a(m2, j)) > p) continue;
        const double d = std::fabs(a(m1, j));
        if (d > mx) {
          mx = d;
          in = j;
        }
      }
      if (a(m1, in) < 0)
        for (int i = 1; i <= m2; i++) a(i, in) = -a(i, in);
    } else {
      // A residual outside the basis can enter with either sign, at cost d or -d - 2. With d = -3
      // the reversed sign gains 1; for d from -2 up to 0 neither sign gains and the column is
      // skipped.
      double mx = -big;
      for (int j = kr; j <= p; j++) {
        double d = a(m1, j);
        if (d < 0) {
          if (d > -2.0) continue;
          d = -d - 2.0;
        }
        if (d > mx) {
          mx = d;
          in = j;
        }
      }
      if (mx <= kToler) break;  // optimum
      // Here the reversed sign was the better one: a cost of -3 becomes 3 when the column is
      // turned, and 1 after subtracting 2, the value compared above.
      if (a(m1, in) <= 0) {
        for (int i = 1; i <= m2; i++) a(i, in) = -a(i, in);
        a(m1, in) -= 2.0;
      }
    }
    // The row to leave the basis: the candidates by ascending ratio; a row
    // whose pivot would not lower the cost enough is negated instead.
    int k = 0;
    // The search starts at kl because the rows above hold coefficients, which may take either sign
    // and therefore never have to leave the basis.
    for (int i = kl; i <= n; i++) {
      const double d = a(i, in);
      if (d <= kToler) continue;
      k++;
      ratio[k] = a(i, n1) / d;
      rows[k] = i;
    }
    bool pivoted = false;
    while (k > 0) {
      double mn = big;
      int jsel = 1;
      for (int i = 1; i <= k; i++) {
        if (ratio[i] >= mn) continue;
        jsel = i;
        mn = ratio[i];
        out = rows[i];
      }
      // When no ratio was below big, the loop left out untouched; the first candidate is taken so
      // that out does not keep a row from an earlier search.
      if (mn >= big) out = rows[jsel];
      // The last candidate fills the gap, which removes the chosen row from the list without
      // keeping any order.
      ratio[jsel] = ratio[k];
      rows[jsel] = rows[k];
      k--;
      const double pivot = a(out, in);
      // Letting the residual of this row pass through zero reduces the gain by twice the pivot.
      // With cost 5 and pivot 2 a gain of 1 remains, so the row is turned and the next ratio
      // tried; with cost 1 and pivot 1 nothing remains, and the pivot takes place here.
      if (a(m1, in) - pivot - pivot > kToler) {
        for (int j = kr; j <= n1; j++) {
          const double d = a(out, j);
          a(m1, j) -= d + d;
          a(out, j) = -d;
        }
        a(out, n2) = -a(out, n2);
        continue;
      }
      // The pivot row is scaled first since the elimination reads its new values. Column in stays
      // as it was until the end, because its old entries are the multipliers.
      for (int j = kr; j <= n1; j++)
        if (j != in) a(out, j) /= pivot;
      for (int i = 1; i <= m1; i++) {
        if (i == out) continue;
        const double d = a(i, in);
        if (d == 0.0) continue;
        for (int j = kr; j <= n1; j++)
          if (j != in) a(i, j) -= d * a(out, j);
      }
      for (int i = 1; i <= m1; i++)
        if (i != out) a(i, in) = -a(i, in) / pivot;
      a(out, in) = 1.0 / pivot;
      // The entering variable now belongs to row out and the leaving one to column in, so their
      // labels change places, signs included.
      std::swap(a(out, n2), a(m2, in));
      kount++;
      pivoted = true;
      break;
    }
    if (!pivoted) {
      if (!stage1) {
        premature = true;
        code = 2;
        break;
      }
      // Stage I: the column is linearly dependent on those in the basis.
      for (int i = 1; i <= m2; i++) std::swap(a(i, kr), a(i, in));
      // The dependent column was moved to the front and is left out from now on. Its coefficient
      // stays 0, and the rank falls by one.
      kr++;
    } else if (stage1) {
      kl++;
      // Moving the pivot row up to row kount keeps the coefficients together in rows 1 to kl - 1,
      // which the row search and the final read-out rely on.
      for (int j = kr; j <= n2; j++) std::swap(a(out, j), a(kount, j));
    }
    if (stage1 && kount + kr == n1) stage1 = false;
  }

  if (!premature) {
    for (int i = 1; i < kl; i++)
      if (a(i, n1) < 0)
        for (int j = kr; j <= n2; j++) a(i, j) = -a(i, j);
    code = 0;
    if (kr == 1) {
      code = 1;
      for (int j = 1; j <= p; j++) {
        const double d = std::fabs(a(m1, j));
        // A cost at either end of the range 0 to 2 means that another basis gives the same sum, so
        // the solution need not be unique. A dropped column (kr > 1) leaves the code at 0 as well.
        if (d <= kToler || 2.0 - d <= kToler) {
          code = 0;
          break;
        }
      }
    }
  }
  for (int i = 1; i <= n; i++) resid[i] = 0.0;
  for (int i = 1; i <= n; i++) {
    int lab = static_cast<int>(a(i, n2));
    double d = a(i, n1);
    if (lab < 0) {
      lab = -lab;
      d = -d;
    }
    if (i < kl) {
      if (lab >= 1 && lab <= p) b[lab] = d;
    } else if (lab - p >= 1 && lab - p <= n) {
      resid[lab - p] = d;
    }
  }
  *rank = n1 - kr;
  // Only rows from kl on hold residuals, and these are kept non-negative, so their plain sum is
  // the sum of absolute deviations.
  double s = 0.0;
  for (int i = kl; i <= n; i++) s += a(i, n1);
  *sum = s;
  // The result serves l1reg as index into its status texts: 0 unique, 1 possibly not unique, 2
  // premature.
  return code == 1 ? 0 : (code == 0 ? 1 : 2);
}

int l1reg() {
  const int go = reg_begin("L1-norm regression.", 5, nullptr);
  if (go <= 0) return go;
  if (par_parse(cmdbuf + 5, RHS_VLIST, 1) != 0) {
    cmd_reset();
    return -1;
  }
  auto fail = [] {
    cmd_reset();
    return -1;
  };
  if (par.nw != 1) {
    msg_print("Error: l1reg command requires cross-section data (nw=1).\n");
    return fail();
  }
  const int k = wave_check(0);
  if (k <= 0) return fail();
  wave_table(0);
  // k includes the dependent variable, whose place in the count the intercept takes. Three
  // variables thus give p = 3 with an intercept and p = 2 without.
  int p = k;
  if (par.ni == 1) {
    msg_print("Model without intercept.\n");
    p = k - 1;
  } else if (k == 1) {
    msg_print("Model without independent variables.\n");
  }
  if (p <= 0) return fail();

  const std::int64_t noc = dm_noc;
  // The number of selected cases is known only after sel_getv, so the arrays are sized by the
  // whole data matrix.
  if (wk_d1_alloc(noc * p + 1) != 0 || wk_d2_alloc(noc + 1) != 0) {
    err_report(ERR_NOMEM, 1);
    return fail();
  }
  double* X = wk_d1.data();
  double* y = wk_d2.data();
  const int n = sel_getv(X, y, p, par.ni == 1, 1);
  if (n == 0) return fail();

  if (par.df && par.df_fp) {
    const char* f = par.fmtstr.c_str();
    for (int i = 1; i <= n; i++) {
      std::fprintf(par.df_fp, f, y[i]);
      put_row(par.df_fp, f, X + static_cast<std::size_t>(i - 1) * p, p);
    }
    if (nv_fileclose(&par.df_fp, par.df_name) != 0) return fail();
    msg_written(1, par.df_name, 1);
  }
  if (n < p) {
    err_report(ERR_FEW_CASES, 1);
    return fail();
  }

  // Coefficients, residuals, variances; the work arrays of hfti.
  if (wk_d3_alloc(p + 1) != 0 || wk_d4_alloc(noc + 1) != 0 || wk_d5_alloc(p + 1) != 0) {
    err_report(ERR_NOMEM, 1);
    return fail();
  }
  double* b = wk_d3.data();
  double* e = wk_d4.data();
  double* var = wk_d5.data();
  double sum = 0.0;
  int rank = 0;
  const int rc = l1fit(n, p, X, y, b, &sum, &rank);
  if (rc == -2) {
    err_report(ERR_NOMEM, 1);
    return fail();
  }
  if (rank < p) {
    msg_print("Rank of data matrix  %d\n", rank);
    msg_print("Less than full rank. No regression performed.\n");
    return fail();
  }
  static const char* const status[3] = {"Solution is unique\n", "Solution is possibly not unique\n",
                                        "Terminated prematurely due to rounding errors\n"};
  msg_print("%s", status[rc]);
  msg_print("Rank of data matrix: %d\n", rank);
  msg_print("Sum of absolute deviations: %lg\n", sum);

  for (int i = 1; i <= n; i++) {
    const double* xr = X + static_cast<std::size_t>(i - 1) * p;
    double f = 0.0;
    for (int j = 1; j <= p; j++) f += xr[j] * b[j];
    // l1fit hands back no residuals; they are computed from the unchanged X and y.
    e[i] = y[i] - f;
  }
  if (par.pres && par.pres_fp) {
    std::FILE* fp = par.pres_fp;
    int c = 1;
    std::fprintf(fp, "# residuals created by l1reg command.\n");
    std::fprintf(fp, "# c%-3d : case number\n", c++);
    if (par.ni != 1) std::fprintf(fp, "# c%-3d : constant one\n", c++);
    for (int j = 1; j < par.v_n; j++) std::fprintf(fp, "# c%-3d : %s\n", c++, par_hooks.varname(par.v[j]));
    std::fprintf(fp, "# c%-3d : %s (dependent)\n", c++, par_hooks.varname(par.v[0]));
    std::fprintf(fp, "# c%-3d : predicted\n", c++);
    std::fprintf(fp, "# c%-3d : residual\n\n", c++);
    const char* f = par.mfmt_str.c_str();
    for (int i = 1; i <= n; i++) {
      std::fprintf(fp, "%6d ", i);
      const double* xr = X + static_cast<std::size_t>(i - 1) * p;
      for (int j = 1; j <= p; j++) std::fprintf(fp, f, xr[j]);
      std::fprintf(fp, f, y[i]);
      std::fprintf(fp, f, y[i] - e[i]);
      std::fprintf(fp, f, e[i]);
      std::fputc('\n', fp);
    }
    if (nv_fileclose(&par.pres_fp, par.pres_name) != 0) return fail();
    msg_print("\nResiduals written to: %s\n", par.pres_name);
  }

  int df = 0;
  bool have_cov = false;
  double* cov = nullptr;
  if (p < n) {
    // The non-zero residuals in ascending order.
    BookedVec<double> nz;
    if (!nz.resize(static_cast<std::size_t>(n) + 1)) {
      err_report(ERR_NOMEM, 1);
      return fail();
    }
    int m = 0;
    // An L1 solution passes exactly through some of the cases. Rounding leaves tiny values there,
    // which the threshold keeps out of the count m and so out of tau.
    for (int i = 1; i <= n; i++)
      if (std::fabs(e[i]) > mach_sqrteps) nz[++m] = e[i];
    std::sort(nz.data() + 1, nz.data() + 1 + m);
    msg_print("Number of non-zero residuals: %d\n", m);
    if (m >= 2) {
      // The two order statistics lie about sqrt(m) ranks on either side of the median. For m = 16,
      // h = 8.5 and s = 4 give ranks 5 and 13; for m = 2 the ranks 0 and 3 are pulled back to 1
      // and 2.
      const double h = (m + 1) / 2.0, s = std::sqrt(static_cast<double>(m));
      int k1 = static_cast<int>(h - s + 0.5), k2 = static_cast<int>(h + s + 0.5);
      if (k1 < 1) k1 = 1;
      if (k2 > m) k2 = m;
      const double lo = nz[k1], hi = nz[k2];
      const double tau = (hi - lo) * s / 4.0;
      if (tau > 0) {
        msg_print("\nTau: ");
        msg_print(par.tfmt_str.c_str(), tau);
        msg_print(" [calculated from residuals: %lg,%lg]\n", lo, hi);
        // The unscaled covariance (X'X)^-1 from the least-squares fit.
        if (wk_d6_alloc(static_cast<std::int64_t>(n) * p + 1) != 0 || wk_d7_alloc(noc + p + 1) != 0 ||
            wk_d8_alloc(p + 1) != 0 || wk_d9_alloc(p + 1) != 0 || wk_i1_alloc(p + 1) != 0) {
          err_report(ERR_NOMEM, 1);
          return fail();
        }
        double* A = wk_d6.data();
        double* B = wk_d7.data();
        // hfti works in place and leaves the covariance in A, so it gets copies of the data.
        for (std::int64_t q = 1; q <= static_cast<std::int64_t>(n) * p; q++) A[q] = X[q];
        for (int i = 1; i <= n; i++) B[i] = y[i];
        double rnorm = 0.0;
        const int prank = hfti(n, p, p, 1, A + 1, B + 1, &rnorm, 2, wk_d8.data() + 1,
                               wk_d9.data() + 1, wk_i1.data() + 1, mach_sqrteps);
        msg_print("Pseudorank of data matrix: %d\n", prank);
        msg_print("Norm of least squares residuals: ");
        msg_print(par.tfmt_str.c_str(), rnorm);
        msg_print("\nDegrees of freedom: %d\n", n - p);
        if (prank == p) {
          have_cov = true;
          cov = A;
          df = n - p;
          // The diagonal element j of a matrix stored by rows from 1 is (j - 1) p + j, for p = 3
          // and j = 2 element 5.
          for (int j = 1; j <= p; j++)
            var[j] = tau * tau * A[static_cast<std::size_t>(j - 1) * p + j];
        } else {
          msg_print("Covariance matrix not calculated.\n");
        }
      }
    }
  }
  // cov is (X'X)^-1 row by row from element 1.
  if (have_cov && reg_pcov(p, cov, true) != 0) return fail();
  if (par_table(p, b, var, par.ni, df, par.v.data(), 1) != 0) return fail();
  mp_putlog(sum);
  mp_putpar(p, b);
  if (have_cov) mp_putcov(p, cov);
  mp_report();
  cmd_reset();
  return 0;
}
