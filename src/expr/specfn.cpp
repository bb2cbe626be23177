// Special functions (see specfn.h).
#include "expr/specfn.h"
#include <cmath>
#include <cstdint>
#include "core/mach.h"
#include "core/msg.h"

namespace {

// Counts a numerical-problem flag without letting the counter wrap.
inline void count_flag(int k) {
  if (numprob[k] < INT16_MAX) numprob[k]++;
}

}  // namespace

// Clamping to ±350 keeps results between about 1e-152 and 1e152, so the product of two of them
// still fits a double. NaN fails both comparisons and comes back as NaN without being counted.
double sf_exp(double x) {
  if (x < -350.0) {
    x = -350.0;
    count_flag(1);
  } else if (x > 350.0) {
    x = 350.0;
    count_flag(1);
  }
  return std::exp(x);
}

double sf_log(double x) {
  // Zero and negative arguments take this floor too, giving about -350, the same limit as in
  // sf_exp.
  if (x < 1e-152) {
    x = 1e-152;
    count_flag(1);
  }
  return std::log(x);
}

double sf_lgam(double x, int* status) {
  if (!(x > 0.0)) {
    *status = -1;
    return 0.0;
  }
  *status = 0;
  double f = 0.0;
  if (x < 7.0) {
    double prod = 1.0;
    // The series below needs a large x, so smaller ones are shifted up by lgam(x) = lgam(x + 1) -
    // log(x). For x = 5, prod becomes 5 * 6 = 30 and the result is log(720) - log(30) = log(24).
    while (x < 7.0) {
      prod *= x;
      x += 1.0;
    }
    f = -std::log(prod);
  }
  double z = 1.0 / (x * x);
  return f + (x - 0.5) * std::log(x) - x + 0.918938533204673 +
         (((-0.000595238095238 * z + 0.000793650793651) * z - 0.002777777777778) * z +
          0.083333333333333) /
             x;
}

// Regularized lower incomplete gamma integral from 0 to x with shape a, summed as a power series.
// For x = 1, a = 1 the factor is exp(-1) and the sum tends to 1.718, giving 0.632.
double sf_icg(double x, double a, int* status) {
  if (!(x > 0.0) || !(a > 0.0)) {
    *status = -1;
    return 0.0;
  }
  double lg = sf_lgam(a + 1.0, status);
  if (*status != 0) return 0.0;
  double e = a * sf_log(x) - lg - x;
  double f;
  if (std::exp(e) < mach_eps) {
    // Far below the mode the series is still right: keep the tiny factor
    // (it may underflow to 0).  Above it the integral is within eps of 1.
    if (x >= a + 1.0) {
      count_flag(7);
      return 1.0 - mach_eps;
    }
    f = std::exp(e);
  } else {
    f = sf_exp(e);
  }
  double s = 1.0, t = 1.0;
  // Here a becomes the running denominator and no longer holds the shape. The 1e-6 stop means the
  // result lacks full double precision.
  do {
    a += 1.0;
    t *= x / a;
    s += t;
  } while (t / s > 1e-6);
  return s * f;
}

