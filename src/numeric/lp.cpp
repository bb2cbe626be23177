// Mixed primal and dual simplex method on a dense tableau (lp_simplex).
#include "numeric/lp.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/mem.h"

namespace {

constexpr double kInf = 1e100;     // initial ratio and best value
constexpr double kNoRatio = 1e102;  // marks a column or row without a valid ratio
// Consecutive degenerate pivots after which Bland's rule takes over.
constexpr int kBlandRun = 50;

// LpTableau: the state of one call.
struct LpTableau {
  int n = 0, nv = 0, a = 0, w = 0;
  double tol = 0.0;
  BookedVec<double> t;         // (n+1) x w, 1-based
  BookedVec<int> basis;        // basis[r], r = 2..n+1: recorded basic column (-1: dropped)
  BookedVec<int> cand_col, cand_row;
  int ncol = 0, nrow = 0;
  BookedVec<double> col_ratio, row_ratio;  // best ratio per column / row
  BookedVec<int> col_row, row_col;         // its row / column
  int prow = 0, pcol = 0;
  double pval = kInf;
  int drow = 0, dcol = 0;
  double dval = -kInf;

  double& T(int r, int c) { return t[static_cast<std::size_t>(r - 1) * w + c]; }
  // The column basic in row r: the recorded one, else the row's slack.
  int basic(int r) { return basis[r] > 0 ? basis[r] : (r - 1 <= n - a ? nv + (r - 1) : 0); }
};

LpTableau lp;

int lp_pivot(int r, int s) {
  if (r == 0 || s == 0) return LP_NOPIVOT;
  const int w = lp.w;
  double* pr = &lp.T(r, 1) - 1;
  const double p = pr[s];
  for (int j = 1; j <= w; ++j) pr[j] /= p;
  for (int q = 1; q <= lp.n + 1; ++q) {
    if (q == r) continue;
    double* rq = &lp.T(q, 1) - 1;
    const double f = rq[s];
    if (f == 0.0) continue;
    for (int j = 1; j <= w; ++j) rq[j] -= f * pr[j];
    rq[s] = 0.0;
  }
  lp.basis[r] = s;
  return 0;
}

// Equality phase: brings one column into each equality row.
int lp_equal(int a) {
  const int n = lp.n, nv = lp.nv, w = lp.w;
  const double tol = lp.tol;
  const int first = n - a + 2;
  for (int r = first; r <= n + 1; ++r)
    if (lp.T(r, w) < 0.0)
      for (int j = 1; j <= w; ++j) lp.T(r, j) = -lp.T(r, j);
  for (int it = 0; it < a; ++it) {
    bool negonly = false;
    for (int j = 1; j <= nv; ++j)
      if (lp.T(1, j) < -tol) negonly = true;
    int bestcol = 0, bestrow = 0;
    for (int pass = 0; pass < 2 && bestcol == 0; ++pass) {
      const bool only = pass == 0 && negonly;
      if (pass == 1 && !negonly) break;
      double best = 0.0;
      for (int s = 1; s <= nv; ++s) {
        if (only && !(lp.T(1, s) < -tol)) continue;
        double ratio = kInf;
        int row = 0;
        for (int r = first; r <= n + 1; ++r) {
          if (lp.basis[r] != 0 || !(lp.T(r, s) > tol)) continue;
          double q = lp.T(r, w) / lp.T(r, s);
          if (q < ratio) {
            ratio = q;
            row = r;
          }
        }
        if (row == 0) continue;
        double v = ratio * lp.T(1, s);
        if (bestcol == 0 || v < best) {
          best = v;
          bestcol = s;
          bestrow = row;
        }
      }
    }
    if (bestcol == 0) {
      // An equality row that the earlier pivots reduced to 0 = 0 repeats
      // another one: it is dropped (marked -1, so that no phase pivots on
      // it).  One that reads 0 = c with c not 0 cannot be met.
      int zero = 0;
      for (int r = first; r <= n + 1 && zero == 0; ++r) {
        if (lp.basis[r] != 0) continue;
        bool empty = true;
        for (int j = 1; j < w && empty; ++j) empty = std::fabs(lp.T(r, j)) <= tol;
        if (empty && std::fabs(lp.T(r, w)) <= tol) zero = r;
      }
      if (zero == 0) return LP_NOPIVOT;
      lp.basis[zero] = -1;
      continue;
    }
    lp_pivot(bestrow, bestcol);
  }
  return 0;
}

// Primal choice over the candidate columns.
void lp_colpiv() {
  const int n = lp.n, w = lp.w;
  const double tol = lp.tol;
  lp.pval = kInf;
  lp.prow = lp.pcol = 0;
  for (int k = 0; k < lp.ncol; ++k) {
    const int s = lp.cand_col[k];
    double ratio = kInf;
    int row = 0;
    for (int r = 2; r <= n + 1; ++r) {
      if (!(lp.T(r, s) > tol) || !(lp.T(r, w) >= -tol)) continue;
      double q = lp.T(r, w) / lp.T(r, s);
      if (q < ratio) {
        ratio = q;
        row = r;
      }
    }
    lp.col_ratio[s] = row ? ratio : kNoRatio;
    lp.col_row[s] = row;
    double v = row ? ratio * lp.T(1, s) : kNoRatio;
    if (v < lp.pval) {
      lp.pval = v;
      lp.pcol = s;
      lp.prow = row;
    }
  }
}

// Dual choice over the candidate rows.
void lp_rowpiv() {
  const int w = lp.w;
  const double tol = lp.tol;
  lp.dval = -kInf;
  lp.drow = lp.dcol = 0;
  for (int k = 0; k < lp.nrow; ++k) {
    const int r = lp.cand_row[k];
    double ratio = -kInf;
    int col = 0;
    for (int j = 1; j <= w - 1; ++j) {
      if (!(lp.T(r, j) < -tol) || !(lp.T(1, j) >= -tol)) continue;
      double q = lp.T(1, j) / lp.T(r, j);
      if (q > ratio) {
        ratio = q;
        col = j;
      }
    }
    lp.row_ratio[r] = col ? ratio : -kNoRatio;
    lp.row_col[r] = col;
    double v = col ? ratio * lp.T(r, w) : -kNoRatio;
    if (v > lp.dval) {
      lp.dval = v;
      lp.drow = r;
      lp.dcol = col;
    }
  }
}

// Bland's rule, primal: the first improving column, the leaving row by the
// smallest ratio with ties to the smallest basic column.
void lp_blandcol() {
  const int n = lp.n, w = lp.w;
  const double tol = lp.tol;
  const int s = lp.cand_col[0];
  lp.pcol = s;
  lp.prow = 0;
  double ratio = kInf;
  for (int r = 2; r <= n + 1; ++r) {
    if (!(lp.T(r, s) > tol) || !(lp.T(r, w) >= -tol)) continue;
    double q = lp.T(r, w) / lp.T(r, s);
    if (q < ratio || (q == ratio && lp.prow && lp.basic(r) < lp.basic(lp.prow))) {
      ratio = q;
      lp.prow = r;
    }
  }
}

// Bland's rule, dual: the infeasible row with the smallest basic column,
// the entering column by the largest ratio (first column on ties).
void lp_blandrow() {
  const int w = lp.w;
  const double tol = lp.tol;
  int r = lp.cand_row[0];
  for (int k = 1; k < lp.nrow; ++k)
    if (lp.basic(lp.cand_row[k]) < lp.basic(r)) r = lp.cand_row[k];
  lp.drow = r;
  lp.dcol = 0;
  double ratio = -kInf;
  for (int j = 1; j <= w - 1; ++j) {
    if (!(lp.T(r, j) < -tol) || !(lp.T(1, j) >= -tol)) continue;
    double q = lp.T(1, j) / lp.T(r, j);
    if (q > ratio) {
      ratio = q;
      lp.dcol = j;
    }
  }
}

bool has_positive(int s) {
  for (int r = 2; r <= lp.n + 1; ++r)
    if (lp.T(r, s) > 0.0) return true;
  return false;
}

bool has_negative(int r) {
  for (int j = 1; j <= lp.w - 1; ++j)
    if (lp.T(r, j) < 0.0) return true;
  return false;
}

int lp_run(double* x, double* dual, double* value) {
  const int n = lp.n, nv = lp.nv, w = lp.w;
  const double tol = lp.tol;
  if (lp.a > 0 && lp_equal(lp.a) != 0) return LP_NOPIVOT;
  // Each basis is visited at most once under Bland's rule; the bound only
  // stops runs that would otherwise cycle between the two methods.
  const std::int64_t maxit = 1000 + 100 * static_cast<std::int64_t>(n + 1 + w);
  int degenerate = 0;
  for (std::int64_t it = 0;; ++it) {
    lp.ncol = lp.nrow = 0;
    for (int j = 1; j <= w - 1; ++j)
      if (lp.T(1, j) < -tol) lp.cand_col[lp.ncol++] = j;
    for (int r = 2; r <= n + 1; ++r)
      if (lp.T(r, w) < -tol) lp.cand_row[lp.nrow++] = r;
    if (lp.ncol == 0 && lp.nrow == 0) {
      *value = lp.T(1, w);
      for (int j = 1; j <= nv; ++j) x[j] = 0.0;
      for (int r = 2; r <= n + 1; ++r)
        if (lp.basis[r] >= 1 && lp.basis[r] <= nv) x[lp.basis[r]] = lp.T(r, w);
      for (int k = 1; k <= n; ++k) dual[k] = k <= n - lp.a ? lp.T(1, nv + k) : 0.0;
      return LP_OK;
    }
    if (it >= maxit) return LP_NOPIVOT;
    const bool bland = degenerate >= kBlandRun;
    int r = 0, s = 0;
    if (lp.ncol == 0) {
      if (lp.nrow == 1 && !has_negative(lp.cand_row[0])) return LP_INFEAS;
      if (bland)
        lp_blandrow();
      else
        lp_rowpiv();
      r = lp.drow;
      s = lp.dcol;
    } else if (lp.nrow == 0) {
      if (lp.ncol == 1 && !has_positive(lp.cand_col[0])) return LP_UNBOUNDED;
      if (bland)
        lp_blandcol();
      else
        lp_colpiv();
      r = lp.prow;
      s = lp.pcol;
    } else {
      lp_colpiv();
      lp_rowpiv();
      if (lp.pval == kInf) {
        r = lp.drow;
        s = lp.dcol;
      } else if (lp.dval == -kInf) {
        r = lp.prow;
        s = lp.pcol;
      } else if (std::fabs(lp.pval) >= std::fabs(lp.dval)) {
        r = lp.prow;
        s = lp.pcol;
      } else {
        r = lp.drow;
        s = lp.dcol;
      }
    }
    const double before = lp.T(1, w);
    if (lp_pivot(r, s) != 0) return LP_NOPIVOT;
    const double after = lp.T(1, w);
    if (std::fabs(after - before) <= tol * (1.0 + std::fabs(before)))
      ++degenerate;
    else
      degenerate = 0;
  }
}

void lp_free() {
  lp.t.release();
  lp.basis.release();
  lp.cand_col.release();
  lp.cand_row.release();
  lp.col_ratio.release();
  lp.row_ratio.release();
  lp.col_row.release();
  lp.row_col.release();
}

}  // namespace

