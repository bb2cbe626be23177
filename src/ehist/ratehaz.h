// The parametric transition-rate models written through their log rate at
// the ending time and their cumulative rate over a time interval: each
// model supplies both with derivatives by the letters of its term vectors,
// and this frame forms the piece's contribution -H + delta*log r, or, with
// a gamma mixture (letter D), the mixture likelihood, and adds it through
// the shared walk.
//
// Gamma mixture: an unsplit episode uses H over the episode (s, t].  The
// pieces that split= cuts from one episode share its frailty: their
// cumulative rate runs from the episode's start s0, so the piece (s, t]
// contributes delta*[log r - log(1 + th*H(s0,t))]
//   - (1/th)*[log(1 + th*H(s0,t)) - log(1 + th*H(s0,s))],
// and the pieces add up to the unsplit episode.
#pragma once
#include <cmath>

#include "ehist/rateframe.h"
#include "expr/specfn.h"

namespace ratehz {

// A quantity with its first and second derivatives by the letters
// 1 ... 3 (A ... C) of the model (index 0 unused).  The second
// derivatives are left uninitialised: a model sets the entries of its
// letters that the request level asks for, so that the per-piece work does
// not clear what it overwrites.
struct Der {
  double v = 0;
  double d[4] = {0, 0, 0, 0};
  double dd[4][4];
};

// 1/n for n = 0 ... 63 (entry 0 unused): the power series of the models
// multiply by these instead of dividing in their dependent chains.
struct Recip {
  double v[64];
  constexpr Recip() : v() {
    for (int n = 1; n < 64; n++) v[n] = 1.0 / n;
  }
};
inline constexpr Recip kRecip{};

inline constexpr double kInvSqrt2 = 0.70710678118654752440;
inline constexpr double kLogSqrt2Pi = 0.91893853320467274178;

// The normal upper tail at z: log S(z) = log(1 - Phi(z)) and the hazard
// h(z) = phi(z)/S(z), S taken from the upper tail itself (erfc) and, far
// out where that underflows, from the asymptotic series of the Mills
// ratio.  Below z = -22.9 the hazard is 0, as the normal hazard function
// of the expression language has it.
inline void upper_tail(double z, double* logs, double* h) {
  if (z <= 35.0) {
    const double S = 0.5 * std::erfc(z * kInvSqrt2);
    *logs = std::log(S);
    *h = z < -22.9 ? 0.0 : std::exp(-0.5 * z * z - kLogSqrt2Pi) / S;
    return;
  }
  // Mills ratio R = S/phi = (1/z)*(1 - 1/z^2 + 3/z^4 - 15/z^6 + ...).
  const double w = 1.0 / (z * z);
  double term = 1.0, sum = 1.0;
  for (int k = 1; k <= 8; k++) {
    term *= -(2 * k - 1) * w;
    sum += term;
  }
  *logs = -0.5 * z * z - kLogSqrt2Pi - std::log(z) + std::log(sum);
  *h = z / sum;
}

// sf_exp(v), inline where it does not clamp.
inline double exp_clamped(double v) { return v >= -350.0 && v <= 350.0 ? std::exp(v) : sf_exp(v); }

// sf_exp with its last argument and value kept (and 1/value with
// inverse()): a letter whose parameters are all constants has the same
// predictor in every piece, so its exponential is taken once per
// evaluation.  An argument that sf_exp clamps (and counts) is not kept.
struct ExpMemo {
  double x = __builtin_nan(""), y = 0, iy = 0;
  double operator()(double v) {
    if (v == x) return y;
    y = exp_clamped(v);
    x = v >= -350.0 && v <= 350.0 ? v : __builtin_nan("");
    iy = 0;
    inv_ok = false;
    return y;
  }
  // 1/operator()(v) of the last call.
  double inverse() {
    if (!inv_ok) {
      iy = 1.0 / y;
      inv_ok = x == x;
    }
    return iy;
  }
  bool inv_ok = false;
};

// Covariate values and gradient entries by parameter number.
inline double hz_z[ratefr::kMaxPar + 1];
inline double hz_g[ratefr::kMaxPar + 1];

// What the minimiser asks for: 0 the value, 1 also the gradient, 2 also
// the second derivatives.
inline int need_level() { return obj_sec ? 2 : obj_grad ? 1 : 0; }

// Adds a*lambda + b*lambda/th with lambda = log(1 + th*H) and its
// derivatives by the model letters 1 ... nl and by eta_D (letter 4).
inline void mix_add(const Der& H, double th, double etaD, double a, double b, int nl, int need,
                    double& ll, double d1[5], double d2[5][5]) {
  const double x = th * H.v;
  const double lam = H.v > 1e50 ? etaD + std::log(H.v) : std::log1p(x);
  ll += a * lam + b * lam / th;
  if (need < 1) return;
  const double m = x / (1.0 + x), q = th / (1.0 + x);
  const double c = (a + b / th) * q;
  d1[4] += a * m + b * (m - lam) / th;
  for (int L = 1; L <= nl; L++) d1[L] += c * H.d[L];
  if (need < 2) return;
  d2[4][4] += a * m * (1.0 - m) + b * (m * (1.0 - m) - 2.0 * m + lam) / th;
  for (int L = 1; L <= nl; L++) {
    for (int M = 1; M <= nl; M++) d2[L][M] += c * (H.dd[L][M] - q * H.d[L] * H.d[M]);
    const double cd = q * H.d[L] * (a * (1.0 - m) - b * m / th);
    d2[L][4] += cd;
    d2[4][L] += cd;
  }
}

// The contribution -H + delta*log r of a piece (s, t] without a mixture
// and its derivatives by the model letters, d1[L] and d2[L][M] for L, M =
// 1 ... Mo::nl as the request level need asks (ev: the piece ends in the
// transition's destination).  A model that forms them at once, with the
// same numbers, supplies fused<NEED>(s, t, ev, ll, d1, d2).
template <int NEED, class Mo>
inline void terms(const Mo& mo, double s, double t, bool ev, double& ll, double d1[5],
                  double d2[5][5]) {
  if constexpr (requires { mo.template fused<NEED>(s, t, ev, ll, d1, d2); }) {
    mo.template fused<NEED>(s, t, ev, ll, d1, d2);
    return;
  }
  constexpr int nl = Mo::nl;
  Der lr, H;
  mo.both(s, t, ev, NEED, lr, H);
  // Each entry formed once (log r less H, or 0 less H), not stored and
  // read back.
  ll = (ev ? lr.v : 0.0) - H.v;
  if (NEED >= 1)
    for (int L = 1; L <= nl; L++) d1[L] = (ev ? lr.d[L] : 0.0) - H.d[L];
  if (NEED >= 2)
    for (int L = 1; L <= nl; L++)
      for (int M = 1; M <= nl; M++) d2[L][M] = (ev ? lr.dd[L][M] : 0.0) - H.dd[L][M];
}
template <class Mo>
inline void terms(const Mo& mo, double s, double t, bool ev, int need, double& ll, double d1[5],
                  double d2[5][5]) {
  if (need >= 2)
    terms<2>(mo, s, t, ev, ll, d1, d2);
  else if (need == 1)
    terms<1>(mo, s, t, ev, ll, d1, d2);
  else
    terms<0>(mo, s, t, ev, ll, d1, d2);
}

// The contribution of a piece with a gamma mixture and its derivatives,
// as terms (letter 4 for eta_D); delta 1 when the piece ends in the
// transition's destination.  With a mixture the cumulative rate runs from
// the episode's start.
template <int NEED, class Mo>
void mix_terms(const Mo& mo, const ratefr::Piece& pc, const double* eta, double delta, double& ll,
               double d1[5], double d2[5][5]) {
  constexpr int nl = Mo::nl;
  const bool ev = delta > 0;
  Der lr, H;
  mo.both(pc.s0, pc.t, ev, NEED, lr, H);
  for (int L = 1; L <= nl; L++) {
    d1[L] = 0;
    for (int M = 1; M <= nl; M++) d2[L][M] = 0;
  }
  if (ev) {
    ll = lr.v;
    if (NEED >= 1)
      for (int L = 1; L <= nl; L++) d1[L] = lr.d[L];
    if (NEED >= 2)
      for (int L = 1; L <= nl; L++)
        for (int M = 1; M <= nl; M++) d2[L][M] = lr.dd[L][M];
  }
  d1[4] = 0;
  for (int L = 1; L <= 4; L++) d2[4][L] = d2[L][4] = 0;
  const double th = sf_exp(eta[4]);
  mix_add(H, th, eta[4], -delta, -1.0, nl, NEED, ll, d1, d2);
  if (pc.s > pc.s0) {
    Der H0;
    mo.cum(pc.s0, pc.s, NEED, H0);
    mix_add(H0, th, eta[4], 0.0, 1.0, nl, NEED, ll, d1, d2);
  }
}

// One piece and transition of model Mo.  Mo(eta) prepares the piece's
// model parameters; both(s, t, want_lr, need, lr, H) gives log r(t) (when
// want_lr) and the cumulative rate over (s, t] together, sharing what they
// have in common at t; cum(s, t, need, H) the cumulative rate alone;
// record(pc, lr, H) writes the residual record; Mo::nl is the number of
// model letters.
template <class Mo>
void piece(int mode, const ratefr::Piece& pc, int k) {
  const int p0 = PIdxPtr[k], p1 = ratefr::block_end(k);
  // Covariate values and linear predictors in one pass; a letter's
  // parameters are consecutive, so each sum stays in a register.
  double eta[5] = {0, 0, 0, 0, 0};
  for (int i = p0; i < p1;) {
    const int L = PIdxM[i];
    double acc = 0;
    for (; i < p1 && PIdxM[i] == L; i++) {
      const double zi = ratefr::covariate(i, p0, pc.cs);
      hz_z[i] = zi;
      acc += obj_x[i] * zi;
    }
    eta[L] += acc;
  }
  const Mo mo(eta);
  if (mode == 1) {
    Der lr, H;
    mo.both(pc.s, pc.t, true, 0, lr, H);
    mo.record(pc, lr.v, H.v);
    return;
  }
  const double delta = pc.des == DesTran1[k] ? 1.0 : 0.0;
  const int need = need_level();
  const bool ev = delta > 0;
  double ll = 0, d1[5], d2[5][5];
  if (!rate_mixture) {
    terms(mo, pc.s, pc.t, ev, need, ll, d1, d2);
  } else if (need >= 2) {
    mix_terms<2>(mo, pc, eta, delta, ll, d1, d2);
  } else if (need == 1) {
    mix_terms<1>(mo, pc, eta, delta, ll, d1, d2);
  } else {
    mix_terms<0>(mo, pc, eta, delta, ll, d1, d2);
  }
  ratefr::add_piece(pc, p0, p1, hz_z, hz_g, ll, d1, d2);
}

// A model that forms the terms of two visits of the kept walk at once
// supplies the static pair<NEED>(v, ll, d1, d2) (see walk_kept_pairs).
template <class Mo>
concept PairModel = requires(const ratefr::KeptVisit* v, double* ll, double (*d1)[5],
                             double (*d2)[5][5]) { Mo::template pair<0>(v, ll, d1, d2); };

template <class Mo>
int run(int mode) {
  if (mode == 0 && !rate_mixture && ratefr::kept_walk_ok()) {
    auto one = [](auto need, const ratefr::CachedPiece& cp, const ratefr::BlockAcc& b,
                  const double* eta, double& ll, double d1[5], double d2[5][5]) {
      const Mo mo(eta);
      terms<decltype(need)::value>(mo, cp.s, cp.t, cp.des == b.des, ll, d1, d2);
    };
    if constexpr (PairModel<Mo>)
      ratefr::walk_kept_pairs(one, [](auto need, const ratefr::KeptVisit* v, double ll[2],
                                      double d1[2][5], double d2[2][5][5]) {
        Mo::template pair<decltype(need)::value>(v, ll, d1, d2);
      });
    else
      ratefr::walk_kept(one);
    return min_clamp();
  }
  ratefr::walk([mode](const ratefr::Piece& pc, int k) { piece<Mo>(mode, pc, k); });
  return min_clamp();
}

// The residual record of a model whose rate is exp(log r(t)).
struct ExpRecord {
  static void record(const ratefr::Piece& pc, double lr, double H) {
    rate_resrow(pc.cs + 1, pc.org, pc.des, pc.s, pc.t, sf_exp(lr), sf_exp(-H), H, pc.w);
  }
};

// both() of a model whose log rate and cumulative rate share nothing:
// Mo's logr(t, need, lr) and cum(s, t, need, H).
template <class Mo>
struct Apart : ExpRecord {
  void both(double s, double t, bool want_lr, int need, Der& lr, Der& H) const {
    const Mo& mo = static_cast<const Mo&>(*this);
    if (want_lr) mo.logr(t, need, lr);
    mo.cum(s, t, need, H);
  }
};

}  // namespace ratehz
