// Likelihoods of the Weibull rate model (model 7), r(u) = al*a^al*u^(al-1)
// with a = exp(eta_A) and the shape al = exp(eta_B), and of the sickle
// model (model 8), r(u) = a*u*exp(-u/b) with b = exp(eta_B); both may be
// mixed with a gamma frailty.
#include <cmath>

#include "ehist/ratehaz.h"
#include "ehist/ratelik.h"

namespace {

// The exponentials of the B predictors of models 7 and 8 and of model 8's
// A predictor.
ratehz::ExpMemo weib_al, sickle_a, sickle_b;

struct Weib : ratehz::ExpRecord {
  static constexpr int nl = 2;
  double ea, eb, al;
  explicit Weib(const double* eta) : ea(eta[1]), eb(eta[2]), al(weib_al(eta[2])) {}

  // log r(t) from log t and L_t = eta_A + log t.
  void logr(double lt, double Lt, int need, ratehz::Der& o) const {
    o.v = eb + al * Lt - lt;
    if (need < 1) return;
    o.d[1] = al;
    o.d[2] = 1.0 + al * Lt;
    if (need < 2) return;
    o.dd[1][1] = 0;
    o.dd[1][2] = o.dd[2][1] = al;
    o.dd[2][2] = al * Lt;
  }

  // H(u) = (a*u)^al = exp(al*L_u), L_u = eta_A + log u; over (s, t] the
  // difference H(t) - H(s) is formed as H(t)*(-expm1(al*log(s/t))) and
  // its derivatives from D = L_t - L_s = log(t/s), free of cancellation.
  void cum(double s, double t, double Lt, int need, ratehz::Der& o) const {
    const double ht = sf_exp(al * Lt);
    double H = ht, hs = 0, D = 0, Ls = 0;
    if (s > 0) {
      D = std::log(t / s);
      Ls = Lt - D;
      hs = sf_exp(al * Ls);
      H = -ht * std::expm1(-al * D);
    }
    o.v = H;
    if (need < 1) return;
    const double b1 = H * Lt + hs * D;  // H(t)*L_t - H(s)*L_s
    o.d[1] = al * H;
    o.d[2] = al * b1;
    if (need < 2) return;
    const double b2 = H * Lt * Lt + hs * D * (Lt + Ls);  // H(t)*L_t^2 - H(s)*L_s^2
    o.dd[1][1] = al * al * H;
    o.dd[1][2] = o.dd[2][1] = al * (al * b1 + H);
    o.dd[2][2] = al * (al * b2 + b1);
  }
  void cum(double s, double t, int need, ratehz::Der& o) const {
    cum(s, t, ea + ratefr::sf_log_time(t), need, o);
  }

  void both(double s, double t, bool want_lr, int need, ratehz::Der& lr, ratehz::Der& H) const {
    const double lt = ratefr::sf_log_time(t), Lt = ea + lt;
    if (want_lr) logr(lt, Lt, need, lr);
    cum(s, t, Lt, need, H);
  }
};

// P(n, x) = 1 - exp(-x)*sum_{k<n} x^k/k!, the regularized lower incomplete
// gamma function of integer order n, for n = 2 and 3 (p[0], p[1]); the
// series exp(-x)*sum_{k>=n} x^k/k! below x = 1 avoids the cancellation.
// Returns exp(-x).
double pgam23(double x, double p[2]) {
  const double ex = std::exp(-x);
  if (x < 1.0) {
    const double* inv = ratehz::kRecip.v;
    double term = x * x * 0.5, sum3 = 0;  // x^k/k! from k = 2
    const double t2 = term;
    term *= x * inv[3];
    for (int k = 3; k < 60 && term > 1e-17 * t2; k++) {
      sum3 += term;
      term *= x * inv[k + 1];
    }
    p[1] = ex * sum3;
    p[0] = ex * (t2 + sum3);
    return ex;
  }
  p[0] = 1.0 - ex * (1.0 + x);
  p[1] = 1.0 - ex * (1.0 + x + x * x / 2.0);
  return ex;
}

struct Sickle : ratehz::Apart<Sickle> {
  static constexpr int nl = 2;
  double ea, a, b, ib;
  explicit Sickle(const double* eta)
      : ea(eta[1]), a(sickle_a(eta[1])), b(sickle_b(eta[2])), ib(sickle_b.inverse()) {}

  void logr(double t, int need, ratehz::Der& o) const {
    const double x = t * ib;
    o.v = ea + ratefr::sf_log_time(t) - x;
    if (need < 1) return;
    o.d[1] = 1.0;
    o.d[2] = x;
    if (need < 2) return;
    o.dd[1][1] = o.dd[1][2] = o.dd[2][1] = 0;
    o.dd[2][2] = -x;
  }

  // With x = u/b: H(u) = a*b^2*P(2,x), dH/deta_B = a*b^2*2P(3,x),
  // d2H/deta_B2 = a*b^2*(4P(3,x) - x^3*exp(-x)); H over (s, t] is the
  // difference of the values at t and at s (s > 0).
  void cum(double s, double t, int need, ratehz::Der& o) const {
    const double c = a * b * b;
    double p[2];
    const double xt = t * ib;
    double ex = pgam23(xt, p);
    double v = p[0], v1 = 2.0 * p[1], v2 = 4.0 * p[1] - xt * xt * xt * ex;
    if (s > 0) {
      const double xs = s * ib;
      ex = pgam23(xs, p);
      v -= p[0];
      v1 -= 2.0 * p[1];
      v2 -= 4.0 * p[1] - xs * xs * xs * ex;
    }
    o.v = c * v;
    if (need < 1) return;
    o.d[1] = o.v;
    o.d[2] = c * v1;
    if (need < 2) return;
    o.dd[1][1] = o.v;
    o.dd[1][2] = o.dd[2][1] = c * v1;
    o.dd[2][2] = c * v2;
  }
};

}  // namespace

int rate_weib(int mode) { return ratehz::run<Weib>(mode); }
int rate_sickle(int mode) { return ratehz::run<Sickle>(mode); }
