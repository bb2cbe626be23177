// The command qreg and its QregState: the per-wave variable tables, the
// availability of the observations, the table of categories and the
// starting values; the likelihoods of the quantal response models that
// the minimiser calls by model code; the table of estimates, the
// standardized coefficients, the data file of predicted probabilities with
// its description and the correlation matrix of the probit models.
#include "stats/qreg.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/scan.h"
#include "core/shared.h"
#include "core/tuple.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "expr/distfn.h"
#include "expr/specfn.h"
#include "matrix/mpres.h"
#include "matrix/mxtab.h"
#include "numeric/minimize.h"
#include "stats/lsreg.h"

// ---------------------------------------------------------------------------
// QregState.

int qreg_mcode = 0;
// Number of waves, at least 1; it is the stride of the wave dimension in the tables below, so they
// must be refilled if it changes.
int qreg_nw = 1;
// 1 when a coefficient block starts with an intercept, 0 otherwise; block_eta, block_terms and the
// printed tables test it to find the first covariate's coefficient.
int qreg_icpt = 1;
// Parameters per linear predictor: the covariates plus the intercept if there is one. Block j of a
// model with several blocks starts at parameter j * qreg_npx + 1, with j counted from 0.
int qreg_npx = 0;
// Set to 1 by run when a case has fewer valid waves than pmin. run does not clear it, so qreg does
// that before the parameters are parsed.
int qreg_partial = 0;
int qreg_ncase = 0;
// Number of distinct categories found by cat_table, which is also the length of qreg_catval and
// qreg_catw.
int qreg_ncat = 0;
// Raised just before the minimiser starts and dropped when a likelihood returns, on its failure
// exits too, so it marks the first evaluation.
int qreg_first = 0;
// Cases that contributed to the last conditional logit evaluation; cases without variation in the
// outcome are not counted.
int qreg_ncases = 0;
BookedVec<std::int16_t> qreg_yvar;   // [w]
BookedVec<std::int16_t> qreg_xvar;   // [k * nw + w]
BookedVec<std::int16_t> qreg_zvar;   // [k * nw * nq + w * nq + q]
BookedVec<std::int8_t> qreg_valid;   // [case * nw + w]
BookedVec<int> qreg_nvalid;          // [case]
BookedVec<int> qreg_catval;          // ascending
BookedVec<double> qreg_catw;         // weighted total per category
// Work space shared between models. qreg_pvec holds the terms of a block in most models, the signs
// in model 54 and the first moments in model 44; qreg_cmat holds a covariance matrix, or the
// probabilities in model 43. Nothing in them survives the next observation.
BookedVec<double> qreg_pvec, qreg_cmat, qreg_eta;
// Model 44: the current subset of positions, and the wave that stands at each position. Both are
// 1-based.
BookedVec<int> qreg_subset, qreg_alts;

