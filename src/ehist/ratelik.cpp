// Likelihoods of the exponential transition-rate models (2, 3 and 16):
// the shared walk over the episode pieces and their transitions, and the
// model quantities of each model.
#include "ehist/ratelik.h"

#include "ehist/rateframe.h"

#include <cmath>
#include <cstdint>

#include "core/msg.h"
#include "core/params.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/vartab.h"
#include "ehist/episode.h"
#include "ehist/rate.h"
#include "expr/specfn.h"
#include "matrix/mpres.h"
#include "matrix/mxtab.h"
#include "numeric/minimize.h"

namespace ratefr {

PieceCache piece_cache;
KeptAcc kept_acc;
const double* cur_z = nullptr;
const float* cur_zf = nullptr;

namespace {

// The blocks of walk_kept; false on a memory failure.
bool kept_build() {
  KeptAcc& ka = kept_acc;
  ka.clear();
  if (!ka.blk.resize(static_cast<std::size_t>(ep_ntrans > 0 ? ep_ntrans : 1))) return false;
  std::int64_t n = 0;
  bool ok = true;
  for (int k = 0; k < ep_ntrans; k++) {
    BlockAcc& b = ka.blk[static_cast<std::size_t>(k)];
    b.p0 = PIdxPtr[k];
    b.np = block_end(k) - b.p0;
    b.des = DesTran1[k];
    b.nr = 0;
    bool seen[5] = {false, false, false, false, false};
    for (int i = 0; i < b.np && ok;) {
      const int L = PIdxM[b.p0 + i];
      if (L < 1 || L > 4 || seen[L]) {
        ok = false;
        break;
      }
      seen[L] = true;
      b.rs[b.nr] = i;
      b.rl[b.nr] = L;
      while (i < b.np && PIdxM[b.p0 + i] == L) i++;
      b.nr++;
      b.rs[b.nr] = i;
    }
    b.ld = (b.np + 2) & ~1;
    const std::size_t na = b.nr > 0 && b.rs[1] <= kMaxNA ? static_cast<std::size_t>(b.rs[1]) : 0;
    bool singles = true;
    for (int a = 1; a < b.nr; a++) singles = singles && b.rs[a + 1] - b.rs[a] == 1;
    b.add1 = singles ? kKeptAdd1S[na] : kKeptAdd1[na];
    b.add2 = singles ? kKeptAdd2S[na] : kKeptAdd2[na];
    b.prepf = singles ? kKeptPrepFS[na] : kKeptPrepF[na];
    b.prepd = singles ? kKeptPrepDS[na] : kKeptPrepD[na];
    n += b.np + static_cast<std::int64_t>(b.np) * b.ld;
  }
  if (!ok) {
    ka.clear();
    return true;
  }
  const std::size_t nt = TranPtr.size();
  if (!ka.buf.resize(static_cast<std::size_t>(n > 0 ? n : 1)) || !ka.tfirst.resize(nt) ||
      !ka.tcount.resize(nt)) {
    ka.clear();
    return false;
  }
  for (std::size_t pos = 0; pos < nt; pos++) {
    const int k0 = TranPtr[pos];
    int kn = 0;
    if (k0 >= 0)
      while (k0 + kn < ep_ntrans && SnTran1[k0 + kn] == SnTran1[k0] &&
             OrgTran1[k0 + kn] == OrgTran1[k0])
        kn++;
    ka.tfirst[pos] = k0 >= 0 ? k0 : 0;
    ka.tcount[pos] = kn;
  }
  double* p = ka.buf.data();
  for (BlockAcc& b : ka.blk) {
    b.g = p;
    p += b.np;
    b.h = p;
    p += static_cast<std::int64_t>(b.np) * b.ld;
  }
  ka.ok = true;
  return true;
}

}  // namespace

// Whether the covariate value of parameter i is a float in every case
// because its variable is stored as floats.
bool float_column(int i) {
  const int code = PIdx[i];
  if (code <= 0) return true;
  const int v = code - 1;
  return vt_kind[v] == VK_ORDINARY && vt_stype[v] == 4;
}

bool cache_build() {
  PieceCache& c = piece_cache;
  c.clear();
  // Without split variables every case is one piece, and at most dm_noc
  // pieces are kept; else they are counted first (with whether any
  // episode is split).
  std::int64_t np = dm_noc;
  bool split = false;
  if (ep_nsplit > 0) {
    np = 0;
    walk_episodes([&](const Piece& pc, int k) {
      if (k == first_transition(pc.sn, pc.org)) np++;
      if (pc.piece != 1 || pc.npieces != 1) split = true;
    });
  }
  const std::size_t sp = static_cast<std::size_t>(np > 0 ? np : 1);
  const bool logt = logt_model(rate_model_no);
  if (!c.pc.resize(sp) || (cwt_var >= 0 && !c.w.resize(sp)) || (logt && !c.lt.resize(sp)) ||
      (split && (!c.piece.resize(sp) || !c.npieces.resize(sp)))) {
    c.clear();
    return false;
  }
  // The pieces, and the number of covariate values of their transitions.
  std::int64_t q = 0, nz = 0;
  walk_episodes([&](const Piece& pc, int k) {
    if (k == first_transition(pc.sn, pc.org)) {
      const std::size_t u = static_cast<std::size_t>(q++);
      c.pc[u] = CachedPiece{pc.cs, pc.sn, pc.org, pc.des, pc.s, pc.t};
      if (!c.w.empty()) c.w[u] = pc.w;
      if (!c.lt.empty()) c.lt[u] = pc.t >= 1e-152 ? std::log(pc.t) : __builtin_nan("");
      if (!c.piece.empty()) {
        c.piece[u] = pc.piece;
        c.npieces[u] = pc.npieces;
      }
    }
    nz += block_end(k) - PIdxPtr[k];
  });
  c.n = q;
  // Visits the covariate values of the kept pieces in the order of the
  // walk, f(value, index).
  auto each_value = [&](auto&& f) {
    std::int64_t at = 0;
    for (std::int64_t u = 0; u < c.n; u++) {
      const CachedPiece& cp = c.pc[static_cast<std::size_t>(u)];
      const int k0 = first_transition(cp.sn, cp.org);
      for (int k = k0; k < ep_ntrans && SnTran1[k] == cp.sn && OrgTran1[k] == cp.org; k++) {
        const int p0 = PIdxPtr[k], p1 = block_end(k);
        for (int i = p0; i < p1; i++) f(covariate(i, p0, cp.cs), at++);
      }
    }
  };
  // Floats when every value is one: known from the columns' storage, else
  // looked at.
  bool floats = true;
  for (int i = 1; i <= min_npar && floats; i++) floats = float_column(i);
  if (!floats) {
    floats = true;
    each_value([&](double v, std::int64_t) {
      if (!(static_cast<double>(static_cast<float>(v)) == v)) floats = false;
    });
  }
  const std::size_t sz = static_cast<std::size_t>(nz > 0 ? nz : 1);
  if (floats ? !c.zf.resize(sz) : !c.z.resize(sz)) {
    c.clear();
    return false;
  }
  if (floats)
    each_value([&](double v, std::int64_t at) { c.zf[static_cast<std::size_t>(at)] = static_cast<float>(v); });
  else
    each_value([&](double v, std::int64_t at) { c.z[static_cast<std::size_t>(at)] = v; });
  c.built = true;
  if (!kept_build()) {
    c.clear();
    return false;
  }
  return true;
}

}  // namespace ratefr

