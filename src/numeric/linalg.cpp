// Dense linear-algebra kernels: QR with pivoting, triangular solves and
// condition estimate, column-exchange update, norms and small helpers.
// The algorithms are column oriented: they walk a column of the row-major
// matrices with increment ld.
#include "numeric/linalg.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {
// Offset of element (r, c), counted from 1, in a matrix of row stride ld.
inline std::ptrdiff_t at(int r, int c, int ld) {
  // The cast comes before the product, so a large row offset is not computed in int. With ld = 5,
  // element (2, 3) is at offset 1 * 5 + 2 = 7.
  return static_cast<std::ptrdiff_t>(r - 1) * ld + (c - 1);
}
}  // namespace

double la_sign(double a, double b) { return b < 0 ? -std::fabs(a) : std::fabs(a); }

void la_zero(int n, double* x) {
  for (int i = 0; i < n; ++i) x[i] = 0.0;
}

void la_mzero(int n, int m, double* a, int ld) {
  for (int r = 1; r <= n; ++r)
    for (int k = 1; k <= m; ++k) a[at(r, k, ld)] = 0.0;
}

void la_madd(int n, int m, const double* x, const double* y, double* z) {
  std::ptrdiff_t nm = static_cast<std::ptrdiff_t>(n) * m;
  for (std::ptrdiff_t k = 0; k < nm; ++k) z[k] = x[k] + y[k];
}

double la_norm(int n, const double* x) {
  if (n <= 0) return 0.0;
  return std::sqrt(cblas_ddot(n, x, 1, x, 1));
}

// Four phases: all zero so far, small elements scaled by their maximum,
// mid-range unscaled, large elements scaled by their maximum.
double la_nrm2(int n, const double* x, int incx) {
  if (n <= 0 || incx <= 0) return 0.0;
  // Elements up to cutlo or from hitest on are squared only after scaling. In between, each square
  // is below (cuthi / n)^2, so n of them sum to less than cuthi^2 / n, far inside the range of
  // double.
  const double cutlo = 8.232e-11, cuthi = 1.304e19;
  const double hitest = cuthi / n;
  double sum = 0.0, xmax = 0.0;
  int phase = 1;
  for (int i = 0; i < n; ++i) {
    double v = x[static_cast<std::ptrdiff_t>(i) * incx];
    double av = std::fabs(v);
    if (phase == 1) {
      if (av > cutlo) {
        phase = 3;
      } else {
        // Leading zeros leave xmax at 0, so an all-zero vector never leaves phase 1 and returns 0.
        if (v == 0.0) continue;
        xmax = av;
        sum = 1.0;
        phase = 2;
        continue;
      }
    } else if (phase == 2) {
      if (av > cutlo) {
        // In phase 2 sum is in units of xmax^2. It is converted back here, and v itself is then
        // added by the phase 3 code below.
        sum = sum * xmax * xmax;
        phase = 3;
      } else {
        if (av > xmax) {
          // A new maximum re-expresses the old sum in its units and counts itself as 1. For 3e-11
          // then 4e-11, sum becomes 1 + 9/16 = 1.5625 and the result is 4e-11 * 1.25 = 5e-11.
          sum = 1.0 + sum * (xmax / v) * (xmax / v);
          xmax = av;
        } else {
          sum += (v / xmax) * (v / xmax);
        }
        continue;
      }
    } else if (phase == 4) {
      if (av > xmax) {
        sum = 1.0 + sum * (xmax / v) * (xmax / v);
        xmax = av;
      } else {
        sum += (v / xmax) * (v / xmax);
      }
      continue;
    }
    // phase 3
    if (av >= hitest) {
      // Dividing twice by v avoids forming v * v, which could overflow.
      sum = (sum / v) / v;
      xmax = av;
      sum += 1.0;
      phase = 4;
    } else {
      sum += v * v;
    }
  }
  if (phase == 3) return std::sqrt(sum);
  return xmax * std::sqrt(sum);
}

