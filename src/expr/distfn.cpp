// Distribution functions (see distfn.h).
#include "expr/distfn.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include "core/mach.h"
#include "core/msg.h"
#include "expr/quadrature.h"
#include "expr/specfn.h"
#include "numeric/chol.h"

double mvn_upper[mvn_maxdim + 1];

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double sqrt2pi = 2.506628274631;      // sqrt(2 pi) as the density uses it
constexpr double sqrthalfpi = 1.2533141373155;  // sqrt(pi / 2)

}  // namespace

double ndens(double x) { return sf_exp(-0.5 * x * x) / sqrt2pi; }

double cdnf(double x) {
  double z = std::fabs(x);
  double y = 0.5 * z * z;
  double q;
  if (z > 7.7 && (x > 0.0 || z > 37.0)) {
    q = mach_sqrteps;
  } else if (z <= 1.28) {
    q = 0.5 - z * (0.398942280444 -
                   0.399903438504 * y /
                       (y + 5.75885480458 - 29.8213557808 / (y + 2.62433121679 + 48.6959930692 / (y + 5.92885724438))));
  } else {
    q = 0.398942280385 * std::exp(-y) /
        (z - 3.8052e-8 +
         1.00000615302 /
             (z + 3.98064794e-4 +
              1.98615381364 /
                  (z - 0.151679116635 +
                   5.29330324926 / (z + 4.8385912808 - 15.1508972451 / (z + 0.742380924027 + 30.789933034 / (z + 3.99019417011))))));
  }
  double r = x >= 0.0 ? 1.0 - q : q;
  if (r < mach_sqrteps) r = mach_sqrteps;
  if (r >= 1.0) r = 1.0 - mach_sqrteps;
  return r;
}

namespace {

// One fifth-order correction of x towards Phi(x) = p, given the residual
// e = (p - Phi(x)) / phi(x).
inline double ndi_step(double x, double e) {
  return x + e * (1.0 + e * (x / 2.0 + (e / 3.0) * (x * x + 0.5 + e * (0.875 * x + 0.75 * x * x * x +
                                                                          e * (0.175 + 1.15 * x * x + 0.6 * x * x * x * x))))) +
         4.2e-20 * x;
}

inline double ndi_start(double q) {
  double y = std::sqrt(-2.0 * std::log(q));
  return y + (-7.49101 * y * y - 448.047 * y - 1266.846) / (y * y * y + 109.8371 * y * y + 748.189 * y + 498.003);
}

}  // namespace

double cdnif1(double p) {
  double q = p < 1.0 - p ? p : 1.0 - p;
  if (!(q > 0.0)) {
    std::fprintf(stderr, "Error in cdnif1 with argument %g\n", p);
    fatal(28);
  }
  if (q < mach_sqrteps) {
    // Far tail: the clamped distribution function cannot steer the
    // correction, so correct in the lower tail with an unclamped tail
    // probability and mirror the result for the upper tail.
    double x = -ndi_start(q);
    for (int it = 0; it < 4; it++) {
      double phi = std::exp(-0.5 * x * x) / 2.5066282746310002;
      if (!(phi > 0.0)) break;
      double e = (q - 0.5 * std::erfc(-x / 1.4142135623730951)) / phi;
      double xn = x + e * (1.0 + e * (x / 2.0 + (e / 3.0) * (x * x + 0.5)));
      bool small = std::fabs(xn - x) <= 1e-15 * std::fabs(x);
      x = xn;
      if (small) break;
    }
    return p < 0.5 ? x : -x;
  }
  // Upper half by symmetry: 1 - p is exact there, while p - Phi(x) would
  // lose the digits of the rounded 1 - q.
  if (p > 0.5) return -cdnif1(q);
  double x = ndi_start(q);
  if (p < 0.5) x = -x;
  double e = (p - cdnf(x)) / ndens(x);
  return ndi_step(x, e);
}

