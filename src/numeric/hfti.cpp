// Householder least squares with pseudorank (hfti) and the Householder
// transformation (h12).
#include "numeric/hfti.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {
using idx = std::ptrdiff_t;
constexpr int kBlock = 64;  // vectors handled per pass in the row-wise path
}  // namespace

// Mode 1 puts the norm of the pivot and U(l1..m), negated when the pivot is positive, into U(p)
// and the old pivot minus that value into up; U(l1..m) stays as the rest of the Householder
// vector. For (3,4) this gives U(p) = -5 and up = 8. Mode 2 needs u and up as mode 1 left them.
void h12(int mode, int p, int l1, int m, double* u, int iue, double* up, double* c, int ice,
         int icv, int ncv) {
  // An empty range means no transformation, and up keeps its old value; hfti gets here when j
  // reaches the last row.
  if (p < 1 || p >= l1 || l1 > m) return;
  auto U = [&](int i) -> double& { return u[static_cast<idx>(i - 1) * iue]; };
  double cl = std::fabs(U(p));
  if (mode != 2) {
    for (int j = l1; j <= m; ++j) cl = std::max(std::fabs(U(j)), cl);
    if (cl <= 0.0) return;
    // Scaling by the largest magnitude keeps the squares from overflowing or underflowing.
    double clinv = 1.0 / cl;
    double sm = (U(p) * clinv) * (U(p) * clinv);
    for (int j = l1; j <= m; ++j) sm += (U(j) * clinv) * (U(j) * clinv);
    cl *= std::sqrt(sm);
    if (U(p) > 0.0) cl = -cl;
    *up = U(p) - cl;
    U(p) = cl;
  } else if (cl <= 0.0) {
    return;
  }
  if (ncv <= 0) return;
  // For (3,4) b is 8 * -5 = -40. Applied to the vector (3,4) itself, the multiplier is (3*8 + 4*4)
  // / -40 = -1, which yields (-5,0). A zero b would be divided by below.
  double b = *up * U(p);
  if (b >= 0.0) return;
  b = 1.0 / b;
  const int len = m - l1 + 1;
  const double* ul = &U(l1);
  if (icv == 1 && ice != 1) {
    // The vectors are adjacent columns of a row-major matrix: form their
    // inner products row by row, a block of vectors at a time.
    double s[kBlock];
    for (int j0 = 0; j0 < ncv; j0 += kBlock) {
      int nbk = std::min(kBlock, ncv - j0);
      double* cp = c + static_cast<idx>(p - 1) * ice + j0;
      double* c1 = cp + static_cast<idx>(l1 - p) * ice;
      for (int j = 0; j < nbk; ++j) s[j] = cp[j] * *up;
      for (int i = 0; i < len; ++i) {
        const double ui = ul[static_cast<idx>(i) * iue];
        const double* row = c1 + static_cast<idx>(i) * ice;
        for (int j = 0; j < nbk; ++j) s[j] += row[j] * ui;
      }
      bool any = false;
      for (int j = 0; j < nbk; ++j) {
        s[j] *= b;
        if (s[j] != 0.0) any = true;
        cp[j] += s[j] * *up;
      }
      if (!any) continue;
      for (int i = 0; i < len; ++i) {
        const double ui = ul[static_cast<idx>(i) * iue];
        double* row = c1 + static_cast<idx>(i) * ice;
        for (int j = 0; j < nbk; ++j) row[j] += s[j] * ui;
      }
    }
    return;
  }
  for (int j = 1; j <= ncv; ++j) {
    double* cp = c + static_cast<idx>(p - 1) * ice + static_cast<idx>(j - 1) * icv;
    double* c1 = cp + static_cast<idx>(l1 - p) * ice;
    double sm = *cp * *up + cblas_ddot(len, c1, ice, ul, iue);
    if (sm == 0.0) continue;
    sm *= b;
    *cp += sm * *up;
    cblas_daxpy(len, sm, ul, iue, c1, ice);
  }
}