// Each step l reflects column l so that its part below the diagonal vanishes, then applies the
// reflection to the columns on its right. R ends up in the upper triangle; the reflection vectors
// stay below the diagonal, with their leading elements in qraux, which is the layout dqrsl reads.
void dqrdc(double* x, int ld, int n, int p, double* qraux, int* jpvt, double* work, int job) {
  auto X = [&](int r, int c) -> double& { return x[at(r, c, ld)]; };
  // This empty range pl..pu stays in force when job is 0, so no norms are computed, no columns are
  // exchanged and jpvt is not touched.
  int pl = 1, pu = 0;
  if (job != 0) {
    for (int j = 1; j <= p; ++j) {
      bool swapj = jpvt[j - 1] > 0;
      bool negj = jpvt[j - 1] < 0;
      // From here on jpvt holds original column numbers. A minus sign marks a final column until
      // the backward pass below moves it to the end, and the mark travels with the column if an
      // initial one displaces it.
      jpvt[j - 1] = negj ? -j : j;
      if (swapj) {
        if (j != pl) cblas_dswap(n, &X(1, pl), ld, &X(1, j), ld);
        jpvt[j - 1] = jpvt[pl - 1];
        jpvt[pl - 1] = j;
        ++pl;
      }
    }
    pu = p;
    for (int j = p; j >= 1; --j) {
      if (jpvt[j - 1] < 0) {
        jpvt[j - 1] = -jpvt[j - 1];
        if (j != pu) {
          cblas_dswap(n, &X(1, pu), ld, &X(1, j), ld);
          std::swap(jpvt[pu - 1], jpvt[j - 1]);
        }
        --pu;
      }
    }
  }
  for (int j = pl; j <= pu; ++j) {
    qraux[j - 1] = la_nrm2(n, &X(1, j), ld);
    // For a free column qraux holds the running norm of its remaining rows, and work the norm when
    // it was last computed in full.
    work[j - 1] = qraux[j - 1];
  }
  int lup = std::min(n, p);
  for (int l = 1; l <= lup; ++l) {
    if (l >= pl && l < pu) {
      double maxnrm = 0.0;
      int maxj = l;
      for (int j = l; j <= pu; ++j)
        if (qraux[j - 1] > maxnrm) {
          maxnrm = qraux[j - 1];
          maxj = j;
        }
      if (maxj != l) {
        cblas_dswap(n, &X(1, l), ld, &X(1, maxj), ld);
        // Only slot maxj needs the old values of column l: qraux[l - 1] is reset just below and
        // work[l - 1] is not read again.
        qraux[maxj - 1] = qraux[l - 1];
        work[maxj - 1] = work[l - 1];
        std::swap(jpvt[maxj - 1], jpvt[l - 1]);
      }
    }
    // A zero here tells dqrsl that step l has no reflection, as for the last row or a column that
    // is already zero.
    qraux[l - 1] = 0.0;
    if (l == n) continue;
    double nrmxl = la_nrm2(n - l + 1, &X(l, l), ld);
    if (nrmxl == 0.0) continue;
    // Giving nrmxl the sign of the diagonal makes the scaled diagonal nonnegative, so adding 1
    // cannot cancel. Column (3, 4) has norm 5, scales to (0.6, 0.8), stores 1.6 as the leading
    // element and leaves -5 in R.
    if (X(l, l) != 0.0) nrmxl = la_sign(nrmxl, X(l, l));
    cblas_dscal(n - l + 1, 1.0 / nrmxl, &X(l, l), ld);
    X(l, l) = 1.0 + X(l, l);
    for (int j = l + 1; j <= p; ++j) {
      double t = -cblas_ddot(n - l + 1, &X(l, l), ld, &X(l, j), ld) / X(l, l);
      cblas_daxpy(n - l + 1, t, &X(l, l), ld, &X(l, j), ld);
      if (j < pl || j > pu || qraux[j - 1] == 0.0) continue;
      // Row l leaves the column, so its norm is reduced instead of recomputed: norm 5 with element
      // 3 gives the factor 1 - 0.36 = 0.64 and the new norm 5 * 0.8 = 4.
      double tt = 1.0 - (std::fabs(X(l, j)) / qraux[j - 1]) * (std::fabs(X(l, j)) / qraux[j - 1]);
      tt = std::max(tt, 0.0);
      t = tt;
      double ratio = qraux[j - 1] / work[j - 1];
      tt = 1.0 + 0.05 * tt * ratio * ratio;
      // When the reduced norm is so small against work that the term vanishes beside 1,
      // cancellation has spoiled it, and the norm is computed afresh.
      if (tt != 1.0) {
        qraux[j - 1] = qraux[j - 1] * std::sqrt(t);
      } else {
        qraux[j - 1] = la_nrm2(n - l, &X(l + 1, j), ld);
        work[j - 1] = qraux[j - 1];
      }
    }
    qraux[l - 1] = X(l, l);
    X(l, l) = -nrmxl;
  }
}

