// The orthogonal distance regression solver: argument checks, the layout
// of the work arrays, scale factors, the accuracy of f, the trust-region
// iteration, the steps and the covariance of the estimates.
#include "numeric/odr.h"

#include <cblas.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/mach.h"
#include "core/msg.h"
#include "expr/specfn.h"
#include "numeric/chol.h"
#include "numeric/linalg.h"
#include "numeric/minimize.h"

// Fits the parameters of a user function to data by least squares, with errors in y alone or, when
// odr_mode is 1, in both y and x. odr_drive checks its arguments, divides the caller's work array
// and hands over to odr_iterate, which evaluates derivatives with odr_jacobian and asks odr_lm for
// steps; odr_lm calls odr_step with varying damping until the step fits the trust radius. The
// stages share one file-level problem record, so two solves cannot overlap. The callbacks must be
// set before the call, and results come back as counters, sums and offsets into the work array.
OdrFcn odr_fcnp = nullptr;
OdrJac odr_jacp = nullptr;
int odr_mode = 0, odr_anader = 0, odr_maxit = 50, odr_cycle = 0;
int odr_niter = 0, odr_nfcn = 0, odr_njac = 0, odr_rankdef = 0, odr_df = 0;
// Elements 0 and 1 hold the weighted sums of squares of the errors in y and in x. Element 2 holds
// their total, which odr_covariance replaces by the residual variance.
double odr_sums[3] = {};
// Offsets into the caller's work array: element i of a result is work[offset + i], and 0 means the
// result was not produced. odr_delta leads to x + delta, not to delta alone.
int odr_yhat = 0, odr_eps = 0, odr_delta = 0, odr_sd = 0, odr_cov = 0;

std::int64_t odr_lwork(int n, int m, int np) {
  const std::int64_t N = n, M = m, P = np;
  // Must agree with the pieces taken in odr_drive, including the spare 2 n m. For n = 10, m = 2,
  // np = 3 the sum is 200 + 70 + 60 + 24 + 17 = 371.
  return 10 * N * M + 7 * N + 2 * N * P + 8 * P + 17;
}

// Belongs before a solve: odr_drive does not zero the counters, and odr_iterate compares odr_niter
// with the iteration limit. Callbacks and settings are left alone.
void odr_clear() {
  odr_niter = odr_nfcn = odr_njac = 0;
  odr_rankdef = odr_df = 0;
  odr_sums[0] = odr_sums[1] = odr_sums[2] = 0.0;
  odr_yhat = odr_eps = odr_delta = odr_sd = odr_cov = 0;
}

