// Constrained linear least squares: the equalities are eliminated by
// Householder transformations from the right (lsei), the unconstrained
// part is solved with pseudorank (lsi, through hfti) and the inequalities
// become a least distance problem (lpdp) solved as a nonnegative least
// squares problem (wnnls).
#include "numeric/lsei.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "numeric/hfti.h"
#include "numeric/linalg.h"
#include "numeric/wnnls.h"

namespace {

using idx = std::ptrdiff_t;

struct Mat {
  double* p;
  int ld;
  double& operator()(int r, int c) const { return p[static_cast<idx>(r - 1) * ld + (c - 1)]; }
  double* row(int r) const { return &(*this)(r, 1); }
};

// Carries the symmetric matrix M, held in the lower triangle of rows and
// columns 1..n of a, through the Householder transformation I + u u'/b
// from both sides (u zero outside its support; b = up * u(p)).
void sym_house(Mat a, int n, const double* u, double b, double* w) {
  if (b >= 0.0) return;
  double beta = 1.0 / b;
  auto M = [&](int r, int c) { return r >= c ? a(r, c) : a(c, r); };
  for (int r = 1; r <= n; ++r) {
    double s = 0.0;
    for (int c = 1; c <= n; ++c)
      if (u[c] != 0.0) s += M(r, c) * u[c];
    w[r] = beta * s;
  }
  double gam = 0.0;
  for (int r = 1; r <= n; ++r) gam += u[r] * w[r];
  gam *= 0.5 * beta;
  for (int r = 1; r <= n; ++r) w[r] += gam * u[r];
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= r; ++c) a(r, c) += u[r] * w[c] + w[r] * u[c];
}

}  // namespace

int lpdp(double* ap, int ld, int m, int nw, int nz, double* x, double* wnorm) {
  const int n = nw + nz;
  const int np1 = n + 1;
  const double fac = 0.1;
  Mat A{ap, ld};
  if (m <= 0) {
    for (int j = 0; j < n; ++j) x[j] = 0.0;
    *wnorm = 0.0;
    return 0;
  }
  double* xs = x - 1;
  for (int i = 1; i <= m; ++i) {
    double sc = la_nrm2(n, A.row(i), 1);
    if (sc != 0.0) cblas_dscal(np1, 1.0 / sc, A.row(i), 1);
  }
  double ynorm = la_nrm2(m, &A(1, np1), ld);
  if (ynorm != 0.0) cblas_dscal(m, 1.0 / ynorm, &A(1, np1), ld);
  for (int j = nw + 1; j <= n; ++j) {
    double sc = la_nrm2(m, &A(1, j), ld);
    if (sc != 0.0) sc = 1.0 / sc;
    cblas_dscal(m, sc, &A(1, j), ld);
    xs[j] = sc;
  }
  BookedVec<double> wsv, uv;
  const std::size_t wsize =
      static_cast<std::size_t>(m + 1) * static_cast<std::size_t>(n + 1) + 1;
  if (!wsv.resize(wsize) || !uv.resize(static_cast<std::size_t>(m) + 1)) return -4;
  Mat E{wsv.data(), m + 1};
  double* u = uv.data();
  double rnorm = 0.0;
  if (nw > 0) {
    // Rows: the columns of H (equality rows), the columns of G, then y;
    // right-hand side (0, ..., 0, 1).
    for (int r = 1; r <= nz; ++r) {
      for (int c = 1; c <= m; ++c) E(r, c) = A(c, nw + r);
      E(r, m + 1) = 0.0;
    }
    for (int r = 1; r <= nw; ++r) {
      for (int c = 1; c <= m; ++c) E(nz + r, c) = A(c, r);
      E(nz + r, m + 1) = 0.0;
    }
    for (int c = 1; c <= m; ++c) E(np1, c) = A(c, np1);
    E(np1, m + 1) = 1.0;
    int code = wnnls(E.p, m + 1, nz, np1 - nz, m, 0, u, &rnorm);
    if (code != 0) return code;
    double sc = 1.0 - cblas_ddot(m, &A(1, np1), ld, u, 1);
    if (1.0 + fac * std::fabs(sc) == 1.0 || rnorm <= 0.0) return -2;
    sc = 1.0 / sc;
    for (int j = 1; j <= nw; ++j) xs[j] = sc * cblas_ddot(m, &A(1, j), ld, u, 1);
    const double tau = std::sqrt(mach_eps);
    for (int i = 1; i <= m; ++i) {
      double gx = cblas_ddot(nw, A.row(i), 1, x, 1);
      double size = std::fabs(A(i, np1));
      for (int j = 1; j <= nw; ++j) size += std::fabs(A(i, j) * xs[j]);
      A(i, np1) -= gx;
      // What G x leaves of y only by rounding is met already.
      if (A(i, np1) > 0.0 && A(i, np1) <= tau * size) A(i, np1) = 0.0;
    }
  }
  if (nz > 0) {
    for (int r = 1; r <= nz; ++r) {
      for (int c = 1; c <= m; ++c) E(r, c) = A(c, nw + r);
      E(r, m + 1) = 0.0;
    }
    for (int c = 1; c <= m; ++c) E(nz + 1, c) = A(c, np1);
    E(nz + 1, m + 1) = 1.0;
    int code = wnnls(E.p, m + 1, 0, nz + 1, m, 0, u, &rnorm);
    if (code != 0) return code;
    double sc = 1.0 - cblas_ddot(m, &A(1, np1), ld, u, 1);
    if (1.0 + fac * std::fabs(sc) == 1.0 || rnorm <= 0.0) return -2;
    sc = 1.0 / sc;
    for (int j = 1; j <= nz; ++j) {
      int l = nw + j;
      xs[l] = sc * cblas_ddot(m, &A(1, l), ld, u, 1) * xs[l];
    }
  }
  cblas_dscal(n, ynorm, x, 1);
  *wnorm = la_nrm2(nw, x, 1);
  return 0;
}