namespace {
// Applies Householder transformation j of dqrdc to v(j..n).
inline void qr_apply(double* x, int ld, int n, int j, const double* qraux, double* v) {
  // The diagonal slot holds R, so the leading element of the vector is swapped in for the product
  // and R is put back afterwards. x is therefore written during the call, and concurrent calls
  // must not share it.
  double& d = x[at(j, j, ld)];
  double temp = d;
  d = qraux[j - 1];
  double t = -cblas_ddot(n - j + 1, &d, ld, v + (j - 1), 1) / d;
  cblas_daxpy(n - j + 1, t, &d, ld, v + (j - 1), 1);
  d = temp;
}
}  // namespace

void dqrsl(double* x, int ld, int n, int k, const double* qraux, const double* y, double* qy,
           double* qty, double* b, double* rsd, double* xb, int job, int* info) {
  auto X = [&](int r, int c) -> double& { return x[at(r, c, ld)]; };
  *info = 0;
  bool cqy = job / 10000 != 0;
  // Any nonzero digit below 10000 turns this on, because b, rsd and xb are all built from Q'y. Job
  // 110 thus needs a valid qty as well as b and rsd.
  bool cqty = job % 10000 != 0;
  bool cb = (job % 1000) / 100 != 0;
  bool cr = (job % 100) / 10 != 0;
  bool cxb = job % 10 != 0;
  int ju = std::min(k, n - 1);
  if (ju == 0) {
    if (cqy) qy[0] = y[0];
    if (cqty) qty[0] = y[0];
    if (cxb) xb[0] = y[0];
    if (cb) {
      if (X(1, 1) != 0.0)
        b[0] = y[0] / X(1, 1);
      else
        *info = 1;
    }
    if (cr) rsd[0] = 0.0;
    return;
  }
  if (cqy && qy != y) cblas_dcopy(n, y, 1, qy, 1);
  if (cqty && qty != y) cblas_dcopy(n, y, 1, qty, 1);
  // Q is the product of the reflections 1..ju, so Qy applies them from last to first and Q'y from
  // first to last.
  if (cqy)
    for (int j = ju; j >= 1; --j)
      if (qraux[j - 1] != 0.0) qr_apply(x, ld, n, j, qraux, qy);
  if (cqty)
    for (int j = 1; j <= ju; ++j)
      if (qraux[j - 1] != 0.0) qr_apply(x, ld, n, j, qraux, qty);
  // The first k elements of Q'y give b and the fitted part xb; the remaining n - k give the
  // residual. Each part is padded with zeros and multiplied by Q further down.
  if (cb) cblas_dcopy(k, qty, 1, b, 1);
  if (cxb) cblas_dcopy(k, qty, 1, xb, 1);
  if (cr && k < n) cblas_dcopy(n - k, qty + k, 1, rsd + k, 1);
  if (cxb)
    for (int i = k + 1; i <= n; ++i) xb[i - 1] = 0.0;
  if (cr)
    for (int i = 1; i <= k; ++i) rsd[i - 1] = 0.0;
  if (cb) {
    for (int j = k; j >= 1; --j) {
      if (X(j, j) == 0.0) {
        *info = j;
        // Elements j..1 of b are left unsolved here; rsd and xb do not depend on b and are still
        // completed.
        break;
      }
      b[j - 1] /= X(j, j);
      if (j > 1) cblas_daxpy(j - 1, -b[j - 1], &X(1, j), ld, b, 1);
    }
  }
  if (cr || cxb) {
    for (int j = ju; j >= 1; --j) {
      if (qraux[j - 1] == 0.0) continue;
      if (cr) qr_apply(x, ld, n, j, qraux, rsd);
      if (cxb) qr_apply(x, ld, n, j, qraux, xb);
    }
  }
}

void dtrsl(const double* t, int ld, int n, double* b, int job, int* info) {
  auto T = [&](int r, int c) { return t[at(r, c, ld)]; };
  for (*info = 1; *info <= n; ++*info)
    if (T(*info, *info) == 0.0) return;
  *info = 0;
  if (n <= 0) return;
  int kase = 1;
  // The case is 1 + units + 2 * tens, each digit counted as 0 or 1: job 10 gives case 3 and job 11
  // case 4.
  if (job % 10 != 0) kase = 2;
  if ((job % 100) / 10 != 0) kase += 2;
  switch (kase) {
    case 1:  // lower, T x = b
      b[0] /= T(1, 1);
      for (int j = 2; j <= n; ++j) {
        cblas_daxpy(n - j + 1, -b[j - 2], &t[at(j, j - 1, ld)], ld, b + (j - 1), 1);
        b[j - 1] /= T(j, j);
      }
      break;
    case 2:  // upper, T x = b
      b[n - 1] /= T(n, n);
      for (int j = n - 1; j >= 1; --j) {
        cblas_daxpy(j, -b[j], &t[at(1, j + 1, ld)], ld, b, 1);
        b[j - 1] /= T(j, j);
      }
      break;
    case 3:  // lower, T' x = b
      b[n - 1] /= T(n, n);
      for (int j = n - 1; j >= 1; --j) {
        b[j - 1] -= cblas_ddot(n - j, &t[at(j + 1, j, ld)], ld, b + j, 1);
        b[j - 1] /= T(j, j);
      }
      break;
    default:  // upper, T' x = b
      b[0] /= T(1, 1);
      for (int j = 2; j <= n; ++j) {
        b[j - 1] -= cblas_ddot(j - 1, &t[at(1, j, ld)], ld, b, 1);
        b[j - 1] /= T(j, j);
      }
      break;
  }
}