double millsr(double x) {
  if (x == 0.0) return 1.0 / sqrthalfpi;
  if (x < -22.9) return 0.0;
  // Far in the upper tail the hazard is x + 1/x - 2/x^3 to the last digit;
  // the continued fraction would overflow there.
  if (x > 1e5) return x + (1.0 - 2.0 / (x * x)) / x;
  double s = x < 0.0 ? -1.0 : 1.0;
  double z = std::fabs(x);
  double ez = std::exp(0.5 * z * z);
  if (z <= 2.0) {
    double term = z, sum = z, z2 = z * z;
    for (int k = 3; k < 1000; k += 2) {
      term *= z2 / k;
      double next = sum + term;
      bool done = std::fabs(next - sum) <= mach_eps1000;
      sum = next;
      if (done) break;
    }
    return 1.0 / (sqrthalfpi * ez - s * sum);
  }
  // R = 1/(z+ 1/(z+ 2/(z+ 3/(z+ ...)))), the Mills ratio (1 - Phi(z)) / phi(z),
  // through the convergents A_n / B_n.
  double a2 = 1.0, a1 = 0.0, b2 = 0.0, b1 = 1.0;  // A_(n-2), A_(n-1), B_(n-2), B_(n-1)
  double prev = 0.0, r = 0.0;
  for (int n = 1; n < 5000; n++) {
    double an = n == 1 ? 1.0 : n - 1.0;
    double a0 = z * a1 + an * a2, b0 = z * b1 + an * b2;
    a2 = a1;
    a1 = a0;
    b2 = b1;
    b1 = b0;
    if (std::fabs(b1) > 1e100) {
      a2 /= 1e100;
      a1 /= 1e100;
      b2 /= 1e100;
      b1 /= 1e100;
    }
    r = a1 / b1;
    if (n > 1 && std::fabs(r - prev) <= mach_eps1000 * r) break;
    prev = r;
  }
  if (x > 0.0) return 1.0 / r;
  // phi(z) / Phi(z) = 1 / (1/phi(z) - R).
  return 1.0 / (2.0 * sqrthalfpi * ez - r);
}

namespace {

// I_x(a, b) from x and its complement 1 - x, both formed by the caller
// without cancellation: the smaller of the two goes to the continued
// fraction.  A fraction that does not converge gives NaN.
double ibeta_pair(double x, double cx, double a, double b) {
  int st = 0;
  double r = x <= cx ? sf_lbeta(x, a, b, &st) : 1.0 - sf_lbeta(cx, b, a, &st);
  return st == 0 ? r : std::numeric_limits<double>::quiet_NaN();
}

// Above these degrees of freedom the recurrences run long and underflow;
// the regularized incomplete beta integral takes over.
constexpr double td_maxrec = 1000.0;
constexpr double fd_maxrec = 1000.0;

}  // namespace

double cdtf(double t, double df) {
  if (!(df >= 1.0)) {
    std::fprintf(stderr, "Error in cdtf: %g degrees of freedom not possible.\n", df);
    fatal(29);
  }
  double a = std::fabs(t) / std::sqrt(df);
  if (df > td_maxrec && std::isfinite(a)) {
    // The two-sided tail P(|T| > |t|) = I_{df/(df+t^2)}(df/2, 1/2).
    const double aa = a * a;
    double q = 0.0;
    if (std::isfinite(aa)) q = ibeta_pair(1.0 / (1.0 + aa), aa / (1.0 + aa), 0.5 * df, 0.5);
    if (std::isnan(q)) q = 0.0;
    return t >= 0.0 ? 1.0 - q / 2.0 : q / 2.0;
  }
  const int nu = static_cast<int>(df);
  double c = 1.0 / (1.0 + a * a);
  double q, term;
  if (nu % 2 == 0) {
    term = a * std::sqrt(c);
    q = 1.0 - term;
    for (int i = 1; i <= (nu - 2) / 2 && term != 0.0; i++) {
      term = term * c * (2.0 * i - 1.0) / (2.0 * i);
      q -= term;
    }
  } else {
    q = 1.0 - (2.0 / pi) * std::atan(a);
    if (df > 1) {
      term = (2.0 / pi) * a * c;
      q -= term;
      for (int i = 1; i <= (nu - 3) / 2 && term != 0.0; i++) {
        term = term * c * (2.0 * i) / (2.0 * i + 1.0);
        q -= term;
      }
    }
  }
  if (std::isinf(a)) q = 0.0;
  // A vanishing two-sided tail puts all the mass on the side of t.
  if (q <= 0.0) return t >= 0.0 ? 1.0 : 0.0;
  return t >= 0.0 ? 1.0 - q / 2.0 : q / 2.0;
}

