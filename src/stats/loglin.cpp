// The commands loglin and expm: the contingency table of a loglin command,
// its table file, the check and sizing of the model requests, and the
// results of every model (statistics, parameter table, parameter,
// residual, covariance and design-matrix files).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "core/tuple.h"
#include "data/datamatrix.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "expr/distfn.h"
#include "numeric/mincon.h"
#include "numeric/minimize.h"
#include "stats/loglin.h"

// State shared by the steps of one loglin command. table_build fills ll_tab, which the screening
// and the model fits then read; model_check sizes ll_mod for the largest request, and estimate_one
// reuses it for one model after another. ll_free resets both at the end.
LoglinTable ll_tab;
LoglinModel ll_mod;

namespace {

// The second character is looked at only if the first is 'd', so an empty request is not read past
// its end.
bool is_file_request(const char* r) { return r[0] == 'd' && r[1] == ':'; }

// The request as the files name it: a file request by its file name.
const char* req_label(const char* r) { return is_file_request(r) ? r + 2 : r; }

// Category index (1-based) of value v in dimension d, by bisection.
int cat_index(int d, int v) {
  // Needs ascending values in ll_catval and a v that is among them, since there is no check for a
  // miss. With values 2, 5, 9 and v = 5, the range 1..3 shrinks to 1..2 and then to 2.
  const BookedVec<int>& cv = ll_tab.ll_catval[d];
  int lo = 1, hi = ll_tab.ll_ncat[d];
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (cv[static_cast<std::size_t>(mid)] < v)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void put_levels(std::FILE* fp, int cell) {
  const LoglinTable& t = ll_tab;
  // ll_level holds ll_ndim values per cell, starting at element 1: with two dimensions, cell 3 has
  // elements 5 and 6. The offset is computed in 64 bits because cells times dimensions can exceed
  // an int.
  const int* lv = t.ll_level.data() + static_cast<std::int64_t>(cell - 1) * t.ll_ndim + 1;
  for (int d = 0; d < t.ll_ndim; d++) std::fprintf(fp, par.nfmt_str.c_str(), lv[d]);
}

// Finds the categories of each dimension, sizes and numbers the cells, then adds up the cases.
// Counts, total and number of nonempty cells are only added to here, so ll_tab must come in fresh,
// as ll_free leaves it. Returns -1 on an error or if the table has no counts.
int table_build() {
  LoglinTable& t = ll_tab;
  msg_print("Definition and structure of contingency table.\n");
  if (par.w >= 0) msg_print("Frequencies defined by: %s\n", vt_getname(par.w));
  if (par.scale >= 0) msg_print("Scale variable defined by: %s\n", vt_getname(par.scale));
  msg_print("\n");
  msg_print("Dimension  Variable ");
  prt_blanks(vt_namew - 8);
  msg_print("  Categories\n");
  const int cap = par.maxcat;
  BookedVec<int> tup, cnt, ord;
  if (!tup.resize(static_cast<std::size_t>(cap) + 1) || !cnt.resize(static_cast<std::size_t>(cap) + 1) ||
      !ord.resize(static_cast<std::size_t>(cap) + 1)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  std::int64_t ncells = 1;
  bool single = false;
  for (int d = 0; d < t.ll_ndim; d++) {
    const std::int16_t var = par.v[static_cast<std::size_t>(d)];
    t.var[d] = var;
    int D = tab_vars(1, &var, cap, tup.data(), cnt.data(), ord.data(), -1, nullptr);
    if (D <= 0) {
      msg_print("Error: can't sort dimension %d.\n", d + 1);
      return -1;
    }
    if (!t.ll_catval[d].resize(static_cast<std::size_t>(D) + 1)) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    // ord gives the sorted order of the tuples found, so ll_catval becomes the ordered list that
    // cat_index searches.
    for (int r = 1; r <= D; r++) t.ll_catval[d][static_cast<std::size_t>(r)] = tup[static_cast<std::size_t>(ord[static_cast<std::size_t>(r)])];
    t.ll_ncat[d] = D;
    if (D == 1) single = true;
    ncells *= D;
    // Holding the product at INT_MAX + 1 keeps it from overflowing 64 bits over up to 26
    // dimensions. It stays above INT_MAX from then on, as D is at least 1, so the size test below
    // still rejects the table.
    if (ncells > INT_MAX) ncells = std::int64_t{INT_MAX} + 1;
    const char* name = vt_getname(var);
    msg_print("%3d  %c     %s ", d + 1, 'A' + d, name);
    prt_blanks(vt_namew - static_cast<int>(std::strlen(name)));
    msg_print("  %3d : ", D);
    for (int r = 1; r <= D; r++) msg_print(par.nfmt_str.c_str(), t.ll_catval[d][static_cast<std::size_t>(r)]);
    msg_print("\n");
  }
  msg_print("\n");
  // Tested after the loop, so that all dimensions are listed before the command stops. The
  // screening relies on this rule for its degrees of freedom and buffer sizes.
  if (single) {
    msg_print("Error: only one value in at least one dimension.\n");
    return -1;
  }
  // Cell numbers, counts and the printed totals are ints.
  if (ncells > INT_MAX ||
      !t.ll_level.resize(static_cast<std::size_t>(ncells) * static_cast<std::size_t>(t.ll_ndim) + 1) ||
      !t.ll_count.resize(static_cast<std::size_t>(ncells) + 1) ||
      (par.scale >= 0 && !t.ll_scale.resize(static_cast<std::size_t>(ncells) + 1))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  t.ll_ncells = static_cast<int>(ncells);
  t.has_scale = par.scale >= 0;
  int stride[LL_MAXDIM];
  // The last dimension varies fastest. For 2 x 3 x 4 categories the strides are 12, 4, 1, and a
  // case in categories 2, 1, 3 falls in cell 1 + 12 + 0 + 2 = 15.
  for (int d = t.ll_ndim - 1, s = 1; d >= 0; d--) {
    stride[d] = s;
    s *= t.ll_ncat[d];
  }
  {
    int c[LL_MAXDIM];
    for (int d = 0; d < t.ll_ndim; d++) c[d] = 1;
    int* lv = t.ll_level.data() + 1;
    // Counts the categories up like an odometer, last dimension first, which gives the same cell
    // order as the strides. If the two differed, the printed levels would not belong to the
    // counts.
    for (int i = 1; i <= t.ll_ncells; i++) {
      for (int d = 0; d < t.ll_ndim; d++) *lv++ = t.ll_catval[d][static_cast<std::size_t>(c[d])];
      for (int d = t.ll_ndim - 1; d >= 0; d--) {
        if (++c[d] <= t.ll_ncat[d]) break;
        c[d] = 1;
      }
    }
  }
  for (int cs = 0; cs < dm_noc; cs++) {
    long long f = 1;
    if (par.w >= 0) {
      // Fractions are cut off, so a weight of 2.7 counts as 2 and one of -0.4 as 0.
      const double wv = std::trunc(dm_getval(par.w, cs));
      // Written as a negation so that a NaN weight is refused too, since its comparisons are
      // false.
      if (!(wv >= 0)) {
        msg_print("Error: negative frequency in case %d.\n", cs + 1);
        return -1;
      }
      // Must come before the conversion, which is undefined for a double outside the integer
      // range.
      if (wv > INT_MAX) {
        msg_print("Error: frequency too large in case %d.\n", cs + 1);
        return -1;
      }
      f = static_cast<long long>(wv);
    }
    std::int64_t cell = 1;
    for (int d = 0; d < t.ll_ndim; d++)
      cell += static_cast<std::int64_t>(cat_index(d, tab_key(dm_getval(t.var[d], cs))) - 1) * stride[d];
    int& n = t.ll_count[static_cast<std::size_t>(cell)];
    // The sums are formed in 64 bits and tested before anything is stored, so the cell count and
    // the total both stay within an int.
    if (n + f > INT_MAX || t.ll_total + f > INT_MAX) {
      msg_print("Error: frequency too large in case %d.\n", cs + 1);
      return -1;
    }
    n += static_cast<int>(f);
    t.ll_total += f;
    // The scale variable is summed over the cases of the cell and is not multiplied by their
    // frequency.
    if (t.has_scale) t.ll_scale[static_cast<std::size_t>(cell)] += dm_getval(par.scale, cs);
  }
  msg_print("Table has %d cells, %d counts.\n", t.ll_ncells, static_cast<int>(t.ll_total));
  if (t.ll_total <= 0) return -1;
  for (int i = 1; i <= t.ll_ncells; i++)
    if (t.ll_count[static_cast<std::size_t>(i)] > 0) t.ll_nonempty++;
  if (t.ll_nonempty == t.ll_ncells) {
    msg_print("Table is complete.\n");
  } else {
    msg_print("Table is incomplete:");
    msg_print(" %d (%5.2lf%%) of %d cells.\n", t.ll_nonempty,
              100.0 * t.ll_nonempty / t.ll_ncells, t.ll_ncells);
  }
  return 0;
}

void table_file() {
  const LoglinTable& t = ll_tab;
  std::FILE* fp = par.ptab_fp;
  for (int i = 1; i <= t.ll_ncells; i++) {
    std::fprintf(fp, "%5d  ", i);
    put_levels(fp, i);
    std::fprintf(fp, "%10d ", t.ll_count[static_cast<std::size_t>(i)]);
    if (t.has_scale) std::fprintf(fp, "%12.4lf", t.ll_scale[static_cast<std::size_t>(i)]);
    std::fprintf(fp, "\n");
  }
}

// Check of the requests, their parameter counts and the model arrays.
int model_check() {
  // Works in two rounds: first each request must parse or its file must open, then the parameters
  // are counted. A bad request therefore stops the command before any model is estimated.
  LoglinModel& m = ll_mod;
  msg_print("Check of model requests.\n");
  m.nreq = par.mod_n;
  for (int r = 0; r < m.nreq; r++) {
    const char* q = par.mod_str[static_cast<std::size_t>(r)].data();
    if (is_file_request(q)) {
      std::FILE* fp = std::fopen(q + 2, "r");
      if (!fp) {
        loglin_err(LL_OPEN, q, 0);
        return -1;
      }
      // Opened only to see that it can be read; the file is read by loglin_dmfile in the next
      // loop.
      std::fclose(fp);
      m.ll_kind[r] = -1;
      continue;
    }
    int k = loglin_parse(q);
    if (k < 0) {
      loglin_err(k, q, 0);
      return -1;
    }
    m.ll_kind[r] = k;
  }
  std::string hier, flat;
  std::int64_t maxpar = 0;
  for (int r = 0; r < m.nreq; r++) {
    const char* q = par.mod_str[static_cast<std::size_t>(r)].data();
    std::int64_t n = 0;
    if (m.ll_kind[r] == -1) {
      // With 0 as last argument this call, like build_dm below, serves only for the count;
      // estimate_one calls them again with 1 to fill the matrix.
      n = loglin_dmfile(q + 2, 0, 0);
    } else if (m.ll_kind[r] == 1) {
      n = loglin_hier(q, &hier, 1);
      // A step runs only if the one before succeeded, so n keeps the first negative code for the
      // message.
      if (n >= 0) n = loglin_flat(hier.c_str(), &flat, 1);
      if (n >= 0) n = build_dm(flat.c_str(), 0, nullptr, 0);
    }
    if (n < 0) {
      loglin_err(static_cast<int>(n), q, 0);
      return -1;
    }
    if (n > INT_MAX) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    m.ll_npar[r] = static_cast<int>(n);
    if (n > maxpar) maxpar = n;
  }
  // One allocation serves all requests: with 3, 7 and 5 parameters the arrays are sized for 7.
  if (ll_modalloc(maxpar) != 0) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  return 0;
}

void param_table(int p, int kind) {
  const LoglinModel& m = ll_mod;
  const int W = par.tfmt_w;
  const char* f = par.tfmt_str.c_str();
  int w = kind == 1 ? m.namew : 10;
  if (w < 10) w = 10;
  msg_print("Idx  Parameter");
  prt_blanks(w - 9);
  prt_blanks(W - 10);
  msg_print("     Coeff");
  prt_blanks(W - 9);
  msg_print("     Error");
  prt_blanks(W - 9);
  msg_print("    T-Stat  Signif\n");
  prt_nchar('-', 3 * W + w + 15, 0);
  // Names of a description follow "Constant" in the names text.
  std::int64_t at = 0;
  for (int q = 0; q <= p; q++) {
    // The names lie one after another, each ended by a zero byte. "Constant" takes 9 bytes with
    // its end, so the name of parameter 1 starts at offset 9.
    const char* name = at < m.names_cap ? m.ll_names.data() + at : "";
    msg_print("\n%3d  ", q);
    if (kind == 1) {
      const char* nm = q == 0 ? "Constant" : name;
      msg_print("%s", nm);
      prt_blanks(w - static_cast<int>(std::strlen(nm)));
    } else if (q == 0) {
      msg_print("Constant  ");
      prt_blanks(w - 10);
    } else {
      msg_print("Col%4d   ", q);
      prt_blanks(w - 10);
    }
    if (kind == 1) at += static_cast<std::int64_t>(std::strlen(name)) + 1;
    const double b = m.ll_coef[static_cast<std::size_t>(q)];
    msg_print(f, b);
    // ll_cov is a p x p matrix without the constant, so parameter q is on the diagonal at (q - 1)
    // * p + (q - 1); for p = 3 and q = 2 that is element 4. The constant has no variance here and
    // gets dashes.
    const double v = q >= 1 ? m.ll_cov[static_cast<std::size_t>(q - 1) * p + (q - 1)] : 0.0;
    // A variance that is not positive also prints dashes, which avoids the root of a negative
    // number and a division by zero.
    if (q >= 1 && v > 0) {
      const double se = std::sqrt(v), z = b / se;
      msg_print(f, se);
      msg_print(f, z);
      // This is the central normal area within |z|, not a tail probability: z = 1.96 prints about
      // 0.95, and values near 1 mark a clear effect.
      msg_print(" %6.4lf", 2 * cdnf(std::fabs(z)) - 1);
    } else {
      prt_blanks(W - 3);
      msg_print("--- ");
      prt_blanks(W - 3);
      msg_print("---     ---");
    }
  }
  msg_print("\n\n");
}

// Fits and reports request r; 0 or -1 after its message.
int estimate_one(int r, int mxit, double tol) {
  // Builds the design matrix, fits the model and writes the results. It depends on model_check
  // having set the kind and parameter count of the request and having allocated the arrays.
  LoglinModel& m = ll_mod;
  const LoglinTable& t = ll_tab;
  const char* q = par.mod_str[static_cast<std::size_t>(r)].data();
  const int kind = m.ll_kind[r];
  const int p = m.ll_npar[r];
  m.npar = p;
  msg_print("Model: ");
  // The matrix is shared by all requests and may still hold the entries of the previous model.
  std::fill(m.ll_dm.begin(), m.ll_dm.end(), std::int16_t{0});
  if (kind == 0) {
    msg_print("0\n");
    int wd;
    build_dm("", 0, &wd, 1);
    m.namew = 8;
  } else if (kind == 1) {
    msg_print("%s\n", q);
    std::string hier, flat;
    std::int64_t n = loglin_hier(q, &hier, 1);
    if (n >= 0) n = loglin_flat(hier.c_str(), &flat, 1);
    if (n >= 0) {
      // The expansion is shown only if it is longer than the request as typed.
      if (flat.size() > std::strlen(q)) msg_print("Expanded: %s\n", flat.c_str());
      n = build_dm(flat.c_str(), p, &m.namew, 1);
    }
    if (n < 0) {
      loglin_err(static_cast<int>(n), q, p);
      return -1;
    }
  } else {
    msg_print("%s\n", q);
    int n = loglin_dmfile(q + 2, p, 1);
    if (n < 0) {
      loglin_err(n, q, p);
      return -1;
    }
  }
  if (par.df_fp && p > 0) {
    std::FILE* fp = par.df_fp;
    std::fprintf(fp, "# Design matrix of model: %s\n", req_label(q));
    for (int i = 1; i <= t.ll_ncells; i++) {
      // Rows are packed with the p of this model, not with maxpar: for p = 3 the row of cell 2
      // starts at element 4.
      const std::int16_t* row = m.ll_dm.data() + static_cast<std::int64_t>(i - 1) * p + 1;
      for (int j = 0; j < p; j++) std::fprintf(fp, par.nfmt_str.c_str(), row[j]);
      std::fprintf(fp, "\n");
    }
  }
  msg_print("Number of model parameters: %d\n", p + 1);
  msg_print("Maximum number of iterations: %d\n", mxit);
  msg_print("Tolerance for convergence: %lg\n\n", tol);
  // Has to succeed before loglin_newton runs; ll_stats follows the iteration and supplies the
  // statistics printed below.
  if (!ll_prepare(p)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  // A result above mxit means that the tolerance was not met. The estimates are still reported in
  // that case, after the message.
  const int it = loglin_newton(p, mxit, tol);
  msg_print("Convergence %sreached in %d iterations.\n\n", it > mxit ? "not " : "", it);
  ll_stats(p, tol);
  // Values below 1e-6, including small negative ones from rounding, are shown as exactly 0.
  const double g2 = m.ll_g2 < 1e-6 ? 0.0 : m.ll_g2;
  const double x2 = m.ll_x2 < 1e-6 ? 0.0 : m.ll_x2;
  msg_print("Likelihood Ratio Statistic %14.4lf", g2);
  // Without remaining degrees of freedom there is no probability, and the F-Statistic would divide
  // by zero.
  if (m.ll_df > 0) msg_print("  Prob: %6.4lf", 1 - cdchf(g2, m.ll_df));
  msg_print("\nPearson's Chi Square       %14.4lf", x2);
  if (m.ll_df > 0) msg_print("  Prob: %6.4lf", 1 - cdchf(x2, m.ll_df));
  if (m.ll_df > 0) msg_print("\nF-Statistic                %14.4lf", g2 / m.ll_df);
  msg_print("\nDegrees of Freedom %d\n\n", m.ll_df);
  param_table(p, kind);
  if (par.ppar_fp) {
    for (int j = 0; j <= p; j++) {
      std::fprintf(par.ppar_fp, par.tfmt_str.c_str(), m.ll_coef[static_cast<std::size_t>(j)]);
      std::fprintf(par.ppar_fp, "\n");
    }
    msg_print("Parameter estimates written to: %s\n", par.ppar_name);
  }
  if (par.pres_fp) {
    std::FILE* fp = par.pres_fp;
    const int nf = par.nfmt;
    std::fprintf(fp, "Residuals of Model: %s\n", req_label(q));
    std::fprintf(fp, "Index  ");
    for (int d = 0; d < t.ll_ndim; d++) {
      // A level column is nf + 1 wide: nf - 1 blanks, the letter and a blank. The rule below adds
      // 56 for the rest, 7 for the index and 49 for the counts and the three decimal columns.
      fprt_nchar(fp, ' ', nf - 1, 0);
      std::fprintf(fp, "%c ", 'A' + d);
    }
    std::fprintf(fp, "  Observed       Fitted     Residual        Scale\n");
    fprt_nchar(fp, '-', (nf + 1) * t.ll_ndim + 56, 1);
    for (int i = 1; i <= t.ll_ncells; i++) {
      std::fprintf(fp, "%5d  ", i);
      put_levels(fp, i);
      std::fprintf(fp, "%10d ", t.ll_count[static_cast<std::size_t>(i)]);
      // The Residual column takes its values from ll_eta as they stand after ll_stats.
      std::fprintf(fp, "%12.4lf %12.4lf ", m.ll_fit[static_cast<std::size_t>(i)],
                   m.ll_eta[static_cast<std::size_t>(i)]);
      std::fprintf(fp, "%12.4lf\n", t.has_scale ? t.ll_scale[static_cast<std::size_t>(i)] : 1.0);
    }
    std::fprintf(fp, "\n");
    msg_print("Residuals written to: %s\n", par.pres_name);
  }
  if (par.pcov_fp && p > 0) {
    std::FILE* fp = par.pcov_fp;
    std::fprintf(fp, "# Covariance matrix of model: %s\n", req_label(q));
    for (int a = 0; a < p; a++) {
      for (int b = 0; b < p; b++)
        std::fprintf(fp, par.mfmt_str.c_str(), m.ll_cov[static_cast<std::size_t>(a) * p + b]);
      std::fprintf(fp, "\n");
    }
    msg_print("Covariance matrix written to: %s\n", par.pcov_name);
  }
  msg_print("\n");
  return 0;
}

// Closes one parameter file; false after its message when a write failed.
bool close_ok(std::FILE** fp, const char* name) { return nv_fileclose(fp, name) == 0; }

}  // namespace

// Sizes the model arrays for up to maxpar parameters and returns -1 if they would be too large or
// memory runs out. The table must exist already, as the number of cells is a divisor here. maxpar
// 0 is valid and leaves room for the constant.
int ll_modalloc(std::int64_t maxpar) {
  LoglinModel& m = ll_mod;
  const LoglinTable& t = ll_tab;
  // Sizes in 64 bits: the design matrix and the covariance matrices.
  const std::int64_t nc = t.ll_ncells;
  const std::int64_t lim = INT64_MAX / 16;
  // Dividing the limit instead of multiplying the sizes keeps the test itself from overflowing.
  // The factor 16 in lim leaves room for the extra element and for the conversion to bytes.
  if (maxpar < 0 || maxpar > INT_MAX || (maxpar > 0 && (maxpar > lim / nc || maxpar > lim / maxpar)))
    return -1;
  m.maxpar = static_cast<int>(maxpar);
  // Room for maxpar + 1 names, constant included: with 2 dimensions and 3 parameters, 4 * 41 + 10
  // = 174 characters.
  m.names_cap = (maxpar + 1) * (20 * t.ll_ndim + 1) + 10;
  const std::size_t P = static_cast<std::size_t>(maxpar);
  if (!m.ll_dm.resize(P * static_cast<std::size_t>(nc) + 1) ||
      !m.ll_names.resize(static_cast<std::size_t>(m.names_cap)) || !m.ll_coef.resize(P + 1) ||
      !m.ll_cov.resize(P * P + 1) || !m.work.resize(P * P + 1) || !m.ll_xbar.resize(P + 1) ||
      !m.ll_rhs.resize(P + 1) || !m.ll_fit.resize(static_cast<std::size_t>(nc) + 1) ||
      !m.ll_eta.resize(static_cast<std::size_t>(nc) + 1))
    return -1;
  return 0;
}

// Assigning fresh objects also clears the totals that table_build adds to, so the next command
// doesn't start from old counts.
void ll_free() {
  ll_mod = LoglinModel();
  ll_tab = LoglinTable();
}

int loglin() {
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  msg_print("Loglinear models. ");
  mem_print();
  msg_print("\n");
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  // Defaults are set before par_parse so that the command line can replace them. Clearing mxit_set
  // stops an iteration limit from an earlier command being taken for one given now.
  min_settings.tolf = 1e-8;
  min_settings.mxit_set = 0;
  if (par_parse(cmdbuf + 6, RHS_VLIST, 1) != 0) {
    cmd_reset();
    return -1;
  }
  if (!par.nfmt_set) {
    par.nfmt = 2;
    pf_buildint(&par.nfmt, par.nfmt_str, 1, par.fmtsep);
  }
  // A limit of 0 or less is treated like none, and 20 is used.
  const int mxit = min_settings.mxit_set && min_settings.mxit > 0 ? min_settings.mxit : 20;
  const double tol = min_settings.tolf;
  int rc = -1;
  // The loop body runs once; a break leaves it with rc still -1 and goes on to the common closing
  // and freeing below.
  do {
    if (par.v_n > LL_MAXDIM) {
      msg_print("Error: max number of dimensions is 26.\n");
      break;
    }
    ll_tab.ll_ndim = par.v_n;
    if (table_build() != 0) break;
    if (par.ptab_fp) {
      table_file();
      // Closed at once, so a failed write of the table ends the command before any screening or
      // estimation.
      if (!close_ok(&par.ptab_fp, par.ptab_name)) break;
      msg_print("Table written to: %s\n", par.ptab_name);
    }
    msg_print("\n");
    if (par.screen && loglin_screen(mxit) != 0) break;
    if (par.mod_n > 0) {
      if (model_check() != 0) break;
      msg_print("Begin of model estimation.\n\n");
      bool ok = true;
      // Stops at the first request that fails; the output of the models before it remains.
      for (int r = 0; r < ll_mod.nreq && ok; r++) ok = estimate_one(r, mxit, tol) == 0;
      if (!ok) break;
    }
    rc = 0;
  } while (false);
  // Files written by the models: a failed write is an error of the command.
  if (!close_ok(&par.ppar_fp, par.ppar_name)) rc = -1;
  if (!close_ok(&par.pres_fp, par.pres_name)) rc = -1;
  if (!close_ok(&par.pcov_fp, par.pcov_name)) rc = -1;
  if (!close_ok(&par.df_fp, par.df_name)) rc = -1;
  con_free();
  ll_free();
  cmd_reset();
  return rc;
}

int expm() {
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  msg_print("Expand model description. ");
  mem_print();
  msg_print("\n");
  if (par_parse(cmdbuf + 4, RHS_TEXT, 1) != 0) {
    cmd_reset();
    return -1;
  }
  // An absent text is turned into an empty string, as a std::string must not be built from a null
  // pointer.
  const std::string text(par.par_text.data() ? par.par_text.data() : "");
  // Set only around the three calls, which here work without a contingency table. The flag is
  // global and must be cleared before the error branch, or a later loglin command would still find
  // it set.
  ll_notable = true;
  std::string hier, flat;
  std::int64_t n = loglin_parse(text.c_str());
  if (n >= 0) n = loglin_hier(text.c_str(), &hier, 1);
  if (n >= 0) n = loglin_flat(hier.c_str(), &flat, 1);
  ll_notable = false;
  if (n < 0) {
    loglin_err(static_cast<int>(n), text.c_str(), 0);
    cmd_reset();
    return -1;
  }
  out_direct("expm=%s\n", flat.c_str());
  cmd_reset();
  return 0;
}