// On success D[6] holds the incomplete gamma integral, D[1] and D[2] its first and second
// derivatives in x, D[3] and D[4] those in p, and D[5] the mixed one. D[0] is never written, so D
// needs seven entries. The later failure returns leave D partly filled.
int sf_gamd(double x, double p, double* D) {
  if (!(x > 0.0) || !(p > 0.0)) return -1;
  int st1, st2, st3;
  double gplog = sf_lgam(p, &st1);
  double psip = sf_digam(p, &st2);
  double psidp = sf_trigam(p, &st3);
  if (st1 || st2 || st3) return -1;
  double gp1log = std::log(p) + gplog;
  double psip1 = psip + 1.0 / p;
  double psidp1 = psidp - 1.0 / (p * p);
  const double e = 1e-6;
  double pm1 = p - 1.0;
  double xlog = std::log(x);
  D[1] = std::exp(-gplog + pm1 * xlog - x);
  D[2] = D[1] * (pm1 / x - 1.0);
  D[5] = D[1] * (xlog - psip);

  // For x = 2, p = 3 the series runs; for x = 5, p = 3 the continued fraction does.
  if (x <= 1.0 || x < p) {
    // Series expansion.
    double f = std::exp(p * xlog - gp1log - x);
    double dfp = f * (xlog - psip1);
    double dfpp = dfp * dfp / f - f * psidp1;
    double u = 1.0, s = 1.0, up = 0.0, upp = 0.0, dsp = 0.0, dspp = 0.0, a = p;
    double amax = p + 200.0;
    do {
      a += 1.0;
      // up / u is the logarithmic derivative of the previous term in p. It must be taken before u
      // is updated; the new up and upp are then multiplied back to plain derivatives.
      double upc = up / u;
      up = upc - 1.0 / a;
      upp = upp / u - upc * upc + 1.0 / (a * a);
      u = u * x / a;
      up *= u;
      upp = upp * u + up * up / u;
      s += u;
      dsp += up;
      dspp += upp;
      if (a > amax) return -2;
    } while (u > e * s);
    D[6] = s * f;
    D[3] = s * dfp + f * dsp;
    D[4] = s * dfpp + 2.0 * dfp * dsp + f * dspp;
    return 0;
  }

  // Continued fraction: its convergents pn(5)/pn(6) with their first and
  // second derivatives in p.
  double f = std::exp(p * xlog - gplog - x);
  double dfp = f * (xlog - psip);
  double dfpp = dfp * dfp / f - f * psidp;
  double a = pm1, b = x + 1.0 - a, term = 0.0;
  double pn[7], dp[7], dpp[7];
  pn[1] = 1.0;
  pn[2] = x;
  pn[3] = x + 1.0;
  pn[4] = x * b;
  double s0 = pn[3] / pn[4];
  for (int i = 1; i <= 4; i++) dp[i] = dpp[i] = 0.0;
  dp[4] = -x;
  double s = s0;
  for (;;) {
    a -= 1.0;
    b += 2.0;
    term += 1.0;
    double an = a * term;
    pn[5] = b * pn[3] + an * pn[1];
    pn[6] = b * pn[4] + an * pn[2];
    // Differentiated recurrence: per unit of p, b falls by 1 and an grows by term. Both are linear
    // in p, so the second derivatives gain only the doubled cross terms.
    dp[5] = b * dp[3] - pn[3] + an * dp[1] + pn[1] * term;
    dp[6] = b * dp[4] - pn[4] + an * dp[2] + pn[2] * term;
    dpp[5] = b * dpp[3] + an * dpp[1] + 2.0 * (term * dp[1] - dp[3]);
    dpp[6] = b * dpp[4] + an * dpp[2] + 2.0 * (term * dp[2] - dp[4]);
    // A convergent with a denominator near zero is skipped. The break must come before the shift
    // below, because the derivatives after the loop still read entries 5 and 6 of this step.
    if (std::fabs(pn[6]) >= 1e-30) {
      s = pn[5] / pn[6];
      double c = std::fabs(s - s0);
      if (c * p <= e && c <= e * s) break;
      s0 = s;
    }
    for (int i = 1; i <= 4; i++) {
      dp[i] = dp[i + 2];
      dpp[i] = dpp[i + 2];
      pn[i] = pn[i + 2];
    }
    if (term > 200.0) return -1;
    if (!(std::fabs(pn[5]) < 1e30)) {
      if (std::isnan(pn[5])) return -1;
      // Numerators, denominators and their derivatives shrink by the same factor, so the ratios
      // are unchanged while overflow is avoided.
      for (int i = 1; i <= 4; i++) {
        dp[i] /= 1e30;
        dpp[i] /= 1e30;
        pn[i] /= 1e30;
      }
    }
  }
  // The fraction yields the upper tail, hence the complement here and the minus signs in D[3] and
  // D[4]; dsp and dspp come from the quotient rule.
  D[6] = 1.0 - f * s;
  double dsp = (dp[5] - s * dp[6]) / pn[6];
  double dspp = (dpp[5] - s * dpp[6] - 2.0 * dsp * dp[6]) / pn[6];
  D[3] = -f * dsp - s * dfp;
  D[4] = -f * dspp - 2.0 * dsp * dfp - s * dfpp;
  return 0;
}

