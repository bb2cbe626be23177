// Numerical integration: the settings, the definite-integration methods
// (QNG, QSUB, SNIFF, QTRAP, QSIMP), the Gauss-Hermite forms, the integrals
// int(, intn(, inth( of the expression language with their derivatives, and
// the commands niset and int.
#include "expr/integ.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "expr/compile.h"
#include "expr/deriv.h"
#include "expr/eval.h"
#include "expr/nirules.h"
#include "expr/quadrature.h"
#include "expr/ufunc.h"
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Every method here samples its integrand through fval, which hands a mode number to ni_integrand;
// that number picks the user function, the integrand of an integral inside an expression, or a
// rate-model function. ni_int calls ni_method_run directly, while ex_integral goes through
// ni_expr, which adds the Gauss-Hermite sums. For an integral in an expression, ex_integral fills
// the shared ex_integ, and ex_integrand sets ni_t and runs the expression evaluator on that
// context. Such an evaluation can reach a further integral, so ex_integral saves ex_integ and puts
// it back. niset sets the method and tolerances that ni_method_run reads.
double ni_t = 0.0;
int ni_method = 1;
double ni_rerr = 1e-4;
double ni_aerr = 1e-4;
int ni_used = -1;
IntegrandContext ex_integ;

namespace {
double no_rateint(double, int* err) {
  *err = -1;
  return 0.0;
}
}  // namespace

// Indexed by mode - 2 in ni_integrand, so the entries serve modes 2, 3 and 4 in that order.
double (*ni_rateint[3])(double, int*) = {no_rateint, no_rateint, no_rateint};

double ex_integrand(double t, int* out_err) {
  // The integrand's code reads t from this global, so it has to be set before ex_eval runs.
  ni_t = t;
  // A reference, not a copy: if the evaluation enters another integral, ex_integral restores
  // ex_integ before it returns, so base and comp below are still those of this integrand.
  const IntegrandContext& c = ex_integ;
  double v = 0.0;
  int rc = ex_eval(c.cs, c.count, c.code, c.value, c.index, &v, 0, c.order, c.start, c.base, 0);
  if (rc) {
    *out_err = rc;
    return 0.0;
  }
  *out_err = 0;
  // With order 1 or 2 the evaluation leaves its derivatives on stack entry c.base; the single
  // component comp is returned as if it were the integrand's value.
  if (c.order == 1) return dv_grad[c.base][c.comp];
  if (c.order == 2) return dv_hess[c.base][c.comp];
  return v;
}

double ni_integrand(double t, int* out_err, int mode) {
  *out_err = 0;
  switch (mode) {
    case 0: {
      double f = 0.0;
      int rc = uf_eval(&f, 1, &t, 0, 0, nullptr, nullptr, nullptr);
      *out_err = rc;
      return rc ? 0.0 : f;
    }
    case 1: return ex_integrand(t, out_err);
    case 2:
    case 3:
    case 4: return ni_rateint[mode - 2](t, out_err);
    default: *out_err = -1; return 0.0;
  }
}

namespace {

// One integrand value; false on failure.
inline bool fval(double t, int mode, double* f) {
  int err = 0;
  *f = ni_integrand(t, &err, mode);
  return err == 0;
}

}  // namespace

