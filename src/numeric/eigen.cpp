// Eigenvalues and eigenvectors: eig_sym (tridiagonalisation and QL) and
// eig_gen (balancing, Hessenberg reduction, double-shift QR, balancing
// undone, vectors normalised).
#include "numeric/eigen.h"

#include <cmath>
#include <cstdint>

#include "core/mach.h"
#include "core/mem.h"

namespace {

using i64 = std::int64_t;

// The index is widened to 64 bits before the multiplication, so a large n does not overflow int.
// Element (1,1) is a[1] and a[0] belongs to no element; callers take &at(a, n, i, 0) as a row
// pointer whose entry k is element (i,k), which for row 1 points at that spare slot.
inline double& at(double* a, int n, int i, int j) {
  return a[static_cast<i64>(i - 1) * n + j];
}
inline double at(const double* a, int n, int i, int j) {
  return a[static_cast<i64>(i - 1) * n + j];
}

// In-place transpose of the n x n matrix (1-based, row by row).
void transpose(int n, double* z) {
  for (int i = 2; i <= n; ++i) {
    for (int j = 1; j < i; ++j) {
      double t = at(z, n, i, j);
      at(z, n, i, j) = at(z, n, j, i);
      at(z, n, j, i) = t;
    }
  }
}

void set_identity(int n, double* z) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) at(z, n, i, j) = (i == j) ? 1.0 : 0.0;
}

// Euclidean length of column j, scaled against overflow.
double col_norm(int n, const double* z, int j) {
  // The squared norm so far is scale*scale*ssq, with scale the largest magnitude met, so no large
  // element is squared directly. For (3, 4): scale 3 and ssq 1, then ssq = 1 + 9/16 = 1.5625 and
  // scale 4, giving 4 * 1.25 = 5. A zero column returns 0.
  double scale = 0, ssq = 1;
  for (int i = 1; i <= n; ++i) {
    double x = std::fabs(at(z, n, i, j));
    if (x == 0) continue;
    if (x > scale) {
      ssq = 1 + ssq * (scale / x) * (scale / x);
      scale = x;
    } else {
      ssq += (x / scale) * (x / scale);
    }
  }
  return scale * std::sqrt(ssq);
}

}  // namespace

// ---------------------------------------------------------------------------
// Symmetric eigenproblem

void eig_tridiag(int n, double* z, double* d, double* e, double* w) {
  const double tol = mach_safemin / mach_eps;
  // Rows are reduced from the last to the second by Householder reflections. Only the lower
  // triangle of z is read as input, because the upper part of column i is used to store the scaled
  // reflection vector. For i = 2 the sum g is empty, so no reflection is made.
  for (int i = n; i >= 2; --i) {
    int l = i - 2;
    double f = at(z, n, i, i - 1), g = 0;
    double* zi = &at(z, n, i, 0);
    for (int k = 1; k <= l; ++k) g += zi[k] * zi[k];
    double h = g + f * f;
    if (g <= tol) {
      // Too small for the reflection to be orthogonal: leave the row.
      e[i] = f;
      // A zero h, kept in d[i], tells the accumulation loop below that row i has no reflection to
      // apply.
      h = 0;
    } else {
      ++l;
      // The sign of g is opposite to that of f, so f - g cannot cancel. For the row (3, 4): f = 4,
      // h = 25, g = -5, h becomes 45 and the vector u is (3, 9), whose squared length 90 is 2h.
      g = e[i] = (f >= 0) ? -std::sqrt(h) : std::sqrt(h);
      h -= f * g;
      zi[i - 1] = f - g;
      f = 0;
      for (int j = 1; j <= l; ++j) {
        // u/h is saved above the diagonal in column i, while u itself stays in row i; the
        // accumulation needs both.
        at(z, n, j, i) = zi[j] / h;
        // element j of A u: row j of the lower triangle, then column j
        double* zj = &at(z, n, j, 0);
        g = 0;
        for (int k = 1; k <= j; ++k) g += zj[k] * zi[k];
        for (int k = j + 1; k <= l; ++k) g += at(z, n, k, j) * zi[k];
        // Entries of e below i are not final yet, so they serve as workspace for A u / h.
        // Meanwhile f gathers u'Au / h for the correction that follows.
        e[j] = g / h;
        f += g * at(z, n, j, i);
      }
      // With q = A u / h - hh u, the two-sided reflection becomes the symmetric update A - u q' -
      // q u', which needs the lower triangle alone.
      double hh = f / (h + h);
      for (int j = 1; j <= l; ++j) {
        f = zi[j];
        // Row j uses e[k] for k <= j only, and those entries have been corrected by the time they
        // are read, so one pass is enough.
        g = e[j] = e[j] - hh * f;
        double* zj = &at(z, n, j, 0);
        for (int k = 1; k <= j; ++k) zj[k] -= f * e[k] + g * zi[k];
      }
    }
    d[i] = h;
  }
  d[1] = 0;
  e[1] = 0;
  // Accumulate the transformations.  For row i the products
  // w(j) = sum_k z(i,k) z(k,j) are formed for all j first and then
  // subtracted, row by row, which keeps the memory access contiguous.
  for (int i = 1; i <= n; ++i) {
    // On entry to step i the leading l x l block holds the product of the earlier reflections, and
    // row and column i still hold u and u/h.
    int l = i - 1;
    if (d[i] != 0) {
      const double* zi = &at(z, n, i, 0);
      for (int j = 1; j <= l; ++j) w[j] = 0;
      for (int k = 1; k <= l; ++k) {
        double zik = zi[k];
        const double* zk = &at(z, n, k, 0);
        for (int j = 1; j <= l; ++j) w[j] += zik * zk[j];
      }
      for (int k = 1; k <= l; ++k) {
        double zki = at(z, n, k, i);
        double* zk = &at(z, n, k, 0);
        for (int j = 1; j <= l; ++j) zk[j] -= w[j] * zki;
      }
    }
    // Up to here d[i] was the reflection flag. The diagonal element of the tridiagonal matrix must
    // be taken before the 1 overwrites it; row and column i are then cleared to extend the product
    // by a unit row and column.
    d[i] = at(z, n, i, i);
    at(z, n, i, i) = 1;
    for (int j = 1; j <= l; ++j) at(z, n, i, j) = at(z, n, j, i) = 0;
  }
}

