// Minimisation algorithms 1 to 6: direct search, simplex, conjugate
// gradients and BFGS, Newton (I) and Newton (II), and the packed Cholesky
// solve of the Newton step.  Work vectors come from min_setup; what an
// algorithm needs beyond them is allocated once at its start, never per
// iteration.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "numeric/eigen.h"
#include "numeric/minimize.h"

namespace {

// Position of element (i, j), i > j, in the packed strict lower triangle.
inline std::int64_t tri(int i, int j) {
  return static_cast<std::int64_t>(i - 2) * (i - 1) / 2 + j;
}

double dot(int n, const double* a, const double* b) {
  double s = 0;
  for (int i = 1; i <= n; i++) s += a[i] * b[i];
  return s;
}

// Evaluates x; 0, or 1 after an evaluation error.
int eval(const double* x, int model, int request) {
  int err = 0;
  min_eval(x, model, request, 1, &err);
  return err != 0 ? 1 : 0;
}

// Evaluates a trial point of a search; 0, or 1 when the point cannot be
// used (its evaluation failed or was clamped).
int trial(const double* x, int model, int request) { return min_trial(x, model, request); }

// Header of the iteration table: once at the start on the error stream and,
// at protocol level 1, in the protocol file.
// title is the column between the function value and the parameter change.
void table_header(const char* title) {
  min_errprintf("\n  Iter    Function Value%s   FCall\n", title);
  if (min_protlevel() == 1) prot_printf("\n  Iter    Function Value%s   FCall\n", title);
}
// At protocol level 2 and above the header before every line.
void line_header(const char* title) {
  if (min_protlevel() >= 2) prot_printf("\nITER      Function Value%s   FCall\n", title);
}

const char* const kStepTitle = "       Step Length     Par Change";
const char* const kVarTitle = "         Variance      Par Change";
const char* const kGradTitle = "     Norm of Gradient  Par Change";

// A progress line of algorithms 1 and 2 on both streams.
void line_simple(const char* title, int iter, double f, double s) {
  line_header(title);
  min_errprintf("  %3d  %20.13e %17.10e ", iter, f, s);
  min_errprintf("        --   %6d\n", min_nevals);
  prot_printf("  %3d  %20.13e %17.10e ", iter, f, s);
  prot_printf("        --   %6d\n", min_nevals);
}

// ---------------------------------------------------------------------------
// Algorithm 1.

// Exploration around b from the value F: one trial step per coordinate,
// reversing the step where it does not improve.  A point that cannot be
// evaluated is no improvement.
void explore(int n, double* b, double* d, double* F, int model) {
  for (int i = 1; i <= n; i++) {
    b[i] += d[i];
    if (trial(b, model, 0) == 0 && obj_value < *F) {
      *F = obj_value;
      continue;
    }
    d[i] = -d[i];
    b[i] += 2 * d[i];
    if (trial(b, model, 0) == 0 && obj_value < *F) {
      *F = obj_value;
      continue;
    }
    b[i] -= d[i];
  }
}

}  // namespace

