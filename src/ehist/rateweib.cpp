// Likelihoods of the Weibull rate model (model 7), r(u) = al*a^al*u^(al-1)
// with a = exp(eta_A) and the shape al = exp(eta_B), and of the sickle
// model (model 8), r(u) = a*u*exp(-u/b) with b = exp(eta_B); both may be
// mixed with a gamma frailty.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ehist/pgam23.h"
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

// The pgam23 values of the piece being visited in the walk over the kept
// pieces and of the pieces that follow it, formed kPg23Lanes at a time
// (the visited piece first): key[i] holds the bits of argument i; next is
// the lane the next piece is looked for in.  The values depend on the
// argument alone, so a lane whose argument matches serves whatever walk
// or evaluation it was formed in.
struct Pg23Ahead {
  static constexpr int W = ratehz::kPg23Lanes;
  std::uint64_t key[W] = {};
  double ex[W] = {}, p0[W] = {}, p1[W] = {};
  int next = W;
};
Pg23Ahead pg_ahead;

inline std::uint64_t bits_of(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

struct Sickle : ratehz::Apart<Sickle> {
  static constexpr int nl = 2;
  double ea, a, b, ib;
  // In the walk over the kept pieces with one parameter vector of letter
  // B for all of them: the kept pieces after the one visited (nafter of
  // them), whose pgam23 values at the ending time are formed with this
  // piece's; else nullptr.
  const ratefr::CachedPiece* after = nullptr;
  std::int64_t nafter = 0;
  explicit Sickle(const double* eta)
      : ea(eta[1]), a(sickle_a(eta[1])), b(sickle_b(eta[2])), ib(sickle_b.inverse()) {}
  // In the walk over the kept pieces; with amemo false letter A has
  // covariates, and its exponential is taken without the memo, which
  // would not hit.
  Sickle(const double* eta, const ratefr::CachedPiece* af, std::int64_t naf, bool amemo)
      : ea(eta[1]),
        a(amemo ? sickle_a(eta[1]) : ratehz::exp_clamped(eta[1])),
        b(sickle_b(eta[2])),
        ib(sickle_b.inverse()),
        after(af),
        nafter(naf) {}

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

  // pgam23 at the ending time t, x = t/b: from the lanes formed at an
  // earlier piece when the next lane holds this x, else formed anew for
  // this piece and the ones that follow it.
  double pgam_t(double x, double p[2]) const {
    if (!after) return ratehz::pgam23(x, p);
    Pg23Ahead& pa = pg_ahead;
    int i = pa.next;
    if (i >= Pg23Ahead::W || pa.key[i] != bits_of(x)) [[unlikely]] {
      fill_ahead(x);
      i = 0;
    }
    pa.next = i + 1;
    p[0] = pa.p0[i];
    p[1] = pa.p1[i];
    return pa.ex[i];
  }
  [[gnu::noinline]] void fill_ahead(double x) const {
    Pg23Ahead& pa = pg_ahead;
    constexpr int W = Pg23Ahead::W;
    double xs[W];
    xs[0] = x;
    if (nafter >= W - 1)
      for (int j = 1; j < W; j++) xs[j] = after[j - 1].t * ib;
    else
      for (int j = 1; j < W; j++) xs[j] = j <= nafter ? after[j - 1].t * ib : x;
    ratehz::pgam23_lanes(xs, pa.ex, pa.p0, pa.p1);
    std::memcpy(pa.key, xs, sizeof xs);
  }

  // With x = u/b: H(u) = a*b^2*P(2,x), dH/deta_B = a*b^2*2P(3,x),
  // d2H/deta_B2 = a*b^2*(4P(3,x) - x^3*exp(-x)); H over (s, t] is the
  // difference of the values at t and at s (s > 0).
  void cum(double s, double t, int need, ratehz::Der& o) const {
    const double c = a * b * b;
    double p[2];
    const double xt = t * ib;
    double ex = pgam_t(xt, p);
    double v = p[0], v1 = 2.0 * p[1], v2 = 4.0 * p[1] - xt * xt * xt * ex;
    if (s > 0) {
      const double xs = s * ib;
      ex = ratehz::pgam23(xs, p);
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

// Whether the walk over the kept pieces visits one parameter block whose
// letter B has only constants, so that every piece has the same b.
bool sickle_one_b() {
  if (ep_ntrans != 1) return false;
  for (int i = 1; i <= min_npar; i++)
    if (PIdxM[i] == 2 && PIdx[i] != 0) return false;
  return true;
}

// Whether letter A has only constants.
bool sickle_a_const() {
  for (int i = 1; i <= min_npar; i++)
    if (PIdxM[i] == 1 && PIdx[i] != 0) return false;
  return true;
}

}  // namespace

int rate_weib(int mode) { return ratehz::run<Weib>(mode); }

// The sickle model walks the kept pieces with the pgam23 values formed
// kPg23Lanes pieces at a time when all pieces share b.
int rate_sickle(int mode) {
  if (mode == 0 && !rate_mixture && ratefr::kept_walk_ok() && sickle_one_b()) {
    const ratefr::CachedPiece* const first = ratefr::piece_cache.pc.data();
    const std::int64_t n = ratefr::piece_cache.n;
    const bool amemo = sickle_a_const();
    pg_ahead.next = Pg23Ahead::W;
    ratefr::walk_kept([first, n, amemo](auto need, const ratefr::CachedPiece& cp,
                                        const ratefr::BlockAcc& b, const double* eta, double& ll,
                                        double d1[5], double d2[5][5]) {
      const std::int64_t q = &cp - first;
      const Sickle mo(eta, &cp + 1, n - 1 - q, amemo);
      ratehz::terms<decltype(need)::value>(mo, cp.s, cp.t, cp.des == b.des, ll, d1, d2);
    });
    return min_clamp();
  }
  return ratehz::run<Sickle>(mode);
}
