// Interval arithmetic: the inclusion functions of the evaluator's interval
// mode (an interval takes two consecutive value-stack entries, the lower
// bound first; bounds are computed in ordinary double arithmetic and are
// not widened outward).  Owns the upper bounds of the argument and
// intermediate values that interval evaluation reads.
#pragma once

// Upper bounds beside uf_x (arguments, alphabetical order) and uf_intval
// (intermediates) in interval mode.  The user-function layer points them at
// its own storage before an interval evaluation; the lower bounds are uf_x
// and uf_intval themselves.
extern double* uf_xhi;
extern double* uf_intvalhi;

// Interval operation on the stack with n entries in use: two-operand
// selectors read A = [s[n-4], s[n-3]], B = [s[n-2], s[n-1]], write A's
// entries and return n-2; one-operand ones overwrite [s[n-2], s[n-1]] and
// return n.  -1 for an error (division by an interval touching 0, log of an
// interval not above 0), stack unchanged.  Selectors: 1 +, 2 -, 3 /, 4 *,
// 5 exp, 6 log, 10 sin, 11 cos, 53 le, 54 lt, 55 ge, 56 gt, 57 eq, 58 ne,
// 60 and, 61 or.  Any other: fatal 90.
int ie_op(int sel, int n, double* s);
// Interval product and hull; the result places may alias the operands.
void ie_mul(double al, double au, double bl, double bu, double* ol, double* ou);
void ie_minmax(double al, double au, double bl, double bu, double* ol, double* ou);
void ie_sin(double x, double y, double* ol, double* ou);
void ie_cos(double x, double y, double* ol, double* ou);
