// Smoothing splines and the command spl (see spline.h).
#include "stats/spline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "core/sort.h"
#include "data/datamatrix.h"
#include "stats/descr.h"

// Fits a smoothing spline to weighted points and writes its values and derivatives. The command
// spl loads and sorts the data, then calls spl_fit, which adds knots until the least-squares
// spline comes within s of the data and then tunes a penalty to bring the residual sum back up to
// s. For each knot set, SplFit accumulates band normal equations, which spl_bandchol factors in
// place and spl_bandsolve solves. Output goes through spl_interval, then spl_value. The search
// position spl_pos outlives a call, so it is reset before new knots are searched.
int spl_bandchol(int n, int bw, double* a) {
  auto A = [a, bw](int i, int j) -> double& { return a[static_cast<std::size_t>(i - 1) * bw + j]; };
  for (int i = 1; i <= n; i++) {
    double s = A(i, 0);
    for (int p = std::max(1, i - bw + 1); p < i; p++) {
      double u = A(p, i - p);
      s -= u * u;
    }
    // The negated test also stops on a NaN pivot, which s <= 0 would let through.
    if (!(s > 0)) return -1;
    double d = std::sqrt(s);
    A(i, 0) = 1.0 / d;
    for (int j = 1; j < bw && i + j <= n; j++) {
      double v = A(i, j);
      // Row p reaches column i + j only if i + j - p < bw, hence the later start than in the pivot
      // loop. With bw = 3, i = 5, j = 1 only p = 4 counts, as row 3 ends at column 5.
      for (int p = std::max(1, i + j - bw + 1); p < i; p++) v -= A(p, i - p) * A(p, i + j - p);
      A(i, j) = v / d;
    }
  }
  return 0;
}

void spl_bandsolve(int n, int bw, const double* a, double* b) {
  auto A = [a, bw](int i, int j) { return a[static_cast<std::size_t>(i - 1) * bw + j]; };
  // Forward substitution with U', then back substitution with U. Both overwrite b, since each step
  // reads only elements already solved in its pass. The diagonal holds reciprocals, so it
  // multiplies.
  for (int i = 1; i <= n; i++) {
    double s = b[i];
    for (int p = std::max(1, i - bw + 1); p < i; p++) s -= A(p, i - p) * b[p];
    b[i] = s * A(i, 0);
  }
  for (int i = n; i >= 1; i--) {
    double s = b[i];
    for (int j = 1; j < bw && i + j <= n; j++) s -= A(i, j) * b[i + j];
    b[i] = s * A(i, 0);
  }
}

