// Eigenvalues of largest absolute value and their eigenvectors of the
// adjacency matrix of an undirected graph (gev), by simultaneous iteration
// with Chebyshev acceleration (Rutishauser's RITZIT).  The matrix is never
// formed: the iteration reaches it only through gev_matvec, which reads the
// graph.
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "numeric/eigen.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The generator of the start vectors; its state runs on from command to
// command.
int gev_state = 0;
// Multiplicative generator modulo 65536. The first seed is 2 * 1638 - 1 = 3275; an odd state times
// the odd factor stays odd, so it never returns to 0 and is seeded once. The result lies strictly
// between 0 and 1.
double gev_random() {
  if (gev_state == 0) gev_state = 2 * static_cast<int>(16384 * 0.1) - 1;
  gev_state = static_cast<int>((3125L * gev_state) % 65536L);
  return std::fabs(gev_state - 32768.0) / 32768.0;
}

// The positive entries of A row by row, read once from the adjacency
// lists (or, for the other storage options, from every pair), so that
// each product costs one pass over the edges.
struct SparseRows {
  std::vector<std::int64_t> start;
  std::vector<int> col;
  std::vector<double> val;
};
SparseRows gev_rows;
std::int64_t gev_rows_booked = 0;

void gev_freerows() {
  mem_account(-gev_rows_booked, 1);
  gev_rows_booked = 0;
  gev_rows = SparseRows();
}

// Values of 0 and below are left out. In the list storage a run of records with the same neighbour
// gives one combined entry.
void gev_readrows() {
  const int n = GD_NP, g = par.gn;
  SparseRows& a = gev_rows;
  a.start.assign(static_cast<std::size_t>(n) + 1, 0);
  a.col.clear();
  a.val.clear();
  for (int i = 0; i < n; i++) {
    if (GD_TYP == 1) {
      const std::size_t ii = static_cast<std::size_t>(i);
      std::int64_t b = GD_FPO[ii], e = b + GD_FPN[ii];
      while (b < e) {
        std::int64_t r = gdd_runend(i, b);
        double v = gdd_runvalue(i, b, r, g);
        if (v > 0) {
          a.col.push_back(GD_FP[static_cast<std::size_t>(b)]);
          a.val.push_back(v);
        }
        b = r;
      }
    } else {
      for (int j = 0; j < n; j++) {
        double v = gdd_edge(i, j, g);
        if (v > 0) {
          a.col.push_back(j);
          a.val.push_back(v);
        }
      }
    }
    a.start[static_cast<std::size_t>(i) + 1] = static_cast<std::int64_t>(a.col.size());
  }
  gev_rows_booked = static_cast<std::int64_t>(a.start.capacity() * sizeof(std::int64_t) +
                                              a.col.capacity() * sizeof(int) + a.val.capacity() * sizeof(double));
  mem_account(gev_rows_booked, 1);
}

// y = A x.
void gev_matvec(const double* x, double* y) {
  // x and y must be different arrays: y[i] is written while later rows still read x.
  const SparseRows& a = gev_rows;
  const int n = GD_NP;
  for (int i = 0; i < n; i++) {
    double s = 0;
    for (std::int64_t k = a.start[static_cast<std::size_t>(i)]; k < a.start[static_cast<std::size_t>(i) + 1]; k++)
      s += a.val[static_cast<std::size_t>(k)] * x[a.col[static_cast<std::size_t>(k)]];
    y[i] = s;
  }
}

double dot(int N, const double* a, const double* b) {
  double s = 0;
  for (int i = 0; i < N; i++) s += a[i] * b[i];
  return s;
}

// The solver: N order, p block columns, km iteration limit, eps accuracy,
// em eigenpairs wanted; x the block (column j at (j-1)N), d the values.
struct Ritzit {
  // gev fills these fields by position, so their order matters. em starts as the number wanted and
  // shrinks when a pair is given up; run returns the number accepted.
  int N, p, L, em;
  double eps;
  double* x;
  // R is the triangular factor left by orthog, f the error quantity of a column, o its value in
  // the round before, c its growth exponent, d its value, B and V the projected matrix and its
  // vectors; w takes a product.
  std::vector<double> R, f, o, c, d, w, B, V;
  double* col(int j) { return x + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(N); }
  double& r(int i, int j) { return R[static_cast<std::size_t>(i) * static_cast<std::size_t>(p + 1) + static_cast<std::size_t>(j)]; }

