// Loglinear model estimation: the Poisson fit of log m_i = log s_i + mu +
// x_i' beta by Newton (Fisher scoring) iterations on the centred design
// matrix, the L D L' factorisation that drops aliased columns, and the
// goodness-of-fit statistics, constant and adjusted residuals.
//
// The design matrix is effect coded and mostly zero, so every pass over the
// cells reads its sparse rows: the cross products are accumulated from the
// nonzeros of each row and centred afterwards.
#include <cblas.h>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>
#include "core/mach.h"
#include "expr/specfn.h"
#include "stats/loglin.h"

namespace {

// Without scale values no cell is a structural zero. The negated comparison also counts a scale
// that is not a number as one.
bool structural_zero(int i) {
  return ll_tab.has_scale && !(ll_tab.ll_scale[static_cast<std::size_t>(i)] > mach_sqrteps);
}

double scale_of(int i) {
  return ll_tab.has_scale ? ll_tab.ll_scale[static_cast<std::size_t>(i)] : 1.0;
}

// Sparse rows of the p columns of ll_dm.
bool sparse_rows(int p) {
  LoglinModel& m = ll_mod;
  const int nc = ll_tab.ll_ncells;
  std::int64_t nnz = 0;
  for (std::int64_t k = 1; k <= static_cast<std::int64_t>(nc) * p; k++)
    if (m.ll_dm[static_cast<std::size_t>(k)] != 0) nnz++;
  if (!m.rowptr.resize(static_cast<std::size_t>(nc) + 1) ||
      !m.col.resize(static_cast<std::size_t>(nnz)) || !m.val.resize(static_cast<std::size_t>(nnz)))
    return false;
  std::int64_t at = 0;
  for (int i = 1; i <= nc; i++) {
    m.rowptr[static_cast<std::size_t>(i - 1)] = at;
    const std::int16_t* row = m.ll_dm.data() + static_cast<std::int64_t>(i - 1) * p + 1;
    // Columns are stored in ascending order, which loglin_newton needs to fill just the lower
    // triangle of its cross products.
    for (int b = 0; b < p; b++)
      if (row[b] != 0) {
        m.col[static_cast<std::size_t>(at)] = b;
        m.val[static_cast<std::size_t>(at)] = row[b];
        at++;
      }
  }
  m.rowptr[static_cast<std::size_t>(nc)] = at;
  return true;
}

}  // namespace

// Reads only the lower triangle of a and overwrites it with L below the diagonal and D on it; the
// unit diagonal of L is implied. Returns the number of columns kept.
int ll_ldl(double* a, int p) {
  // t[k] = L_ik D_k of the current row i, so that every inner product
  // runs over two contiguous rows.
  std::vector<double> t(static_cast<std::size_t>(p) + 1, 0.0);
  int rank = 0;
  for (int i = 0; i < p; i++) {
    double* ri = a + static_cast<std::int64_t>(i) * p;
    const double d0 = ri[i];
    double di = d0;
    for (int j = 0; j < i; j++) {
      const double* rj = a + static_cast<std::int64_t>(j) * p;
      const double dj = rj[j];
      // Column j was dropped earlier. Zeros here avoid the division by its pivot and take it out
      // of the later inner products.
      if (dj == 0) {
        ri[j] = 0;
        t[static_cast<std::size_t>(j)] = 0;
        continue;
      }
      const double v = ri[j] - cblas_ddot(j, t.data(), 1, rj, 1);
      t[static_cast<std::size_t>(j)] = v;
      const double l = v / dj;
      ri[j] = l;
      di -= l * v;
    }
    // What earlier columns leave of the diagonal is compared with its original size: from d0 = 10,
    // a remainder of 0.001 or less marks the column as aliased. The negated tests also drop a
    // value that is not a number.
    if (!(di > 1e-4 * d0) || !(d0 > 0)) {
      for (int j = 0; j <= i; j++) ri[j] = 0;
    } else {
      ri[i] = di;
      rank++;
    }
  }
  return rank;
}

