// Likelihoods of the polynomial rate models: model 4, the rate
// a + b_1 u + ... + b_deg u^deg with a = exp(eta_A), whose cumulative
// rate has a closed form, and model 5, the rate exp(eta_A + b_1 u + ... +
// b_deg u^deg), whose cumulative rate and its derivatives are integrated
// numerically with the niset settings.  Letter B holds b_1 ... b_deg
// (constant and the parameters coded -1 ... -(deg-1)).
#include <cmath>
#include <cstdint>

#include "ehist/rateframe.h"
#include "ehist/ratelik.h"
#include "expr/integ.h"
#include "expr/specfn.h"

namespace {

using ratefr::kMaxPar;

// By parameter number: covariate value (A) and the power m of a B
// parameter (0 for A); the gradient of the piece.
double pz[kMaxPar + 1], pg[kMaxPar + 1];
int ppow[kMaxPar + 1];

// The integrands' state: the coefficients b_1 ... b_deg of the transition
// being visited and the power of the gradient or Hessian term.
int p2_deg = 0;
double p2_b[kMaxPar + 1];
int p2_k = 0, p2_j = 0;

// Per piece: powers t^m (m = 0 ... 2 deg + 1), the derivatives by eta_A and
// b_m, and the second derivatives (A, A), (b_m, A), (b_m, b_n) by index
// m + n (the integrals of model 5 and the event terms depend on m + n
// only).
double tp[2 * kMaxPar + 3], dB[kMaxPar + 1], hBA[kMaxPar + 1], hBB[2 * kMaxPar + 3];

// The status of the integrations of an evaluation: the first failure.
int p2_status = 0;

// Adds the piece's value, gradient and Hessian into the objective: A
// parameters take dA and hAA times their covariate values, B parameters
// dB, hBA and hBB by their powers.
void add_poly(const ratefr::Piece& pc, int p0, int p1, double ll, double dA, double hAA) {
  const double w = pc.w;
  if (obj_func) obj_value += w * ll;
  if (obj_grad) {
    for (int i = p0; i < p1; i++) pg[i] = w * (ppow[i] ? dB[ppow[i]] : dA * pz[i]);
    ratefr::put_gradient(pg, p0, p1, pc.cs);
  } else {
    ratefr::put_casevars(pc.cs);
  }
  if (!obj_sec) return;
  for (int i = p0; i < p1; i++) {
    double* hrow = &ratefr::hlow(i, 0);
    const int mi = ppow[i];
    for (int j = p0; j <= i; j++) {
      const int mj = ppow[j];
      double h;
      if (mi && mj)
        h = hBB[mi + mj];
      else if (mi)
        h = hBA[mi] * pz[j];
      else if (mj)
        h = hBA[mj] * pz[i];
      else
        h = hAA * pz[i] * pz[j];
      if (j == i)
        obj_hdiag[i] += w * h;
      else
        hrow[j] += w * h;
    }
  }
}

// Covariates, eta_A and the coefficients of transition k.
double read_block(const ratefr::Piece& pc, int p0, int p1) {
  double eta = 0;
  for (int i = p0; i < p1; i++) {
    const int code = PIdx[i];
    if (PIdxM[i] == 2) {
      ppow[i] = 1 - code;
      p2_b[ppow[i]] = obj_x[i];
      pz[i] = 1.0;
      continue;
    }
    ppow[i] = 0;
    pz[i] = ratefr::covariate(i, p0, pc.cs);
    eta += obj_x[i] * pz[i];
  }
  return eta;
}

// ---------------------------------------------------------------------------
// Model 4.

void poly1_piece(int mode, const ratefr::Piece& pc, int k) {
  const int p0 = PIdxPtr[k], p1 = ratefr::block_end(k);
  const double ea = read_block(pc, p0, p1);
  const int deg = par.deg > 0 ? par.deg : 0;
  const double a = sf_exp(ea), s = pc.s, t = pc.t;
  const bool sp = s > 0;
  double r = a, H = a * (t - s);
  double tk = 1.0, sk = 1.0;  // t^m, s^m
  for (int m = 1; m <= deg; m++) {
    r += p2_b[m] * tk * t;
    tp[m] = tk * t;
    const double tk1 = tk * t * t, sk1 = sp ? sk * s * s : 0.0;
    // (t^(m+1) - s^(m+1))/(m+1), kept in dB[m] until the derivatives.
    dB[m] = (tk1 - sk1) / (m + 1);
    H += p2_b[m] * dB[m];
    tk *= t;
    sk *= sp ? s : 0.0;
  }
  if (mode == 1) {
    rate_resrow(pc.cs + 1, pc.org, pc.des, pc.s, pc.t, r, sf_exp(-H), H, pc.w);
    return;
  }
  const double delta = pc.des == DesTran1[k] ? 1.0 : 0.0;
  const double ll = -H + (delta > 0 ? sf_log(r) : 0.0);
  const double ir = r != 0 ? 1.0 / r : 0.0, pa = a * ir;
  const double dA = -a * (t - s) + delta * pa;
  const double hAA = -a * (t - s) + delta * pa * (1.0 - pa);
  for (int m = 1; m <= deg; m++) {
    dB[m] = -dB[m] + delta * tp[m] * ir;
    hBA[m] = -delta * a * tp[m] * ir * ir;
  }
  if (obj_sec)
    for (int m = 1; m <= deg; m++)
      for (int n = 1; n <= m; n++) hBB[m + n] = -delta * tp[m] * tp[n] * ir * ir;
  add_poly(pc, p0, p1, ll, dA, hAA);
}

// ---------------------------------------------------------------------------
// Model 5.

// The integral of integrand code over (s, t]; a failure is remembered and
// counts as 0.
double integrate(double s, double t, int code) {
  int st = 0;
  const double v = ni_expr(s, t, code, 0, 0, &st);
  if (st != 0 && p2_status == 0) p2_status = st;
  return st != 0 ? 0.0 : v;
}

void poly2_piece(int mode, const ratefr::Piece& pc, int k) {
  const int p0 = PIdxPtr[k], p1 = ratefr::block_end(k);
  const double ea = read_block(pc, p0, p1);
  const int deg = par.deg > 0 ? par.deg : 0;
  p2_deg = deg;
  const double s = pc.s, t = pc.t;
  const double a = sf_exp(ea);
  // I_0: the integral of g over the piece.
  const double i0 = deg > 0 ? integrate(s, t, 2) : t - s;
  const double H = a * i0;
  double lr = ea;
  for (int m = 1; m <= deg; m++) {
    tp[m] = std::pow(t, m);
    lr += p2_b[m] * tp[m];
  }
  if (mode == 1) {
    rate_resrow(pc.cs + 1, pc.org, pc.des, pc.s, pc.t, sf_exp(lr), sf_exp(-H), H, pc.w);
    return;
  }
  const double delta = pc.des == DesTran1[k] ? 1.0 : 0.0;
  const double ll = -H + delta * lr;
  if (obj_grad || obj_sec)
    for (int m = 1; m <= deg; m++) {
      p2_k = m;
      const double im = integrate(s, t, 3);
      dB[m] = -a * im + delta * tp[m];
      hBA[m] = -a * im;
    }
  if (obj_sec)
    for (int q = 2; q <= 2 * deg; q++) {
      // The integral of g u^q serves every pair (m, n) with m + n = q.
      p2_k = q;
      p2_j = 0;
      hBB[q] = -a * integrate(s, t, 4);
    }
  add_poly(pc, p0, p1, ll, -H + delta, -H);
}

}  // namespace