int lsi(double* wp, int ld, int ma, int mg, int n, double* x, double* rnorm, int* krank,
        int cov) {
  *rnorm = 0.0;
  *krank = 0;
  if (n <= 0 || ma + mg <= 0) return 0;
  Mat W{wp, ld};
  const int np1 = n + 1;
  const int m = ma + mg;
  const std::size_t mx = static_cast<std::size_t>(std::max(m, n));
  BookedVec<int> ipv;
  BookedVec<double> wkv;
  if (!ipv.resize(static_cast<std::size_t>(n) + 1) ||
      !wkv.resize(static_cast<std::size_t>(n) + 3 * mx + 3))
    return -4;
  int* ip = ipv.data() + 1;  // ip[0] is ip(1)
  double* ws = wkv.data();   // ws[0..]: the unconstrained solution
  double* h = ws + (mx + 1);
  double* g = h + (mx + 1);
  double* tail = g + (mx + 1);  // n doubles
  const double tau = std::sqrt(mach_eps);
  double anorm = 0.0;
  for (int j = 1; j <= n; ++j) anorm = std::max(anorm, cblas_dasum(ma, &W(1, j), ld));
  const double tol = tau * anorm;
  for (int i = 0; i < n; ++i) ws[i] = 0.0;
  for (int i = 1; i <= ma; ++i) ws[i - 1] = W(i, np1);
  double rn = 0.0;
  int kr = hfti(ma, n, ld, 1, wp, ws, &rn, 1, h, g, ip, tol);
  *krank = kr;
  double fac = kr < ma ? rn * rn / (ma - kr) : 1.0;
  const int minman = std::min(ma, n);
  if (mg > 0) {
    if (minman > 0) {
      for (int i = ma + 1; i <= m; ++i) W(i, np1) -= cblas_ddot(n, W.row(i), 1, ws, 1);
      for (int i = 1; i <= minman; ++i)
        if (ip[i - 1] != i) cblas_dswap(mg, &W(ma + 1, i), ld, &W(ma + 1, ip[i - 1]), ld);
      if (kr > 0 && kr < n) {
        for (int i = kr; i >= 1; --i)
          h12(2, i, kr + 1, n, W.row(i), 1, &g[i - 1], W.row(ma + 1), 1, ld, mg);
        // Components along the unestimable directions that are only
        // rounding residue must not be taken for real: scaled to unit
        // length they would let the constraint be met by arbitrarily large
        // steps that change nothing.
        for (int i = ma + 1; i <= m; ++i) {
          double sn = cblas_ddot(kr, W.row(i), 1, W.row(i), 1);
          double rn = cblas_ddot(n - kr, &W(i, kr + 1), 1, &W(i, kr + 1), 1);
          if (rn <= sn * tau * tau)
            for (int c = kr + 1; c <= n; ++c) W(i, c) = 0.0;
        }
      }
      for (int i = ma + 1; i <= m; ++i)
        for (int j = 1; j <= kr; ++j) {
          double s = 0.0;
          for (int l = 1; l < j; ++l) s += W(l, j) * W(i, l);
          W(i, j) = (W(i, j) - s) / W(j, j);
        }
    }
    double xnorm = 0.0;
    int code = lpdp(W.row(ma + 1), ld, mg, kr, n - kr, x, &xnorm);
    if (code != 0) return code;
    for (int i = kr; i >= 1; --i) {
      double s = 0.0;
      for (int k = i + 1; k <= kr; ++k) s += W(i, k) * x[k - 1];
      x[i - 1] = (x[i - 1] - s) / W(i, i);
    }
    if (kr < n)
      for (int i = 1; i <= kr; ++i) h12(2, i, kr + 1, n, W.row(i), 1, &g[i - 1], x, 1, 1, 1);
    for (int i = minman; i >= 1; --i) std::swap(x[i - 1], x[ip[i - 1] - 1]);
    for (int i = 0; i < n; ++i) x[i] += ws[i];
    *rnorm = std::sqrt(rn * rn + xnorm * xnorm);
  } else {
    for (int i = 0; i < n; ++i) x[i] = ws[i];
    *rnorm = rn;
  }
  if (!cov) return 0;
  if (kr <= 0) {
    // No estimable direction: the covariance is zero.
    la_mzero(n, n, wp, ld);
    return 0;
  }
  // fac * P K diag(R^-1 R^-T, 0) K' P' from the decomposition of hfti.
  double* dg = ws;  // the diagonal of R, kept for the right transformations
  for (int j = 1; j <= kr; ++j) dg[j] = W(j, j);
  for (int j = 1; j <= kr; ++j) W(j, j) = 1.0 / W(j, j);
  for (int i = 1; i < kr; ++i)
    for (int j = i + 1; j <= kr; ++j) {
      double s = 0.0;
      for (int l = i; l < j; ++l) s += W(i, l) * W(l, j);
      W(i, j) = -s * W(j, j);
    }
  for (int i = 1; i <= kr; ++i)
    for (int j = i; j <= kr; ++j) {
      double s = 0.0;
      for (int l = j; l <= kr; ++l) s += W(i, l) * W(j, l);
      W(i, j) = s;
    }
  for (int r = 2; r <= kr; ++r)
    for (int c = 1; c < r; ++c) W(r, c) = W(c, r);
  if (kr < n) {
    for (int r = kr + 1; r <= n; ++r)
      for (int c = 1; c <= r; ++c) W(r, c) = 0.0;
    double* u = h;         // u[1..n]; the left transformations are done with
    double* wv = tail - 1;  // wv[1..n]
    for (int i = 1; i <= kr; ++i) {
      // Householder vector: up at the pivot, then the stored elements.
      if (dg[i] == 0.0) continue;
      for (int r = 1; r <= n; ++r) u[r] = 0.0;
      u[i] = g[i - 1];
      for (int c = kr + 1; c <= n; ++c) u[c] = W(i, c);
      sym_house(W, n, u, g[i - 1] * dg[i], wv);
    }
  }
  for (int r = 2; r <= n; ++r)
    for (int c = 1; c < r; ++c) W(c, r) = W(r, c);
  for (int i = minman; i >= 1; --i) {
    int k = ip[i - 1];
    if (k == i) continue;
    cblas_dswap(n, W.row(i), 1, W.row(k), 1);
    cblas_dswap(n, &W(1, i), ld, &W(1, k), ld);
  }
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c) W(r, c) *= fac;
  return 0;
}