namespace {

int q_nq = 0;                // nq=
int q_nhp = 6, q_opt = 1;    // integration control and parameterization
double q_eps = 1e-6;
// Both are 1-based, so q_h needs n(n+1)/2 + 1 elements.
BookedVec<double> q_g, q_h;  // one observation's gradient and packed Hessian
BookedVec<double> q_a;       // model 43: derivatives of the predictors, npar x (ncat - 1)
BookedVec<double> q_sig, q_lim, q_r;  // models 53, 54: Sigma, limits, correlations
BookedVec<double> q_cx;      // model 44: covariate sums of the current subset

bool q_setup = false;        // the minimiser vectors are allocated

// Releases the tables and the work vectors in one place, so qreg can call it after a failure at
// any stage. Scalars such as qreg_ncat stay as they are, apart from qreg_first.
void free_state() {
  qreg_yvar.release();
  qreg_xvar.release();
  qreg_zvar.release();
  qreg_valid.release();
  qreg_nvalid.release();
  qreg_catval.release();
  for (BookedVec<double>* v : {&qreg_catw, &qreg_pvec, &qreg_cmat, &qreg_eta, &q_g, &q_h, &q_a, &q_sig,
                               &q_lim, &q_r, &q_cx})
    v->release();
  qreg_subset.release();
  qreg_alts.release();
  qreg_first = 0;
}

inline bool used(int i, int w) {
  return !qreg_partial || (qreg_nvalid[i] > 0 && qreg_valid[static_cast<std::size_t>(i) * qreg_nw + w]);
}

// Case weight: the value of the weight variable times cwt_factor, or 1 without a weight variable.
// It depends on the case alone, so the waves of a case share it.
inline double obs_weight(int i) { return cwt_var >= 0 ? dm_getval(cwt_var, i) * cwt_factor : 1.0; }

// The table runs by covariate, then by wave: with two waves, covariate 1 in wave 0 is entry 1 * 2
// + 0 = 2.
inline double xval(int k, int w, int i) {
  return dm_getval(qreg_xvar[static_cast<std::size_t>(k) * qreg_nw + w], i);
}

// Here the category q runs fastest: with nq=3, variable 0 in wave 1 for category 2 is entry (0 +
// 1) * 3 + 2 = 5.
inline double zval(int k, int w, int q, int i) {
  return dm_getval(qreg_zvar[(static_cast<std::size_t>(k) * qreg_nw + w) * q_nq + q], i);
}

// Category index of a dependent value: its position in qreg_catval, -1
// when it is none of them.
int cat_index(double y) {
  // The binary search needs qreg_catval in ascending order, as cat_table stores it. With
  // categories 1, 3, 7 the value 3 gives index 1 and the value 4 gives -1. Observations that pass
  // used() have their value in the list, because cat_table built it from the same observations, so
  // the likelihoods index by the result without testing for -1.
  int v = 0;
  if (!trunc_i32(y, &v)) return -1;
  const int* b = qreg_catval.data();
  const int* e = b + qreg_ncat;
  const int* p = std::lower_bound(b, e, v);
  return p != e && *p == v ? static_cast<int>(p - b) : -1;
}

inline int obs_cat(int i, int w) { return cat_index(dm_getval(qreg_yvar[w], i)); }

// Linear predictor of the coefficient block starting at parameter s.
inline double block_eta(const double* x, int s, int w, int i) {
  // Parameters are numbered from 1. With an intercept, x[s] is the constant and the covariates
  // follow from s + 1; without one they start at s itself.
  double eta = 0;
  int j = s;
  if (qreg_icpt) eta += x[j++];
  for (int k = 0; k < model_nx; k++) eta += xval(k, w, i) * x[j++];
  return eta;
}

// The values of the block's terms (1 for the intercept) into z[0 ...].
inline void block_terms(double* z, int w, int i) {
  // The order must match block_eta and the parameter numbering, since callers pair z[t] with
  // parameter s + t.
  int j = 0;
  if (qreg_icpt) z[j++] = 1.0;
  for (int k = 0; k < model_nx; k++) z[j++] = xval(k, w, i);
}

void casegrad_row(double w, int i);

// Adds one observation: its log likelihood ll, its unweighted gradient g
// (1 ... n) and packed second derivatives h (element (k, m), m <= k, at
// k(k-1)/2 + m), weighted by w; the gradient row of mpgrad.
void add_obs(double w, double ll, int with_h, int i) {
  // The totals are only added to here, so they must be zero when a likelihood is entered.
  const int n = min_npar;
  if (obj_func) obj_value += w * ll;
  if (obj_grad || obj_sec)
    for (int k = 1; k <= n; k++) obj_g[k] += w * q_g[k];
  if (obj_sec) {
    for (int k = 1; k <= n; k++) {
      const std::size_t base = static_cast<std::size_t>(k) * (k - 1) / 2;
      for (int m = 1; m <= k; m++) {
        // With ml_opg, or when the caller has no second derivatives, the outer product of the
        // gradient stands in for the Hessian element.
        const double v = ml_opg || !with_h ? q_g[k] * q_g[m] : q_h[base + m];
        // The diagonal is kept apart, so the strict lower triangle is packed without it: element
        // (3, 2) goes to 2 * 1 / 2 + 2 = 3 in obj_hlow, while in q_h it sits at 3 * 2 / 2 + 2 = 5.
        if (m == k) obj_hdiag[k] += w * v;
        else obj_hlow[static_cast<std::size_t>(k - 1) * (k - 2) / 2 + m] += w * v;
      }
    }
  }
  // The row number is taken from obj_case, so this call has to come before the increment.
  casegrad_row(w, i);
  obj_case++;
}

inline void clear_obs() {
  const int n = min_npar;
  for (int k = 1; k <= n; k++) q_g[k] = 0;
  // q_h is touched only when second derivatives are wanted. The ordinal code adds to its elements
  // with +=, so leftovers of the previous observation would spoil the sums.
  if (obj_sec) {
    const std::size_t nh = static_cast<std::size_t>(n) * (n + 1) / 2;
    for (std::size_t q = 1; q <= nh; q++) q_h[q] = 0;
  }
}

inline double& hel(int k, int m) {  // packed element, any order
  // The swap lets callers name an element in either order: (2, 3) becomes (3, 2), which is element
  // 5. The result is a reference into q_h, so it can be assigned or added to.
  if (m > k) std::swap(k, m);
  return q_h[static_cast<std::size_t>(k) * (k - 1) / 2 + m];
}

// Common exit of the likelihoods that ran through the data; the value of min_clamp becomes the
// likelihood's return value.
int finish() {
  qreg_first = 0;
  return min_clamp();
}

// The gradient row of mpgrad for the observation whose unweighted
// gradient is in q_g.
void casegrad_row(double w, int i) {
  // Writes nothing unless gradient rows were requested and the matrix still has room for this row.
  if (!(obj_casegrad && par.mpgrad_set == 1 && mpgrad_slot >= 0 && obj_case < mpgrad_rows)) return;
  double* d = mx_data(mpgrad_slot);
  // Columns beyond the matrix width are dropped. The weight is applied here because q_g holds the
  // unweighted gradient.
  for (int k = 1; k <= min_npar && k <= mpgrad_cols; k++)
    d[static_cast<std::size_t>(obj_case) * mpgrad_cols + k] = w * q_g[k];
  if (par.mpgrad_vn > 0) mp_putvar(obj_case, mpgrad_cols, d, par.mpgrad_vn, par.mpgrad_v.data(), i);
}

// Binary models: F logistic (probit 0) or normal (probit 1).  The second
// derivatives of an observation are h z z', added straight into the
// packed Hessian.
int binary(int probit) {
  // Used as the row index for the gradient matrix while the loop runs, and as the number of
  // observations at its end.
  obj_case = 0;
  const double* x = obj_x;
  const int n = min_npar;
  double* z = qreg_pvec.data();
  // The gradient sum is also formed when only second derivatives are asked for.
  const bool grad = obj_grad || obj_sec;
  for (int w = 0; w < qreg_nw; w++)
    for (int i = 0; i < dm_noc; i++) {
      if (!used(i, w)) continue;
      const int c = obs_cat(i, w);
      const double wt = obs_weight(i);
      block_terms(z, w, i);
      double eta = 0;
      for (int k = 0; k < n; k++) eta += z[k] * x[k + 1];
      double ll = 0, a = 0, h = 0;
      if (!probit) {
        const double y = c == 1 ? 1.0 : 0.0;
        // With e = exp(-|eta|) no exponent is positive, so nothing overflows. For eta = 800 and y
        // = 1, e is 0 and ll = 800 - (800 + 0) = 0, where log(1 + exp(800)) would be infinite.
        const double e = std::exp(-std::fabs(eta));
        ll = y * eta - (std::max(eta, 0.0) + std::log1p(e));
        // Both forms equal 1 / (1 + exp(-eta)); the sign of eta chooses the one that uses the
        // small e.
        const double p = eta >= 0 ? 1.0 / (1.0 + e) : e / (1.0 + e);
        a = y - p;
        h = -p * (1.0 - p);
      } else {
        // By symmetry of the normal distribution, 1 - Phi(eta) = Phi(-eta), so one formula serves
        // both outcomes once eta carries the sign. For eta = 0 and y = 1, lam is about 0.798,
        // which gives a = 0.798 and h = -0.637.
        const double sgn = c == 1 ? 1.0 : -1.0;
        double lam = 0;
        qreg_lnorm(sgn * eta, &ll, &lam);
        a = sgn * lam;
        h = -lam * (lam + sgn * eta);
      }
      if (obj_func) obj_value += wt * ll;
      if (grad) {
        const double wa = wt * a;
        for (int k = 0; k < n; k++) obj_g[k + 1] += wa * z[k];
      }
      if (obj_sec) {
        const double wh = wt * (ml_opg ? a * a : h);
        // The running pointer visits (2,1), (3,1), (3,2), ..., which is the packing add_obs
        // computes by formula. The loop over m must stay inside the loop over k in this order.
        double* lo = obj_hlow + 1;
        for (int k = 0; k < n; k++) {
          const double t = wh * z[k];
          obj_hdiag[k + 1] += t * z[k];
          for (int m = 0; m < k; m++) *lo++ += t * z[m];
        }
      }
      // This routine bypasses add_obs, so q_g is filled only when a gradient row has to be
      // written.
      if (obj_casegrad) {
        for (int k = 1; k <= n; k++) q_g[k] = a * z[k - 1];
        casegrad_row(wt, i);
      }
      obj_case++;
    }
  return finish();
}

// Ordinal models: thresholds 1 ... K-1, then the coefficients.
int ordinal(int probit) {
  obj_case = 0;
  const double* x = obj_x;
  // Thresholds take parameters 1 to na and covariate k takes na + 1 + k. There is no separate
  // intercept, as the thresholds absorb it.
  const int K = qreg_ncat, n = min_npar, na = K - 1;
  auto F = [probit](double t) {
    if (probit) return 0.5 * std::erfc(-t / M_SQRT2);
    return 1.0 / (1.0 + std::exp(-t));
  };
  auto f = [probit](double t) {
    if (probit) return ndens(t);
    const double p = 1.0 / (1.0 + std::exp(-t));
    return p * (1.0 - p);
  };
  auto fp = [probit](double t) {  // f'
    if (probit) return -t * ndens(t);
    const double p = 1.0 / (1.0 + std::exp(-t));
    return p * (1.0 - p) * (1.0 - 2.0 * p);
  };
  double* z = qreg_pvec.data();
  for (int w = 0; w < qreg_nw; w++)
    for (int i = 0; i < dm_noc; i++) {
      if (!used(i, w)) continue;
      const int c = obs_cat(i, w);
      const double wt = obs_weight(i);
      double eta = 0;
      for (int k = 0; k < model_nx; k++) {
        z[k] = xval(k, w, i);
        eta += z[k] * x[na + 1 + k];
      }
      // P = F_c - F_(c+1); the lower bound (index c) exists for c >= 1,
      // the upper (c + 1) for c + 1 < K.
      const bool lo = c >= 1, hi = c + 1 < K;
      // F falls from one threshold to the next, so x[1] > x[2] > ... is needed for positive
      // probabilities. For logistic thresholds 0 and -1.386 with eta = 0, the three categories get
      // 1 - 0.5 = 0.5, 0.5 - 0.2 = 0.3 and 0.2 - 0 = 0.2.
      const double u = lo ? x[c] + eta : 0, v = hi ? x[c + 1] + eta : 0;
      const double Fu = lo ? F(u) : 1.0, Fv = hi ? F(v) : 0.0;
      double P = Fu - Fv;
      // Thresholds out of order or equal bring P to 0 or below, and the negated test catches a NaN
      // as well. The floor keeps the log and the divisions by P finite, and numprob[6] counts how
      // often it was needed.
      if (!(P > 0)) {
        P = mach_sqrteps;
        numprob[6]++;
      }
      const double ll = std::log(P);
      if (obj_grad || obj_sec) {
        clear_obs();
        const double fu = lo ? f(u) : 0, fv = hi ? f(v) : 0;
        // The lower bound is parameter c and the upper one parameter c + 1, so at most two
        // thresholds get a gradient from one observation; an end category touches one.
        if (lo) q_g[c] = fu / P;
        if (hi) q_g[c + 1] = -fv / P;
        for (int k = 0; k < model_nx; k++) q_g[na + 1 + k] = z[k] * (fu - fv) / P;
        if (obj_sec && !ml_opg) {
          // d2 log P = d2P / P - g g'.
          const double fpu = lo ? fp(u) : 0, fpv = hi ? fp(v) : 0;
          // This part holds the second derivatives of P divided by P. P has no cross derivative
          // between its two thresholds, so element (c + 1, c) is left to the outer product below.
          if (lo) hel(c, c) += fpu / P;
          if (hi) hel(c + 1, c + 1) += -fpv / P;
          for (int k = 0; k < model_nx; k++) {
            if (lo) hel(na + 1 + k, c) += fpu * z[k] / P;
            if (hi) hel(na + 1 + k, c + 1) += -fpv * z[k] / P;
            for (int m = 0; m <= k; m++) hel(na + 1 + k, na + 1 + m) += z[k] * z[m] * (fpu - fpv) / P;
          }
          // Runs after the gradient and the d2P terms are complete, and covers the threshold pair
          // and the elements with no d2P term too.
          for (int k = 1; k <= n; k++)
            for (int m = 1; m <= k; m++) hel(k, m) -= q_g[k] * q_g[m];
        }
      }
      add_obs(wt, ll, 1, i);
    }
  return finish();
}

// The linear predictors eta_1 ... eta_(K-1) of the multinomial logit and
// their derivatives by the parameters (q_a, row k, column j - 1).
void mlogit_eta(const double* x, int w, int i, double* eta, bool derivs) {
  const int K = qreg_ncat, npx = qreg_npx, n = min_npar;
  double* z = qreg_pvec.data();
  block_terms(z, w, i);
  // A category's coefficients appear in its own predictor only, so the other columns of a row must
  // be zero; the loop below writes just the nonzero entries.
  if (derivs)
    for (std::size_t q = 0; q < static_cast<std::size_t>(n + 1) * (K - 1); q++) q_a[q] = 0;
  for (int j = 1; j < K; j++) {
    // Category 0 is the reference and has no block. With K = 3, npx = 2 and one z variable,
    // parameters 1-2 belong to category 1, 3-4 to category 2, and 5 is the z coefficient common to
    // both.
    const int s = (j - 1) * npx + 1;
    double e = 0;
    for (int t = 0; t < npx; t++) {
      e += z[t] * x[s + t];
      if (derivs) q_a[static_cast<std::size_t>(s + t) * (K - 1) + (j - 1)] = z[t];
    }
    for (int k = 0; k < model_nz; k++) {
      // The z variables enter as differences to category 0, so one that has the same value in
      // every category has no effect on the predictors.
      const double d = zval(k, w, j, i) - zval(k, w, 0, i);
      const int g = (K - 1) * npx + 1 + k;
      e += d * x[g];
      if (derivs) q_a[static_cast<std::size_t>(g) * (K - 1) + (j - 1)] = d;
    }
    // Extreme predictors are counted, not changed; mlogit_prob rescales before it takes
    // exponentials.
    if (e < -350 || e > 350) numprob[6]++;
    eta[j] = e;
  }
}

// Category probabilities p[0 ... K-1] from eta[1 ... K-1].
void mlogit_prob(const double* eta, double* p) {
  const int K = qreg_ncat;
  // The maximum starts at 0 because the reference category has predictor 0. After subtracting it
  // no exponent is positive: for eta = 800 the terms are exp(-800) = 0 and exp(0) = 1, giving the
  // probabilities 0 and 1.
  double mx = 0;
  for (int j = 1; j < K; j++) mx = std::max(mx, eta[j]);
  double sum = std::exp(-mx);
  for (int j = 1; j < K; j++) sum += std::exp(eta[j] - mx);
  double rest = 1.0;
  for (int j = 1; j < K; j++) {
    p[j] = std::exp(eta[j] - mx) / sum;
    rest -= p[j];
  }
  p[0] = std::exp(-mx) / sum;
  (void)rest;
}

// Probabilities of the ordinal and binary models for the data file.
double cdf_of(int probit, double t) { return probit ? 0.5 * std::erfc(-t / M_SQRT2) : 1.0 / (1.0 + std::exp(-t)); }

// The correlation matrix Sigma (n x n, 1-based row by row in q_sig) from
// the parameters at base by opt=.
void sigma_build(const double* x, int base, int n) {
  double* S = q_sig.data();
  // The free elements below the diagonal are stored by rows: (2,1), (3,1), (3,2) are parameters
  // base + 1, base + 2, base + 3. est_table prints them in the same order.
  auto r = [x, base](int i, int j) { return x[base + (i - 1) * (i - 2) / 2 + j]; };
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= n; j++) S[(i - 1) * n + j] = 0;
  // The factor form keeps Sigma positive definite for any finite parameters, but its variances are
  // not 1: with r(2,1) = 0.5 the second variance is 0.25 + 1 = 1.25. That is why orthant and
  // corr_write rescale.
  if (q_opt == 3) {
    // Sigma = L L' with L unit lower triangular.
    auto L = [&r](int i, int j) { return i == j ? 1.0 : (j < i ? r(i, j) : 0.0); };
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= i; j++) {
        double s = 0;
        for (int f = 1; f <= j; f++) s += L(i, f) * L(j, f);
        S[(i - 1) * n + j] = S[(j - 1) * n + i] = s;
      }
    return;
  }
  for (int i = 1; i <= n; i++) {
    // In the other two forms the diagonal is fixed at 1, and the parameters are the correlations
    // themselves or a transformation of them.
    S[(i - 1) * n + i] = 1.0;
    for (int j = 1; j < i; j++) {
      double v = r(i, j);
      // Maps the real line into (-1, 1): v = 0 gives 0 and v = 1 gives 2 * 0.731 - 1 = 0.462. This
      // bounds the single correlations but does not make the whole matrix positive definite.
      if (q_opt == 2) v = 2.0 * std::exp(v) / (std::exp(v) + 1.0) - 1.0;
      S[(i - 1) * n + j] = S[(j - 1) * n + i] = v;
    }
  }
}