namespace {

// P(s, a) through icg_pq (see distfn.h).
double icg_log(double s, double a) {
  double p = 0, lq = 0;
  icg_pq(s, a, &p, &lq);
  return p;
}

}  // namespace

void icg_pq(double s, double a, double* p, double* logq) {
  // The factor a^s e^-a / Gamma(s + 1) is formed from Stirling's error and
  // bd0 so that large s and a lose no digits.
  const double lfront = -sf_stirlerr(s) - sf_bd0(s, a) - 0.5 * std::log(6.283185307179586 * s);
  if (a < s + 1.0) {
    double term = 1.0, sum = 1.0, d = s;
    for (int n = 0; n < 100000; n++) {
      d += 1.0;
      term *= a / d;
      sum += term;
      if (term < sum * 1e-17) break;
    }
    *p = std::exp(lfront + std::log(sum));
    *logq = std::log1p(-*p);
    return;
  }
  const double tiny = 1e-300;
  double b = a + 1.0 - s, c = 1.0 / tiny, d = 1.0 / b, h = d;
  for (int i = 1; i < 100000; i++) {
    double an = -i * (i - s);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < 1e-16) break;
  }
  *logq = lfront + std::log(s * h);
  *p = 1.0 - std::exp(*logq);
}

double cdchf(double x, int df) {
  if (x < 0.0 || df < 1) return -1.0;
  double a = 0.5 * x;
  if (a < 1e-12) return 0.0;
  if (a > 1000.0) return icg_log(0.5 * df, a);
  bool even = df % 2 == 0;
  bool bigx = a > 200.0;
  double y = 0.0;
  if (even || (df > 2 && !bigx)) y = std::exp(-a);
  double s = even ? y : 2.0 * cdnf(-std::sqrt(x));
  if (df <= 2) return 1.0 - s;
  double zmax = 0.5 * (df - 1.0);
  double z = even ? 1.0 : 0.5;
  double r;
  if (bigx) {
    double e = even ? 0.0 : 0.5723649429247;
    double w = std::log(a);
    for (; z <= zmax; z += 1.0) {
      e = std::log(z) + e;
      double term = std::exp(w * z - a - e);
      s += term;
      if (term == 0.0 && z > a) break;  // past the mode every later term underflows too
    }
    r = 1.0 - s;
  } else {
    double e = even ? 1.0 : 0.564189583548 / std::sqrt(a);
    double w = 0.0;
    for (; z <= zmax; z += 1.0) {
      e = e * a / z;
      w += e;
      if (e == 0.0) break;
    }
    r = 1.0 - (w * y + s);
  }
  return r < 0.0 ? 0.0 : r;
}