int lsei(double* wp, int me, int ma, int mg, int n, double* x, int cov, double* rnorme,
         double* rnorml, int* lsirank, int* kranke) {
  *rnorme = 0.0;
  *rnorml = 0.0;
  *lsirank = 0;
  *kranke = 0;
  const int m = me + ma + mg;
  if (cov && m < n) fatal(43);
  if (n <= 0 || m <= 0) return 0;
  const int np1 = n + 1;
  Mat W{wp, np1};
  const int mn = std::min(me, n);
  BookedVec<double> wkv;
  std::size_t wsize = static_cast<std::size_t>(n) + 2 * static_cast<std::size_t>(mn) + 2;
  if (cov) wsize += 2 * static_cast<std::size_t>(n) + 2;
  if (!wkv.resize(wsize)) return -4;
  double* up = wkv.data();     // up[1..mn]: the right transformations
  double* dg = up + mn;        // dg[1..mn]: their pivot elements
  double* sc = dg + mn + 1;    // sc[1..n]: the column scale factors
  const double tau = std::sqrt(mach_eps);

  for (int j = 1; j <= n; ++j) {
    double s = cblas_ddot(m, &W(1, j), np1, &W(1, j), np1);
    double f = s > 0.0 ? 1.0 / std::sqrt(s) : 1.0;
    cblas_dscal(m, f, &W(1, j), np1);
    sc[j] = f;
  }
  double enorm = 0.0;
  for (int j = 1; j <= n; ++j) enorm = std::max(enorm, cblas_dasum(me, &W(1, j), np1));
  double fnorm = cblas_dasum(me, &W(1, np1), np1);

  int kr = mn;
  for (int i = 1; i <= mn; ++i) {
    double snmax = 0.0, rnmax = 0.0;
    int imax = i;
    for (int k = i; k <= me; ++k) {
      double sn = cblas_ddot(n - i + 1, &W(k, i), 1, &W(k, i), 1);
      double rn = cblas_ddot(i - 1, W.row(k), 1, W.row(k), 1);
      if (rn == 0.0 && sn > snmax) {
        snmax = sn;
        imax = k;
      } else if (k == i || sn * rnmax > rn * snmax) {
        snmax = sn;
        rnmax = rn;
        imax = k;
      }
    }
    if (imax != i) cblas_dswap(np1, W.row(i), 1, W.row(imax), 1);
    if (!(snmax > rnmax * tau * tau)) {
      kr = i - 1;
      break;
    }
    h12(1, i, i + 1, n, W.row(i), 1, &up[i], W.row(i + 1), 1, np1, m - i);
  }
  *kranke = kr;
  for (int i = 1; i <= kr; ++i) dg[i] = W(i, i);
  if (kr < me) {
    double upl = 0.0;
    for (int k = kr; k >= 1; --k) {
      h12(1, k, kr + 1, me, &W(1, k), np1, &upl, wp, np1, 1, k - 1);
      h12(2, k, kr + 1, me, &W(1, k), np1, &upl, &W(1, np1), np1, 1, 1);
    }
  }
  for (int i = 1; i <= kr; ++i)
    x[i - 1] = (W(i, np1) - cblas_ddot(i - 1, W.row(i), 1, x, 1)) / W(i, i);
  const double xsum = cblas_dasum(kr, x, 1);
  for (int i = me + 1; i <= m; ++i) {
    W(i, np1) -= cblas_ddot(kr, W.row(i), 1, x, 1);
    double sn = cblas_ddot(kr, W.row(i), 1, W.row(i), 1);
    double rn = cblas_ddot(n - kr, &W(i, kr + 1), 1, &W(i, kr + 1), 1);
    if (rn <= sn * tau * tau && kr < n) {
      for (int c = kr + 1; c <= n; ++c) W(i, c) = 0.0;
      // An inequality row that the equalities determine completely: a
      // positive remainder within rounding of its size is no violation.
      if (i > me + ma) {
        double size = cblas_dasum(kr, W.row(i), 1) * xsum + std::fabs(W(i, np1));
        if (W(i, np1) > 0.0 && W(i, np1) <= tau * size) W(i, np1) = 0.0;
      }
    }
  }
  *rnorme = la_nrm2(me - kr, &W(kr + 1, np1), np1);
  if (kr < me)
    for (int i = me + 1; i <= m; ++i)
      cblas_dcopy(np1, W.row(i), 1, W.row(kr + 1 + (i - me - 1)), 1);

  int result = lsi(&W(kr + 1, kr + 1), np1, ma, mg, n - kr, x + kr, rnorml, lsirank, cov);
  if (result != 0) return result;
  // With no freedom left the least-squares rows still have their residual.
  if (kr == n) *rnorml = la_nrm2(ma, &W(kr + 1, np1), np1);

  if (me > 0) {
    double xnrme = cblas_dasum(kr, &W(1, np1), np1);
    if (*rnorme > tau * (enorm * xnrme + fnorm)) result = -1;
    if (kr == n && mg > 0) {
      double xnorm = cblas_dasum(n, x, 1);
      for (int i = ma + kr + 1; i <= ma + kr + mg; ++i) {
        double size = cblas_dasum(n, W.row(i), 1) * xnorm + std::fabs(W(i, np1));
        if (W(i, np1) > tau * size) {
          result = result == -1 ? -3 : -2;
          break;
        }
      }
    }
  }
  for (int i = 1; i <= kr; ++i) W(i, i) = dg[i];
  for (int i = kr; i >= 1; --i) h12(2, i, i + 1, n, W.row(i), 1, &up[i], x, 1, 1, 1);

  if (cov) {
    // K diag(0, C) K' with C the covariance of the reduced problem in rows
    // and columns kr+1..n; K the right transformations of the equalities.
    double* u = sc + n + 1;  // u[1..n]
    double* wv = u + n;      // wv[1..n]
    int j0 = std::min(kr, n - 1);
    if (kr >= n) W(n, n) = 0.0;
    for (int r = j0 + 1; r <= n; ++r)
      for (int c = 1; c <= j0; ++c) W(r, c) = 0.0;
    for (int j = j0; j >= 1; --j) {
      // Row and column j join the block; the block is rows/cols j..n.
      // Householder vector: up at the pivot, then the stored elements.
      double piv = W(j, j);
      for (int r = 1; r <= n; ++r) u[r] = 0.0;
      u[j] = up[j];
      for (int c = j + 1; c <= n; ++c) u[c] = W(j, c);
      for (int c = j; c <= n; ++c) W(j, c) = 0.0;
      for (int r = j; r <= n; ++r) W(r, j) = 0.0;
      if (piv == 0.0) continue;
      // The block is symmetric and complete in rows/cols j..n: update its
      // lower triangle, then mirror it.
      Mat blk{&W(j, j), np1};
      sym_house(blk, n - j + 1, u + (j - 1), up[j] * piv, wv);
      for (int r = 1; r <= n - j + 1; ++r)
        for (int c = r + 1; c <= n - j + 1; ++c) blk(r, c) = blk(c, r);
    }
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c) W(r, c) *= sc[r] * sc[c];
  }
  if (result == 0 || result == -1)
    for (int j = 1; j <= n; ++j) x[j - 1] *= sc[j];
  return result;
}
