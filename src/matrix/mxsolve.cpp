// Matrix decomposition, solver and estimation commands.
#include "matrix/mxsolve.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/mem.h"
#include "core/msg.h"
#include "core/sort.h"
#include "matrix/mxfunc.h"
#include "matrix/mxtab.h"
#include "numeric/chol.h"
#include "numeric/eigen.h"
#include "numeric/lp.h"
#include "numeric/lsei.h"
#include "numeric/svd.h"
#include "numeric/sweep.h"
#include "numeric/wnnls.h"
#include "stats/brr.h"

namespace {

// The text after the command's "(", or the empty end of a text without one
// (which the argument reader then refuses).
const char* args_of(const char* text) {
  const char* p = std::strchr(text, '(');
  return p ? p + 1 : text + std::strlen(text);
}

// Evaluates n arguments and steps over the comma behind them.
const char* take_args(const char* text, int n) {
  int rows = 0, cols = 0, iv = 0;
  // iv goes in as 0, which mx_args reads as its interval permission before it overwrites the
  // variable. The sizes it hands back are not used, because the handlers take the shape of each
  // operand from mx_oprows and mx_opcols.
  const char* p = mx_args(args_of(text), n, 0, &rows, &cols, &iv);
  if (!p) return nullptr;
  return mx_comma(p);
}

// Parses and creates the results outs[0..n-1] (the last one closes the
// command); args_end is where the result names begin.
bool make_outs(const char* p, MxOut* outs, const int (*shape)[2], int n, const char* text) {
  // args_end stays at the first result name while p moves from name to name, so mx_out gets the
  // same boundary between arguments and results for each of the n names.
  const char* args_end = p;
  for (int k = 0; k < n; k++) {
    p = mx_out(p, outs[k], shape[k][0], shape[k][1], text, args_end, k == n - 1);
    if (!p) return false;
    if (k < n - 1) {
      p = mx_comma(p);
      if (!p) return false;
    }
  }
  return true;
}

// Stores every result; deferred ones only on success.  The command's result.
int store_outs(MxOut* outs, int n, const char* text, bool success) {
  // The loop goes on after a failed store, so that the remaining results are still stored or
  // dropped. With success false the answer is -1 even if each mx_outstore call returned 0.
  int rc = 0;
  for (int k = 0; k < n; k++)
    if (mx_outstore(outs[k], text, success) != 0) rc = -1;
  return success ? rc : -1;
}

bool square0() {
  if (mx_oprows[0] == mx_opcols[0]) return true;
  mx_error(1);
  return false;
}

void iter_error() {
  mx_errcmd();
  msg_print("Error: exceeded max number of iterations.\n");
}

// Scratch copy of operand slot 0 (element 0 unused).
bool copy0(BookedVec<double>& v) {
  // The product is formed in 64 bits because rows times columns can exceed the range of int.
  const std::int64_t n = static_cast<std::int64_t>(mx_oprows[0]) * mx_opcols[0];
  if (!v.resize(static_cast<std::size_t>(n) + 1)) {
    mx_error(3);
    return false;
  }
  mx_copy(v.data(), mx_opdata[0], n);
  return true;
}

// A 1x1 operand truncated toward zero, in 0..hi; -1 when not 1x1 (error 8
// printed), -2 when out of range (nothing printed).
int small_int(int slot, int hi) {
  if (mx_oprows[slot] != 1 || mx_opcols[slot] != 1) {
    mx_error(8);
    return -1;
  }
  // With hi = 3, 2.9 gives 2 and -0.5 gives 0, but 4 and -1 give -2. The negated test also refuses
  // NaN, for which both comparisons are false, before the cast to int.
  const double t = std::trunc(mx_opdata[slot][1]);
  if (!(t >= 0.0 && t <= static_cast<double>(hi))) return -2;
  return static_cast<int>(t);
}

}  // namespace