int min_direct(int model) {
  const int n = min_nfree;
  const MinSettings& ms = min_settings;
  double* x = min_x;
  double* y = min_xw;
  BookedVec<double> dv;
  if (!dv.resize(static_cast<std::size_t>(n) + 1)) return -1;
  double* d = dv.data();
  double s = ms.slen;
  for (int i = 1; i <= n; i++) d[i] = std::fabs(x[i]) >= mach_sqrteps ? s * std::fabs(x[i]) : s;
  if (eval(x, model, 0) != 0) return 1;
  min_fval = obj_value;
  table_header(kStepTitle);
  int moves = 0;  // pattern moves made
  for (;;) {
    // One iteration: explorations and pattern moves until no improvement.
    for (;;) {
      std::memcpy(y + 1, x + 1, sizeof(double) * n);
      double F = min_fval;
      explore(n, y, d, &F, model);
      if (!(F < min_fval)) break;
      bool restart = false;
      for (;;) {
        for (int i = 1; i <= n; i++) d[i] = y[i] > x[i] ? std::fabs(d[i]) : -std::fabs(d[i]);
        for (int i = 1; i <= n; i++) {
          double xo = x[i];
          x[i] = y[i];
          y[i] = 2 * y[i] - xo;
        }
        min_fval = F;
        // A pattern point that cannot be evaluated is worse than any other.
        F = trial(y, model, 0) == 0 ? obj_value : HUGE_VAL;
        explore(n, y, d, &F, model);
        if (!(F < min_fval)) {
          restart = true;
          break;
        }
        // Pattern moves count against the iteration limit: on a function
        // unbounded below they would go on for ever.
        if (min_niter + ++moves >= ms.mxit) {
          std::memcpy(x + 1, y + 1, sizeof(double) * n);
          min_fval = F;
          min_niter = ms.mxit;
          line_simple(kStepTitle, min_niter, min_fval, s);
          min_status = 2;
          return 0;
        }
        bool moved = false;
        for (int i = 1; i <= n; i++)
          if (std::fabs(y[i] - x[i]) > 0.5 * std::fabs(d[i])) moved = true;
        if (!moved) break;
      }
      if (!restart) break;
    }
    min_niter++;
    line_simple(kStepTitle, min_niter, min_fval, s);
    if (s <= ms.tols) {
      min_status = 0;
      return 0;
    }
    if (min_niter >= ms.mxit) {
      min_status = 2;
      return 0;
    }
    s *= ms.sred;
    for (int i = 1; i <= n; i++) d[i] *= ms.sred;
  }
}

// ---------------------------------------------------------------------------
// Algorithm 2.