// Error of Stirling's formula for log(n!), about 1 / (12 n); n must be positive but need not be
// whole. Larger n needs fewer series terms, and the direct difference would cancel badly there.
double sf_stirlerr(double n) {
  if (n <= 15.0) return std::lgamma(n + 1.0) - (n + 0.5) * std::log(n) + n - 0.91893853320467274178;
  const double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
  double nn = n * n;
  if (n > 500) return (s0 - s1 / nn) / n;
  if (n > 80) return (s0 - (s1 - s2 / nn) / nn) / n;
  if (n > 35) return (s0 - (s1 - (s2 - s3 / nn) / nn) / nn) / n;
  return (s0 - (s1 - (s2 - (s3 - s4 / nn) / nn) / nn) / nn) / n;
}

// Computes x log(x / m) + m - x. When x is near m the closed form cancels, so a series in v is
// used: x = 10, m = 9 gives v = 1/19 and a first sum of 0.0526, approaching 0.0536.
double sf_bd0(double x, double m) {
  if (std::fabs(x - m) < 0.1 * (x + m)) {
    double v = (x - m) / (x + m);
    double s = (x - m) * v, ej = 2.0 * x * v;
    v *= v;
    for (int j = 1; j < 1000; j++) {
      ej *= v;
      double s1 = s + ej / (2 * j + 1);
      if (s1 == s) return s1;
      s = s1;
    }
    return s;
  }
  return x * std::log(x / m) + m - x;
}

namespace {

// x^a (1-x)^b / (a B(a, b)) times the continued fraction of I_x(a, b), with
// cx = 1 - x as exact as the caller has it; false when the fraction does
// not converge.
bool lbeta_cf(double x, double cx, double a, double b, double* out) {
  // The front factor from Stirling's error and bd0: the plain difference of
  // log-gamma values loses digits for large a and b.
  const double s = a + b;
  const double lfront = sf_stirlerr(s) - sf_stirlerr(a) - sf_stirlerr(b) - sf_bd0(a, x * s) -
                        sf_bd0(b, cx * s) + 0.5 * std::log(a * b / (6.283185307179586 * s));
  const double front = std::exp(lfront) / a;
  // Modified Lentz evaluation of 1/(1+ d1/(1+ d2/(1+ ...))).
  const double tiny = 1e-300;
  double c = 1.0, d = 1.0 - (a + b) * x / (a + 1.0);
  if (std::fabs(d) < tiny) d = tiny;
  d = 1.0 / d;
  double h = d;
  for (int m = 1; m <= 20000; m++) {
    double m2 = 2.0 * m;
    // Each pass applies two coefficients, this even one and the odd one below; convergence is
    // judged on the second factor only.
    double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < 1e-14) {
      if (!std::isfinite(h)) return false;
      *out = front * h;
      return true;
    }
  }
  return false;
}

}  // namespace

double sf_lbeta(double x, double a, double b, int* status) {
  if (!(x >= 0.0 && x <= 1.0) || !(a > 0.0) || !(b > 0.0)) {
    *status = -1;
    return 0.0;
  }
  *status = 0;
  // The end points are exact and must leave here, since the front factor would take the log of
  // zero.
  if (x == 0.0 || x == 1.0) return x;
  // Evaluate the continued fraction where it converges fast and use
  // I_x(a, b) = 1 - I_(1-x)(b, a) elsewhere.  A swap would evaluate the
  // fraction at 1 - x, which keeps few digits of a small x: there the
  // fraction is tried at x first (it still converges, if more slowly).
  const double cx = 1.0 - x;
  // With a = 2, b = 3 the limit is 3/7, so x = 0.6 is evaluated as 1 - I_0.4(3, 2).
  const bool swap = x > (a + 1.0) / (a + b + 2.0);
  double r = 0.0;
  bool done = false;
  if (swap && x < 1e-3) done = lbeta_cf(x, cx, a, b, &r);
  if (!done) {
    done = swap ? lbeta_cf(cx, x, b, a, &r) : lbeta_cf(x, cx, a, b, &r);
    if (done && swap) r = 1.0 - r;
  }
  if (!done) {
    count_flag(8);
    *status = -2;
    return 0.0;
  }
  if (r < 0.0) r = 0.0;
  if (r > 1.0) r = 1.0;
  return r;
}