namespace {

int spl_pos = 1;  // the remembered position of spl_interval

// The k+1 B-splines of degree k that are nonzero at x in interval l:
// h[1 .. k+1] = B_(l-k) ... B_l, by the Cox-de Boor recurrence with the
// reciprocal spans rs[j (k+1) + i] = 1 / (t_(l+i) - t_(l+i-j)) of the
// interval.  hh holds k + 1 doubles.
void bsplines_r(const double* t, int k, double x, int l, double* h, double* hh, const double* rs) {
  // Starts from the degree 0 spline and raises the degree by one per round. For k = 1 with knots 2
  // and 4 around x = 3.5, f is 0.5 and h becomes 0.25, 0.75; the values sum to 1.
  h[1] = 1;
  for (int j = 1; j <= k; j++) {
    // The copy is needed because h[i + 1] is overwritten before the next turn reads the old value.
    for (int i = 1; i <= j; i++) hh[i] = h[i];
    h[1] = 0;
    const double* r = rs + static_cast<std::size_t>(j) * (k + 1);
    for (int i = 1; i <= j; i++) {
      int li = l + i, lj = li - j;
      double f = hh[i] * r[i];
      h[i] += f * (t[li] - x);
      h[i + 1] = f * (x - t[lj]);
    }
  }
}

// Interior knots on the data, from both ends inwards, and the outer knots
// continued equidistantly (N knots, nc = N - k - 1).
void place_knots(int n, const double* x, double xb, double xe, int k, int N, double* t) {
  const int nc = N - k - 1;
  // m is the number of intervals between xb and xe. The n - 1 gaps between points are shared among
  // them: r intervals get q + 1 gaps, the others q. For n = 11, k = 3, N = 10 there are m = 3
  // intervals with q = 3, r = 1; the knots fall on x[4] and x[8], giving 3, 4 and 3 gaps.
  const int m = N - 2 * k - 1;
  const int q = (n - 1) / m, r = (n - 1) - m * q;
  int L = 1, R = n, tl = k + 2, tr = nc;
  for (int j = 0; j < r / 2; j++) {
    L += q + 1;
    t[tl++] = x[L];
    R -= q + 1;
    t[tr--] = x[R];
  }
  const int r2 = m - r - (1 - r % 2);
  for (int j = 0; j < r2 / 2; j++) {
    L += q;
    t[tl++] = x[L];
    R -= q;
    t[tr--] = x[R];
  }
  // One knot is left for the middle. With r odd, the two intervals still open have q and q + 1
  // gaps, so the midpoint between two points keeps the layout symmetric: for n = 8, m = 2 it lies
  // between x[4] and x[5].
  if (r2 % 2 == 1) {
    L += q;
    t[tl++] = r % 2 == 0 ? x[L] : 0.5 * (x[L] + x[L + 1]);
  }
  t[k + 1] = xb;
  t[nc + 1] = xe;
  const double dl = t[k + 2] - xb, dr = xe - t[nc];
  for (int j = 1; j <= k; j++) {
    t[k + 1 - j] = t[k + 2 - j] - dl;
    t[nc + 1 + j] = t[nc + j] + dr;
  }
}

// Sizes v to n zeros; false when the memory cannot be had.
template <class T>
bool zeros(BookedVec<T>& v, std::size_t n) {
  v.release();
  return v.resize(n);
}

// The same, keeping the memory already there.
template <class T>
bool fill(BookedVec<T>& v, std::size_t n) {
  if (v.size() != n && !v.resize(n)) return false;
  // Kept memory still holds the sums of the previous knots, and setup adds onto these arrays, so
  // they must be cleared.
  std::fill(v.begin(), v.end(), T());
  return true;
}

constexpr int kLocal = 14;  // degrees up to this use stack arrays

// The state of one fit: the normal equations for the current knots.
struct SplFit {
  int n = 0, k = 0, nc = 0;
  // Borrowed 1-based arrays. spl_fit rewrites t for each knot set, so iv, B, A and z hold only
  // until the next place_knots and must then be rebuilt by setup.
  const double *x = nullptr, *y = nullptr, *w = nullptr, *t = nullptr;
  BookedVec<int> iv;        // knot interval of every data point
  BookedVec<double> B;      // its k+1 B-splines, (k+1) per point
  BookedVec<double> A, z;   // band normal matrix (bw k+1) and right side
  BookedVec<double> D;      // band penalty matrix (bw k+2)
  BookedVec<double> M;      // A + D / lambda (bw k+2), factored
  BookedVec<double> h, hh, rs;

