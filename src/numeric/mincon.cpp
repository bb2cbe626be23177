// Linear parameter constraints: the con= items of the maximum-likelihood
// commands (parsed into R b = D, checked, solved for consistent starting
// values and turned into the projection b = x0 + Z f over the free
// parameters) and the lsecon/lsicon rows of the least-squares commands.
#include "numeric/mincon.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "numeric/hfti.h"
#include "numeric/minimize.h"

// con_nrow counts the rows con_parse has stored, while con_nind is set only once con_check has
// found a particular solution. The driver tests con_nind > 0 to decide whether min_x holds free
// parameters that must be mapped back.
int con_nind = 0, con_nrow = 0;
BookedVec<double> con_R, con_D, con_x0, con_Z, con_xmodel;
// While con_project selects columns this maps position to parameter; before it returns, the array
// is overwritten with the inverse map that con_zel needs.
BookedVec<int> con_perm;

namespace {

void nomem() { err_report(ERR_NOMEM, 1); }

// Reads an unsigned number at s (digits or a point first); end in *end.
bool read_unsigned(const char* s, double* v, const char** end) {
  // strtod alone would also take blanks, signs, "inf" and "nan", so the first character is tested
  // here.
  if (!(std::isdigit(static_cast<unsigned char>(*s)) || *s == '.')) return false;
  char* e = nullptr;
  *v = std::strtod(s, &e);
  // A lone "." passes the first test but gives strtod nothing to convert.
  if (e == s) return false;
  *end = e;
  return true;
}

// Reads a number with an optional sign.
bool read_signed(const char* s, double* v, const char** end) {
  // The sign is skipped only for the test of the next character; strtod starts at s again and
  // reads the sign itself.
  const char* p = s;
  if (*p == '+' || *p == '-') p++;
  if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')) return false;
  char* e = nullptr;
  *v = std::strtod(s, &e);
  if (e == s) return false;
  *end = e;
  return true;
}

// Reads "b%d" at s: the index, or false.
bool read_param(const char* s, int* idx, const char** end) {
  if (*s != 'b') return false;
  const char* p = s + 1;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    // Digits beyond this limit are consumed but not added, so the value stays at or below
    // 999999999 and cannot overflow an int. An absurdly long index then fails the caller's range
    // check.
    if (v < 100000000) v = v * 10 + (*p - '0');
    p++;
  }
  *idx = static_cast<int>(v);
  *end = p;
  return true;
}

// Prints the text of an item from its keyword up to the next "," or ")".
void item_error(const char* start) {
  std::size_t len = std::strcspn(start, ",)");
  std::string t(start, len);
  msg_print("\nError: %s\n", t.c_str());
}

void prot_num(double v) {
  if (std::FILE* fp = min_protfp()) std::fprintf(fp, par.pfmt_str.c_str(), v);
}

// Rows and columns both count from 1, so the last element sits at con_nrow * min_npar and con_R
// needs one element more than the product.
inline double& Rel(int i, int j) {
  return con_R[static_cast<std::size_t>(i - 1) * min_npar + j];
}

}  // namespace

// Resets the counts along with the arrays, so it may be called after a failure at any stage.
// min_npar and min_ntri must already be set, because the free counts are copied from them.
void con_free() {
  con_R.release();
  con_D.release();
  con_x0.release();
  con_Z.release();
  con_xmodel.release();
  con_perm.release();
  con_nind = 0;
  con_nrow = 0;
  min_nfree = min_npar;
  min_nftri = min_ntri;
}