double sf_digam(double x, int* status) {
  if (!(x > 0.0)) {
    *status = -1;
    return 0.0;
  }
  *status = 0;
  if (x <= 1e-5) return -0.5772156649 - 1.0 / x;
  double psi = 0.0, y = x;
  // Uses psi(y) = psi(y + 1) - 1 / y until the asymptotic series is accurate; x = 7 subtracts 1/7
  // and 1/8 and continues at 9.
  while (y < 8.5) {
    psi -= 1.0 / y;
    y += 1.0;
  }
  double r = 1.0 / y;
  psi += std::log(y) - 0.5 * r;
  r *= r;
  psi -= r * (0.08333333333 - r * (0.008333333333 - r * 0.003968253968));
  return psi;
}

double sf_trigam(double x, int* status) {
  if (!(x > 0.0)) {
    *status = -1;
    return 0.0;
  }
  *status = 0;
  if (x <= 1e-4) return 1.0 / (x * x);
  double t = 0.0, z = x;
  // Same upward shift as in sf_digam, but the recurrence for this derivative adds 1 / z^2.
  while (z < 5.0) {
    t += 1.0 / (z * z);
    z += 1.0;
  }
  double y = 1.0 / (z * z);
  t += 0.5 * y +
       (1.0 + y * (0.1666666667 + y * (-0.03333333333 + y * (0.02380952381 + y * -0.03333333333)))) / z;
  return t;
}

double sf_bc(int n, int k) {
  if (n < 0 || k < 0 || k > n) return -1.0;
  if (k == 0 || k == n) return 1.0;
  if (2L * k > n) k = n - k;
  double r = 1.0;
  // Multiplying before dividing makes each partial result a binomial coefficient itself: n = 5, k
  // = 2 goes 5, then 5 * 4 / 2 = 10. Overflow returns infinity.
  for (int i = 0; i < k && !std::isinf(r); i++) r = r * (static_cast<double>(n) - i) / (i + 1.0);
  return r;
}

// Log of the Poisson probability of k with its first and second derivatives in mu; k need not be
// whole.
int sf_poisson(double mu, double k, double* out_value, double* out_d1, double* out_d2) {
  if (!(mu > 0.0) || !(k >= 0.0)) return -1;
  int st;
  double lg = sf_lgam(k + 1.0, &st);
  if (st) return -1;
  *out_value = k * sf_log(mu) - lg - mu;
  *out_d1 = k / mu - 1.0;
  *out_d2 = -k / (mu * mu);
  return 0;
}

// Log of the negative binomial probability of y with mean mu and shape a. out[1] and out[2] are
// derivatives in a, out[3] and out[4] in mu, out[5] is mixed. Order 1 leaves out[2] untouched.
int sf_negbin(double a, double mu, double y, int order, double* out) {
  if (!(a > 0.0) || !(mu > 0.0) || !(y >= 0.0)) return -1;
  int s1, s2, s3;
  double g1 = sf_lgam(a + y, &s1), g2 = sf_lgam(y + 1.0, &s2), g3 = sf_lgam(a, &s3);
  if (s1 || s2 || s3) return -1;
  double t = a + mu;
  double value = g1 - g2 - g3 + a * sf_log(a / t) + y * sf_log(mu / t);
  double d1 = 0, d3 = 0, d2 = 0, d4 = 0, d5 = 0;
  if (order >= 1) {
    double p1 = sf_digam(a + y, &s1), p2 = sf_digam(a, &s2);
    if (s1 || s2) return -1;
    d1 = p1 - p2 + std::log(a / t) + (mu - y) / t;
    d3 = (y / mu - 1.0) * a / t;
  }
  if (order >= 2) {
    double q1 = sf_trigam(a + y, &s1), q2 = sf_trigam(a, &s2);
    if (s1 || s2) return -1;
    d2 = q1 - q2 + (mu / a - (mu - y) / t) / t;
    d4 = a * ((1.0 - y / mu) / t - y / (mu * mu)) / t;
    d5 = (y - mu) / (t * t);
  }
  // Stored only after every check has passed, so a failed call leaves out unchanged.
  out[0] = value;
  if (order >= 1) {
    out[1] = d1;
    out[3] = d3;
  }
  if (order >= 2) {
    out[2] = d2;
    out[4] = d4;
    out[5] = d5;
  }
  return 0;
}
