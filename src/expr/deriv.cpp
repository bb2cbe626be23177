// Derivative stacks and chain rules.  Every rule works in place on the
// preallocated stack vectors: the second derivatives of the result are
// formed first (they read the operands' gradients), then its gradient, so
// the first operand's entry can receive the result without a copy.
#include "expr/deriv.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "expr/distfn.h"
#include "expr/interval.h"
#include "expr/specfn.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Propagates gradients and packed Hessians through an expression, one operator at a time, on
// stacks that run parallel to the evaluator's value stack. dv_alloc must size them first; dv_pushc
// and dv_pushx then add leaf entries, and each DERIV routine combines the top entries into the
// lowest operand's entry. Most scalar rules only fill tables of partial derivatives and leave the
// combination to chain_sel and chain. The stack pointers, the constant flags and the zero-Hessian
// flags are shared state that each push and rule must keep in step. Interval mode uses entry pairs
// and carries first derivatives only.
std::int16_t* dv_const = nullptr;
double** dv_grad = nullptr;
double** dv_hess = nullptr;
int dv_sp = 0, dv_hsp = 0, dv_n = 0, dv_nh = 0;
std::int16_t dv_resconst = 0;
int dv_order = 0, dv_interval = 0, dv_lim = 0;
double** uf_intgrad = nullptr;
double** uf_intgradhi = nullptr;
double** uf_inthess = nullptr;
std::int16_t* uf_intconst = nullptr;
std::int8_t* dv_hzero = nullptr;