// Scans the whole text for "con=" and turns each item into one row of R and one element of D. For
// "con=b1-2*b3=0," the row gets 1 in column 1, -2 in column 3 and 0 elsewhere, and D gets 0. Each
// error path frees the constraint state before returning, so the caller need not.
int con_parse(const char* text) {
  const int n = min_npar;
  const int cn = par.con_n;
  con_nrow = 0;
  if (!con_R.resize(static_cast<std::size_t>(n) * cn + 1) ||
      !con_D.resize(static_cast<std::size_t>(cn) + 1)) {
    nomem();
    con_free();
    return -1;
  }
  for (const char* p = text; *p != '\0'; p++) {
    if (std::strncmp(p, "con=", 4) != 0) continue;
    const char* item = p;
    const char* q = p + 4;
    int err = 0;  // 1 syntax, 2 index
    // con_R and con_D have room for par.con_n rows only; a further item is rejected before
    // anything is written to its row.
    if (++con_nrow > cn) err = 1;
    const int row = con_nrow;
    if (err == 0) {
      // Parameters that the item does not name must have coefficient 0.
      for (int j = 1; j <= n; j++) Rel(row, j) = 0.0;
      msg_print("Con: ");
    }
    bool rhs = false;
    double sign = 1.0;
    while (err == 0 && !rhs) {
      double coef = 1.0;
      if (*q == '+') {
        msg_print("%c ", '+');
        q++;
        continue;
      }
      if (*q == '-') {
        msg_print("%c ", '-');
        // Signs accumulate until the next term, so "--b1" counts as plus b1.
        sign = -sign;
        q++;
        continue;
      }
      const char* e = nullptr;
      // Signs were consumed above, so only the magnitude is read here. When the term starts with
      // "b" the coefficient stays 1.
      if (read_unsigned(q, &coef, &e)) {
        msg_print("%lg", std::fabs(coef));
        q = e;
        if (*q == '*') q++;
      } else if (*q == 'b') {
        msg_print("%lg", 1.0);
      } else {
        err = 1;
        break;
      }
      int idx = 0;
      if (!read_param(q, &idx, &e)) {
        err = 1;
        break;
      }
      if (idx < 1 || idx > n) {
        err = 2;
        break;
      }
      msg_print(" * b%d ", idx);
      Rel(row, idx) = sign * coef;
      // The sign belongs to one term only; the next term starts from plus again.
      sign = 1.0;
      q = e;
      if (*q == '=') {
        msg_print("%c ", '=');
        q++;
        double d = 0;
        if (!read_signed(q, &d, &e)) {
          err = 1;
          break;
        }
        msg_print("%lg", d);
        con_D[row] = d;
        q = e;
        // A sign is left in place for the next pass of the loop; anything else after a term, apart
        // from "=", is an error.
        rhs = true;
      } else if (*q != '+' && *q != '-') {
        err = 1;
      }
    }
    // The right side must be followed directly by a delimiter, so trailing text such as "=1x" is
    // refused.
    if (err == 0 && !(*q == ',' || *q == ')')) err = 1;
    if (err != 0) {
      item_error(item);
      if (err == 2) msg_print("Error in parameter index.\n");
      con_free();
      return -2;
    }
    msg_print("\n");
    // The loop's increment then lands on the delimiter, and scanning goes on from there.
    p = q - 1;
  }
  return 0;
}