// Tries nested rules of 21, 43 and 87 points in turn and stops at the first whose error estimate
// passes. The first estimate compares the 21-point sum with a 10-point sum over a subset of the
// same nodes. A reversed interval gives a negative hlgth and so a result of opposite sign.
int QNG(double a, double b, double aerr, double rerr, double* out_result, double* out_abserr,
        int* out_neval, int mode) {
  *out_result = *out_abserr = 0.0;
  *out_neval = 0;
  // One negative tolerance is allowed, because the test in accept takes the larger of the two
  // limits.
  if (aerr < 0.0 && rerr < 0.0) return -2;
  const double epmach = mach_eps, uflow = mach_safemin;
  // The signed half length scales the nodes and the integral; its absolute value scales resabs and
  // resasc, which are magnitudes and must not turn negative when b < a.
  const double hlgth = 0.5 * (b - a), dhlgth = std::fabs(hlgth), centr = 0.5 * (b + a);
  double fcentr;
  if (!fval(centr, mode, &fcentr)) return -1;
  *out_neval = 21;
  // savfun keeps the pair sums f(c + x) + f(c - x), so a higher rule re-weights them without new
  // evaluations: entries 0 to 9 come from the 21-point rule and 10 to 20 from the 43-point rule.
  // fv1 to fv4 keep the single values, which resasc needs.
  double savfun[21], fv1[5], fv2[5], fv3[5], fv4[5];
  double res10 = 0.0, res21 = ni_qng_w21b[5] * fcentr, resabs = ni_qng_w21b[5] * std::fabs(fcentr);
  for (int k = 0; k < 5; k++) {
    double absc = hlgth * ni_qng_x1[k], f1, f2;
    if (!fval(centr + absc, mode, &f1) || !fval(centr - absc, mode, &f2)) return -1;
    double f = f1 + f2;
    res10 += ni_qng_w10[k] * f;
    res21 += ni_qng_w21a[k] * f;
    resabs += ni_qng_w21a[k] * (std::fabs(f1) + std::fabs(f2));
    savfun[k] = f;
    fv1[k] = f1;
    fv2[k] = f2;
  }
  for (int k = 0; k < 5; k++) {
    double absc = hlgth * ni_qng_x2[k], f1, f2;
    if (!fval(centr + absc, mode, &f1) || !fval(centr - absc, mode, &f2)) return -1;
    double f = f1 + f2;
    res21 += ni_qng_w21b[k] * f;
    resabs += ni_qng_w21b[k] * (std::fabs(f1) + std::fabs(f2));
    savfun[k + 5] = f;
    fv3[k] = f1;
    fv4[k] = f2;
  }
  // reskh approximates the mean of f over the interval, since the weights add up to 2. resasc then
  // estimates the integral of |f - mean|, a measure of how much f varies. It is computed once here
  // and reused to scale the errors of the 43 and 87-point rules.
  double reskh = 0.5 * res21;
  double resasc = ni_qng_w21b[5] * std::fabs(fcentr - reskh);
  for (int k = 0; k < 5; k++)
    resasc += ni_qng_w21a[k] * (std::fabs(fv1[k] - reskh) + std::fabs(fv2[k] - reskh)) +
              ni_qng_w21b[k] * (std::fabs(fv3[k] - reskh) + std::fabs(fv4[k] - reskh));
  resabs *= dhlgth;
  resasc *= dhlgth;

  double result = res21 * hlgth, prev = res10 * hlgth;
  auto accept = [&](double r, double p) {
    double err = std::fabs(r - p);
    // The raw difference of two rules is rescaled relative to the variation of f. With resasc = 1,
    // a difference of 1e-6 becomes (200 * 1e-6)^1.5, about 2.8e-6, while one of 0.005 or more is
    // capped at resasc itself.
    if (resasc != 0.0 && err != 0.0) err = resasc * std::fmin(1.0, std::pow(200.0 * err / resasc, 1.5));
    // The estimate is not allowed below the rounding level of the sum, 50 eps times the integral
    // of |f|. The guard skips this when resabs is so small that the product would underflow.
    if (resabs > uflow / (50.0 * epmach)) err = std::fmax(epmach * 50.0 * resabs, err);
    *out_result = r;
    *out_abserr = err;
    return err <= std::fmax(aerr, rerr * std::fabs(r));
  };
  if (accept(result, prev)) return 0;

  // 43 points are the centre, the 10 saved pairs and 11 new pairs: 1 + 2 * 21.
  double res43 = ni_qng_w43b[11] * fcentr;
  for (int k = 0; k < 10; k++) res43 += savfun[k] * ni_qng_w43a[k];
  for (int k = 0; k < 11; k++) {
    double absc = hlgth * ni_qng_x3[k], f1, f2;
    if (!fval(centr + absc, mode, &f1) || !fval(centr - absc, mode, &f2)) return -1;
    double f = f1 + f2;
    res43 += f * ni_qng_w43b[k];
    savfun[k + 10] = f;
  }
  *out_neval = 43;
  prev = result;
  result = res43 * hlgth;
  if (accept(result, prev)) return 0;

  double res87 = ni_qng_w87b[22] * fcentr;
  // All 21 saved pairs are used again, so 22 new pairs complete the rule: 1 + 2 * 43 = 87 points.
  for (int k = 0; k < 21; k++) res87 += savfun[k] * ni_qng_w87a[k];
  for (int k = 0; k < 22; k++) {
    double absc = hlgth * ni_qng_x4[k], f1, f2;
    if (!fval(centr + absc, mode, &f1) || !fval(centr - absc, mode, &f2)) return -1;
    res87 += ni_qng_w87b[k] * (f1 + f2);
  }
  *out_neval = 87;
  prev = result;
  result = res87 * hlgth;
  if (accept(result, prev)) return 0;
  // The 87-point value and its error estimate are already stored by accept, so the caller still
  // gets the last approximation.
  return 1;
}