  bool setup() {
    const int bw = k + 1;
    // The arrays stay allocated from one set of knots to the next.
    if (!fill(iv, static_cast<std::size_t>(n) + 1) || !fill(B, static_cast<std::size_t>(n + 1) * bw) ||
        !fill(A, static_cast<std::size_t>(nc) * bw) || !fill(z, static_cast<std::size_t>(nc) + 1) ||
        !fill(h, static_cast<std::size_t>(k) + 2) || !fill(hh, static_cast<std::size_t>(k) + 2))
      return false;
    // The reciprocal knot spans of the recurrence depend on the interval
    // alone: they are computed once for each run of points in it.
    if (!fill(rs, static_cast<std::size_t>(k + 1) * (k + 1))) return false;
    // l only moves forward, which relies on ascending x, and stops at nc so that a point at xe
    // falls in the last interval. lr = -1 forces the spans to be computed for the first point.
    int l = k + 1, lr = -1;
    for (int i = 1; i <= n; i++) {
      while (l < nc && x[i] >= t[l + 1]) l++;
      iv[static_cast<std::size_t>(i)] = l;
      if (l != lr) {
        for (int j = 1; j <= k; j++)
          for (int m = 1; m <= j; m++) rs[static_cast<std::size_t>(j) * (k + 1) + m] = 1 / (t[l + m] - t[l + m - j]);
        lr = l;
      }
      // Small degrees work in local arrays, which the compiler keeps
      // apart from the matrices.
      double lh[kLocal + 2], lhh[kLocal + 2];
      const bool local = k <= kLocal;
      double* hp = local ? lh : h.data();
      bsplines_r(t, k, x[i], l, hp, local ? lhh : hh.data(), rs.data());
      double* b = &B[static_cast<std::size_t>(i) * bw];
      for (int a = 0; a < bw; a++) b[a] = hp[a + 1];
      const double wi = w[i], wy = w[i] * y[i];
      // A point in interval l touches coefficients l-k ... l only. For k = 3, l = 5 these are rows
      // 2 to 5, and the row offset is l - k - 1 because the matrix rows start at 0 in memory.
      double* Ar = &A[static_cast<std::size_t>(l - k - 1) * bw];
      double* zr = &z[static_cast<std::size_t>(l - k)];
      for (int a = 0; a < bw; a++) {
        const double ba = hp[a + 1], wba = wi * ba;
        zr[a] += wy * ba;
        double* Aa = Ar + static_cast<std::size_t>(a) * bw;
        // Only the upper triangle is stored, with column distance e - a as the offset, the layout
        // spl_bandchol expects.
        for (int e = a; e < bw; e++) Aa[e - a] += wba * hp[e + 1];
      }
    }
    return true;
  }
  // Weighted residual sum of squares of the coefficients c.
  double fp(const double* c) const {
    // Uses the intervals and B-splines stored by setup, so it can be called for many c while the
    // knots stay the same.
    const int bw = k + 1;
    double s = 0;
    for (int i = 1; i <= n; i++) {
      int l = iv[static_cast<std::size_t>(i)];
      const double* b = &B[static_cast<std::size_t>(i) * bw];
      double v = 0;
      for (int a = 0; a < bw; a++) v += b[a] * c[l - k + a];
      double r = y[i] - v;
      s += w[i] * r * r;
    }
    return s;
  }
  // The penalty on the jumps of the k-th derivative at the interior knots.
  bool penalty() {
    const int bw = k + 2;
    BookedVec<double> hv;
    if (!zeros(D, static_cast<std::size_t>(nc) * bw) || !zeros(M, static_cast<std::size_t>(nc) * bw) ||
        !zeros(hv, static_cast<std::size_t>(2 * k) + 3))
      return false;
    for (int X = k + 2; X <= nc; X++) {
      for (int j = 1; j <= k + 1; j++) {
        // Distances from knot X to its k + 1 neighbours on the left, then to the k + 1 on the
        // right. The k + 1 entries from hv[Y] on are the distances to the other knots of the Y-th
        // B-spline that has X among its knots.
        hv[static_cast<std::size_t>(j)] = t[X] - t[X + j - k - 2];
        hv[static_cast<std::size_t>(k + 1 + j)] = t[X] - t[X + j];
      }
      // Dividing by the product of the two adjoining spans makes the entries independent of the
      // unit of x: rescaling x leaves v unchanged.
      const double a = (t[X + 1] - t[X]) * (t[X] - t[X - 1]);
      for (int Y = 1; Y <= k + 2; Y++)
        for (int Z = Y; Z <= k + 2; Z++) {
          double prod = 1;
          for (int i = 0; i <= k; i++)
            prod *= hv[static_cast<std::size_t>(Y + i)] * hv[static_cast<std::size_t>(Z + i)] / a;
          double v = (t[X + Y - 1] - t[X + Y - k - 2]) * (t[X + Z - 1] - t[X + Z - k - 2]) / (a * prod);
          // The k + 2 B-splines with a knot at X are X-k-1 ... X, one more than overlap within an
          // interval, so the band is one wider than that of A.
          int r = X + Y - k - 2, col = X + Z - k - 2;
          D[static_cast<std::size_t>(r - 1) * bw + (col - r)] += v;
        }
    }
    return true;
  }
  // Factors A + D / lambda into M; false when it fails.
  bool factor(double lambda) {
    const int bwa = k + 1, bw = k + 2;
    for (int i = 1; i <= nc; i++)
      for (int j = 0; j < bw; j++) {
        // M is rebuilt from A and D on each call because the factorisation overwrites it. A small
        // lambda means a strong penalty. The last offset, j = k + 1, has no counterpart in A.
        double v = D[static_cast<std::size_t>(i - 1) * bw + j] / lambda;
        if (j < bwa) v += A[static_cast<std::size_t>(i - 1) * bwa + j];
        M[static_cast<std::size_t>(i - 1) * bw + j] = v;
      }
    return spl_bandchol(nc, bw, M.data()) == 0;
  }
};

}  // namespace

