// Likelihood of the log-normal rate model (model 12): log duration normal
// with location mu = eta_A and scale sigma = exp(eta_B), the duration
// optionally shifted by the time offset om = exp(eta_C) (letter C), and
// optionally mixed with a gamma frailty (not together with the offset).
#include <cmath>

#include "ehist/ratehaz.h"
#include "ehist/ratelik.h"

namespace {

// The exponentials of the B and C predictors.
ratehz::ExpMemo lnorm_sg, lnorm_om;

// NL = 3 with the offset (letter C), 2 without.
template <int NL>
struct Lnorm {
  static constexpr int nl = NL;
  double mu, eb, sg, isg, om;
  explicit Lnorm(const double* eta)
      : mu(eta[1]),
        eb(eta[2]),
        sg(lnorm_sg(eta[2])),
        isg(lnorm_sg.inverse()),
        om(NL == 3 ? lnorm_om(eta[3]) : 0.0) {}

  // The shifted ending time (held at 0.01 when not positive; *held 1).
  double end_time(double t, int* held) const {
    double tp = t - om;
    *held = 0;
    if (om > 0 && !(tp > 0)) {
      tp = 0.01;
      *held = 1;
    }
    return tp;
  }
  // The shifted starting time, 0 when it does not enter.
  double start_time(double s) const {
    if (!(s > 0)) return 0;
    const double sp = s - om;
    return sp > 0 ? sp : 0;
  }

  // At a shifted time u > 0: z and its derivatives by mu, eta_B, eta_C
  // (the C entries 0 when the time is held).
  struct Zd {
    double lu, z, d[4], dd[4][4];
  };
  Zd zeta(double u, int held, int need) const {
    Zd q;
    q.lu = ratefr::log_time(u);
    q.z = (q.lu - mu) / sg;
    if (need < 1) return q;
    const double zc = held || om == 0 ? 0.0 : -om / (sg * u);
    q.d[1] = -isg;  // -1/sg
    q.d[2] = -q.z;
    q.d[3] = zc;
    if (need < 2) return q;
    q.dd[1][1] = q.dd[1][3] = q.dd[3][1] = 0;
    q.dd[1][2] = q.dd[2][1] = isg;
    q.dd[2][2] = q.z;
    q.dd[2][3] = q.dd[3][2] = -zc;
    q.dd[3][3] = zc * (1.0 + om / u);
    return q;
  }

  // log r(t) from z at t' and the tail values there.
  void logr(const Zd& q, double tp, int held, double logs, double h, int need,
            ratehz::Der& o) const {
    // log h = log phi(z) - log S(z).
    const double lh = h > 0 ? -0.5 * q.z * q.z - ratehz::kLogSqrt2Pi - logs : sf_log(h);
    o.v = lh - eb - q.lu;
    if (need < 1) return;
    const double c = h - q.z;  // d log h / dz
    const double oc = held || om == 0 ? 0.0 : om / tp;  // d(-log t')/deta_C
    for (int L = 1; L <= NL; L++) o.d[L] = c * q.d[L];
    o.d[2] -= 1.0;
    if (NL == 3) o.d[3] += oc;
    if (need < 2) return;
    const double c2 = h * c - 1.0;  // d2 log h / dz2
    for (int L = 1; L <= NL; L++)
      for (int M = 1; M <= NL; M++) o.dd[L][M] = c2 * q.d[L] * q.d[M] + c * q.dd[L][M];
    if (NL == 3) o.dd[3][3] += oc * (1.0 + oc);
  }

  // -log S at a point with derivatives (dH/dz = h, d2H/dz2 = h*(h - z)),
  // added with the sign sgn.
  void point(const Zd& q, double logs, double h, int need, double sgn, ratehz::Der& o) const {
    o.v -= sgn * logs;
    if (need < 1) return;
    for (int L = 1; L <= NL; L++) o.d[L] += sgn * h * q.d[L];
    if (need < 2) return;
    const double h1 = h * (h - q.z);
    for (int L = 1; L <= NL; L++)
      for (int M = 1; M <= NL; M++) o.dd[L][M] += sgn * (h1 * q.d[L] * q.d[M] + h * q.dd[L][M]);
  }
  // The s-terms of H over (s, t].
  void start_point(double s, int need, ratehz::Der& o) const {
    const double sp = start_time(s);
    if (!(sp > 0)) return;
    const Zd q = zeta(sp, 0, need);
    double logs, h;
    ratehz::upper_tail(q.z, &logs, &h);
    point(q, logs, h, need, -1.0, o);
  }

  void both(double s, double t, bool want_lr, int need, ratehz::Der& lr, ratehz::Der& H) const {
    int held = 0;
    const double tp = end_time(t, &held);
    const Zd q = zeta(tp, held, need);
    double logs, h;
    ratehz::upper_tail(q.z, &logs, &h);
    if (want_lr) logr(q, tp, held, logs, h, need, lr);
    H.v = 0;
    for (int L = 1; L <= NL; L++) {
      H.d[L] = 0;
      for (int M = 1; M <= NL; M++) H.dd[L][M] = 0;
    }
    point(q, logs, h, need, 1.0, H);
    start_point(s, need, H);
  }
  void cum(double s, double t, int need, ratehz::Der& H) const {
    ratehz::Der lr;
    both(s, t, false, need, lr, H);
  }

  void record(const ratefr::Piece& pc, double, double H) const {
    int held = 0;
    const double tp = end_time(pc.t, &held);
    double logs, h;
    ratehz::upper_tail((std::log(tp) - mu) / sg, &logs, &h);
    rate_resrow(pc.cs + 1, pc.org, pc.des, start_time(pc.s), tp, h / (sg * tp), sf_exp(-H), H,
                pc.w);
  }
};

}  // namespace

int rate_lnorm(int mode) {
  return rate_used[3] ? ratehz::run<Lnorm<3>>(mode) : ratehz::run<Lnorm<2>>(mode);
}
