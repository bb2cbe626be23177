// Linear regression of one data-matrix variable on others: the commands
// lsreg (least squares with case weights, linear equality and inequality
// constraints, effect-coding groups of dummies and White's covariance) and
// l1reg (least absolute deviations), and the L1 fit l1fit that the x-plot
// regression lines use as well.
#pragma once

// Least-squares regression; 0 when done, -1 after an error.
int lsreg();
// L1-norm regression; 0 when done, -1 after an error.
int l1reg();

// Minimises the sum of absolute residuals of the n by p system X b = y by
// the Barrodale-Roberts simplex method.  X is row by row, 1-based (element
// (i, j) at X[j + p (i - 1)]), y and b are 1-based; neither X nor y is
// changed.  sum receives the minimum sum of absolute residuals, rank the
// rank of X found.  Returns 0 when the solution is unique, 1 when it is
// possibly not unique, 2 when rounding errors ended the calculation early,
// -2 when the work space cannot be had (nothing is set then).
int l1fit(int n, int p, const double* X, const double* y, double* b, double* sum, int* rank);
