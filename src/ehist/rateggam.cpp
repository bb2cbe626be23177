// Likelihoods of the generalized gamma rate model (model 13: log duration
// mu + sigma*log(w/kappa)/sqrt(kappa) with w gamma(kappa), the shape kappa
// from kgam=) and of the inverse Gaussian model (model 14: first-passage
// time of a Brownian motion with drift a = eta_A and diffusion
// b = exp(eta_B) to the level 1).  Both are written with the density f and
// the survivor function S: an event contributes log f(t), a censored piece
// log S(t), and a piece that starts at s > 0 is conditioned on survival to
// s (-log S(s)).  Through the frame's log r and H: for an event log r is
// log f(t) and H is log S(s) (the terms of S(t) cancel, so S(t) is not
// computed); for a censored piece H = -log S(t) + log S(s).
#include <cmath>

#include "ehist/ratehaz.h"
#include "ehist/ratelik.h"
#include "expr/distfn.h"

namespace {

// The exponentials of the B predictors of models 13 and 14.
ratehz::ExpMemo ggam_sg, igauss_b;

// A function of the model's standard variable z with its first and second
// derivatives by z.
struct Zf {
  double v, d1, d2;
};

// Adds sgn * f(z(eta)) with z's derivatives zd (by letter) and zdd into o.
void chain(const Zf& f, const double zd[3], const double zdd[3][3], double sgn, int need,
           ratehz::Der& o) {
  o.v += sgn * f.v;
  if (need < 1) return;
  for (int L = 1; L <= 2; L++) o.d[L] += sgn * f.d1 * zd[L];
  if (need < 2) return;
  for (int L = 1; L <= 2; L++)
    for (int M = 1; M <= 2; M++) o.dd[L][M] += sgn * (f.d2 * zd[L] * zd[M] + f.d1 * zdd[L][M]);
}

void clear(ratehz::Der& o) {
  o.v = 0;
  for (int L = 1; L <= 2; L++) {
    o.d[L] = 0;
    for (int M = 1; M <= 2; M++) o.dd[L][M] = 0;
  }
}

// ---------------------------------------------------------------------------
// Model 13.

// Per evaluation: kappa, sqrt(kappa), (kappa - 1/2)*log(kappa) - log Gamma(kappa)
// and log Gamma(kappa).
struct GgamConst {
  double k, rk, c0, lg;
};
GgamConst gg;

struct Ggam : ratehz::ExpRecord {
  static constexpr int nl = 2;
  double mu, eb, sg, isg;
  explicit Ggam(const double* eta)
      : mu(eta[1]), eb(eta[2]), sg(ggam_sg(eta[2])), isg(ggam_sg.inverse()) {}

  // z at u with its derivatives by mu and eta_B.
  double zeta(double u, double zd[3], double zdd[3][3]) const {
    const double z = (ratefr::log_time(u) - mu) / sg;
    zd[1] = -isg;  // -1/sg
    zd[2] = -z;
    zdd[1][1] = 0;
    zdd[1][2] = zdd[2][1] = isg;
    zdd[2][2] = z;
    return z;
  }
  // log f as a function of z (without -eta_B - log t).
  static Zf logf(double z) {
    const double w = gg.k * std::exp(z / gg.rk);
    return {gg.c0 + gg.rk * z - w, gg.rk - w / gg.rk, -w / gg.k};
  }
  // log S as a function of z.
  static Zf logs(double z) {
    const double w = gg.k * std::exp(z / gg.rk);
    double p = 0, ls = 0;
    icg_pq(gg.k, w, &p, &ls);
    // h = phi_k(z)/S with phi_k the density of z; dlogS/dz = -h.
    const double h = std::exp(gg.c0 + gg.rk * z - w - ls);
    const double g = gg.rk - w / gg.rk;
    return {ls, -h, -h * (g + h)};
  }

  void both(double s, double t, bool want_lr, int need, ratehz::Der& lr, ratehz::Der& H) const {
    double zd[3], zdd[3][3];
    clear(H);
    if (want_lr) {
      clear(lr);
      const double z = zeta(t, zd, zdd);
      chain(logf(z), zd, zdd, 1.0, need, lr);
      lr.v -= eb + ratefr::log_time(t);
      if (need >= 1) lr.d[2] -= 1.0;
    } else {
      const double z = zeta(t, zd, zdd);
      chain(logs(z), zd, zdd, -1.0, need, H);
    }
    if (s > 0) {
      const double z = zeta(s, zd, zdd);
      chain(logs(z), zd, zdd, 1.0, need, H);
    }
  }
  void cum(double s, double t, int need, ratehz::Der& H) const {
    ratehz::Der lr;
    both(s, t, false, need, lr, H);
  }

  void record(const ratefr::Piece& pc, double, double) const {
    double zd[3], zdd[3][3];
    const double zt = zeta(pc.t, zd, zdd);
    const double lst = logs(zt).v;
    double S = std::exp(lst);
    if (pc.s > 0) {
      const double Ss = std::exp(logs(zeta(pc.s, zd, zdd)).v);
      if (Ss > 0 && Ss < 1) S /= Ss;
    }
    const double f = std::exp(logf(zt).v - eb - std::log(pc.t));
    const double r = std::exp(lst) > 0 ? f / std::exp(lst) : 0.0;
    rate_resrow(pc.cs + 1, pc.org, pc.des, pc.s, pc.t, r, S, -sf_log(S), pc.w);
  }
};

// ---------------------------------------------------------------------------
// Model 14.

struct Igauss : ratehz::ExpRecord {
  static constexpr int nl = 2;
  double a, b, e;
  explicit Igauss(const double* eta)
      : a(eta[1]), b(igauss_b(eta[2])), e(2.0 * eta[1] / (igauss_b(eta[2]) * igauss_b(eta[2]))) {}

