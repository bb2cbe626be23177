// One-case evaluator internals shared with the integration layer: the
// value stack and the call that evaluates an integral operator.
#pragma once
#include <cstdint>

constexpr int ex_stackmax = 1000;  // entries of the value stack
// The value stack of ex_eval; a nested evaluation (an integrand) continues
// above its caller's top, on the same numbering as the derivative stacks.
extern double ex_vstack[];

// The integral operators int(, intn(, inth(.  The evaluator calls this at
// the last separator item of an integral (185 intn, 188 inth, 192 int),
// item sep, when the items start ... end-1 are being evaluated for case cs;
// *p is the value-stack top (ex_vstack), the bounds (a below b) or the
// point count lie on top.  The evaluator has already checked interval mode
// (29) and, with derivatives, that dv_sp (and dv_hsp) equal *p and that *p
// is below maxstd-3 (else 92).  ex_integral scans for the integrand and
// its end item, integrates (value, and with order 1/2 every gradient and
// Hessian component, the Leibniz terms of int( from the bound entries
// dv_grad/dv_hess[*p-2], [*p-1]), leaves the result with its derivatives
// at the first argument's entry, sets *p (and dv_sp, dv_hsp) one above it
// and *next to the end item's index (evaluation goes on after it).
// Returns 0 or an evaluation error.  It is defined by the integration
// layer (integ.cpp).
int ex_integral(int cs, const int* code, const double* value, int* index, int start, int end,
                int sep, int* p, int order, int* next);

// The value of an indexed variable, matrix or namelist term (0-based row
// and column, -1 sums over that dimension); 0, or 45 for an index out of
// range.  Shared by the one-case and the range evaluator.
int ex_mxindexval(int base, int ri, int ci, double* out);

// Julian day number of a calendar date (integer divisions truncate), and
// the calendar date of a Julian day number (what 0 year, 1 month, 2 day);
// in 64 bits.  Shared by the one-case and the range evaluator.
std::int64_t ex_julday(std::int64_t y, std::int64_t m, std::int64_t d);
std::int64_t ex_juldate(std::int64_t J, int what);