// Packs the lower triangle row by row, factors it in place and unpacks the factor into L. The
// operand's upper triangle is never read, so an asymmetric matrix is not noticed here.
int mchol(const char* text) {
  const char* p = take_args(text, 1);
  if (!p || !square0()) return -1;
  const int n = mx_oprows[0];
  MxOut L;
  const int shape[1][2] = {{n, n}};
  if (!make_outs(p, &L, shape, 1, text)) return -1;
  BookedVec<double> packed;
  // A triangle of order n has n(n+1)/2 values, and element 0 is unused: n = 3 needs 7 places, with
  // the values in 1 to 6.
  if (!packed.resize(static_cast<std::size_t>(n) * (n + 1) / 2 + 1)) {
    mx_error(3);
    return -1;
  }
  const double* A = mx_opdata[0];
  std::size_t q = 1;
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= i; j++) packed[q++] = A[static_cast<std::int64_t>(i - 1) * n + j];
  if (la_pchol(n, packed.data()) != 0) {
    mx_errcmd();
    msg_print("Error: %s is not positive definite.\n", mx_optext);
    return store_outs(&L, 1, text, false);
  }
  q = 1;
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= i; j++) L.v()[static_cast<std::int64_t>(i - 1) * n + j] = packed[q++];
  return store_outs(&L, 1, text, true);
}

int mevs(const char* text) {
  const char* p = take_args(text, 1);
  if (!p || !square0()) return -1;
  const int n = mx_oprows[0];
  MxOut o[2];
  const int shape[2][2] = {{n, 1}, {n, n}};
  if (!make_outs(p, o, shape, 2, text)) return -1;
  // The second result doubles as the work matrix: it starts as a copy of the operand, which
  // eig_sym then works on, so the operand slot itself stays unchanged.
  mx_copy(o[1].v(), mx_opdata[0], static_cast<std::int64_t>(n) * n);
  const int rc = eig_sym(n, o[0].v(), o[1].v());
  if (rc == -2) {
    mx_error(3);
  } else if (rc != 0) {
    mx_errcmd();
    msg_print("Error: no success in calculating eigenvalues.\n");
  }
  store_outs(o, 2, text, rc == 0);
  return rc == 0 ? 0 : (rc < 0 ? rc : -1);
}

int mev(const char* text) {
  const char* p = take_args(text, 1);
  if (!p || !square0()) return -1;
  const int n = mx_oprows[0];
  MxOut o[3];
  const int shape[3][2] = {{n, 1}, {n, 1}, {n, n}};
  if (!make_outs(p, o, shape, 3, text)) return -1;
  BookedVec<double> a;
  // From make_outs on, a failure has to leave through store_outs with success false, because that
  // call is what drops the deferred results.
  if (!copy0(a)) return store_outs(o, 3, text, false);
  const int rc = eig_gen(n, a.data(), o[0].v(), o[1].v(), o[2].v(), 1);
  if (rc == 1)
    iter_error();
  else if (rc != 0)
    mx_error(3);
  return store_outs(o, 3, text, rc == 0);
}

int mginv(const char* text) {
  const char* p = take_args(text, 1);
  if (!p) return -1;
  const int r = mx_oprows[0], c = mx_opcols[0];
  if (r < c) {
    mx_error(2);
    return -1;
  }
  MxOut G;
  const int shape[1][2] = {{c, r}};
  if (!make_outs(p, &G, shape, 1, text)) return -1;
  // r x c and c x r hold the same number of values, so the operand can start in the storage of the
  // result: a 4 x 2 operand fills the 8 places of the 2 x 4 result, and la_ginv replaces it there.
  mx_copy(G.v(), mx_opdata[0], static_cast<std::int64_t>(r) * c);
  const int rc = la_ginv(r, c, G.v());
  // A non-negative code is the pseudorank, so a matrix of less than full column rank is still a
  // success; only negative codes are failures.
  if (rc >= 0) {
    msg_trace("Pseudorank of %s: %d\n", mx_optext, rc);
    return store_outs(&G, 1, text, true);
  }
  if (rc == -1)
    mx_error(3);
  else if (rc == -2)
    mx_error(2);
  else
    iter_error();
  return store_outs(&G, 1, text, false);
}

