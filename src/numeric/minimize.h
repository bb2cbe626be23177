// Function minimisation layer: the objective interface with the model
// function table, the minimiser settings and their adjustment, starting
// values, the settings, convergence and function-value reports, the
// protocol file printers, and the driver min_run with its covariance pass,
// back-transformation and output files.
//
// Owns: the ObjectiveInterface globals (obj_*, ml_opg, min_npar ...), the
// minimiser vectors allocated by min_setup, the run state (min_status,
// min_niter, min_fval, the counters and the kept report values) and the
// CES copies (ces_dopt, ces_sgrad, ces_sstep).
//
// The settings themselves live in min_settings (core/params.h); dopt and
// ndigit are ordinary parameters (par.dopt, par.ndigit).
//
// Vectors are doubles indexed from 1 (element 0 unused).  Packed symmetric
// matrices: diagonal in one vector, strict lower triangle row by row in
// another, element (i, j), i > j, at (i-2)(i-1)/2 + j.
//
// The algorithms (minalg.h, ces.h) and the parameter constraints
// (mincon.h) have their own headers, included at the end.
#pragma once
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Objective interface.
extern int min_npar;    // model parameters n
extern int min_nfree;   // free parameters (n minus independent constraints)
extern int min_ntri;    // n(n-1)/2
extern int min_nftri;   // min_nfree(min_nfree-1)/2
extern int min_nalloc;  // parameters the vectors were allocated for
extern double* obj_x;   // parameters the model function reads (1..n)
extern int obj_func, obj_grad, obj_sec;  // requests: value, gradient, second derivatives
extern int ml_opg;        // 1: outer product of case gradients in place of H
extern int obj_casegrad;  // 1: store case gradients as rows of mpgrad
extern int obj_case;      // running case counter of one evaluation
extern double obj_value;  // accumulated value
extern double* obj_g;     // gradient 1..n
extern double* obj_hdiag; // second-derivative diagonal 1..n
extern double* obj_hlow;  // packed strict lower triangle (min_hcap entries)
extern std::int64_t min_hcap;  // capacity of obj_hlow
extern double* ml_cgrad;  // per-case gradient scratch of a likelihood (or nullptr)
extern int min_nevals, min_ngrad, min_nhess;  // evaluation counters
extern int min_firstflag; // set before the first evaluation of a run
extern double min_fstart; // unscaled value of the first successful evaluation

// Clamp bounds of min_clamp.
constexpr double min_clamplo = -3.3333333e33;
constexpr double min_clamphi = 3.3333333e33;

// The model function table: number, function, argument kind (0 none,
// 1 passes 0, 2 passes the model number), value only.
struct MinModel {
  int model;
  int (*fn)(int arg);
  int argkind;
  int value_only;
};
// The entry of a model number, or nullptr when there is none.
const MinModel* min_model(int model);
// Replaces the function of the table entry of model (command families
// that are built later, and tests); the previous function, nullptr when
// the model has no entry.
int (*min_setmodelfn(int model, int (*fn)(int)))(int);

// Evaluates the objective of model at x (1..min_nfree under constraints,
// else 1..min_npar): request 0 value, 1 with gradient, 2 with second
// derivatives; scale 1 multiplies by dscal.  *err receives the model
// function's result (0 success).  Returns *err.
int min_eval(const double* x, int model, int request, int scale, int* err);
// Evaluates a trial point of a search (request and scaling as min_eval with
// scale 1).  0 when the value can be used; 1 when the evaluation failed or
// a value was clamped in it (a clamp-bound hit, or an overflow flag of exp
// or log, or a probability out of range): the search counts such a point as
// worse than its current one.  The flags the trial raised stay counted.
int min_trial(const double* x, int model, int request);
// 1 while min_trial evaluates: a model function then prints no message of
// its own when it fails, the search goes on.
extern int min_intrial;
// Clamps the requested parts into the clamp bounds; 1 when anything was
// clamped (numerical problem 2 counted), else 0.
int min_clamp();
// Model 999: the user-defined function of the fml family; 0 or 1.
int min_userfn();
// Gradient g[1..min_npar] -> gradient over the free parameters.
void min_congrad(double* g);
// obj_hdiag/obj_hlow -> second derivatives over the free parameters.
void min_conhess();