// Picks k parameters whose columns of R are linearly independent, expresses them through the other
// nf parameters, and stores Z as that solution on top of an identity block, so that R Z = 0. For
// b1+b2+b3=1, b1 is selected and the rows of Z are (-1,-1), (1,0) and (0,1): any f changes b1 by
// -f1-f2 and keeps the sum. Needs con_R and con_nrow from con_parse; on failure the caller frees
// the state.
int con_project() {
  const int n = min_npar;
  const int k = con_nrow;
  const int nf = n - k;
  const double tau = mach_sqrteps;
  if (!con_Z.resize(static_cast<std::size_t>(n) * nf + 1) ||
      !con_perm.resize(static_cast<std::size_t>(n) + 1)) {
    nomem();
    return -1;
  }
  // Scratch: a k x n matrix, a right side of max(k, n) rows of max(nf, 1)
  // columns, and the vectors of the least-squares solver.
  BookedVec<double> am, bm, hv, gv, rn;
  BookedVec<int> ipv, pos;
  const std::size_t kn = static_cast<std::size_t>(k) * n;
  const std::size_t brows = static_cast<std::size_t>(k > n ? k : n);
  if (!am.resize(kn + 1) || !bm.resize(brows * (nf > 0 ? nf : 1) + 1) ||
      !hv.resize(static_cast<std::size_t>(n) + 1) || !gv.resize(static_cast<std::size_t>(n) + 1) ||
      !rn.resize(static_cast<std::size_t>(n) + 1) || !ipv.resize(static_cast<std::size_t>(n) + 1) ||
      !pos.resize(static_cast<std::size_t>(n) + 1)) {
    nomem();
    return -1;
  }
  int* perm = con_perm.data();  // position -> parameter while selecting
  // perm and pos start as the identity and stay inverse to each other through each swap below.
  for (int i = 1; i <= n; i++) perm[i] = pos[i] = i;
  int s = 0;
  // Parameters are tried in index order, so those with lower indices are preferred as the
  // dependent ones.
  for (int j = 1; j <= n && s < k; j++) {
    // The R columns of the selected parameters and of parameter j.
    const int m = s + 1;
    for (int r = 1; r <= k; r++) {
      for (int c = 1; c <= s; c++) am[static_cast<std::size_t>(r - 1) * m + (c - 1)] = Rel(r, perm[c]);
      am[static_cast<std::size_t>(r - 1) * m + s] = Rel(r, j);
    }
    // Only the rank matters in this call; bm has not been filled yet.
    int rank = hfti(k, m, m, 1, am.data(), bm.data(), rn.data(), 0, hv.data(), gv.data(),
                    ipv.data(), tau);
    // Full column rank means that column j adds a new direction. Parameter j then trades places
    // with whatever stood at position s+1. With R = (0,1,1), b1 gives rank 0 and is passed over,
    // b2 is taken, and perm becomes 2,1,3.
    if (rank == m) {
      int pj = pos[j], q = perm[s + 1];
      perm[s + 1] = j;
      pos[j] = s + 1;
      perm[pj] = q;
      pos[q] = pj;
      s++;
    }
  }
  if (min_protlevel() > 0) {
    prot_printf("Selected columns for projection matrix.\n ");
    for (int i = 1; i <= s; i++) prot_printf("%2d ", perm[i]);
    prot_printf("\n\n");
  }
  // Some row of R depends on the others within tau, so no invertible k x k block exists.
  if (s < k) {
    msg_print("Error: only %d linear independent constraint(s).\n", s);
    return 1;
  }
  // R_dep X = -R_free.
  for (int r = 1; r <= k; r++) {
    // Positions 1 to k form the square matrix and positions k+1 to n the right sides; hfti leaves
    // the solution X in bm.
    for (int c = 1; c <= k; c++) am[static_cast<std::size_t>(r - 1) * k + (c - 1)] = Rel(r, perm[c]);
    for (int c = 1; c <= nf; c++)
      bm[static_cast<std::size_t>(r - 1) * nf + (c - 1)] = -Rel(r, perm[k + c]);
  }
  int rank = hfti(k, k, k, nf, am.data(), bm.data(), rn.data(), 1, hv.data(), gv.data(),
                  ipv.data(), tau);
  if (rank < k) {
    msg_print("Error: only %d linear independent constraint(s).\n", rank);
    return 1;
  }
  for (int r = 1; r <= n; r++)
    for (int c = 1; c <= nf; c++) {
      double v = r <= k ? bm[static_cast<std::size_t>(r - 1) * nf + (c - 1)] : (r - k == c ? 1.0 : 0.0);
      // Rounding noise becomes an exact zero, which min_conback relies on to skip terms.
      if (std::fabs(v) <= tau) v = 0.0;
      con_Z[static_cast<std::size_t>(r - 1) * nf + c] = v;
    }
  // For each parameter its row.
  for (int i = 1; i <= n; i++) perm[i] = pos[i];
  if (min_protlevel() > 0) {
    prot_printf("Parameter interchange for projection.\n ");
    for (int i = 1; i <= n; i++) prot_printf("%2d ", perm[i]);
    prot_printf("\n\nProjection matrix.\n ");
    for (int r = 1; r <= n; r++) {
      for (int c = 1; c <= nf; c++) prot_printf(" %lg", con_Z[static_cast<std::size_t>(r - 1) * nf + c]);
      prot_printf("\n ");
    }
    prot_printf("\n");
  }
  return 0;
}