namespace {

// These vectors own the memory; the global pointers above are views into them and must be reset
// whenever the vectors are released or resized.
BookedVec<std::int16_t> b_const, b_intconst;
BookedVec<std::int8_t> b_hzero;
BookedVec<double*> b_gradp, b_hessp, b_igp, b_ighp, b_ihp;
BookedVec<double> b_grad, b_hess, b_ig, b_igh, b_ih;

void dv_free() {
  b_const.release();
  b_intconst.release();
  b_hzero.release();
  b_gradp.release();
  b_hessp.release();
  b_igp.release();
  b_ighp.release();
  b_ihp.release();
  b_grad.release();
  b_hess.release();
  b_ig.release();
  b_igh.release();
  b_ih.release();
  // Null pointers matter beyond tidiness: dv_hfill takes a null dv_hess to mean that no Hessians
  // exist.
  dv_const = uf_intconst = nullptr;
  dv_hzero = nullptr;
  dv_grad = dv_hess = uf_intgrad = uf_intgradhi = uf_inthess = nullptr;
  dv_sp = dv_hsp = dv_n = dv_nh = 0;
  dv_order = dv_interval = dv_lim = 0;
  dv_resconst = 0;
}

// rows vectors of len doubles: the pointer array and the data block.
bool dv_vectors(BookedVec<double*>& ptr, BookedVec<double>& data, int rows, int len) {
  // Zero rows count as success, so dv_alloc can ask for the vectors of no intermediates without a
  // special case.
  if (rows <= 0) return true;
  if (!ptr.resize(rows) || !data.resize(static_cast<std::size_t>(rows) * len)) return false;
  // The rows are slices of one block, so resizing the block would leave these pointers dangling.
  for (int k = 0; k < rows; k++) ptr[k] = data.data() + static_cast<std::size_t>(k) * len;
  return true;
}

// Entry k gets zero derivatives and the constant flag c.
inline void zero_entry(int k, int order, std::int16_t c) {
  double* g = dv_grad[k];
  for (int j = 0; j < dv_n; j++) g[j] = 0.0;
  // Only the flag is set; the Hessian vector keeps its old contents and must not be read until
  // dv_hfill or a rule writes it.
  if (order == 2) dv_hzero[k] = 1;
  dv_const[k] = c;
}

// The chain rule for a function of m operands: the result's derivatives,
// written into entry dst, are sum_i f1[i] d_i and, for order 2,
// sum_i f1[i] H_i + sum_{a,b} f2[a][b] g_a g_b'.  e[] are the entries of the
// operands that are not constant (the others contribute nothing).
void chain(int dst, int m, const int* e, const double* f1, const double (*f2)[3], int order) {
  // dst may be the same entry as e[0]. That works because the gradients are still untouched while
  // the Hessian is formed, and each element is read before it is overwritten. Writing the gradient
  // first would feed the result's gradient into the curvature terms.
  const int n = dv_n;
  if (order == 2) {
    // Operands whose Hessian is zero contribute no f1 H term; with no
    // curvature term either the result's Hessian stays zero.
    bool curv = false, anyh = false;
    double f1h[3];
    for (int a = 0; a < m; a++) {
      // A flagged operand gets factor 0 because its Hessian vector may hold leftovers; the loops
      // below use this factor to avoid reading it.
      f1h[a] = dv_hzero[e[a]] ? 0.0 : f1[a];
      if (f1h[a] != 0.0) anyh = true;
      for (int b = 0; b < m; b++)
        if (f2[a][b] != 0.0) curv = true;
    }
    double* H = dv_hess[dst];
    if (!curv && !anyh) {
      dv_hzero[dst] = 1;
    } else if (m == 1) {
      const double* g = dv_grad[e[0]];
      const double* Hu = dv_hess[e[0]];
      const double a = f1h[0], b = f2[0][0];
      int idx = 0;
      // With a zero the operand's Hessian may be unwritten, so it is left out entirely rather than
      // multiplied by 0, which would still turn a leftover infinity or NaN into NaN.
      if (a == 0.0) {
        for (int j = 0; j < n; j++) {
          const double bj = b * g[j];
          for (int k = 0; k <= j; k++, idx++) H[idx] = bj * g[k];
        }
      } else if (b == 0.0) {
        for (int j = 0; j < dv_nh; j++) H[j] = a * Hu[j];
      } else {
        for (int j = 0; j < n; j++) {
          const double bj = b * g[j];
          for (int k = 0; k <= j; k++, idx++) H[idx] = a * Hu[idx] + bj * g[k];
        }
      }
      dv_hzero[dst] = 0;
    } else {
      const double* g[3];
      const double* Hi[3];
      for (int a = 0; a < m; a++) g[a] = dv_grad[e[a]], Hi[a] = dv_hess[e[a]];
      int idx = 0;
      for (int j = 0; j < n; j++) {
        double c[3];  // c[b] = sum_a f2[a][b] g_a[j]
        for (int b = 0; b < m; b++) {
          double t = 0.0;
          for (int a = 0; a < m; a++) t += f2[a][b] * g[a][j];
          c[b] = t;
        }
        // Covers the packed lower triangle row by row. For u * v with u the first of two arguments
        // and v the second, row j = 1 has c = {1, 0}, so H[1] = 1, the mixed derivative, while
        // H[0] and H[2] stay 0.
        for (int k = 0; k <= j; k++, idx++) {
          double t = 0.0;
          for (int a = 0; a < m; a++) {
            if (f1h[a] != 0.0) t += f1h[a] * Hi[a][idx];
            t += c[a] * g[a][k];
          }
          H[idx] = t;
        }
      }
      dv_hzero[dst] = 0;
    }
  }
  double* G = dv_grad[dst];
  if (m == 1) {
    const double* g = dv_grad[e[0]];
    const double a = f1[0];
    for (int j = 0; j < n; j++) G[j] = a * g[j];
  } else if (m == 2) {
    const double* g0 = dv_grad[e[0]];
    const double* g1 = dv_grad[e[1]];
    const double a0 = f1[0], a1 = f1[1];
    for (int j = 0; j < n; j++) G[j] = a0 * g0[j] + a1 * g1[j];
  } else {
    // The sum is completed in t before G[j] is stored, since G may be the gradient of the first
    // operand.
    for (int j = 0; j < n; j++) {
      double t = 0.0;
      for (int a = 0; a < m; a++) t += f1[a] * dv_grad[e[a]][j];
      G[j] = t;
    }
  }
  dv_const[dst] = 0;
}

// Collects the operands that are not constant: their entries, first
// derivatives and second derivatives (taken from the full tables d1, d2 of
// all nops operands), then applies the chain rule into entry dst.
void chain_sel(int dst, int nops, const int* ent, const double* d1, const double (*d2)[3],
               int order) {
  // map[] remembers the original position of each operand kept. If the middle one of three is
  // constant, map is {0, 2} and f2[0][1] is taken from d2[0][2].
  int e[3], map[3], m = 0;
  for (int a = 0; a < nops; a++)
    if (!dv_const[ent[a]]) map[m] = a, e[m++] = ent[a];
  // A result built from constants alone is itself constant, so later rules can skip it too.
  if (m == 0) {
    zero_entry(dst, order, 1);
    return;
  }
  double f1[3], f2[3][3];
  for (int a = 0; a < m; a++) {
    f1[a] = d1[map[a]];
    for (int b = 0; b < m; b++) f2[a][b] = d2[map[a]][map[b]];
  }
  chain(dst, m, e, f1, f2, order);
}

[[noreturn]] void bad_selector(const char* name, int sel) {
  std::fflush(stdout);
  std::fprintf(stderr, "ERROR IN %s. CASE %d\n", name, sel);
  std::exit(0);
}

// Catches an evaluator and derivative stack that have drifted apart before any entry is touched;
// need is the number of entries the operands occupy.
inline void check(int sp, int order, int need, int fat_sp, int fat_few) {
  if (sp != dv_sp || (order == 2 && dv_sp != dv_hsp)) fatal(fat_sp);
  if (sp < need) fatal(fat_few);
}

// Pops to the result entry dst: the stack pointers stand just above it.
inline void pop_to(int top, int order) {
  // Lowering the pointers does not erase the entries above them, and several rules pop first and
  // read the popped operands afterwards.
  dv_sp = top;
  if (order == 2) dv_hsp = top;
}

// Interval gradient bounds: the enclosure [lo, hi] of entry pair (k, k+1).
// Scales the gradient enclosure of entry pair (src) by the interval [fl, fu]
// into pair (dst).
void iv_scale(int dst, int src, double fl, double fu) {
  double* gl = dv_grad[dst];
  double* gu = dv_grad[dst + 1];
  const double* sl = dv_grad[src];
  const double* su = dv_grad[src + 1];
  for (int j = 0; j < dv_n; j++) ie_mul(sl[j], su[j], fl, fu, &gl[j], &gu[j]);
}

// Both bounds of the pair get the same flag, so a rule may test the lower entry alone.
void iv_zero(int k, std::int16_t c) {
  for (int j = 0; j < dv_n; j++) dv_grad[k][j] = dv_grad[k + 1][j] = 0.0;
  dv_const[k] = dv_const[k + 1] = c;
}

}  // namespace