// Solves in place with the factor from ll_ldl: forward through L, division by D, backward through
// L'. The upper triangle is not read.
void ll_ldlsolve(const double* a, int p, double* x, double tol) {
  for (int i = 0; i < p; i++) {
    const double* ri = a + static_cast<std::int64_t>(i) * p;
    double s = x[i];
    for (int j = 0; j < i; j++) s -= ri[j] * x[j];
    x[i] = s;
  }
  for (int i = 0; i < p; i++) {
    const double d = a[static_cast<std::int64_t>(i) * p + i];
    // An aliased column gets 0. Its entries in L are 0 too, so the backward pass leaves that 0
    // alone and the coefficient never moves.
    x[i] = d > tol ? x[i] / d : 0.0;
  }
  for (int i = p - 1; i >= 0; i--) {
    double s = x[i];
    for (int j = i + 1; j < p; j++) s -= a[static_cast<std::int64_t>(j) * p + i] * x[j];
    x[i] = s;
  }
}

// Replaces the factor in a by the full symmetric generalised inverse, with zero rows and columns
// for dropped pivots. w is scratch space of p by p elements.
void ll_ldlinv(double* a, int p, double tol, double* w) {
  const std::int64_t P = p;
  // w = L^-1 (unit lower triangular), row i = e_i - sum over k < i of
  // L_ik times row k.
  for (std::int64_t i = 0; i < P; i++) {
    double* wi = w + i * P;
    for (std::int64_t j = 0; j < P; j++) wi[j] = 0;
    wi[i] = 1;
    for (std::int64_t k = 0; k < i; k++) {
      const double l = a[i * P + k];
      if (l == 0) continue;
      cblas_daxpy(static_cast<int>(k + 1), -l, w + k * P, 1, wi, 1);
    }
  }
  // V = W' D^+ W, accumulated row of W by row of W (lower triangle).
  std::vector<double> dinv(static_cast<std::size_t>(P));
  for (std::int64_t k = 0; k < P; k++) {
    const double d = a[k * P + k];
    dinv[static_cast<std::size_t>(k)] = d > tol ? 1.0 / d : 0.0;
  }
  // a may be cleared only now, after L has gone into w and D into dinv.
  for (std::int64_t k = 0; k < P * P; k++) a[k] = 0;
  for (std::int64_t k = 0; k < P; k++) {
    const double d = dinv[static_cast<std::size_t>(k)];
    if (d == 0) continue;
    const double* wk = w + k * P;
    for (std::int64_t x = 0; x <= k; x++) {
      const double c = d * wk[x];
      if (c == 0) continue;
      cblas_daxpy(static_cast<int>(x + 1), c, wk, 1, a + x * P, 1);
    }
  }
  // The upper half is filled in because ll_stats reads whole rows of the matrix.
  for (std::int64_t x = 0; x < P; x++)
    for (std::int64_t y = x + 1; y < P; y++) a[x * P + y] = a[y * P + x];
}