namespace {

// The problem of the running solve.  Every array is counted from 1 (its
// pointer is one below element 1) and lies in the caller's work arrays.
struct OdrProblem {
  // p counts the parameters that are not fixed. Packed vectors hold p entries in parameter order,
  // while beta has all np.
  int n = 0, m = 0, np = 0, p = 0;
  bool odr = false;
  const double* X = nullptr;
  const double* Y = nullptr;
  double* beta = nullptr;          // full parameter vector (the caller's)
  const std::int8_t* ifixb = nullptr;
  const std::int8_t* ifixx = nullptr;
  int ldifx = 0;
  const double* WE = nullptr;
  bool weighted = false;
  int neta = 15;                   // good digits of f
  double h = 0;                    // relative forward-difference step
  // n x m: delta, trial delta, saved delta, x + delta, scales tt, weighted
  // df/dx, step t, (w d)^2.
  double *del, *deln, *dels, *xpd, *tt, *fjd, *tst, *wd2;
  // n: weighted eps, trial, saved, omega, u, Q'u, q (and scratch).
  double *eps, *epsn, *epss, *om, *u, *qty, *q;
  // n x np (row length np): weighted df/dbeta (estimated columns), the
  // transformed matrix and its factor.
  double *fjb, *tfj;
  // np: estimates (packed), trial, saved, step s, scales ss, qraux, work, spare.
  double *bc, *bn, *bs, *s, *ss, *qraux, *wp, *bx;
  double* scal;                    // 17 scalars
  double* work = nullptr;          // the caller's work array (offsets)
  int* kpvt;                       // pivot order, 1-based entries
  int rankdef = 0;
  double rcond = 0;
  double alpha_prev = 0;
};
OdrProblem P;

inline double wcase(int i) { return P.weighted ? P.WE[i] : 1.0; }
// Rows lie one after another and both subscripts start at 1: ix(2, 3, 4) = 4 + 3 = 7.
inline std::int64_t ix(int i, int k, int ld) { return static_cast<std::int64_t>(i - 1) * ld + k; }

// Norm of the concatenation of two vectors, each element multiplied by a
// scale, without overflow: the scaled sum of squares of both parts.
struct NormAcc {
  // The sum of squares so far is scale * scale * ssq, with scale the largest magnitude seen.
  // Adding 3 and then 4 gives scale 4 and ssq 1 + (3/4)^2 = 1.5625, so the norm is 4 * 1.25 = 5.
  double scale = 0, ssq = 1;
  void add(double v) {
    if (v == 0.0) return;
    double a = std::fabs(v);
    if (scale < a) {
      ssq = 1.0 + ssq * (scale / a) * (scale / a);
      scale = a;
    } else {
      ssq += (a / scale) * (a / scale);
    }
  }
  double norm() const { return scale * std::sqrt(ssq); }
};

// Scale norm of the estimates and delta: || (ss b, tt d) ||.
double scaled_norm(const double* b, const double* d) {
  NormAcc acc;
  for (int j = 1; j <= P.p; j++) acc.add(P.ss[j] * b[j]);
  if (P.odr) {
    const std::int64_t nm = static_cast<std::int64_t>(P.n) * P.m;
    for (std::int64_t e = 1; e <= nm; e++) acc.add(P.tt[e] * d[e]);
  }
  return acc.norm();
}

// Full parameter vector from the packed estimates.
void unpack(const double* b) {
  // Fixed parameters keep the caller's values. With flags 1, 0, 1 the packed b[1] goes to beta[1]
  // and b[2] to beta[3].
  for (int k = 1, j = 0; k <= P.np; k++)
    if (!P.ifixb || P.ifixb[k]) P.beta[k] = b[++j];
}

// x + delta.
void form_xpd(const double* d) {
  const std::int64_t nm = static_cast<std::int64_t>(P.n) * P.m;
  if (!P.odr) {
    std::memcpy(P.xpd + 1, P.X + 1, sizeof(double) * static_cast<std::size_t>(nm));
    return;
  }
  for (std::int64_t e = 1; e <= nm; e++) P.xpd[e] = P.X[e] + d[e];
}

int call_fcn(double* f) {
  // Counts failed calls and those made for finite differences too. A nonzero return from the user
  // function means that f could not be evaluated.
  odr_nfcn++;
  return odr_fcnp(P.n, P.np, P.m, P.beta, P.xpd, f);
}

// f at the packed estimates b and delta d into e as weighted errors
// w (f - y); 0 or -1.
int eval_eps(const double* b, const double* d, double* e) {
  // Leaves P.beta and P.xpd at the point evaluated, which may be a rejected trial. Code that needs
  // the current estimates must unpack them again.
  unpack(b);
  form_xpd(d);
  if (call_fcn(e) != 0) return -1;
  for (int i = 1; i <= P.n; i++) e[i] = wcase(i) * (e[i] - P.Y[i]);
  return 0;
}

// || (w eps, w d delta) ||.
double resid_norm(const double* e, const double* d) {
  NormAcc acc;
  for (int i = 1; i <= P.n; i++) acc.add(e[i]);
  if (P.odr) {
    const std::int64_t nm = static_cast<std::int64_t>(P.n) * P.m;
    // wd2 holds squared weights, so the root restores the factor that applies to delta itself.
    for (std::int64_t k = 1; k <= nm; k++) acc.add(std::sqrt(P.wd2[k]) * d[k]);
  }
  return acc.norm();
}

// Scale factors of a vector of values: 1 when all are 0; otherwise 10/min
// for a zero value and 1/|v| when the nonzero magnitudes span a decade or
// more, else 1/max.
void scale_set(int count, const double* v, std::int64_t stride, double* out,
               std::int64_t ostride) {
  // Zero marks that no nonzero value has been seen. For 2, 0, 50 the factors are 1/2, 10/2 = 5 and
  // 1/50; for 2, 0, 5 the span is under a decade and they are 1/5, 5 and 1/5.
  double vmax = 0, vmin = 0;
  for (int i = 0; i < count; i++) {
    double a = std::fabs(v[i * stride]);
    if (a == 0.0) continue;
    if (vmax == 0.0 || a > vmax) vmax = a;
    if (vmin == 0.0 || a < vmin) vmin = a;
  }
  for (int i = 0; i < count; i++) {
    double a = std::fabs(v[i * stride]);
    double r = 1.0;
    if (vmax > 0.0) {
      if (a == 0.0)
        r = 10.0 / vmin;
      else if (sf_log(vmax) / std::log(10.0) - sf_log(vmin) / std::log(10.0) >= 1.0)
        r = 1.0 / a;
      else
        r = 1.0 / vmax;
    }
    out[i * ostride] = r;
  }
}

inline bool x_free(int i, int k) {
  // Without flags all inputs are free. A leading dimension of 1 means one row of flags shared by
  // all cases; otherwise each case has its own row.
  if (!P.ifixx || P.ldifx == 0) return true;
  return P.ldifx == 1 ? P.ifixx[k] != 0 : P.ifixx[ix(i, k, P.m)] != 0;
}

}  // namespace

int odr_fdjac() {
  const int n = P.n, m = P.m, np = P.np;
  // The three scratch vectors are borrowed from odr_step, which refills them, so nothing in them
  // survives a derivative evaluation.
  double* f0 = P.qty;
  double* f1 = P.u;
  double* stp = P.om;
  form_xpd(P.del);
  unpack(P.bc);
  if (call_fcn(f0) != 0) return -1;
  for (int k = 1, j = 0; k <= np; k++) {
    if (P.ifixb && !P.ifixb[k]) continue;
    j++;
    const double b = P.beta[k];
    const double sgn = b < 0 ? -1.0 : 1.0;
    // Adding the increment and subtracting b again gives the difference that floating point really
    // makes, which is the right divisor. The scale keeps the step from vanishing at b = 0: with ss
    // = 0.5 and h = 0.001 it is 0.002.
    double step = (b + sgn * std::fmax(std::fabs(b), 1.0 / P.ss[j]) * P.h) - b;
    P.beta[k] = b + step;
    int rc = call_fcn(f1);
    // Restored before the return code is tested, so a failed call does not leave the parameter
    // shifted.
    P.beta[k] = b;
    if (rc != 0) return -1;
    for (int i = 1; i <= n; i++) P.fjb[ix(i, j, np)] = (f1[i] - f0[i]) / step;
  }
  if (!P.odr) return 0;
  for (int k = 1; k <= m; k++) {
    bool any = false;
    for (int i = 1; i <= n && !any; i++) any = x_free(i, k);
    if (!any) {
      for (int i = 1; i <= n; i++) P.fjd[ix(i, k, m)] = 0.0;
      continue;
    }
    // One call serves a whole input column, because each case's f is taken to depend on its own
    // row of inputs. Every case therefore has its own step.
    for (int i = 1; i <= n; i++) {
      double& u = P.xpd[ix(i, k, m)];
      const double sgn = u < 0 ? -1.0 : 1.0;
      stp[i] = (u + sgn * std::fmax(std::fabs(u), 1.0 / P.tt[ix(i, k, m)]) * P.h) - u;
      u += stp[i];
    }
    int rc = call_fcn(f1);
    form_xpd(P.del);
    if (rc != 0) return -1;
    for (int i = 1; i <= n; i++) P.fjd[ix(i, k, m)] = (f1[i] - f0[i]) / stp[i];
  }
  return 0;
}