namespace {

// The nested Gauss-Patterson rules on [a, b]: 0 when two successive rules
// agree to rerr |latest|, 1 after the 255-point rule, -1 on failure.
int qsub_rule(double a, double b, double rerr, double* latest, double* previous, int* npts,
              int mode) {
  *latest = *previous = 0.0;
  *npts = 0;
  // A non-positive rerr or an empty or reversed interval ends here as converged, with value 0 and
  // no evaluations.
  if (rerr <= 0.0 || a >= b) return 0;
  const double h = 0.5 * (b - a), c = 0.5 * (a + b);
  double f[128];  // f(c + h x) + f(c - h x) for each node (f(c) for node 0)
  if (!fval(c, mode, &f[0])) return -1;
  // The one-point rule, length times midpoint value, gives the 3-point rule something to be
  // compared with.
  double prev = 2.0 * h * f[0];
  *npts = 1;
  int have = 1;
  for (int k = 2; k <= 8; k++) {
    // For k = 3, m is 4: the centre and three mirrored pairs make 7 points. At k = 8, m is 128,
    // which is the size of f.
    int m = 1 << (k - 1);  // non-negative nodes of the rule of 2^k - 1 points
    // The nodes are ordered so that the first m belong to the rule in hand; only those from have
    // onward are new. Going from 7 to 15 points evaluates pairs 4 to 7 alone.
    for (int i = have; i < m; i++) {
      double f1, f2, d = h * ni_pat_x[i];
      if (!fval(c + d, mode, &f1) || !fval(c - d, mode, &f2)) return -1;
      f[i] = f1 + f2;
    }
    have = m;
    // The nodes are shared by all the rules but the weights are not, so each rule has its own run
    // inside ni_pat_w.
    const double* w = ni_pat_w + ni_pat_woff[k - 1];
    double s = 0.0;
    for (int i = 0; i < m; i++) s += w[i] * f[i];
    double r = h * s;
    *npts = 2 * m - 1;
    *latest = r;
    *previous = prev;
    if (std::fabs(r - prev) <= rerr * std::fabs(r)) return 0;
    prev = r;
  }
  return 1;
}

}  // namespace

// Applies qsub_rule to the whole interval first and, if 255 points do not settle it, to 2, 4, ...
// up to 4096 equal parts. The value of *out_icheck is 0 when every part met the relative test, 2
// when some passed only the absolute test, -1 when some part failed at the finest division, and -2
// when both happened.
int QSUB(double a, double b, double rerr, double* out_result, double* out_relerr, int* out_npts,
         int* out_icheck, int mode) {
  double r = 0.0, prev = 0.0;
  int np = 0;
  *out_result = *out_relerr = 0.0;
  *out_npts = 0;
  *out_icheck = 0;
  int st = qsub_rule(a, b, rerr, &r, &prev, &np, mode);
  *out_npts = np;
  if (st < 0) return -1;
  if (st == 0) {
    *out_result = r;
    *out_relerr = r != 0.0 ? std::fabs((r - prev) / r) : 0.0;
    return 0;
  }
  // The unconverged whole-interval value sets the absolute scale. It lets a part whose own
  // integral is near 0 pass, where a purely relative test might never be met.
  const double atol = std::fabs(r) * rerr;
  int status = 0;
  double sum = r, diff = 0.0;
  for (int parts = 2; parts <= 4096; parts *= 2) {
    status = 0;
    // Each division starts its sums afresh; partial sums of an abandoned one are dropped, though
    // its evaluations stay in *out_npts.
    sum = diff = 0.0;
    bool restart = false;
    const double step = (b - a) / parts;
    for (int k = 0; k < parts; k++) {
      // The last part ends at b itself, so rounding in k * step can neither leave a gap nor pass
      // the bound.
      double lo = a + k * step, hi = k + 1 == parts ? b : a + (k + 1) * step;
      double pr = 0.0, pp = 0.0;
      int pn = 0;
      int ps = qsub_rule(lo, hi, rerr, &pr, &pp, &pn, mode);
      *out_npts += pn;
      if (ps < 0) return -1;
      double d = std::fabs(pr - pp);
      if (ps == 1) {
        if (d > atol) {
          if (parts < 4096) {
            // One failing part is enough to give up this division and double the number of parts;
            // only at 4096 is the failure recorded and the value used all the same.
            restart = true;
            break;
          }
          status = status == 0 ? -1 : -std::abs(status);
        } else {
          status = status < 0 ? -2 : 2;
        }
      }
      sum += pr;
      diff += d;
    }
    if (!restart) break;
  }
  *out_result = sum;
  *out_relerr = sum != 0.0 ? diff / std::fabs(sum) : 0.0;
  *out_icheck = status;
  return status >= 0 ? 0 : 1;
}

namespace {

// The 6-point Gauss-Legendre rule on [u, v].
bool gauss6(double u, double v, int mode, double* out) {
  static const double x[3] = {0.932469514203152, 0.661209386466265, 0.238619186083196};
  static const double w[3] = {0.17132449237917, 0.360761573048139, 0.467913934572691};
  double c = 0.5 * (u + v), h = 0.5 * (v - u), s = 0.0;
  for (int k = 0; k < 3; k++) {
    double f1, f2;
    if (!fval(c + h * x[k], mode, &f1) || !fval(c - h * x[k], mode, &f2)) return false;
    s += w[k] * (f1 + f2);
  }
  *out = h * s;
  return true;
}

}  // namespace