int rate_frame_prepare() {
  if (ep_def.ntype5 > 0 || ratefr::piece_cache.built) return 0;
  if (!ratefr::cache_build()) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  return 0;
}

void rate_frame_release() {
  ratefr::piece_cache.clear();
  ratefr::kept_acc.clear();
}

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
using ratefr::put_casevars;
using ratefr::walk;

inline void put_gradient(int p0, int p1, int cs) { ratefr::put_gradient(g_of, p0, p1, cs); }
inline void read_covariates(int p0, int p1, int cs) { ratefr::read_covariates(z_of, p0, p1, cs); }

// ---------------------------------------------------------------------------
// Gamma mixture over split episodes.  The pieces that split= cuts from one
// episode share its frailty: the cumulative rate of a piece (s, t] runs
// from the episode's start s0, and the piece contributes
//   delta log r + g(delta, H(s0,t)) - g(0, H(s0,s)),
// g(delta, H) = -(1/theta + delta) log(1 + theta H), so that the pieces
// add up to the unsplit episode.  While the pieces of one episode are
// visited, mix_h0 (by the transition's first parameter), mix_dh0 (by
// parameter) and the blocks of mix_d2 keep H(s0,s) and its first and
// second derivatives by the transition's parameters.
double mix_h0[kMaxPar + 1], mix_dh0[kMaxPar + 1];
double* mix_d2 = nullptr;                 // second derivatives, one block per transition
const std::int64_t* mix_d2off = nullptr;  // offset of transition k's block

