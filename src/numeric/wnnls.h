// Nonnegative least squares with equality rows by the weighted method
// (wnnls) and its modified Givens rotations (wnl_rotmg, wnl_rotm).
// Matrices row by row, pointers to element (1,1), vectors to element 1.
#pragma once

// Solves min ||A x - b|| subject to E x = f and x(l+1..n) >= 0.  W holds
// me equality rows [E f] then ma least-squares rows [A b] (n + 1 columns,
// row stride ld >= n + 1); W is destroyed.  rnorm: residual norm of all
// rows (equality residuals without their weight).  Returns 0; -4 work
// arrays not available; -5 iteration limit 3(n-l) reached (solution still
// formed); -6 inconsistent final column permutation (x undefined).  With
// me + ma <= 0 or n <= 0 returns 0 leaving x and rnorm untouched.
int wnnls(double* w, int ld, int me, int ma, int n, int l, double* x, double* rnorm);

// Modified Givens transformation that zeroes the second component of the
// weighted pair (sqrt(d1) x1, sqrt(d2) y1); param = flag, h11, h21, h12,
// h22.  Callers pass d1 > 0 and d2 > 0.
void wnl_rotmg(double* d1, double* d2, double* x1, double y1, double* param);
// Applies a modified Givens transformation to two contiguous vectors.
void wnl_rotm(int n, double* x, double* y, const double* param);