double rate_p2int(double t, int* out_err) {
  *out_err = 0;
  double e = 0, tk = 1.0;
  for (int m = 1; m <= p2_deg; m++) {
    tk *= t;
    e += p2_b[m] * tk;
  }
  return sf_exp(e);
}

void rate_p2set(int deg, const double* b) {
  p2_deg = deg;
  for (int m = 1; m <= deg && m <= kMaxPar; m++) p2_b[m] = b[m];
}

double rate_p2intg(double t, int* out_err) { return rate_p2int(t, out_err) * std::pow(t, p2_k); }

double rate_p2inth(double t, int* out_err) {
  return rate_p2int(t, out_err) * std::pow(t, p2_k + p2_j);
}

int rate_poly1(int mode) {
  ratefr::walk([mode](const ratefr::Piece& pc, int k) { poly1_piece(mode, pc, k); });
  return min_clamp();
}

void rate_p2install() {
  ni_rateint[0] = rate_p2int;
  ni_rateint[1] = rate_p2intg;
  ni_rateint[2] = rate_p2inth;
}

int rate_poly2(int mode) {
  rate_p2install();
  p2_status = 0;
  ratefr::walk([mode](const ratefr::Piece& pc, int k) { poly2_piece(mode, pc, k); });
  // Any failed integration fails the evaluation.
  if (p2_status != 0) return p2_status;
  return min_clamp();
}
