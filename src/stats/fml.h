// User-defined models and functions: the commands fml (maximum likelihood
// over the data-matrix cases), fmin (function minimisation), freg
// (nonlinear regression) and frml (maximum likelihood over episodes), and
// their parameter table.  The function and its arguments are the current
// user function (expr/ufunc.h); the minimisation is the minimiser layer's
// (numeric/minimize.h).
#pragma once

// mode 0 fml, 1 fmin, 2 freg, 3 frml; 0 after a completed minimisation,
// -1 otherwise.
int fml(int mode);
// The head of the parameter table of a user function (names of uf_argname,
// numbers in the tfmt= format).
void fml_tablehead();
// The parameter table of the n estimates in min_x, with standard errors
// from the diagonal obj_hdiag when errors is 1.
void fml_table(int n, int errors);