double cdff(double x, double m, double n) {
  if (!(x > 0.0)) return 0.0;
  if (std::isinf(x)) return 1.0;
  double w = m * x / n;
  if (!(w < 1e100) || w < 1e-100 || m > fd_maxrec || n > fd_maxrec) {
    // P(F <= x) = I_{mx/(mx+n)}(m/2, n/2); the recurrence would underflow
    // or overflow.
    if (std::isinf(w)) return 1.0;
    double p = ibeta_pair(w / (1.0 + w), 1.0 / (1.0 + w), 0.5 * m, 0.5 * n);
    if (std::isnan(p)) p = 0.0;
    return p < 0.0 ? 0.0 : p > 1.0 ? 1.0 : p;
  }
  int i = std::fmod(m, 2.0) == 1.0 ? 1 : 2;
  int j = std::fmod(n, 2.0) == 1.0 ? 1 : 2;
  double z = 1.0 / (1.0 + w);
  double p, d;
  if (i == 1 && j == 1) {
    p = std::sqrt(w);
    d = z / (pi * p);
    p = (2.0 / pi) * std::atan(std::sqrt(w));
  } else if (i == 1) {
    p = std::sqrt(w * z);
    d = p * z / (2.0 * w);
  } else if (j == 1) {
    p = std::sqrt(z);
    d = z * p / 2.0;
    p = 1.0 - p;
  } else {
    d = z * z;
    p = w * z;
  }
  double y = 2.0 * w / z;
  for (std::int64_t k = j + 2; k <= n; k += 2) {
    d = (1.0 + i / (k - 2.0)) * d * z;
    if (i == 1)
      p += d * y / (k - 1.0);
    else
      p = (p + w) * z;
  }
  y = w * z;
  z = 2.0 / z;
  double b = n - 2.0;
  for (std::int64_t k = i + 2; k <= m; k += 2) {
    d = y * d * (k + b) / (k - 2.0);
    p -= z * d / (k + b);
  }
  if (p < 0.0) p = 0.0;
  if (p > 1.0) p = 1.0;
  return p;
}