void dtrco(const double* t, int ld, int n, double* rcond, double* z, int job) {
  auto T = [&](int r, int c) { return t[at(r, c, ld)]; };
  bool lower = job == 0;
  double tnorm = 0.0;
  for (int j = 1; j <= n; ++j) {
    // Column j of a lower triangle has n + 1 - j elements starting at the diagonal; in an upper
    // one it has j elements starting at row 1.
    int l = lower ? n + 1 - j : j;
    int i1 = lower ? j : 1;
    tnorm = std::max(tnorm, cblas_dasum(l, &t[at(i1, j, ld)], ld));
  }
  // Solve T' y = e, choosing the signs of e to make y large.
  double ek = 1.0;
  for (int j = 0; j < n; ++j) z[j] = 0.0;
  for (int kk = 1; kk <= n; ++kk) {
    int k = lower ? n + 1 - kk : kk;
    if (z[k - 1] != 0.0) ek = la_sign(ek, -z[k - 1]);
    // Scaling z and ek together keeps the quotient by the diagonal at magnitude 1 or less, so the
    // solution cannot blow up.
    if (std::fabs(ek - z[k - 1]) > std::fabs(T(k, k))) {
      double s = std::fabs(T(k, k)) / std::fabs(ek - z[k - 1]);
      cblas_dscal(n, s, z, 1);
      ek *= s;
    }
    double wk = ek - z[k - 1];
    double wkm = -ek - z[k - 1];
    double s = std::fabs(wk);
    double sm = std::fabs(wkm);
    if (T(k, k) != 0.0) {
      wk /= T(k, k);
      wkm /= T(k, k);
    } else {
      wk = 1.0;
      wkm = 1.0;
    }
    if (kk != n) {
      int j1 = lower ? 1 : k + 1;
      int j2 = lower ? k - 1 : n;
      for (int j = j1; j <= j2; ++j) {
        // Both signs of ek are tried: sm and s sum the sizes the remaining elements would reach
        // with wkm and wk. z is advanced with wk, and the difference w corrects it if wkm wins.
        sm += std::fabs(z[j - 1] + wkm * T(k, j));
        z[j - 1] += wk * T(k, j);
        s += std::fabs(z[j - 1]);
      }
      if (s < sm) {
        double w = wkm - wk;
        wk = wkm;
        for (int j = j1; j <= j2; ++j) z[j - 1] += w * T(k, j);
      }
    }
    z[k - 1] = wk;
  }
  if (n <= 0) {
    *rcond = 0.0;
    return;
  }
  double s = 1.0 / cblas_dasum(n, z, 1);
  cblas_dscal(n, s, z, 1);
  double ynorm = 1.0;
  // Solve T z = y.
  for (int kk = 1; kk <= n; ++kk) {
    int k = lower ? kk : n + 1 - kk;
    if (std::fabs(z[k - 1]) > std::fabs(T(k, k))) {
      // A zero diagonal makes sc 0, which clears z and ynorm, so rcond comes out 0. Setting z[k -
      // 1] to 1 below then keeps z nonzero as the null vector.
      double sc = std::fabs(T(k, k)) / std::fabs(z[k - 1]);
      cblas_dscal(n, sc, z, 1);
      ynorm *= sc;
    }
    if (T(k, k) != 0.0)
      z[k - 1] /= T(k, k);
    else
      z[k - 1] = 1.0;
    int i1 = lower ? k + 1 : 1;
    if (kk < n) cblas_daxpy(n - kk, -z[k - 1], &t[at(i1, k, ld)], ld, z + (i1 - 1), 1);
  }
  s = 1.0 / cblas_dasum(n, z, 1);
  cblas_dscal(n, s, z, 1);
  ynorm *= s;
  *rcond = tnorm != 0.0 ? ynorm / tnorm : 0.0;
}