// Parses the constraints, finds a point x0 that satisfies them, builds the projection and switches
// the minimiser to the free parameters. min_x must hold the model's starting values on entry; on
// success its first n-k elements are free parameters instead.
int con_check(const char* text) {
  const int n = min_npar;
  msg_print("Checking constraints.\n");
  // At least one free parameter must remain. con_parse accepts no more than par.con_n rows, so
  // this bound also covers the parsed count.
  if (par.con_n >= n) {
    msg_print("Error: number of constraints should be less than number of parameters.\n");
    return -1;
  }
  if (con_parse(text) != 0) return -1;
  const int k = con_nrow;
  msg_print("\nNumber of constraints: %d\n", k);
  if (k < 1) {
    // No item could be read although con= was counted: nothing to enforce.
    con_free();
    return 0;
  }
  if (min_protlevel() > 0) {
    prot_printf("Constraints (R,D).\n");
    for (int i = 1; i <= k; i++) {
      for (int j = 1; j <= n; j++) prot_num(Rel(i, j));
      prot_num(con_D[i]);
      prot_printf("\n");
    }
    prot_printf("\n");
  }
  if (!con_x0.resize(static_cast<std::size_t>(n) + 1) ||
      !con_xmodel.resize(static_cast<std::size_t>(n) + 1)) {
    nomem();
    con_free();
    return -1;
  }
  bool ok = true;
  for (int i = 1; i <= k && ok; i++) {
    double s = 0;
    for (int j = 1; j <= n; j++) s += Rel(i, j) * min_x[j];
    // Written as a negated comparison so that a NaN sum counts as inconsistent.
    if (!(std::fabs(s - con_D[i]) <= mach_sqrteps)) ok = false;
  }
  if (ok) {
    for (int j = 1; j <= n; j++) con_x0[j] = min_x[j];
  } else {
    msg_print("Try to find consistent starting values.\n");
    BookedVec<double> am, bm, hv, gv;
    BookedVec<int> ipv;
    // bm takes k right sides on entry and returns n solution elements, so it needs room for the
    // larger count.
    const std::size_t brows = static_cast<std::size_t>(k > n ? k : n);
    if (!am.resize(static_cast<std::size_t>(k) * n + 1) || !bm.resize(brows + 1) ||
        !hv.resize(static_cast<std::size_t>(n) + 1) || !gv.resize(static_cast<std::size_t>(n) + 1) ||
        !ipv.resize(static_cast<std::size_t>(n) + 1)) {
      nomem();
      con_free();
      return -1;
    }
    // The system is built from R and D alone, so the given starting values do not influence the
    // new ones.
    for (int i = 1; i <= k; i++) {
      for (int j = 1; j <= n; j++) am[static_cast<std::size_t>(i - 1) * n + (j - 1)] = Rel(i, j);
      bm[static_cast<std::size_t>(i - 1)] = con_D[i];
    }
    double rnorm = 0;
    int rank = hfti(k, n, n, 1, am.data(), bm.data(), &rnorm, 1, hv.data(), gv.data(), ipv.data(),
                    mach_sqrteps);
    msg_print("Rank of constraints: %d\n", rank);
    // A rank below k means redundant or contradictory constraints, which con_project could not
    // handle either.
    if (rank != k) {
      msg_print("Error: should be equal to number of constraints.\n");
      con_free();
      return -1;
    }
    if (!(rnorm <= mach_sqrteps)) {
      msg_print("Can't find a solution of constraints.\n");
      con_free();
      return -1;
    }
    for (int j = 1; j <= n; j++) con_x0[j] = bm[static_cast<std::size_t>(j - 1)];
    if (min_protlevel() > 0) {
      prot_printf("Solution of constraints (new starting values).\n");
      for (int j = 1; j <= n; j++) prot_num(con_x0[j]);
      prot_printf("\n\n");
    }
  }
  // Set before con_project, whose failure path resets all three through con_free. With n = 5 and k
  // = 2 there are 3 free parameters and 3 elements below the diagonal.
  con_nind = k;
  min_nfree = n - k;
  min_nftri = (n - k) * (n - k - 1) / 2;
  if (con_project() != 0) {
    con_free();
    return -1;
  }
  // f = 0 gives b = x0, so the search starts exactly at the consistent point.
  for (int j = 1; j <= n - k; j++) min_x[j] = 0.0;
  return 0;
}