int min_simplex(int model) {
  const int n = min_nfree;
  const MinSettings& ms = min_settings;
  const int nn = n + 1;
  const double eps = 0.001;
  const int konvge = min_konvge > 0 ? min_konvge : 5;
  // Vertices p (nn rows of n, row j at (j-1)*n), values y, centroid c and
  // the trial points ps and pss, all 1-based.
  BookedVec<double> work;
  const std::size_t nv = static_cast<std::size_t>(nn) * n;
  if (!work.resize(nv + 1 + static_cast<std::size_t>(nn) + 1 + 3 * (static_cast<std::size_t>(n) + 1)))
    return -1;
  double* p = work.data();  // vertex j, coordinate i at (j-1)*n + i
  double* y = p + nv + 1;
  double* c = y + nn + 1;
  double* ps = c + n + 1;
  double* pss = ps + n + 1;
  auto vx = [&](int j) { return p + static_cast<std::size_t>(j - 1) * n; };
  double* x = min_x;
  double del = 1.0;
  // Value of the trial point v; a point that cannot be evaluated moves
  // halfway towards the vertex to (value fto), and after 60 halvings
  // becomes a copy of it.
  auto contract = [&](double* v, const double* to, double fto) {
    for (int t = 0; t < 60; t++) {
      if (trial(v, model, 0) == 0) return obj_value;
      for (int i = 1; i <= n; i++) v[i] = 0.5 * (v[i] + to[i]);
    }
    if (v != to) std::memcpy(v + 1, to + 1, sizeof(double) * n);
    return fto;
  };
  // Value of a reflected, expanded or contracted point: one that cannot
  // be evaluated is worse than every vertex.
  auto value = [&](const double* v) { return trial(v, model, 0) == 0 ? obj_value : HUGE_VAL; };
  table_header(kVarTitle);
  int steps = 0;
  for (;;) {
    // Initial simplex around x.
    for (int k = 0; k < nn; k++) {
      int j = k == 0 ? nn : k;  // the starting point first
      double* v = vx(j);
      std::memcpy(v + 1, x + 1, sizeof(double) * n);
      if (j <= n) {
        v[j] += ms.slen * del;
        y[j] = contract(v, x, y[nn]);
        continue;
      }
      if (eval(v, model, 0) != 0) {
        std::memcpy(x + 1, v + 1, sizeof(double) * n);
        return 1;
      }
      y[j] = obj_value;
    }
    double flast = y[nn];
    int ilo = 1, ihi = 1;
    for (;;) {
      ilo = 1;
      ihi = 1;
      for (int j = 2; j <= nn; j++) {
        if (y[j] < y[ilo]) ilo = j;
        if (y[j] > y[ihi]) ihi = j;
      }
      for (int i = 1; i <= n; i++) {
        double t = 0;
        for (int j = 1; j <= nn; j++)
          if (j != ihi) t += vx(j)[i];
        c[i] = t / n;
      }
      double* ph = vx(ihi);
      for (int i = 1; i <= n; i++) ps[i] = 2.0 * c[i] - ph[i];
      double ys = value(ps);
      if (ys < HUGE_VAL) flast = ys;
      if (ys < y[ilo]) {
        for (int i = 1; i <= n; i++) pss[i] = -c[i] + 2.0 * ps[i];
        double yss = value(pss);
        if (yss < HUGE_VAL) flast = yss;
        if (yss < ys) {
          std::memcpy(ph + 1, pss + 1, sizeof(double) * n);
          y[ihi] = yss;
        } else {
          std::memcpy(ph + 1, ps + 1, sizeof(double) * n);
          y[ihi] = ys;
        }
      } else {
        int l = 0;
        for (int j = 1; j <= nn; j++)
          if (ys < y[j]) l++;
        if (l > 1) {
          std::memcpy(ph + 1, ps + 1, sizeof(double) * n);
          y[ihi] = ys;
        } else {
          if (l == 1) {
            std::memcpy(ph + 1, ps + 1, sizeof(double) * n);
            y[ihi] = ys;
          }
          for (int i = 1; i <= n; i++) pss[i] = 0.5 * ph[i] + 0.5 * c[i];
          double yss = value(pss);
          if (yss < HUGE_VAL) flast = yss;
          if (yss > y[ihi]) {
            // Shrink towards the lowest vertex.
            const double* pl = vx(ilo);
            const double fl = y[ilo];
            for (int j = 1; j <= nn; j++) {
              double* v = vx(j);
              if (j != ilo)
                for (int i = 1; i <= n; i++) v[i] = (v[i] + pl[i]) * 0.5;
              y[j] = contract(v, pl, fl);
              flast = y[j];
            }
          } else {
            std::memcpy(ph + 1, pss + 1, sizeof(double) * n);
            y[ihi] = yss;
          }
        }
      }
      if (++steps % konvge == 0) {
        min_niter++;
        // The variance of the vertex values about their mean: a running
        // sum of squares would leave only rounding noise for large values.
        double mean = 0;
        for (int j = 1; j <= nn; j++) mean += y[j];
        mean /= nn;
        double ss = 0;
        for (int j = 1; j <= nn; j++) ss += (y[j] - mean) * (y[j] - mean);
        min_fvar = ss / n;
        line_simple(kVarTitle, min_niter, flast, min_fvar);
        if (min_niter >= ms.mxit || min_fvar <= ms.tolv) break;
      }
    }
    // Best point: the last replaced vertex or the lowest of the last scan.
    int ib = y[ihi] < y[ilo] ? ihi : ilo;
    double* best = vx(ib);
    std::memcpy(x + 1, best + 1, sizeof(double) * n);
    min_fval = y[ib];
    if (min_niter >= ms.mxit) {
      min_status = 2;
      return 0;
    }
    // Local minimum test around the best point.
    bool restart = false;
    for (int i = 1; i <= n && !restart; i++) {
      double di = ms.slen * eps;
      double xi = x[i];
      x[i] = xi + di;
      if (trial(x, model, 0) == 0 && min_fval - obj_value > ms.tolf) {
        restart = true;
        break;
      }
      x[i] = xi - di;
      if (trial(x, model, 0) == 0 && min_fval - obj_value > ms.tolf) {
        restart = true;
        break;
      }
      x[i] = xi;
    }
    if (!restart) {
      min_status = 0;
      return 0;
    }
    del = eps;
    min_errprintf("  Restart\n");
    prot_printf("RESTART.\n");
  }
}

