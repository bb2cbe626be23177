// Result matrices: the matrices estimation commands fill on request
// (mplog=, mppar=, mpcov=, mpgrad=, mpres=).
// Owns the slots and remembered shapes of the created result matrices; the
// requested names, states and v= lists live in the parameter block.
#pragma once
#include <cstdint>

extern int mplog_slot, mppar_slot, mpcov_slot, mpgrad_slot, mpres_slot;
extern int mpgrad_rows, mpgrad_cols, mpres_rows, mpres_cols;

// Creates the result matrix of type 1 log likelihood, 2 parameters,
// 3 covariance, 4 gradients, 5 residuals; 0 or -1 (slot -1).
int mp_create(int type, int rows, int cols);
// Fill routines: they do nothing when the matrix was not requested; -1 and
// state -1 when it could not be created.  Vectors and matrices are 1-based,
// row by row.
int mp_putlog(double value);
int mp_putpar(int n, const double* x);
int mp_putparm(int a, int b, const double* x);
int mp_putcov(int n, const double* c);
// Stores the values of variables vars[0..nv-1] in case cs into the last nv
// of the n columns of row (0-based) of data (1-based layout).
void mp_putvar(int row, int n, double* data, int nv, const std::int16_t* vars, int cs);
// Report lines of every requested result matrix.
void mp_report();
// Called by mat_alloc when slot k is freed or reused.
void mp_slotgone(int k);