  void random_col(int j) {
    double* v = col(j);
    for (int i = 0; i < N; i++) v[i] = 2 * gev_random() - 1;
  }

  // Gram-Schmidt for columns a to b against all columns before them; columns 1 to a - 1 must
  // already be orthonormal. The factors of the first pass go into r, and r(j, j) = 0 reports a
  // column that depends on the earlier ones.
  void orthog(int a, int b) {
    const double Y = DBL_MIN / DBL_EPSILON;
    for (int j = a; j <= b; j++) {
      double* xj = col(j);
      bool record = true;
      double t = 0;
      for (;;) {
        double s = 0;
        for (int i = 1; i < j; i++) {
          const double* xi = col(i);
          double q = dot(N, xi, xj);
          if (record) r(i, j) = q;
          for (int k = 0; k < N; k++) xj[k] -= q * xi[k];
          s += q * q;
        }
        t = dot(N, xj, xj);
        // s is the squared length removed, t what is left. With s = 0.995 and t = 0.005 too much
        // cancelled and the pass is repeated; the second one removes next to nothing and the
        // column is accepted.
        if (t > 0.01 * (s + t) && s + t > Y) break;
        if (t > Y) {
          record = false;
          continue;
        }
        t = 0;
        break;
      }
      r(j, j) = std::sqrt(t);
      if (r(j, j) != 0) {
        double sc = 1 / r(j, j);
        for (int k = 0; k < N; k++) xj[k] *= sc;
      }
    }
  }

  // Eigenvalues (ascending) and vectors of the symmetric q x q matrix B
  // (1-based, row by row); a value that does not converge raises the
  // error quantity of the first unaccepted vector.
  void project(int q, int l1, std::vector<double>& lam) {
    lam.assign(static_cast<std::size_t>(q) + 1, 0);
    V = B;
    if (eig_sym(q, lam.data(), V.data()) != 0) f[static_cast<std::size_t>(l1)] = std::max(f[static_cast<std::size_t>(l1)], 1000.0);
  }

  // Columns a..b of X replaced by X V (V of order b - a + 1).
  void rotate(int a, int b) {
    const int q = b - a + 1;
    std::vector<double> row(static_cast<std::size_t>(q));
    for (int i = 0; i < N; i++) {
      for (int k = 1; k <= q; k++) {
        double s = 0;
        for (int t = 1; t <= q; t++)
          s += col(a + t - 1)[i] * V[static_cast<std::size_t>((t - 1) * q + k)];
        row[static_cast<std::size_t>(k - 1)] = s;
      }
      for (int k = 1; k <= q; k++) col(a + k - 1)[i] = row[static_cast<std::size_t>(k - 1)];
    }
  }

  int run(int km, int* ks_out);
};