namespace {

// The normal integral: the lower tail Phi(x), or the upper tail 1 - Phi(x)
// when upper is set, by the series near the centre and the continued
// fraction in the tails.
double bv_gauss(double x, bool upper) {
  bool up = upper;
  double z = x;
  if (z < 0.0) {
    up = !up;
    z = -z;
  }
  double y = 0.5 * z * z;
  double r;
  if (z > 3.5 || (up && z > 2.32)) {
    if (z > 38.5) return up ? 0.0 : 1.0;
    // Upper tail phi(z) R(z) with R the Laplace continued fraction.
    double a2 = 1.0, a1 = 0.0, b2 = 0.0, b1 = 1.0, prev = 0.0, m = 0.0;
    for (int n = 1; n < 5000; n++) {
      double an = n == 1 ? 1.0 : n - 1.0;
      double a0 = z * a1 + an * a2, b0 = z * b1 + an * b2;
      a2 = a1;
      a1 = a0;
      b2 = b1;
      b1 = b0;
      if (std::fabs(b1) > 1e100) {
        a2 /= 1e100;
        a1 /= 1e100;
        b2 /= 1e100;
        b1 /= 1e100;
      }
      m = a1 / b1;
      if (n > 1 && std::fabs(m - prev) <= 1e-16 * m) break;
      prev = m;
    }
    r = std::exp(-y) / 2.5066282746310002 * m;  // upper tail
    return up ? r : 1.0 - r;
  }
  // Phi(z) - 1/2 = phi(z) (z + z^3/3 + z^5/15 + ...).
  double term = z, sum = z, z2 = z * z;
  for (int k = 3; k < 1000; k += 2) {
    term *= z2 / k;
    double next = sum + term;
    if (next == sum) break;
    sum = next;
  }
  r = 0.5 + std::exp(-y) / 2.5066282746310002 * sum;  // lower tail
  return up ? 1.0 - r : r;
}

// P(X > ah, Y > ak) for standard normals with correlation r, |r| <= 1.
double bivnor(double ah, double ak, double r) {
  const double twopi = 6.283185307179586;
  double b = 0.0;
  double gh = bv_gauss(-ah, false) / 2.0;
  double gk = bv_gauss(-ak, false) / 2.0;
  if (r == 0.0) return 4.0 * gh * gk;
  double rr = (1.0 + r) * (1.0 - r);
  if (rr == 0.0) {
    if (r < 0.0) {
      if (ah + ak < 0.0) b = 2.0 * (gh + gk) - 1.0;
    } else {
      b = ah - ak < 0.0 ? 2.0 * gk : 2.0 * gh;
    }
    return b;
  }
  double sqr = std::sqrt(rr);
  const double con = pi * 1e-15;
  if (ah == 0.0 && ak == 0.0) return 0.25 + std::asin(r) / twopi;
  double wh, wk, gw;
  int is;
  if (ah == 0.0) {
    b = gk;
    wh = -ak;
    wk = (ah / ak - r) / sqr;
    gw = 2.0 * gk;
    is = 1;
  } else {
    b = gh + gk;
    if (ak != 0.0 && ah * ak < 0.0) b -= 0.5;
    if (ak == 0.0) b = gh;
    wh = -ah;
    wk = (ak / ah - r) / sqr;
    gw = 2.0 * gh;
    is = -1;
  }
  for (;;) {
    double sgn = -1.0;
    if (wk != 0.0) {
      if (std::fabs(wk) == 1.0) {
        b += sgn * wk * gw * (1.0 - gw) / 2.0;
      } else {
        if (std::fabs(wk) > 1.0) {
          sgn = -sgn;
          wh *= wk;
          double g2 = bv_gauss(wh, false);
          wk = 1.0 / wk;
          if (wk < 0.0) b += 0.5;
          b = b - (gw + g2) / 2.0 + gw * g2;
        }
        double h2 = wh * wh, a2 = wk * wk, h4 = h2 / 2.0;
        double ex = std::exp(-h4);
        double w2 = h4 * ex, ap = 1.0, s2 = ap - ex, sp = ap, s1 = 0.0, sn = s1;
        double conex = std::fabs(con / wk);
        for (int it = 0; it < 100000; it++) {
          double cn = ap * s2 / (sn + sp);
          s1 += cn;
          if (std::fabs(cn) <= conex) break;
          sn = sp;
          sp += 1.0;
          s2 -= w2;
          w2 = w2 * h4 / sp;
          ap = -ap * a2;
        }
        b += sgn * (std::atan(wk) - wk * s1) / twopi;
      }
    }
    if (is >= 0 || ak == 0.0) break;
    wh = -ak;
    wk = (ah / ak - r) / sqr;
    gw = 2.0 * gk;
    is = 1;
  }
  return b;
}

}  // namespace

double bivn_prob(double x, double y, double r, int* out_err) {
  if (!(r >= -1.0 && r <= 1.0)) {
    *out_err = -1;
    return 0.0;
  }
  *out_err = 0;
  // Beyond 38.5 standard deviations a margin is 0 or 1 to the double
  // precision; the series of the orthant probability would overflow there.
  double b;
  if (x < -38.5 || y < -38.5) b = 0.0;
  else if (x > 38.5) b = bv_gauss(y, false);
  else if (y > 38.5) b = bv_gauss(x, false);
  else b = bivnor(-x, -y, r);
  if (!(b > 0.0)) b = mach_eps;
  if (b >= 1.0) b = 1.0 - mach_eps;
  return b;
}