int msvd(const char* text, int mode) {
  const char* p = take_args(text, 1);
  if (!p) return -1;
  const int r = mx_oprows[0], c = mx_opcols[0];
  if (r < c) {
    mx_error(2);
    return -1;
  }
  MxOut o[3];
  // Mode 0 makes just the first result, so the other two rows of shape go unread. la_svd is given
  // storage for U and V in both modes, which is why mode 0 has to supply the scratch arrays u and
  // v.
  const int nout = mode == 1 ? 3 : 1;
  const int shape[3][2] = {{c, 1}, {r, c}, {c, c}};
  if (!make_outs(p, o, shape, nout, text)) return -1;
  BookedVec<double> u, v;
  double* U = nullptr;
  double* V = nullptr;
  if (mode == 1) {
    U = o[1].v();
    V = o[2].v();
  } else {
    if (!u.resize(static_cast<std::size_t>(r) * c + 1) || !v.resize(static_cast<std::size_t>(c) * c + 1)) {
      mx_error(3);
      return store_outs(o, nout, text, false);
    }
    U = u.data();
    V = v.data();
  }
  const int rc = la_svd(r, c, mx_opdata[0], o[0].v(), U, V, mode == 1 ? 3 : 0);
  if (rc == -1)
    mx_error(3);
  else if (rc < 0)
    mx_error(2);
  else if (rc > 0)
    iter_error();
  return store_outs(o, nout, text, rc == 0);
}

int minvs(const char* text) {
  const char* p = take_args(text, 1);
  if (!p || !square0()) return -1;
  const int n = mx_oprows[0];
  MxOut R;
  const int shape[1][2] = {{n, n}};
  if (!make_outs(p, &R, shape, 1, text)) return -1;
  mx_copy(R.v(), mx_opdata[0], static_cast<std::int64_t>(n) * n);
  // la_sweep gets a pointer to the first value, past the unused element 0. It returns the rank,
  // and anything below n is refused, so no inverse of a singular matrix is stored.
  const int rank = la_sweep(n, R.v() + 1);
  if (rank < 0) {
    mx_error(3);
    return store_outs(&R, 1, text, false);
  }
  if (rank < n) {
    mx_errcmd();
    msg_print("%s not positive definite.\n", mx_optext);
    return store_outs(&R, 1, text, false);
  }
  return store_outs(&R, 1, text, true);
}