  // o1 or o2 (sign -1 or +1) at u with derivatives by a and eta_B.
  double o(double u, double sign, double od[3], double odd[3][3]) const {
    const double v = std::sqrt(u);
    const double x = (a * u + sign) / (b * v);
    od[1] = v / b;
    od[2] = -x;
    odd[1][1] = 0;
    odd[1][2] = odd[2][1] = -v / b;
    odd[2][2] = x;
    return x;
  }

  // log S(u) with S = Phi(-o1) - exp(e + log Phi(-o2)), held at 1e-12 (where
  // the derivatives are 0).
  void log_s(double u, double sgn, int need, ratehz::Der& o_) const {
    double d1[3], dd1[3][3], d2[3], dd2[3][3];
    const double o1 = o(u, -1.0, d1, dd1), o2 = o(u, 1.0, d2, dd2);
    double l1, m1, l2, m2;
    ratehz::upper_tail(o1, &l1, &m1);  // log Phi(-o1), phi(o1)/Phi(-o1)
    ratehz::upper_tail(o2, &l2, &m2);
    const double T1 = std::exp(l1), T2 = std::exp(e + l2);
    const double S = T1 - T2;
    if (!(S > 1e-12)) {
      o_.v += sgn * std::log(1e-12);
      return;
    }
    o_.v += sgn * std::log(S);
    if (need < 1) return;
    // d log Phi(-o) = -m do; d2 = -m(m - o) do do' - m d2o.
    const double ed[3] = {0, 2.0 / (b * b), -2.0 * e};
    const double edd[3][3] = {{0, 0, 0}, {0, 0, -4.0 / (b * b)}, {0, -4.0 / (b * b), 4.0 * e}};
    double S1[3], G[3];
    for (int L = 1; L <= 2; L++) {
      S1[L] = T1 * (-m1 * d1[L]);
      G[L] = ed[L] - m2 * d2[L];
      o_.d[L] += sgn * (S1[L] - T2 * G[L]) / S;
    }
    if (need < 2) return;
    for (int L = 1; L <= 2; L++)
      for (int M = 1; M <= 2; M++) {
        const double t1 = T1 * (m1 * d1[L] * m1 * d1[M] - m1 * (m1 - o1) * d1[L] * d1[M] -
                                m1 * dd1[L][M]);
        const double g2 = edd[L][M] - m2 * (m2 - o2) * d2[L] * d2[M] - m2 * dd2[L][M];
        const double t2 = T2 * (G[L] * G[M] + g2);
        const double sl = S1[L] - T2 * G[L], sm = S1[M] - T2 * G[M];
        o_.dd[L][M] += sgn * ((t1 - t2) / S - sl * sm / (S * S));
      }
  }

  void both(double s, double t, bool want_lr, int need, ratehz::Der& lr, ratehz::Der& H) const {
    clear(H);
    if (want_lr) {
      clear(lr);
      double d1[3], dd1[3][3];
      const double o1 = o(t, -1.0, d1, dd1);
      const Zf lphi{-0.5 * o1 * o1 - ratehz::kLogSqrt2Pi, -o1, -1.0};
      chain(lphi, d1, dd1, 1.0, need, lr);
      lr.v -= std::log(b) + 1.5 * ratefr::log_time(t);
      if (need >= 1) lr.d[2] -= 1.0;
    } else {
      log_s(t, -1.0, need, H);
    }
    if (s > 0) log_s(s, 1.0, need, H);
  }
  void cum(double s, double t, int need, ratehz::Der& H) const {
    ratehz::Der lr;
    both(s, t, false, need, lr, H);
  }

  void record(const ratefr::Piece& pc, double, double) const {
    ratehz::Der q;
    clear(q);
    log_s(pc.t, 1.0, 0, q);
    const double lst = q.v;
    double ls = lst;
    if (pc.s > 0) {
      clear(q);
      log_s(pc.s, 1.0, 0, q);
      ls -= q.v;
    }
    double d1[3], dd1[3][3];
    const double o1 = o(pc.t, -1.0, d1, dd1);
    const double lf = -0.5 * o1 * o1 - ratehz::kLogSqrt2Pi - std::log(b) - 1.5 * std::log(pc.t);
    rate_resrow(pc.cs + 1, pc.org, pc.des, pc.s, pc.t, std::exp(lf - lst), std::exp(ls), -ls,
                pc.w);
  }
};

}  // namespace

int rate_ggam(int mode) {
  int st = 0;
  gg.k = par.kgam;
  gg.rk = std::sqrt(gg.k);
  sf_lgam(gg.k, &st);
  if (st != 0) return st;
  gg.lg = std::lgamma(gg.k);
  gg.c0 = (gg.k - 0.5) * std::log(gg.k) - gg.lg;
  return ratehz::run<Ggam>(mode);
}

int rate_igauss(int mode) { return ratehz::run<Igauss>(mode); }