// Needs the sparse rows from ll_prepare. Returns the number of the iteration that found
// convergence, or mxit + 1 without it; either way the inverse is in ll_cov and the rank has been
// taken off ll_df.
int loglin_newton(int p, int mxit, double tol) {
  LoglinTable& t = ll_tab;
  LoglinModel& m = ll_mod;
  const int nc = t.ll_ncells;
  double* fit = m.ll_fit.data();
  double* eta = m.ll_eta.data();
  double* beta = m.ll_coef.data() + 1;
  double* xbar = m.ll_xbar.data();
  double* rhs = m.ll_rhs.data();
  double* C = m.ll_cov.data();
  const std::int64_t* rp = m.rowptr.data();
  const int* col = m.col.data();
  const std::int16_t* val = m.val.data();

  // One degree of freedom goes to the constant, and one more to each structural zero below.
  m.ll_df = nc - 1;
  for (int i = 1; i <= nc; i++) {
    // Adding 0.5 keeps the logarithm finite for an empty cell.
    fit[i] = t.ll_count[static_cast<std::size_t>(i)] + 0.5;
    eta[i] = sf_log(fit[i]);
    if (t.has_scale) {
      if (!structural_zero(i)) {
        eta[i] -= sf_log(t.ll_scale[static_cast<std::size_t>(i)]);
      } else {
        fit[i] = 0;
        m.ll_df--;
      }
    }
  }
  double S = 0, E = 0;
  for (int i = 1; i <= nc; i++) {
    S += fit[i];
    E += fit[i] * eta[i];
  }
  // Subtracting the weighted mean replaces a constant in the model. Fits 1 and 3 with eta 0 and 2
  // have mean 1.5, giving -1.5 and 0.5, whose weighted sum is 0.
  if (S > tol)
    for (int i = 1; i <= nc; i++) eta[i] -= E / S;
  for (int b = 0; b < p; b++) {
    beta[b] = 0;
    rhs[b] = 0;
  }
  // As beta starts at 0, this first right-hand side yields the coefficients themselves by weighted
  // least squares; later ones yield corrections to add.
  for (int i = 1; i <= nc; i++)
    for (std::int64_t q = rp[i - 1]; q < rp[i]; q++) rhs[col[q]] += fit[i] * eta[i] * val[q];
  double change = DBL_MAX;
  int rank = 0;
  for (int k = 1; k <= mxit; k++) {
    S = 0;
    for (int b = 0; b < p; b++) xbar[b] = 0;
    for (int i = 1; i <= nc; i++) {
      S += fit[i];
      for (std::int64_t q = rp[i - 1]; q < rp[i]; q++) xbar[col[q]] += val[q] * fit[i];
    }
    for (int b = 0; b < p; b++) xbar[b] = S > tol ? xbar[b] / S : 0.0;
    // Weighted cross products, lower triangle, then centred.
    std::memset(C, 0, sizeof(double) * static_cast<std::size_t>(p) * static_cast<std::size_t>(p));
    for (int i = 1; i <= nc; i++) {
      const double w = fit[i];
      if (w == 0) continue;
      for (std::int64_t q = rp[i - 1]; q < rp[i]; q++) {
        const double wv = w * val[q];
        double* row = C + static_cast<std::int64_t>(col[q]) * p;
        for (std::int64_t r = rp[i - 1]; r <= q; r++) row[col[r]] += wv * val[r];
      }
    }
    for (int b = 0; b < p; b++)
      for (int a = 0; a <= b; a++) C[static_cast<std::int64_t>(b) * p + a] -= S * xbar[b] * xbar[a];
    // The factorisation comes before the convergence test, so that on return rank and inverse
    // belong to the final fitted values.
    rank = ll_ldl(C, p);
    if (change < tol) {
      ll_ldlinv(C, p, tol, m.work.data());
      m.ll_df -= rank;
      return k;
    }
    ll_ldlsolve(C, p, rhs, tol);
    for (int b = 0; b < p; b++) beta[b] += rhs[b];
    // In the first iteration eta still holds starting values taken from the counts, so changes are
    // measured from the second on and the third is the earliest that can return.
    if (k > 1) change = 0;
    for (int i = 1; i <= nc; i++) {
      double e = 0;
      for (std::int64_t q = rp[i - 1]; q < rp[i]; q++) e += val[q] * beta[col[q]];
      if (k > 1 && std::fabs(e - eta[i]) > change) change = std::fabs(e - eta[i]);
      eta[i] = e;
      fit[i] = structural_zero(i) ? 0.0 : sf_exp(e) * scale_of(i);
    }
    double N = 0, M = 0;
    for (int i = 1; i <= nc; i++)
      if (!structural_zero(i)) {
        N += t.ll_count[static_cast<std::size_t>(i)];
        M += fit[i];
      }
    // Scaling the fitted total to the observed one does the work of the constant, which beta
    // lacks. With N = 100 and M = 80 each fitted value grows by 1.25.
    const double f = M > tol ? N / M : 0.0;
    for (int i = 1; i <= nc; i++) fit[i] *= f;
    for (int b = 0; b < p; b++) rhs[b] = 0;
    for (int i = 1; i <= nc; i++) {
      if (!(fit[i] > tol)) continue;
      const double r = t.ll_count[static_cast<std::size_t>(i)] - fit[i];
      for (std::int64_t q = rp[i - 1]; q < rp[i]; q++) rhs[col[q]] += val[q] * r;
    }
  }
  ll_ldlinv(C, p, tol, m.work.data());
  m.ll_df -= rank;
  return mxit + 1;
}

