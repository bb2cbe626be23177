// Nonnegative least squares with heavily weighted equality rows: initial
// triangularisation of the free variables, then an active-set loop that
// moves variables into and out of the solution set.  Rows are combined by
// modified Givens rotations so that the weights need no square roots.
#include "numeric/wnnls.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/mach.h"
#include "core/mem.h"
#include "numeric/hfti.h"

void wnl_rotmg(double* d1, double* d2, double* x1, double y1, double* param) {
  const double gam = 4096.0;
  const double gamsq = gam * gam;
  const double rgamsq = 1.0 / gamsq;
  double flag, h11 = 0.0, h12 = 0.0, h21 = 0.0, h22 = 0.0;
  double p2 = *d2 * y1;
  if (p2 == 0.0) {
    param[0] = -2.0;
    return;
  }
  double p1 = *d1 * *x1;
  double q2 = p2 * y1;
  double q1 = p1 * *x1;
  if (std::fabs(q1) > std::fabs(q2)) {
    h21 = -y1 / *x1;
    h12 = p2 / p1;
    double u = 1.0 - h12 * h21;
    flag = 0.0;
    *d1 /= u;
    *d2 /= u;
    *x1 *= u;
  } else {
    flag = 1.0;
    h11 = p1 / p2;
    h22 = *x1 / y1;
    double u = 1.0 + h11 * h22;
    double tmp = *d2 / u;
    *d2 = *d1 / u;
    *d1 = tmp;
    *x1 = y1 * u;
  }
  auto fill = [&] {
    if (flag == 0.0) {
      h11 = 1.0;
      h22 = 1.0;
      flag = -1.0;
    } else if (flag == 1.0) {
      h21 = -1.0;
      h12 = 1.0;
      flag = -1.0;
    }
  };
  // Rescaling stops for a weight that is not finite (it could not end).
  if (*d1 != 0.0) {
    while (std::isfinite(*d1) && (*d1 <= rgamsq || *d1 >= gamsq)) {
      fill();
      if (*d1 <= rgamsq) {
        *d1 *= gamsq;
        *x1 /= gam;
        h11 /= gam;
        h12 /= gam;
      } else {
        *d1 /= gamsq;
        *x1 *= gam;
        h11 *= gam;
        h12 *= gam;
      }
    }
  }
  if (*d2 != 0.0) {
    while (std::isfinite(*d2) && (std::fabs(*d2) <= rgamsq || std::fabs(*d2) >= gamsq)) {
      fill();
      if (std::fabs(*d2) <= rgamsq) {
        *d2 *= gamsq;
        h21 /= gam;
        h22 /= gam;
      } else {
        *d2 /= gamsq;
        h21 *= gam;
        h22 *= gam;
      }
    }
  }
  if (flag < 0.0) {
    param[1] = h11;
    param[2] = h21;
    param[3] = h12;
    param[4] = h22;
  } else if (flag == 0.0) {
    param[2] = h21;
    param[3] = h12;
  } else {
    param[1] = h11;
    param[4] = h22;
  }
  param[0] = flag;
}

void wnl_rotm(int n, double* x, double* y, const double* param) {
  double flag = param[0];
  if (n <= 0 || flag == -2.0) return;
  if (flag < 0.0) {
    double h11 = param[1], h21 = param[2], h12 = param[3], h22 = param[4];
    for (int i = 0; i < n; ++i) {
      double w = x[i], z = y[i];
      x[i] = w * h11 + z * h12;
      y[i] = w * h21 + z * h22;
    }
  } else if (flag == 0.0) {
    double h21 = param[2], h12 = param[3];
    for (int i = 0; i < n; ++i) {
      double w = x[i], z = y[i];
      x[i] = w + z * h12;
      y[i] = w * h21 + z;
    }
  } else {
    double h11 = param[1], h22 = param[4];
    for (int i = 0; i < n; ++i) {
      double w = x[i], z = y[i];
      x[i] = w * h11 + z;
      y[i] = -w + z * h22;
    }
  }
}