int spl_fit(int n, const double* x, const double* y, const double* w, double xb, double xe, int k,
            double s, int* nknots, double* t, double* c, int maxit) {
  const int nest = *nknots;
  // n >= 2k keeps the largest knot count n + k + 1 at or above the starting count 3k + 1, so
  // place_knots has at least k intervals to divide by.
  if (k < 2 || n < 2 * k || s < 0 || xb > x[1] || x[n] > xe) return -1;
  double G = 0;
  for (int i = 1; i <= n; i++) {
    if (i > 1 && !(x[i] > x[i - 1])) return -6;
    if (!(w[i] > 0)) return -7;
    G = std::max(G, w[i]);
  }
  // With s = 0 the search is skipped: N = n + k + 1 gives as many coefficients as points, so n =
  // 10, k = 3 takes 14 knots and 10 coefficients.
  int N = s > 0 ? 3 * k + 1 : n + k + 1;
  // Fibonacci increments over the starting count, so few refits are needed. For k = 3, N runs 10,
  // 13, 15, 18, 23, ... up to n + k + 1.
  int fa = 1, fb = 2;
  SplFit f;
  f.n = n;
  f.k = k;
  f.x = x;
  f.y = y;
  f.w = w;
  f.t = t;
  BookedVec<double> L;  // the factor of the normal equations
  for (;;) {
    // Tested before place_knots writes, so t is never filled beyond its room.
    if (N > nest) return -2;
    *nknots = N;
    place_knots(n, x, xb, xe, k, N, t);
    f.nc = N - k - 1;
    const int nc = f.nc;
    if (!f.setup() || !fill(L, f.A.size())) return -8;
    // Factoring works in place, and factor still needs the unfactored A, so a copy is factored.
    std::copy(f.A.begin(), f.A.end(), L.begin());
    if (spl_bandchol(nc, k + 1, L.data()) != 0) return -5;
    for (int i = 1; i <= nc; i++) c[i] = f.z[static_cast<std::size_t>(i)];
    spl_bandsolve(nc, k + 1, L.data(), c);
    if (s == 0) return 1;
    double fp = f.fp(c);
    // The target is met within 1 percent: for s = 50 a residual sum between 49.5 and 50.5 is
    // accepted.
    if (std::fabs(fp - s) / s < 0.01) return 0;
    if (fp > s) {
      if (N == n + k + 1) return 1;
      int nb = fa + fb;
      fa = fb;
      fb = nb;
      N = std::min(3 * k + 1 + fb, n + k + 1);
      continue;
    }
    // The least-squares spline of these knots comes within s: the penalty
    // raises the residual sum of squares to s.
    L.release();
    BookedVec<double> v, qv;
    if (!f.penalty() || !zeros(v, static_cast<std::size_t>(nc) + 1) ||
        !zeros(qv, static_cast<std::size_t>(nc) + 1))
      return -8;
    // Scaled by the largest weight, so the starting penalty stays strong relative to A whatever
    // the scale of the weights.
    double lambda = 1e-4 / G;
    const int bw = k + 2;
    for (int u = 1;; u++) {
      int tries = 0;
      // Raising lambda weakens the penalty and brings M closer to A, which has already been
      // factored for these knots. The search gives up when 60 raises have not helped.
      while (!f.factor(lambda)) {
        lambda *= 10;
        if (++tries > 60) return -5;
      }
      for (int i = 1; i <= nc; i++) c[i] = f.z[static_cast<std::size_t>(i)];
      spl_bandsolve(nc, bw, f.M.data(), c);
      fp = f.fp(c);
      if (std::fabs(fp - s) / s < 0.01) return 0;
      // Below s at the first, strongest penalty, the nearly jump-free fit is already good enough
      // and is kept as result 2. Later it means that a step went too far.
      if (fp < s) return u == 1 ? 2 : -4;
      if (u >= maxit) return -3;
      // Newton step on 1/sqrt(fp) as a function of lambda.
      for (int i = 1; i <= nc; i++) {
        // v = D c. Only the upper band is stored, so the elements left of the diagonal are read
        // from the earlier rows j.
        double sum = 0;
        for (int j = std::max(1, i - bw + 1); j < i; j++)
          sum += f.D[static_cast<std::size_t>(j - 1) * bw + (i - j)] * c[j];
        for (int j = i; j < i + bw && j <= nc; j++)
          sum += f.D[static_cast<std::size_t>(i - 1) * bw + (j - i)] * c[j];
        v[static_cast<std::size_t>(i)] = sum;
        qv[static_cast<std::size_t>(i)] = sum;
      }
      spl_bandsolve(nc, bw, f.M.data(), qv.data());
      double q = 0;
      for (int i = 1; i <= nc; i++) q += v[static_cast<std::size_t>(i)] * qv[static_cast<std::size_t>(i)];
      // With q = v' M^-1 v, the derivative of fp by lambda is -2 q / lambda^3, which gives this
      // step. Here fp is above s, so lambda grows and the penalty eases.
      lambda += lambda * lambda * lambda * fp * (std::sqrt(fp) - std::sqrt(s)) / (std::sqrt(s) * q);
    }
  }
}