// Solves for n = c - 1 unknowns; the last column of the operand is the right-hand side. The mode
// decides how the r rows are split into me equalities, mg inequalities and ma rows fitted by least
// squares. For mode 3 with r = 10 and arguments 2 and 3, this gives me = 2, mg = 3 and ma = 5.
// Mode 4 uses its third argument as the number of free unknowns instead.
int mls(const char* text, int mode) {
  const int nargs = mode >= 3 ? 3 : 1;
  const char* p = take_args(text, nargs);
  if (!p) return -1;
  const int r = mx_oprows[0], c = mx_opcols[0];
  // A single column would leave no unknowns and a result with no rows.
  if (c <= 1) {
    mx_error(2);
    return -1;
  }
  const int n = c - 1;
  int me = 0, ma = r, mg = 0, l = 0;
  if (mode == 1) {
    me = r;
    ma = 0;
  } else if (mode == 2) {
    mg = r;
    ma = 0;
  } else if (mode >= 3) {
    const int a1 = small_int(1, r);
    if (a1 == -1) return -1;
    int a2 = small_int(2, mode == 3 ? r : 0x7fffffff);
    if (a2 == -1) return -1;
    // small_int also returns -2 for a value too large for int. A huge count such as 1e12 simply
    // means that every unknown is free, while a negative one or NaN keeps -2 and ends in error 14.
    if (mode == 4 && a2 == -2 && mx_opdata[2][1] >= 0.0) a2 = n;  // more free than unknowns
    if (a1 < 0 || a2 < 0 || (mode == 3 && a1 + a2 > r)) {
      mx_error(14);
      return -1;
    }
    me = a1;
    if (mode == 3) {
      mg = a2;
      ma = r - me - mg;
    } else {
      l = a2 < n ? a2 : n;
      ma = r - me;
    }
  }
  MxOut x;
  const int shape[1][2] = {{n, 1}};
  if (!make_outs(p, &x, shape, 1, text)) return -1;
  BookedVec<double> w;
  if (!copy0(w)) return store_outs(&x, 1, text, false);
  double rnorme = 0.0, rnorml = 0.0;
  int lsirank = 0, kranke = 0;
  int rc = 0;
  if (mode == 4)
    rc = wnnls(w.data() + 1, c, me, ma, n, l, x.v() + 1, &rnorml);
  else
    rc = lsei(w.data() + 1, me, ma, mg, n, x.v() + 1, 0, &rnorme, &rnorml, &lsirank, &kranke);
  if (rc == 0) {
    // wnnls reports no rank, so in mode 4 lsirank would still hold its starting 0.
    if (mode != 4) msg_trace("Rank of left-hand side: %d\n", lsirank);
    msg_trace("Norm of residuals: ");
    // mx_fmt is itself the printf format for one number, so it must be passed with exactly one
    // double.
    msg_trace(mx_fmt.c_str(), rnorml);
    msg_trace("\n");
    return store_outs(&x, 1, text, true);
  }
  if (rc == -4) {
    mx_error(3);
  } else {
    mx_errcmd();
    if (rc == -1)
      msg_print("Equality constraints contradictory.\n");
    else if (rc == -2)
      msg_print("Cannot satisfy inequality constraints.\n");
    else if (rc == -3)
      msg_print("Cannot satisfy equality and inequality constraints.\n");
    else
      msg_print("Undefined error (%d).\n", rc);
  }
  return store_outs(&x, 1, text, false);
}

// Passes lp_simplex r - 1 rows and c - 1 columns, one less than the operand each way, and these
// counts are also the lengths of the two results. At least a 2 x 2 operand is needed to keep both
// from being empty.
int mlp(const char* text, int mode) {
  const char* p = take_args(text, mode == 1 ? 2 : 1);
  if (!p) return -1;
  const int r = mx_oprows[0], c = mx_opcols[0];
  if (r < 2 || c < 2) {
    mx_error(2);
    return -1;
  }
  int k = 0;
  if (mode == 1) {
    // Element 1 exists for any operand shape, so it can be read before the 1x1 test. A non-scalar,
    // a negative value, NaN or a value of r or more all become -1; for r = 4, 3.7 is taken as 3.
    const double t = std::trunc(mx_opdata[1][1]);
    k = mx_oprows[1] == 1 && mx_opcols[1] == 1 && t >= 0.0 && t < r ? static_cast<int>(t) : -1;
    if (k < 0) {
      mx_errcmd();
      msg_print("Error in second argument.\n");
      return -1;
    }
  }
  MxOut o[2];
  const int shape[2][2] = {{c - 1, 1}, {r - 1, 1}};
  if (!make_outs(p, o, shape, 2, text)) return -1;
  double value = 0.0;
  const int rc = lp_simplex(r - 1, c - 1, k, mx_opdata[0], o[0].v(), o[1].v(), &value, 1e-8);
  if (rc == 0) {
    msg_trace("Value is: ");
    msg_trace(mx_fmt.c_str(), value);
    msg_trace("\n");
    return store_outs(o, 2, text, true);
  }
  mx_errcmd();
  switch (rc) {
    case LP_NOPIVOT: msg_print("No solution.\n"); break;
    case LP_INFEAS: msg_print("No solution. Dual objective function is unbounded.\n"); break;
    case LP_UNBOUNDED: msg_print("No solution. Primal objective function is unbounded.\n"); break;
    case LP_NOMEM: msg_print("Error: insufficient memory.\n"); break;
    default: msg_print("Error (%d).\n", rc); break;
  }
  return store_outs(o, 2, text, false);
}