int odr_jacobian() {
  const int n = P.n, m = P.m, np = P.np;
  if (odr_anader) {
    unpack(P.bc);
    form_xpd(P.del);
    // Counts analytic evaluations; finite-difference derivatives show up in odr_nfcn instead.
    odr_njac++;
    // The full df/dbeta goes to the factor's space, then its estimated
    // columns are packed.
    if (odr_jacp(n, np, m, P.beta, P.xpd, P.tfj, P.fjd) != 0) return -1;
    for (int i = 1; i <= n; i++)
      for (int k = 1, j = 0; k <= np; k++)
        if (!P.ifixb || P.ifixb[k]) P.fjb[ix(i, ++j, np)] = P.tfj[ix(i, k, np)];
  } else if (odr_fdjac() != 0) {
    return -1;
  }
  // The errors are stored as w (f - y), so the derivatives must carry the same case weight before
  // the two are combined.
  for (int i = 1; i <= n; i++) {
    const double w = wcase(i);
    if (w != 1.0)
      for (int j = 1; j <= P.p; j++) P.fjb[ix(i, j, np)] *= w;
  }
  if (!P.odr) return 0;
  for (int i = 1; i <= n; i++) {
    const double w = wcase(i);
    for (int k = 1; k <= m; k++) {
      double& v = P.fjd[ix(i, k, m)];
      // A zero derivative for a fixed input, together with a delta that starts at 0, keeps its
      // correction at 0.
      v = x_free(i, k) ? v * w : 0.0;
    }
  }
  return 0;
}

// Divides in place by the diagonal matrix E = wd2 + alpha tt^2, the same E that odr_step uses when
// it eliminates delta; the two formulas must stay equal.
void odr_esolve(double alpha, double* t) {
  const std::int64_t nm = static_cast<std::int64_t>(P.n) * P.m;
  for (std::int64_t e = 1; e <= nm; e++) t[e] /= P.wd2[e] + alpha * P.tt[e] * P.tt[e];
}