// g and its derivatives by H and by eta_D (theta = exp(eta_D)).
struct MixG {
  double g, gH, gHH, gD, gDD, gHD;
};
inline MixG mix_g(double delta, double th, double H) {
  const double C = -(1.0 / th + delta);
  const double q = 1.0 + th * H;
  const double lg = sf_log(q);
  const double m = th * H / q;
  return {C * lg,
          C * th / q,
          -C * th * th / (q * q),
          lg / th + C * m,
          (2.0 * m - lg) / th + C * m * (1.0 - m),
          th / q * (1.0 / th + C * (1.0 - m))};
}

// Model 2 with a mixture: one piece of transition k with the parameters
// [p0, p1), covariates in z_of, predictors eta[1] (A) and eta[4] (D).
void exp_mix_piece(const Piece& pc, int k, int p0, int p1, const double* eta, double delta,
                   double Hp) {
  const double th = sf_exp(eta[4]);
  // H(s0,s) and its derivatives: zero at an episode's first piece.
  const bool carry = pc.npieces > 1;
  const bool first = !carry || pc.piece == 1;
  const int nb = p1 - p0;
  double* d2 = carry && mix_d2 ? mix_d2 + mix_d2off[k] : nullptr;
  if (carry && first) {
    mix_h0[p0] = 0;
    for (int i = p0; i < p1; i++) mix_dh0[i] = 0;
    if (d2)
      for (std::int64_t q = 0; q < static_cast<std::int64_t>(nb) * nb; q++) d2[q] = 0;
  }
  const double H0 = first ? 0.0 : mix_h0[p0];
  const double H1 = H0 + Hp;
  const MixG g1 = mix_g(delta, th, H1), g0 = mix_g(0.0, th, H0);
  const double w = pc.w;
  // The derivatives of H(s0,t) by parameter i: dH1 = dH0 + Hp z_i for the
  // A parameters (the D parameters do not enter H).
  auto dh0 = [&](int i) { return first || PIdxM[i] != 1 ? 0.0 : mix_dh0[i]; };
  auto dh1 = [&](int i) { return PIdxM[i] != 1 ? 0.0 : dh0(i) + Hp * z_of[i]; };
  if (obj_func) obj_value += w * (delta * eta[1] + g1.g - g0.g);
  if (obj_grad) {
    for (int i = p0; i < p1; i++) {
      double d;
      if (PIdxM[i] == 1)
        d = delta * z_of[i] + g1.gH * dh1(i) - g0.gH * dh0(i);
      else
        d = (g1.gD - g0.gD) * z_of[i];
      g_of[i] = w * d;
    }
    put_gradient(p0, p1, pc.cs);
  } else {
    put_casevars(pc.cs);
  }
  if (obj_sec)
    for (int i = p0; i < p1; i++) {
      const bool ai = PIdxM[i] == 1;
      for (int j = p0; j <= i; j++) {
        const bool aj = PIdxM[j] == 1;
        double h;
        if (ai && aj) {
          const double h0 = first || !d2 ? 0.0 : d2[static_cast<std::int64_t>(i - p0) * nb + (j - p0)];
          const double h1 = h0 + Hp * z_of[i] * z_of[j];
          h = g1.gH * h1 + g1.gHH * dh1(i) * dh1(j) - g0.gH * h0 - g0.gHH * dh0(i) * dh0(j);
        } else if (ai || aj) {
          const int a = ai ? i : j, b = ai ? j : i;
          h = (g1.gHD * dh1(a) - g0.gHD * dh0(a)) * z_of[b];
        } else {
          h = (g1.gDD - g0.gDD) * z_of[i] * z_of[j];
        }
        if (j == i)
          obj_hdiag[i] += w * h;
        else
          hlow(i, j) += w * h;
      }
    }
  if (!carry) return;
  // H(s0,t) becomes H(s0,s) of the next piece.
  if (d2)
    for (int i = p0; i < p1; i++)
      if (PIdxM[i] == 1)
        for (int j = p0; j < p1; j++)
          if (PIdxM[j] == 1) d2[static_cast<std::int64_t>(i - p0) * nb + (j - p0)] += Hp * z_of[i] * z_of[j];
  for (int i = p0; i < p1; i++) mix_dh0[i] = dh1(i);
  mix_h0[p0] = H1;
}