// QL iteration with implicit accumulation of the rotations in z, which must hold the
// transformation from eig_tridiag on entry. On success d holds the eigenvalues, unsorted, and
// column j of z the vector of d[j]; e is destroyed. Returns -1 when one eigenvalue needs more than
// 50 sweeps.
int eig_tql(int n, double* d, double* e, double* z) {
  // After the shift e[i] couples rows i and i + 1. The zero in e[n] makes every block end at n at
  // the latest.
  for (int i = 2; i <= n; ++i) e[i - 1] = e[i];
  e[n] = 0;
  // The rotations act on pairs of eigenvector columns; with the matrix
  // transposed those are contiguous rows.
  transpose(n, z);
  int rc = 0;
  double b = 0, f = 0;
  for (int l = 1; l <= n && rc == 0; ++l) {
    int its = 0;
    double h = mach_eps * (std::fabs(d[l]) + std::fabs(e[l]));
    // The threshold b never decreases, so it follows the largest local size of the matrix seen so
    // far.
    if (b < h) b = h;
    // first negligible subdiagonal element at or after l (e[n] = 0)
    int m = l;
    while (m < n && !(std::fabs(e[m]) <= b)) ++m;
    if (m > l) {
      do {
        // The loop is left by break rather than return, so that z is still transposed back on
        // failure.
        if (its == 50) {
          rc = -1;
          break;
        }
        ++its;
        // shift
        double g = d[l];
        // The shift h is an eigenvalue of the 2 x 2 block at l, with the sign chosen so that p and
        // r add up. For d = 2, 2 and e = 1: p = 0, r = 1, d[l] = 1 and h = 1, where the block has
        // the eigenvalues 1 and 3.
        double p = (d[l + 1] - g) / (2 * e[l]);
        double r = std::hypot(p, 1.0);
        d[l] = e[l] / (p < 0 ? p - r : p + r);
        h = g - d[l];
        // d[l] already equals g - h, so the subtraction starts at l + 1. The sum of all shifts is
        // kept in f and added back to each d[l] once it has converged.
        for (int i = l + 1; i <= n; ++i) d[i] -= h;
        f += h;
        // QL sweep
        p = d[m];
        double c = 1, s = 0;
        for (int i = m - 1; i >= l; --i) {
          g = c * e[i];
          h = c * p;
          // Dividing by the larger of the two magnitudes keeps the ratio at 1 or less, so its
          // square cannot overflow.
          if (std::fabs(p) >= std::fabs(e[i])) {
            c = e[i] / p;
            r = std::sqrt(c * c + 1);
            e[i + 1] = s * p * r;
            s = c / r;
            c = 1 / r;
          } else {
            c = p / e[i];
            r = std::sqrt(c * c + 1);
            e[i + 1] = s * e[i] * r;
            s = 1 / r;
            c = c / r;
          }
          p = c * d[i] - s * g;
          d[i + 1] = h + s * (c * g + s * d[i]);
          double* zi = &at(z, n, i, 0);
          double* zi1 = &at(z, n, i + 1, 0);
          // The same rotation is applied to eigenvectors i and i + 1, which are rows while z is
          // transposed.
          for (int k = 1; k <= n; ++k) {
            double t = zi1[k];
            zi1[k] = s * zi[k] + c * t;
            zi[k] = c * zi[k] - s * t;
          }
        }
        e[l] = s * p;
        d[l] = c * p;
      } while (std::fabs(e[l]) > b);
    }
    if (rc == 0) d[l] += f;
  }
  transpose(n, z);
  return rc;
}

