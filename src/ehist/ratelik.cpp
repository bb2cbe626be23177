// Likelihoods of the exponential transition-rate models (2, 3 and 16):
// the shared walk over the episode pieces and their transitions, and the
// model quantities of each model.
#include "ehist/ratelik.h"

#include "ehist/rateframe.h"

#include <cstdint>

#include "core/params.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "ehist/episode.h"
#include "ehist/rate.h"
#include "expr/specfn.h"
#include "matrix/mpres.h"
#include "matrix/mxtab.h"
#include "numeric/minimize.h"

namespace {

// Covariate value (1 for a constant or a period parameter) and period of
// every parameter of the transition being visited (0: all periods),
// indexed by parameter number; the layout never exceeds 1000 parameters,
// and every period has a constant, so there are no more periods either.
using ratefr::kMaxPar;
double z_of[kMaxPar + 1];
int q_of[kMaxPar + 1];
// First derivatives of one piece and transition, by parameter number.
double g_of[kMaxPar + 1];
// Per period: constant, covariate part of the predictor, and m_l.
double a_of[kMaxPar + 1], etap_of[kMaxPar + 1], m_of[kMaxPar + 1];

using ratefr::block_end;
using ratefr::hlow;
using ratefr::Piece;
using ratefr::walk;

inline void put_gradient(int p0, int p1, int cs) { ratefr::put_gradient(g_of, p0, p1, cs); }
inline void read_covariates(int p0, int p1, int cs) { ratefr::read_covariates(z_of, p0, p1, cs); }

// ---------------------------------------------------------------------------
// Model 2.

void exp_piece(int mode, const Piece& pc, int k) {
  const int p0 = PIdxPtr[k], p1 = block_end(k);
  read_covariates(p0, p1, pc.cs);
  double eta[5] = {0, 0, 0, 0, 0};
  for (int i = p0; i < p1; i++) eta[PIdxM[i]] += obj_x[i] * z_of[i];
  const double delta = pc.des == DesTran1[k] ? 1.0 : 0.0;
  const double r = sf_exp(eta[1]);
  const double H = (pc.t - pc.s) * r;
  if (mode == 1) {
    rate_resrow(pc.cs + 1, pc.org, pc.des, pc.s, pc.t, r, sf_exp(-H), H, pc.w);
    return;
  }
  // d1[L], d2[L][M] for the letters A (1) and D (4).
  double ll, d1[5] = {0, 0, 0, 0, 0}, d2[5][5] = {};
  if (!rate_mixture) {
    ll = delta * eta[1] - H;
    d1[1] = delta - H;
    d2[1][1] = -H;
  } else {
    const double th = sf_exp(eta[4]);
    const double C = -(1.0 / th + delta);
    const double lg = sf_log(1.0 + th * H);
    const double m = th * H / (1.0 + th * H);
    ll = delta * eta[1] + C * lg;
    d1[1] = delta + C * m;
    d1[4] = lg / th + C * m;
    d2[1][1] = C * m * (1.0 - m);
    d2[4][4] = (2.0 * m - lg) / th + C * m * (1.0 - m);
    d2[1][4] = d2[4][1] = m / th + C * m * (1.0 - m);
  }
  ratefr::add_piece(pc, p0, p1, z_of, g_of, ll, d1, d2);
}

// ---------------------------------------------------------------------------
// Models 3 and 16: period constants a_1 ... a_n, then the covariates, for
// model 3 once each (period 0: every period), for model 16 n times each
// (periods 1 ... n).

// Period (1-based) of a time u over the tp= boundaries.
inline int period_of(double u, const double* tau, int n) {
  int l = 1;
  while (l < n && u >= tau[l]) l++;  // tau[l] is the start of period l+1
  return l;
}

void pexp_piece(int mode, int specific, const Piece& pc, int k) {
  const int n = par.t_n;
  const double* tau = par.t.data();
  const int p0 = PIdxPtr[k], p1 = block_end(k);
  read_covariates(p0, p1, pc.cs);
  // Periods of the parameters and the covariate part of each period's
  // predictor (etap_of[0] for model 3, etap_of[l] for model 16).
  for (int l = 0; l <= n; l++) etap_of[l] = a_of[l] = m_of[l] = 0;
  for (int i = p0; i < p1; i++) {
    const int code = PIdx[i];
    int q;
    if (code <= 0) {
      q = 1 - code;  // 0 is a_1, -r is a_(r+1)
      a_of[q] = obj_x[i];
    } else {
      q = specific ? (i - p0 - n) % n + 1 : 0;
      etap_of[q] += obj_x[i] * z_of[i];
    }
    q_of[i] = q;
  }
  const int ls = period_of(pc.s, tau, n), lt = period_of(pc.t, tau, n);
  // m_l = -r_l * (exposure in l) for l = ls ... lt, 0 elsewhere.
  double M = 0, rt = 0;
  for (int l = ls; l <= lt; l++) {
    const double lo = l == ls ? pc.s : tau[l - 1];
    const double hi = l == lt ? pc.t : tau[l];
    const double r = sf_exp(a_of[l] + etap_of[specific ? l : 0]);
    m_of[l] = -r * (hi - lo);
    M += m_of[l];
    if (l == lt) rt = r;
  }
  m_of[0] = M;
  if (mode == 1) {
    rate_resrow(pc.cs + 1, pc.org, pc.des, pc.s, pc.t, rt, sf_exp(M), -M, pc.w);
    return;
  }
  const double delta = pc.des == DesTran1[k] ? 1.0 : 0.0;
  const double w = pc.w;
  if (obj_func) obj_value += w * (M + delta * (a_of[lt] + etap_of[specific ? lt : 0]));
  if (obj_grad) {
    for (int i = p0; i < p1; i++) {
      const int q = q_of[i];
      const double d = m_of[q] + (q == 0 || q == lt ? delta : 0.0);
      g_of[i] = w * d * z_of[i];
    }
    put_gradient(p0, p1, pc.cs);
  } else {
    ratefr::put_casevars(pc.cs);
  }
  if (obj_sec)
    for (int i = p0; i < p1; i++) {
      const int qi = q_of[i];
      const double wi = w * z_of[i];
      for (int j = p0; j <= i; j++) {
        // A parameter of all periods (0) meets every period; parameters of
        // two different periods do not interact.
        const int qj = q_of[j];
        if (qi != qj && qi != 0 && qj != 0) continue;
        const double m = m_of[qi == 0 ? qj : qi];
        if (m == 0.0) continue;
        const double h = wi * m * z_of[j];
        if (j == i)
          obj_hdiag[i] += h;
        else
          hlow(i, j) += h;
      }
    }
}

}  // namespace

int rate_exp(int mode) {
  walk([mode](const Piece& pc, int k) { exp_piece(mode, pc, k); });
  return min_clamp();
}

int rate_pexp(int mode) {
  if (par.t_n < 1 || par.t_n > kMaxPar) return 1;
  walk([mode](const Piece& pc, int k) { pexp_piece(mode, 0, pc, k); });
  return min_clamp();
}

int rate_pexps(int mode) {
  if (par.t_n < 1 || par.t_n > kMaxPar) return 1;
  walk([mode](const Piece& pc, int k) { pexp_piece(mode, 1, pc, k); });
  return min_clamp();
}