int dv_alloc(int flag, int order, int n, int ninterm, int interval) {
  if (flag == 0) {
    dv_free();
    return 0;
  }
  // Returns before dv_free, so an existing set of stacks stays as it is.
  if (order < 1 || n <= 0) return 0;
  dv_free();
  if (order > 2) order = 2;
  if (ninterm < 0) ninterm = 0;
  if (maxstd < 1) maxstd = 20;  // the start-up default, also where start-up did not run
  const int depth = maxstd;
  // Size of a packed lower triangle, diagonal included: 3 arguments need 6 elements.
  const int nh = n * (n + 1) / 2;
  // The chain stops at the first allocation that fails; dv_free below then gives back whatever had
  // been obtained.
  bool ok = b_const.resize(depth) && b_hzero.resize(depth) && dv_vectors(b_gradp, b_grad, depth, n) &&
            dv_vectors(b_igp, b_ig, ninterm, n) && (ninterm == 0 || b_intconst.resize(ninterm));
  if (ok && interval) ok = dv_vectors(b_ighp, b_igh, ninterm, n);
  if (ok && order == 2) ok = dv_vectors(b_hessp, b_hess, depth, nh) && dv_vectors(b_ihp, b_ih, ninterm, nh);
  if (!ok) {
    dv_free();
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  dv_const = b_const.data();
  dv_hzero = b_hzero.data();
  dv_grad = b_gradp.data();
  // The pointers for absent parts are set to null, so they show which derivatives this allocation
  // provides.
  dv_hess = order == 2 ? b_hessp.data() : nullptr;
  uf_intgrad = ninterm > 0 ? b_igp.data() : nullptr;
  uf_intgradhi = ninterm > 0 && interval ? b_ighp.data() : nullptr;
  uf_inthess = ninterm > 0 && order == 2 ? b_ihp.data() : nullptr;
  uf_intconst = ninterm > 0 ? b_intconst.data() : nullptr;
  dv_n = n;
  dv_nh = nh;
  dv_order = order;
  dv_interval = interval ? 1 : 0;
  dv_lim = depth;
  dv_sp = dv_hsp = 0;
  return 0;
}

int dv_pushc(int mode, int order, int sp, int interval) {
  if (mode == 0) {
    if (sp != dv_sp || (order == 2 && dv_sp != dv_hsp)) fatal(84);
    // sp + interval is the last entry to be written. With dv_lim = 20 and sp = 19 a plain push
    // fits, but an interval push needs entry 20 and gets 92 with the pointers unchanged.
    if (sp + interval >= dv_lim) return 92;
    zero_entry(sp, interval ? 1 : order, 1);
    if (interval) zero_entry(sp + 1, 1, 1);
    dv_sp = sp + 1 + interval;
    if (order == 2) dv_hsp = dv_sp;
    return 0;
  }
  // Negation of the top entry.
  if (sp != dv_sp || (order == 2 && dv_sp != dv_hsp)) fatal(84);
  if (sp < 1 + interval) fatal(78);
  if (interval) {
    double* gl = dv_grad[sp - 2];
    double* gu = dv_grad[sp - 1];
    // Negating an interval also swaps its ends, so the old lower bound is saved first: [1, 3]
    // becomes [-3, -1].
    for (int j = 0; j < dv_n; j++) {
      double l = gl[j];
      gl[j] = -gu[j];
      gu[j] = -l;
    }
    return 0;
  }
  // A constant entry has a zero gradient and Hessian, so negation changes nothing.
  if (dv_const[sp - 1]) return 0;
  double* g = dv_grad[sp - 1];
  for (int j = 0; j < dv_n; j++) g[j] = -g[j];
  if (order == 2 && !dv_hzero[sp - 1]) {
    double* h = dv_hess[sp - 1];
    for (int j = 0; j < dv_nh; j++) h[j] = -h[j];
  }
  return 0;
}

int dv_pushx(int order, int k, int sp, int interval) {
  if (sp != dv_sp || (order == 2 && dv_sp != dv_hsp)) {
    std::fprintf(stderr, "j=%d fngradn=%d deriv=%d\n", sp, dv_sp, order);
    fatal(85);
  }
  if (sp + interval >= dv_lim) return 92;
  for (int e = sp; e <= sp + interval; e++) {
    zero_entry(e, interval ? 1 : order, 0);
    // An index outside the arguments leaves the gradient zero, though the entry is still marked as
    // not constant.
    if (k >= 0 && k < dv_n) dv_grad[e][k] = 1.0;
  }
  dv_sp = sp + 1 + interval;
  if (order == 2) dv_hsp = dv_sp;
  return 0;
}

int DERIV2(int sel, int order, int sp, double* s, int interval) {
  check(sp, order, 2 + 2 * interval, 86, 81);
  if (sel < 0 || sel > 6) bad_selector("DERIV2", sel);
  if (interval) {
    // Each operand is a pair: A and A + 1 hold the bounds of the first, B and B + 1 those of the
    // second.
    const int A = sp - 4, B = sp - 2;
    const std::int16_t ca = dv_const[A], cb = dv_const[B];
    pop_to(sp - 2, 1);
    if (sel == 0) {
      iv_zero(A, 1);
      return 0;
    }
    if (sel >= 5) return 29;
    // The quotient rule below needs the reciprocal of the divisor's interval, which does not exist
    // if that interval contains zero.
    if (sel == 4 && s[B] <= 0.0 && 0.0 <= s[B + 1]) return 2;
    if (ca && cb) {
      iv_zero(A, 1);
      return 0;
    }
    double* al = dv_grad[A];
    double* au = dv_grad[A + 1];
    const double* bl = dv_grad[B];
    const double* bu = dv_grad[B + 1];
    const double ul = s[A], uu = s[A + 1], vl = s[B], vu = s[B + 1];
    for (int j = 0; j < dv_n; j++) {
      // The bounds are copied before al[j] and au[j] are overwritten, because the result goes into
      // the first operand's pair.
      double gl = ca ? 0.0 : al[j], gu = ca ? 0.0 : au[j];
      double hl = cb ? 0.0 : bl[j], hu = cb ? 0.0 : bu[j];
      double lo, hi, l2, h2;
      switch (sel) {
        case 1: lo = gl + hl, hi = gu + hu; break;
        case 2: lo = gl - hu, hi = gu - hl; break;
        case 3:
          ie_mul(gl, gu, vl, vu, &lo, &hi);
          ie_mul(ul, uu, hl, hu, &l2, &h2);
          lo += l2, hi += h2;
          break;
        default: {  // ([g_u][v] - [u][g_v]) [1/v] [1/v]
          ie_mul(gl, gu, vl, vu, &lo, &hi);
          ie_mul(ul, uu, hl, hu, &l2, &h2);
          // Interval subtraction takes the opposite end of the subtrahend. The two multiplications
          // that follow use [1/vu, 1/vl]; a divisor in [2, 4] gives [0.25, 0.5].
          double nl = lo - h2, nu = hi - l2;
          ie_mul(nl, nu, 1.0 / vu, 1.0 / vl, &lo, &hi);
          ie_mul(lo, hi, 1.0 / vu, 1.0 / vl, &lo, &hi);
        }
      }
      al[j] = lo;
      au[j] = hi;
    }
    dv_const[A] = dv_const[A + 1] = 0;
    return 0;
  }

  const int A = sp - 2, B = sp - 1;
  const int ent[2] = {A, B};
  const bool ca = dv_const[A] != 0, cb = dv_const[B] != 0;
  // The partial derivatives depend on the operands' values, so the evaluator must call this before
  // it stores the result over s[A].
  const double u = s[A], v = s[B];
  pop_to(sp - 1, order);
  // Sums, differences and products with a constant factor: the operands'
  // derivatives combined directly.
  if (sel >= 1 && sel <= 3 && (sel != 3 || ca || cb)) {
    if (ca && cb) {
      zero_entry(A, order, 1);
      return 0;
    }
    const int n = dv_n;
    double* G = dv_grad[A];
    const double* gv = dv_grad[B];
    double fa, fb;  // result = fa * (u's derivatives) + fb * (v's)
    // A product with a constant is a plain scaling: with v constant, d(u * v) = v du. A constant
    // operand gets factor 0 and drops out.
    if (sel == 3) fa = cb ? v : 0.0, fb = ca ? u : 0.0;
    else fa = ca ? 0.0 : 1.0, fb = cb ? 0.0 : (sel == 1 ? 1.0 : -1.0);
    if (fa == 0.0) {
      for (int j = 0; j < n; j++) G[j] = fb * gv[j];
    } else if (fb == 0.0) {
      if (fa != 1.0)
        for (int j = 0; j < n; j++) G[j] *= fa;
    } else {
      for (int j = 0; j < n; j++) G[j] = fa * G[j] + fb * gv[j];
    }
    if (order == 2) {
      // An operand counts as zero here if its factor is 0 or its Hessian is flagged; either way
      // its vector is not read.
      const bool za = fa == 0.0 || dv_hzero[A], zb = fb == 0.0 || dv_hzero[B];
      double* H = dv_hess[A];
      const double* Hv = dv_hess[B];
      const int nh = dv_nh;
      if (za && zb) {
        dv_hzero[A] = 1;
      } else if (za) {
        for (int j = 0; j < nh; j++) H[j] = fb * Hv[j];
        dv_hzero[A] = 0;
      } else if (zb) {
        // With factor 1 the first operand's Hessian is already the result, and its flag is already
        // 0.
        if (fa != 1.0)
          for (int j = 0; j < nh; j++) H[j] *= fa;
      } else {
        for (int j = 0; j < nh; j++) H[j] = fa * H[j] + fb * Hv[j];
      }
    }
    dv_const[A] = 0;
    return 0;
  }
  double d1[3] = {0, 0, 0};
  double d2[3][3] = {};
  switch (sel) {
    case 0: zero_entry(A, order, 1); return 0;
    case 1: d1[0] = 1.0, d1[1] = 1.0; break;
    case 2: d1[0] = 1.0, d1[1] = -1.0; break;
    case 3:
      d1[0] = v, d1[1] = u;
      d2[0][1] = d2[1][0] = 1.0;
      break;
    case 4:
      // Two constants leave the tables at zero, and chain_sel then marks the result constant; a
      // zero divisor is reported here only if an operand varies.
      if (ca && cb) break;
      if (v == 0.0) return 2;
      // For u = 6 and v = 2 the slopes are 0.5 and -1.5, the second derivative in v is 1.5 and the
      // mixed one is -0.25.
      d1[0] = 1.0 / v;
      d1[1] = -u / (v * v);
      d2[1][1] = 2.0 * u / (v * v * v);
      d2[0][1] = d2[1][0] = -1.0 / (v * v);
      break;
    case 5: {
      if (ca && cb) break;
      // The general formulas below divide by u and u * u, so a base this close to zero is handled
      // apart.
      if (std::fabs(u) <= mach_eps1000) {
        if (!cb) {
          // With a varying exponent the derivatives are set to zero, but the entry keeps the flag
          // 0 because it still depends on an argument.
          zero_entry(A, order, 0);
          return 0;
        }
        // A constant exponent c near a zero base: the power rule itself,
        // so that x^1 has slope 1 and x^2 curvature 2 at 0.
        double c = u < 0.0 ? std::floor(v) : v;
        if (c != 0.0) {
          // At exactly zero a negative power would be infinite. An exponent of 0.5 fails here with
          // 2; 1.5 passes with slope 0 but fails in the curvature test if order is 2.
          if (u == 0.0 && c - 1.0 < 0.0) return 2;
          d1[0] = c * std::pow(u, c - 1.0);
          if (order == 2 && c != 1.0) {
            if (u == 0.0 && c - 2.0 < 0.0) return 2;
            d2[0][0] = c * (c - 1.0) * std::pow(u, c - 2.0);
          }
        }
        break;
      }
      // Below zero the exponent is its floor, as in the value.
      const double c = u < 0.0 ? std::floor(v) : v;
      const double w = std::pow(u, c);
      // The derivative in the exponent contains log(u), which needs a positive base; a constant
      // exponent does not use it, so L is set to 0 for that case.
      if (!cb && u <= 0.0) return 5;
      const double L = cb ? 0.0 : std::log(u);
      // For u = 2 and c = 3, w is 8, the slope is 8 * 3 / 2 = 12 and the curvature 8 * 3 * 2 / 4 =
      // 12.
      d1[0] = w * c / u;
      d1[1] = w * L;
      d2[0][0] = w * c * (c - 1.0) / (u * u);
      d2[1][1] = w * L * L;
      d2[0][1] = d2[1][0] = w * (1.0 + c * L) / u;
      break;
    }
    case 6: {
      // There is no derivative with respect to the second operand, so it must be constant.
      if (!cb) return 42;
      double val = 0.0, p1 = 0.0, p2 = 0.0;
      if (sf_poisson(u, v, &val, &p1, &p2) != 0) return 42;
      // The value is stored too, so the evaluator finds the result in place of the first operand.
      s[A] = val;
      d1[0] = p1;
      d2[0][0] = p2;
      break;
    }
  }
  chain_sel(A, 2, ent, d1, d2, order);
  return 0;
}

int DERIV3(int sel, int order, int sp, double* s, int interval) {
  check(sp, order, 3, 86, 81);
  if (sel != 1) bad_selector("DERIV3", sel);
  if (interval) return 29;
  const int A = sp - 3, M = sp - 2, Y = sp - 1;
  // Only the first two operands can be differentiated; a varying third one gives 43. Both failing
  // returns come before the pop, so the stack pointers are then unchanged.
  if (!dv_const[Y]) return 43;
  double o[6] = {0, 0, 0, 0, 0, 0};
  if (sf_negbin(s[A], s[M], s[Y], order, o) != 0) return 43;
  pop_to(sp - 2, order);
  s[A] = o[0];
  const int ent[3] = {A, M, Y};
  // o[0] is the value, o[1] and o[2] the first and second derivatives in the first operand, o[3]
  // and o[4] those in the second, and o[5] the mixed one.
  double d1[3] = {o[1], o[3], 0.0};
  double d2[3][3] = {{o[2], o[5], 0.0}, {o[5], o[4], 0.0}, {0.0, 0.0, 0.0}};
  if (order < 2) d2[0][0] = d2[0][1] = d2[1][0] = d2[1][1] = 0.0;
  chain_sel(A, 3, ent, d1, d2, order);
  return 0;
}

int DERIVF1(int sel, int order, int sp, double* s, int interval) {
  // One operand becomes one result in the same place, so this routine moves no stack pointer.
  check(sp, order, 1 + interval, 87, 82);
  if (sel < 0 || sel > 12 || sel == 2) bad_selector("DERIVF1", sel);
  if (interval) {
    const int A = sp - 2;
    const double ul = s[A], uu = s[A + 1];
    if (sel == 0) {
      iv_zero(A, 1);
      return 0;
    }
    if (sel != 4 && sel != 6 && sel != 7) return 29;
    if (sel == 6 && ul <= 0.0 && 0.0 <= uu) return 2;
    if (dv_const[A]) {
      iv_zero(A, 1);
      return 0;
    }
    // [fl, fu] encloses the function's slope over the operand's interval, and the gradient bounds
    // are multiplied by it. The slope of log over [2, 4] runs from 1/4 to 1/2, so the ends of the
    // interval change places.
    double fl, fu;
    if (sel == 4) fl = sf_exp(ul), fu = sf_exp(uu);
    else if (sel == 6) fl = 1.0 / uu, fu = 1.0 / ul;
    else ie_cos(ul, uu, &fl, &fu);
    if (fl > fu) std::swap(fl, fu);
    iv_scale(A, A, fl, fu);
    return 0;
  }

  const int A = sp - 1;
  if (sel == 0 || dv_const[A]) {
    zero_entry(A, order, 1);
    return 0;
  }
  const double u = s[A];
  double d1 = 0.0, d2 = 0.0;
  switch (sel) {
    // At zero, where abs has no derivative, the slope 1 is used.
    case 1: d1 = u < 0.0 ? -1.0 : 1.0; break;
    case 3: {
      // The slope is infinite at zero, so zero is refused along with negative values. For u = 4
      // the slope is 0.25 and the curvature -0.25 / 8 = -0.03125.
      if (u <= 0.0) return 2;
      double r = std::sqrt(u);
      d1 = 0.5 / r;
      d2 = -0.25 / (u * r);
      break;
    }
    case 4: d1 = d2 = sf_exp(u); break;
    case 5: {
      // Each form calls exp with an argument that is not positive, so a large |u| cannot overflow.
      // At u = 0, p is 0.5, the slope 0.25 and the curvature 0.
      double p = u >= 0.0 ? 1.0 / (1.0 + std::exp(-u)) : std::exp(u) / (1.0 + std::exp(u));
      d1 = p * (1.0 - p);
      d2 = d1 * (1.0 - 2.0 * p);
      break;
    }
    case 6:
      if (u == 0.0) return 2;
      d1 = 1.0 / u;
      d2 = -d1 * d1;
      break;
    case 7: d1 = std::cos(u), d2 = -std::sin(u); break;
    case 8: d1 = -std::sin(u), d2 = -std::cos(u); break;
    case 9: {
      if (u <= 0.0) return 7;
      int st = 0;
      d1 = sf_digam(u, &st);
      if (st) return 7;
      // The second derivative has its own failure status, so it is computed only when order 2 asks
      // for it.
      if (order == 2) {
        d2 = sf_trigam(u, &st);
        if (st) return 7;
      }
      break;
    }
    case 10: {
      double f = ndens(u);
      d1 = -u * f;
      d2 = (u * u - 1.0) * f;
      break;
    }
    case 11: {
      double f = ndens(u);
      d1 = f;
      d2 = -u * f;
      break;
    }
    case 12: {
      if (order == 2) return 44;
      double f = ndens(u);  // u is the computed value ndi(p) here
      // Far out in the tails the density underflows to 0, and its reciprocal would be infinite.
      if (f == 0.0) return 2;
      d1 = 1.0 / f;
      break;
    }
  }
  // Constants have already returned above, so the one operand goes straight to chain without the
  // selection step.
  const int e[1] = {A};
  const double f1[1] = {d1};
  const double f2[1][3] = {{d2, 0.0, 0.0}};
  chain(A, 1, e, f1, f2, order);
  return 0;
}

int DERIVF2(int sel, int order, int sp, double* s, const double* D) {
  check(sp, order, 2, 86, 81);
  if (sel != 1) bad_selector("DERIVF2", sel);
  (void)s;
  const int A = sp - 2, B = sp - 1;
  pop_to(sp - 1, order);
  const int ent[2] = {A, B};
  // D keeps the derivatives operand by operand, first then second, with the mixed one last; here
  // they are spread into the symmetric table that chain_sel expects.
  double d1[3] = {D[1], D[3], 0.0};
  double d2[3][3] = {{D[2], D[5], 0.0}, {D[5], D[4], 0.0}, {0.0, 0.0, 0.0}};
  chain_sel(A, 2, ent, d1, d2, order);
  return 0;
}

void dv_hfill(int from, int to) {
  // Without second derivatives there is nothing to fill, so callers need not test the order.
  if (!dv_hess) return;
  for (int k = from; k < to; k++)
    if (dv_hzero[k]) {
      double* h = dv_hess[k];
      for (int j = 0; j < dv_nh; j++) h[j] = 0.0;
      // The vector now holds real zeros, so the flag is cleared; a second call skips the entry.
      dv_hzero[k] = 0;
    }
}

int dv_bivn(double x, double y, double r, double* d, double* h) {
  // Written as a negated range test so that a NaN correlation is refused as well. At -1 or 1, s
  // would be 0 and the divisions below would fail.
  if (!(r > -1.0 && r < 1.0)) return -1;
  const double s2 = 1.0 - r * r, s = std::sqrt(s2);
  const double z1 = (x - r * y) / s, z2 = (y - r * x) / s;
  const double px = ndens(x), py = ndens(y);
  const double Pz1 = cdnf(z1), Pz2 = cdnf(z2);
  // The bivariate density at (x, y): phi(x) phi(z2) / s.
  const double f = px * ndens(z2) / s;
  // The slope in x is the density of x times the probability that the other variable stays below y
  // given x. At x = y = r = 0 this is about 0.3989 * 0.5 = 0.1995, and d[2] is about 0.1592.
  d[0] = px * Pz2;
  d[1] = py * Pz1;
  d[2] = f;
  // h may be null when the caller wants first derivatives alone. The order x, y, r matches the
  // packed lower triangle.
  if (h) {
    const double Q = x * x - 2.0 * r * x * y + y * y;
    h[0] = -x * d[0] - r * f;                                // xx
    h[1] = f;                                                // yx
    h[2] = -y * d[1] - r * f;                                // yy
    h[3] = -f * z1 / s;                                      // rx
    h[4] = -f * z2 / s;                                      // ry
    h[5] = f * ((x * y * s2 - r * Q) / (s2 * s2) + r / s2);  // rr
  }
  return 0;
}

int DERIVF3(int sel, int order, int sp, double* s, int interval) {
  check(sp, order, 3, 87, 83);
  if (sel != 1 && sel != 2) bad_selector("DERIVF3", sel);
  if (interval) return 29;
  const int A = sp - 3, B = sp - 2, C = sp - 1;
  const int ent[3] = {A, B, C};
  double d1[3] = {0, 0, 0};
  double d2[3][3] = {};
  if (sel == 1) {
    const double x = s[A], lo = s[B], hi = s[C];
    pop_to(sp - 2, order);
    if (x < lo || x > hi) {
      // Outside the bounds the derivatives are zero, yet the result counts as constant only if x
      // and both bounds are, since a changed bound could let x back in.
      std::int16_t c = dv_const[A] && dv_const[B] && dv_const[C];
      zero_entry(A, order, c);
      return 0;
    }
    d1[0] = 1.0;
    // Inside the bounds the result is x itself, so just the first operand enters the chain rule.
    chain_sel(A, 1, ent, d1, d2, order);
    // A constant x between varying bounds has been marked constant by chain_sel; the flag is
    // withdrawn because the bounds still decide the result.
    if (!(dv_const[B] && dv_const[C])) dv_const[A] = 0;
    return 0;
  }
  double h[6];
  // Fills the first derivatives straight into d1. A correlation outside the open range gives 34
  // before anything is popped.
  if (dv_bivn(s[A], s[B], s[C], d1, h) != 0) return 34;
  pop_to(sp - 2, order);
  d2[0][0] = h[0];
  d2[0][1] = d2[1][0] = h[1];
  d2[1][1] = h[2];
  d2[0][2] = d2[2][0] = h[3];
  d2[1][2] = d2[2][1] = h[4];
  d2[2][2] = h[5];
  chain_sel(A, 3, ent, d1, d2, order);
  return 0;
}
