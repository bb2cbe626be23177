// User-defined functions: the current UserFunction of a fn= right-hand side.
// Owns its intermediate parameters (names, compiled code, current values),
// the function and constraint expressions, the arguments (names, values in
// alphabetical order, sort order and ranks), the level variables of a
// multilevel function and the summation state.  The expression compiler
// looks the names up here and the evaluator reads the values.  The function
// lives for one command: uf_define(..., 0, ...) frees it.
//
// Argument order: every argument vector, gradient and Hessian handed in or
// out is in ascending byte order of the argument names; an argument token
// of the compiled code (3000 + j) refers to argument j in order of first
// appearance and the evaluator maps it through uf_argrank.
#pragma once
#include <cstdint>

constexpr int uf_maxinterm = 50;   // intermediate parameters
constexpr int uf_maxargs = 1000;   // arguments

extern int uf_ninterm;           // intermediate parameters defined
extern int uf_nargs;             // arguments
extern const char** uf_intname;  // names of the intermediate parameters
extern const char** uf_argname;  // names of the arguments (order of appearance)
extern double* uf_intval;        // current values of the intermediate parameters
extern double* uf_x;             // argument values, in alphabetical order
extern int* uf_argrank;          // alphabetical position of argument j
extern int* uf_argsort;          // argument index at alphabetical position k
extern int uf_namew;             // length of the longest argument name

// Index of the intermediate parameter, or of the argument, whose name is the
// len characters at p; -1 when there is none.
int uf_findinterm(const char* p, int len);
int uf_findarg(const char* p, int len);

// 1 while a user-defined function is defined.
extern int uf_defined;
extern int uf_convalid;   // 1 when a con= expression was accepted
// How the function is summed: 0 one evaluation, 1 over the data-matrix
// cases (or level-1 units), 2 over the episodes (set by the caller).
extern int uf_state;
extern int uf_nlevel;              // levels of a multilevel function (0: none)
extern int* uf_levelvar;           // data-matrix variable of level L at L-1
extern std::int16_t* uf_intlevel;  // L when intermediate i is fnL, else 0

// One compiled expression: all three item fields and the item count.
struct UfExpr {
  int* code = nullptr;
  double* value = nullptr;
  int* index = nullptr;
  int n = 0;
};
extern UfExpr uf_fn;             // the function expression
extern UfExpr uf_con;            // the constraint expression
extern UfExpr uf_int[uf_maxinterm];  // the intermediates

// flag 1: compiles the definition (intervals allowed with iv 1) and stores
// the number of episode-dependent terms in *out_ntype5; 0 or -1 after its
// message (everything freed).  flag 0: frees the current function; 0.
int uf_define(const char* text, int flag, int* out_ntype5, int iv);

// Collects the arguments of one expression text: every lower-case word
// that is not followed by "(" and that the operator look-up does not
// resolve becomes a new argument.  Data-matrix names (whatever they name),
// numbers (exponent included) and #hex constants are skipped whole, so no
// argument is ever made of the tail of another token.  0, or -1 after
// "Error: exceeded max number of arguments." or "Insufficient memory.".
int uf_args(const char* text);

// Evaluates the intermediates and then the function for case cs with the
// derivative order (0, 1, 2); gradient and Hessian stay on entry 0 of the
// derivative stacks.  0 or an evaluation error.
int uf_evalcase(int cs, double* out_f, int order, int record);
// One unit from case cs: with levels the level functions are summed over
// the cases of the lower-level units first; *out_next is the case after
// the unit.  0 or an evaluation error.
int uf_unit(int cs, double* out_f, int order, int* out_next);
// Value (order 0), gradient (1) and Hessian (2) of the function at x[0..n-1],
// summed as uf_state says.  g[1..n]; form 1: H full n x n (H[(j-1)n + k]),
// form 2: Hdiag[1..n] and the strict lower triangle H[1..n(n-1)/2].  The
// derivative stacks must be set up (dv_alloc) for order > 0.  0 or an
// evaluation error (the sums so far are then not to be used).
int uf_eval(double* out_f, int n, const double* x, int order, int form, double* g, double* H,
            double* Hdiag);
// Interval value (order 0) and interval gradient (order 1, glo/ghi 0-based)
// for the box [xlo, xhi], summed over the cases or episodes (no levels).
int uf_ieval(double* out_flo, double* out_fhi, int n, const double* xlo, const double* xhi,
             int order, double* glo, double* ghi);
// One case in interval mode (values summed into the outputs by uf_ieval).
int uf_iunit(int cs, double* out_flo, double* out_fhi, int order);
// The summation line; nothing when uf_state is 0.
void uf_report();
// The parameter table for x[1..n] with optional bounds lower/upper[1..n];
// 0, or -1 after "Error in bounding box.".
int uf_partab(int n, const double* x, int bounds, const double* lower, const double* upper,
              int nostart);
// The residual file of pres= for the final parameters x[1..n]; 0 or -1.
int uf_resid(int n, const double* x);

// Links to the minimiser's objective interface, the mpgrad result matrix
// and the episode iterator.  Those modules are not part of the program yet:
// the defaults below stand for "not requested" and "no episodes"; whoever
// builds them points these at the real objects.
struct UfLinks {
  int* obj_case;        // running row counter of one evaluation
  const int* ml_opg;    // 1: outer products of unit gradients in place of H
  const int* obj_casegrad;  // 1: store unit gradients as rows of mpgrad
  // The mpgrad matrix: data (row r, column c at r*cols + c), rows, columns;
  // nullptr when there is none.
  double* (*mpgrad)(int* rows, int* cols);
  // Stores the mpgrad v= variables of case cs into the last columns of row.
  void (*mp_putvar)(int row, int n, double* data, int nv, const std::int16_t* vars, int cs);
  // The episode iterator: flag 1 resets, flag 0 delivers the next episode's
  // case in *cs and returns 1, or 0 when there are no more.
  int (*ep_next)(int flag, int* cs);
  // The value of data-matrix variable v in case cs (level variables).
  double (*getval)(int v, int cs);
};
extern UfLinks uf_links;
