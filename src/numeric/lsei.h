// Linear least squares under linear constraints: lsei (equalities and
// inequalities), lsi (inequalities only) and lpdp (least distance
// programming).  Matrices row by row, pointers to element (1,1), vectors
// to element 1.
//
// Result codes: 0 solved; -1 equality constraints contradictory (x is
// their least-squares compromise); -2 inequality constraints cannot be
// satisfied; -3 both; -4 a work array cannot be allocated; -5 the
// nonnegative least squares reached its iteration limit; -6 the
// nonnegative least squares ended with an inconsistent permutation.
#pragma once

// min ||A x - b|| subject to E x = f and G x >= h.  W has me + ma + mg rows
// [E f], [A b], [G h] of n + 1 doubles (row stride n + 1) and is
// destroyed.  With cov set, the covariance of x is returned in the leading
// n x n block of W (row stride n + 1); W must then have at least n rows
// (a caller breaking that is an internal error).
int lsei(double* w, int me, int ma, int mg, int n, double* x, int cov, double* rnorme,
         double* rnorml, int* lsirank, int* kranke);

// min ||A x - b|| subject to G x >= h: ma rows [A b] then mg rows [G h]
// with row stride ld; the right-hand sides are in column n + 1.
int lsi(double* w, int ld, int ma, int mg, int n, double* x, double* rnorm, int* krank, int cov);

// min ||x(1..nw)|| subject to G x(1..nw) + H x(nw+1..nw+nz) >= y for the m
// rows [G H y] of a (row stride ld); a is scaled in place.
int lpdp(double* a, int ld, int m, int nw, int nz, double* x, double* wnorm);
