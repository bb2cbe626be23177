// Singular value decomposition and generalised inverse.
// Owns la_svd (Householder bidiagonalisation and implicitly shifted QR,
// A = u diag(q) v', singular values not sorted) and la_ginv (the
// Moore-Penrose inverse built on la_svd).
//
// Storage: matrices row by row with 1-based indices, element (i,j) of an
// m x n matrix at index (i-1)*n+j, element 0 unused; vectors are 1-based.
// The routines print nothing; their callers report the codes.
#pragma once

// Singular values q[1..n] of the m x n matrix a (read only, m >= n);
// job 0 values only, 1 also u (m x n), 2 also v (n x n), 3 both.  u and v
// are needed in every case (u is working storage).
// 0; 1 when one singular value needed more than 30 QR sweeps or a is not
// finite; -2 when m < n; -1 no memory.
int la_svd(int m, int n, const double* a, double* q, double* u, double* v, int job);

// Replaces the m x n matrix a by its n x m generalised inverse (same array)
// and returns the pseudorank: the number of singular values above
// max(q) * max(m,n) * mach_eps, the same cutoff that selects the terms of
// the inverse.  -1 no memory; -2 when m < n; -3 when la_svd did not
// converge (a is then unchanged).
int la_ginv(int m, int n, double* a);