// P of a multivariate normal orthant with the limits u[1 ... m] and the
// covariance C (m x m, 1-based): C is scaled to a correlation matrix and
// each limit by the root of its variance.  0 or 1 (reduced accuracy), a
// negative value on failure (flag 9 for a non-positive variance).
int orthant(int m, double* u, double* C, double* P) {
  // The variances are checked first because the scaling below divides by their roots; the negated
  // comparison rejects a NaN too.
  for (int i = 1; i <= m; i++)
    if (!(C[(i - 1) * m + i] > 0)) {
      numprob[9]++;
      return -1;
    }
  // For three alternatives with Sigma the identity, the differences have variance 2 and covariance
  // 1, so the off-diagonal element is 1 / sqrt(2 * 2) = 0.5.
  double* R = q_r.data();
  for (int i = 1; i <= m; i++)
    for (int j = 1; j <= m; j++)
      R[(i - 1) * m + j] = C[(i - 1) * m + j] / std::sqrt(C[(i - 1) * m + i] * C[(j - 1) * m + j]);
  // The limits are scaled in place, so the caller's vector is changed and has to be filled again
  // before the next call.
  for (int i = 1; i <= m; i++) u[i] /= std::sqrt(C[(i - 1) * m + i]);
  double diff = 0;
  return mvn_prob(m, q_nhp, u, R, P, q_eps, &diff);
}

// Probability of category d (-1: the observed one) of case i, wave w
// under model 53.
int qreg_mvpcase(int i, int w, int d, const double* x, double* P) {
  const int K = qreg_ncat, npx = qreg_npx;
  // A negative d means the likelihood call, where the probability of the observed category is
  // wanted; the data file asks for each category in turn.
  if (d < 0) d = obs_cat(i, w);
  // The Sigma parameters follow the K - 1 coefficient blocks and the z coefficients.
  sigma_build(x, (K - 1) * npx + model_nz, K);
  double* z = qreg_pvec.data();
  block_terms(z, w, i);
  auto eta = [&](int j) {
    if (j == 0) return 0.0;
    double e = 0;
    const int s = (j - 1) * npx + 1;
    for (int t = 0; t < npx; t++) e += z[t] * x[s + t];
    for (int k = 0; k < model_nz; k++) e += zval(k, w, j, i) * x[(K - 1) * npx + 1 + k];
    return e;
  };
  double* u = q_lim.data();
  double* C = qreg_cmat.data();
  const double* S = q_sig.data();
  int h[21];
  // h lists the K - 1 categories other than d, from position 1. The limit of 20 categories set in
  // run keeps it within its 21 elements.
  int o = 0;
  for (int c = 0; c < K; c++)
    if (c != d) h[++o] = c;
  // Category d is chosen when its utility exceeds the others, that is when e_a - e_d < eta_d -
  // eta_a for the K - 1 others; these differences are the limits.
  const double ed = eta(d);
  for (int a = 1; a <= K - 1; a++) u[a] = ed - eta(h[a]);
  auto sg = [S, K](int a, int b) { return S[a * K + b + 1]; };  // 0-based categories
  // Covariance of two error differences: Cov(e_a - e_d, e_b - e_d) = S_ab - S_ad - S_db + S_dd.
  // With the identity it is 2 on the diagonal and 1 elsewhere.
  for (int a = 1; a <= K - 1; a++)
    for (int b = 1; b <= K - 1; b++)
      C[(a - 1) * (K - 1) + b] = sg(h[a], h[b]) - sg(h[a], d) - sg(d, h[b]) + sg(d, d);
  return orthant(K - 1, u, C, P);
}

