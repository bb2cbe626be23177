// Orthogonal distance regression: the trust-region Levenberg-Marquardt
// solver odr_drive for one response and diagonal weights, with its scale
// factors, the accuracy estimate of f, the Jacobians (analytical or by
// forward differences), the Levenberg-Marquardt parameter search, the
// steps with the case-by-case elimination of the input errors, and the
// covariance of the estimates.
//
// Owns the OdrStatus globals below: the caller sets the mode, the kind of
// derivatives, the iteration limit and the cycle number, clears the
// counters and the result offsets before each call, and reads the results
// from the work array at the published offsets (element k of a result at
// work[offset + k]; an offset of 0 means not available).
//
// Arrays are counted from 1 (element 0 unused).  A matrix per case is
// stored case by case: element (i, k) of an n x m matrix at [(i-1)*m + k].
// The model reaches the solver through the two callbacks odr_fcnp and
// odr_jacp (set by the caller); both return 0, or -1 after printing their
// message.
#pragma once
#include <cstdint>

// f(i) = f(xd(i); beta) for i = 1..n into f[1..n]; beta[1..np], xd n x m.
using OdrFcn = int (*)(int n, int np, int m, const double* beta, const double* xd, double* f);
// df/dbeta (n x np) into fjb and, in orthogonal-distance mode, df/dx
// (n x m) into fjd.
using OdrJac = int (*)(int n, int np, int m, const double* beta, const double* xd, double* fjb,
                       double* fjd);
extern OdrFcn odr_fcnp;
extern OdrJac odr_jacp;

extern int odr_mode;     // 1 orthogonal distance, 0 ordinary least squares
extern int odr_anader;   // 1 analytical derivatives (odr_jacp), 0 forward differences
extern int odr_maxit;    // iteration limit
extern int odr_cycle;    // caller's cycle number (table header in cycle 0 only)
extern int odr_niter, odr_nfcn, odr_njac;  // counters (cleared by the caller)
extern int odr_rankdef;  // rank deficiency of the final step computation
extern int odr_df;       // degrees of freedom, set with odr_cov
extern double odr_sums[3];  // sum (w eps)^2, sum (w d delta)^2, residual variance
// Result offsets into work: predicted values (n), response errors (n),
// x + delta (n x m), standard errors (np), covariance upper triangle (np x np).
extern int odr_yhat, odr_eps, odr_delta, odr_sd, odr_cov;

// Minimum lengths of the work arrays.
std::int64_t odr_lwork(int n, int m, int np);
inline int odr_liwork(int np) { return np + 8; }

// Clears the counters, the results and the offsets.
void odr_clear();

// Fits y = f(x + delta; beta) + eps.  ifixb[1..np] nonzero: estimated
// (nullptr: all); ifixx with ldifx 1 or n flags inputs with an error
// (ldifx 0: none); WD with ldwd 1 or n the delta weights (WD[1] < 0: one
// weight |WD[1]|); WE[1..n] the case weights (WE[1] < 0: all 1).  Returns
// 3, 2, 1 (converged: both, parameters, sum of squares), 0 (iteration
// limit) or a negative status (-1 ... -9).
int odr_drive(int n, int m, int np, const double* X, const std::int8_t* ifixx, int ldifx,
              const double* Y, double* beta, const std::int8_t* ifixb, const double* WD,
              int ldwd, const double* WE, int ndigit, double taufac, double sstol,
              double partol, double* work, std::int64_t lwork, int* iwork, int liwork);

// The steps of the solver on its current problem (valid inside odr_drive).
// Weighted Jacobians at the current estimates; 0 or -1.
int odr_jacobian();
// Forward-difference Jacobians of the estimated parameters and the inputs; 0 or -1.
int odr_fdjac();
// Steps s and t for the Levenberg-Marquardt parameter alpha; the scaled norm.
double odr_step(double alpha);
// Parameter search for the radius *tau (fixed on the first iteration);
// *alpha in and out, the scaled step norm in *phi; the number of step
// computations (1 ... 11, 12 when the search failed).
int odr_lm(double* tau, double* alpha, double* phi);
// t(i,k) = num(i,k) / ((w_i d_ik)^2 + alpha tt(i,k)^2) in place.
void odr_esolve(double alpha, double* t);
