// CES minimiser (algorithms 7 and 8).
// Owns ces_min, the tensor method for unconstrained minimisation: Newton
// iterations on a quadratic model (7) or with rank-one tensor terms (8),
// the Schnabel-Eskow modified Cholesky factorisation, the backtracking
// line search, finite-difference derivatives, and min_ces, which runs it
// on the minimiser's free parameters.  Matrices are full n x n, row by
// row, element (i,j) at (i-1)*n + j; vectors are 1-based.
#pragma once

// Derivative option of the run: 0 finite differences, 1 gradient, 2
// gradient and second derivatives (set by the settings adjustment).
extern int ces_dopt;
// Final scaled gradient and scaled parameter change of the last run.
extern double ces_sgrad, ces_sstep;

// Algorithms 7 and 8 on the free parameters: 0 (status in min_status), -1
// (memory), 1 (evaluation error).
int min_ces(int model);

// Steps of the minimiser.  Matrices with row stride ld, element (i,j) from
// 1 at a[(i-1)*ld + j]; the leading m x m block is factored into the lower
// triangle, the strict upper triangle is left as it was.
// Schnabel-Eskow modified Cholesky factorisation: e[1..m] the amounts
// added, g the Gerschgorin work vector, piv the pivot order; true when
// rows were interchanged.
bool ces_modchol(double* a, int ld, int m, double* e, double* g, int* piv);
// Perturbed Cholesky factorisation: the factor of A + mu I (mu = 0 when
// the modified factorisation neither interchanged nor added); sd receives
// the diagonal of A.
void ces_pchol(double* a, int ld, int m, double* e, double* g, int* piv, double* sd);
// Real roots r[0] <= r[1] <= r[2] of c4 b^3 + c3 b^2 + c2 b + c1 (c4 != 0);
// a single real root is returned three times.
void ces_cubic(double c4, double c3, double c2, double c1, double r[3]);
// The root of the one-variable tensor problem; false when there is no
// tensor step.
bool ces_beta(double c4, double c3, double c2, double c1, double* beta);