namespace {

using idx = std::ptrdiff_t;

// State of one solve; arrays are 1-based (element 0 unused).
struct Wn {
  double* w;
  int ld, m, n, l, np1;
  int me;
  double alsq, eanorm, tau;
  int* ipivot;
  int* itype;
  double* h;
  double* scale;
  double& W(int r, int c) const { return w[static_cast<idx>(r - 1) * ld + (c - 1)]; }
  double* row(int r, int c) const { return &W(r, c); }
};

// Zeroes W(j, col) against W(jp, col) by a modified Givens rotation and
// applies it to the rest of the two rows.
void wn_elim(Wn& s, int jp, int j, int col) {
  if (s.W(j, col) == 0.0) return;
  double param[5];
  // When the second row dominates, the rotation exchanges the two rows'
  // weights (and essentially their contents): their row types go with them.
  double q1 = s.scale[jp] * s.W(jp, col) * s.W(jp, col);
  double q2 = s.scale[j] * s.W(j, col) * s.W(j, col);
  if (!(std::fabs(q1) > std::fabs(q2))) std::swap(s.itype[jp], s.itype[j]);
  wnl_rotmg(&s.scale[jp], &s.scale[j], &s.W(jp, col), s.W(j, col), param);
  s.W(j, col) = 0.0;
  wnl_rotm(s.np1 - col, s.row(jp, col + 1), s.row(j, col + 1), param);
}

void wn_swaprows(Wn& s, int a, int b) {
  if (a == b) return;
  cblas_dswap(s.np1, s.row(a, 1), 1, s.row(b, 1), 1);
  std::swap(s.scale[a], s.scale[b]);
  std::swap(s.itype[a], s.itype[b]);
}

// Largest index of h(i..lend) (first of equals).
int wn_hmax(const Wn& s, int i, int lend) {
  int imax = i;
  for (int j = i + 1; j <= lend; ++j)
    if (std::fabs(s.h[j]) > std::fabs(s.h[imax])) imax = j;
  return imax;
}

// Weighted squared column lengths of columns i..lend over rows ir..mend,
// downdated when that is still accurate.
void wn_colss(Wn& s, int i, int lend, int mend, int ir, bool& recalc, int& imax, double& hbar) {
  if (ir != 1 && !recalc) {
    for (int j = i; j <= lend; ++j) {
      double v = s.W(ir - 1, j);
      s.h[j] -= s.scale[ir - 1] * v * v;
    }
    imax = wn_hmax(s, i, lend);
    recalc = (hbar + 1.0e-3 * s.h[imax]) == hbar;
  }
  if (recalc) {
    for (int j = i; j <= lend; ++j) s.h[j] = 0.0;
    for (int k = ir; k <= mend; ++k) {
      const double* r = s.row(k, 1);
      for (int j = i; j <= lend; ++j) s.h[j] += s.scale[k] * r[j - 1] * r[j - 1];
    }
    imax = wn_hmax(s, i, lend);
    hbar = s.h[imax];
    recalc = false;
  }
}

void wn_colswap(Wn& s, int i, int imax) {
  if (imax == i) return;
  std::swap(s.ipivot[i], s.ipivot[imax]);
  cblas_dswap(s.m, s.row(1, imax), s.ld, s.row(1, i), s.ld);
  std::swap(s.h[imax], s.h[i]);
}

// Independence of column ic against the rows above ir.
bool wn_indep(const Wn& s, int mend, int ir, double factor, int ic) {
  double sn = 0.0, rn = 0.0;
  for (int j = 1; j <= mend; ++j) {
    double t = s.scale[j];
    if (j <= s.me) t /= factor;
    double v = s.W(j, ic);
    t *= v * v;
    if (j < ir)
      sn += t;
    else
      rn += t;
  }
  return rn > sn * s.tau * s.tau;
}

// Pivot row at the boundary between weighted and unweighted rows: the row
// among lo..me with the largest weighted element in column col.
int wn_bestabove(const Wn& s, int lo, int col) {
  int imax = s.me;
  double v = s.W(s.me, col);
  double amax = s.scale[s.me] * v * v;
  for (int jp = s.me - 1; jp >= lo; --jp) {
    double u = s.W(jp, col);
    double t = s.scale[jp] * u * u;
    if (t > amax) {
      imax = jp;
      amax = t;
    }
  }
  return imax;
}

// Initial triangularisation of the free variables.  Returns krank and
// niv; adds the residuals of dropped equality rows into rnorm.
void wn_lit(Wn& s, int& krank, int& niv, double& rnorm, bool& done) {
  const int m = s.m, n = s.n, l = s.l, np1 = s.np1;
  const int nsoln = l, l1 = std::min(m, l);
  int lb = std::min(m, l);
  bool recalc = true;
  int imax = 0;
  double hbar = 0.0;
  rnorm = 0.0;
  krank = l1;
  double factor = 1.0;
  int lend = l;
  for (int i = 1; i <= lb; ++i) {
    int ir = i;
    wn_colss(s, i, lend, m, ir, recalc, imax, hbar);
    wn_colswap(s, i, imax);
    bool stop = false;
    for (;;) {
      if (wn_indep(s, m, ir, factor, i)) {
        for (int j = m; j >= i + 1; --j) {
          int jp = j - 1;
          if (j == s.me + 1) jp = wn_bestabove(s, i, i);
          wn_elim(s, jp, j, i);
        }
        break;
      }
      if (lend > i) {
        wn_colswap(s, i, lend);
        --lend;
        imax = wn_hmax(s, i, lend);
        hbar = s.h[imax];
        wn_colswap(s, i, imax);
        continue;
      }
      krank = i - 1;
      stop = true;
      break;
    }
    if (stop) break;
  }
  if (krank < s.me) {
    factor = s.alsq;
    for (int i = krank + 1; i <= s.me; ++i)
      for (int j = 1; j <= l; ++j) s.W(i, j) = 0.0;
    // Rank of the remaining equality rows within the constrained block;
    // redundant rows become least-squares rows.
    recalc = true;
    int lb2 = std::min(l + s.me - krank, n);
    for (int i = l + 1; i <= lb2; ++i) {
      int ir = krank + i - l;
      wn_colss(s, i, n, s.me, ir, recalc, imax, hbar);
      wn_colswap(s, i, imax);
      for (int j = s.me; j >= ir + 1; --j) wn_elim(s, j - 1, j, i);
      if (!wn_indep(s, s.me, ir, factor, i)) {
        int jj = ir;
        for (int r = jj; r <= s.me; ++r) {
          for (int c = 1; c <= n; ++c) s.W(r, c) = 0.0;
          rnorm += (s.scale[r] * s.W(r, np1) / s.alsq) * s.W(r, np1);
          s.W(r, np1) = 0.0;
          s.scale[r] = 1.0;
          s.itype[r] = 1;
        }
        s.me = jj - 1;
        break;
      }
    }
  }
  if (krank < l1) {
    // Determine the remaining free variables from the least-squares rows.
    recalc = true;
    factor = s.alsq;
    for (int i = krank + 1; i <= l1; ++i) {
      // The next row below both the triangle and the equality rows.
      int ir = std::max(s.me, krank) + 1;
      if (ir > m) break;
      wn_colss(s, i, l, m, ir, recalc, imax, hbar);
      wn_colswap(s, i, imax);
      for (int j = m; j >= ir + 1; --j) wn_elim(s, j - 1, j, i);
      double v = s.W(ir, i);
      double t = s.scale[ir] * v * v;
      bool indep = t > (s.tau * s.eanorm) * (s.tau * s.eanorm);
      if (indep) {
        double rn = 0.0;
        for (int i1 = ir; i1 <= m; ++i1)
          for (int j1 = i + 1; j1 <= n; ++j1) {
            double u = s.W(i1, j1);
            rn = std::max(rn, s.scale[i1] * u * u);
          }
        indep = t > rn * s.tau * s.tau;
      }
      if (!indep) break;
      if (ir == krank + 1 && krank >= s.me + 1) {
        // Below the equality rows already: the row simply joins the triangle.
        krank += 1;
        continue;
      }
      // Keep the triangle: the row joins the equality rows, rescaled.
      cblas_dswap(np1, s.row(krank + 1, 1), 1, s.row(ir, 1), 1);
      std::swap(s.scale[krank + 1], s.scale[ir]);
      s.itype[ir] = 0;
      double sq = std::sqrt(s.scale[krank + 1]);
      cblas_dscal(np1, sq, s.row(krank + 1, 1), 1);
      s.scale[krank + 1] = s.alsq;
      s.me += 1;
      krank += 1;
      // The promoted row's weight changed: the column lengths of the rows
      // below must be computed afresh, not downdated with it.
      recalc = true;
    }
  }
  if (krank < l)
    for (int j = krank; j >= 1; --j)
      h12(1, j, krank + 1, l, s.row(j, 1), 1, &s.h[j], s.w, 1, s.ld, j - 1);
  niv = krank + nsoln - l;
  if (l == n) done = true;
}

// Back substitution of the current triangular system into z.
void wn_solve(Wn& s, int nsoln, int niv, int krank, double* z, double* temp) {
  for (int i = 1; i <= niv; ++i) temp[i] = s.W(i, s.np1);
  for (int j = nsoln; j >= 1; --j) {
    int i = j > krank ? niv - nsoln + j : j;
    if (j > krank && j <= s.l) {
      z[j] = 0.0;
    } else {
      z[j] = temp[i] / s.W(i, j);
      for (int r = 1; r < i; ++r) temp[r] -= z[j] * s.W(r, j);
    }
  }
}

}  // namespace


