// Householder least squares: the transformation builder and applier h12
// and the pseudorank least-squares solver hfti.  Matrices row by row,
// pointers to element (1,1), vectors to element 1.
#pragma once

// Constructs (mode 1) and applies (modes 1 and 2) the Householder
// transformation with pivot p and range l1..m held in u (increment iue)
// and up, to the ncv vectors of c: the pivot element of vector j is at
// (p-1)*ice + (j-1)*icv, its elements l1..m follow with increment ice.
void h12(int mode, int p, int l1, int m, double* u, int iue, double* up, double* c, int ice,
         int icv, int ncv);

// min ||A x - B|| for nb right-hand sides by Householder triangularisation
// with column pivoting.  A is m x n (row stride mda), B has max(m,n) rows
// and row stride nb.  mode 0: pseudorank only; 1: solve (solutions in the
// first n rows of B, residual norms in rnorm); 2: as 1 and, at full
// pseudorank, (A'A)^-1 in input column order in the leading n x n block of
// A.  h, g (n doubles) and ip (n ints) are work/output.  Returns the
// pseudorank: the number of leading |R(j,j)| > tau.
int hfti(int m, int n, int mda, int nb, double* a, double* b, double* rnorm, int mode, double* h,
         double* g, int* ip, double tau);