// Each round multiplies the working columns by A, solves the small projected problem, sets
// accepted columns aside and amplifies the rest with Chebyshev polynomials. Columns 1 to h are
// accepted, l1 = h + 1 is the first still worked on, and g counts the leading columns whose values
// have settled.
int Ritzit::run(int km, int* ks_out) {
  const std::size_t P = static_cast<std::size_t>(p) + 1;
  R.assign(P * P, 0);
  f.assign(P, 4);
  o.assign(P, 0);
  c.assign(P, 0);
  d.assign(P, 0);
  w.assign(static_cast<std::size_t>(2 * N) + 1, 0);
  B.reserve(P * P);
  V.reserve(P * P);
  // The solver's storage is booked while it runs.
  struct Booking {
    std::int64_t n;
    explicit Booking(std::int64_t k) : n(k) { mem_account(n, sizeof(double)); }
    ~Booking() { mem_account(-n, sizeof(double)); }
  } booking(static_cast<std::int64_t>(R.capacity() + f.capacity() + o.capacity() + c.capacity() +
                                      d.capacity() + w.capacity() + B.capacity() + V.capacity()));
  auto F = [&](int k) -> double& { return f[static_cast<std::size_t>(k)]; };
  auto D = [&](int k) -> double& { return d[static_cast<std::size_t>(k)]; };
  auto C = [&](int k) -> double& { return c[static_cast<std::size_t>(k)]; };
  auto O = [&](int k) -> double& { return o[static_cast<std::size_t>(k)]; };
  // e is the largest value seen for the last column. It bounds the part of the spectrum that the
  // acceleration holds down, from -e to e.
  double e = 0;
  int ks = 0, z = 0, m = 1, cd = 0, h = 0, g = 0, l1 = 1, pp = p;
  // Ritz steps done, and the columns whose residual was measured.
  int ritz_steps = 0;
  std::vector<bool> measured(P, false);
  const bool table = silent < 2;
  if (table) std::fprintf(stderr, "\n  Iter  Eigenvalues  Eigenvectors  Criterion\n");
  if (km > 0) {
    for (int j = 1; j <= p; j++) random_col(j);
    orthog(1, p);
  }
  std::vector<double> lam;
  auto power = [&](int j) {
    double* xj = col(j);
    gev_matvec(xj, w.data());
    std::copy(w.data(), w.data() + N, xj);
  };
  bool final = false;
  while (!final) {
    // Power step.
    for (int j = l1; j <= p; j++) power(j);
    orthog(l1, p);
    // Ritz step.
    if (ks == 0) {
      bool refilled = false;
      for (int j = 1; j <= p; j++)
        if (r(j, j) == 0) {
          random_col(j);
          refilled = true;
        }
      if (refilled) {
        ks = 1;
        orthog(1, p);
        continue;
      }
    }
    // The columns are now Q in A X = Q R, and R R' stands for the square of A in their span, hence
    // the square roots below. The sign is turned so that ascending order puts the largest first: 9
    // and 4 become -9 and -4 and give 3 and 2.
    const int q = p - l1 + 1;
    B.assign(static_cast<std::size_t>(q) * static_cast<std::size_t>(q) + 1, 0);
    for (int i = l1; i <= p; i++)
      for (int k = l1; k <= p; k++) {
        double s = 0;
        for (int t = std::max(i, k); t <= p; t++) s += r(i, t) * r(k, t);
        B[static_cast<std::size_t>((i - l1) * q + (k - l1 + 1))] = -s;
      }
    project(q, l1, lam);
    for (int j = l1; j <= p; j++) D(j) = std::sqrt(std::max(-lam[static_cast<std::size_t>(j - l1 + 1)], 0.0));
    rotate(l1, p);
    ks++;
    ritz_steps++;
    e = std::max(e, D(p));
    // The first Ritz step always passes here, so from then on pp is p - 1 and column p is not
    // counted among the results.
    if (z <= 3) {
      random_col(p);
      pp = p - 1;
      orthog(p, p);
    }
    // Acceptance.
    for (int j = l1; j <= pp; j++) {
      if ((D(j) - e) * (D(j) + e) <= 0) C(j) = 0;
      else if (e == 0) C(j) = std::log(D(j)) + 1000;
      else C(j) = std::log((std::sqrt(D(j) * D(j) - e * e) + D(j)) / e);
    }
    for (int k = h + 1; k <= em; k++)
      if (D(k) <= e || (z >= 2 && D(k) <= 0.999 * O(k))) {
        em = k - 1;
        break;
      }
    if (em == 0) break;
    {
      // Values count as settled while they grow by no more than a tenth of eps, relative to the
      // last round. O starts at 0, so the first round settles none.
      int k = g + 1;
      while (k <= pp && D(k) != 0 && D(k) <= (1 + eps / 10) * O(k)) k++;
      g = k - 1;
      for (k = em + 1; k <= g; k++)
        if (D(k) <= e) {
          g = k - 1;
          break;
        }
    }
    double s = 0;
    int l = h, k1 = 0;
    for (int j = l1; j <= pp; j++) {
      // A new group k1 to l opens here; neighbouring columns with nearly equal growth are judged
      // together. A group reaching beyond g is not measured.
      if (j == l + 1) {
        k1 = j;
        l = j;
        while (l + 1 <= pp &&
               C(l + 1) * C(l + 1) + C(l + 1) / (2.0 * ks) + 1.0 / (static_cast<double>(ks) * m) > C(l) * C(l))
          l++;
        if (l > g) {
          l = k1 - 1;
          break;
        }
      }
      double* wv = w.data();
      gev_matvec(col(j), wv);
      double t = 0;
      // Removes from A x the parts along columns of nearly the same absolute value; the rest is
      // the residual. t = 0.99 and u = 0.01 give sqrt(0.01) = 0.1. Since D has no sign, values
      // such as 5 and -5 fall together here.
      for (int i = 1; i <= l; i++)
        if (std::fabs(D(i) - D(j)) < 0.01 * D(j)) {
          const double* xi = col(i);
          double qv = dot(N, xi, wv);
          for (int k = 0; k < N; k++) wv[k] -= qv * xi[k];
          t += qv * qv;
        }
      double u = t == 0 ? 1 : dot(N, wv, wv);
      s = std::max(s, std::sqrt(u / (u + t)));
      // A group is accepted when its error is small against the distance to e: D = 5, e = 4 and
      // eps = 1e-6 ask for F below 2e-7. A measured s can lower F but not raise it.
      if (j == l) {
        if (l >= em && D(em) * F(em) < eps * (D(em) - e)) h = em;
        if (s < F(l))
          for (int k = k1; k <= l; k++) F(k) = s;
        for (int k = k1; k <= l; k++) measured[static_cast<std::size_t>(k)] = true;
        if (l <= em && D(l) * F(l) < eps * (D(l) - e)) h = l;
      }
    }
    const bool lge = l >= em;
    l1 = h + 1;
    double T;
    // With e this small m is set to 1, plain products. Otherwise the degree is capped so that m *
    // C(1) is at most 8: C(1) = 1.5 gives T = 2 * 2 = 4.
    if (e <= 0.04 * D(1)) {
      m = 1;
      T = 1;
    } else {
      double cm = std::min(C(1), 4.0);
      T = cm > 0 ? 2 * std::trunc(4 / cm) : 1e9;
      m = static_cast<int>(std::min<double>(m, T));
    }
    // The prediction that the last wanted vector cannot converge within
    // the limit rests on its measured convergence rate: it is made only
    // after a few Ritz steps, once the residual of that vector was taken;
    // it never gives up an eigenpair already accepted, nor the first one
    // (without it there would be nothing left to deliver).
    if (em > std::max(h, 1) && ritz_steps >= 3 && measured[static_cast<std::size_t>(em)] && F(em) != 0 &&
        ks < 0.9 * L) {
      // a is log(cosh(T * C(em))) / T, the expected gain per product, with a series for small
      // arguments; b is the log of the factor still missing. Too little gain for the steps left
      // lowers em by one.
      double v = T * C(em);
      double a = v < 0.05 ? 0.5 * v * C(em) : C(em) + std::log(0.5 + 0.5 * std::exp(-2 * v)) / T;
      double b = std::log(D(em) * F(em) / (eps * (D(em) - e)));
      if (static_cast<double>(L) * (L - ks) * a < ks * b) em--;
    }
    for (int j = l1; j <= pp; j++) O(j) = D(j);
    if (table) std::fprintf(stderr, "%6d  %8d     %8d      %17.10e\n", ks, g, h, F(1));
    if (h >= em || ks >= L) break;
    // Acceleration.
    for (;;) {
      // The degree is cut to an even number near the limit: L = 30, ks = 25 and m = 8 give 6, so
      // ks may end at L + 1. cd = -1 makes this the last pass before the next Ritz step.
      if (ks + m > L) {
        cd = -1;
        if (m > 1) m = 2 * ((L - ks + 1) / 2);
      }
      int mk = m;
      bool back = false;
      // t is the factor by which the error of the last wanted vector is too large. At 1 or below
      // the next round starts at once; else kk is the even degree expected to suffice: t = 10 and
      // a difference in C of 0.4 give 2 * trunc(3.74 + 1.01) = 8.
      if (lge && em >= 1) {
        double t = D(em) * F(em) / (eps * (D(em) - e));
        if (t * t - 1 <= 0) {
          back = true;
        } else {
          double kk = 2 * std::trunc(std::log(t + std::sqrt(t * t - 1)) / (2 * (C(em) - C(g + 1))) + 1.01);
          if (kk >= 1 && kk <= m) {
            mk = static_cast<int>(kk);
            cd = -1;
          }
        }
      }
      if (back) break;
      if (m == 1) {
        for (int j = l1; j <= p; j++) power(j);
      } else if (m >= 2) {
        // Three-term recurrence y(k+1) = (2 / e) A y(k) - y(k-1): parts with values between -e and
        // e stay bounded, the others grow. m is 1 whenever e is 0, so the divisor is not 0 here.
        const double Fc = 2 / e;
        std::vector<double> y0(static_cast<std::size_t>(N)), y1(static_cast<std::size_t>(N));
        for (int j = l1; j <= p; j++) {
          double* xj = col(j);
          std::copy(xj, xj + N, y0.begin());
          gev_matvec(xj, y1.data());
          for (int i = 0; i < N; i++) y1[static_cast<std::size_t>(i)] *= 0.51 * Fc;
          for (int it = 1; it < mk; it++) {
            gev_matvec(y1.data(), w.data());
            for (int i = 0; i < N; i++) {
              double yn = Fc * w[static_cast<std::size_t>(i)] - y0[static_cast<std::size_t>(i)];
              y0[static_cast<std::size_t>(i)] = y1[static_cast<std::size_t>(i)];
              y1[static_cast<std::size_t>(i)] = yn;
            }
          }
          std::copy(mk >= 1 ? y1.begin() : y0.begin(), (mk >= 1 ? y1.begin() : y0.begin()) + N, xj);
        }
      }
      orthog(l1, p);
      // F is carried forward by estimate, without a new residual: the second form is cosh(mk * C(g
      // + 1)) / cosh(mk * C(j)), written with falling exponentials so that large degrees do not
      // overflow.
      if (h < g)
        for (int j = l1; j <= g; j++) {
          if (m == 1) {
            F(j) = F(j) * D(g + 1) / D(j);
          } else {
            double t1 = std::exp(-mk * C(g + 1)), t2 = std::exp(-mk * (C(j) - C(g + 1)));
            F(j) = F(j) * t2 * (1 + t1 * t1) / (1 + t1 * t1 * t2 * t2);
          }
        }
      ks += mk;
      cd -= mk;
      // Passes repeat without a Ritz step until cd is used up: with cd = 2 and m = 2 the first
      // pass leaves 0 and the second -2.
      if (cd >= 0) continue;
      z++;
      cd = 2 * z;
      m = 2 * m;
      break;
    }
  }
  // Final step: the Rayleigh-Ritz projection over the columns in use.
  em = h;
  orthog(1, pp);
  B.assign(static_cast<std::size_t>(pp) * static_cast<std::size_t>(pp) + 1, 0);
  for (int k = 1; k <= pp; k++) {
    // Column p takes the product, as it lies outside the pp columns in use. Here A itself is
    // projected, not its square, so the eigenvalues get their signs back.
    gev_matvec(col(k), col(p));
    for (int i = 1; i <= pp; i++) B[static_cast<std::size_t>((i - 1) * pp + k)] = -dot(N, col(i), col(p));
  }
  project(pp, 1, lam);
  // Decreasing absolute value by selection, the vectors with them.
  for (int i = 1; i <= pp; i++) {
    int b = i;
    for (int k = i + 1; k <= pp; k++)
      if (std::fabs(lam[static_cast<std::size_t>(k)]) > std::fabs(lam[static_cast<std::size_t>(b)])) b = k;
    if (b != i) {
      std::swap(lam[static_cast<std::size_t>(i)], lam[static_cast<std::size_t>(b)]);
      for (int t = 1; t <= pp; t++)
        std::swap(V[static_cast<std::size_t>((t - 1) * pp + i)], V[static_cast<std::size_t>((t - 1) * pp + b)]);
    }
  }
  for (int i = 1; i <= pp; i++) D(i) = -lam[static_cast<std::size_t>(i)];
  rotate(1, pp);
  D(p) = e;
  *ks_out = ks;
  return em;
}

}  // namespace