// Steps across the interval, comparing one 6-point rule over a step with two over its halves. x0
// is the point reached, x1 the end of the trial step and e the far end, so the part from x0 to e
// is still to be done. The first trial step is the whole interval.
int SNIFF(double a, double b, double rerr, double* out_result, int* out_neval,
          int* out_naccepted, int mode) {
  // Needs rerr > 0 for the logarithm. For rerr = 1e-4, l is -4 and the power is 10^-5.657, about
  // 2.2e-6; divided by 2 * 1.2^12, about 17.8, it gives eta near 1.2e-7.
  const double l = std::log10(rerr);
  double eta = std::pow(10.0, -std::sqrt(l * l + 16.0)) / (2.0 * std::pow(1.2, 12.0));
  double sum = 0.0, sign = 1.0, x0 = a, x1 = b, e = b;
  int neval = 0, nacc = 0;
  *out_result = 0.0;
  *out_neval = *out_naccepted = 0;
  int status = 0;
  // The step factor shrinks a rejected step by at least 1.2, so steps
  // vanish in floating point long before this bound on evaluations.
  const int maxeval = 2000000;
  while (x0 != e) {
    // A step too small to move x0 would loop without progress, so it ends the run with status 1
    // and the sum so far.
    if (x1 == x0 || neval >= maxeval) {
      status = 1;
      break;
    }
    double m = 0.5 * (x0 + x1), I0, I1, I2;
    if (!gauss6(x0, m, mode, &I1) || !gauss6(m, x1, mode, &I2) || !gauss6(x0, x1, mode, &I0)) {
      *out_neval = neval;
      return -1;
    }
    neval += 18;
    double Is = I1 + I2;
    // When the trial step covers the whole remainder and its far half weighs more, the run turns
    // round and works from the other end. The ends are swapped and the integrals negated, and sign
    // undoes the negation when Is is added to sum. The larger contribution thus enters first.
    if (x1 == e && std::fabs(I2) > std::fabs(I1)) {
      sign = -sign;
      I0 = -I0;
      Is = -Is;
      double ox0 = x0;
      x0 = e;
      e = ox0;
      x1 = ox0;
    }
    double H = e - x0, R = e - x1, D = x1 - x0;
    // The two estimates agree exactly, so q below would be 0 and D / q would divide by it. The
    // step is taken and the next trial spans all that remains.
    if (Is == I0) {
      sum += sign * Is;
      nacc += 12;
      eta *= std::fabs(R / D);
      x0 = x1;
      x1 = e;
      continue;
    }
    // A step that adds little to the sum so far may have a larger relative error: with sum = 10
    // and Is = 0.1, the tolerance is loosened 100 times.
    double w = Is == 0.0 ? 1.0 : std::fmax(1.0, std::fabs(sum / Is));
    double tau = w * eta;
    if (tau < mach_eps) tau = mach_eps;
    // Halving the step divides the rule's error by about 2^12 = 4096, so 4096 Is - I0 is 4095
    // times the extrapolated integral. The twelfth root turns the error ratio into a factor for
    // the step length; q = 1 means that the error just fits.
    double q = std::pow(std::fabs((Is - I0) / ((4096.0 * Is - I0) * tau)), 1.0 / 12.0);
    // Up to 1.2 a slight excess is tolerated, since a repeat costs 18 evaluations. Beyond that the
    // step is retried, shorter by the factor q.
    if (q > 1.2) {
      eta /= q;
      x1 = x0 + D / q;
      continue;
    }
    sum += sign * Is;
    // Only the 12 points of the two halves enter the sum; the 6 of the whole step serve the error
    // estimate.
    nacc += 12;
    double xn = x1 + D / q;
    // The direction of travel can be either way after a turn, so the comparison with e depends on
    // the sign of D.
    bool past = D > 0 ? xn >= e : xn <= e;
    if (past) {
      // The proposed step would overshoot e, so the next one is cut to end there and eta is scaled
      // by the covered share of the length. x0 must still hold the old start here.
      eta = (eta / q) * std::fabs(H / (xn - x0));
      x0 = x1;
      x1 = e;
    } else {
      eta /= q;
      x0 = x1;
      x1 = xn;
    }
  }
  *out_result = sum;
  *out_neval = neval;
  *out_naccepted = nacc;
  return status;
}

