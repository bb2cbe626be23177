// Cholesky kernels (see chol.h).
#include "numeric/chol.h"
#include <cblas.h>
#include <cmath>
#include "core/mach.h"

// Element (r, c), counted from 1, of a row-major matrix with row stride ld.
#define A(r, c) a[(static_cast<long>(r) - 1) * ld + ((c) - 1)]

int la_pchol(int n, double* a) {
  // The pivot test is relative to the largest diagonal element, so that a
  // positive definite matrix of small scale is not refused.
  double dmax = 0.0;
  for (int i = 1; i <= n; i++) {
    double v = a[static_cast<long>(i) * (i + 1) / 2];
    if (v > dmax) dmax = v;
  }
  const double tol = mach_sqrteps * dmax;
  for (int i = 1; i <= n; i++) {
    double* ri = a + static_cast<long>(i) * (i - 1) / 2;  // ri[k] = element (i, k)
    for (int j = 1; j < i; j++) {
      const double* rj = a + static_cast<long>(j) * (j - 1) / 2;
      double s = ri[j] - cblas_ddot(j - 1, ri + 1, 1, rj + 1, 1);
      ri[j] = s / rj[j];
    }
    double d = ri[i] - cblas_ddot(i - 1, ri + 1, 1, ri + 1, 1);
    if (!(d >= tol) || !(d > 0.0)) return i;  // also catches a NaN pivot
    ri[i] = std::sqrt(d);
  }
  return 0;
}

int dpofa(double* a, int ld, int n) {
  for (int j = 1; j <= n; j++) {
    double s = 0.0;
    for (int k = 1; k < j; k++) {
      double t = A(k, j) - cblas_ddot(k - 1, &A(1, k), ld, &A(1, j), ld);
      if (A(k, k) == 0.0) return -1;
      t /= A(k, k);
      A(k, j) = t;
      s += t * t;
    }
    s = A(j, j) - s;
    if (!(s > 0.0)) return j;  // a NaN leading minor fails as well
    A(j, j) = std::sqrt(s);
  }
  return 0;
}

int dpodi(double* a, int ld, int n, double* det, int job) {
  if (job / 10 != 0) {
    det[0] = 1.0;
    det[1] = 0.0;
    for (int i = 1; i <= n; i++) {
      det[0] = A(i, i) * A(i, i) * det[0];
      if (det[0] == 0.0) break;
      while (det[0] < 1.0) {
        det[0] *= 10.0;
        det[1] -= 1.0;
      }
      while (det[0] >= 10.0) {
        det[0] /= 10.0;
        det[1] += 1.0;
      }
    }
  }
  if (job % 10 == 0) return 0;
  // R^-1 in place.
  for (int k = 1; k <= n; k++) {
    if (A(k, k) == 0.0) return -1;
    A(k, k) = 1.0 / A(k, k);
    double t = -A(k, k);
    cblas_dscal(k - 1, t, &A(1, k), ld);
    for (int j = k + 1; j <= n; j++) {
      t = A(k, j);
      A(k, j) = 0.0;
      cblas_daxpy(k, t, &A(1, k), ld, &A(1, j), ld);
    }
  }
  // R^-1 R^-T, upper triangle.
  for (int j = 1; j <= n; j++) {
    for (int k = 1; k < j; k++) {
      double t = A(k, j);
      cblas_daxpy(k, t, &A(1, j), ld, &A(1, k), ld);
    }
    cblas_dscal(j, A(j, j), &A(1, j), ld);
  }
  return 0;
}
