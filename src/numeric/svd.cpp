// Singular value decomposition (Householder bidiagonalisation, implicitly
// shifted QR on the bidiagonal form) and the generalised inverse built on it.
#include "numeric/svd.h"

#include <cmath>
#include <cstdint>

#include "core/mach.h"
#include "core/mem.h"

namespace {
using i64 = std::int64_t;
}

// The copy of a in u is reduced to bidiagonal form with the Householder vectors left in u itself:
// the left ones in its columns from the diagonal down, the right ones in its rows beyond the
// diagonal. They are then expanded into v and u, and the QR sweeps rotate the columns of both
// while q converges.
int la_svd(int m, int n, const double* a, double* q, double* u, double* v, int job) {
  if (m < n) return -2;
  if (n < 1) return 0;
  const bool withu = (job == 1 || job == 3), withv = (job == 2 || job == 3);
#define U(i, j) u[static_cast<i64>((i) - 1) * n + (j)]
#define V(i, j) v[static_cast<i64>((i) - 1) * n + (j)]
  const i64 mn = static_cast<i64>(m) * n;
  for (int i = 1; i <= n; ++i) q[i] = 0;
  for (i64 k = 1; k <= mn; ++k)
    if (!std::isfinite(a[k])) return 1;
  BookedVec<double> ev;
  if (!ev.resize(static_cast<std::size_t>(n) + 1)) return -1;
  double* e = ev.data();
  for (i64 k = 1; k <= mn; ++k) u[k] = a[k];

  // Householder reduction to bidiagonal form: q diagonal, e superdiagonal.
  const double tol = mach_safemin / mach_eps;
  double c, f, g = 0, h, s, x = 0, y, z;
  int l = 1;
  for (int i = 1; i <= n; ++i) {
    // g still holds the superdiagonal element of the previous pass, so e[1] becomes 0, which the
    // splitting test relies on. The entries of e beyond i are scratch at this point.
    e[i] = g;
    s = 0;
    l = i + 1;
    for (int j = i; j <= m; ++j) s += U(j, i) * U(j, i);
    if (s < tol) {
      g = 0;
    } else {
      f = U(i, i);
      // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. For the
      // column (3, 4): s = 25, g = -5, h = -40, and the stored vector is (8, 4); applying it gives
      // (-5, 0).
      g = (f < 0) ? std::sqrt(s) : -std::sqrt(s);
      h = f * g - s;
      U(i, i) = f - g;
      for (int j = l; j <= n; ++j) {
        s = 0;
        for (int k = i; k <= m; ++k) s += U(k, i) * U(k, j);
        f = s / h;
        for (int k = i; k <= m; ++k) U(k, j) += f * U(k, i);
      }
    }
    q[i] = g;
    // In the last pass the sum is empty, so s is 0 and the branch that touches column n + 1 is not
    // entered.
    s = 0;
    for (int j = l; j <= n; ++j) s += U(i, j) * U(i, j);
    if (s < tol) {
      g = 0;
    } else {
      f = U(i, i + 1);
      g = (f < 0) ? std::sqrt(s) : -std::sqrt(s);
      h = f * g - s;
      U(i, i + 1) = f - g;
      for (int j = l; j <= n; ++j) e[j] = U(i, j) / h;
      for (int j = l; j <= m; ++j) {
        s = 0;
        for (int k = l; k <= n; ++k) s += U(j, k) * U(i, k);
        for (int k = l; k <= n; ++k) U(j, k) += s * e[k];
      }
    }
    y = std::fabs(q[i]) + std::fabs(e[i]);
    if (y > x) x = y;
  }

  // Accumulate the right-hand transformations.
  if (withv) {
    // This must run before the left-hand pass, which clears the row parts of u holding the
    // right-hand vectors. The first pass meets g = 0 and l = n + 1 from the reduction, so it just
    // sets V(n, n) to 1.
    for (int i = n; i >= 1; --i) {
      if (g != 0) {
        h = U(i, i + 1) * g;
        for (int j = l; j <= n; ++j) V(j, i) = U(i, j) / h;
        for (int j = l; j <= n; ++j) {
          s = 0;
          for (int k = l; k <= n; ++k) s += U(i, k) * V(k, j);
          for (int k = l; k <= n; ++k) V(k, j) += s * V(k, i);
        }
      }
      for (int j = l; j <= n; ++j) V(i, j) = V(j, i) = 0;
      V(i, i) = 1;
      g = e[i];
      l = i;
    }
  }
  // Accumulate the left-hand transformations.
  if (withu) {
    for (int i = n; i >= 1; --i) {
      l = i + 1;
      g = q[i];
      for (int j = l; j <= n; ++j) U(i, j) = 0;
      if (g != 0) {
        // U(i, i) holds f - g, so this product equals the h of the reduction, which was not kept:
        // 8 * -5 = -40 for the column (3, 4).
        h = U(i, i) * g;
        for (int j = l; j <= n; ++j) {
          s = 0;
          for (int k = l; k <= m; ++k) s += U(k, i) * U(k, j);
          f = s / h;
          for (int k = i; k <= m; ++k) U(k, j) += f * U(k, i);
        }
        for (int j = i; j <= m; ++j) U(j, i) /= g;
      } else {
        for (int j = i; j <= m; ++j) U(j, i) = 0;
      }
      U(i, i) += 1;
    }
  }

  // Diagonalise the bidiagonal form.
  const double eps = 2 * mach_eps * x;
  if (!std::isfinite(eps)) return 1;  // overflow in the reduction
  for (int k = n; k >= 1; --k) {
    int its = 0;
    for (;;) {
      // test for splitting; e[1] is 0, so l stops at 1 at the latest
      bool cancel = false;
      // Searches upward for the start l of the block ending at k. A negligible e[l] splits the
      // matrix there; a negligible q[l - 1] does so only after e[l] has been rotated away.
      for (l = k; l > 1; --l) {
        if (std::fabs(e[l]) <= eps) break;
        if (std::fabs(q[l - 1]) <= eps) {
          cancel = true;
          break;
        }
      }
      if (cancel) {  // cancellation of e[l]
        c = 0;
        s = 1;
        int l1 = l - 1;
        for (int i = l; i <= k; ++i) {
          f = s * e[i];
          e[i] = c * e[i];
          if (std::fabs(f) <= eps) break;
          g = q[i];
          h = q[i] = std::hypot(f, g);
          c = g / h;
          s = -f / h;
          if (withu)
            for (int j = 1; j <= m; ++j) {
              y = U(j, l1);
              z = U(j, i);
              U(j, l1) = y * c + z * s;
              U(j, i) = -y * s + z * c;
            }
        }
      }
      // Read only now, because the cancellation may have changed q[k].
      z = q[k];
      if (l == k) break;  // converged
      if (its == 30) return 1;
      ++its;
      // shift from the bottom 2x2 minor
      x = q[l];
      y = q[k - 1];
      g = e[k - 1];
      h = e[k];
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
      g = std::hypot(f, 1.0);
      f = ((x - z) * (x + z) + h * (y / (f < 0 ? f - g : f + g) - h)) / x;
      // QR sweep
      c = s = 1;
      for (int i = l + 1; i <= k; ++i) {
        g = e[i];
        y = q[i];
        h = s * g;
        g = c * g;
        e[i - 1] = z = std::hypot(f, h);
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = -x * s + g * c;
        h = y * s;
        y = y * c;
        if (withv)
          for (int j = 1; j <= n; ++j) {
            x = V(j, i - 1);
            z = V(j, i);
            V(j, i - 1) = x * c + z * s;
            V(j, i) = -x * s + z * c;
          }
        q[i - 1] = z = std::hypot(f, h);
        if (z != 0) {  // any rotation will do when z is 0 (rank deficiency)
          c = f / z;
          s = h / z;
        }
        // f and x must be formed before the update of u, which reuses y and z as scratch; both
        // carry over to the next pass.
        f = c * g + s * y;
        x = -s * g + c * y;
        if (withu)
          for (int j = 1; j <= m; ++j) {
            y = U(j, i - 1);
            z = U(j, i);
            U(j, i - 1) = y * c + z * s;
            U(j, i) = -y * s + z * c;
          }
      }
      // The first pass of the sweep wrote its hypot into e[l]; the block boundary has to be 0
      // again.
      e[l] = 0;
      e[k] = f;
      q[k] = x;
    }
    // Negating the column of v along with the value leaves the product u diag(q) v' unchanged.
    if (z < 0) {  // make the singular value nonnegative
      q[k] = -z;
      if (withv)
        for (int j = 1; j <= n; ++j) V(j, k) = -V(j, k);
    }
  }
#undef U
#undef V
  return 0;
}