// Prepares the sparse rows of the p design columns; false without memory.
bool ll_prepare(int p) { return sparse_rows(p); }

// Runs after loglin_newton and reuses its arrays: ll_rhs becomes scratch space, and ll_eta ends up
// holding the adjusted residuals instead of the linear predictor.
void ll_stats(int p, double tol) {
  LoglinTable& t = ll_tab;
  LoglinModel& m = ll_mod;
  const int nc = t.ll_ncells;
  double* fit = m.ll_fit.data();
  double* eta = m.ll_eta.data();
  const double* beta = m.ll_coef.data() + 1;
  const double* xbar = m.ll_xbar.data();
  const double* V = m.ll_cov.data();
  const std::int64_t* rp = m.rowptr.data();
  const int* col = m.col.data();
  const std::int16_t* val = m.val.data();
  double X2 = 0, G2 = 0, T = 0;
  for (int i = 1; i <= nc; i++) {
    const double n = t.ll_count[static_cast<std::size_t>(i)];
    T += fit[i];
    if (fit[i] > tol) {
      X2 += (n - fit[i]) * (n - fit[i]) / fit[i];
      // A zero count adds nothing, the limit of n log(n / m) as n goes to 0. A count of 10 fitted
      // by 5 adds 5 to X2 and, once doubled, about 13.86 to G2.
      if (n > tol) G2 += n * sf_log(n / fit[i]);
    }
  }
  m.ll_x2 = X2;
  m.ll_g2 = 2 * G2;
  // h_i = x'Vx - 2 x'u + xbar'u with u = V xbar (rows of the sparse x).
  double* u = m.ll_rhs.data();
  double xu0 = 0;
  for (int a = 0; a < p; a++) {
    double s = 0;
    for (int b = 0; b < p; b++) s += V[static_cast<std::int64_t>(a) * p + b] * xbar[b];
    u[a] = s;
    xu0 += xbar[a] * s;
  }
  for (int i = 1; i <= nc; i++) {
    double xvx = 0, xu = 0;
    for (std::int64_t q = rp[i - 1]; q < rp[i]; q++) {
      const std::int64_t a = col[q];
      xu += val[q] * u[a];
      double s = 0;
      for (std::int64_t r = rp[i - 1]; r < rp[i]; r++) s += V[a * p + col[r]] * val[r];
      xvx += val[q] * s;
    }
    // This is the quadratic form of x - xbar in V, multiplied out so that the loops touch only the
    // nonzeros of x.
    const double h = xvx - 2 * xu + xu0;
    const double mi = fit[i];
    double v = mi * (1 - mi * h);
    // Takes off the share of the constant, which V does not cover.
    if (T > tol) v -= mi * mi / T;
    const double n = t.ll_count[static_cast<std::size_t>(i)];
    // Where the model reproduces a cell exactly, as in a saturated one, v vanishes and the
    // residual is set to 0 instead of dividing by it.
    eta[i] = v > tol ? (n - mi) / std::sqrt(v) : 0.0;
  }
  // The constant from the first cell with a positive fitted value.
  m.ll_coef[0] = 0;
  for (int i = 1; i <= nc; i++) {
    if (!(fit[i] > 0)) continue;
    double e = 0;
    for (std::int64_t q = rp[i - 1]; q < rp[i]; q++) e += val[q] * beta[col[q]];
    // The fitted values are a common factor times scale times exp(x'beta), so one cell is enough.
    // The predictor is summed again because eta has been overwritten, and a positive fit rules out
    // a structural zero, whose scale might have no logarithm.
    m.ll_coef[0] = sf_log(fit[i]) - (t.has_scale ? sf_log(scale_of(i)) : 0.0) - e;
    break;
  }
}
