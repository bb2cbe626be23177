// Cholesky kernels.
// Owns the packed inner-product Cholesky factorisation la_pchol and the
// full-storage factorisation dpofa with its determinant and inverse dpodi.
// Matrices are row by row: a points at element (1,1) and element (r,c),
// counted from 1, is a[(r-1)*ld + (c-1)].  None of these routines allocates,
// prints or keeps state.
#pragma once

// a[1 ... n(n+1)/2] (a[0] not used): the lower triangle by rows, element
// (i,j), j <= i, at position i(i-1)/2 + j.  Overwritten by the factor L with
// A = L L'.  Returns 0, or the row i whose pivot is below mach_sqrteps times
// the largest diagonal element (or not positive, or NaN); rows before i
// then hold their final values.
int la_pchol(int n, double* a);
// Upper triangle of the n x n matrix overwritten by R with A = R'R.
// Returns 0; j > 0 when the leading minor of order j is not positive
// definite; -1 when a division by a zero diagonal element would occur.
int dpofa(double* a, int ld, int n);
// After dpofa: job / 10 nonzero computes det[0] * 10^det[1] (1 <= |det[0]|
// < 10 or det[0] = 0); job % 10 nonzero overwrites the upper triangle with
// that of the inverse.  Returns 0, or -1 when a zero diagonal element of R
// is met during inversion.
int dpodi(double* a, int ld, int n, double* det, int job);