// Forms v diag(1/q) u' from the factors, which lie in their own arrays, so a can be overwritten;
// its row stride changes from n to m.
int la_ginv(int m, int n, double* a) {
  if (m < n) return -2;
  if (n < 1) return 0;
  BookedVec<double> qv, uv, vv;
  if (!qv.resize(static_cast<std::size_t>(n) + 1) ||
      !uv.resize(static_cast<std::size_t>(static_cast<i64>(m) * n + 1)) ||
      !vv.resize(static_cast<std::size_t>(static_cast<i64>(n) * n + 1)))
    return -1;
  double *q = qv.data(), *u = uv.data(), *v = vv.data();
  int rc = la_svd(m, n, a, q, u, v, 3);
  if (rc == -1) return -1;
  if (rc != 0) return -3;
  double qmax = 0;
  for (int l = 1; l <= n; ++l)
    if (q[l] > qmax) qmax = q[l];
  // Singular values at the rounding level of the largest one are zero.
  const double cut = qmax * static_cast<double>(m > n ? m : n) * mach_eps;
  // For a zero matrix cut is 0 and the strict comparison still excludes the zero values: the rank
  // is 0, the result is zero and nothing is divided by 0.
  int rank = 0;
  for (int l = 1; l <= n; ++l)
    if (q[l] > cut) ++rank;
  for (int j = 1; j <= n; ++j) {
    const double* vj = v + static_cast<i64>(j - 1) * n;
    for (int k = 1; k <= m; ++k) {
      const double* uk = u + static_cast<i64>(k - 1) * n;
      double sum = 0;
      for (int l = 1; l <= n; ++l)
        if (q[l] > cut) sum += vj[l] * uk[l] / q[l];
      a[static_cast<i64>(j - 1) * m + k] = sum;
    }
  }
  return rank;
}