// Solves the linearised problem at damping alpha, leaving the parameter step in P.s and the delta
// step in P.tst, and returns their scaled length. Delta is eliminated case by case, so that just
// an n by p least-squares problem remains. A call with alpha 0 must come first after each new
// Jacobian: it sets the pivot order and rank that the damped calls reuse.
double odr_step(double alpha) {
  const int n = P.n, m = P.m, np = P.np, p = P.p;
  const bool gn = alpha == 0.0;
  // The transformed problem: rows (J_b)_i / omega_i, right-hand side
  // -(r_i - q_i) / omega_i.
  const int kp = gn ? p : p - P.rankdef;
  for (int i = 1; i <= n; i++) {
    double om = 1.0, q = 0.0;
    if (P.odr)
      for (int k = 1; k <= m; k++) {
        const std::int64_t e = ix(i, k, m);
        const double E = P.wd2[e] + alpha * P.tt[e] * P.tt[e];
        if (E == 0.0) continue;
        const double jd = P.fjd[e];
        // Eliminating delta inflates the variance of case i to omega^2 = 1 + sum of jd^2 / E. With
        // one input, jd = 2 and E = 4, omega^2 is 2 and the row is divided by its root. Without
        // errors in x, omega stays 1 and q stays 0, which is ordinary least squares.
        om += jd * jd / E;
        q += jd * P.wd2[e] * P.del[e] / E;
      }
    om = std::sqrt(om);
    P.om[i] = om;
    P.q[i] = q;
    P.u[i] = -(P.eps[i] - q) / om;
    for (int k = 1; k <= kp; k++)
      P.tfj[ix(i, k, np)] = P.fjb[ix(i, gn ? k : P.kpvt[k], np)] / om;
  }
  double* T = P.tfj + 1;  // element (1,1) of the factor
  auto R = [&](int r, int c) -> double& { return T[static_cast<std::int64_t>(r - 1) * np + (c - 1)]; };
  int info = 0;
  if (kp > 0) {
    if (gn) {
      // Zero entries tell dqrdc that all columns may be exchanged. Damped calls load the columns
      // already in pivot order and factor without exchanges.
      for (int k = 1; k <= p; k++) P.kpvt[k] = 0;
      dqrdc(T, np, n, kp, P.qraux + 1, P.kpvt + 1, P.wp + 1, 1);
    } else {
      dqrdc(T, np, n, kp, P.qraux + 1, nullptr, P.wp + 1, 0);
    }
    dqrsl(T, np, n, kp, P.qraux + 1, P.u + 1, nullptr, P.qty + 1, nullptr, nullptr, nullptr,
          1000, &info);
  }
  int k_eff = kp;
  if (gn) {
    // Rank: drop the column behind the largest component of the null
    // vector until the leading triangle is well conditioned.
    int rd = 0;
    P.rcond = 0.0;
    for (int kk = p; kk >= 1; kk--) {
      double rc = 0.0;
      dtrco(T, np, kk, &rc, P.wp + 1, 1);
      P.rcond = rc;
      k_eff = kk;
      if (rc > mach_eps) break;
      // cblas_idamax counts from 0, the pivot order from 1.
      int imax = static_cast<int>(cblas_idamax(kk, P.wp + 1, 1)) + 1;
      if (imax != kk) {
        // Moves the suspect column to the end of the leading triangle and keeps the factor
        // triangular, updating Q'u along with it. The pivot list is then shifted alike: for imax =
        // 2 and kk = 4 the order a, b, c, d becomes a, c, d, b.
        dchex(T, np, kk, imax, kk, P.qty + 1, 1, 1, P.bn + 1, P.s + 1, 2);
        int keep = P.kpvt[imax];
        for (int i = imax; i < kk; i++) P.kpvt[i] = P.kpvt[i + 1];
        P.kpvt[kk] = keep;
      }
      rd++;
      k_eff = kk - 1;
    }
    P.rankdef = rd;
    odr_rankdef = rd;
  } else if (kp > 0) {
    // Append the rows sqrt(alpha) ss(j) e_j in pivot order and eliminate
    // each by plane rotations against R and Q'u.
    const double sa = std::sqrt(alpha);
    for (int k = 1; k <= kp; k++) {
      for (int j = 1; j <= kp; j++) P.wp[j] = 0.0;
      // The added row has target 0, so it penalises the scaled size of the step. Entries before k
      // are zero, which lets the rotations start at column k; the fill they create collects in wp.
      P.wp[k] = sa * P.ss[P.kpvt[k]];
      double rhs = 0.0;
      for (int j = k; j <= kp; j++) {
        double a = R(j, j), b = P.wp[j], c = 0, sn = 0;
        cblas_drotg(&a, &b, &c, &sn);
        R(j, j) = a;
        if (j < kp) cblas_drot(kp - j, &R(j, j + 1), 1, P.wp + j + 1, 1, c, sn);
        double qj = P.qty[j];
        P.qty[j] = c * qj + sn * rhs;
        rhs = -sn * qj + c * rhs;
      }
    }
  }
  // s from R s = Q'u over the first k_eff components, in parameter order.
  for (int j = 1; j <= p; j++) P.wp[j] = 0.0;
  if (k_eff > 0) {
    for (int j = 1; j <= k_eff; j++) P.wp[j] = P.qty[j];
    dtrsl(T, np, k_eff, P.wp + 1, 1, &info);
    if (info != 0)
      for (int j = 1; j <= k_eff; j++) P.wp[j] = 0.0;
  }
  for (int j = 1; j <= p; j++) P.s[j] = 0.0;
  // Undoes the pivoting. Parameters dropped for rank deficiency keep the step 0 set just before.
  for (int j = 1; j <= k_eff; j++) P.s[P.kpvt[j]] = P.wp[j];
  // t(i,k) = -(J_d(i,k) b_i + g(i,k)) / E(i,k).
  if (P.odr) {
    for (int i = 1; i <= n; i++) {
      double js = 0.0;
      for (int j = 1; j <= p; j++) js += P.fjb[ix(i, j, np)] * P.s[j];
      // With the parameter step known, this is the part of the linearised error that each case
      // passes back to its inputs.
      const double b = (P.eps[i] + js - P.q[i]) / (P.om[i] * P.om[i]);
      for (int k = 1; k <= m; k++) {
        const std::int64_t e = ix(i, k, m);
        P.tst[e] = -(P.fjd[e] * b + P.wd2[e] * P.del[e]);
      }
    }
    odr_esolve(alpha, P.tst);
  }
  return scaled_norm(P.s, P.tst);
}

// Looks for the damping whose step length is within 10 percent of the radius tau. The step of the
// last odr_step call stays in P.s and P.tst. The result counts the step computations, with 12
// reserved for a search that ended without a match.
int odr_lm(double* tau, double* alpha, double* phi) {
  const int n = P.n, m = P.m, np = P.np, p = P.p;
  double phi0 = odr_step(0.0);
  // A negative tau marks the first call of a solve: its magnitude is a multiple of the undamped
  // step length.
  if (*tau < 0) *tau = std::fabs(*tau) * phi0;
  const double t = *tau;
  // The undamped step is good enough if it exceeds the radius by at most a tenth: a length of 2.1
  // passes for a radius of 2.
  if (phi0 - t <= 0.1 * t) {
    *alpha = 0.0;
    *phi = phi0;
    return 1;
  }
  // Upper bound of alpha: the norm of the scaled gradient over tau.
  NormAcc g;
  for (int j = 1; j <= p; j++) {
    double sum = 0.0;
    for (int i = 1; i <= n; i++) sum += P.fjb[ix(i, j, np)] * P.eps[i];
    g.add(sum / P.ss[j]);
  }
  if (P.odr)
    for (int i = 1; i <= n; i++)
      for (int k = 1; k <= m; k++) {
        const std::int64_t e = ix(i, k, m);
        g.add((P.fjd[e] * P.eps[i] + P.wd2[e] * P.del[e]) / P.tt[e]);
      }
  double top = g.norm() / t, bot = 0.0;
  double a2 = *alpha;
  // The damping of the previous call is a starting guess as long as it lies below the bound.
  if (a2 > top || a2 == 0.0) a2 = 0.001 * top;
  double a1 = 0.0, phi1 = phi0 - t;
  double last = 0.0;
  for (int i = 2; i <= 11; i++) {
    const double ph = odr_step(a2);
    const double phi2 = ph - t;
    *phi = ph;
    *alpha = a2;
    if (std::fabs(phi2) <= 0.1 * t || (a2 == bot && phi2 < 0)) return i;
    if (phi1 == phi2) return 12;
    // Secant estimate of where the length equals the radius. With a1 = 0, phi1 = 3, a2 = 1, phi2 =
    // 1 and t = 1, sa is -0.5 and the root a2 - sa is 1.5. The next guess below is stretched by
    // (phi1 + t) / t = 4 to allow for the curvature, giving 3.
    const double sa = phi2 * (a1 - a2) / (phi1 - phi2);
    // More damping shortens the step, so a step that is too short lowers the upper end and one
    // that is too long raises the lower end.
    if (phi2 < 0)
      top = std::fmin(top, a2);
    else
      bot = std::fmax(bot, a2);
    if (phi1 * phi2 > 0)
      bot = std::fmax(bot, a2 - sa);
    else
      top = std::fmin(top, a2 - sa);
    double an = a2 - sa * (phi1 + t) / t;
    // A guess outside the bracket, or one that is not a number, is replaced by the geometric mean
    // of the ends; the factor 0.001 keeps it positive while the lower end is still 0.
    if (!(an > bot && an < top)) an = std::fmax(0.001 * top, std::sqrt(top * bot));
    a1 = a2;
    phi1 = phi2;
    last = a2;
    a2 = an;
  }
  *alpha = last;
  return 12;
}