namespace {

constexpr int ni_maxstage = 50;

// The trapezoid stage state: the current sum and the number of new points
// of the next stage.  Each run keeps its own, so that an integrand that
// itself integrates (an int( inside the function of int) cannot disturb it.
struct TrapState {
  double s = 0.0;
  int64_t fresh = 0;
};

// Stage j of the trapezoid refinement; false on failure.
bool ni_trapzd(TrapState& st, double a, double b, int j, int mode, int* neval, double* out) {
  if (j == 1) {
    double fa, fb;
    if (!fval(a, mode, &fa) || !fval(b, mode, &fb)) return false;
    *neval += 2;
    st.s = 0.5 * (b - a) * (fa + fb);
    st.fresh = 1;
  } else {
    // In stage j this is 2^(j-2), at most 2^48 at the last stage, which a double holds exactly.
    const double n = static_cast<double>(st.fresh);
    double del = (b - a) / n, sum = 0.0;
    for (int64_t k = 0; k < st.fresh; k++) {
      double f;
      if (!fval(a + (static_cast<double>(k) + 0.5) * del, mode, &f)) return false;
      sum += f;
    }
    // The count saturates: it is reported, not used.
    const int64_t total = *neval + st.fresh;
    *neval = total > INT_MAX ? INT_MAX : static_cast<int>(total);
    st.s = 0.5 * (st.s + (b - a) * sum / n);
    st.fresh *= 2;
  }
  *out = st.s;
  return true;
}

// Stage j is accepted when it changed the previous stage's value by at most
// rerr times that value (a value that no longer changes is accepted, so an
// integral that is exactly 0 ends too).  A stage that is not finite cannot
// improve: the run ends as not successful.
int ni_trapsimp(double a, double b, double rerr, double* out_result, int* out_neval, int mode,
                bool simpson) {
  *out_result = 0.0;
  *out_neval = 0;
  // Placeholders for the first stage, which has no predecessor; the j > 1 test keeps them from
  // ever deciding convergence.
  double olds = mach_safemin, oldS = mach_safemin;
  TrapState st;
  for (int j = 1; j <= ni_maxstage; j++) {
    double s;
    if (!ni_trapzd(st, a, b, j, mode, out_neval, &s)) return -1;
    // Combining two trapezoid sums cancels the leading error term and gives Simpson's rule. For
    // t^2 on [0, 1], stage 2 yields (4 * 0.375 - 0.5) / 3 = 1/3; stage 3 repeats 1/3 and is
    // accepted.
    double v = simpson ? (4.0 * s - olds) / 3.0 : s;
    double prev = simpson ? oldS : olds;
    *out_result = v;
    if (!std::isfinite(v)) return 1;
    if (j > 1 && std::fabs(v - prev) <= rerr * std::fabs(prev)) return 0;
    olds = s;
    oldS = v;
  }
  return 1;
}

}  // namespace

int QTRAP(double a, double b, double rerr, double* out_result, int* out_neval, int mode) {
  return ni_trapsimp(a, b, rerr, out_result, out_neval, mode, false);
}

int QSIMP(double a, double b, double rerr, double* out_result, int* out_neval, int mode) {
  return ni_trapsimp(a, b, rerr, out_result, out_neval, mode, true);
}

namespace {

// Definite integral by the method; the status and the evaluation count.
int ni_method_run(int method, double a, double b, int mode, double* r, int* neval) {
  double e1 = 0.0;
  int i1 = 0;
  *neval = 0;
  switch (method) {
    case 1: return QNG(a, b, ni_aerr, ni_rerr, r, &e1, neval, mode);
    case 2: return QSUB(a, b, ni_rerr, r, &e1, neval, &i1, mode);
    case 3: return SNIFF(a, b, ni_rerr, r, neval, &i1, mode);
    case 4: return QTRAP(a, b, ni_rerr, r, neval, mode);
    case 5: return QSIMP(a, b, ni_rerr, r, neval, mode);
    default: *r = 0.0; return -1;
  }
}

}  // namespace

double ni_expr(double a, double b, int mode, int n, int expectation, int* out_err) {
  *out_err = 0;
  if (n > 0) {
    int row = ni_ghrow(n);
    if (row < 0) {
      *out_err = -2;
      return 0.0;
    }
    const double* x = ni_ghx[row];
    const double* w = expectation ? ni_ghw[row] : ni_ghwe[row];
    double s = 0.0, f;
    // A positive centre weight marks a rule that has a node at 0. The other nodes come in pairs of
    // opposite sign, numbered from 1 to n / 2.
    if (w[0] > 0.0) {
      if (!fval(0.0, mode, &f)) {
        *out_err = -1;
        return 0.0;
      }
      s = w[0] * f;
    }
    // Under the standard normal, t = sqrt(2) x turns the weight exp(-t^2/2) into exp(-x^2); the
    // factor left over is 1/sqrt(pi) = 0.5641895835..., applied at the return.
    const double sc = expectation ? std::sqrt(2.0) : 1.0;
    for (int k = 1; k <= n / 2; k++)
      for (int sg = 1; sg >= -1; sg -= 2) {
        if (!fval(sg * sc * x[k], mode, &f)) {
          *out_err = -1;
          return 0.0;
        }
        s += w[k] * f;
      }
    return expectation ? s * 0.5641895835477563 : s;
  }
  double r = 0.0;
  int neval = 0;
  int st = ni_method_run(ni_method, a, b, mode, &r, &neval);
  // Status 1 is an error here too: an expression gets no value from an integral that missed its
  // accuracy, while ni_int prints the approximation with a note.
  if (st != 0) {
    *out_err = st;
    return 0.0;
  }
  return r;
}

