// Interval arithmetic: inclusion functions for +, -, *, /, exp, log, sin,
// cos, the comparisons and the logical operators.  Truth values are
// intervals too: [0,0] false, [1,1] true, [0,1] undecided.
#include "expr/interval.h"
#include "core/msg.h"
#include "expr/specfn.h"
#include <cmath>

// An interval is a pair of doubles, lower bound first, and ie_op works at the top of a stack of
// such pairs whose length n counts doubles, not intervals. It picks the operation by number,
// overwrites the operands with the result and returns the new length, or -1 when the operand is
// outside the operation's domain. Products, sine and cosine go to helpers that take bounds by
// value, so a result can be written over its own operand.
double* uf_xhi = nullptr;
double* uf_intvalhi = nullptr;

// The extremes of a product lie at the corners, so all four are compared: [-2, 3] times [-1, 4]
// gives 2, -8, -3 and 12, hence [-8, 12].
void ie_mul(double al, double au, double bl, double bu, double* ol, double* ou) {
  double p1 = al * bl, p2 = al * bu, p3 = au * bl, p4 = au * bu;
  double lo = p1, hi = p1;
  if (p2 < lo) lo = p2;
  if (p2 > hi) hi = p2;
  if (p3 < lo) lo = p3;
  if (p3 > hi) hi = p3;
  if (p4 < lo) lo = p4;
  if (p4 > hi) hi = p4;
  *ol = lo;
  *ou = hi;
}

// Gives the smallest interval that holds both arguments: [1, 3] and [2, 5] give [1, 5].
void ie_minmax(double al, double au, double bl, double bu, double* ol, double* ou) {
  double lo = al < bl ? al : bl;
  double hi = au > bu ? au : bu;
  *ol = lo;
  *ou = hi;
}

void ie_sin(double x, double y, double* ol, double* ou) {
  const double twopi = 6.283185307179586, pi2 = 1.570796326794896, pi32 = 4.71238898038469,
               pi52 = 7.853981633974483, pi72 = 10.99557428756428;
  if (x == y) {
    *ol = *ou = std::sin(x);
    return;
  }
  double lo = -1.0, hi = 1.0;
  if (y - x < twopi) {
    // Shifts x into the first period, which leaves y less than two periods from 0. The branches
    // then only ask which of the turning points pi/2, 3pi/2, 5pi/2 and 7pi/2 lie between them.
    double sh = twopi * std::floor(x / twopi);
    x -= sh;
    y -= sh;
    double sx = std::sin(x), sy = std::sin(y);
    if (x <= pi2) {
      // No turning point inside means the end values are the bounds; with one inside, that side
      // stays at 1 or -1. For [1, 2], which contains pi/2, the result is [sin 1, 1].
      if (y <= pi2) lo = sx, hi = sy;
      else if (y < pi32) lo = sx < sy ? sx : sy;
    } else if (x <= pi32) {
      if (y <= pi32) lo = sy, hi = sx;
      else if (y < pi52) hi = sx > sy ? sx : sy;
    } else {
      if (y <= pi52) lo = sx, hi = sy;
      else if (y <= pi72) lo = sx < sy ? sx : sy;
    }
  }
  *ol = lo;
  *ou = hi;
}

void ie_cos(double x, double y, double* ol, double* ou) {
  const double twopi = 6.283185307179586, pi = 3.141592653589793, pi3 = 9.42477796076938;
  if (x == y) {
    *ol = *ou = std::cos(x);
    return;
  }
  // The full range is the default and covers both wide intervals and those containing a maximum
  // and a minimum.
  double lo = -1.0, hi = 1.0;
  if (y - x < twopi) {
    double sh = twopi * std::floor(x / twopi);
    x -= sh;
    y -= sh;
    double cx = std::cos(x), cy = std::cos(y);
    if (x <= pi) {
      if (y <= pi) lo = cy, hi = cx;
      else if (y < twopi) hi = cx > cy ? cx : cy;
    } else if (x <= twopi) {
      if (y <= twopi) lo = cx, hi = cy;
      else if (y <= pi3) lo = cx < cy ? cx : cy;
    }
  }
  *ol = lo;
  *ou = hi;
}

namespace {
inline bool is0(double l, double u) { return l == 0.0 && u == 0.0; }
inline bool is1(double l, double u) { return l == 1.0 && u == 1.0; }
inline void truth(double* r, int t) {  // 0 false, 1 true, 2 undecided
  r[0] = t == 1 ? 1.0 : 0.0;
  r[1] = t == 0 ? 0.0 : 1.0;
}
}  // namespace

int ie_op(int sel, int n, double* s) {
  double* A = s + n - 4;
  double* B = s + n - 2;
  switch (sel) {
    case 1: A[0] += B[0]; A[1] += B[1]; return n - 2;
    case 2: {
      double lo = A[0] - B[1], hi = A[1] - B[0];
      A[0] = lo;
      A[1] = hi;
      return n - 2;
    }
    case 3: {
      // A divisor that contains 0 has no bounded reciprocal. Otherwise 1/x is decreasing, which is
      // why its bounds are swapped in the product.
      if (B[0] <= 0.0 && 0.0 <= B[1]) return -1;
      ie_mul(A[0], A[1], 1.0 / B[1], 1.0 / B[0], &A[0], &A[1]);
      return n - 2;
    }
    case 4: ie_mul(A[0], A[1], B[0], B[1], &A[0], &A[1]); return n - 2;
    case 5: B[0] = sf_exp(B[0]); B[1] = sf_exp(B[1]); return n;
    case 6:
      if (!(B[0] > 0.0) || !(B[1] > 0.0)) return -1;
      B[0] = sf_log(B[0]);
      B[1] = sf_log(B[1]);
      return n;
    case 10: ie_sin(B[0], B[1], &B[0], &B[1]); return n;
    case 11: ie_cos(B[0], B[1], &B[0], &B[1]); return n;
    // True needs every pair of values to satisfy the relation and false needs none to: [1, 2] <=
    // [2, 3] is true, [1, 3] <= [2, 4] is undecided.
    case 53: truth(A, A[0] > B[1] ? 0 : A[1] <= B[0] ? 1 : 2); return n - 2;
    case 54: truth(A, A[0] >= B[1] ? 0 : A[1] < B[0] ? 1 : 2); return n - 2;
    case 55: truth(A, A[1] < B[0] ? 0 : A[0] >= B[1] ? 1 : 2); return n - 2;
    case 56: truth(A, A[1] <= B[0] ? 0 : A[0] > B[1] ? 1 : 2); return n - 2;
    case 57: {
      int t = (A[1] < B[0] || B[1] < A[0]) ? 0
              : (A[0] == A[1] && A[1] == B[0] && B[0] == B[1]) ? 1 : 2;
      truth(A, t);
      return n - 2;
    }
    case 58: {
      int t = (A[1] < B[0] || B[1] < A[0]) ? 1
              : (A[0] == A[1] && A[1] == B[0] && B[0] == B[1]) ? 0 : 2;
      truth(A, t);
      return n - 2;
    }
    case 60: {
      // One certain false settles the conjunction, even if the other side is undecided.
      int t = (is0(A[0], A[1]) || is0(B[0], B[1])) ? 0
              : (is1(A[0], A[1]) && is1(B[0], B[1])) ? 1 : 2;
      truth(A, t);
      return n - 2;
    }
    case 61: {
      int t = (is1(A[0], A[1]) || is1(B[0], B[1])) ? 1
              : (is0(A[0], A[1]) && is0(B[0], B[1])) ? 0 : 2;
      truth(A, t);
      return n - 2;
    }
    default: fatal(90);
  }
  return -1;
}