// Probability of the response pattern of case i under model 54 (limits
// and signs set by the caller in q_lim and qreg_pvec).
int qreg_sbpcase(const double* x, double* P) {
  const int n = qreg_nw;
  // The correlation parameters come after the coefficient blocks of the n waves.
  sigma_build(x, n * qreg_npx, n);
  const double* S = q_sig.data();
  const double* s = qreg_pvec.data();
  double* C = qreg_cmat.data();
  // A wave with outcome 0 has sign -1, which turns its event into an upper limit on the negated
  // error. Negating one error flips its covariances with the other waves; the variance stays, as
  // the sign is squared.
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= n; j++) C[(i - 1) * n + j] = s[i] * s[j] * S[(i - 1) * n + j];
  return orthant(n, q_lim.data(), C, P);
}

const char* const kModelName[9] = {"",
                                   "binary logit.",
                                   "binary probit.",
                                   "ordinal logit.",
                                   "ordinal probit.",
                                   "multinomial logit.",
                                   "multivariate probit.",
                                   "conditional logit.",
                                   "simultaneous binary probit."};
// Indexed by the m= parameter like the names above; the two tables must keep the same order.
const int kModelCode[9] = {0, 41, 51, 42, 52, 43, 53, 44, 54};

// The category table; 0 or -1 after the message.
int cat_table() {
  msg_print("Categories of dependent variable.\nMaximum number of categories: %d\n\n", par.maxcat);
  const int nw = qreg_nw;
  // Counted first to size the value list. The second pass uses the same used() test, so it fills
  // exactly nobs entries.
  int nobs = 0;
  for (int w = 0; w < nw; w++)
    for (int i = 0; i < dm_noc; i++)
      if (used(i, w)) nobs++;
  BookedVec<int> rows, tuples, counts, order;
  const int cap = par.maxcat;
  if (!rows.resize(static_cast<std::size_t>(nobs) + 1) || !tuples.resize(static_cast<std::size_t>(cap) + 1) ||
      !counts.resize(static_cast<std::size_t>(cap) + 1) || !order.resize(static_cast<std::size_t>(cap) + 1)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  int r = 0;
  for (int w = 0; w < nw; w++)
    for (int i = 0; i < dm_noc; i++) {
      if (!used(i, w)) continue;
      const double y = dm_getval(qreg_yvar[w], i);
      int v = 0;
      if (!trunc_i32(y, &v)) {
        msg_print("Error: dependent variable in wave %d has invalid categories.\n", w + 1);
        return -1;
      }
      if (v < 0) {
        msg_print("Error: dependent variable in wave %d has negative categories.\n", w + 1);
        return -1;
      }
      rows[++r] = v;
    }
  // The values are passed as one-column tuples, at most cap distinct ones. The result is the
  // number of distinct values, or not positive on failure.
  const int D = tab_tuples(1, nobs, rows.data(), cap, tuples.data(), counts.data(), order.data(), 0,
                           nullptr, nullptr);
  if (D <= 0) {
    // For -3 no further message is printed here.
    if (D == -3) return -1;
    msg_print("Can't create distribution of categories of dependent variables.\n");
    msg_print("Possibly too many categories, current maximum is %d.\n", cap);
    return -1;
  }
  if (D < 2) {
    msg_print("Error: dependent variable has less than two categories.\n");
    return -1;
  }
  qreg_ncat = D;
  if (!qreg_catval.resize(static_cast<std::size_t>(D)) || !qreg_catw.resize(static_cast<std::size_t>(D))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  // order lists the tuples by ascending value, and cat_index relies on this order. The position
  // becomes the category index used by the models, so data coded 1, 2, 5 are handled as 0, 1, 2.
  for (int t = 1; t <= D; t++) qreg_catval[t - 1] = tuples[order[t]];
  // Weighted counts per wave and in total.
  BookedVec<double> wc;
  if (!wc.resize(static_cast<std::size_t>(nw) * D)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  // Has to follow the filling of qreg_catval, because obs_cat searches it. Both sums are added up
  // without clearing here, so they count on resize to deliver zeroed elements. qreg_catw is needed
  // again for the ordinal starting values.
  for (int w = 0; w < nw; w++)
    for (int i = 0; i < dm_noc; i++) {
      if (!used(i, w)) continue;
      const int c = obs_cat(i, w);
      const double wt = obs_weight(i);
      wc[static_cast<std::size_t>(w) * D + c] += wt;
      qreg_catw[c] += wt;
    }
  msg_print("Index      ");
  for (int c = 0; c < D; c++) msg_print("  %8d", c);
  msg_print("   (Weighted)\nCategory   ");
  for (int c = 0; c < D; c++) msg_print("  %8d", qreg_catval[c]);
  msg_print("  Observations\n");
  prt_nchar('-', D * 10 + 25, 0);
  for (int w = 0; w < nw; w++) {
    double tot = 0;
    for (int c = 0; c < D; c++) tot += wc[static_cast<std::size_t>(w) * D + c];
    msg_print("\nWave %-3d N ", w + 1);
    for (int c = 0; c < D; c++) msg_print("%10.2lf", wc[static_cast<std::size_t>(w) * D + c]);
    msg_print(" %13.2lf\n         Pct ", tot);
    for (int c = 0; c < D; c++) msg_print("%8.2lf  ", tot > 0 ? 100.0 * wc[static_cast<std::size_t>(w) * D + c] / tot : 0.0);
  }
  msg_print("\n\n");
  return 0;
}

// One row of the estimates table: values of parameter p.
void est_values(int p) {
  const int W = par.tfmt_w;
  const char* tf = par.tfmt_str.c_str();
  // After the minimiser has finished, the diagonal is read as the variance of the estimate.
  const double v = obj_hdiag[p];
  msg_print(tf, min_x[p]);
  // A variance at or below mach_sqrteps is taken as zero: the error prints as 0 and the ratio as
  // dashes, which avoids a division by 0.
  double se = v > mach_sqrteps ? std::sqrt(v) : 0.0;
  if (min_status < 0 || v < 0) {
    prt_blanks(W - 3);
    msg_print("--- ");
    se = 0;
  } else {
    msg_print(tf, se);
  }
  if (min_status >= 0 && se > 0) {
    const double t = min_x[p] / se;
    msg_print(tf, t);
    // The column is 2 Phi(|t|) - 1, not a tail probability: t = 1.96 prints about 0.95, so values
    // near 1 mark a coefficient clearly different from zero.
    msg_print(" %6.4lf", 2.0 * cdnf(std::fabs(t)) - 1.0);
  } else {
    prt_blanks(W - 3);
    msg_print("---     ---");
  }
}

void est_table() {
  const int a = std::max(10, par.v_namew);
  const int W = par.tfmt_w;
  const int K = qreg_ncat;
  msg_print("Idx Cat Term   Variable ");
  prt_blanks(a - 8);
  prt_blanks(W - 5);
  msg_print("Coeff");
  prt_blanks(W - 4);
  msg_print("Error");
  prt_blanks(W - 6);
  msg_print("C/Error  Signif");
  auto block = [&] {
    msg_print("\n");
    prt_nchar('-', 3 * W + a + 26, 0);
  };
  // Running parameter number. The rows carry no other link to min_x, so the blocks must be printed
  // in the order in which the likelihoods number their parameters.
  int p = 0;
  auto named = [&](int cat, const char* tag, const char* name) {
    p++;
    if (cat == INT_MIN) msg_print("\n%3d   - ", p);
    else msg_print("\n%3d %3d ", p, cat);
    msg_print("%s   %s ", tag, name);
    prt_blanks(a - static_cast<int>(std::strlen(name)));
    est_values(p);
  };
  auto icpt = [&](int cat, const char* tag) {
    p++;
    msg_print("\n%3d %3d %s   Intercept ", p, cat, tag);
    prt_blanks(a - 9);
    est_values(p);
  };
  auto coef_block = [&](int cat, const char* itag, const char* xtag) {
    block();
    if (qreg_icpt) icpt(cat, itag);
    for (int k = 0; k < model_nx; k++) named(cat, xtag, vt_name[qreg_xvar[static_cast<std::size_t>(k) * qreg_nw]]);
  };
  switch (qreg_mcode) {
    case 41:
    case 51:
    // The two-category models have one block, labelled with the value of category index 1, the
    // outcome whose probability is modelled.
    case 44: coef_block(qreg_catval[1], " I  ", " X  "); break;
    case 42:
    case 52:
      block();
      for (int j = 1; j < K; j++) {
        p++;
        msg_print("\n%3d   -  I %-3d Alpha %-3d ", p, j, j);
        prt_blanks(a - 9);
        est_values(p);
      }
      for (int k = 0; k < model_nx; k++) {
        p++;
        const char* name = vt_name[qreg_xvar[static_cast<std::size_t>(k) * qreg_nw]];
        msg_print("\n%3d   -  X     %s ", p, name);
        prt_blanks(a - static_cast<int>(std::strlen(name)));
        est_values(p);
      }
      break;
    case 43:
    case 53:
      // One block per category from index 1 on; index 0 is the reference and has no rows.
      for (int j = 1; j < K; j++) coef_block(qreg_catval[j], " I  ", " X  ");
      if (model_nz > 0) {
        block();
        for (int k = 0; k < model_nz; k++) {
          p++;
          const char* name = vt_name[qreg_zvar[static_cast<std::size_t>(k) * qreg_nw * q_nq]];
          msg_print("\n%3d   -  Z%-4d %s ", p, k + 1, name);
          prt_blanks(a - static_cast<int>(std::strlen(name)));
          est_values(p);
        }
      }
      break;
    case 54:
      // Every wave has its own coefficients, so the variable names are those of the wave. The
      // other models share one block over the waves and show the names of the first.
      for (int w = 0; w < qreg_nw; w++) {
        char tag[16];
        std::snprintf(tag, sizeof tag, " W%2d", w + 1);
        block();
        if (qreg_icpt) {
          p++;
          msg_print("\n%3d %3d %s   Intercept ", p, qreg_catval[1], tag);
          prt_blanks(a - 9);
          est_values(p);
        }
        for (int k = 0; k < model_nx; k++) {
          p++;
          const char* name = vt_name[qreg_xvar[static_cast<std::size_t>(k) * qreg_nw + w]];
          msg_print("\n%3d %3d %s   %s ", p, qreg_catval[1], tag, name);
          prt_blanks(a - static_cast<int>(std::strlen(name)));
          est_values(p);
        }
      }
      break;
    default: break;
  }
  if (qreg_mcode == 53 || qreg_mcode == 54) {
    // The matrix has a row per category in model 53 and a row per wave in model 54. The double
    // loop repeats the packing in sigma_build.
    const int n = qreg_mcode == 53 ? K : qreg_nw;
    block();
    for (int i = 2; i <= n; i++)
      for (int j = 1; j < i; j++) {
        p++;
        msg_print("\n%3d   -  S     Sigma%2d,%2d ", p, i, j);
        prt_blanks(a - 10);
        est_values(p);
      }
  }
  msg_print("\n\n");
}

// Standardized coefficients of models 41 and 51 with one wave.
void std_table() {
  const int a = std::max(9, par.v_namew);
  const int W = par.tfmt_w;
  const char* tf = par.tfmt_str.c_str();
  msg_print("\nStandardized coefficients.\n\n");
  msg_print("Idx Cat Term   Variable ");
  prt_blanks(a - 8);
  prt_blanks(W - 10);
  msg_print("     Coeff");
  prt_blanks(W - 5);
  msg_print("Exp(C)");
  prt_blanks(W - 8);
  msg_print("Exp(C*SD)");
  prt_blanks(W - 7);
  msg_print("Std.Dev.\n");
  prt_nchar('-', 4 * W + a + 19, 1);
  int p = 1;
  auto row = [&](const char* label, int pad, double sd) {
    msg_print("%3d %3d %s", p, qreg_catval[1], label);
    prt_blanks(pad);
    // The intercept is called with sd = 0, so its Exp(C*SD) column is exp(0) = 1.
    const double c = min_x[p];
    msg_print(tf, c);
    msg_print(tf, std::exp(c));
    msg_print(tf, std::exp(c * sd));
    msg_print(tf, sd);
    msg_print("\n");
    p++;
  };
  if (qreg_icpt) row(" I     Intercept ", a - 9, 0.0);
  for (int k = 0; k < model_nx; k++) {
    // Weighted moments over the observations used in the model. For the values 1, 2, 3 with weight
    // 1: s1 = 6, s2 = 14, mean 2, num = 14 - 12 = 2 and sd = sqrt(2 / 2) = 1.
    double sw = 0, s1 = 0, s2 = 0;
    for (int i = 0; i < dm_noc; i++) {
      if (!used(i, 0)) continue;
      const double wt = obs_weight(i), v = xval(k, 0, i);
      sw += wt;
      s1 += wt * v;
      s2 += wt * v * v;
    }
    double sd = 0;
    // The divisor sw - 1 must be positive, and rounding can make num slightly negative for a
    // constant variable; in both cases sd stays 0.
    if (sw > 1) {
      const double m = s1 / sw, num = s2 - sw * m * m;
      if (num > 0) sd = std::sqrt(num / (sw - 1));
    }
    const char* name = vt_name[qreg_xvar[static_cast<std::size_t>(k)]];
    std::string label = std::string(" X     ") + name + " ";
    row(label.c_str(), a - static_cast<int>(std::strlen(name)), sd);
  }
  msg_print("\n");
}

// Models 44 and 54 describe a whole case and not a single observation, so the data file has no
// probability columns for them. write_data tests this for the records and again for the
// description, which keeps the two in step.
bool has_prob() { return qreg_mcode != 44 && qreg_mcode != 54; }

// Category probabilities of an observation into p[0 ... K-1]; false when
// the probit integration fails.
bool obs_probs(int i, int w, double* p) {
  const int K = qreg_ncat;
  const double* x = min_x;
  switch (qreg_mcode) {
    case 41:
    case 51: {
      const double q = cdf_of(qreg_mcode == 51, block_eta(x, 1, w, i));
      p[1] = q;
      p[0] = 1.0 - q;
      return true;
    }
    case 42:
    case 52: {
      double eta = 0;
      // The coefficients start at parameter K, right after the K - 1 thresholds. The end
      // categories use the bounds 1 and 0, as in the likelihood.
      for (int k = 0; k < model_nx; k++) eta += xval(k, w, i) * x[K + k];
      for (int j = 0; j < K; j++) {
        const double lo = j == 0 ? 1.0 : cdf_of(qreg_mcode == 52, x[j] + eta);
        const double hi = j + 1 < K ? cdf_of(qreg_mcode == 52, x[j + 1] + eta) : 0.0;
        p[j] = lo - hi;
      }
      return true;
    }
    case 43: {
      double* eta = qreg_eta.data();
      mlogit_eta(x, w, i, eta, false);
      mlogit_prob(eta, p);
      return true;
    }
    case 53:
      // Each category needs its own integral. When one fails, its column gets -1 and the function
      // still returns true, so the record keeps its number of columns.
      for (int c = 0; c < K; c++) {
        double P = 0;
        if (qreg_mvpcase(i, w, c, x, &P) < 0) P = -1;
        p[c] = P;
      }
      return true;
    default: return false;
  }
}

int write_data() {
  std::FILE* fp = par.df_fp;
  const char* f = par.fmtstr.c_str();
  const int K = qreg_ncat;
  // A vector of its own, because obs_probs overwrites qreg_pvec, qreg_cmat and qreg_eta as work
  // space.
  BookedVec<double> pr;
  if (!pr.resize(static_cast<std::size_t>(K) + 1)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  int records = 0;
  // The file runs by case, then by wave, while the likelihoods of the observation models run by
  // wave first, so record numbers and gradient rows do not correspond with several waves.
  for (int i = 0; i < dm_noc; i++)
    for (int w = 0; w < qreg_nw; w++) {
      if (!used(i, w)) continue;
      // The columns written from here on must keep the order of the line() calls below, which
      // describe them by position.
      std::fprintf(fp, "%6d %2d ", i + 1, w + 1);
      std::fprintf(fp, f, dm_getval(qreg_yvar[w], i));
      for (int k = 0; k < model_nx; k++) std::fprintf(fp, f, xval(k, w, i));
      for (int k = 0; k < model_nz; k++)
        for (int q = 0; q < q_nq; q++) std::fprintf(fp, f, zval(k, w, q, i));
      if (cwt_var >= 0) std::fprintf(fp, f, obs_weight(i));
      if (has_prob() && obs_probs(i, w, pr.data())) {
        const int c = obs_cat(i, w);
        // The first probability column repeats that of the observed category; the K category
        // columns follow.
        std::fprintf(fp, f, c >= 0 ? pr[c] : -1.0);
        for (int j = 0; j < K; j++) std::fprintf(fp, f, pr[j]);
      }
      std::fputc('\n', fp);
      records++;
    }
  // The data file is closed before the success message, so a failed close is an error of the
  // command and no description is written.
  if (nv_fileclose(&par.df_fp, par.df_name) != 0) return -1;
  msg_print("Data (%d records) written to: %s\n", records, par.df_name);
  if (par.dnuq && par.dnuq_fp) {
    std::FILE* d = par.dnuq_fp;
    const int L = vt_namew;
    const int fw = par.fmtw, fd = par.fmtp;
    // Column number of the next variable in the data file; line() advances it once per description
    // line.
    int col = 1;
    // ok collects the result of every write. After a failure the later writes are skipped, and
    // reg_descclose receives the outcome.
    bool ok = std::fprintf(d, "# data written by qreg command.\nnvar(\n  dfile = %s,\n  noc = %d,\n",
                           par.df_name, records) >= 0;
    auto line = [&](const char* name, const char* fmt) {
      ok = ok && std::fprintf(d, "  %-*s", L, name) >= 0;
      if (fmt) ok = ok && std::fprintf(d, " [%s] = c%-2d,\n", fmt, col++) >= 0;
      else ok = ok && std::fprintf(d, " [%d.%d] = c%-2d,\n", fw, fd, col++) >= 0;
    };
    line("CaseID", "6.0");
    line("Wave", "2.0");
    line(vt_name[qreg_yvar[0]], nullptr);
    for (int k = 0; k < model_nx; k++) line(vt_name[qreg_xvar[static_cast<std::size_t>(k) * qreg_nw]], nullptr);
    for (int k = 0; k < model_nz; k++)
      for (int q = 0; q < q_nq; q++) line(vt_name[qreg_zvar[static_cast<std::size_t>(k) * qreg_nw * q_nq + q]], nullptr);
    if (cwt_var >= 0) line(vt_name[cwt_var], nullptr);
    if (has_prob()) {
      line("PROB", nullptr);
      for (int j = 0; j < K; j++) {
        char nm[16];
        std::snprintf(nm, sizeof nm, "PROB%d", j);
        line(nm, nullptr);
      }
    }
    ok = ok && std::fputs(");\n", d) != EOF;
    if (reg_descclose(ok) != 0) return -1;
  }
  return 0;
}

void corr_write() {
  const int n = qreg_mcode == 53 ? qreg_ncat : qreg_nw;
  // The same offsets as in qreg_mvpcase and qreg_sbpcase; a change in the parameter layout has to
  // be made in all three.
  const int base = qreg_mcode == 53 ? (qreg_ncat - 1) * qreg_npx + model_nz : qreg_nw * qreg_npx;
  sigma_build(min_x, base, n);
  const double* S = q_sig.data();
  for (int i = 1; i <= n; i++)
    if (!(S[(i - 1) * n + i] > 0)) {
      msg_print("Warning: estimated correlation matrix not positive definite.\n");
      return;
    }
  // Dividing by the roots of the variances turns Sigma into correlations. It changes nothing for
  // opt 1 and 2, where the diagonal is 1, but matters for opt 3.
  for (int i = 1; i <= n; i++) {
    std::fprintf(par.ppar_fp, "# ");
    for (int j = 1; j <= n; j++)
      std::fprintf(par.ppar_fp, par.tfmt_str.c_str(),
                   S[(i - 1) * n + j] / std::sqrt(S[(i - 1) * n + i] * S[(j - 1) * n + j]));
    std::fputc('\n', par.ppar_fp);
  }
  std::fflush(par.ppar_fp);
  msg_print("Estimated correlation matrix written to: %s\n", par.ppar_name);
}

int run() {
  const int m = par.m;
  if (m < 1 || m > 8) {
    msg_print("%d -- not defined.\n", m);
    return -1;
  }
  q_nq = par.nq;
  if ((m == 5 || m == 6) && q_nq < 1) {
    msg_print("Error: multinomial logit and probit models needs nq parameter.\n");
    return -1;
  }
  if ((m == 7 || m == 8) && qreg_nw < 2) {
    msg_print("Error: this model needs at least two waves.\n");
    return -1;
  }
  // Tested before the data are read; cat_table later gives the real number of categories, which is
  // checked again below.
  if (m == 6 && q_nq > 20) {
    msg_print("Error: max number of categories is %d.\n", 20);
    return -1;
  }
  if (m == 8 && qreg_nw > 20) {
    msg_print("Error: max number of waves is %d.\n", 20);
    return -1;
  }
  if (wave_check(1) <= 0) return -1;
  msg_print("Model: %s\n", kModelName[m]);
  qreg_mcode = kModelCode[m];
  // The ordinal thresholds take the place of the intercept, and in the conditional logit a
  // constant adds the same amount to each subset of equal size and cancels. This must stand before
  // the test of par.ni below.
  if (m == 3 || m == 4 || m == 7) par.ni = 1;
  msg_print("\n");
  wave_table(1);
  // Z variables belong to the multinomial models only.
  if (!(m == 5 || m == 6) && par.v_lagn > 0) {
    msg_print("Error: z variables only with m=5 or m=6.\n");
    return -1;
  }
  const int nw = qreg_nw;
  if (par.ni == 1) {
    msg_print("Model without intercept.\n");
    qreg_icpt = 0;
    qreg_npx = model_nx;
  } else {
    qreg_icpt = 1;
    qreg_npx = model_nx + 1;
    if (model_nx == 0 && model_nz == 0) msg_print("Model without independent variables.\n");
  }
  if (qreg_npx + model_nz == 0) {
    msg_print("Error: no model parameters.\n");
    return -1;
  }
  // The variables of each wave.
  const int per = par.v_n / nw;
  if (!qreg_yvar.resize(static_cast<std::size_t>(nw)) ||
      !qreg_xvar.resize(static_cast<std::size_t>(std::max(1, model_nx)) * nw) ||
      !qreg_zvar.resize(static_cast<std::size_t>(std::max(1, model_nz * nw * std::max(1, q_nq)))) ||
      !qreg_valid.resize(static_cast<std::size_t>(dm_noc) * nw) || !qreg_nvalid.resize(static_cast<std::size_t>(dm_noc))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  (void)per;
  // The variable list starts with the dependent variable of each wave, followed by one group of nw
  // variables per covariate. For two waves and the list y1 y2 a1 a2 b1 b2, covariate 1 in wave 0
  // is element 2 + 1 * 2 + 0 = 4, which is b1.
  for (int w = 0; w < nw; w++) qreg_yvar[w] = par.v[w];
  for (int k = 0; k < model_nx; k++)
    for (int w = 0; w < nw; w++) qreg_xvar[static_cast<std::size_t>(k) * nw + w] = par.v[nw + k * nw + w];
  for (int k = 0; k < model_nz; k++)
    for (int w = 0; w < nw; w++)
      for (int q = 0; q < q_nq; q++)
        qreg_zvar[(static_cast<std::size_t>(k) * nw + w) * q_nq + q] =
            par.v_lag[static_cast<std::size_t>(k) * nw * q_nq + w * q_nq + q];
  // Availability.
  msg_print("Checking available data (pmin=%d)\n", par.pmin);
  qreg_ncase = 0;
  int nobs = 0;
  // A negative dependent value counts as missing. A case needs at least pmin valid waves; below
  // that, its count is set to 0, which takes the whole case out, its valid waves included.
  for (int i = 0; i < dm_noc; i++) {
    int cnt = 0;
    for (int w = 0; w < nw; w++) {
      const bool ok = dm_getval(qreg_yvar[w], i) >= 0;
      qreg_valid[static_cast<std::size_t>(i) * nw + w] = ok ? 1 : 0;
      if (ok) cnt++;
    }
    if (cnt >= par.pmin) {
      qreg_nvalid[i] = cnt;
      qreg_ncase++;
      nobs += cnt;
    } else {
      qreg_nvalid[i] = 0;
      qreg_partial = 1;
    }
  }
  msg_print("Number of cases with valid data: %d\n", qreg_ncase);
  if (nw > 1) msg_print("Number of valid observations: %d\n", nobs);
  if (qreg_ncase < 2) {
    msg_print("Error: insufficient number of cases.\n");
    return -1;
  }
  msg_print("\n");
  if (cat_table() != 0) return -1;
  const int K = qreg_ncat;
  // The z list supplies one variable per category, so nq must equal the number of categories in
  // the data; otherwise zval would pair variables with the wrong category.
  if (model_nz > 0 && K != q_nq) {
    msg_print("Error: nq=%d inconsistent with data.\n", q_nq);
    return -1;
  }
  if (cwt_var >= 0) {
    wgt_print();
    msg_print("\n");
  }
  const int mc = qreg_mcode;
  if ((mc == 41 || mc == 44 || mc == 51 || mc == 54) && K != 2) {
    msg_print("Error: model requires two categories in dependent variable.\n");
    return -1;
  }
  if ((mc == 42 || mc == 52) && K < 3) {
    msg_print("Error: model requires three or more categories in dependent variable.\n");
    return -1;
  }
  // The likelihoods of these two models add up the function value only and supply no derivatives,
  // so an algorithm other than 7 or 8 is replaced by 8.
  if (mc == 53 || mc == 54) {
    par.dopt = 0;
    if (min_settings.mina != 7 && min_settings.mina != 8) min_settings.mina = 8;
  }
  // The counts must agree with the parameter layout in the likelihoods. With K = 3, intercept, one
  // covariate and no z, model 53 has 2 * 2 + 0 + 3 = 7 parameters; model 54 with two waves has 2 *
  // 2 + 1 = 5.
  switch (mc) {
    case 41:
    case 51: min_npar = qreg_npx; break;
    case 44: min_npar = model_nx; break;
    case 42:
    case 52: min_npar = model_nx + K - 1; break;
    case 43: min_npar = (K - 1) * qreg_npx + model_nz; break;
    case 53: min_npar = (K - 1) * qreg_npx + model_nz + K * (K - 1) / 2; break;
    default: min_npar = nw * qreg_npx + nw * (nw - 1) / 2; break;
  }
  if (mc == 53 && K > 20) {
    msg_print("Error: max number of categories is %d.\n", 20);
    return -1;
  }
  min_adjust();
  if (min_setup(1, 0, 0) != 0) return -1;
  // Set only after min_setup has succeeded; it tells qreg that the vectors have to be freed.
  q_setup = true;
  if (mc == 53 || mc == 54) {
    // nhp is brought into the range 2 to 20, and 11 becomes 10. eps is shown from 12 on.
    q_nhp = par.nhp < 2 ? 2 : (par.nhp > 20 ? 20 : (par.nhp == 11 ? 10 : par.nhp));
    q_opt = par.opt >= 1 && par.opt <= 3 ? par.opt : 1;
    q_eps = par.eps;
    msg_print("Control of integration (nhp): %d", q_nhp);
    if (q_nhp >= 12) msg_print(" [eps=%lg]", q_eps);
    msg_print("\nType of parameterization: %d\n", q_opt);
  }
  if (min_start(min_npar, min_x, 0, nullptr, nullptr) != 0) return -1;
  if (!ml_startgiven) {
    for (int j = 1; j <= min_npar; j++) min_x[j] = 0;
    // Equal thresholds would give the middle categories probability 0, so the ordinal models
    // cannot start from zeros.
    if (mc == 42 || mc == 52) {
      double n = 0;
      for (int c = 0; c < K; c++) n += qreg_catw[c];
      for (int j = 1; j < K; j++) {
        double cj = 0;
        for (int c = 0; c < j; c++) cj += qreg_catw[c];
        // The log odds of being in category j or above. For weights 50, 30, 20 the starts are
        // log(50/50) = 0 and log(20/80) = -1.386, which reproduce the observed shares in the logit
        // model and are decreasing as required. The probit model starts from the same values. The
        // test avoids a log of 0 or a division by 0.
        if (cj > 0 && cj < n) min_x[j] = std::log((n - cj) / cj);
      }
    }
  }
  prot_header(2, mc, 0);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Likelihoods.

void qreg_lnorm(double x, double* logp, double* lambda) {
  // Phi(x) is still representable here. Further down it underflows: at x = -40 the density
  // contains exp(-800), which is 0 in double precision, so the log would be minus infinity and
  // lambda 0 / 0.
  if (x > -35) {
    const double P = 0.5 * std::erfc(-x / M_SQRT2);
    // Near 1 the log comes from the small upper tail.
    *logp = x > 0 ? std::log1p(-0.5 * std::erfc(x / M_SQRT2)) : std::log(P);
    *lambda = std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI) / P;
    return;
  }
  // Far in the lower tail: Phi(x) = phi(x)/t (1 - 1/t^2 + 3/t^4 - 15/t^6 ...).
  const double t = -x, t2 = t * t;
  // At t = 35 the first correction is 1/1225, about 0.0008, and the next term left out, 105/t^8,
  // is below 1e-10. The density cancels in lambda = phi/Phi, which leaves t / s, a little above t.
  const double s = 1.0 - 1.0 / t2 + 3.0 / (t2 * t2) - 15.0 / (t2 * t2 * t2);
  *logp = -0.5 * t2 - std::log(t) - 0.5 * std::log(2.0 * M_PI) + std::log(s);
  *lambda = t / s;
}

int qreg_blogit() { return binary(0); }
int qreg_bprobit() { return binary(1); }
int qreg_ologit() { return ordinal(0); }
int qreg_oprobit() { return ordinal(1); }

int qreg_mlogit() {
  obj_case = 0;
  const double* x = obj_x;
  const int K = qreg_ncat, n = min_npar;
  double* eta = qreg_eta.data();
  double* p = qreg_cmat.data();
  const bool derivs = obj_grad || obj_sec;
  for (int w = 0; w < qreg_nw; w++)
    for (int i = 0; i < dm_noc; i++) {
      if (!used(i, w)) continue;
      const int c = obs_cat(i, w);
      const double wt = obs_weight(i);
      // The predictors are always evaluated: under constraints the first
      // point is not 0.
      mlogit_eta(x, w, i, eta, derivs);
      mlogit_prob(eta, p);
      // The floor keeps the log finite when the probability of the observed category underflows;
      // such an observation contributes about -690.8 times its weight.
      const double ll = std::log(std::max(p[c], 1e-300));
      if (derivs) {
        const double* A = q_a.data();
        // The chain rule over the K - 1 predictors: the derivative by eta_j is 1 - p_j for the
        // observed category and -p_j for the others. For c = 0 only the -p_j terms remain.
        for (int k = 1; k <= n; k++) {
          double g = 0, s = 0;
          for (int j = 1; j < K; j++) {
            const double a = A[static_cast<std::size_t>(k) * (K - 1) + j - 1];
            g += a * ((c == j ? 1.0 : 0.0) - p[j]);
            s += a * p[j];
          }
          q_g[k] = g;
          // Keeps the probability-weighted mean of the derivatives, so that the second derivatives
          // below can be formed as minus their covariance, -(E[a a'] - E[a] E[a]').
          q_cx[k] = s;
        }
        if (obj_sec && !ml_opg)
          for (int k = 1; k <= n; k++)
            for (int m = 1; m <= k; m++) {
              double v = 0;
              for (int j = 1; j < K; j++)
                v += A[static_cast<std::size_t>(k) * (K - 1) + j - 1] * A[static_cast<std::size_t>(m) * (K - 1) + j - 1] * p[j];
              hel(k, m) = -v + q_cx[k] * q_cx[m];
            }
      }
      add_obs(wt, ll, 1, i);
    }
  return finish();
}

int qreg_nextsub(int n, int k, int* a, int first) {
  // Steps through the k-subsets of 1 ... n in lexicographic order, in place. For n = 4 and k = 2:
  // 12, 13, 14, 23, 24, 34, then the return value 1 ends the sequence. The caller must start with
  // first = 1 and leave the array alone between calls.
  if (first) {
    for (int j = 1; j <= k; j++) a[j] = j;
    return 0;
  }
  // Finds the rightmost element that can still grow; position j may reach n - k + j at most. From
  // 1 4 with n = 4, position 2 is at its limit, so position 1 moves to 2 and the rest restarts at
  // 3.
  int j = k;
  while (j >= 1 && a[j] == n - k + j) j--;
  if (j < 1) return 1;
  a[j]++;
  for (int l = j + 1; l <= k; l++) a[l] = a[l - 1] + 1;
  return 0;
}

int qreg_clogit() {
  obj_case = 0;
  qreg_ncases = 0;
  const double* x = obj_x;
  const int nx = model_nx, nw = qreg_nw, n = min_npar;
  double* eta = qreg_eta.data();
  int* alts = qreg_alts.data();
  int* sub = qreg_subset.data();
  double* E1 = qreg_pvec.data();  // first moments 1 ... n
  double* cx = q_cx.data();       // covariate sums of a subset
  const bool derivs = obj_grad || obj_sec;
  for (int i = 0; i < dm_noc; i++) {
    if (qreg_partial && qreg_nvalid[i] == 0) continue;
    // na counts the usable waves of the case, r those with category 1, and T is the sum of their
    // predictors. alts maps the position among the usable waves back to the wave.
    int na = 0, r = 0;
    double T = 0;
    for (int w = 0; w < nw; w++) {
      if (qreg_partial && !qreg_valid[static_cast<std::size_t>(i) * nw + w]) continue;
      alts[++na] = w;
      double e = 0;
      for (int k = 0; k < nx; k++) e += xval(k, w, i) * x[k + 1];
      eta[na] = e;
      if (obs_cat(i, w) == 1) {
        r++;
        T += e;
      }
    }
    // With r = 0 or r = na only one subset is possible, so the conditional probability is 1 and
    // the case tells nothing about the coefficients.
    if (!(r > 0 && r < na)) continue;
    qreg_ncases++;
    // The largest subset sum bounds the exponents.
    double top = 0;
    {
      double e[64];
      const int m = std::min(na, 64);
      for (int a = 1; a <= m; a++) e[a - 1] = eta[a];
      std::sort(e, e + m, [](double u, double v) { return u > v; });
      for (int a = 0; a < r && a < m; a++) top += e[a];
    }
    // D sums exp(s - top) over the subsets of r out of na waves. For two waves with eta 1 and 0
    // and the first one chosen: top = 1, D = 1 + 0.368, ll = 1 - (1 + 0.313) = -0.313, a binary
    // logit of the difference.
    double D = 0;
    if (derivs) {
      for (int k = 1; k <= n; k++) E1[k] = 0;
      if (obj_sec)
        for (std::size_t q = 1; q <= static_cast<std::size_t>(n) * (n + 1) / 2; q++) q_h[q] = 0;
    }
    // The number of subsets is na over r and grows fast: 20 waves with 10 successes give 184756
    // terms for one case, and each evaluation goes through them again.
    qreg_nextsub(na, r, sub, 1);
    do {
      double s = 0;
      for (int j = 1; j <= r; j++) s += eta[sub[j]];
      const double e = std::exp(s - top);
      D += e;
      if (derivs) {
        for (int k = 1; k <= n; k++) {
          double v = 0;
          for (int j = 1; j <= r; j++) v += xval(k - 1, alts[sub[j]], i);
          cx[k] = v;
          // First moments of the covariate sums are collected here and second moments in q_h, both
          // unscaled; the division by D follows after the last subset.
          E1[k] += e * v;
        }
        if (obj_sec)
          for (int k = 1; k <= n; k++)
            for (int m = 1; m <= k; m++) hel(k, m) += e * cx[k] * cx[m];
      }
    } while (qreg_nextsub(na, r, sub, 0) == 0);
    const double ll = T - (top + std::log(D));
    if (derivs) {
      for (int k = 1; k <= n; k++) {
        double ch = 0;
        for (int a = 1; a <= na; a++)
          if (obs_cat(i, alts[a]) == 1) ch += xval(k - 1, alts[a], i);
        E1[k] /= D;
        // Observed covariate sum minus its expectation over the subsets.
        q_g[k] = ch - E1[k];
      }
      // E1 has been divided by D in the loop above, which must be finished first; q_h still holds
      // raw sums. The result is minus the covariance of the subset sums.
      if (obj_sec && !ml_opg)
        for (int k = 1; k <= n; k++)
          for (int m = 1; m <= k; m++) hel(k, m) = E1[k] * E1[m] - hel(k, m) / D;
    }
    add_obs(obs_weight(i), ll, 1, i);
  }
  return finish();
}

int qreg_mvprobit() {
  obj_case = 0;
  const double* x = obj_x;
  for (int w = 0; w < qreg_nw; w++)
    for (int i = 0; i < dm_noc; i++) {
      if (!used(i, w)) continue;
      double P = 0;
      const int r = qreg_mvpcase(i, w, -1, x, &P);
      // A failed integral ends the evaluation at once with 1, so obj_value then holds a partial
      // sum. qreg_first is cleared here because finish is not reached.
      if (r < 0) {
        numprob[9]++;
        qreg_first = 0;
        return 1;
      }
      // Reduced accuracy is counted, but the value is used.
      if (r == 1) numprob[10]++;
      obj_value += obs_weight(i) * std::log(std::max(P, 1e-300));
      obj_case++;
    }
  return finish();
}

int qreg_sbprobit() {
  obj_case = 0;
  const double* x = obj_x;
  const int nw = qreg_nw;
  double* u = q_lim.data();
  double* s = qreg_pvec.data();
  // The probability belongs to the whole case, so one integral over the waves gives one term with
  // one weight, while obj_case counts the observations.
  for (int i = 0; i < dm_noc; i++) {
    if (qreg_partial && qreg_nvalid[i] == 0) continue;
    for (int j = 0; j < nw; j++) {
      if (used(i, j)) {
        double mu = block_eta(x, j * qreg_npx + 1, j, i);
        s[j + 1] = 1.0;
        // For outcome 0 the event is an error above -mu, which equals the negated error below -mu;
        // the limit and the sign must be flipped together.
        if (obs_cat(i, j) == 0) {
          mu = -mu;
          s[j + 1] = -1.0;
        }
        u[j + 1] = mu;
        obj_case++;
      } else {
        // A missing wave gets a limit so high that Phi(12) is 1 in double precision, which takes
        // it out of the joint probability while the dimension stays nw.
        u[j + 1] = 12.0;
        s[j + 1] = 1.0;
      }
    }
    double P = 0;
    // Limits and signs are filled anew for each case because the integration rescales q_lim in
    // place.
    const int r = qreg_sbpcase(x, &P);
    if (r < 0) {
      numprob[9]++;
      qreg_first = 0;
      return 1;
    }
    if (r == 1) numprob[10]++;
    obj_value += obs_weight(i) * std::log(std::max(P, 1e-300));
  }
  return finish();
}

// ---------------------------------------------------------------------------
// The command.

int qreg() {
  const int go = reg_begin("Quantal response models.", 4, nullptr);
  if (go <= 0) return go;
  // Skips the four letters of the command name. The parenthesised parameter list is copied before
  // parsing, since con_check wants its text later.
  const char* args = cmdbuf + 4;
  std::string plist;
  if (*args == '(') plist.assign(args, static_cast<std::size_t>(skip_group(args) - args));
  min_defaults();
  qreg_partial = 0;
  qreg_ncat = 0;
  q_setup = false;
  // Stays -1 until the last step has succeeded; each break below leads to the common clean-up with
  // this value.
  int result = -1;
  if (par_parse(args, RHS_VLIST, 1) == 0) {
    if (!par.fmtset) pf_default(10, 4);
    if (!par.maxcat_set) par.maxcat = 100;
    // Fewer than one wave is a cross-section, as wave_check counts it.
    qreg_nw = par.nw > 0 ? par.nw : 1;
    msg_print("\n");
    do {
      if (run() != 0) break;
      const int n = min_npar, K = qreg_ncat;
      if (par.con_n > 0) {
        msg_print("\n");
        if (con_check(plist.c_str()) != 0) break;
      }
      // Compared with the number of free parameters, which is known only after the constraints
      // have been read.
      if (qreg_ncase < min_nfree) {
        msg_print("Error: insufficient number of cases for %d parameters.\n", min_nfree);
        break;
      }
      // The matrices serve categories in some models and waves in others, so they are sized by the
      // larger. These vectors can be allocated only after run has set K and the number of
      // parameters.
      const int m = std::max(K, qreg_nw);
      const std::size_t nh = static_cast<std::size_t>(n) * (n + 1) / 2 + 1;
      if (!qreg_pvec.resize(static_cast<std::size_t>(std::max(m, n)) + 2) ||
          !qreg_cmat.resize(static_cast<std::size_t>(m) * m + 2) ||
          !qreg_eta.resize(static_cast<std::size_t>(m) + 2) || !qreg_subset.resize(static_cast<std::size_t>(m) + 2) ||
          !qreg_alts.resize(static_cast<std::size_t>(m) + 2) || !q_g.resize(static_cast<std::size_t>(n) + 1) ||
          !q_h.resize(nh) || !q_a.resize(static_cast<std::size_t>(n + 1) * std::max(1, K - 1)) ||
          !q_sig.resize(static_cast<std::size_t>(m) * m + 2) || !q_lim.resize(static_cast<std::size_t>(m) + 2) ||
          !q_r.resize(static_cast<std::size_t>(m) * m + 2) || !q_cx.resize(static_cast<std::size_t>(n) + 2)) {
        err_report(ERR_NOMEM, 1);
        break;
      }
      // Must be set after the allocation and directly before the minimiser, which starts calling
      // the likelihood.
      qreg_first = 1;
      if (min_run(qreg_mcode, 0) != 0) break;
      min_convreport(0);
      if (qreg_mcode == 44) msg_print("Number of cases used for likelihood: %d\n\n", qreg_ncases);
      est_table();
      if (min_status >= 0) min_fvalreport(0);
      // A failure here makes the command fail although the estimates have been printed already.
      if (par.df && par.df_fp && write_data() != 0) break;
      for (int r = 0; r < par.res_n; r++)
        if (par.res[r] == 1 && qreg_nw == 1 && (qreg_mcode == 41 || qreg_mcode == 51)) std_table();
      if ((qreg_mcode == 53 || qreg_mcode == 54) && par.ppar && par.ppar_fp) corr_write();
      result = 0;
    } while (false);
  }
  // Reached from success and from each failure after reg_begin. min_setup is undone only if run
  // got that far, and the tables are released in either case.
  qreg_first = 0;
  con_free();
  if (q_setup) min_setup(0, 0, 0);
  q_setup = false;
  free_state();
  cmd_reset();
  return result;
}