namespace {

// Keeps a trial's estimates, errors and delta. The matching scalars are saved by odr_iterate, and
// both sets must be restored together.
void trial_save() {
  const std::int64_t nm = static_cast<std::int64_t>(P.n) * P.m;
  std::memcpy(P.bs + 1, P.bn + 1, sizeof(double) * static_cast<std::size_t>(P.p));
  std::memcpy(P.epss + 1, P.epsn + 1, sizeof(double) * static_cast<std::size_t>(P.n));
  if (P.odr) std::memcpy(P.dels + 1, P.deln + 1, sizeof(double) * static_cast<std::size_t>(nm));
}

void trial_restore() {
  const std::int64_t nm = static_cast<std::int64_t>(P.n) * P.m;
  std::memcpy(P.bn + 1, P.bs + 1, sizeof(double) * static_cast<std::size_t>(P.p));
  std::memcpy(P.epsn + 1, P.epss + 1, sizeof(double) * static_cast<std::size_t>(P.n));
  if (P.odr) std::memcpy(P.deln + 1, P.dels + 1, sizeof(double) * static_cast<std::size_t>(nm));
}

// The iteration; 0 ... 3 or a negative status.
int odr_iterate(double taufac, double sstol, double partol, double wss) {
  const int n = P.n, m = P.m, np = P.np, p = P.p;
  const std::int64_t nm = static_cast<std::int64_t>(n) * m;
  double rnorm = std::sqrt(wss);
  // A perfect start ends here, because the reductions below are divided by this norm.
  if (rnorm == 0.0) return 1;
  if (odr_cycle == 0)
    min_errprintf("\nCycle  Iter    Norm of Errors      Parameter Change    FCall\n");
  double tau = -taufac, alpha = 0.0;
  double snorm = scaled_norm(P.bc, P.del);
  double nlmstot = 0.0;
  // Each pass starts from an accepted point with fresh derivatives. The inner loop tries steps
  // with these same derivatives until one is accepted or a stop applies.
  for (;;) {
    odr_niter++;
    if (odr_jacobian() != 0) return -9;
    int ntrial = 0;
    bool intdbl = false, have_trial = false;
    double rnormn = 0.0, actred = 0, prered = 0, pnorm = 0;
    double s_actred = 0, s_prered = 0, s_rnormn = 0;
    for (;;) {
      // The iteration limit also bounds the trials within one iteration.
      if (++ntrial > odr_maxit) return -8;
      int nlms = odr_lm(&tau, &alpha, &pnorm);
      nlmstot += nlms;
      for (int j = 1; j <= p; j++) P.bn[j] = P.bc[j] + P.s[j];
      if (P.odr)
        for (std::int64_t e = 1; e <= nm; e++) P.deln[e] = P.del[e] + P.tst[e];
      // Predicted reduction from the linearised weighted residuals.
      NormAcc lin;
      for (int i = 1; i <= n; i++) {
        double v = 0.0;
        for (int j = 1; j <= p; j++) v += P.fjb[ix(i, j, np)] * P.s[j];
        if (P.odr)
          for (int k = 1; k <= m; k++) v += P.fjd[ix(i, k, m)] * P.tst[ix(i, k, m)];
        lin.add(v);
      }
      if (P.odr)
        for (std::int64_t e = 1; e <= nm; e++) lin.add(std::sqrt(P.wd2[e]) * P.tst[e]);
      const double temp1 = lin.norm() / rnorm;
      const double temp2 = std::sqrt(alpha) * pnorm / rnorm;
      // Both terms are relative to the current squared norm. With temp1 = 0.6, temp2 = 0.2 the
      // predicted reduction is 0.36 + 0.08 = 0.44 and the directional derivative -0.4.
      prered = temp1 * temp1 + temp2 * temp2 / 0.5;
      const double dirder = -(temp1 * temp1 + temp2 * temp2);
      // A failed evaluation does not end the solve. On a first trial the norm is set to about 13
      // times the current one, which makes the actual reduction -1 and so shrinks the radius by
      // ten.
      if (eval_eps(P.bn, P.deln, P.epsn) == 0)
        rnormn = resid_norm(P.epsn, P.deln);
      else
        rnormn = (have_trial ? rnormn : rnorm) / 0.075;
      have_trial = true;
      actred = 0.1 * rnormn < rnorm ? 1.0 - (rnormn / rnorm) * (rnormn / rnorm) : -1.0;
      double ratio = prered != 0.0 ? actred / prered : 0.0;
      // A doubled radius that does worse than the saved trial falls back
      // to it (a trial worse than the start has ratio < 0 anyway).
      if (intdbl && (ratio < 1e-4 || rnormn > s_rnormn)) {
        // The ratio of 0.5 set below lies above the shrinking limit and under the doubling limit,
        // so the restored trial is accepted without another attempt.
        trial_restore();
        actred = s_actred;
        prered = s_prered;
        rnormn = s_rnormn;
        tau *= 0.5;
        alpha *= 2.0;
        ratio = 0.5;
      }
      intdbl = false;
      if (ratio < 0.25) {
        // The shrink factor lies between 0.1 and 0.5. For actred = -0.4 and dirder = -0.2 it is
        // 0.5 * 0.2 / 0.4 = 0.25, and the damping then grows fourfold.
        double temp = actred >= 0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
        if (0.1 * rnormn >= rnorm || temp < 0.1) temp = 0.1;
        tau = temp * std::fmin(tau, pnorm / 0.1);
        alpha /= temp;
      } else if (alpha == 0.0) {
        tau = pnorm / 0.5;
      } else if (ratio >= 0.75 && nlms < 12) {
        // A step that matches its prediction this well is not accepted at once: a doubled radius
        // is tried with the same derivatives, with this trial kept to fall back on.
        trial_save();
        s_actred = actred;
        s_prered = prered;
        s_rnormn = rnormn;
        tau = pnorm / 0.5;
        alpha *= 0.5;
        intdbl = true;
        if (tau > 0) continue;
      }
      bool accepted = false;
      // A rejected trial leaves the estimates, delta and errors as they were, so the next trial
      // starts from the same point with the smaller radius.
      if (ratio >= 1e-4) {
        std::memcpy(P.bc + 1, P.bn + 1, sizeof(double) * static_cast<std::size_t>(p));
        if (P.odr) std::memcpy(P.del + 1, P.deln + 1, sizeof(double) * static_cast<std::size_t>(nm));
        std::memcpy(P.eps + 1, P.epsn + 1, sizeof(double) * static_cast<std::size_t>(n));
        rnorm = rnormn;
        snorm = scaled_norm(P.bc, P.del);
        accepted = true;
      }
      const bool cnvss =
          rnorm == 0.0 || (std::fabs(actred) <= sstol && prered <= sstol && 0.5 * ratio <= 1.0);
      // The radius has become negligible against the scaled size of the estimates. This is tested
      // after rejected trials too. The sum below yields 1, 2 or 3 for error convergence, parameter
      // convergence or both.
      const bool cnvpar = partol * snorm >= tau;
      const int info = (cnvss ? 1 : 0) + (cnvpar ? 2 : 0);
      min_errprintf("%4d %5d  %20.13e %20.13e %6d (%d)\n", odr_cycle, odr_niter, rnorm, pnorm,
                    odr_nfcn, odr_njac);
      if (silent < 2) std::fflush(stderr);
      if (min_protlevel() > 0) {
        prot_printf("\nIteration: %d\n", odr_niter);
        prot_printf("Current number of function calls: %d (%d)\n\n", odr_nfcn, odr_njac);
        // Evaluating the trial put its values into P.beta, so the current estimates are written
        // back before printing.
        unpack(P.bc);
        prot_vec("Parameter", np, P.beta);
        prot_scalar("Reciprocal condition number", P.rcond);
        prot_scalar("Norm of errors", rnorm);
      }
      if (info != 0) {
        P.scal[1] = nlmstot / odr_niter;
        return info;
      }
      if (accepted) {
        // The iteration limit is tested after an accepted step, so a stop with 0 still leaves
        // improved estimates in place.
        if (odr_niter < odr_maxit) break;
        P.scal[1] = nlmstot / odr_niter;
        return 0;
      }
    }
  }
}

// Covariance of the estimates at the end: standard errors into bs, the
// upper triangle (row length np) into the space of fjb.  -1 when the
// Jacobians cannot be evaluated.
int odr_covariance(double rnorm) {
  const int n = P.n, m = P.m, np = P.np, p = P.p;
  if (odr_jacobian() != 0) return -1;
  // Cases whose weighted derivatives are all zero, such as those of weight 0, carry no information
  // and do not add to the degrees of freedom.
  int usable = 0;
  for (int i = 1; i <= n; i++) {
    bool nz = false;
    for (int j = 1; j <= p && !nz; j++) nz = P.fjb[ix(i, j, np)] != 0.0;
    if (P.odr)
      for (int k = 1; k <= m && !nz; k++) nz = P.fjd[ix(i, k, m)] != 0.0;
    if (nz) usable++;
  }
  for (int i = 1; i <= n; i++) {
    double om = 1.0;
    if (P.odr)
      for (int k = 1; k <= m; k++) {
        const std::int64_t e = ix(i, k, m);
        // The undamped form of the omega in odr_step: damping belongs to the search and must not
        // enter the covariance.
        if (P.wd2[e] > 0.0) om += P.fjd[e] * P.fjd[e] / P.wd2[e];
      }
    om = std::sqrt(om);
    for (int j = 1; j <= p; j++) P.tfj[ix(i, j, np)] = P.fjb[ix(i, j, np)] / om;
  }
  double var = rnorm * rnorm;
  int df = 0;
  // With 10 usable cases and 3 estimated parameters the variance is divided by 7. If no case is
  // left over, the sum stays undivided and the degrees of freedom are 0.
  if (usable > p) {
    df = usable - p;
    var /= df;
  }
  odr_sums[2] = var;
  double* T = P.tfj + 1;
  // Factored without exchanges so that column j still belongs to packed parameter j when the
  // inverse is read.
  dqrdc(T, np, n, p, P.qraux + 1, nullptr, P.wp + 1, 0);
  double det[2];
  bool ok = dpodi(T, np, p, det, 1) == 0;
  bool withheld = !ok;
  for (int k = 1; k <= np; k++) P.bs[k] = 0.0;
  for (int k = 1, j = 0; k <= np; k++) {
    if (P.ifixb && !P.ifixb[k]) continue;
    j++;
    // A failed inversion yields -1, which leaves the standard error at 0 and withholds the matrix.
    double v = ok ? T[static_cast<std::int64_t>(j - 1) * np + (j - 1)] * var : -1.0;
    if (v >= 0.0)
      P.bs[k] = std::sqrt(v);
    else
      withheld = true;
  }
  odr_sd = static_cast<int>(P.bs - P.work);
  // The matrix of np by np elements overwrites the n by np Jacobian, so it fits only when n is at
  // least np. The values needed are in the factor's space by now.
  if (!withheld && static_cast<std::int64_t>(n) >= np) {
    // Spread the upper triangle to the positions of all parameters.
    for (std::int64_t e = 1; e <= static_cast<std::int64_t>(np) * np; e++) P.fjb[e] = 0.0;
    for (int k = 1, a = 0; k <= np; k++) {
      if (P.ifixb && !P.ifixb[k]) continue;
      a++;
      // Here a and b are packed positions, k and l full ones. With flags 1, 0, 1 the packed
      // element (1, 2) lands at (1, 3), and the row and column of the fixed parameter stay 0.
      for (int l = k, b = a; l <= np; l++) {
        if (P.ifixb && !P.ifixb[l]) continue;
        P.fjb[ix(k, l, np)] = T[static_cast<std::int64_t>(a - 1) * np + (b - 1)] * var;
        b++;
      }
    }
    odr_cov = static_cast<int>(P.fjb - P.work);
    odr_df = df;
  }
  return 0;
}

}  // namespace

