// The frequency commands freq (the joint distribution of the value
// combinations of all listed variables), freq1 (one distribution per
// variable) and freq2 (the two-way table of two variables with its
// association measures).  Values are counted as integer keys truncated
// toward zero, over every case in effect, weighted by the raw values of the
// case-weight variable.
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
#include "core/tuple.h"
#include "data/datamatrix.h"
#include "expr/distfn.h"
#include "expr/specfn.h"
#include "stats/descr.h"

namespace {

// Ends a command: the parser state is reset and rc is handed back, so every exit of freq after its
// echo can be one return statement. The normal end goes through here too, which is why rc may be
// 0.
int fail(int rc) {
  cmd_reset();
  return rc;
}

// One association measure: label, blanks to column 35, value in tfmt=.
void measure(const char* label, double v) { prt_labval(label, 35, par.tfmt_str.c_str(), v); }

// -sum p log p over the n values q[i] / N that are positive (stride s).
double entropy(int n, const double* q, std::size_t s, double N) {
  double h = 0;
  for (int i = 0; i < n; i++) {
    // A zero category is skipped because its log is undefined and p log p tends to 0 there.
    double p = q[i * s] / N;
    if (p > 0) h -= p * sf_log(p);
  }
  return h;
}

// The association measures of the nr x nc table f (row by row) with row
// totals rt, column totals ct and total N; 0, or -1 after a refusal.
int twoway_measures(int nr, int nc, const double* f, const double* rt, const double* ct, double N,
                    int nneg, int xvar, int yvar) {
  // An absolute tolerance, used below both for "practically zero" results and to keep denominators
  // away from 0.
  const double eps = mach_sqrteps;
  msg_print("\n");
  prt_nchar('-', 76, 1);
  msg_print("Contingency measures for table: X (%s) x Y (%s)\n\n", vt_name[xvar], vt_name[yvar]);
  if (nr < 2) {
    msg_print("Table has less than two categories in: %s\n", vt_name[xvar]);
    return -1;
  }
  if (nc < 2) {
    msg_print("Table has less than two categories in: %s\n", vt_name[yvar]);
    return -1;
  }
  // Negative case weights can make a cell negative, and such a cell has no meaning as a frequency,
  // so the table is still printed by the caller but no measure is formed.
  if (nneg > 0) {
    msg_print("Error: table has %d negative elements.\n", nneg);
    return -1;
  }
  // N divides almost everything below.
  if (N <= eps) {
    msg_print("Error: sum of table elements is zero or less.\n");
    return -1;
  }
  auto F = [nc, f](int i, int j) { return f[static_cast<std::size_t>(i) * nc + j]; };
  double X2 = 0, G = 0;
  int few = 0, efew = 0, undef = 0;
  for (int i = 0; i < nr; i++)
    for (int j = 0; j < nc; j++) {
      // E is the count expected under independence. For the table 10 20 / 20 10 all totals are 30
      // and N is 60, so E = 30 * 30 / 60 = 15 in each cell and X2 = 4 * 25 / 15 = 6.67.
      double fij = F(i, j), E = rt[i] * ct[j] / N;
      if (fij < 5) few++;
      if (E < 5) efew++;
      if (E > eps) {
        X2 += (fij - E) * (fij - E) / E;
        G += fij * sf_log(fij / E);
      } else {
        // An expected count of practically 0 arises when a row or column total vanishes, as with
        // zero weights. One such cell is enough to withhold both chi-squares and all later
        // measures, though the cell counts and degrees of freedom are still printed.
        undef++;
      }
    }
  const double cells = static_cast<double>(nr) * nc;
  const int df = (nr - 1) * (nc - 1);
  msg_print("Number of cells with less than 5 elements: %3d (%4.1lf %%)\n", few, 100.0 * few / cells);
  msg_print("Cells with expected frequency less than 5: %3d (%4.1lf %%)\n", efew,
            100.0 * efew / cells);
  msg_print("Degrees of freedom: %d\n\n", df);
  if (undef > 0) {
    msg_print("Can't calculate Chi-square.\n");
    return -1;
  }
  measure("Chi-square (Pearson)", X2);
  measure("Prob:", 1.0 - cdchf(X2, df));
  measure("Chi-square (likelihood ratio)", 2 * G);
  measure("Prob:", 1.0 - cdchf(2 * G, df));
  // Without any departure from independence the remaining measures are left out, and this counts
  // as success.
  if (X2 <= eps) return 0;
  msg_print("\n");
  // The smaller dimension bounds X2 by (m - 1) * N, which is what Cramer's V divides by. In the 10
  // 20 / 20 10 table m is 2, so Phi and V agree: sqrt(6.67 / 60) = 0.33.
  const int m = imin(nr, nc);
  measure("Phi", std::sqrt(X2 / N));
  if (m > 1) measure("Cramer's V", std::sqrt(X2 / ((m - 1) * N)));
  if (X2 + N != 0 && X2 / (X2 + N) > eps) measure("Contingency coefficient", std::sqrt(X2 / (X2 + N)));

  // Lambda: the largest cells per column and per row, the largest totals.
  double A = 0, B = 0, Rm = rt[0], Cm = ct[0];
  // A is the number of cases guessed right when X is predicted by the most frequent row within
  // each column; B below is the same for Y within rows.
  for (int j = 0; j < nc; j++) {
    double mx = F(0, j);
    for (int i = 1; i < nr; i++)
      if (F(i, j) > mx) mx = F(i, j);
    A += mx;
  }
  for (int i = 0; i < nr; i++) {
    double mx = F(i, 0);
    for (int j = 1; j < nc; j++)
      if (F(i, j) > mx) mx = F(i, j);
    B += mx;
  }
  for (int i = 1; i < nr; i++)
    if (rt[i] > Rm) Rm = rt[i];
  for (int j = 1; j < nc; j++)
    if (ct[j] > Cm) Cm = ct[j];
  // The gain over always guessing the largest row, relative to the errors that guess makes. With
  // 10 20 / 20 10: A = 40, Rm = 30, N = 60 gives 10 / 30 = 0.33. The test keeps the denominator
  // positive.
  if (N > Rm) {
    double v = (A - Rm) / (N - Rm);
    if (v > 0) measure("Lambda (X dependent)", v);
  }
  if (N > Cm) {
    double v = (B - Cm) / (N - Cm);
    if (v > 0) measure("Lambda (Y dependent)", v);
  }
  if (2 * N > Rm + Cm) {
    double v = (A + B - Rm - Cm) / (2 * N - Rm - Cm);
    if (v > 0) measure("Lambda (symmetric)", v);
  }

  // Goodman/Kruskal tau.
  double sr2 = 0, sc2 = 0;
  for (int i = 0; i < nr; i++) sr2 += rt[i] * rt[i];
  for (int j = 0; j < nc; j++) sc2 += ct[j] * ct[j];
  const double N2 = N * N;
  bool cols_ok = true, rows_ok = true;
  // Tau for X divides by every column total and tau for Y by every row total, so a single
  // vanishing total rules out just the version that needs it.
  for (int j = 0; j < nc; j++)
    if (ct[j] < eps) cols_ok = false;
  for (int i = 0; i < nr; i++)
    if (rt[i] < eps) rows_ok = false;
  if (cols_ok) {
    double S = 0;
    for (int i = 0; i < nr; i++)
      for (int j = 0; j < nc; j++) S += F(i, j) * F(i, j) / ct[j];
    if (S > 0 && N2 - sr2 > 0) {
      // Both numerator and denominator are multiplied by N squared to save divisions. For 10 20 /
      // 20 10, S = 1000 / 30 = 33.33, hence (60 * 33.33 - 1800) / (3600 - 1800) = 0.11.
      double v = (N * S - sr2) / (N2 - sr2);
      if (v >= 0) measure("Goodman/Kruskal Tau (X dependent)", v);
    }
  }
  if (rows_ok) {
    double S = 0;
    for (int i = 0; i < nr; i++)
      for (int j = 0; j < nc; j++) S += F(i, j) * F(i, j) / rt[i];
    if (S > 0 && N2 - sc2 > 0) {
      double v = (N * S - sc2) / (N2 - sc2);
      if (v >= 0) measure("Goodman/Kruskal Tau (Y dependent)", v);
    }
  }

  // Uncertainty coefficients.
  const double Hx = entropy(nr, rt, 1, N), Hy = entropy(nc, ct, 1, N);
  const double Hxy = entropy(nr * nc, f, 1, N);
  if (std::fabs(Hx) > eps) {
    double v = (Hx + Hy - Hxy) / Hx;
    if (v > 0) measure("Uncertainty coeff (X dependent)", v);
  }
  if (std::fabs(Hy) > eps) {
    double v = (Hy + Hx - Hxy) / Hy;
    if (v > 0) measure("Uncertainty coeff (Y dependent)", v);
  }

  // Ordinal measures from the concordant (P) and discordant (Q) pairs, each
  // pair counted twice.  Walking the rows from the top with the column sums
  // of the rows above gives the cells above-left and above-right of every
  // cell; the cells below mirror them, so twice those sums are P and Q.
  BookedVec<double> above;
  // The loops below add to these sums without setting them first, so they rely on the elements
  // starting at zero.
  if (!above.resize(static_cast<std::size_t>(nc))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  double total_above = 0, P = 0, Q = 0;
  // With 10 20 / 20 10 the second row sees above = 10, 20. Its first cell adds 20 * (30 - 0 - 10)
  // = 400 to Q, its second adds 10 * 10 = 100 to P. After doubling, P = 200 and Q = 800, so Gamma
  // is -600 / 1000 = -0.6.
  for (int i = 0; i < nr; i++) {
    double left = 0;  // sum of above[0 .. j-1]
    for (int j = 0; j < nc; j++) {
      double fij = F(i, j);
      if (fij > 0) {
        P += fij * left;
        Q += fij * (total_above - left - above[static_cast<std::size_t>(j)]);
      }
      left += above[static_cast<std::size_t>(j)];
    }
    // The row joins the sums only after all its cells are done: pairs within one row are tied on X
    // and must count neither as concordant nor as discordant.
    for (int j = 0; j < nc; j++) {
      above[static_cast<std::size_t>(j)] += F(i, j);
      total_above += F(i, j);
    }
  }
  P *= 2;
  Q *= 2;
  // Twice the pairs not tied on X (Dr) and not tied on Y (Dc), on the same doubled scale as P and
  // Q. Somers' D divides by the pairs not tied on the independent variable, hence Dc when X is
  // dependent.
  const double Dr = N2 - sr2, Dc = N2 - sc2;
  // Ordinal association runs from -1 to 1: a negative value is shown too.
  if (Dr * Dc > eps) measure("Kendall's tau-b", (P - Q) / std::sqrt(Dr * Dc));
  if (m > 1 && N2 * (m - 1) > eps) measure("Kendall's tau-c", (P - Q) * m / (N2 * (m - 1)));
  if (P + Q > eps) measure("Gamma", (P - Q) / (P + Q));
  if (Dc > eps) measure("Somers' D (X dependent)", (P - Q) / Dc);
  if (Dr > eps) measure("Somers' D (Y dependent)", (P - Q) / Dr);
  return 0;
}

// Position of key among the n ascending keys (present by construction).
int key_index(const int* keys, int n, int key) {
  // Halving search for the first key not below the wanted one. In keys 1 3 7, key 3 narrows 0..2
  // to 0..1 and then to 1. There is no test for a missing key: its neighbour's position would come
  // back, so callers must pass a listed key.
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (keys[mid] < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

// Spreads the n distinct (X, Y) pairs into a full matrix, prints it and, if asked, its measures.
// Pairs are numbered from 1, pair t being tuples[2t-1] and tuples[2t], and order lists them sorted
// by X. The caller's arrays live in wk_i1 to wk_i3 and wk_d1, so the scratch space here starts at
// wk_i5.
int freq_twoway(int measures, int n, const int* tuples, const int* counts, const int* order,
                int wvar, const double* sums, int xvar, int yvar) {
  // The columns: the distinct Y keys, tabulated once more.
  if (wk_i5_alloc(n + 1) != 0 || wk_i6_alloc(n + 1) != 0 || wk_i7_alloc(n + 1) != 0 ||
      wk_i8_alloc(n + 1) != 0) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  int* ykeys = wk_i5.data();
  // Y keys may repeat here, once per X they occur with; tabulating them as single-element tuples
  // removes the repeats. There can be no more than n distinct ones, so n suffices as the limit.
  for (int t = 1; t <= n; t++) ykeys[t] = tuples[2 * t];
  int nc = tab_tuples(1, n, ykeys, n, wk_i6.data(), wk_i7.data(), wk_i8.data(), 0, nullptr, nullptr);
  if (nc < 1) {
    msg_print("Error: can't sort categories.\n");
    return -1;
  }
  // Sorted column keys into ykeys[0 .. nc-1] (tab_tuples keeps its tuples
  // in wk_i6 by first appearance and their order in wk_i8).
  for (int c = 0; c < nc; c++) ykeys[c] = wk_i6[wk_i8[c + 1]];
  // The rows: the distinct X keys in the order of the categories.
  int* xkeys = wk_i7.data();
  // Pairs with the same X are neighbours in sorted order, so comparing with the last key stored
  // finds each new row. Pairs (1,2), (1,5), (3,2) give rows 1 and 3, and columns 2 and 5. The
  // array reused here held the tabulated counts, which are no longer needed.
  int nr = 0;
  for (int r = 1; r <= n; r++) {
    int xk = tuples[2 * order[r] - 1];
    if (nr == 0 || xkeys[nr - 1] != xk) xkeys[nr++] = xk;
  }
  const std::size_t cells = static_cast<std::size_t>(nr) * nc;
  BookedVec<double> f, rt, ct;
  if (!f.resize(cells) || !rt.resize(static_cast<std::size_t>(nr)) || !ct.resize(static_cast<std::size_t>(nc))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  double N = 0;
  int nneg = 0, row = -1, lastx = 0;
  for (int r = 1; r <= n; r++) {
    int t = order[r];
    int xk = tuples[2 * t - 1];
    // The row < 0 test opens the first row even when its key is 0, the value lastx starts with.
    if (row < 0 || xk != lastx) {
      row++;
      lastx = xk;
    }
    int col = key_index(ykeys, nc, tuples[2 * t]);
    // Cells whose pair does not occur receive nothing and count as 0; nneg therefore counts
    // negative pairs, not negative cases.
    double q = wvar >= 0 ? sums[t] : counts[t];
    if (q < 0) nneg++;
    f[static_cast<std::size_t>(row) * nc + col] += q;
    rt[static_cast<std::size_t>(row)] += q;
    ct[static_cast<std::size_t>(col)] += q;
    N += q;
  }
  // A row or column whose total is 0 shows 0 percent instead of dividing by zero.
  auto pct = [](double a, double b) { return b != 0 ? 100.0 * a / b : 0.0; };
  msg_print("\nFrequency|\nPercent  |\nRow Pct  |\nCol Pct  |");
  for (int j = 0; j < nc; j++) msg_print("%8d |", ykeys[j]);
  msg_print("   Total\n");
  // Ten characters for the row label, ten per column and eight for the total: three columns make
  // 48.
  prt_nchar('-', 10 * nc + 18, 1);
  std::FILE* df = par.df_fp;
  for (int i = 0; i < nr; i++) {
    const double* fi = &f[static_cast<std::size_t>(i) * nc];
    msg_print("%8d |", xkeys[i]);
    for (int j = 0; j < nc; j++) msg_print("%8.2lf |", fi[j]);
    msg_print("%8.2lf\n         |", rt[static_cast<std::size_t>(i)]);
    for (int j = 0; j < nc; j++) msg_print("%8.2lf |", pct(fi[j], N));
    msg_print("%8.2lf\n         |", pct(rt[static_cast<std::size_t>(i)], N));
    for (int j = 0; j < nc; j++) msg_print("%8.2lf |", pct(fi[j], rt[static_cast<std::size_t>(i)]));
    msg_print("\n         |");
    for (int j = 0; j < nc; j++) msg_print("%8.2lf |", pct(fi[j], ct[static_cast<std::size_t>(j)]));
    msg_print("\n");
    prt_nchar('-', 10 * nc + 18, 1);
    // The data file gets the bare frequencies, one line per row, without keys, percentages or
    // totals.
    if (df) {
      for (int j = 0; j < nc; j++) std::fprintf(df, "%8.2lf ", fi[j]);
      std::fputc('\n', df);
    }
  }
  msg_print("Total     ");
  for (int j = 0; j < nc; j++) msg_print("%8.2lf  ", ct[static_cast<std::size_t>(j)]);
  msg_print("%8.2lf\n          ", N);
  for (int j = 0; j < nc; j++) msg_print("%8.2lf  ", pct(ct[static_cast<std::size_t>(j)], N));
  msg_print("  100.00\n");
  if (!measures) return 0;
  return twoway_measures(nr, nc, f.data(), rt.data(), ct.data(), N, nneg, xvar, yvar);
}

// Mode 0 tabulates all variables jointly, 1 each variable alone, 2 a pair as a matrix. All modes
// share the same work arrays, which are refilled for each table.
int freq(int mode) {
  if (cmd_echo(1) != 0) return fail(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return fail(0);
  }
  msg_print("Frequency tables. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  // Skips the command name: four characters for freq, five for freq1 and freq2.
  if (par_parse(cmdbuf + (mode == 0 ? 4 : 5), RHS_VLIST, 1) != 0) return fail(-1);
  const int nv = par.v_n;
  if (mode == 2 && nv != 2) {
    msg_print("Error: freq2 command needs exactly two variables.\n");
    return fail(-1);
  }
  // Every case in effect is counted: a selection would mislead.
  if (par.sel) warn_report(-1, 1);
  const int cap = par.maxcat;
  msg_print("Maximum number of categories: %d\n", cap);
  const bool weighted = cwt_var >= 0;
  // Taken in 64 bits before adding 1, so the largest int limit cannot overflow. The extra element
  // is there because counts, order and sums are indexed from 1.
  const std::int64_t ncap = static_cast<std::int64_t>(cap) + 1;
  if (wk_i1_alloc(static_cast<std::int64_t>(cap) * nv + 1) != 0 || wk_i2_alloc(ncap) != 0 ||
      wk_i3_alloc(ncap) != 0 || (weighted && wk_d1_alloc(ncap) != 0))
    return fail(-1);
  wgt_print();
  // Key columns must hold both the numbers and the variable names above them. With no format given
  // and a longest name of 6, the width goes from 3 to 6 without decimals.
  if (!par.fmtset) par.fmtw = 3;
  const int L = imax(par.v_namew, par.fmtw);
  if (L > par.fmtw || !par.fmtset) pf_default(L, 0);
  const char* kf = par.fmtstr.c_str();
  std::FILE* df = par.df_fp;
  const int ntables = mode == 1 ? nv : 1;
  int rc = 0;
  for (int tb = 0; tb < ntables && rc == 0; tb++) {
    // Mode 1 moves one variable along per table; the other modes take the whole list at once.
    const std::int16_t* vars = par.v.data() + (mode == 1 ? tb : 0);
    const int k = mode == 1 ? 1 : nv;
    msg_print("\nFrequency distribution for variable(s): %s", vt_name[vars[0]]);
    for (int j = 1; j < k; j++) msg_print(",%s", vt_name[vars[j]]);
    int* tuples = wk_i1.data();
    int* counts = wk_i2.data();
    int* order = wk_i3.data();
    double* sums = weighted ? wk_d1.data() : nullptr;
    int nd = tab_vars(k, vars, cap, tuples, counts, order, weighted ? cwt_var : -1, sums);
    msg_print("\n");
    // Zero or less means no table was built, and the remaining variables of freq1 are then skipped
    // as well.
    if (nd < 1) {
      if (nd == -1) msg_print("Max number of categories is too small.\n");
      else if (nd == -2) msg_print("Stack size is too small.\n");
      else if (nd == -3) msg_print("Insufficient memory for frequency distribution.\n");
      else msg_print("Error %d in frequency distribution.\n", nd);
      rc = -1;
      break;
    }
    msg_print("Number of categories: %d\n", nd);
    double N = 0;
    for (int t = 1; t <= nd; t++) N += weighted ? sums[t] : counts[t];
    // N divides the percentages. Positive and negative weights may cancel to 0; that passes over
    // this table but does not fail the command.
    if (N == 0) {
      msg_print("Sum of (weighted) frequencies is zero.\n");
      continue;
    }
    if (mode == 2) {
      // The switch is truncated before the test, so a setting of 0.5 counts as off.
      freq_twoway(std::trunc(par.sc) != 0, nd, tuples, counts, order, weighted ? cwt_var : -1,
                  sums, vars[0], vars[1]);
      continue;
    }
    const int w = mode == 1 ? L + 43 : 42 + (L + 1) * k;
    msg_print("\nIndex ");
    for (int j = 0; j < k; j++) {
      const char* name = vt_name[vars[j]];
      st_blanks(L - static_cast<int>(std::strlen(name)));
      msg_print(" %s", name);
    }
    msg_print("  Frequency   Pct   Cumulated   Pct\n");
    prt_nchar('-', w, 1);
    double cum = 0;
    for (int r = 1; r <= nd; r++) {
      int t = order[r];
      double fr = weighted ? sums[t] : counts[t];
      cum += fr;
      // Keys of tuple t start at (t - 1) * k + 1: with three variables, tuple 2 occupies elements
      // 4 to 6.
      const int* key = &tuples[static_cast<std::size_t>(t - 1) * k + 1];
      msg_print("%5d  ", r);
      for (int j = 0; j < k; j++) msg_print(kf, static_cast<double>(key[j]));
      msg_print("%10.2lf %6.2lf %10.2lf %6.2lf\n", fr, 100 * fr / N, cum, 100 * cum / N);
      if (df) {
        std::fprintf(df, "%5d  ", r);
        for (int j = 0; j < k; j++) std::fprintf(df, kf, static_cast<double>(key[j]));
        std::fprintf(df, "%10.2lf %6.2lf %10.2lf %6.2lf\n", fr, 100 * fr / N, cum, 100 * cum / N);
      }
    }
    prt_nchar('-', w, 1);
    msg_print("Sum   ");
    // w - 42 is the width of the key columns, so the sum lands under the Frequency heading.
    st_blanks(w - 42);
    msg_print(" %10.2lf %6.2lf\n", N, 100.0);
    if (df) msg_print("\nTable written to: %s\n", par.df_name);
  }
  // The data file is checked only after success, so that an earlier error code is not replaced.
  if (rc == 0) rc = st_dfcheck();
  return fail(rc);
}