// ---------------------------------------------------------------------------
// Integrals inside expressions.

namespace {

bool is_lastsep(int a) { return a == 185 || a == 188 || a == 192; }
bool is_end(int a) { return a == 186 || a == 189 || a == 193; }
// The sign of an item code is a separate flag, a minus on the result in the case of an end item,
// so codes are compared by absolute value.
int ni_iabs(int v) { return v < 0 ? -v : v; }

// The first end item after item i, or -1.
int end_after(const int* code, int i, int end) {
  for (int j = i + 1; j < end; j++)
    if (is_end(ni_iabs(code[j]))) return j;
  return -1;
}

// df/dt of the integrand at t by a Richardson-extrapolated central
// difference (value evaluations at stack base `base`).
bool integrand_dt(const IntegrandContext& c, double t, double* out) {
  double h = 1e-3 * std::fmax(1.0, std::fabs(t));
  double f[4];
  const double pts[4] = {t + h, t - h, t + 0.5 * h, t - 0.5 * h};
  for (int k = 0; k < 4; k++) {
    ni_t = pts[k];
    if (ex_eval(c.cs, c.count, c.code, c.value, c.index, &f[k], 0, 0, c.start, c.base, 0))
      return false;
  }
  double d1 = (f[0] - f[1]) / (2.0 * h), d2 = (f[2] - f[3]) / h;
  *out = (4.0 * d2 - d1) / 3.0;
  return true;
}

}  // namespace

