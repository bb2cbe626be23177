// Distribution functions.
// Owns the standard normal density, distribution function, its inverse and
// hazard, Student's t, chi-square and F distribution functions, the
// bivariate normal and the multivariate normal orthant probabilities with
// their limit vector mvn_upper.  All are pure functions of their arguments
// (the normal ones clamp to the machine constants); nothing here prints
// except the two internal-error stops of cdnif1 and cdtf.
#pragma once

// phi(x), the standard normal density.
double ndens(double x);
// Phi(x), kept inside [sqrteps, 1 - sqrteps].
double cdnf(double x);
// Phi^-1(p) for 0 < p < 1 (outside: internal error 28).
double cdnif1(double p);
// The normal hazard phi(x) / (1 - Phi(x)); 0 for x < -22.9.
double millsr(double x);
// P(T <= t) for Student's t with df >= 1 degrees of freedom, an integer
// value of any size (df < 1: internal error 29).
double cdtf(double t, double df);
// P(chi2_df <= x); -1 when x < 0 or df < 1.
double cdchf(double x, int df);
// P(F_{m,n} <= x) for integer values m, n >= 1 of any size, clamped to
// [0, 1].
double cdff(double x, double m, double n);
// The regularized incomplete gamma integral of shape s > 0 at a >= 0:
// *p = P(s, a) and *logq = log(1 - P(s, a)), by the series of P below
// a = s + 1 and the continued fraction of the upper tail above, so that
// log Q keeps its digits far in the upper tail where P rounds to 1.
void icg_pq(double s, double a, double* p, double* logq);
// P(X <= x, Y <= y) for standard normals with correlation r; *out_err -1
// (result 0) when r is outside [-1, 1], else 0.
double bivn_prob(double x, double y, double r, int* out_err);

// Upper limits u[1 ... m] of a multivariate normal probability (index 0 not
// used), filled by the callers before mvn_prob.
constexpr int mvn_maxdim = 20;
extern double mvn_upper[mvn_maxdim + 1];

// P(X_1 <= u_1, ..., X_m <= u_m) for X ~ N(0, R).  u[1 ... m]; R the m x m
// correlation matrix row by row in R[1 ... m*m] (R[0] not used).  k in
// 2 ... 10: one evaluation with k quadrature points; 12 ... 20: 2, 3, ...
// up to k - 10 points; other k up to 10 points, stopping as soon as two
// successive results differ by at most eps (*out_diff the last difference).
// Returns 0; 1 when the accuracy was not met (*out_p the last result); -1
// for a dimension outside 0 ... 20; -2 for an improper matrix.
int mvn_prob(int m, int k, const double* u, const double* R, double* out_p, double eps,
             double* out_diff);
// One evaluation with f quadrature points: positive limits removed by
// inclusion-exclusion, then mvn_quad.  Same arguments and codes as mvn_prob.
int mvn_orth(int m, int f, const double* u, const double* R, double* out_p);
// The reduced problem of dimension d with all limits v[1 ... d] <= 0 and
// the d x d matrix R[1 ... d*d], by the f-point half-range Gauss-Hermite
// product rule.  Returns 0, or -2 for an improper matrix.
int mvn_quad(int d, int f, const double* v, const double* R, double* out_p);