int gev() {
  if (g_frame("Eigenvalues/vectors. ", 3, 0, 0, 1, 0) != 0) return g_fail();
  if (!par.fmtset) pf_default(13, 6);
  const int N = GD_NP;
  const int n = par.n < 1 ? 1 : par.n;
  // The block has n + 1 columns that must be orthonormal vectors of length N, so n can be at most
  // N - 1.
  if (n >= N) {
    msg_print("Error: n=%d exceeds maximum for current graph.\n", n);
    return g_fail();
  }
  const double eps = par.eps;
  // The flag is cleared below, so a given mxit holds for one command.
  const int mxit = min_settings.mxit_set ? min_settings.mxit : 30;
  min_settings.mxit_set = 0;
  if (mxit <= 0) {
    msg_print("Error: mxit= must be positive.\n");
    return g_fail();
  }
  msg_print("Number of eigenvalues/vectors: %d\n", n);
  msg_print("Requested accuracy: %g\n", eps);
  msg_print("Max number of iterations: %d\n", mxit);
  const int p = n + 1;
  std::vector<double> block;
  try {
    block.assign(static_cast<std::size_t>(N) * static_cast<std::size_t>(p) + 1, 0);
  } catch (...) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  mem_account(static_cast<std::int64_t>(block.size()), sizeof(double));
  Ritzit rz{N, p, mxit, n, eps, block.data(), {}, {}, {}, {}, {}, {}, {}, {}};
  int ks = 0, got = 0;
  try {
    gev_readrows();
    if (gev_rows.col.empty()) {
      // A = 0: every value is 0, and the unit vectors are eigenvectors.
      rz.d.assign(static_cast<std::size_t>(p) + 1, 0);
      for (int i = 1; i <= n; i++) rz.col(i)[i - 1] = 1;
      got = n;
    } else {
      got = rz.run(mxit, &ks);
    }
  } catch (...) {
    mem_account(-static_cast<std::int64_t>(block.size()), sizeof(double));
    gev_freerows();
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  mem_account(-static_cast<std::int64_t>(block.size()), sizeof(double));
  msg_print("Iterations performed: %d\n", ks);
  auto free_rows = [] { gev_freerows(); };
  if (got < n) msg_print("Delivered %d of %d eigenvalues/vectors (raise mxit=).\n", got, n);
  if (got <= 0) {
    msg_print("No success.\n");
    free_rows();
    return g_fail();
  }
  msg_print("\nEigenvalue(s)\n");
  for (int i = 1; i <= got; i++) {
    msg_print("%3d  ", i);
    msg_print(par.fmtstr.c_str(), rz.d[static_cast<std::size_t>(i)]);
    msg_print("\n");
  }
  msg_print("\n");
  // Finds the largest entry of |A v - d v| for each pair; it needs the stored rows, which are
  // therefore freed after it.
  if (par.prot_fp != nullptr) {
    std::vector<double> av(static_cast<std::size_t>(N));
    for (int i = 1; i <= got; i++) {
      const double* v = rz.col(i);
      gev_matvec(v, av.data());
      double mx = 0;
      for (int j = 0; j < N; j++)
        mx = std::max(mx, std::fabs(av[static_cast<std::size_t>(j)] - rz.d[static_cast<std::size_t>(i)] * v[j]));
      std::fprintf(par.prot_fp, "Check %3d : ", i);
      std::fprintf(par.prot_fp, par.pfmt_str.c_str(), mx);
      std::fputc('\n', par.prot_fp);
    }
  }
  free_rows();
  std::FILE* fp = par.rhs_fp;
  for (int j = 0; j < N; j++) {
    g_int(fp, j + 1);
    for (int i = 1; i <= got; i++) g_val(fp, rz.col(i)[j]);
    g_end(fp);
  }
  return g_finish(N);
}