// ---------------------------------------------------------------------------
// Algorithms 3 and 4.

namespace {

void line_grad(int iter) {
  int n = min_nfree;
  line_header(kGradTitle);
  min_errprintf("  %3d  %20.13e %17.10e ", iter, min_fval, min_gnorm);
  min_errprintf("        --   %6d (%d,%d)\n", min_nevals, min_ngrad, min_nhess);
  prot_printf("  %3d  %20.13e %17.10e ", iter, min_fval, min_gnorm);
  prot_printf("        --   %6d (%d,%d)\n", min_nevals, min_ngrad, min_nhess);
  if (min_protlevel() >= 2) {
    prot_vec("\nParameter", n, min_x);
    prot_vec("Gradient", n, obj_g);
  }
}

}  // namespace

int min_cg(int model) {
  const int n = min_nfree;
  const MinSettings& ms = min_settings;
  const bool bfgs = ms.mina == 4;
  // The work vectors live in obj_hlow: 5n+2 doubles for conjugate
  // gradients, n(n+7)/2 for BFGS.
  const std::int64_t nn = n;
  const std::int64_t need = bfgs ? nn * (nn + 7) / 2 : 5 * nn + 2;
  if (obj_hlow == nullptr || need > min_hcap || need > INT32_MAX) return -1;
  double* w = obj_hlow;
  double* s = w;              // search vector s[1..n]
  double* xs = w + n;         // saved point
  double* gs = w + 2 * n;     // saved gradient, then y = g - g_old
  double* dr = w + 3 * n;     // Beale restart vectors (conjugate gradients)
  double* yr = w + 4 * n;
  double* hm = w + 3 * n;     // BFGS: upper triangle of H row by row, from hm[1]
  double* v = min_wv2;
  double* z = min_wv3;
  double* x = min_x;
  auto hu = [&](int i, int j) -> double& {  // H(i, j), i <= j
    return hm[static_cast<std::int64_t>(i - 1) * n - static_cast<std::int64_t>(i - 1) * (i - 2) / 2 +
              (j - i) + 1];
  };
  double yy = 0, dy = 0;
  double alpha = 1.0, dg = 0, dg1 = 0;
  int nrst = n;
  bool gflag = true;
  bool begin = true;
  table_header(kGradTitle);
restart:
  if (eval(x, model, 1) != 0) return 1;
  min_fval = obj_value;
  nrst = n;
  gflag = true;
  for (int i = 1; i <= n; i++) s[i] = -obj_g[i];
  dg1 = -dot(n, obj_g, obj_g);
  if (begin) dg = dg1;
  begin = false;
  min_gnorm = std::sqrt(dot(n, obj_g, obj_g));
  if (min_gnorm <= ms.tolg) {
    min_status = 0;
    return 0;
  }
  for (;;) {
    // Step 3: count and report the iteration.
    min_niter++;
    if (min_niter > ms.mxit) {
      min_niter = ms.mxit;
      min_status = 2;
      return 0;
    }
    line_grad(min_niter);
    // Step 4: initial step.
    double gg = dot(n, obj_g, obj_g);
    alpha = alpha * dg / dg1;
    if (nrst == 1 || bfgs) alpha = 1.0;
    if (gflag) alpha = 1.0 / std::sqrt(gg);
    if (min_protlevel() >= 2) prot_printf("Begin line search: alpha = %lg dg=%lg dg1=%lg\n", alpha, dg, dg1);
    double ap = 0, fp = min_fval, dp = dg1;
    dg = dg1;
    const double fmin = min_fval;
    std::memcpy(xs + 1, x + 1, sizeof(double) * n);
    std::memcpy(gs + 1, obj_g + 1, sizeof(double) * n);
    const double step = std::sqrt(dot(n, s, s));
    int trials = 0;
    for (;;) {
      if (min_protlevel() >= 2) prot_printf("Line search with alpha=%lg step=%lg\n", alpha, step);
      if (++trials > ms.mxitl) {
        // The estimates stand at the best point of the search.
        std::memcpy(x + 1, xs + 1, sizeof(double) * n);
        min_fval = fmin;
        min_status = -5;
        return 0;
      }
      if (alpha * step <= ms.smin) {
        std::memcpy(x + 1, xs + 1, sizeof(double) * n);
        if (!gflag) goto restart;
        if (min_protlevel() >= 2)
          prot_printf("Line search failed (smin=%lg alpha=%lg step=%lg).\n", ms.smin, alpha, step);
        min_fval = fmin;
        min_status = -2;
        return 0;
      }
      for (int i = 1; i <= n; i++) x[i] = xs[i] + alpha * s[i];
      if (trial(x, model, 1) != 0) {
        // Worse than the start of the search: shorter steps from there.
        alpha /= 3;
        ap = 0;
        fp = fmin;
        dp = dg;
        continue;
      }
      min_fval = obj_value;
      double f = obj_value;
      double dal = dot(n, obj_g, s);
      if (f > fmin && dal < 0) {
        alpha /= 3;
        ap = 0;
        fp = fmin;
        dp = dg;
        continue;
      }
      if (f <= fmin + 0.0001 * alpha * dg && std::fabs(dal / dg) <= 0.9) {
        if (bfgs || trials > 1 || std::fabs(dal / dg) <= mach_sqrteps) break;
      }
      double u1 = dp + dal - 3 * (fp - f) / (ap - alpha);
      double u2 = u1 * u1 - dp * dal;
      u2 = std::sqrt(u2 > 0 ? u2 : 0);
      double at = alpha - (dal + u2 - u1) * (alpha - ap) / (dal - dp + 2 * u2);
      double lo = alpha < ap ? alpha : ap, hi = alpha > ap ? alpha : ap;
      if (dal / dp <= 0) {
        if (at < 1.01 * lo || at > 0.99 * hi || !std::isfinite(at)) at = (alpha + ap) / 2;
      } else {
        bool keep = (dal > 0 && at > 0 && at < 0.99 * lo) || (dal <= 0 && at > 1.01 * hi);
        if (!keep || !std::isfinite(at)) at = dal <= 0 ? 2 * hi : lo / 2;
      }
      ap = alpha;
      fp = f;
      dp = dal;
      alpha = at;
    }
    // Step 6: accepted step.
    min_gnorm = std::sqrt(dot(n, obj_g, obj_g));
    if (min_gnorm <= ms.tolg) {
      min_niter++;
      line_grad(min_niter);
      min_status = 0;
      return 0;
    }
    for (int i = 1; i <= n; i++) {
      s[i] *= alpha;
      gs[i] = obj_g[i] - gs[i];  // y = g - g_old, g_old = g - y
    }
    const double* g = obj_g;
    const double* yv = gs;
    if (!bfgs) {
      // Step 7: conjugate gradients with Beale restarts.
      double gtgold = 0;
      for (int i = 1; i <= n; i++) gtgold += g[i] * (g[i] - yv[i]);
      double gtg = dot(n, g, g);
      if (std::fabs(gtgold) / gtg > 0.2) nrst = n;
      bool rst = nrst == n;
      if (rst) {
        std::memcpy(dr + 1, s + 1, sizeof(double) * n);
        std::memcpy(yr + 1, yv + 1, sizeof(double) * n);
        yy = dot(n, yr, yr);
        dy = dot(n, dr, yr);
      }
      double drg = dot(n, dr, g), yrg = dot(n, yr, g);
      double u1 = -drg / yy, u2 = 2 * drg / dy - yrg / yy, u3 = dy / yy;
      for (int i = 1; i <= n; i++) v[i] = -u3 * g[i] - u1 * yr[i] - u2 * dr[i];
      if (!rst) {
        double ydr = dot(n, yv, dr), yyr = dot(n, yv, yr);
        double w1 = -ydr / yy, w2 = -yyr / yy + 2 * ydr / dy;
        double sy = dot(n, s, yv);
        for (int i = 1; i <= n; i++) z[i] = (dy / yy) * yv[i] + w1 * yr[i] + w2 * dr[i];
        double q = dot(n, z, yv);
        double sg = dot(n, s, g), zg = dot(n, z, g);
        double e1 = -sg / sy, e2 = (1 + q / sy) * sg / sy - zg / sy;
        for (int i = 1; i <= n; i++) v[i] = v[i] - e1 * z[i] - e2 * s[i];
      }
      for (int i = 1; i <= n; i++) s[i] = v[i];
    } else {
      // Step 8: BFGS update of the inverse Hessian.
      double sy = dot(n, s, yv);
      if (gflag) {
        double scale = sy / dot(n, yv, yv);
        for (int i = 1; i <= n; i++)
          for (int j = i; j <= n; j++) hu(i, j) = i == j ? scale : 0.0;
      }
      // v = H y
      for (int i = 1; i <= n; i++) {
        double t = 0;
        for (int j = 1; j <= n; j++) t += (i <= j ? hu(i, j) : hu(j, i)) * yv[j];
        v[i] = t;
      }
      double yhy = dot(n, yv, v);
      double f1 = (1 + yhy / sy) / sy;
      for (int i = 1; i <= n; i++)
        for (int j = i; j <= n; j++) hu(i, j) += f1 * s[i] * s[j] - (s[i] * v[j] + v[i] * s[j]) / sy;
      for (int i = 1; i <= n; i++) {
        double t = 0;
        for (int j = 1; j <= n; j++) t += (i <= j ? hu(i, j) : hu(j, i)) * g[j];
        z[i] = -t;
      }
      for (int i = 1; i <= n; i++) s[i] = z[i];
    }
    // Step 9.
    // A zero slope is no descent either (and would divide the next step by 0).
    dg1 = dot(n, s, obj_g);
    if (!(dg1 < 0)) {
      min_status = -4;
      return 0;
    }
    if (!bfgs) {
      if (nrst == n) nrst = 0;
      nrst++;
    }
    gflag = false;
  }
}