int lp_simplex(int n, int nv, int a, const double* input, double* x, double* dual, double* value,
               double tol) {
  if (n < 1 || nv < 1 || a < 0 || a > n || !(tol >= 0.0)) return LP_BADARG;
  lp.n = n;
  lp.nv = nv;
  lp.a = a;
  lp.w = nv + (n - a) + 1;
  lp.tol = tol;
  const std::size_t rows = static_cast<std::size_t>(n) + 2;
  const std::size_t cols = static_cast<std::size_t>(lp.w) + 1;
  const std::size_t cells = static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(lp.w) + 1;
  if (!lp.t.resize(cells) || !lp.basis.resize(rows) || !lp.cand_col.resize(cols) ||
      !lp.cand_row.resize(rows) || !lp.col_ratio.resize(cols) || !lp.row_ratio.resize(rows) ||
      !lp.col_row.resize(cols) || !lp.row_col.resize(rows)) {
    lp_free();
    return LP_NOMEM;
  }
  const int in = nv + 1;
  auto IN = [&](int r, int c) { return input[static_cast<std::size_t>(r - 1) * in + c]; };
  for (int j = 1; j <= nv; ++j) lp.T(1, j) = -IN(1, j);
  for (int r = 2; r <= n + 1; ++r) {
    for (int j = 1; j <= nv; ++j) lp.T(r, j) = IN(r, j);
    if (r - 1 <= n - a) lp.T(r, nv + (r - 1)) = 1.0;
    lp.T(r, lp.w) = IN(r, in);
  }
  int rc = lp_run(x, dual, value);
  lp_free();
  return rc;
}