// Replaces the integral's arguments on the value stack, two bounds or one point count, by its
// value and, for order 1 or 2, its derivatives. Returns 0 or an error code: 27 for bounds not in
// increasing order, 28 for a failed integration, 30 for a point count without a rule, 31 for a
// stray t, or the evaluator's own code.
int ex_integral(int cs, const int* code, const double* value, int* index, int start, int end,
                int sep, int* pp, int order, int* next) {
  const int p = *pp;
  const int kind = ni_iabs(code[sep]);
  const int lim0 = dv_lim;  // restored on every way out
  // A t outside the integrand of an integral cannot have a value; the
  // integrands of earlier integrals are stepped over.
  for (int i = start; i <= sep; i++) {
    int a = ni_iabs(code[i]);
    if (a == 1969) return 31;
    if (i < sep && is_lastsep(a)) {
      int j = end_after(code, i, end);
      if (j < 0) fatal(88);
      i = j;
    }
  }
  const int endi = end_after(code, sep, end);
  if (endi < 0 || endi == sep + 1) fatal(88);
  const bool negate = code[endi] < 0;
  double* s = ex_vstack;
  int n = 0, expect = 0;
  double a = 0.0, b = 0.0;
  if (kind == 192) {
    if (p < 2) fatal(88);
    a = s[p - 2];
    b = s[p - 1];
    // Written as a negation so that a NaN bound is refused as well.
    if (!(b - a > 0.0)) return 27;
  } else {
    if (p < 1) fatal(88);
    double tn = std::trunc(s[p - 1]);
    // A fraction is cut off, so 5.9 asks for 5 points; counts outside 2 to 12 become 0. The check
    // that follows has to precede ni_expr, where n = 0 would select integration over [a, b].
    n = tn >= 2 && tn <= 12 ? static_cast<int>(tn) : 0;
    if (ni_ghrow(n) < 0) return 30;
    expect = kind == 185 ? 1 : 0;
  }
  bool has_t = false;
  for (int i = sep + 1; i < endi; i++)
    if (ni_iabs(code[i]) == 1969) has_t = true;

  IntegrandContext c;
  c.code = code;
  c.value = value;
  c.index = index;
  c.start = sep + 1;
  c.count = endi - sep - 1;
  c.cs = cs;
  const int dest = kind == 192 ? p - 2 : p - 1;
  const int nd = order >= 1 ? dv_n : 0;
  const int nh = order >= 2 ? dv_nh : 0;
  const int r1 = maxstd - 2, r2 = maxstd - 1;  // saved integrand gradients at a and b
  double result = 0.0, fa = 0.0, fb = 0.0;
  int fconst = 1;

  // A definite integral needs the integrand at its bounds for the Leibniz terms. Without t one
  // evaluation is enough, even for order 0, since the integral is then f * (b - a).
  if (kind == 192 && (!has_t || order >= 1)) {
    c.base = p;
    c.order = order;
    for (int side = 0; side < (has_t ? 2 : 1); side++) {
      ni_t = side == 0 ? a : b;
      double f = 0.0;
      int rc = ex_eval(cs, c.count, code, value, index, &f, 0, order, c.start, p, 0);
      if (rc) {
        dv_lim = lim0;
        return rc;
      }
      if (order >= 1) {
        fconst = fconst && dv_resconst;
        // The evaluation at b overwrites entry p, so the gradients are moved to the two top rows.
        // Lowering dv_lim to the first of them keeps later evaluations off.
        if (order >= 2) std::memcpy(dv_grad[side == 0 ? r1 : r2], dv_grad[p], sizeof(double) * nd);
        if (order >= 2) dv_lim = maxstd - 2;
      }
      if (side == 0) fa = f;
      // Set on both passes, so fb equals fa when only one evaluation is made.
      fb = f;
    }
    if (!has_t) {
      result = fa * (b - a);
      if (order >= 2) std::memcpy(dv_grad[r2], dv_grad[r1], sizeof(double) * nd);
      // The gradient and Hessian of the one evaluation, scaled, are the
      // integrated ones; they stay on entry p.
      for (int k = 0; k < nd; k++) dv_grad[p][k] *= (b - a);
      for (int k = 0; k < nh; k++) dv_hess[p][k] *= (b - a);
    }
  }

  // This integral may itself lie inside the integrand of another, whose context must be back in
  // place before returning.
  const IntegrandContext saved = ex_integ;
  if (kind != 192 || has_t) {
    if (kind == 192) ni_used = ni_method;
    int st = 0;
    ex_integ = c;
    // Entry p collects the finished derivatives, so the integrand is evaluated one entry higher.
    ex_integ.base = p + 1;
    ex_integ.order = 0;
    result = ni_expr(a, b, 1, n, expect, &st);
    // Each gradient component is an integral of its own, and so is each Hessian element below.
    // Order 2 with 3 gradient and 6 Hessian components takes 10 integrations. The first failure
    // stops both loops.
    for (int k = 0; st == 0 && k < nd; k++) {
      ex_integ = c;
      ex_integ.base = p + 1;
      ex_integ.order = 1;
      ex_integ.comp = k;
      double v = ni_expr(a, b, 1, n, expect, &st);
      dv_grad[p][k] = v;
    }
    for (int k = 0; st == 0 && k < nh; k++) {
      ex_integ = c;
      ex_integ.base = p + 1;
      ex_integ.order = 2;
      ex_integ.comp = k;
      double v = ni_expr(a, b, 1, n, expect, &st);
      dv_hess[p][k] = v;
    }
    ex_integ = saved;
    if (st != 0) {
      dv_lim = lim0;
      return 28;
    }
    if (order >= 1) fconst = 0;
  }

  if (order >= 1) {
    double* G = dv_grad[p];
    double* Hh = order >= 2 ? dv_hess[p] : nullptr;
    int cres = 0;
    if (kind == 192) {
      // Leibniz rule: the bounds' own derivatives.
      const int ea = p - 2, eb = p - 1;
      const bool ca = dv_const[ea] != 0, cb = dv_const[eb] != 0;
      double fta = 0.0, ftb = 0.0;
      if (order >= 2 && has_t) {
        IntegrandContext d = c;
        d.base = p + 1;
        // The slope in t matters only for a bound that varies, so a constant bound costs no extra
        // evaluations.
        if ((!cb && !integrand_dt(d, b, &ftb)) || (!ca && !integrand_dt(d, a, &fta))) {
          dv_lim = lim0;
          return 28;
        }
      }
      for (int side = 0; side < 2; side++) {
        const bool cst = side == 0 ? ca : cb;
        if (cst) continue;
        const int eB = side == 0 ? ea : eb;
        const double sg = side == 0 ? -1.0 : 1.0;
        const double f = side == 0 ? fa : fb, ft = side == 0 ? fta : ftb;
        const double* gB = dv_grad[eB];
        // A moving bound adds f(b) b' or subtracts f(a) a' on top of the integrated derivative
        // already held in entry p.
        for (int k = 0; k < nd; k++) G[k] += sg * f * gB[k];
        if (order >= 2) {
          const double* hB = dv_hess[eB];
          const double* df = dv_grad[side == 0 ? r1 : r2];
          // The Hessian is stored as a packed lower triangle: element (2, 1) is at 2 * 3 / 2 + 1 =
          // 4. The added terms are the derivatives of f(B) B', with df the integrand's gradient at
          // the bound and ft its slope in t.
          for (int j = 0; j < nd; j++)
            for (int k = 0; k <= j; k++)
              Hh[j * (j + 1) / 2 + k] +=
                  sg * (f * hB[j * (j + 1) / 2 + k] + gB[j] * df[k] + gB[k] * df[j] +
                        ft * gB[j] * gB[k]);
        }
      }
      cres = ca && cb && fconst;
    }
    if (negate) {
      for (int k = 0; k < nd; k++) G[k] = -G[k];
      for (int k = 0; k < nh; k++) Hh[k] = -Hh[k];
    }
    // The copy has to wait until now, because for a definite integral dest is also the entry of
    // the lower bound, whose derivatives were read above.
    std::memcpy(dv_grad[dest], G, sizeof(double) * nd);
    if (order >= 2) std::memcpy(dv_hess[dest], Hh, sizeof(double) * nh);
    dv_const[dest] = static_cast<std::int16_t>(cres);
    dv_sp = dest + 1;
    if (order >= 2) dv_hsp = dest + 1;
    dv_lim = lim0;
  }
  s[dest] = negate ? -result : result;
  *pp = dest + 1;
  *next = endi;
  return 0;
}

