// Sweep inversion of a symmetric matrix with rank decision.
#include "numeric/sweep.h"

#include <cmath>
#include <cstddef>

#include "core/mach.h"
#include "core/mem.h"

// For the rows (4, 2) and (2, 3) the first pivot 4 leaves 0.25, -0.5 and 2 in the lower triangle;
// the second pivot 2 ends with 0.375, -0.25 and 0.5, the inverse.
int la_sweep(int n, double* a) {
  if (n <= 0) return 0;
  BookedVec<double> dv;
  if (!dv.resize(static_cast<std::size_t>(n) + 1)) return -1;
  double* d = dv.data();
  const std::ptrdiff_t ld = n;
  auto A = [&](int r, int c) -> double& { return a[(r - 1) * ld + (c - 1)]; };
  const double t = std::sqrt(mach_eps);
  for (int j = 1; j <= n; ++j) d[j] = A(j, j);
  int rank = n;
  for (int j = 1; j <= n; ++j) {
    double p = A(j, j);
    bool dep = !(t * d[j] < p);  // also catches a NaN pivot
    // The reciprocal is what would remain of the diagonal of k given the other swept pivots, j
    // included. If it falls below t times the original diagonal, j is dropped to protect the
    // earlier pivot.
    for (int k = 1; k < j && !dep; ++k) {
      double akk = A(k, k);
      if (akk == 0.0) continue;
      double ajk = A(j, k);
      if (1.0 / (ajk * ajk / p + akk) < t * d[k]) dep = true;
    }
    if (dep) {
      for (int l = 1; l <= j; ++l) A(j, l) = 0.0;
      for (int k = j + 1; k <= n; ++k) A(k, j) = 0.0;
      --rank;
      continue;
    }
    for (int k = 1; k < j; ++k) {
      double f = A(j, k) / p;
      for (int l = 1; l <= k; ++l) A(k, l) += A(j, l) * f;
    }
    for (int k = j + 1; k <= n; ++k) {
      double f = A(k, j) / p;
      for (int l = j + 1; l <= k; ++l) A(k, l) -= f * A(l, j);
      for (int l = 1; l < j; ++l) A(k, l) -= f * A(j, l);
    }
    // Row and column j are scaled only after the updates above, which need their unscaled values.
    for (int l = 1; l < j; ++l) A(j, l) /= p;
    for (int k = j + 1; k <= n; ++k) A(k, j) = -A(k, j) / p;
    A(j, j) = 1.0 / p;
  }
  for (int r = 2; r <= n; ++r)
    for (int c = 1; c < r; ++c) A(c, r) = A(r, c);
  return rank;
}