// ---------------------------------------------------------------------------
// Settings (min_settings of core/params.h) and their adjustment.
extern int min_konvge;  // simplex convergence-check interval (5)
// Resets the settings (dopt and ndigit excepted).
void min_defaults();
// Adjusts the settings to the chosen algorithm.
void min_adjust();

// ---------------------------------------------------------------------------
// Minimiser vectors, allocated by min_setup(1, ...), freed by min_setup(0).
extern int min_allocated;
extern double* min_x;      // parameter vector 1..n
extern double* ml_xlow;    // bounds (only when asked for), else nullptr
extern double* ml_xhigh;
extern double* min_wv1;    // n(n-1)/2 + 1
extern double* min_wv2;    // n + 1
extern double* min_wv3;    // n + 1
extern double* min_xw;     // work point n + 1
extern double* min_dir;    // search vector (algorithms 5 to 8), else nullptr
extern double* min_cesh;   // n x n matrix of algorithms 7 and 8 (row-major, from 0)
extern double* min_cesv;   // vector of n+1 of algorithms 7 and 8
extern int ml_startgiven;  // starting values came from xp= or dsv=

// flag 1: settings report and allocation (bounds 1 also ml_xlow/ml_xhigh);
// flag 0: frees.  kind 0 maximum likelihood, 1 function minimisation,
// 2 nonlinear regression.  0, or -1 after "Insufficient memory.".
int min_setup(int flag, int kind, int bounds);
// Starting values x[1..n] (and bounds) from xp= or the dsv file; 0 or -1.
int min_start(int n, double* x, int bounds, double* low, double* high);

// ---------------------------------------------------------------------------
// Run state and reports.
extern int min_status;   // outcome of the last run (codes of the status table)
extern int min_niter;    // iterations
extern int min_kind;     // kind of the current run
extern double min_fval;  // current best scaled objective value
extern double min_ffinal, min_fvar, min_gnorm, min_dfabs, min_dprel;
// 1 when min_ces left a finite-difference Hessian (divided by dscal) in
// obj_hdiag/obj_hlow and the final gradient in obj_g.
extern int min_fdhess;

// Convergence report (kind 0 log likelihood, else function).
void min_convreport(int kind);
// Function value report, files written, result matrices.
void min_fvalreport(int kind);

// ---------------------------------------------------------------------------
// Protocol file (the prot parameter slot; level 1 prot=, 2 prot1=, 3 prot2=).
// Protocol level, 0 without a protocol file.
int min_protlevel();
// The protocol stream, or nullptr.
std::FILE* min_protfp();
// printf into the protocol file (nothing without one).
void prot_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// printf on the error stream when the silent level is below 2.
void min_errprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Header of the protocol (what 1 rate, 2 qreg, 3 user log likelihood,
// 4 function minimisation, 5 nonlinear regression, 6 user rate model).
void prot_header(int what, int model, int bounds);
// Title line, then the numbers in the pfmt= format.
void prot_vec(const char* title, int n, const double* v);          // v[1..n]
void prot_mat(const char* title, int rows, int cols, const double* a);  // a[j + cols*i]
void prot_hess(const char* title, int n);  // obj_hdiag/obj_hlow
void prot_scalar(const char* title, double value);
void prot_ivec(const char* label, int n, const std::int32_t* v);   // v[0..n-1]
void prot_svec(const char* label, int n, const std::int16_t* v);
void prot_cvec(const char* label, int n, const std::int8_t* v);
// Status text of the protocol file for statuses -5 ... 2.
void prot_status();

// ---------------------------------------------------------------------------
// Driver.
// Runs algorithm mina on model (kind 0 maximum likelihood, 1 function
// minimisation, 2 nonlinear regression), then the covariance pass, the
// back-transformation, the files and result matrices.  0 when the run
// ended, -1 after a memory failure, positive after an evaluation error.
int min_run(int model, int kind);
// Inverts a packed symmetric matrix in place; the rank, -1 on memory failure.
int min_sweep(int n, double* d, double* t);
// Covariance over the free parameters -> over all model parameters.
void min_conback();

// ---------------------------------------------------------------------------
// The algorithms (numeric/minalg.h, numeric/ces.h) and the parameter
// constraints (numeric/mincon.h) are declared in their own headers.
#include "numeric/ces.h"
#include "numeric/minalg.h"
#include "numeric/mincon.h"