void dchex(double* r, int ld, int p, int k, int l, double* z, int ldz, int nz, double* cs,
           double* sn, int job) {
  auto R = [&](int i, int j) -> double& { return r[at(i, j, ld)]; };
  auto Z = [&](int i, int j) -> double& { return z[at(i, j, ldz)]; };
  int lmk = l - k;
  if (lmk <= 0 || (job != 1 && job != 2)) return;
  double* c = cs - 1;  // 1-based views
  double* s = sn - 1;
  if (job == 1) {
    // Right circular shift: reorder the columns.
    for (int i = 1; i <= l; ++i) s[i] = R(l - i + 1, l);
    // Going downwards lets each column move right before it is overwritten. Column l was saved in
    // reverse in sn, so s[1] is its diagonal element.
    for (int j = l - 1; j >= k; --j) {
      for (int i = 1; i <= j; ++i) R(i, j + 1) = R(i, j);
      R(j + 1, j + 1) = 0.0;
    }
    for (int i = 1; i <= k - 1; ++i) R(i, k) = s[l - i + 1];
    // Rotations that remove the spike, from the bottom up.
    double t = s[1];
    for (int i = 1; i <= lmk; ++i) {
      // Rotation i acts on rows l - i and l - i + 1. Its sine goes into s[i], a slot whose saved
      // element has already been used. For k = 1 and l = 3 the row pairs are (2, 3), then (1, 2).
      cblas_drotg(&s[i + 1], &t, &c[i], &s[i]);
      t = s[i + 1];
    }
    R(k, k) = t;
    for (int j = k + 1; j <= p; ++j) {
      // After the shift column j < l ends at row j - 1, so the first rotation that matters joins
      // rows j - 1 and j and fills the diagonal.
      int il = std::max(1, l - j + 1);
      for (int ii = il; ii <= lmk; ++ii) {
        int i = l - ii;
        double tt = c[ii] * R(i, j) + s[ii] * R(i + 1, j);
        R(i + 1, j) = c[ii] * R(i + 1, j) - s[ii] * R(i, j);
        R(i, j) = tt;
      }
    }
    for (int j = 1; j <= nz; ++j)
      for (int ii = 1; ii <= lmk; ++ii) {
        int i = l - ii;
        double tt = c[ii] * Z(i, j) + s[ii] * Z(i + 1, j);
        Z(i + 1, j) = c[ii] * Z(i + 1, j) - s[ii] * Z(i, j);
        Z(i, j) = tt;
      }
    return;
  }
  // Left circular shift: reorder the columns.
  for (int i = 1; i <= k; ++i) s[lmk + i] = R(i, k);
  for (int j = k; j <= l - 1; ++j) {
    for (int i = 1; i <= j; ++i) R(i, j) = R(i, j + 1);
    // The old diagonal element lands below the diagonal, so it is kept in s[1..l-k] rather than in
    // r. The saved column k sits above it, in s[l-k+1..l].
    s[j - k + 1] = R(j + 1, j + 1);
  }
  for (int i = 1; i <= k; ++i) R(i, l) = s[lmk + i];
  for (int i = k + 1; i <= l; ++i) R(i, l) = 0.0;
  // Reduction from the top down.
  for (int j = k; j <= p; ++j) {
    if (j != k) {
      // Column j first receives the rotations made by earlier columns; only then can its own be
      // formed from the updated diagonal.
      int iu = std::min(j - 1, l - 1);
      for (int i = k; i <= iu; ++i) {
        int ii = i - k + 1;
        double tt = c[ii] * R(i, j) + s[ii] * R(i + 1, j);
        R(i + 1, j) = c[ii] * R(i + 1, j) - s[ii] * R(i, j);
        R(i, j) = tt;
      }
    }
    if (j < l) {
      int jj = j - k + 1;
      // The copy is needed because drotg overwrites this argument while also storing the sine in
      // s[jj].
      double tt = s[jj];
      cblas_drotg(&R(j, j), &tt, &c[jj], &s[jj]);
    }
  }
  for (int j = 1; j <= nz; ++j)
    for (int i = k; i <= l - 1; ++i) {
      int ii = i - k + 1;
      double tt = c[ii] * Z(i, j) + s[ii] * Z(i + 1, j);
      Z(i + 1, j) = c[ii] * Z(i + 1, j) - s[ii] * Z(i, j);
      Z(i, j) = tt;
    }
}
