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