// Eigenvalues of a symmetric matrix in ascending order, with unit vectors in the matching columns
// of z, which is overwritten. Only the lower triangle of z is checked and used. Returns 0, -1 for
// non-finite values or no convergence, -2 when the work arrays cannot be allocated.
int eig_sym(int n, double* d, double* z) {
  if (n < 1) return 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j)
      if (!std::isfinite(at(z, n, i, j))) return -1;
  BookedVec<double> e, w;
  if (!e.resize(static_cast<std::size_t>(n) + 1) || !w.resize(static_cast<std::size_t>(n) + 1))
    return -2;
  eig_tridiag(n, z, d, e.data(), w.data());
  int rc = eig_tql(n, d, e.data(), z);
  if (rc != 0) return rc;
  for (int i = 1; i <= n; ++i)
    if (!std::isfinite(d[i])) return -1;  // overflow inside the reduction
  // Sort ascending by selection of the smallest remaining value.
  for (int i = 1; i < n; ++i) {
    int k = i;
    double p = d[i];
    for (int j = i + 1; j <= n; ++j)
      if (d[j] < p) {
        k = j;
        p = d[j];
      }
    if (k != i) {
      d[k] = d[i];
      d[i] = p;
      // The vector columns are exchanged along with the values, so column i stays paired with
      // d[i].
      for (int j = 1; j <= n; ++j) {
        double t = at(z, n, j, i);
        at(z, n, j, i) = at(z, n, j, k);
        at(z, n, j, k) = t;
      }
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// General eigenproblem

void eig_balance(int n, double* a, int* low, int* high, double* scale) {
  // Balancing has two parts: permutations that isolate eigenvalues outside rows k..l, then a
  // diagonal scaling inside them. On return scale holds exchange partners outside low..high and
  // scaling factors inside, the layout eig_balback expects.
  const double radix = 10, b2 = radix * radix;
  int k = 1, l = n;
  // Exchange row and column j with row and column m (record j in scale(m)).
  auto exchange = [&](int j, int m) {
    scale[m] = j;
    if (j == m) return;
    // Rows below l are already zero in both columns, and columns left of k are zero in both rows,
    // so the two loops can stop short of the full matrix.
    for (int i = 1; i <= l; ++i) {
      double f = at(a, n, i, j);
      at(a, n, i, j) = at(a, n, i, m);
      at(a, n, i, m) = f;
    }
    for (int i = k; i <= n; ++i) {
      double f = at(a, n, j, i);
      at(a, n, j, i) = at(a, n, m, i);
      at(a, n, m, i) = f;
    }
  };
  // Rows isolating an eigenvalue go to the bottom.
  bool found = true;
  while (found) {
    found = false;
    for (int j = l; j >= 1; --j) {
      bool iso = true;
      // Row j qualifies when its off-diagonal elements in columns 1..l are all zero; its diagonal
      // element is then an eigenvalue.
      for (int i = 1; i <= l && iso; ++i)
        if (i != j && at(a, n, j, i) != 0) iso = false;
      if (!iso) continue;
      exchange(j, l);
      // The whole matrix has been permuted to triangular form, so there is nothing left to scale.
      if (l == 1) {
        *low = k;
        *high = l;
        return;
      }
      --l;
      found = true;
      // The search starts again with the smaller l, since removing a column can isolate a row that
      // failed before.
      break;
    }
  }
  // Columns isolating an eigenvalue go to the left.
  found = true;
  while (found && k < l) {
    found = false;
    for (int j = k; j <= l; ++j) {
      bool iso = true;
      for (int i = k; i <= l && iso; ++i)
        if (i != j && at(a, n, i, j) != 0) iso = false;
      if (!iso) continue;
      exchange(j, k);
      ++k;
      found = true;
      break;
    }
  }
  for (int i = k; i <= l; ++i) scale[i] = 1;
  // Scale rows and columns k..l by powers of the radix until no row
  // reduces the norm noticeably.
  bool noconv = true;
  while (noconv) {
    noconv = false;
    for (int i = k; i <= l; ++i) {
      double c = 0, r = 0;
      for (int j = k; j <= l; ++j) {
        if (j == i) continue;
        c += std::fabs(at(a, n, j, i));
        r += std::fabs(at(a, n, i, j));
      }
      // A zero sum must be skipped: multiplying or dividing it by b2 would never end the loops
      // below.
      if (c == 0 || r == 0) continue;
      // Scaling by f turns the column sum into c*f and the row sum into r/f. For c = 1 and r =
      // 1000, f becomes 10 and the working c 100; (100 + 1000)/10 = 110 is well below 0.95 * 1001,
      // so the scaling is applied and leaves the sums 10 and 100.
      double g = r / radix, f = 1, s = c + r;
      while (c < g) {
        f *= radix;
        c *= b2;
      }
      g = r * radix;
      // An infinite c would stay infinite under division, hence the second condition.
      while (c >= g && std::isfinite(c)) {
        f /= radix;
        c /= b2;
      }
      if ((c + r) / f < 0.95 * s) {
        g = 1 / f;
        scale[i] *= f;
        noconv = true;
        // Row i is divided by f and column i multiplied by it, a similarity transformation that
        // keeps the eigenvalues. The ranges reach outside k..l because the coupling to the
        // isolated parts has to change too.
        for (int j = k; j <= n; ++j) at(a, n, i, j) *= g;
        for (int j = 1; j <= l; ++j) at(a, n, j, i) *= f;
      }
    }
  }
  *low = k;
  *high = l;
}

// Householder reduction to upper Hessenberg form within low..high. The reflection vector for
// column m - 1 survives in two places: its first component in ort[m], the rest in a below the
// subdiagonal. eig_hesstrans rebuilds the transformation from these, so neither may be changed in
// between.
void eig_hessen(int n, int low, int high, double* a, double* ort) {
  const double tol = mach_safemin / mach_eps;
  for (int m = low + 1; m <= high - 1; ++m) {
    double h = 0, f = 0, g;
    // Running downwards leaves f equal to the subdiagonal element a(m, m-1), which the sign choice
    // below relies on.
    for (int i = high; i >= m; --i) {
      f = ort[i] = at(a, n, i, m - 1);
      h += f * f;
    }
    if (h <= tol) {
      g = 0;  // column already reduced (within rounding): no reflection
    } else {
      g = (f >= 0) ? -std::sqrt(h) : std::sqrt(h);
      h -= f * g;
      ort[m] = f - g;
      // (I - u u'/h) A
      for (int j = m; j <= n; ++j) {
        double s = 0;
        for (int i = high; i >= m; --i) s += ort[i] * at(a, n, i, j);
        s /= h;
        for (int i = m; i <= high; ++i) at(a, n, i, j) -= s * ort[i];
      }
      // (I - u u'/h) A (I - u u'/h)
      for (int i = 1; i <= high; ++i) {
        double s = 0;
        for (int j = high; j >= m; --j) s += ort[j] * at(a, n, i, j);
        s /= h;
        for (int j = m; j <= high; ++j) at(a, n, i, j) -= s * ort[j];
      }
    }
    // A zero stored here also tells eig_hesstrans that no reflection was made for this column.
    at(a, n, m, m - 1) = g;
  }
}

// Builds the orthogonal matrix of the reduction in z. The reflections are applied last to first,
// so each one touches only the block mp..high; the rest is still the identity.
void eig_hesstrans(int n, int low, int high, const double* a, double* ort, double* z) {
  set_identity(n, z);
  for (int mp = high - 1; mp >= low + 1; --mp) {
    double sub = at(a, n, mp, mp - 1);
    if (sub == 0) continue;
    // Only the entries after mp are reloaded. ort[mp] still holds the first component from the
    // reduction, and the descending order ensures it has not been overwritten.
    for (int i = mp + 1; i <= high; ++i) ort[i] = at(a, n, i, mp - 1);
    for (int j = mp; j <= high; ++j) {
      double g = 0;
      for (int i = mp; i <= high; ++i) g += ort[i] * at(z, n, i, j);
      // the divisor is -h of the reduction, in two steps against underflow
      g = (g / ort[mp]) / sub;
      for (int i = mp; i <= high; ++i) at(z, n, i, j) += g * ort[i];
    }
  }
}

// Complex quotient (ar + i ai) / (br + i bi). Scaling by |br| + |bi| first avoids squaring very
// large or very small divisor parts. The divisor must not be zero. For (1 + 2i) / (3 + 4i) the
// result is 0.44 + 0.08i.
void eig_cdiv(double ar, double ai, double br, double bi, double* cr, double* ci) {
  double s = std::fabs(br) + std::fabs(bi);
  double ars = ar / s, ais = ai / s, brs = br / s, bis = bi / s;
  s = brs * brs + bis * bis;
  *cr = (ars * brs + ais * bis) / s;
  *ci = (ais * brs - ars * bis) / s;
}

// Reduces the Hessenberg matrix h to quasi-triangular form by double-shift QR, collecting the
// transformations in z, then finds the vectors by back-substitution. h is destroyed. A complex
// pair takes two adjacent columns of z, real part then imaginary part. Returns 1 when a root does
// not converge; the vectors are then not computed.
int eig_hqr2(int n, int low, int high, double* h, double* wr, double* wi, double* z) {
  const double eps = mach_eps;
#define H(i, j) at(h, n, i, j)
#define Z(i, j) at(z, n, i, j)
  double norm = 0;
  // Only the upper triangle and the subdiagonal are summed, because the places below may still
  // hold reflection vectors from eig_hessen.
  for (int i = 1, k = 1; i <= n; ++i) {
    for (int j = k; j <= n; ++j) norm += std::fabs(H(i, j));
    k = i;
  }
  for (int i = 1; i <= n; ++i) {
    if (i >= low && i <= high) continue;
    wr[i] = H(i, i);
    wi[i] = 0;
  }
  double p = 0, q = 0, r = 0, s = 0, t = 0, w = 0, x = 0, y = 0, zz = 0;
  int en = high;
  while (en >= low) {
    int its = 0, na = en - 1;
    for (;;) {
      // single small subdiagonal element
      int l;
      // If no element is negligible the loop ends with l = low, and the active block is l..en.
      for (l = en; l >= low + 1; --l)
        if (std::fabs(H(l, l - 1)) <= eps * (std::fabs(H(l - 1, l - 1)) + std::fabs(H(l, l)))) break;
      x = H(en, en);
      if (l == en) {  // one root
        wr[en] = H(en, en) = x + t;
        wi[en] = 0;
        en = na;
        break;
      }
      y = H(na, na);
      w = H(en, na) * H(na, en);
      if (l == na) {  // two roots
        // The roots are x + p plus or minus sqrt(q). For the block (2, 1; 1, 2): p = 0, q = 1, zz
        // = 1, so the roots are 3 and 2 - 1/1 = 1. The second comes from w / zz, as the two
        // offsets from x multiply to -w, which avoids cancellation.
        p = (y - x) / 2;
        q = p * p + w;
        zz = std::sqrt(std::fabs(q));
        x = H(en, en) = x + t;
        H(na, na) = y + t;
        if (q >= 0) {  // real pair
          zz = p + (p < 0 ? -zz : zz);
          wr[na] = wr[en] = x + zz;
          if (zz != 0) wr[en] = x - w / zz;
          wi[na] = wi[en] = 0;
          x = H(en, na);
          r = std::hypot(x, zz);
          p = x / r;
          q = zz / r;
          // The rotation makes the block triangular. It covers the full rows and columns, not just
          // the active block, because back-substitution needs the complete triangular form.
          for (int j = na; j <= n; ++j) {
            zz = H(na, j);
            H(na, j) = q * zz + p * H(en, j);
            H(en, j) = q * H(en, j) - p * zz;
          }
          for (int i = 1; i <= en; ++i) {
            zz = H(i, na);
            H(i, na) = q * zz + p * H(i, en);
            H(i, en) = q * H(i, en) - p * zz;
          }
          for (int i = low; i <= high; ++i) {
            zz = Z(i, na);
            Z(i, na) = q * zz + p * Z(i, en);
            Z(i, en) = q * Z(i, en) - p * zz;
          }
        } else {  // complex pair, positive imaginary part first
          wr[na] = wr[en] = x + p;
          wi[na] = zz;
          wi[en] = -zz;
        }
        en -= 2;
        break;
      }
      if (its == 50) return 1;
      if (its == 10 || its == 20) {  // exceptional shift
        // The matrix is really shifted here, so t records the total and is added back when roots
        // are stored.
        t += x;
        for (int i = low; i <= en; ++i) H(i, i) -= x;
        s = std::fabs(H(en, na)) + std::fabs(H(na, en - 2));
        x = y = 0.75 * s;
        w = -0.4375 * s * s;
      }
      ++its;
      // two consecutive small subdiagonal elements
      int m;
      // p, q and r are the first column of the double-shift product, up to a common factor.
      // Starting at the largest usable m shortens the sweep; the test m == l comes before H(m, m -
      // 1) is read.
      for (m = en - 2; m >= l; --m) {
        zz = H(m, m);
        r = x - zz;
        s = y - zz;
        p = (r * s - w) / H(m + 1, m) + H(m, m + 1);
        q = H(m + 1, m + 1) - zz - r - s;
        r = H(m + 2, m + 1);
        s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p /= s;
        q /= s;
        r /= s;
        if (m == l) break;
        if (std::fabs(H(m, m - 1)) * (std::fabs(q) + std::fabs(r)) <=
            eps * std::fabs(p) * (std::fabs(H(m - 1, m - 1)) + std::fabs(zz) + std::fabs(H(m + 1, m + 1))))
          break;
      }
      // The sweep creates its bulge in these places and reads it back as p, q and r, so old
      // contents must be cleared first.
      for (int i = m + 2; i <= en; ++i) {
        H(i, i - 2) = 0;
        if (i != m + 2) H(i, i - 3) = 0;
      }
      // double QR step on rows l..en and columns m..en
      for (int k = m; k <= na; ++k) {
        bool notlast = k != na;
        if (k != m) {
          p = H(k, k - 1);
          q = H(k + 1, k - 1);
          r = notlast ? H(k + 2, k - 1) : 0;
          x = std::fabs(p) + std::fabs(q) + std::fabs(r);
          // The column is already zero in these rows, so no reflection is needed.
          if (x == 0) continue;
          p /= x;
          q /= x;
          r /= x;
        }
        s = std::sqrt(p * p + q * q + r * r);
        // s takes the sign of p, so that p + s does not cancel.
        if (p < 0) s = -s;
        if (k != m)
          H(k, k - 1) = -s * x;
        else if (l != m)
          H(k, k - 1) = -H(k, k - 1);
        p += s;
        x = p / s;
        y = q / s;
        zz = r / s;
        q /= p;
        r /= p;
        for (int j = k; j <= n; ++j) {  // rows
          p = H(k, j) + q * H(k + 1, j);
          if (notlast) {
            p += r * H(k + 2, j);
            H(k + 2, j) -= p * zz;
          }
          H(k + 1, j) -= p * y;
          H(k, j) -= p * x;
        }
        // Rows beyond k + 3 are still zero in these columns.
        int jmax = (k + 3 < en) ? k + 3 : en;
        for (int i = 1; i <= jmax; ++i) {  // columns
          p = x * H(i, k) + y * H(i, k + 1);
          if (notlast) {
            p += zz * H(i, k + 2);
            H(i, k + 2) -= p * r;
          }
          H(i, k + 1) -= p * q;
          H(i, k) -= p;
        }
        for (int i = low; i <= high; ++i) {  // transformations
          p = x * Z(i, k) + y * Z(i, k + 1);
          if (notlast) {
            p += zz * Z(i, k + 2);
            Z(i, k + 2) -= p * r;
          }
          Z(i, k + 1) -= p * q;
          Z(i, k) -= p;
        }
      }
    }
  }

  // Back-substitution for the eigenvectors of the triangular form.
  if (norm == 0) return 0;
  // Each vector overwrites its own column of H. Going from the last column to the first keeps the
  // columns to the left, still needed as coefficients, intact.
  for (en = n; en >= 1; --en) {
    p = wr[en];
    q = wi[en];
    int na = en - 1;
    if (q == 0) {  // real vector
      int m = en;
      H(en, en) = 1;
      for (int i = na; i >= 1; --i) {
        w = H(i, i) - p;
        r = 0;
        for (int j = m; j <= en; ++j) r += H(i, j) * H(j, en);
        // A negative wi[i] marks the lower row of a 2 x 2 block. Its pivot and sum are saved, and
        // both unknowns are solved together at the next i.
        if (wi[i] < 0) {
          zz = w;
          s = r;
          continue;
        }
        m = i;
        if (wi[i] == 0) {
          // A repeated eigenvalue gives a zero pivot; a tiny value relative to the norm replaces
          // it so that the division is defined.
          double den = (w != 0) ? w : eps * norm;
          H(i, en) = -r / den;
        } else {  // 2x2 real system
          x = H(i, i + 1);
          y = H(i + 1, i);
          double qq = (wr[i] - p) * (wr[i] - p) + wi[i] * wi[i];
          double tt = (x * s - zz * r) / qq;
          H(i, en) = tt;
          H(i + 1, en) = (std::fabs(x) > std::fabs(zz)) ? (-r - w * tt) / x : (-s - y * tt) / zz;
        }
        // overflow control
        double tt = std::fabs(H(i, en));
        // Only the ratios between components matter, so the part solved so far may be divided by
        // its size before it grows too large.
        if (tt != 0 && (eps * tt) * tt > 1)
          for (int j = i; j <= en; ++j) H(j, en) /= tt;
      }
    } else if (q < 0) {  // complex vector of wr(na) + i wi(na), columns na, en
      // Both columns of the pair are filled when en is its second member. At the first member q is
      // positive and neither branch runs.
      int m = na;
      // last component chosen imaginary so the vector matrix is triangular
      if (std::fabs(H(en, na)) > std::fabs(H(na, en))) {
        H(na, na) = q / H(en, na);
        H(na, en) = -(H(en, en) - p) / H(en, na);
      } else {
        double cr, ci;
        eig_cdiv(0.0, -H(na, en), H(na, na) - p, q, &cr, &ci);
        H(na, na) = cr;
        H(na, en) = ci;
      }
      H(en, na) = 0;
      H(en, en) = 1;
      for (int i = na - 1; i >= 1; --i) {
        w = H(i, i) - p;
        double ra = 0, sa = 0;
        for (int j = m; j <= en; ++j) {
          ra += H(i, j) * H(j, na);
          sa += H(i, j) * H(j, en);
        }
        if (wi[i] < 0) {
          zz = w;
          r = ra;
          s = sa;
          continue;
        }
        m = i;
        double cr, ci;
        if (wi[i] == 0) {
          eig_cdiv(-ra, -sa, w, q, &cr, &ci);
          H(i, na) = cr;
          H(i, en) = ci;
        } else {  // 2x2 complex system
          x = H(i, i + 1);
          y = H(i + 1, i);
          double vr = (wr[i] - p) * (wr[i] - p) + wi[i] * wi[i] - q * q;
          double vi = (wr[i] - p) * 2 * q;
          if (vr == 0 && vi == 0)
            vr = eps * norm * (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(zz));
          // Solves the upper unknown of the 2 x 2 block by Cramer's rule with the complex
          // determinant vr + i vi; the lower one then follows from whichever equation has the
          // larger coefficient.
          eig_cdiv(x * r - zz * ra + q * sa, x * s - zz * sa - q * ra, vr, vi, &cr, &ci);
          H(i, na) = cr;
          H(i, en) = ci;
          if (std::fabs(x) > std::fabs(zz) + std::fabs(q)) {
            H(i + 1, na) = (-ra - w * H(i, na) + q * H(i, en)) / x;
            H(i + 1, en) = (-sa - w * H(i, en) - q * H(i, na)) / x;
          } else {
            eig_cdiv(-r - y * H(i, na), -s - y * H(i, en), zz, q, &cr, &ci);
            H(i + 1, na) = cr;
            H(i + 1, en) = ci;
          }
        }
        // overflow control
        double tt = std::fmax(std::fabs(H(i, na)), std::fabs(H(i, en)));
        if (tt != 0 && (eps * tt) * tt > 1)
          for (int j = i; j <= en; ++j) {
            H(j, na) /= tt;
            H(j, en) /= tt;
          }
      }
    }
  }
  // vectors of the isolated roots
  for (int i = 1; i <= n; ++i) {
    if (i >= low && i <= high) continue;
    for (int j = i; j <= n; ++j) Z(i, j) = H(i, j);
  }
  // multiply by the transformation to get the vectors of the full matrix
  for (int j = n; j >= low; --j) {
    int m = (j < high) ? j : high;
    for (int i = low; i <= high; ++i) {
      double sum = 0;
      for (int k = low; k <= m; ++k) sum += Z(i, k) * H(k, j);
      Z(i, j) = sum;
    }
  }
#undef H
#undef Z
  return 0;
}

// Turns vectors of the balanced matrix into vectors of the original one: rows low..high are
// multiplied by their factors, then the row exchanges are undone. m is the number of columns
// treated.
void eig_balback(int n, int low, int high, const double* scale, int m, double* z) {
  if (m == 0) return;
  if (high != low)
    for (int i = low; i <= high; ++i) {
      double s = scale[i];
      for (int j = 1; j <= m; ++j) at(z, n, i, j) *= s;
    }
  // undo the exchanges: i = low-1 down to 1, then high+1 up to n
  for (int ii = 1; ii <= n; ++ii) {
    // The exchanges must be undone in the reverse of the order in which they were made. With low =
    // 3, ii = 1 and 2 give i = 2 and then 1.
    int i = ii;
    if (i >= low && i <= high) continue;
    if (i < low) i = low - ii;
    int k = static_cast<int>(scale[i]);
    if (k == i) continue;
    for (int j = 1; j <= m; ++j) {
      double s = at(z, n, i, j);
      at(z, n, i, j) = at(z, n, k, j);
      at(z, n, k, j) = s;
    }
  }
}

// Eigenvalues wr + i wi and vectors of a general matrix; a is overwritten. Returns 0, 1 for a
// non-finite element or no convergence, -1 when memory runs out. With a non-finite element the
// roots are zero and z is the identity.
int eig_gen(int n, double* a, double* wr, double* wi, double* z, int balance) {
  if (n < 1) return 0;
  for (int i = 1; i <= n; ++i) wr[i] = wi[i] = 0;
  // A NaN or infinite element would keep the balancing from ending and
  // the QR iteration from converging.
  const i64 nn = static_cast<i64>(n) * n;
  for (i64 k = 1; k <= nn; ++k)
    if (!std::isfinite(a[k])) {
      set_identity(n, z);
      return 1;
    }
  BookedVec<double> scale, ort;
  if (!scale.resize(static_cast<std::size_t>(n) + 1) || !ort.resize(static_cast<std::size_t>(n) + 1))
    return -1;
  int low = 1, high = n;
  if (balance) eig_balance(n, a, &low, &high, scale.data());
  eig_hessen(n, low, high, a, ort.data());
  eig_hesstrans(n, low, high, a, ort.data(), z);
  int rc = eig_hqr2(n, low, high, a, wr, wi, z);
  // The back-transformation must precede the normalisation, since it changes the lengths of the
  // columns.
  if (balance) eig_balback(n, low, high, scale.data(), n, z);
  // Normalise: a complex vector so that its largest component is 1, a
  // real one to unit length.
  for (int i = 1; i <= n;) {
    if (std::fabs(wi[i]) >= mach_eps && i < n) {
      int kmax = 0;
      double big = 0;
      for (int k = 1; k <= n; ++k) {
        double mod = std::hypot(at(z, n, k, i), at(z, n, k, i + 1));
        if (mod > big) {
          big = mod;
          kmax = k;
        }
      }
      if (kmax > 0) {
        // The divisor is copied first because the loop overwrites row kmax as well.
        double br = at(z, n, kmax, i), bi = at(z, n, kmax, i + 1);
        for (int k = 1; k <= n; ++k) {
          double cr, ci;
          eig_cdiv(at(z, n, k, i), at(z, n, k, i + 1), br, bi, &cr, &ci);
          at(z, n, k, i) = cr;
          at(z, n, k, i + 1) = ci;
        }
        // Set exactly, so that rounding in the division leaves no residue in the largest
        // component.
        at(z, n, kmax, i) = 1;
        at(z, n, kmax, i + 1) = 0;
      }
      i += 2;
    } else {
      double len = col_norm(n, z, i);
      if (len > 0)
        for (int k = 1; k <= n; ++k) at(z, n, k, i) /= len;
      ++i;
    }
  }
  return rc;
}