// ---------------------------------------------------------------------------
// Algorithms 5 and 6.

int min_chol(int solve) {
  const int n = min_nfree;
  double* d = obj_hdiag;
  double* t = obj_hlow;
  // The pivot test is relative to the largest diagonal element, so that a
  // positive definite matrix of small scale is not refused.
  double dmax = 0.0;
  for (int i = 1; i <= n; i++)
    if (d[i] > dmax) dmax = d[i];
  const double tol = mach_sqrteps * dmax;
  for (int i = 1; i <= n; i++) {
    for (int j = 1; j < i; j++) {
      double a = t[tri(i, j)];
      for (int k = 1; k < j; k++) a -= t[tri(i, k)] * t[tri(j, k)];
      t[tri(i, j)] = a / d[j];
    }
    double c = d[i];
    for (int j = 1; j < i; j++) c -= t[tri(i, j)] * t[tri(i, j)];
    if (!(c >= tol) || !(c > 0.0)) return i;
    d[i] = std::sqrt(c);
  }
  if (solve == 1) {
    double* y = min_wv2;
    for (int i = 1; i <= n; i++) {
      double a = -obj_g[i];
      for (int k = 1; k < i; k++) a -= t[tri(i, k)] * y[k];
      y[i] = a / d[i];
    }
    for (int i = n; i >= 1; i--) {
      double a = y[i];
      for (int k = i + 1; k <= n; k++) a -= t[tri(k, i)] * min_dir[k];
      min_dir[i] = a / d[i];
    }
  }
  return 0;
}