// Works like con_parse but fills a matrix owned by the caller. Elements for parameters that an
// item does not name are left untouched, so the caller must have cleared them.
int con_lsparse(const char* text, int first, int last, int nrows, int rowlen, double* mat,
                int* neq, int* nineq) {
  *neq = 0;
  *nineq = 0;
  for (const char* p = text; *p != '\0'; p++) {
    bool eq = std::strncmp(p, "lsecon", 6) == 0;
    if (!eq && std::strncmp(p, "lsicon", 6) != 0) continue;
    int row = 0;
    if (eq) {
      msg_print("LSECon: ");
      row = ++*neq;
    } else {
      msg_print("LSICon: ");
      // Inequality rows fill upwards from the end: with nrows 3 the first lsicon item goes to row
      // 3 and the second to row 2.
      row = nrows - (*nineq)++;
    }
    const char* q = p + 6;
    bool syntax = *q != '=' || row < 1 || row > nrows;
    bool badindex = false;
    if (!syntax) q++;
    bool rhs = false;
    while (!syntax && !rhs) {
      double coef = 1.0;
      const char* e = nullptr;
      // read_signed needs a digit or point after the sign, so a bare "-b2" is handled here with
      // coefficient -1.
      if ((*q == '+' || *q == '-') && q[1] == 'b') {
        msg_print("%c ", *q);
        coef = *q == '-' ? -1.0 : 1.0;
        q++;
      } else if (*q == 'b') {
        coef = 1.0;
      } else if (read_signed(q, &coef, &e)) {
        msg_print("%lg ", coef);
        q = e;
        if (*q == '*') q++;
      } else {
        syntax = true;
        break;
      }
      int idx = 0;
      if (!read_param(q, &idx, &e)) {
        syntax = true;
        break;
      }
      msg_print("b%d ", idx);
      q = e;
      // When indices start at 0, b0 takes column 1 and b3 takes column 4; otherwise the index is
      // the column. The last column is kept for the right side, hence col must stay below rowlen.
      int col = first == 0 ? idx + 1 : idx;
      if (idx < first || idx > last || col < 1 || col >= rowlen) badindex = true;
      else mat[static_cast<std::size_t>(row - 1) * rowlen + (col - 1)] = coef;
      // "+" is consumed here, but "-" is left in place so that the next pass reads it as part of
      // the coefficient.
      if (*q == '+') {
        msg_print("%c ", '+');
        q++;
      } else if (*q == '=') {
        msg_print("%c ", '=');
        q++;
        double d = 0;
        if (!read_signed(q, &d, &e)) {
          syntax = true;
          break;
        }
        msg_print("%lg ", d);
        mat[static_cast<std::size_t>(row - 1) * rowlen + (rowlen - 1)] = d;
        q = e;
        rhs = true;
      } else if (*q != '-') {
        syntax = true;
      }
    }
    if (!syntax && !(*q == ',' || *q == ')')) syntax = true;
    if (syntax) {
      msg_print("\nSyntax error.\n");
      return -1;
    }
    // A bad index does not stop the parsing of its item, so a syntax error in the same item is
    // reported first.
    if (badindex) {
      msg_print("\nError in parameter index.\n");
      return -2;
    }
    msg_print("\n");
    p = q - 1;
  }
  return 0;
}