// De Boor's scheme on the k + 1 coefficients active in interval l: j rounds of differences, then k
// - j rounds of interpolation. l must lie in k+1 ... nc, or c is read outside its range. An x
// outside the interval continues that interval's polynomial.
double spl_value(const double* t, int k, const double* c, int j, double x, int l, double* work) {
  if (j < 0 || j > k) return 0;
  double* d = work;
  for (int i = 0; i <= k; i++) d[i] = c[l - k + i];
  double fac = 1;
  for (int r = 1; r <= j; r++) {
    // Runs downwards so that d[i - 1] still holds the value of the previous round.
    for (int i = k; i >= r; i--) {
      int p = l - k + i;
      d[i] = (d[i] - d[i - 1]) / (t[p + k + 1 - r] - t[p]);
    }
    // Collects k (k-1) ... (k-j+1); for k = 3, j = 2 it is 3 * 2 = 6.
    fac *= k - r + 1;
  }
  for (int r = j + 1; r <= k; r++)
    for (int i = k; i >= r; i--) {
      int p = l - k + i;
      double alpha = (x - t[p]) / (t[p + k + 1 - r] - t[p]);
      d[i] = alpha * d[i] + (1 - alpha) * d[i - 1];
    }
  return fac * d[k];
}

int spl_interval(int N, const double* t, double x, int reset) {
  if (reset) {
    spl_pos = 1;
    return 0;
  }
  // Written so that a NaN also returns 0. The early returns leave the remembered position alone.
  if (!(x >= t[1])) return 0;
  if (x >= t[N]) return N;
  // The remembered position may stem from a longer knot vector, so it is brought into range first.
  int l = std::clamp(spl_pos, 1, N - 1);
  int lo, hi;  // t[lo] <= x < t[hi]
  if (t[l] <= x) {
    lo = l;
    int step = 1;
    hi = l + 1;
    // Doubling steps bracket x, then bisection narrows the bracket. From l = 3 the brackets are
    // 3-4, 4-6, 6-10, so nearby successive points cost few comparisons.
    while (hi < N && t[hi] <= x) {
      lo = hi;
      step *= 2;
      hi = std::min(N, lo + step);
    }
  } else {
    hi = l;
    int step = 1;
    lo = l - 1;
    while (lo > 1 && t[lo] > x) {
      hi = lo;
      step *= 2;
      lo = std::max(1, hi - step);
    }
  }
  while (hi - lo > 1) {
    int mid = lo + (hi - lo) / 2;
    if (t[mid] <= x)
      lo = mid;
    else
      hi = mid;
  }
  spl_pos = lo;
  return lo;
}

namespace {

// The common exit of spl, for success as well: it resets the command state and passes rc through.
int fail(int rc) {
  cmd_reset();
  return rc;
}

}  // namespace

