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
  // Without the offset: the contribution -H + delta*log r of a piece (s, t]
  // and its derivatives by A and B as ratehz::terms forms them from both(),
  // the same operations in the same order, held in registers instead of
  // going through the records of log r and H (whose entries of C and of
  // the request levels not asked for are never formed).
  template <int NEED>
  [[gnu::always_inline]] void fused(double s, double t, bool ev, double& ll, double d1[5],
                                    double d2[5][5]) const
    requires(NL == 2)
  {
    int held = 0;
    const double tp = end_time(t, &held);
    const double lu = ratefr::log_time(tp);
    const double z = (lu - mu) / sg;
    double logs, h;
    ratehz::upper_tail(z, &logs, &h);
    // z by mu and eta_B and its second derivatives (the one by mu twice
    // is 0).
    const double za = -isg, zb = -z;
    const double zab = isg, zbb = z;
    // H at t: 0 less the point's terms added with the sign 1.
    double hv = 0.0 - logs, ha = 0, hb = 0, haa = 0, hba = 0, hab = 0, hbb = 0;
    if (NEED >= 1) {
      ha = 0.0 + h * za;
      hb = 0.0 + h * zb;
    }
    if (NEED >= 2) {
      const double h1 = h * (h - z);
      haa = 0.0 + (h1 * za * za + h * 0.0);
      hab = 0.0 + (h1 * za * zb + h * zab);
      hba = 0.0 + (h1 * zb * za + h * zab);
      hbb = 0.0 + (h1 * zb * zb + h * zbb);
    }
    // Less the terms at the start, added with the sign -1.
    const double sp = start_time(s);
    if (sp > 0) {
      const double lus = ratefr::log_time(sp);
      const double zs = (lus - mu) / sg;
      double logss, hs;
      ratehz::upper_tail(zs, &logss, &hs);
      hv -= -1.0 * logss;
      if (NEED >= 1) {
        const double zsb = -zs;
        ha += -1.0 * hs * za;
        hb += -1.0 * hs * zsb;
        if (NEED >= 2) {
          const double h1 = hs * (hs - zs);
          haa += -1.0 * (h1 * za * za + hs * 0.0);
          hab += -1.0 * (h1 * za * zsb + hs * zab);
          hba += -1.0 * (h1 * zsb * za + hs * zab);
          hbb += -1.0 * (h1 * zsb * zsb + hs * zs);
        }
      }
    }
    if (!ev) {
      ll = 0.0 - hv;
      if (NEED >= 1) {
        d1[1] = 0.0 - ha;
        d1[2] = 0.0 - hb;
      }
      if (NEED >= 2) {
        d2[1][1] = 0.0 - haa;
        d2[1][2] = 0.0 - hab;
        d2[2][1] = 0.0 - hba;
        d2[2][2] = 0.0 - hbb;
      }
      return;
    }
    // log h = log phi(z) - log S(z).
    const double lh = h > 0 ? -0.5 * z * z - ratehz::kLogSqrt2Pi - logs : sf_log(h);
    ll = (lh - eb - lu) - hv;
    if (NEED < 1) return;
    const double c = h - z;  // d log h / dz
    d1[1] = c * za - ha;
    d1[2] = (c * zb - 1.0) - hb;
    if (NEED < 2) return;
    const double c2 = h * c - 1.0;  // d2 log h / dz2
    d2[1][1] = (c2 * za * za + c * 0.0) - haa;
    d2[1][2] = (c2 * za * zb + c * zab) - hab;
    d2[2][1] = (c2 * zb * za + c * zab) - hba;
    d2[2][2] = (c2 * zb * zb + c * zbb) - hbb;
  }

  // -0.5*z*z - log sqrt(2 pi) in both lanes, as upper_tail() and log h
  // take it.
  static ratefr::Pair log_phi(ratefr::Pair z) {
    using P = ratefr::Pair;
    return P{-0.5, -0.5} * z * z - P{ratehz::kLogSqrt2Pi, ratehz::kLogSqrt2Pi};
  }
  // upper_tail() of the two lanes of z (q = log_phi(z)): the two tails'
  // library calls before their divisions, and one division for both
  // hazards.
  static void upper_tail2(ratefr::Pair z, ratefr::Pair q, ratefr::Pair* logs, ratefr::Pair* h) {
    using P = ratefr::Pair;
    if (z[0] >= -22.9 && z[0] <= 35.0 && z[1] >= -22.9 && z[1] <= 35.0) {
      const P w = z * P{ratehz::kInvSqrt2, ratehz::kInvSqrt2};
      const P S = P{0.5, 0.5} * P{std::erfc(w[0]), std::erfc(w[1])};
      const P e = {std::exp(q[0]), std::exp(q[1])};
      *logs = P{std::log(S[0]), std::log(S[1])};
      *h = e / S;
      return;
    }
    double l0, h0, l1, h1;
    ratehz::upper_tail(z[0], &l0, &h0);
    ratehz::upper_tail(z[1], &l1, &h1);
    *logs = P{l0, l1};
    *h = P{h0, h1};
  }

  // Two visits of the kept walk without the offset at once: the numbers of
  // fused() for each, lane i of each pair for visit v[i], the products and
  // sums of the two side by side (a lane's operation is the scalar one).
  // What only one lane takes (the terms at a start that enters, log r at
  // an event) is chosen lane by lane without a branch.
  template <int NEED>
  static void pair(const ratefr::KeptVisit* v, double ll[2], double d1[2][5], double d2[2][5][5])
    requires(NL == 2)
  {
    using P = ratefr::Pair;
    typedef long long Mask __attribute__((vector_size(16)));
    // The models in the order of the visits, as the walk one by one makes
    // them.
    const Lnorm m0(v[0].eta), m1(v[1].eta);
    const bool ev0 = v[0].cp->des == v[0].b->des, ev1 = v[1].cp->des == v[1].b->des;
    int held = 0;
    const double tp0 = m0.end_time(v[0].cp->t, &held), tp1 = m1.end_time(v[1].cp->t, &held);
    // log_time() with each piece's kept log.
    const P lu = {tp0 == v[0].tl.t ? v[0].tl.lt : std::log(tp0),
                  tp1 == v[1].tl.t ? v[1].tl.lt : std::log(tp1)};
    const P mu = {m0.mu, m1.mu}, sg = {m0.sg, m1.sg}, isg = {m0.isg, m1.isg};
    const P z = (lu - mu) / sg;
    const P q = log_phi(z);
    P logs, h;
    upper_tail2(z, q, &logs, &h);
    const P zero = {0.0, 0.0}, one = {1.0, 1.0}, minus = {-1.0, -1.0};
    const P za = -isg, zb = -z;
    const P zab = isg, zbb = z;
    // H at t: 0 less the point's terms added with the sign 1.
    P hv = zero - logs;
    P ha = zero, hb = zero, haa = zero, hab = zero, hba = zero, hbb = zero;
    if (NEED >= 1) {
      ha = zero + h * za;
      hb = zero + h * zb;
    }
    if (NEED >= 2) {
      const P h1 = h * (h - z);
      haa = zero + (h1 * za * za + h * zero);
      hab = zero + (h1 * za * zb + h * zab);
      hba = zero + (h1 * zb * za + h * zab);
      hbb = zero + (h1 * zb * zb + h * zbb);
    }
    // Less the terms at a start that enters, added with the sign -1.
    const double sp0 = m0.start_time(v[0].cp->s), sp1 = m1.start_time(v[1].cp->s);
    if (sp0 > 0 || sp1 > 0) {
      const bool st0 = sp0 > 0, st1 = sp1 > 0;
      const Mask st = {st0 ? -1LL : 0LL, st1 ? -1LL : 0LL};
      const P lus = {st0 ? (sp0 == v[0].tl.t ? v[0].tl.lt : std::log(sp0)) : 0.0,
                     st1 ? (sp1 == v[1].tl.t ? v[1].tl.lt : std::log(sp1)) : 0.0};
      const P zs = (lus - mu) / sg;
      P logss = zero, hs = zero;
      if (st0 && st1) {
        upper_tail2(zs, log_phi(zs), &logss, &hs);
      } else {
        double ls, hh;
        ratehz::upper_tail(zs[st0 ? 0 : 1], &ls, &hh);
        logss[st0 ? 0 : 1] = ls;
        hs[st0 ? 0 : 1] = hh;
      }
      hv = st ? hv - minus * logss : hv;
      if (NEED >= 1) {
        const P zsb = -zs;
        ha = st ? ha + minus * hs * za : ha;
        hb = st ? hb + minus * hs * zsb : hb;
        if (NEED >= 2) {
          const P h1 = hs * (hs - zs);
          haa = st ? haa + minus * (h1 * za * za + hs * zero) : haa;
          hab = st ? hab + minus * (h1 * za * zsb + hs * zab) : hab;
          hba = st ? hba + minus * (h1 * zsb * za + hs * zab) : hba;
          hbb = st ? hbb + minus * (h1 * zsb * zsb + hs * zs) : hbb;
        }
      }
    }
    // log h = log phi(z) - log S(z).
    P lh = q - logs;
    if (ev0 && !(h[0] > 0)) lh[0] = sf_log(h[0]);
    if (ev1 && !(h[1] > 0)) lh[1] = sf_log(h[1]);
    // Log r less H in the lanes of the pieces that end in the destination,
    // 0 less H in the others.
    const Mask ev = {ev0 ? -1LL : 0LL, ev1 ? -1LL : 0LL};
    const P eb = {m0.eb, m1.eb};
    const P lr = ev ? (lh - eb - lu) - hv : zero - hv;
    ll[0] = lr[0];
    ll[1] = lr[1];
    if (NEED < 1) return;
    const P c = h - z;  // d log h / dz
    const P ga = ev ? c * za - ha : zero - ha, gb = ev ? (c * zb - one) - hb : zero - hb;
    d1[0][1] = ga[0];
    d1[1][1] = ga[1];
    d1[0][2] = gb[0];
    d1[1][2] = gb[1];
    if (NEED < 2) return;
    const P c2 = h * c - one;  // d2 log h / dz2
    const P gaa = ev ? (c2 * za * za + c * zero) - haa : zero - haa;
    const P gab = ev ? (c2 * za * zb + c * zab) - hab : zero - hab;
    const P gba = ev ? (c2 * zb * za + c * zab) - hba : zero - hba;
    const P gbb = ev ? (c2 * zb * zb + c * zbb) - hbb : zero - hbb;
    d2[0][1][1] = gaa[0];
    d2[1][1][1] = gaa[1];
    d2[0][1][2] = gab[0];
    d2[1][1][2] = gab[1];
    d2[0][2][1] = gba[0];
    d2[1][2][1] = gba[1];
    d2[0][2][2] = gbb[0];
    d2[1][2][2] = gbb[1];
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