int mple(const char* text) {
  const char* p = take_args(text, 2);
  if (!p) return -1;
  if (mx_opcols[0] != 1 || mx_opcols[1] != 1) {
    mx_error(7);
    return -1;
  }
  if (mx_oprows[0] != mx_oprows[1]) {
    mx_error(2);
    return -1;
  }
  const int n = mx_oprows[0];
  MxOut o[2];
  const int shape[2][2] = {{n, 1}, {n, 1}};
  if (!make_outs(p, o, shape, 2, text)) return -1;
  BookedVec<std::int16_t> cens;
  BookedVec<int> perm;
  BookedVec<double> mass;
  // These three arrays count from 0, unlike the operands and results, which is why the loops below
  // add 1 when they write to F and P.
  if (!cens.resize(static_cast<std::size_t>(n)) || !perm.resize(static_cast<std::size_t>(n)) ||
      !mass.resize(static_cast<std::size_t>(n))) {
    mx_error(3);
    return store_outs(o, 2, text, false);
  }
  const double* t = mx_opdata[0] + 1;
  const double* d = mx_opdata[1] + 1;
  for (int i = 0; i < n; i++) cens[i] = d[i] == 0.0 ? 0 : 1;
  // Events before censored observations at equal times.
  if (sort_idx_ds(n, t, cens.data(), perm.data(), 1) != 0) return store_outs(o, 2, text, false);
  // A censored observation passes its mass in equal parts to all after it:
  // add holds the sum of those parts so far.
  double add = 0.0;
  // For n = 3 with only the smallest time censored, its 1/3 is split into two parts of 1/6, so the
  // masses are 0, 1/2 and 1/2.
  for (int k = 0; k < n; k++) {
    double m = 1.0 / n + add;
    // The last observation keeps its mass even when censored: nothing follows that could take it,
    // and n - 1 - k would be a zero divisor. This keeps the total at 1.
    if (cens[perm[k]] && k < n - 1) {
      add += m / (n - 1 - k);
      m = 0.0;
    }
    mass[k] = m;
  }
  double* F = o[0].v();
  double* P = o[1].v();
  double cum = 0.0;
  // Runs in time order but writes through perm, so each result stands in the row of its
  // observation. Equal times are not merged: F can rise from one tied row to the next.
  for (int k = 0; k < n; k++) {
    cum += mass[k];
    P[perm[k] + 1] = mass[k];
    F[perm[k] + 1] = cum;
  }
  return store_outs(o, 2, text, true);
}

int mbrr(const char* text) {
  const char* p = take_args(text, 2);
  if (!p) return -1;
  if (mx_oprows[0] != 1 || mx_opcols[0] != 1 || mx_oprows[1] != 1 || mx_opcols[1] != 1) {
    mx_error(8);
    return -1;
  }
  const double h = mx_opdata[0][1], s = mx_opdata[1][1];
  if (silent < 0)
    msg_print("Number of strata: %.0f, secu: %.0f\n", std::trunc(h), std::trunc(s));
  // The design comes first: its number of replications is the shape of W,
  // and a failure creates no matrix.
  int R = 0;
  if (BRR(h, s, &R, 1, mx_errcmd) != 0 || R < 1) return -1;
  const int ns = static_cast<int>(h);
  MxOut W;
  const int shape[1][2] = {{ns, R}};
  if (!make_outs(p, &W, shape, 1, text)) return -1;
  double* w = W.v();
  // wk_c1 holds the codes by replication and W by stratum, so this loop transposes them: with ns =
  // 3 and R = 4, stratum 2 of replication 3 goes from wk_c1[8] to w[7]. BRR's codes must stay
  // untouched until this point.
  for (int i = 1; i <= ns; i++)
    for (int j = 1; j <= R; j++)
      w[static_cast<std::int64_t>(i - 1) * R + j] = wk_c1[static_cast<std::int64_t>(j - 1) * ns + i];
  return store_outs(&W, 1, text, true);
}