// ---------------------------------------------------------------------------
// Model 2.

void exp_piece(int mode, const Piece& pc, int k) {
  const int p0 = PIdxPtr[k], p1 = block_end(k);
  read_covariates(p0, p1, pc.cs);
  // The predictors, each run of parameters of one letter summed in a
  // register (in the order of the parameters, as one running sum).
  double eta[5] = {0, 0, 0, 0, 0};
  for (int i = p0; i < p1;) {
    const int L = PIdxM[i];
    double acc = eta[L];
    for (; i < p1 && PIdxM[i] == L; i++) acc += obj_x[i] * z_of[i];
    eta[L] = acc;
  }
  const double delta = pc.des == DesTran1[k] ? 1.0 : 0.0;
  const double r = sf_exp(eta[1]);
  const double H = (pc.t - pc.s) * r;
  if (mode == 1) {
    rate_resrow(pc.cs + 1, pc.org, pc.des, pc.s, pc.t, r, sf_exp(-H), H, pc.w);
    return;
  }
  if (rate_mixture) {
    exp_mix_piece(pc, k, p0, p1, eta, delta, H);
    return;
  }
  // d1[L], d2[L][M] for the letter A (1); the other entries stay 0, so
  // they are cleared once rather than per piece.
  static double d1[5] = {0, 0, 0, 0, 0}, d2[5][5] = {};
  const double ll = delta * eta[1] - H;
  d1[1] = delta - H;
  d2[1][1] = -H;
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
    put_casevars(pc.cs);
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
  if (mode == 0 && !rate_mixture && ratefr::kept_walk_ok()) {
    // The letter A alone: the products of exp_piece.
    ratefr::walk_kept([](auto, const ratefr::CachedPiece& cp, const ratefr::BlockAcc& b,
                         const double* eta, double& ll, double d1[5], double d2[5][5]) {
      const double delta = cp.des == b.des ? 1.0 : 0.0;
      const double H = (cp.t - cp.s) * sf_exp(eta[1]);
      ll = delta * eta[1] - H;
      d1[1] = delta - H;
      d2[1][1] = -H;
    });
    return min_clamp();
  }
  // Second derivatives of H(s0,s) over split episodes: one block of
  // (parameters of k)^2 per transition.
  BookedVec<double> d2;
  BookedVec<std::int64_t> off;
  mix_d2 = nullptr;
  mix_d2off = nullptr;
  if (mode == 0 && rate_mixture && ep_nsplit > 0 && obj_sec) {
    if (!off.resize(static_cast<std::size_t>(ep_ntrans) + 1)) return 1;
    std::int64_t n = 0;
    for (int k = 0; k < ep_ntrans; k++) {
      off[k] = n;
      const std::int64_t nb = block_end(k) - PIdxPtr[k];
      n += nb * nb;
    }
    if (!d2.resize(static_cast<std::size_t>(n > 0 ? n : 1))) return 1;
    mix_d2 = d2.data();
    mix_d2off = off.data();
  }
  walk([mode](const Piece& pc, int k) { exp_piece(mode, pc, k); });
  mix_d2 = nullptr;
  mix_d2off = nullptr;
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