namespace {

void line_newton(int iter) {
  const int n = min_nfree;
  line_header(kGradTitle);
  min_errprintf("  %3d  %20.13e %17.10e ", iter, min_fval, min_gnorm);
  prot_printf("  %3d  %20.13e %17.10e ", iter, min_fval, min_gnorm);
  if (iter == 1) {
    min_errprintf("         --  %6d (%d,%d)", min_nevals, min_ngrad, min_nhess);
    prot_printf("         --  %6d (%d,%d)\n", min_nevals, min_ngrad, min_nhess);
  } else {
    min_errprintf("%11.4e  %6d (%d,%d)", min_dprel, min_nevals, min_ngrad, min_nhess);
    prot_printf("%11.4e  %6d (%d,%d)\n", min_dprel, min_nevals, min_ngrad, min_nhess);
  }
  if (min_protlevel() >= 2) {
    prot_vec("\nParameter", n, min_x);
    prot_vec("Gradient", n, obj_g);
    prot_hess("Hessian", n);
  }
}

}  // namespace

int min_newton(int model) {
  const int n = min_nfree;
  const MinSettings& ms = min_settings;
  const bool newton2 = ms.mina == 6;
  const int trialreq = ms.sst == 1 ? 0 : 2;
  double* x = min_x;
  double* xp = min_xw;
  double* d = min_dir;
  if (d == nullptr || xp == nullptr) return -1;
  // Newton (II): eigenvalues and the full matrix, allocated on the first
  // indefinite Hessian.
  BookedVec<double> ev, em;
  bool havecopy = false;
  min_status = 2;
  if (eval(x, model, 2) != 0) return 1;
  min_fval = obj_value;
  table_header(kGradTitle);
  double fprev = 0;
  const std::size_t nsq = static_cast<std::size_t>(n) * n;
  for (;;) {
    min_niter++;
    if (min_niter > ms.mxit) {
      min_niter = ms.mxit;
      min_status = 2;
      return 0;
    }
    min_gnorm = std::sqrt(dot(n, obj_g, obj_g));
    if (min_niter >= 2) {
      min_dfabs = std::fabs(min_fval - fprev);
      if (fprev != 0) min_dfabs /= fprev;
      double m = 0;
      for (int i = 1; i <= n; i++) {
        double c = std::fabs(x[i] - xp[i]);
        if (x[i] != 0) c /= std::fabs(x[i]);
        if (c > m) m = c;
      }
      min_dprel = m;
      if (min_protlevel() >= 2) {
        prot_scalar("Change in function value", min_dfabs);
        prot_scalar("Change in parameter estimates", min_dprel);
      }
    }
    line_newton(min_niter);
    if (ms.crit == 1 || min_niter >= 2) {
      bool conv = false;
      if (ms.crit == 1) conv = min_gnorm <= ms.tolg;
      else if (ms.crit == 2) conv = std::fabs(min_dfabs) <= ms.tolf;
      else if (ms.crit == 3) conv = std::fabs(min_dprel) <= ms.tolp;
      if (!ms.crit_set && min_niter >= 2)
        conv = conv || min_gnorm <= ms.tolg || std::fabs(min_dfabs) <= ms.tolf;
      if (conv) {
        min_status = 0;
        return 0;
      }
    }
    fprev = min_fval;
    std::memcpy(xp + 1, x + 1, sizeof(double) * n);
    if (havecopy) {
      double* a = em.data();
      for (int i = 1; i <= n; i++) {
        a[(i - 1) * n + i] = obj_hdiag[i];
        for (int j = 1; j < i; j++) a[(i - 1) * n + j] = a[(j - 1) * n + i] = obj_hlow[tri(i, j)];
      }
    }
    bool curvilinear = false;
    double lambda = 0;
    double* vv = min_wv3;
    if (min_chol(1) == 0) {
      min_errprintf("\n");
      if (min_protlevel() >= 2) prot_vec("Search vector", n, d);
    } else {
      numprob[4]++;
      min_errprintf("  (npd)\n");
      if (min_protlevel() >= 2) prot_printf("Hessian not positive definite.\n");
      for (int i = 1; i <= n; i++) d[i] = -obj_g[i];
      if (newton2) {
        if (!havecopy) {
          if (!ev.resize(static_cast<std::size_t>(n) + 1) || !em.resize(nsq + 1)) return -1;
          if (eval(x, model, 2) != 0) return 1;
          double* a = em.data();
          for (int i = 1; i <= n; i++) {
            a[(i - 1) * n + i] = obj_hdiag[i];
            for (int j = 1; j < i; j++)
              a[(i - 1) * n + j] = a[(j - 1) * n + i] = obj_hlow[tri(i, j)];
          }
          havecopy = true;
        }
        if (eig_sym(n, ev.data(), em.data()) != 0) {
          min_status = -3;
          return 0;
        }
        lambda = ev[1];
        const double* z = em.data();
        for (int i = 1; i <= n; i++) vv[i] = z[(i - 1) * n + 1];
        if (min_protlevel() >= 2) {
          prot_scalar("Minimum eigenvalue", lambda);
          prot_vec("Associated eigenvector", n, vv);
        }
        if (dot(n, vv, obj_g) > 0)
          for (int i = 1; i <= n; i++) vv[i] = -vv[i];
        curvilinear = true;
      }
    }
    double alpha = 1.0;
    if (curvilinear) {
      double h = (0.5 * lambda * dot(n, vv, vv) + dot(n, obj_g, d)) * ms.amue;
      for (;;) {
        double sa = std::sqrt(alpha);
        for (int i = 1; i <= n; i++) x[i] = xp[i] + alpha * d[i] + sa * vv[i];
        // A point that cannot be evaluated is a step too long.
        if (trial(x, model, trialreq) == 0) {
          double df = obj_value - fprev;
          if (df <= h * alpha || std::fabs(df) <= ms.tolf) break;
        }
        alpha *= 0.5;
        if (alpha < ms.smin) {
          std::memcpy(x + 1, xp + 1, sizeof(double) * n);
          min_fval = fprev;
          min_status = -2;
          return 0;
        }
      }
    } else {
      if (min_protlevel() >= 2) prot_printf("Step size search.\n");
      double h = ms.amue * dot(n, obj_g, d);
      for (;;) {
        for (int i = 1; i <= n; i++) x[i] = xp[i] + alpha * d[i];
        if (trial(x, model, trialreq) == 0) {
          if (min_protlevel() >= 2) prot_scalar("Function value", obj_value);
          double df = obj_value - fprev;
          if (df <= h * alpha) break;
          if (min_protlevel() >= 2) {
            prot_scalar("Change in function value", df);
            prot_scalar("Armijo test criterion", h * alpha);
          }
          if (std::fabs(df) <= ms.tolf) break;
        } else if (min_protlevel() >= 2) {
          prot_printf("Function value not available.\n");
        }
        alpha *= 0.5;
        if (alpha < ms.smin) {
          std::memcpy(x + 1, xp + 1, sizeof(double) * n);
          min_fval = fprev;
          min_status = -2;
          return 0;
        }
      }
    }
    if (ms.sst == 1 && eval(x, model, 2) != 0) return 1;
    min_fval = obj_value;
    if (min_protlevel() >= 2) prot_scalar("Step size", alpha);
  }
}
