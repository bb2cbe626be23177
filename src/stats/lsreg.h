// Linear regression of one data-matrix variable on others: the commands
// lsreg (least squares with case weights, linear equality and inequality
// constraints, effect-coding groups of dummies and White's covariance) and
// l1reg (least absolute deviations), and the L1 fit l1fit that the x-plot
// regression lines use as well.
#pragma once
#include <string>

// The common start of the regression commands: the echo, the data-matrix
// check and the title line (title, then " Current memory: ..."); the
// parameter list after the keylen characters of the keyword into *plist
// when one is given.  1 to go on, 0 after error -18, -1 after a failed
// echo.
int reg_begin(const char* title, int keylen, std::string* plist);
// Closes the dnuq= file after its writer reported whether the writes
// succeeded: 0 after "NUQ description written to: %s", -1 after the
// error message.
int reg_descclose(bool written);
// Writes the p by p matrix V (1-based, row by row) to the pcov= file when
// one is open and reports it ("Unscaled covariance matrix written to"
// with unscaled); 0, or -1 after a failed write.
int reg_pcov(int p, const double* V, bool unscaled);

// Replaces the n rows of s doubles in d (row by row) by the s rows of a
// triangle R with the same cross products, so that every least-squares
// quantity of the rows [A b] (solution, ranks, residual norm, covariance
// up to the row count in its variance) is that of R and lsei can work on
// s rows in place of n.  Uses scratch arrays 8 and 9.  0, or -1 when
// memory runs out.
int ls_rowsreduce(double* d, int n, int s);
// The same row by row, for rows that are made one block at a time:
// ls_triopen starts an empty triangle of s columns and returns the buffer
// for up to LS_BLOCK rows (nullptr when memory runs out); ls_triadd
// reduces the first rows rows of that buffer into the triangle, which
// leaves the buffer free for the next block; ls_triclose copies the s
// rows of the triangle to d.
constexpr int LS_BLOCK = 512;
double* ls_triopen(int s);
void ls_triadd(int rows);
void ls_triclose(double* d);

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
