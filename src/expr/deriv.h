// Derivative stacks: forward-mode first and second derivatives of an
// expression with respect to the arguments of the current user function.
// Owns the DerivStacks (a gradient of dv_n doubles and, for second
// derivatives, a packed lower-triangular Hessian of dv_nh doubles beside
// every value-stack entry of ex_eval, plus a constant flag), the
// per-intermediate derivative arrays of the user function, and the chain
// rules that the evaluator calls for every operator.
//
// Layout.  Entry k of every stack describes value-stack entry k of ex_eval
// (the same index, counted from 0; an evaluation starts at its stack base).
// dv_grad[k][0 .. dv_n-1] is the gradient in the alphabetical order of the
// arguments; dv_hess[k][j*(j+1)/2 + l] (0 <= l <= j < dv_n) is the packed
// Hessian.  In interval mode a value takes two entries (lower, upper): the
// lower entry's gradient is the lower bound of the gradient enclosure, the
// upper entry's gradient its upper bound (first derivatives only).
//
// After ex_eval(..., order 1 or 2, start, stack_base, interval) returns 0,
// the result's gradient is dv_grad[stack_base] (interval: lower bounds in
// dv_grad[stack_base], upper bounds in dv_grad[stack_base + 1]), its Hessian
// dv_hess[stack_base], and dv_resconst says whether it depends on no
// argument (then gradient and Hessian are zero).
#pragma once
#include <cstdint>

extern std::int16_t* dv_const;  // maxstd flags: 1 = entry depends on no argument
extern double** dv_grad;        // maxstd vectors of dv_n doubles
extern double** dv_hess;        // maxstd vectors of dv_nh doubles (order 2 only)
extern int dv_sp;               // gradient stack pointer (entries in use)
extern int dv_hsp;              // Hessian stack pointer (== dv_sp with order 2)
extern int dv_n;                // number of gradient components (arguments)
extern int dv_nh;               // dv_n (dv_n + 1) / 2
extern std::int16_t dv_resconst;  // constant flag of the last result
extern int dv_order;            // order the stacks were allocated for (0: none)
extern int dv_interval;         // 1 when the intermediate upper gradients exist
// Entries a push may use: maxstd normally.  While an integral keeps the
// gradients of its integrand at the bounds in entries maxstd-2 and
// maxstd-1, the integration layer lowers this to maxstd-2, so that an
// integrand evaluated with derivatives gets error 92 instead of
// overwriting them; it restores maxstd afterwards.
extern int dv_lim;

// With second derivatives, 1 marks an entry whose Hessian is zero and whose
// Hessian vector has not been written (arguments, constants, linear
// terms), so the rules skip it.  ex_eval writes the zeros (dv_hfill) before
// anyone reads the stacks: for its result at the end, and for the pending
// entries before an integral.  Whoever writes dv_hess[k] directly sets
// dv_hzero[k] = 0.
extern std::int8_t* dv_hzero;
// Writes the zero Hessians of the flagged entries from ... to-1.
void dv_hfill(int from, int to);

// Derivatives of the intermediate parameters of the user function, ninterm
// of each (allocated by dv_alloc): gradient (dv_n), upper gradient bound in
// interval mode, packed Hessian (order 2), and the constant flag.  The
// user-function layer fills them after evaluating intermediate j (from
// dv_grad/dv_hess[stack base] and dv_resconst); the evaluator copies them
// onto the stacks wherever the intermediate is used.
extern double** uf_intgrad;
extern double** uf_intgradhi;
extern double** uf_inthess;
extern std::int16_t* uf_intconst;

// flag 0: frees everything (0).  flag 1: nothing when order < 1 or n <= 0
// (0); otherwise allocates the stacks of depth maxstd for n arguments and
// ninterm intermediates (upper gradients with interval 1, Hessians with
// order 2), booked with mem_account.  -1 after "Insufficient memory.".
int dv_alloc(int flag, int order, int n, int ninterm, int interval);

// mode 0: entry sp (and sp+1 in interval mode) becomes a constant with zero
// derivatives; dv_sp (dv_hsp) advance.  mode 1: negates the derivatives of
// the top entry (interval: bounds exchanged and negated).  0, or 92 when
// the stack is full.
int dv_pushc(int mode, int order, int sp, int interval);
// Pushes argument k (alphabetical position): unit gradient e_k, zero
// Hessian.  0 or 92.
int dv_pushx(int order, int k, int sp, int interval);

// The chain rules.  sp is the value-stack pointer after the operands were
// pushed, s the value stack.  Each writes the result's derivatives into the
// first operand's entry and pops the others; 0 or an evaluation error.
// DERIV2: 0 zero derivatives, 1 + (iv: the evaluator halves the result's
// derivatives afterwards), 2 -, 3 *, 4 /, 5 ^, 6 poisson (also leaves the
// value log P at s[sp-2]).
int DERIV2(int sel, int order, int sp, double* s, int interval);
// DERIV3: 1 negbin (leaves the log-probability at s[sp-3]).
int DERIV3(int sel, int order, int sp, double* s, int interval);
// DERIVF1: 0 zero, 1 abs, 3 sqrt, 4 exp, 5 eexp, 6 log, 7 sin, 8 cos,
// 9 lgam, 10 ndf, 11 nd, 12 ndi (called after the value is computed:
// s[sp-1] then holds w = ndi(u), and the rule uses 1/phi(w)).
int DERIVF1(int sel, int order, int sp, double* s, int interval);
// DERIVF2: 1 icg with the derivative block D of sf_gamd (D[1] .. D[5]:
// dI/dx, d2I/dx2, dI/dp, d2I/dp2, d2I/dxdp).
int DERIVF2(int sel, int order, int sp, double* s, const double* D);
// DERIVF3: 1 tr, 2 bivn.
int DERIVF3(int sel, int order, int sp, double* s, int interval);

// The partial derivatives of the bivariate normal distribution function
// F(x, y; r): d[0..2] = dF/dx, dF/dy, dF/dr; h[0..5] the packed second
// derivatives (xx, yx, yy, rx, ry, rr).  -1 unless -1 < r < 1.
int dv_bivn(double x, double y, double r, double* d, double* h);
