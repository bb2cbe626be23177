// Likelihood of the Gompertz-Makeham rate model (model 6): the rate
// r(u) = a + b*exp(g*u) with a = exp(eta_A) (0 without letter A),
// b = exp(eta_B) and g = eta_C (b = 0 without letters B and C).
#include <cmath>

#include "ehist/ratehaz.h"
#include "ehist/ratelik.h"

namespace {

// phi_k(x) = integral from 0 to 1 of w^k exp(x*w) dw for k = 0, 1, 2
// (only those up to kmax), by the series sum x^n / (n! (n+k+1)) for small
// |x| and the closed forms elsewhere, so that they are accurate and
// continuous through x = 0.
void phi012(double x, int kmax, double phi[3]) {
  if (std::fabs(x) < 1.0) {
    const double* inv = ratehz::kRecip.v;
    double term = 1.0;  // x^n / n!
    phi[0] = phi[1] = phi[2] = 0;
    for (int n = 0; n < 40; n++) {
      phi[0] += term * inv[n + 1];
      phi[1] += term * inv[n + 2];
      phi[2] += term * inv[n + 3];
      term *= x * inv[n + 1];
      if (std::fabs(term) < 1e-17) break;
    }
    return;
  }
  const double ex = sf_exp(x);
  phi[0] = std::expm1(x) / x;
  if (kmax >= 1) phi[1] = (ex * (x - 1.0) + 1.0) / (x * x);
  if (kmax >= 2) phi[2] = (ex * (x * x - 2.0 * x + 2.0) - 2.0) / (x * x * x);
}

// The exponentials of the A and B predictors.
ratehz::ExpMemo gomp_a, gomp_b;

struct Gomp : ratehz::Apart<Gomp> {
  static constexpr int nl = 3;
  double a, b, g;
  explicit Gomp(const double* eta)
      : a(rate_used[1] ? gomp_a(eta[1]) : 0.0),
        b(rate_used[2] ? gomp_b(eta[2]) : 0.0),
        g(rate_used[3] ? eta[3] : 0.0) {}

  void logr(double t, int need, ratehz::Der& o) const {
    const double bt = b * sf_exp(g * t);
    const double r = a + bt;
    o.v = sf_log(r);
    if (need < 1) return;
    const double pa = a / r, pb = bt / r;
    o.d[1] = pa;
    o.d[2] = pb;
    o.d[3] = t * pb;
    if (need < 2) return;
    o.dd[1][1] = pa * (1.0 - pa);
    o.dd[1][2] = o.dd[2][1] = -pa * pb;
    o.dd[1][3] = o.dd[3][1] = -t * pa * pb;
    o.dd[2][2] = pb * (1.0 - pb);
    o.dd[2][3] = o.dd[3][2] = t * pb * (1.0 - pb);
    o.dd[3][3] = t * t * pb * (1.0 - pb);
  }

  // H over (s, t]: a*(t - s) + b*I0 with I_k the integral of u^k exp(g*u),
  // written from s as exp(g*s) times integrals over (0, t - s], whose terms
  // do not cancel for s >= 0.  dH/dg = b*I1, d2H/dg2 = b*I2.
  void cum(double s, double t, int need, ratehz::Der& o) const {
    const double d = t - s;
    double phi[3] = {0, 0, 0};
    phi012(g * d, need, phi);
    const double es = sf_exp(g * s);
    const double i0 = es * d * phi[0];
    const double hb = b * i0;
    o.v = a * d + hb;
    if (need < 1) return;
    const double i1 = es * (s * d * phi[0] + d * d * phi[1]);
    o.d[1] = a * d;
    o.d[2] = hb;
    o.d[3] = b * i1;
    if (need < 2) return;
    const double i2 = es * (s * s * d * phi[0] + 2.0 * s * d * d * phi[1] + d * d * d * phi[2]);
    o.dd[1][1] = a * d;
    o.dd[1][2] = o.dd[2][1] = o.dd[1][3] = o.dd[3][1] = 0;
    o.dd[2][2] = hb;
    o.dd[2][3] = o.dd[3][2] = b * i1;
    o.dd[3][3] = b * i2;
  }
};

}  // namespace

int rate_gomp(int mode) { return ratehz::run<Gomp>(mode); }