int spl() {
  if (cmd_echo(1) != 0) return fail(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return fail(0);
  }
  msg_print("Smoothing spline function. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  // Cleared before parsing, so that a value still below 1 afterwards selects the default of 10
  // iterations.
  min_settings.mxit = 0;
  if (par_parse(cmdbuf + 3, RHS_VLIST, 1) != 0) return fail(-1);
  if (par.v_n < 2 || par.v_n > 3) {
    msg_print("Error: need two or three variables on right-hand side.\n");
    return fail(-1);
  }
  const int n = dm_noc;
  const double s = par.sig < 0 ? 0.0 : par.sig;
  const int k = par.deg < 2 ? 2 : par.deg;
  int nest = par.max_par;
  // Room below the starting knot count is replaced: n = 100, k = 3 gives 51. Interpolation with s
  // = 0 needs n + k + 1 knots, here 104, so it requires a larger max_par.
  if (nest < 3 * k + 1) nest = std::max(n / 2 + 1, 3 * k + 1);
  const int maxit = min_settings.mxit < 1 ? 10 : min_settings.mxit;
  if (!par.fmtset) pf_default(10, 4);
  msg_print("Degree: %d. Smoothing factor: %lg\n", k, s);
  msg_print("Max number of iterations: %d\n", maxit);
  msg_print("Max number of knots: %d\n", nest);
  const int xv = par.v[0], yv = par.v[1], wv = par.v_n == 3 ? par.v[2] : -1;
  // One element more than the count, because the arrays are used from index 1; wk_d6 is the work
  // array of spl_value.
  if (wk_d1_alloc(n + 1) != 0 || wk_d2_alloc(n + 1) != 0 || wk_d3_alloc(n + 1) != 0 ||
      wk_d4_alloc(static_cast<std::int64_t>(nest) + 1) != 0 ||
      wk_d5_alloc(static_cast<std::int64_t>(nest) + 1) != 0 || wk_d6_alloc(k + 2) != 0)
    return fail(-1);
  double *x = wk_d1.data(), *y = wk_d2.data(), *w = wk_d3.data();
  for (int i = 0; i < n; i++) {
    x[i + 1] = dm_getval(xv, i);
    y[i + 1] = dm_getval(yv, i);
    w[i + 1] = wv >= 0 ? dm_getval(wv, i) : 1.0;
    if (!(w[i + 1] > 0)) {
      msg_print("Error: found zero or negative weight in case %d.\n", i + 1);
      return fail(-1);
    }
  }
  // y and w are passed along to stay paired with x. The records written later are therefore
  // numbered in sorted order, not by data case.
  if (sort_d2(n, x + 1, y + 1, w + 1) != 0) return fail(-1);
  for (int i = 2; i <= n; i++)
    if (!(x[i] > x[i - 1])) {
      msg_print("Error: cannot sort into strictly ascending order.\n");
      return fail(-1);
    }
  double* t = wk_d4.data();
  double* c = wk_d5.data();
  int N = nest;
  // The test of n comes first because x[1] and x[n] exist only for n >= 1.
  int rc = n >= 1 ? spl_fit(n, x, y, w, x[1], x[n], k, s, &N, t, c, maxit) : -1;
  if (rc < 0) {
    msg_print("Error (%d)", rc);
    if (rc == -2) msg_print(": exceeded max number of knots");
    if (rc == -3) msg_print(": exceeded max number of iterations");
    msg_print(".\n");
    return fail(-1);
  }
  msg_print("Successful calculation of %s",
            rc == 0 ? "smoothing spline.\n" : rc == 1 ? "interpolating spline.\n" : "OLS approximation.\n");
  msg_print("Actual number of knots: %d\n", N);
  const int nc = N - k - 1;
  const double xb = t[k + 1], xe = t[N - k];
  msg_print("Interval for interpolation: [%lg,%lg]\n", xb, xe);
  std::FILE* df = par.df_fp;
  if (!df) return fail(0);
  const char* f = par.fmtstr.c_str();
  double* work = wk_d6.data();
  // The position left by an earlier command belongs to other knots.
  spl_interval(N, t, 0, 1);
  // The interval of a point: the last one at and beyond its right end.
  auto interval = [&](double u) { return std::clamp(spl_interval(N, t, u, 0), k + 1, nc); };
  long records = 0;
  if (par.rx_set) {
    const double a = par.rx, step = par.rx_step, b = par.rx_end;
    msg_print("Request is interpolation in [%lg,%lg], increment: %lg\n", a, b, step);
    // Small tolerances let the last grid point through when rounding puts it just above its limit.
    const double tol = 1e-9 * (xe - xb), btol = 1e-9 * (b - a);
    for (long j = 0;; j++) {
      // Computed from j rather than by repeated addition, so rounding errors do not build up.
      // Points below xb are skipped without using up a record number.
      double u = a + static_cast<double>(j) * step;
      if (u > xe + tol || u > b + btol) break;
      if (u < xb) continue;
      int l = interval(u);
      std::fprintf(df, "%6ld ", ++records);
      std::fprintf(df, f, u);
      for (int d = 0; d <= k; d++) std::fprintf(df, f, spl_value(t, k, c, d, u, l, work));
      std::fputc('\n', df);
    }
  } else {
    for (int i = 1; i <= n; i++) {
      int l = interval(x[i]);
      std::fprintf(df, "%6d ", i);
      std::fprintf(df, f, x[i]);
      std::fprintf(df, f, y[i]);
      for (int d = 0; d <= k; d++) std::fprintf(df, f, spl_value(t, k, c, d, x[i], l, work));
      if (wv >= 0) std::fprintf(df, f, w[i]);
      std::fputc('\n', df);
      records++;
    }
  }
  return fail(st_dfrecords(records));
}