int wnnls(double* w, int ld, int me, int ma, int n, int l, double* x, double* rnorm) {
  const int m = me + ma;
  if (m <= 0 || n <= 0) return 0;
  const std::size_t n1 = static_cast<std::size_t>(n) + 1;
  const std::size_t mx1 = static_cast<std::size_t>(std::max(m, n)) + 1;
  BookedVec<int> ipv, ity;
  BookedVec<double> wdv, hv, zv, tempv, dv, scv;
  if (!ipv.resize(n1) || !ity.resize(mx1) || !wdv.resize(n1) || !hv.resize(n1) ||
      !zv.resize(n1) || !tempv.resize(n1) || !dv.resize(n1) || !scv.resize(mx1))
    return -4;
  double* wd = wdv.data();
  double* z = zv.data();
  double* temp = tempv.data();
  double* d = dv.data();
  double* xs = x - 1;  // 1-based view of x

  const double eps = mach_eps;
  const double fac = 1.0e-4;
  const double tau = std::sqrt(eps);
  const double blowup = tau;
  const int np1 = n + 1;
  const int itmax = 3 * (n - l);

  Wn s{w, ld, m, n, l, np1, me, 0.0, 0.0, tau, ipv.data(), ity.data(), hv.data(), scv.data()};
  for (int j = 1; j <= n; ++j) d[j] = 1.0;  // no column scaling
  double eanorm = 0.0;
  for (int j = 1; j <= n; ++j) eanorm = std::max(eanorm, cblas_dasum(m, s.row(1, j), ld));
  double bnorm = cblas_dasum(m, s.row(1, np1), ld);
  // An all-zero matrix still needs a positive weight for the equality rows.
  double alamda = (eanorm > 0.0 ? eanorm : 1.0) / (eps * fac);
  double alsq = alamda * alamda;
  s.alsq = alsq;
  s.eanorm = eanorm;
  for (int i = 1; i <= m; ++i) {
    s.scale[i] = i <= me ? alsq : 1.0;
    s.itype[i] = i <= me ? 0 : 1;
  }
  for (int i = 1; i <= n; ++i) {
    xs[i] = 0.0;
    s.ipivot[i] = i;
    wd[i] = 0.0;
  }

  int krank = 0, niv = 0;
  double rn = 0.0;
  bool done = false;
  wn_lit(s, krank, niv, rn, done);
  int nsoln = l;
  int mep1 = s.me + 1;
  int iter = 0;
  int code = 0;

  while (!done) {
    wn_solve(s, nsoln, niv, krank, z, temp);
    if (++iter > itmax) {
      code = -5;
      done = true;
    }
    // Interpolate back to the feasible region when a component hit zero.
    double alpha = 2.0;
    bool hitcon = false;
    int jcon = 0;
    for (int j = l + 1; j <= nsoln; ++j) {
      double zz = z[j];
      if (zz <= 0.0) {
        double t = xs[j] / (xs[j] - zz);
        if (t < alpha) {
          alpha = t;
          jcon = j;
        }
        hitcon = true;
      }
    }
    if (hitcon) {
      for (int j = l + 1; j <= nsoln; ++j) xs[j] += alpha * (z[j] - xs[j]);
      for (;;) {
        // Move column jcon to the end and retriangularise the Hessenberg
        // part left behind.
        for (int i = 1; i <= m; ++i) {
          double t = s.W(i, jcon);
          for (int c = jcon; c < n; ++c) s.W(i, c) = s.W(i, c + 1);
          s.W(i, n) = t;
        }
        int itemp = s.ipivot[jcon];
        for (int i = jcon; i < n; ++i) s.ipivot[i] = s.ipivot[i + 1];
        s.ipivot[n] = itemp;
        for (int i = jcon; i < n; ++i) xs[i] = xs[i + 1];
        xs[n] = 0.0;
        --nsoln;
        --niv;
        int i = krank + jcon - l;
        for (int j = jcon; j <= nsoln; ++j, ++i) {
          int t1 = s.itype[i], t2 = s.itype[i + 1];
          if (t1 == t2) {
            wn_elim(s, i, i + 1, j);
          } else if (t1 == 1 && t2 == 0) {
            wn_swaprows(s, i, i + 1);
            wn_elim(s, i, i + 1, j);
          } else {
            double v = s.W(i, j);
            if (s.scale[i] * v * v / alsq > (tau * eanorm) * (tau * eanorm)) {
              wn_elim(s, i, i + 1, j);
            } else {
              wn_swaprows(s, i, i + 1);
              s.W(i + 1, j) = 0.0;
            }
          }
        }
        // Components made nonpositive by rounding leave the set too.
        jcon = 0;
        for (int j = l + 1; j <= nsoln; ++j)
          if (xs[j] <= 0.0) {
            jcon = j;
            break;
          }
        if (jcon == 0) break;
      }
      continue;
    }
    // No constraint hit: accept z and look for a column to bring in.
    for (int j = 1; j <= nsoln; ++j) xs[j] = z[j];
    for (int j = nsoln + 1; j <= n; ++j) xs[j] = 0.0;
    {
      int i = niv + 1;
      while (i <= s.me) {
        if (s.itype[i] == 0) {
          ++i;
        } else {
          wn_swaprows(s, i, s.me);
          s.me -= 1;
        }
      }
      mep1 = s.me + 1;
    }
    for (int j = nsoln + 1; j <= n; ++j) {
      double sm = 0.0;
      for (int i = niv + 1; i <= m; ++i) sm += s.scale[i] * s.W(i, j) * s.W(i, np1);
      wd[j] = sm;
    }
    bool finished = false;
    for (;;) {
      double wmax = 0.0;
      int iwmax = nsoln + 1;
      for (int j = nsoln + 1; j <= n; ++j)
        if (wd[j] > wmax) {
          wmax = wd[j];
          iwmax = j;
        }
      if (wmax <= 0.0) {
        finished = true;
        break;
      }
      wd[iwmax] = 0.0;
      ++nsoln;
      ++niv;
      if (nsoln != iwmax) {
        cblas_dswap(m, s.row(1, nsoln), ld, s.row(1, iwmax), ld);
        wd[iwmax] = wd[nsoln];
        wd[nsoln] = 0.0;
        std::swap(s.ipivot[nsoln], s.ipivot[iwmax]);
      }
      for (int j = m; j >= niv + 1; --j) {
        int jp = j - 1;
        if (j == mep1) {
          jp = wn_bestabove(s, niv, nsoln);
          // Equality elements that are only rounding residue must not be
          // used as pivots for a least-squares row: they are set to zero
          // and the pivot is then taken from row me+1 below.
          double v = s.W(jp, nsoln);
          if (s.scale[jp] * v * v / alsq <= (tau * eanorm) * (tau * eanorm)) {
            for (int i = niv; i <= s.me; ++i) s.W(i, nsoln) = 0.0;
            continue;
          }
        }
        wn_elim(s, jp, j, nsoln);
      }
      bool pos = false;
      auto test = [&](int isol) {
        double z2 = s.W(isol, np1) / s.W(isol, nsoln);
        z[nsoln] = z2;
        pos = z2 > 0.0;
        if (z2 * eanorm >= bnorm && pos) pos = !(blowup * z2 * eanorm >= bnorm);
      };
      if (s.W(niv, nsoln) != 0.0) {
        test(niv);
      } else if (niv <= s.me && mep1 <= m && s.W(mep1, nsoln) != 0.0) {
        test(mep1);
        if (pos) {
          // The pivot comes from row me+1, which becomes an equality row.
          wn_swaprows(s, mep1, niv);
          s.me = mep1;
          mep1 = s.me + 1;
        }
      }
      if (!pos) {
        --nsoln;
        --niv;
      }
      if (pos || done) break;
    }
    if (finished) break;
  }

  // Final solution of the triangular system, back in natural order.
  wn_solve(s, nsoln, niv, krank, z, temp);
  for (int j = 1; j <= nsoln; ++j) xs[j] = z[j];
  if (krank < l)
    for (int i = 1; i <= krank; ++i) h12(2, i, krank + 1, l, s.row(i, 1), 1, &s.h[i], x, 1, 1, 1);
  for (int j = nsoln + 1; j <= n; ++j) xs[j] = 0.0;
  for (int i = 1; i <= n; ++i) {
    int j = i;
    while (j <= n && s.ipivot[j] != i) ++j;
    if (j > n) return -6;
    s.ipivot[j] = s.ipivot[i];
    s.ipivot[i] = j;
    std::swap(xs[j], xs[i]);
  }
  for (int j = 1; j <= n; ++j) xs[j] *= d[j];
  for (int i = niv + 1; i <= m; ++i) {
    double t = s.W(i, np1);
    if (s.itype[i] == 0) t /= alamda;
    rn += (s.scale[i] * t) * t;
  }
  *rnorm = std::sqrt(rn);
  return code;
}
