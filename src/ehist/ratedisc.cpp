// Likelihood of the discrete-time rate models (20 logistic, 21
// complementary log-log): time in unit periods; in every period an
// episode at risk makes each transition open to its origin with its own
// probability p_k (lambda_k/(1 + lambda_k), or 1 - exp(-lambda_k)) with
// lambda_k = exp(eta_A + b_1 i + ... + b_deg i^deg), and a period without
// a transition contributes log(1 - sum p_k), which couples the transitions
// of one origin.
#include <cmath>
#include <cstdint>

#include "ehist/rateframe.h"
#include "ehist/ratelik.h"
#include "expr/specfn.h"

namespace {

using ratefr::kMaxPar;

// By parameter number: the covariate value (A) or the power of the time
// point (B, z = i^m), the gradient of the piece, the power m of a B
// parameter (0 for A).
double dz[kMaxPar + 1], dg[kMaxPar + 1];
int dpow[kMaxPar + 1];
// By transition of the piece's origin (0-based from its first): A
// predictor, lambda, p, dp/deta and d2p/deta2 at the current time point.
double deta[kMaxPar + 1], dlam[kMaxPar + 1], dp[kMaxPar + 1], dp1[kMaxPar + 1],
    dp2[kMaxPar + 1];

// Adds c * z_i into the gradient of the parameters [p0, p1).
inline void grad_add(int p0, int p1, double c) {
  for (int i = p0; i < p1; i++) dg[i] += c * dz[i];
}

// Adds c * z_i * z_j for i in [p0, p1), j in [q0, q1) with j <= i (the
// blocks are those of one transition, or q's block lies before p's).
inline void hess_add(int p0, int p1, int q0, int q1, double c) {
  for (int i = p0; i < p1; i++) {
    const double ci = c * dz[i];
    double* hrow = &ratefr::hlow(i, 0);
    const int jend = q1 < i ? q1 : i;
    for (int j = q0; j < jend; j++) hrow[j] += ci * dz[j];
    if (q0 <= i && i < q1) obj_hdiag[i] += ci * dz[i];
  }
}

}  // namespace

int rate_disc(int model) {
  const bool logit = model == 20;
  const int need = obj_sec ? 2 : obj_grad ? 1 : 0;
  obj_case = 0;
  ratefr::Piece pc{};
  int piece = 0, npieces = 0;
  ep_next(1, &pc.cs, &pc.sn, &pc.org, &pc.des, &pc.s, &pc.t, &piece, &npieces);
  while (ep_next(0, &pc.cs, &pc.sn, &pc.org, &pc.des, &pc.s, &pc.t, &piece, &npieces)) {
    const int k0 = ratefr::first_transition(pc.sn, pc.org);
    if (k0 < 0) continue;
    int k1 = k0;
    while (k1 < ep_ntrans && SnTran1[k1] == pc.sn && OrgTran1[k1] == pc.org) k1++;
    const double w = ratefr::case_weight(pc.cs);
    const int q0 = PIdxPtr[k0], q1 = ratefr::block_end(k1 - 1);
    const long i0 = static_cast<long>(std::trunc(pc.s)), i1 = static_cast<long>(std::trunc(pc.t));
    // Covariates and A predictors once per piece.
    for (int k = k0; k < k1; k++) {
      double e = 0;
      for (int i = PIdxPtr[k]; i < ratefr::block_end(k); i++) {
        const int code = PIdx[i];
        if (PIdxM[i] == 2) {
          dpow[i] = 1 - code;
          continue;
        }
        dpow[i] = 0;
        dz[i] = code > 0 ? dm_getval(code - 1, pc.cs) : 1.0;
        e += obj_x[i] * dz[i];
      }
      deta[k - k0] = e;
    }
    for (int i = q0; i < q1; i++) dg[i] = 0;
    double ll = 0;
    const bool ends = pc.des != pc.org;
    for (long ti = i0 + 1; ti <= i1; ti++) {
      const double x = static_cast<double>(ti);
      double P = 0;
      for (int k = k0; k < k1; k++) {
        const int kk = k - k0;
        double e = deta[kk];
        for (int i = PIdxPtr[k]; i < ratefr::block_end(k); i++)
          if (dpow[i] > 0) {
            dz[i] = std::pow(x, dpow[i]);
            e += obj_x[i] * dz[i];
          }
        const double lam = sf_exp(e);
        double p, p1, p2;
        if (logit) {
          p = lam / (1.0 + lam);
          p1 = p * (1.0 - p);
          p2 = p1 * (1.0 - 2.0 * p);
        } else {
          p = -std::expm1(-lam);
          p1 = lam * (1.0 - p);
          p2 = p1 * (1.0 - lam);
        }
        dlam[kk] = lam;
        dp[kk] = p;
        dp1[kk] = p1;
        dp2[kk] = p2;
        P += p;
        if (ti == i1 && pc.des == DesTran1[k]) {
          // The event: log p_k with its derivatives by eta_k.
          ll += sf_log(p);
          if (need >= 1) {
            const double d1 = logit ? 1.0 - p : lam * (1.0 / p - 1.0);
            grad_add(PIdxPtr[k], ratefr::block_end(k), w * d1);
            if (need >= 2) {
              const double d2 =
                  logit ? -p * (1.0 - p) : (1.0 - lam / p) * lam * (1.0 / p - 1.0);
              hess_add(PIdxPtr[k], ratefr::block_end(k), PIdxPtr[k], ratefr::block_end(k), w * d2);
            }
          }
        }
      }
      if (ti == i1 && ends) continue;
      // No transition in this period: log(1 - P).
      const double q = 1.0 - P;
      ll += sf_log(q);
      if (need < 1) continue;
      for (int k = k0; k < k1; k++) {
        const int kk = k - k0;
        grad_add(PIdxPtr[k], ratefr::block_end(k), -w * dp1[kk] / q);
        if (need < 2) continue;
        hess_add(PIdxPtr[k], ratefr::block_end(k), PIdxPtr[k], ratefr::block_end(k),
                 w * (-dp2[kk] / q - dp1[kk] * dp1[kk] / (q * q)));
        for (int l = k0; l < k; l++)
          hess_add(PIdxPtr[k], ratefr::block_end(k), PIdxPtr[l], ratefr::block_end(l),
                   -w * dp1[kk] * dp1[l - k0] / (q * q));
      }
    }
    if (obj_func) obj_value += w * ll;
    if (obj_grad) {
      ratefr::put_gradient(dg, q0, q1, pc.cs);
    } else {
      ratefr::put_casevars(pc.cs);
    }
    obj_case++;
  }
  return min_clamp();
}