// ---------------------------------------------------------------------------
// Reports and commands.

int ni_mprint(int method, double rerr) {
  static const char* names[6] = {"", "1 (QNG).\n", "2 (QSUB).\n", "3 (SNIFF).\n",
                                 "4 (QTRAP).\n", "5 (QSIMP).\n"};
  msg_print("Method ");
  if (method < 1 || method > 5) {
    msg_print("%d (not available).\n", method);
    return -1;
  }
  msg_print("%s", names[method]);
  msg_print("Relative error: %12.5e\n", rerr);
  // Only QNG uses the absolute error.
  if (method == 1) msg_print("Absolute error: %12.5e\n", ni_aerr);
  return 0;
}

void ni_report() {
  if (ni_used < 1 || ni_used > 5) return;
  msg_print("Numerical integration with method %d. Relative error: %lg (%lg).\n", ni_method, ni_rerr,
            ni_aerr);
}

// Parses into par and checks the values before touching the settings, so a rejected command leaves
// the previous method and tolerances in force.
int niset() {
  if (cmd_echo(0) != 0) return -1;
  if (par_parse(cmdbuf + 5, RHS_INT, 1) != 0) {
    cmd_reset();
    return -1;
  }
  int m = par.rhs_int;
  double rerr = par.rerr, aerr = par.aerr;
  // A tolerance of 0 would keep the adaptive methods refining for ever.
  bool bad = m < 1 || m > 5 || (m == 1 && rerr == 0.0 && aerr == 0.0) || (m > 1 && rerr <= 0.0);
  if (bad) {
    err_report(ERR_SYNTAX, 1);
    cmd_reset();
    return -1;
  }
  ni_method = m;
  ni_rerr = rerr;
  ni_aerr = aerr;
  msg_print("Numerical integration with method %d. Relative error: %lg (%lg).\n", ni_method, ni_rerr,
            ni_aerr);
  cmd_reset();
  return 0;
}

// Integrates the user function in mode 0 with the stored settings. A negative status is an error,
// whereas status 1 still prints the last approximation, marked as not successful.
int ni_int() {
  if (cmd_echo(0) != 0) return -1;
  msg_print("Numerical integration. Current memory: %d bytes.\n", static_cast<int>(mem_current));
  if (par_parse(cmdbuf + 3, RHS_FUNC, 1) != 0) {
    cmd_reset();
    return -1;
  }
  int rc = 0;
  if (par.fn_type5 > 0) {
    err_report(ERR_TYPE5, 1);
    rc = -1;
  } else if (uf_nargs != 1) {
    msg_print("Error: function should contain exactly one argument.\n");
    rc = -1;
  } else {
    msg_print("Function argument: %s\n", uf_argname[0]);
    // The negated comparison also refuses equal bounds and NaN.
    if (!par.ab_set || !(par.ab < par.ab2)) {
      msg_print("Error: need a valid integration interval.\n");
      rc = -1;
    }
  }
  if (rc == 0) {
    msg_print("Integration interval: %lg -- %lg\n", par.ab, par.ab2);
    ni_mprint(ni_method, ni_rerr);
    double r = 0.0;
    int neval = 0;
    int st = ni_method_run(ni_method, par.ab, par.ab2, 0, &r, &neval);
    if (st < 0) {
      msg_print("Error in function evaluation.\n");
      rc = -1;
    } else {
      msg_print("Approximation: ");
      msg_print(par.fmtstr.c_str(), r);
      if (st == 1) msg_print(" (not successful)");
      msg_print("\nNumber of function calls: %d\n", neval);
    }
  }
  cmd_reset();
  return rc;
}
