// Sweep inversion of a symmetric matrix with rank decision (la_sweep).
// Full row-major storage with row stride n, pointer to element (1,1).
#pragma once

// Inverts the symmetric n x n matrix a in place by sweeping its pivots in
// natural order; dependent pivots get zero rows and columns.  Only the
// lower triangle is read; on return a is symmetric.  Returns the rank, or
// -1 when the work vector cannot be allocated (a untouched).
int la_sweep(int n, double* a);
