// CES minimiser: Newton iterations on a quadratic model (algorithm 7) or
// with rank-one tensor terms from the previous iterate (algorithm 8),
// derivatives analytic or by finite differences, the Schnabel-Eskow
// modified Cholesky factorisation and the backtracking line search.  All
// work storage is allocated once per run by min_ces.
#include "numeric/ces.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "numeric/minimize.h"

int ces_dopt = 2;
double ces_sgrad = 0, ces_sstep = 0;

namespace {

// State of one run.  Matrices are n x n with row stride n, element (i,j)
// (from 1) at m[(i-1)*n + j]; vectors from 1.
struct Ces {
  int n = 0, model = 0, method = 0;
  bool agrad = false, ahess = false;
  double rnf = 0, stepmx = 0;
  double *x, *xt, *xp, *s, *g, *gp, *dt, *dn, *hs, *a, *e, *gw, *sd, *wa, *wb, *wc;
  int* piv;
  double* h;  // second derivatives and their factor
  int consec = 0;
};

double ddot1(int n, const double* a, const double* b) { return n > 0 ? cblas_ddot(n, a + 1, 1, b + 1, 1) : 0.0; }
void dcopy1(int n, const double* a, double* b) {
  if (n > 0) cblas_dcopy(n, a + 1, 1, b + 1, 1);
}

// Objective wrapper: value (and the requested derivatives) at x; 0 or -1.
int fobj(Ces& c, const double* x, int request, double* f, double* g) {
  int err = 0;
  min_eval(x, c.model, request, 1, &err);
  if (err != 0) {
    if (x != min_x) dcopy1(c.n, x, min_x);  // the point that failed
    return -1;
  }
  *f = obj_value;
  const int n = c.n;
  if (request >= 1 && g != nullptr) dcopy1(n, obj_g, g);
  if (request == 2) {
    for (int i = 1; i <= n; i++) {
      c.h[(i - 1) * n + i] = obj_hdiag[i];
      for (int j = 1; j < i; j++) {
        double v = obj_hlow[static_cast<std::int64_t>(i - 2) * (i - 1) / 2 + j];
        c.h[(i - 1) * n + j] = v;
        c.h[(j - 1) * n + i] = v;
      }
    }
  }
  return 0;
}

// Value at the trial point x of a line search; false when the point cannot
// be used (its evaluation failed or was clamped).
bool ftrial(Ces& c, const double* x, double* f) {
  if (min_trial(x, c.model, 0) != 0) return false;
  *f = obj_value;
  return true;
}

// Forward-difference gradient at x with value f.
int fd_grad(Ces& c, double* x, double f, double* g) {
  const double r = std::sqrt(c.rnf);
  for (int i = 1; i <= c.n; i++) {
    double xi = x[i];
    double h = r * std::max(std::fabs(xi), 1.0);
    x[i] = xi + h;
    double fh = 0;
    int rc = fobj(c, x, 0, &fh, nullptr);
    x[i] = xi;
    if (rc != 0) return -1;
    g[i] = (fh - f) / h;
  }
  return 0;
}

// Second derivatives at x (value f) by differences of function values.
int fd_hess(Ces& c, double* x, double f) {
  const int n = c.n;
  const double r = std::cbrt(c.rnf);
  double* hv = c.wa;    // steps
  double* fh = c.wb;    // f(x + h_i e_i)
  for (int i = 1; i <= n; i++) {
    hv[i] = r * std::max(std::fabs(x[i]), 1.0);
    double xi = x[i];
    x[i] = xi + hv[i];
    int rc = fobj(c, x, 0, &fh[i], nullptr);
    x[i] = xi;
    if (rc != 0) return -1;
  }
  for (int i = 1; i <= n; i++) {
    double xi = x[i];
    double f2 = 0;
    x[i] = xi + 2 * hv[i];
    int rc = fobj(c, x, 0, &f2, nullptr);
    x[i] = xi;
    if (rc != 0) return -1;
    c.h[(i - 1) * n + i] = ((f - fh[i]) + (f2 - fh[i])) / (hv[i] * hv[i]);
    x[i] = xi + hv[i];
    for (int j = i + 1; j <= n; j++) {
      double xj = x[j];
      x[j] = xj + hv[j];
      double fij = 0;
      rc = fobj(c, x, 0, &fij, nullptr);
      x[j] = xj;
      if (rc != 0) {
        x[i] = xi;
        return -1;
      }
      double v = ((f - fh[i]) + (fij - fh[j])) / (hv[i] * hv[j]);
      c.h[(i - 1) * n + j] = v;
      c.h[(j - 1) * n + i] = v;
    }
    x[i] = xi;
  }
  if (min_protlevel() >= 2) {
    prot_printf("Hessian\n");
    std::FILE* fp = min_protfp();
    for (int i = 1; i <= n; i++) {
      for (int j = 1; j <= n; j++) std::fprintf(fp, par.pfmt_str.c_str(), c.h[(i - 1) * n + j]);
      std::fprintf(fp, "\n");
    }
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Factorisations on the leading m x m block of a matrix with row stride ld
// (element (i,j) from 1 at a[(i-1)*ld + j]).  The factor goes into the lower
// triangle; the strict upper triangle is never written.

namespace {
inline double& el(double* a, int ld, int i, int j) { return a[static_cast<std::size_t>(i - 1) * ld + j]; }

}  // namespace

namespace {
// Symmetric interchange of rows and columns i < k in the lower triangle.
void swap_sym(double* a, int ld, int m, int i, int k) {
  for (int j = 1; j < i; j++) std::swap(el(a, ld, i, j), el(a, ld, k, j));
  for (int j = i + 1; j < k; j++) std::swap(el(a, ld, j, i), el(a, ld, k, j));
  for (int j = k + 1; j <= m; j++) std::swap(el(a, ld, j, i), el(a, ld, j, k));
  std::swap(el(a, ld, i, i), el(a, ld, k, k));
}

// One Cholesky step at column i over rows i..m.
void chol_step(double* a, int ld, int m, int i) {
  double lii = std::sqrt(el(a, ld, i, i));
  el(a, ld, i, i) = lii;
  for (int j = i + 1; j <= m; j++) el(a, ld, j, i) /= lii;
  for (int j = i + 1; j <= m; j++)
    for (int k = i + 1; k <= j; k++) el(a, ld, j, k) -= el(a, ld, j, i) * el(a, ld, k, i);
}

}  // namespace

// Modified Cholesky factorisation of Schnabel and Eskow (1990).  e[1..m]
// receives the amounts added, g is the Gerschgorin work vector, piv the
// pivot order.  Returns true when rows were interchanged.
bool ces_modchol(double* a, int ld, int m, double* e, double* g, int* piv) {
  const double tau1 = std::cbrt(mach_eps), tau2 = tau1;
  bool swapped = false;
  for (int i = 1; i <= m; i++) {
    piv[i] = i;
    e[i] = 0;
    g[i] = 0;
  }
  double gamma = 0;
  bool neg = false;
  for (int i = 1; i <= m; i++) {
    gamma = std::max(gamma, std::fabs(el(a, ld, i, i)));
    if (el(a, ld, i, i) < 0) neg = true;
  }
  const double taugam = tau1 * gamma;
  if (m == 1) {
    double a11 = el(a, ld, 1, 1);
    double delta = tau2 * std::fabs(a11) - a11;
    if (delta > 0) e[1] = delta;
    if (a11 == 0) e[1] = tau2;
    el(a, ld, 1, 1) = std::sqrt(a11 + e[1]);
    return false;
  }
  auto gersch = [&](int from) {
    for (int k = from; k <= m; k++) {
      double s = 0;
      for (int j = from; j <= m; j++)
        if (j != k) s += std::fabs(j < k ? el(a, ld, k, j) : el(a, ld, j, k));
      g[k] = s - el(a, ld, k, k);
    }
  };
  bool phase1 = !neg;
  if (!phase1) gersch(1);
  double delta = 0;
  for (int i = 1; i < m; i++) {
    if (phase1) {
      int imax = i;
      for (int k = i + 1; k <= m; k++)
        if (el(a, ld, k, k) > el(a, ld, imax, imax)) imax = k;
      if (imax != i) {
        swap_sym(a, ld, m, i, imax);
        std::swap(piv[i], piv[imax]);
        swapped = true;
      }
      bool end = !(el(a, ld, i, i) > 0);
      if (!end) {
        double jmin = INFINITY;
        for (int j = i + 1; j <= m; j++) {
          double v = el(a, ld, j, j) - el(a, ld, j, i) * el(a, ld, j, i) / el(a, ld, i, i);
          jmin = std::min(jmin, v);
        }
        end = jmin < taugam;
      }
      if (!end) {
        chol_step(a, ld, m, i);
        if (i == m - 1) el(a, ld, m, m) = std::sqrt(el(a, ld, m, m));
        continue;
      }
      phase1 = false;
      gersch(i);
    }
    if (i < m - 1) {
      int imin = i;
      for (int k = i + 1; k <= m; k++)
        if (g[k] < g[imin]) imin = k;
      if (imin != i) {
        swap_sym(a, ld, m, i, imin);
        std::swap(piv[i], piv[imin]);
        std::swap(g[i], g[imin]);
        swapped = true;
      }
      double normj = 0;
      for (int k = i + 1; k <= m; k++) normj += std::fabs(el(a, ld, k, i));
      delta = std::max({0.0, -el(a, ld, i, i) + std::max(normj, taugam), delta});
      if (delta > 0) {
        e[i] = delta;
        el(a, ld, i, i) += delta;
      }
      double aii = el(a, ld, i, i);
      if (aii != normj)
        for (int k = i + 1; k <= m; k++) g[k] += std::fabs(el(a, ld, k, i)) * (normj / aii - 1);
      chol_step(a, ld, m, i);
    } else {
      // The last 2 x 2 block.
      double a1 = el(a, ld, m - 1, m - 1), a2 = el(a, ld, m, m), a21 = el(a, ld, m, m - 1);
      double p = std::fabs(a1 - a2), q = 2 * std::fabs(a21);
      double big = std::max(p, q), sml = std::min(p, q);
      double t = big > 0 ? big * std::sqrt(1 + (sml / big) * (sml / big)) : 0.0;
      double lo = (a1 + a2 - t) / 2, hi = (a1 + a2 + t) / 2;
      delta = std::max({0.0, delta, tau2 * std::max((hi - lo) / (1 - tau2), gamma) - lo});
      if (delta > 0) {
        a1 += delta;
        a2 += delta;
        e[m - 1] = e[m] = delta;
      }
      double l11 = std::sqrt(a1);
      double l21 = a21 / l11;
      el(a, ld, m - 1, m - 1) = l11;
      el(a, ld, m, m - 1) = l21;
      el(a, ld, m, m) = std::sqrt(std::max(a2 - l21 * l21, 0.0));
    }
  }
  return swapped;
}

namespace {
// Ordinary Cholesky of the lower triangle; false at a pivot that is not
// positive.
bool ces_plainchol(double* a, int ld, int m) {
  for (int i = 1; i <= m; i++) {
    for (int j = 1; j < i; j++) {
      double v = el(a, ld, i, j);
      for (int k = 1; k < j; k++) v -= el(a, ld, i, k) * el(a, ld, j, k);
      el(a, ld, i, j) = v / el(a, ld, j, j);
    }
    double c = el(a, ld, i, i);
    for (int j = 1; j < i; j++) c -= el(a, ld, i, j) * el(a, ld, i, j);
    if (!(c > 0)) return false;
    el(a, ld, i, i) = std::sqrt(c);
  }
  return true;
}

// Restores the lower triangle from the upper and the diagonal from sd.
void restore(double* a, int ld, int m, const double* sd) {
  for (int i = 1; i <= m; i++) {
    el(a, ld, i, i) = sd[i];
    for (int j = 1; j < i; j++) el(a, ld, i, j) = el(a, ld, j, i);
  }
}

}  // namespace

// Perturbed Cholesky factorisation: the factor of A + mu I in the lower
// triangle, mu = 0 when the modified factorisation needed neither
// interchanges nor additions.  sd receives the diagonal of A.
void ces_pchol(double* a, int ld, int m, double* e, double* g, int* piv, double* sd) {
  for (int i = 1; i <= m; i++) sd[i] = el(a, ld, i, i);
  bool swapped = ces_modchol(a, ld, m, e, g, piv);
  // A zero matrix leaves the modified factor with zero pivots; such a
  // factor is never used.
  bool usable = true;
  for (int i = 1; i <= m; i++)
    if (!(el(a, ld, i, i) > 0) || !std::isfinite(el(a, ld, i, i))) usable = false;
  if (!(e[m] > 0) && !swapped && usable) return;
  double mu = e[m] > 0 ? e[m] : 0.0;
  double scale = 0;
  for (int i = 1; i <= m; i++) scale = std::max(scale, std::fabs(sd[i]));
  if (!usable && !(mu > 0)) mu = mach_sqrteps * std::max(scale, 1.0);
  for (int tries = 0; tries < 60; tries++) {
    restore(a, ld, m, sd);
    for (int i = 1; i <= m; i++) el(a, ld, i, i) += mu;
    if (ces_plainchol(a, ld, m)) return;
    // Rounding can leave A + mu I just short of definite: enlarge mu.
    mu = std::max(2 * mu, mach_sqrteps * std::max(scale, 1.0));
  }
}

namespace {
// Solves L y = b (forward) over the leading m rows.
void lsolve(const double* a, int ld, int m, const double* b, double* y) {
  for (int i = 1; i <= m; i++) {
    double v = b[i];
    for (int k = 1; k < i; k++) v -= a[static_cast<std::size_t>(i - 1) * ld + k] * y[k];
    y[i] = v / a[static_cast<std::size_t>(i - 1) * ld + i];
  }
}
// Solves L' y = b (back substitution).
void ltsolve(const double* a, int ld, int m, const double* b, double* y) {
  for (int i = m; i >= 1; i--) {
    double v = b[i];
    for (int k = i + 1; k <= m; k++) v -= a[static_cast<std::size_t>(k - 1) * ld + i] * y[k];
    y[i] = v / a[static_cast<std::size_t>(i - 1) * ld + i];
  }
}

}  // namespace

// Real roots of c4 b^3 + c3 b^2 + c2 b + c1 (c4 != 0), sorted; a single
// real root is returned three times.
void ces_cubic(double c4, double c3, double c2, double c1, double r[3]) {
  double p2 = c3 / c4, p1 = c2 / c4, p0 = c1 / c4;
  double Q = (3 * p1 - p2 * p2) / 9;
  double R = (9 * p2 * p1 - 27 * p0 - 2 * p2 * p2 * p2) / 54;
  double D = Q * Q * Q + R * R;
  if (D <= 0) {
    double mq3 = -Q * Q * Q;
    if (!(mq3 > 0)) {
      r[0] = r[1] = r[2] = -p2 / 3;  // triple root
    } else {
      double c = std::clamp(R / std::sqrt(mq3), -1.0, 1.0);
      double th = std::acos(c);
      double sq = 2 * std::sqrt(-Q);
      for (int k = 0; k < 3; k++) r[k] = sq * std::cos(th / 3 + 2 * M_PI * k / 3) - p2 / 3;
    }
  } else {
    double sd = std::sqrt(D);
    double S = std::cbrt(R + sd), T = std::cbrt(R - sd);
    r[0] = r[1] = r[2] = S + T - p2 / 3;
  }
  std::sort(r, r + 3);
}

// The root beta of the one-variable tensor problem; false when there is no
// tensor step.
bool ces_beta(double c4, double c3, double c2, double c1, double* beta) {
  if (c4 != 0) {
    double r[3];
    ces_cubic(c4, c3, c2, c1, r);
    if (c4 > 0) *beta = r[1] < 0 ? r[2] : r[0];
    else if (r[0] <= 0 && 0 <= r[2]) *beta = r[1];
    else if (r[0] > 0) *beta = r[0];
    else *beta = r[2];
    return true;
  }
  if (c3 != 0) {
    double disc = c2 * c2 - 4 * c3 * c1;
    if (disc < 0) return false;
    double q = std::sqrt(disc);
    double r1 = (-c2 - q) / (2 * c3), r2 = (-c2 + q) / (2 * c3);
    if (r1 > r2) std::swap(r1, r2);
    if (c3 > 0) {
      if (r1 > 0) return false;
      *beta = r2;
    } else {
      if (r2 < 0) return false;
      *beta = r1;
    }
    return true;
  }
  if (c2 <= 0) return false;
  *beta = -c1 / c2;
  return true;
}

namespace {

// Newton step from H (factored in place): L L' d = -g.
void newton_step(Ces& c, double* d) {
  const int n = c.n;
  ces_pchol(c.h, n, n, c.e, c.gw, c.piv, c.sd);
  for (int i = 1; i <= n; i++) c.wa[i] = -c.g[i];
  lsolve(c.h, n, n, c.wa, c.wb);
  ltsolve(c.h, n, n, c.wb, d);
}

// Backtracking line search from x (value f, gradient g) along d (scaled
// to stepmx when longer).  Result 0 with the point in xt and *ft, 1 when no
// acceptable point was found.  A point that cannot be evaluated halves the
// step.
int line_search(Ces& c, double f, double* d, double* ft, bool* maxstep) {
  const int n = c.n;
  const double* x = c.x;
  *maxstep = false;
  double sln = std::sqrt(ddot1(n, d, d));
  if (sln > c.stepmx) {
    if (n > 0) cblas_dscal(n, c.stepmx / sln, d + 1, 1);
    sln = c.stepmx;
  }
  const double slope = ddot1(n, c.g, d);
  double rel = 0;
  for (int i = 1; i <= n; i++) rel = std::max(rel, std::fabs(d[i]) / std::max(std::fabs(x[i]), 1.0));
  const double minlam = rel > 0 ? min_settings.tolsp / rel : INFINITY;
  double lam = 1, lamp = 0, fp = 0;
  bool first = true;
  for (;;) {
    for (int i = 1; i <= n; i++) c.xt[i] = x[i] + lam * d[i];
    double fn = 0;
    if (!ftrial(c, c.xt, &fn)) {
      if (lam < minlam || !(lam > 0)) return 1;
      lam *= 0.5;
      continue;
    }
    if (fn <= f + 0.0001 * lam * slope) {
      *ft = fn;
      if (lam == 1 && sln > 0.99 * c.stepmx) *maxstep = true;
      return 0;
    }
    if (lam < minlam || !(lam > 0)) return 1;
    double lt;
    if (first) {
      // The minimum of the quadratic through f, the slope and fn at lam
      // (lam is 1 unless points that cannot be evaluated halved it).
      lt = -slope * lam * lam / (2 * (fn - f - slope * lam));
      first = false;
    } else {
      double t1 = fn - f - lam * slope, t2 = fp - f - lamp * slope, t3 = 1 / (lam - lamp);
      double a = t3 * (t1 / (lam * lam) - t2 / (lamp * lamp));
      double b = t3 * (t2 * lam / (lamp * lamp) - t1 * lamp / (lam * lam));
      if (a == 0) {
        lt = 0.1 * lam;
      } else {
        double disc = b * b - 3 * a * slope;
        double sa = a >= 0 ? 1.0 : -1.0;
        double sq = std::sqrt(std::max(disc, 0.0));
        lt = disc > b * b ? (-b + sa * sq) / (3 * a) : (-b - sa * sq) / (3 * a);
      }
      if (lt > 0.5 * lam) lt = 0.5 * lam;
    }
    if (!(lt == lt)) lt = 0.1 * lam;  // a NaN from a clamped value
    lamp = lam;
    fp = fn;
    lam = std::max(lt, 0.1 * lam);
  }
}

// Stopping test after an accepted point (iteration 0: gradient only).
int stop_test(Ces& c, double f, bool failed, bool maxstep) {
  const int n = c.n;
  if (failed) return 3;
  double sg = 0;
  for (int i = 1; i <= n; i++)
    sg = std::max(sg, std::fabs(c.g[i]) * std::max(std::fabs(c.x[i]), 1.0) / std::max(std::fabs(f), 1.0));
  ces_sgrad = sg;
  if (min_protlevel() >= 2) prot_scalar("\nScaled gradient", sg);
  if (min_niter == 0) return sg <= min_settings.tolsg ? 1 : 0;
  double ss = 0;
  for (int i = 1; i <= n; i++)
    ss = std::max(ss, std::fabs(c.x[i] - c.xp[i]) / std::max(std::fabs(c.x[i]), 1.0));
  ces_sstep = ss;
  if (min_protlevel() >= 2) prot_scalar("Scaled parameter change", ss);
  if (sg <= min_settings.tolsg) return 1;
  if (ss <= min_settings.tolsp) return 2;
  if (min_niter >= min_settings.mxit) return 4;
  if (maxstep) {
    if (++c.consec > 4) return 5;
  } else {
    c.consec = 0;
  }
  return 0;
}

void log_line(Ces& c, int iter, double f, double sg, double ss) {
  const char* hdr = "\nITER      Function Value     Norm of Gradient  Par Change   FCall\n";
  if (min_protlevel() >= 2) prot_printf("%s", hdr);
  min_errprintf("  %3d  %20.13e %17.10e ", iter, f, sg);
  min_errprintf("%11.4e  %6d (%d,%d)\n", ss, min_nevals, min_ngrad, min_nhess);
  prot_printf("  %3d  %20.13e %17.10e ", iter, f, sg);
  prot_printf("%11.4e  %6d (%d,%d)\n", ss, min_nevals, min_ngrad, min_nhess);
  if (min_protlevel() >= 2) {
    prot_vec("\nParameter", c.n, c.x);
    prot_vec("Gradient", c.n, c.g);
  }
}

// Value and gradient at c.x (analytic when enabled), value given for
// finite differences.
int grad_at(Ces& c, double* f) {
  if (c.agrad) return fobj(c, c.x, c.ahess ? 2 : 1, f, c.g);
  return fd_grad(c, c.x, *f, c.g);
}

// Tensor and Newton steps of a tensor iteration; returns whether the
// tensor step exists.  H in c.h (destroyed), s = xp - x in c.s.
bool tensor_steps(Ces& c, double fc, double fp) {
  const int n = c.n;
  double* H = c.h;
  double* s = c.s;
  double* hs = c.hs;
  double* a = c.a;
  // H s and the tensor terms.
  for (int i = 1; i <= n; i++) {
    double v = 0;
    for (int j = 1; j <= n; j++) v += el(H, n, i, j) * s[j];
    hs[i] = v;
  }
  const double shs = ddot1(n, s, hs);
  const double gps = ddot1(n, c.gp, s), gcs = ddot1(n, c.g, s);
  const double ss = ddot1(n, s, s);
  const double q1 = gps - gcs - shs;
  const double q2 = fp - fc - gcs - 0.5 * shs;
  const double alpha = 24 * q2 - 6 * q1;
  const double beta = 24 * q1 - 72 * q2;
  for (int i = 1; i <= n; i++) a[i] = 2 * (c.gp[i] - c.g[i] - hs[i] - s[i] * beta / (6 * ss));
  bool exists = false;
  double* u = c.wc;
  double eta = 0;
  auto applyP = [&](double* v) {  // v <- P v
    double t = ddot1(n, u, v) / eta;
    for (int i = 1; i <= n; i++) v[i] -= u[i] * t;
  };
  if (n >= 2) {
    double sn = std::sqrt(ss);
    double sigma = s[n] >= 0 ? 1.0 : -1.0;
    for (int i = 1; i < n; i++) u[i] = s[i];
    u[n] = s[n] + sigma * sn;
    eta = ddot1(n, u, u) / 2;
    // H <- P H P over the full matrix.
    double* w = c.wa;
    for (int i = 1; i <= n; i++) {
      double v = 0;
      for (int j = 1; j <= n; j++) v += el(H, n, i, j) * u[j];
      w[i] = v / eta;
    }
    const double uw = ddot1(n, u, w);
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++) el(H, n, i, j) -= u[j] * w[i] + w[j] * u[i] - u[i] * u[j] * uw / eta;
    for (int i = 1; i <= n; i++) c.sd[i] = el(H, n, i, i);  // diagonal of P H P
    double* sdb = c.wb;  // pchol's own copy of the block diagonal
    ces_pchol(H, n, n - 1, c.e, c.gw, c.piv, sdb);
    // Reduced vectors: L^-1 (P v)[1..n-1], kept in a, hs and dn.
    double* gt = c.dn;
    dcopy1(n, c.g, gt);
    applyP(a);
    applyP(hs);
    applyP(gt);
    lsolve(H, n, n - 1, a, w);
    dcopy1(n - 1, w, a);
    lsolve(H, n, n - 1, hs, w);
    dcopy1(n - 1, w, hs);
    lsolve(H, n, n - 1, gt, w);
    dcopy1(n - 1, w, gt);
  }
  const int m = n - 1;
  const double* gt = c.dn;
  double saa = 0, sah = 0, shh = 0, sag = 0, shg = 0;
  for (int i = 1; i <= m; i++) {
    saa += a[i] * a[i];
    sah += a[i] * hs[i];
    shh += hs[i] * hs[i];
    sag += a[i] * gt[i];
    shg += hs[i] * gt[i];
  }
  const double c4 = beta / 6 - 0.5 * saa;
  const double c3 = alpha / 2 - 1.5 * sah;
  const double c2 = shs - shh - sag;
  const double c1 = gcs - shg;
  double bt = 0;
  exists = ces_beta(c4, c3, c2, c1, &bt);
  if (exists) {
    if (n == 1) {
      c.dt[1] = bt * s[1];
    } else {
      double* rhs = c.wa;
      double* y = c.wb;
      for (int i = 1; i <= m; i++) rhs[i] = bt * hs[i] + gt[i] + 0.5 * bt * bt * a[i];
      ltsolve(H, n, m, rhs, y);
      y[n] = 0;
      applyP(y);
      for (int i = 1; i <= n; i++) c.dt[i] = bt * s[i] - y[i];
    }
  }
  // Newton step from the same factorisation.
  if (n >= 2) {
    for (int j = 1; j < n; j++) {
      double v = el(H, n, n, j);
      for (int k = 1; k < j; k++) v -= el(H, n, n, k) * el(H, n, j, k);
      v /= el(H, n, j, j);
      el(H, n, n, j) = v;
    }
    double t = c.sd[n];
    for (int j = 1; j < n; j++) t -= el(H, n, n, j) * el(H, n, n, j);
    if (t > 0) {
      el(H, n, n, n) = std::sqrt(t);
    } else {
      restore(H, n, n, c.sd);
      ces_pchol(H, n, n, c.e, c.gw, c.piv, c.wb);
    }
    double* w = c.wa;
    for (int i = 1; i <= n; i++) w[i] = -c.g[i];
    applyP(w);
    lsolve(H, n, n, w, c.wb);
    ltsolve(H, n, n, c.wb, c.dn);
    applyP(c.dn);
  } else {
    ces_pchol(H, 1, 1, c.e, c.gw, c.piv, c.wb);
    c.dn[1] = -c.g[1] / (H[1] * H[1]);
  }
  return exists;
}

// The minimiser proper on c.x; the termination code or -1.
int ces_min(Ces& c) {
  const int n = c.n;
  double f = 0;
  min_niter = 0;
  min_nevals = min_ngrad = min_nhess = 0;
  c.agrad = ces_dopt >= 1;
  c.ahess = ces_dopt == 2;
  c.rnf = std::max(std::pow(10.0, -par.ndigit), mach_eps);
  c.stepmx = std::max(1000 * std::sqrt(ddot1(n, c.x, c.x)), 1000.0);
  c.consec = 0;
  if (fobj(c, c.x, c.ahess ? 2 : (c.agrad ? 1 : 0), &f, c.g) != 0) return -1;
  if (!c.agrad && fd_grad(c, c.x, f, c.g) != 0) return -1;
  min_errprintf("\n  Iter    Function Value     Norm of Gradient  Par Change   FCall\n");
  if (min_protlevel() == 1) prot_printf("\n  Iter    Function Value     Norm of Gradient  Par Change   FCall\n");
  const double gn = std::sqrt(ddot1(n, c.g, c.g));
  log_line(c, 0, f, gn, 0.0);
  int code = 0;
  bool done = false;
  if (gn <= min_settings.tolsg) {
    code = stop_test(c, f, false, false);
    done = true;
  }
  double fprev = 0;
  bool first = true;
  while (!done) {
    min_niter++;
    if (!c.ahess && fd_hess(c, c.x, f) != 0) return -1;
    double fnew = f;
    bool failed = false, maxstep = false, moved = false;
    bool tensor = !first && c.method == 1;
    if (tensor) {
      for (int i = 1; i <= n; i++) c.s[i] = c.xp[i] - c.x[i];
      tensor = ddot1(n, c.s, c.s) > 0;  // no direction without a step
    }
    if (!tensor) {
      newton_step(c, c.dn);
      int rc = line_search(c, f, c.dn, &fnew, &maxstep);
      if (rc < 0) return -1;
      failed = rc == 1;
      moved = !failed;
    } else {
      bool exists = tensor_steps(c, f, fprev);
      if (!exists || ddot1(n, c.g, c.dt) > 0) {
        int rc = line_search(c, f, c.dn, &fnew, &maxstep);
        if (rc < 0) return -1;
        failed = rc == 1;
        moved = !failed;
      } else {
        // Both searches; the lower point is kept (the tensor point on a
        // tie), the second search's outcome goes to the stopping test.
        double ftn = 0;
        bool mt = false;
        int rc = line_search(c, f, c.dt, &ftn, &mt);
        if (rc < 0) return -1;
        const bool tok = rc == 0;
        if (tok) dcopy1(n, c.xt, c.wc);
        rc = line_search(c, f, c.dn, &fnew, &maxstep);
        if (rc < 0) return -1;
        failed = rc == 1;
        if (tok && (failed || ftn <= fnew)) {
          dcopy1(n, c.wc, c.xt);
          fnew = ftn;
        }
        moved = tok || !failed;
      }
    }
    // The accepted point becomes current.
    dcopy1(n, c.x, c.xp);
    dcopy1(n, c.g, c.gp);
    fprev = f;
    if (moved) {
      dcopy1(n, c.xt, c.x);
      f = fnew;
      if (grad_at(c, &f) != 0) return -1;
    }
    code = stop_test(c, f, failed, maxstep);
    log_line(c, min_niter, f, ces_sgrad, ces_sstep);
    first = false;
    if (code != 0) break;
  }
  dcopy1(n, c.x, min_x);
  min_fval = f;
  if (!c.ahess && fd_hess(c, c.x, f) != 0) return -1;
  return code;
}

}  // namespace

int min_ces(int model) {
  const int n = min_nfree;
  Ces c;
  c.n = n;
  c.model = model;
  c.method = min_settings.mina == 8 ? 1 : 0;
  const std::size_t nv = static_cast<std::size_t>(n) + 1;
  BookedVec<double> vecs;
  BookedVec<int> piv;
  BookedVec<double> hm;
  const int nvec = 16;
  if (!vecs.resize(nv * nvec) || !piv.resize(nv)) return -1;
  double* h = min_cesh;
  if (h == nullptr || min_nalloc < n) {
    if (!hm.resize(static_cast<std::size_t>(n) * n + 1)) return -1;
    h = hm.data();
  }
  double* base = vecs.data();
  double** slots[] = {&c.x, &c.xt, &c.xp, &c.s, &c.g, &c.gp, &c.dt, &c.dn,
                      &c.hs, &c.a, &c.e, &c.gw, &c.sd, &c.wa, &c.wb, &c.wc};
  for (int k = 0; k < nvec; k++) *slots[k] = base + nv * k;
  c.piv = piv.data();
  c.h = h;
  dcopy1(n, min_x, c.x);
  int code = ces_min(c);
  if (code < 0) return 1;
  switch (code) {
    case 1: case 2: min_status = 0; break;
    case 3: case 5: min_status = -2; break;
    case 4: min_status = 2; break;
    default: min_status = 1; break;
  }
  if (ces_dopt == 0) {
    const double ds = min_settings.dscal;
    for (int i = 1; i <= n; i++) {
      obj_g[i] = c.g[i] / ds;
      obj_hdiag[i] = el(h, n, i, i) / ds;
      for (int j = 1; j < i; j++)
        obj_hlow[static_cast<std::int64_t>(i - 2) * (i - 1) / 2 + j] = el(h, n, i, j) / ds;
    }
  }
  return 0;
}
