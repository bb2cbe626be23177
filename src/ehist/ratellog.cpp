// Likelihoods of the log-logistic rate models: model 9,
// r(u) = be*a*(a*u)^(be-1) / (1 + (a*u)^be) with a = exp(eta_A) and the
// shape be = exp(eta_B), optionally with a gamma mixture, and model 10,
// the same rate times nu/a with the level nu = exp(eta_C).
#include <cmath>

#include "ehist/ratehaz.h"
#include "ehist/ratelik.h"

namespace {

// The exponential of the B predictor.
ratehz::ExpMemo llog_be;

// At y = be*L_u, L_u = eta_A + log u: G = log(1 + exp(y)), F = 1/(1 +
// exp(-y)) and 1 - F, all without overflow for large |y|.
struct Logis {
  double y, G, F, Fc;
  explicit Logis(double y_) : y(y_) {
    const double e = std::exp(-std::fabs(y));
    const double l = std::log1p(e);
    if (y > 0) {
      G = y + l;
      F = 1.0 / (1.0 + e);
      Fc = e / (1.0 + e);
    } else {
      G = l;
      F = e / (1.0 + e);
      Fc = 1.0 / (1.0 + e);
    }
  }
};

// Model 9's log rate and cumulative rate G(t) - G(s) with their
// derivatives by eta_A (1) and eta_B (2), from the logistic quantities at
// t, which both share.
struct LlogCore : ratehz::ExpRecord {
  double ea, eb, be;
  explicit LlogCore(const double* eta) : ea(eta[1]), eb(eta[2]), be(llog_be(eta[2])) {}

  void logr(const Logis& q, double lt, int need, ratehz::Der& o) const {
    o.v = eb - lt + q.y - q.G;
    if (need < 1) return;
    o.d[1] = be * q.Fc;
    o.d[2] = 1.0 + q.y * q.Fc;
    if (need < 2) return;
    const double c = q.Fc * (1.0 - q.y * q.F);
    o.dd[1][1] = -be * be * q.F * q.Fc;
    o.dd[1][2] = o.dd[2][1] = be * c;
    o.dd[2][2] = q.y * c;
  }

  void cum(const Logis& qt, double s, int need, ratehz::Der& o) const {
    // Per end: the value, F, y*F, F*(1-F), F*(y*(1-F) + 1), y*F*(y*(1-F) + 1).
    auto part = [](const Logis& q, double* v) {
      v[0] = q.G;
      v[1] = q.F;
      v[2] = q.y * q.F;
      v[3] = q.F * q.Fc;
      v[4] = q.F * (q.y * q.Fc + 1.0);
      v[5] = q.y * v[4];
    };
    double vt[6], vs[6] = {0, 0, 0, 0, 0, 0};
    part(qt, vt);
    if (s > 0) part(Logis(be * (ea + std::log(s))), vs);
    o.v = vt[0] - vs[0];
    if (need < 1) return;
    o.d[1] = be * (vt[1] - vs[1]);
    o.d[2] = vt[2] - vs[2];
    if (need < 2) return;
    o.dd[1][1] = be * be * (vt[3] - vs[3]);
    o.dd[1][2] = o.dd[2][1] = be * (vt[4] - vs[4]);
    o.dd[2][2] = vt[5] - vs[5];
  }

  void both(double s, double t, bool want_lr, int need, ratehz::Der& lr, ratehz::Der& H) const {
    const double lt = ratefr::sf_log_time(t);
    const Logis qt(be * (ea + lt));
    if (want_lr) logr(qt, lt, need, lr);
    cum(qt, s, need, H);
  }
  void cum(double s, double t, int need, ratehz::Der& H) const {
    cum(Logis(be * (ea + ratefr::sf_log_time(t))), s, need, H);
  }
};

struct Llog1 : LlogCore {
  static constexpr int nl = 2;
  explicit Llog1(const double* eta) : LlogCore(eta) {}
};

// Model 10 is model 9 with the rate times k = nu/a = exp(eta_C - eta_A).
struct Llog2 : LlogCore {
  static constexpr int nl = 3;
  double lk, k;
  explicit Llog2(const double* eta)
      : LlogCore(eta), lk(eta[3] - eta[1]), k(sf_exp(eta[3] - eta[1])) {}

  // Model 9's log rate shifted by log k.
  void shift_logr(int need, ratehz::Der& o) const {
    o.v += lk;
    if (need < 1) return;
    o.d[1] -= 1.0;
    o.d[3] = 1.0;
    if (need < 2) return;
    o.dd[1][3] = o.dd[3][1] = o.dd[2][3] = o.dd[3][2] = o.dd[3][3] = 0;
  }

  // Model 9's cumulative rate h times k.
  void scale_cum(const ratehz::Der& h, int need, ratehz::Der& o) const {
    o.v = k * h.v;
    if (need < 1) return;
    o.d[1] = k * (h.d[1] - h.v);
    o.d[2] = k * h.d[2];
    o.d[3] = o.v;
    if (need < 2) return;
    o.dd[1][1] = k * (h.dd[1][1] - 2.0 * h.d[1] + h.v);
    o.dd[1][2] = o.dd[2][1] = k * (h.dd[1][2] - h.d[2]);
    o.dd[1][3] = o.dd[3][1] = o.d[1];
    o.dd[2][2] = k * h.dd[2][2];
    o.dd[2][3] = o.dd[3][2] = o.d[2];
    o.dd[3][3] = o.v;
  }

  void both(double s, double t, bool want_lr, int need, ratehz::Der& lr, ratehz::Der& H) const {
    ratehz::Der h;
    LlogCore::both(s, t, want_lr, need, lr, h);
    if (want_lr) shift_logr(need, lr);
    scale_cum(h, need, H);
  }
  void cum(double s, double t, int need, ratehz::Der& H) const {
    ratehz::Der h;
    LlogCore::cum(s, t, need, h);
    scale_cum(h, need, H);
  }
};

}  // namespace

int rate_llog1(int mode) { return ratehz::run<Llog1>(mode); }
int rate_llog2(int mode) { return ratehz::run<Llog2>(mode); }