// Reduces A to R with column interchanges, takes the pseudorank k from the diagonal, then solves
// each right-hand side. During the reduction h[l-1] holds the squared norm of the rest of column
// l; once column j is reduced, h[j-1] holds its Householder scalar instead.
int hfti(int m, int n, int mda, int nb, double* a, double* b, double* rnorm, int mode, double* h,
         double* g, int* ip, double tau) {
  auto A = [&](int r, int c) -> double& { return a[static_cast<idx>(r - 1) * mda + (c - 1)]; };
  auto B = [&](int r, int c) -> double& { return b[static_cast<idx>(r - 1) * nb + (c - 1)]; };
  const double factor = 0.001;
  int ldiag = std::min(m, n);
  if (ldiag < 1) return 0;
  double hmax = 0.0;
  for (int j = 1; j <= ldiag; ++j) {
    int lmax = j;
    bool recompute = j == 1;
    if (j > 1) {
      for (int l = j; l <= n; ++l) {
        double v = A(j - 1, l);
        // Row j-1 is finished, so its square is subtracted from the norm rather than summing the
        // column again.
        h[l - 1] -= v * v;
        if (h[l - 1] > h[lmax - 1]) lmax = l;
      }
      // Repeated subtraction loses digits. The norms are summed afresh once a thousandth of the
      // largest no longer changes hmax: with hmax = 1, a norm of 1e-14 triggers this and 1e-10
      // does not.
      recompute = !((hmax + factor * h[lmax - 1]) - hmax > 0.0);
    }
    if (recompute) {
      for (int l = j; l <= n; ++l) h[l - 1] = 0.0;
      for (int i = j; i <= m; ++i) {
        const double* row = &A(i, 1);
        for (int l = j; l <= n; ++l) h[l - 1] += row[l - 1] * row[l - 1];
      }
      lmax = j;
      for (int l = j; l <= n; ++l)
        if (h[l - 1] > h[lmax - 1]) lmax = l;
      hmax = h[lmax - 1];
    }
    ip[j - 1] = lmax;
    if (lmax != j) {
      cblas_dswap(m, &A(1, j), mda, &A(1, lmax), mda);
      // h[j-1] need not be saved, since h12 is about to reuse that element.
      h[lmax - 1] = h[j - 1];
    }
    h12(1, j, j + 1, m, &A(1, j), mda, &h[j - 1], &A(1, j + 1), mda, 1, n - j);
    if (mode != 0) h12(2, j, j + 1, m, &A(1, j), mda, &h[j - 1], b, nb, 1, nb);
  }
  int k = ldiag;
  for (int j = 1; j <= ldiag; ++j)
    if (std::fabs(A(j, j)) <= tau) {
      k = j - 1;
      break;
    }
  if (mode == 0) return k;
  for (int jb = 1; jb <= nb; ++jb) {
    double t = 0.0;
    // The rows of the transformed B below k cannot be matched by any x, so their norm is the
    // residual norm; it must be taken before those rows are overwritten.
    for (int i = k + 1; i <= m; ++i) t += B(i, jb) * B(i, jb);
    rnorm[jb - 1] = std::sqrt(t);
  }
  if (k == 0) {
    for (int jb = 1; jb <= nb; ++jb)
      for (int i = 1; i <= n; ++i) B(i, jb) = 0.0;
    return 0;
  }
  // At reduced rank, columns k+1..n of the first k rows are zeroed from the right, bottom row
  // first, which leaves a k x k triangle to solve.
  if (k < n)
    for (int i = k; i >= 1; --i) h12(1, i, k + 1, n, &A(i, 1), 1, &g[i - 1], a, 1, mda, i - 1);
  for (int jb = 1; jb <= nb; ++jb) {
    for (int i = k; i >= 1; --i) {
      double sm = 0.0;
      for (int j = i + 1; j <= k; ++j) sm += A(i, j) * B(j, jb);
      B(i, jb) = (B(i, jb) - sm) / A(i, i);
    }
    if (k < n) {
      for (int j = k + 1; j <= n; ++j) B(j, jb) = 0.0;
      // The row transformations were built from k down to 1, so the solution takes them in the
      // opposite order, from 1 to k.
      for (int i = 1; i <= k; ++i) h12(2, i, k + 1, n, &A(i, 1), 1, &g[i - 1], &B(1, jb), nb, 1, 1);
    }
    // Interchanges are undone last to first, because later ones acted on columns already moved.
    for (int j = ldiag; j >= 1; --j) {
      int l = ip[j - 1];
      if (l != j) std::swap(B(l, jb), B(j, jb));
    }
  }
  if (mode == 2 && k == n) {
    // (A'A)^-1 = R^-1 R^-T, then the column interchanges undone.
    for (int j = 1; j <= n; ++j) A(j, j) = 1.0 / A(j, j);
    // Inverts R in place: row j left of kk is already inverted while the rows below still hold R.
    // For R = (2 1; 0 4) the off-diagonal becomes -(0.5*1)*0.25 = -0.125.
    for (int j = 1; j < n; ++j)
      for (int kk = j + 1; kk <= n; ++kk) {
        double sm = 0.0;
        for (int l = j; l < kk; ++l) sm += A(j, l) * A(l, kk);
        A(j, kk) = -sm * A(kk, kk);
      }
    // Each sum reads columns l and beyond, so the elements overwritten earlier in row kk are not
    // needed again.
    for (int kk = 1; kk <= n; ++kk)
      for (int l = kk; l <= n; ++l) {
        double sm = 0.0;
        for (int i = l; i <= n; ++i) sm += A(kk, i) * A(l, i);
        A(kk, l) = sm;
      }
    for (int r = 2; r <= n; ++r)
      for (int c = 1; c < r; ++c) A(r, c) = A(c, r);
    for (int i = ldiag; i >= 1; --i) {
      int l = ip[i - 1];
      if (l == i) continue;
      cblas_dswap(n, &A(i, 1), 1, &A(l, 1), 1);
      cblas_dswap(n, &A(1, i), mda, &A(1, l), mda);
    }
  }
  return k;
}