int odr_drive(int n, int m, int np, const double* X, const std::int8_t* ifixx, int ldifx,
              const double* Y, double* beta, const std::int8_t* ifixb, const double* WD,
              int ldwd, const double* WE, int ndigit, double taufac, double sstol,
              double partol, double* work, std::int64_t lwork, int* iwork, int liwork) {
  if (n < 1 || m < 1 || np < 1) return -1;
  if (ldwd != 1 && ldwd != n) return -1;
  int p = 0;
  for (int k = 1; k <= np; k++)
    if (!ifixb || ifixb[k]) p++;
  if (p == 0 || n < p) return -2;
  if (lwork < odr_lwork(n, m, np)) return -3;
  if (liwork < odr_liwork(np)) return -4;
  // A negative first element means no case weights, so the rest of the array is not read. WD uses
  // the same sign convention to give one weight for all inputs.
  const bool weighted = WE[1] >= 0.0;
  if (weighted) {
    int npos = 0;
    for (int i = 1; i <= n; i++) {
      if (WE[i] < 0.0) return -5;
      if (WE[i] > 0.0) npos++;
    }
    // Zero weights drop cases, but at least as many positive ones as estimated parameters must
    // remain.
    if (npos < p) return -1;
  }
  const bool single_wd = WD[1] < 0.0;
  if (!single_wd)
    for (std::int64_t e = 1; e <= static_cast<std::int64_t>(ldwd) * m; e++)
      if (!(WD[e] > 0.0)) return -6;

  // Layout: n x m arrays, n arrays, n x np arrays, np arrays, scalars.
  std::memset(work + 1, 0, sizeof(double) * static_cast<std::size_t>(lwork));
  std::memset(iwork + 1, 0, sizeof(int) * static_cast<std::size_t>(liwork));
  P = OdrProblem();
  P.n = n;
  P.m = m;
  P.np = np;
  P.p = p;
  P.odr = odr_mode == 1;
  P.X = X;
  P.Y = Y;
  P.beta = beta;
  P.ifixb = ifixb;
  P.ifixx = ifixx;
  P.ldifx = ldifx;
  P.WE = WE;
  P.weighted = weighted;
  P.work = work;
  const std::int64_t nm = static_cast<std::int64_t>(n) * m;
  const std::int64_t nnp = static_cast<std::int64_t>(n) * np;
  double* at = work;
  // Hands out consecutive pieces. As work is counted from 1, each returned pointer again has its
  // first element at index 1. The pieces must add up to odr_lwork, and delta relies on the zero
  // fill above for its starting value.
  auto take = [&](std::int64_t len) {
    double* a = at;
    at += len;
    return a;
  };
  P.del = take(nm); P.deln = take(nm); P.dels = take(nm); P.xpd = take(nm); P.tt = take(nm);
  P.fjd = take(nm); P.tst = take(nm); P.wd2 = take(nm); take(2 * nm);
  P.eps = take(n); P.epsn = take(n); P.epss = take(n); P.om = take(n); P.u = take(n);
  P.qty = take(n); P.q = take(n);
  P.fjb = take(nnp); P.tfj = take(nnp);
  P.bc = take(np); P.bn = take(np); P.bs = take(np); P.s = take(np); P.ss = take(np);
  P.qraux = take(np); P.wp = take(np); P.bx = take(np);
  P.scal = take(17);
  P.kpvt = iwork;

  const double eps = mach_eps;
  // Written as a negated range test so that a tolerance that is not a number also gets the
  // default.
  if (!(sstol >= eps && sstol < 1.0)) sstol = std::sqrt(eps);
  if (!(partol >= eps && partol < 1.0)) partol = std::pow(eps, 2.0 / 3.0);
  if (!(taufac > 0.0)) taufac = 1.0;

  // Scale factors of the parameters and of the inputs; delta weights.
  scale_set(np, beta + 1, 1, P.bx + 1, 1);
  // Scales are computed for the full parameter vector and then packed, so a fixed parameter still
  // influences the scale of the others.
  for (int k = 1, j = 0; k <= np; k++)
    if (!ifixb || ifixb[k]) P.ss[++j] = P.bx[k];
  for (int k = 1; k <= m; k++) scale_set(n, X + k, m, P.tt + k, m);
  for (int i = 1; i <= n; i++)
    for (int k = 1; k <= m; k++) {
      // The input weight is one number for everything, one row shared by the cases, or a full n by
      // m table. It is multiplied by the case weight and stored squared.
      const double d = single_wd ? std::fabs(WD[1]) : (ldwd == 1 ? WD[k] : WD[ix(i, k, m)]);
      const double wd = wcase(i) * d;
      P.wd2[ix(i, k, m)] = wd * wd;
    }

  for (int k = 1, j = 0; k <= np; k++)
    if (!ifixb || ifixb[k]) P.bc[++j] = beta[k];
  if (eval_eps(P.bc, P.del, P.eps) != 0) return -6;
  double wss = 0.0;
  for (int i = 1; i <= n; i++) wss += P.eps[i] * P.eps[i];
  if (min_protlevel() > 0) {
    prot_scalar("Factor for trust region radius", taufac);
    prot_scalar("Initial weighted sum of epsilon", wss);
    prot_vec("Parameter scale factors", p, P.ss);
    if (min_protlevel() > 1 && P.odr) {
      prot_scalar("Initial weighted sum of delta", 0.0);
      prot_mat("Delta scale factors", n, m, P.tt);
    }
  }

  // Accuracy of f: given digits, or estimated from five nearby parameter
  // vectors at the first case whose inputs are all nonzero.
  const int tdig = static_cast<int>(std::trunc(-std::log10(eps)));
  if (ndigit >= 2 && ndigit <= tdig) {
    P.neta = ndigit;
  } else {
    int ic = 1;
    for (int i = 1; i <= n; i++) {
      bool all = true;
      for (int k = 1; k <= m && all; k++) all = X[ix(i, k, m)] != 0.0;
      if (all) {
        ic = i;
        break;
      }
    }
    double fj[5];
    const double st = std::sqrt(eps);
    bool failed = false;
    for (int j = -2; j <= 2 && !failed; j++) {
      // Moves the estimated parameters together by up to two relative steps of sqrt(eps), small
      // enough for f to be nearly linear; what departs from a line is then taken as noise.
      for (int k = 1, jj = 0; k <= np; k++)
        if (!ifixb || ifixb[k]) beta[k] = P.bc[++jj] * (1.0 + j * st);
      if (call_fcn(P.u) != 0) failed = true;
      else fj[j + 2] = P.u[ic];
    }
    // The probes changed the caller's vector, so it is reset even when one of them failed.
    unpack(P.bc);
    if (failed) {
      prot_printf("\nCannot evaluate function accuracy.\n");
      return -7;
    }
    double a = 0, b = 0;
    for (int j = -2; j <= 2; j++) {
      // Least-squares line through five points at j = -2 to 2: the mean has weights 1/5 and the
      // slope j/10, since the squares of j add up to 10.
      a += 0.2 * fj[j + 2];
      b += 0.1 * j * fj[j + 2];
    }
    const double c = fj[2] != 0.0 ? 1.0 / std::fabs(fj[2]) : 1.0;
    double eta = eps;
    for (int j = -2; j <= 2; j++) eta = std::fmax(eta, std::fabs(fj[j + 2] - (a + j * b)) * c);
    // The largest relative departure from the line gives the digits: 3e-13 has a negative
    // logarithm of about 12.5 and counts as 12.
    P.neta = static_cast<int>(std::trunc(-std::log10(eta)));
  }
  // The difference step is the root of the noise level: 12 good digits give h = 1e-6.
  P.h = std::pow(10.0, -P.neta / 2.0);
  prot_printf("\nNumber of good digits: %d\n", P.neta);
  prot_printf("Accuracy: %lg\n", std::pow(10.0, -P.neta));

  int result = odr_iterate(taufac, sstol, partol, wss);
  if (result < 0) return result;
  if (min_protlevel() > 0) {
    prot_printf("\nEnd of iterations.\n");
    switch (result) {
      case 0: prot_printf("Exceeded max number of iterations.\n"); break;
      case 1: prot_printf("Squared convergence.\n"); break;
      case 2: prot_printf("Parameter convergence.\n"); break;
      case 3: prot_printf("Squared and parameter convergence.\n"); break;
      default: prot_printf("No convergence.\n"); break;
    }
  }
  // Final evaluation: unweighted errors and predicted values.
  unpack(P.bc);
  // The last trial may have been rejected, so both the parameters and x + delta are formed anew
  // before f is called.
  form_xpd(P.del);
  if (call_fcn(P.epss) != 0) return -9;
  double wsse = 0.0, wssd = 0.0;
  for (int i = 1; i <= n; i++) {
    // epss now holds the predicted values and epsn the plain errors, reusing the trial arrays. The
    // sums still come from the weighted errors in P.eps.
    P.epsn[i] = P.epss[i] - Y[i];
    wsse += P.eps[i] * P.eps[i];
  }
  if (P.odr)
    for (std::int64_t e = 1; e <= nm; e++) wssd += P.wd2[e] * P.del[e] * P.del[e];
  const double rnorm = std::sqrt(wsse + wssd);
  odr_sums[0] = wsse;
  odr_sums[1] = wssd;
  odr_sums[2] = rnorm * rnorm;
  // The covariance needs full rank and a converged solve; otherwise its offsets are not set here.
  if (P.rankdef == 0 && result > 0) {
    if (odr_covariance(rnorm) != 0) return -9;
    // The Jacobians moved x + delta: form it again for the result.
    form_xpd(P.del);
  }
  odr_rankdef = P.rankdef;
  odr_yhat = static_cast<int>(P.epss - work);
  odr_eps = static_cast<int>(P.epsn - work);
  odr_delta = static_cast<int>(P.xpd - work);
  return result;
}