int mvn_quad(int d, int f, const double* v, const double* R, double* out_p) {
  if (d == 0) {
    *out_p = 1.0;
    return 0;
  }
  if (d < 0 || d > mvn_maxdim) return -1;
  if (f < 2 || f > 10) f = 10;
  double a[mvn_maxdim * mvn_maxdim];
  for (int i = 0; i < d * d; i++) a[i] = R[i + 1];
  if (dpofa(a, d, d) != 0) return -2;
  double det[2];
  if (dpodi(a, d, d, det, 11) != 0) return -2;
  if (det[0] <= 0.0 || det[1] <= -30.0) return -2;
  double s[mvn_maxdim], w[mvn_maxdim], C[mvn_maxdim * mvn_maxdim];
  double prod = det[0] * std::pow(10.0, det[1]);
  for (int i = 0; i < d; i++) {
    double bii = a[i * d + i];
    if (!(bii > 0.0)) return -2;
    s[i] = std::sqrt(2.0 / bii);
    w[i] = v[i + 1] / s[i];
    prod *= pi * bii;
  }
  for (int j = 0; j < d; j++)
    for (int k = 0; k < d; k++) {
      double bjk = j <= k ? a[j * d + k] : a[k * d + j];  // the inverse is in the upper triangle
      C[j * d + k] = 0.5 * s[j] * s[k] * bjk;
    }
  double c = 1.0 / std::sqrt(prod);
  const double* x = mvn_hhx[f];
  const double* wt = mvn_hhw[f];
  int idx[mvn_maxdim] = {};
  double t[mvn_maxdim];
  double sum = 0.0;
  for (;;) {
    double om = 1.0, ex = 0.0;
    for (int i = 0; i < d; i++) {
      t[i] = x[idx[i]];
      om *= wt[idx[i]];
      ex += t[i] * t[i];
    }
    for (int j = 0; j < d; j++) {
      double dj = t[j] - w[j];
      double rowsum = 0.0;
      for (int k = 0; k < d; k++) rowsum += C[j * d + k] * (t[k] - w[k]);
      ex -= dj * rowsum;
    }
    if (ex >= -15.0) sum += om * std::exp(ex);
    int i = 0;
    while (i < d && ++idx[i] == f) idx[i++] = 0;
    if (i == d) break;
  }
  *out_p = c * sum;
  return 0;
}

int mvn_orth(int m, int f, const double* u, const double* R, double* out_p) {
  if (m < 0 || m > mvn_maxdim) return -1;
  int pos[mvn_maxdim], np = 0;
  for (int i = 1; i <= m; i++)
    if (u[i] > 0.0) pos[np++] = i;
  double total = 0.0;
  double v[mvn_maxdim + 1], Rs[mvn_maxdim * mvn_maxdim + 1];
  int keep[mvn_maxdim];
  double sgn[mvn_maxdim + 1];
  // Each positive limit is either dropped or its component negated.
  for (std::uint32_t choice = 0; choice < (1u << np); choice++) {
    int d = 0, nneg = 0;
    for (int i = 1; i <= m; i++) sgn[i] = 1.0;
    bool drop[mvn_maxdim + 1] = {};
    for (int b = 0; b < np; b++) {
      if (choice & (1u << b)) {
        sgn[pos[b]] = -1.0;
        nneg++;
      } else {
        drop[pos[b]] = true;
      }
    }
    for (int i = 1; i <= m; i++)
      if (!drop[i]) keep[d++] = i;
    for (int r = 0; r < d; r++) {
      v[r + 1] = sgn[keep[r]] * u[keep[r]];
      for (int c = 0; c < d; c++)
        Rs[r * d + c + 1] = sgn[keep[r]] * sgn[keep[c]] * R[(keep[r] - 1) * m + keep[c]];
    }
    double pr;
    int st = mvn_quad(d, f, v, Rs, &pr);
    if (st != 0) return st;
    total += nneg % 2 ? -pr : pr;
  }
  *out_p = total;
  return 0;
}

int mvn_prob(int m, int k, const double* u, const double* R, double* out_p, double eps,
             double* out_diff) {
  if (k >= 2 && k <= 10) return mvn_orth(m, k, u, R, out_p);
  int fmax = (k >= 12 && k <= 20) ? k - 10 : 10;
  double prev = -1.0, p = 0.0;
  for (int f = 2; f <= fmax; f++) {
    int st = mvn_orth(m, f, u, R, &p);
    if (st != 0) return st;
    *out_diff = std::fabs(p - prev);
    *out_p = p;
    if (*out_diff <= eps) return 0;
    prev = p;
  }
  return 1;
}
