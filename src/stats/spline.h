// Smoothing splines: the fit of a spline of degree k to weighted data with
// interior knots among the data and a penalty on the jumps of the k-th
// derivative (spl_fit), its evaluation with derivatives (spl_value), the
// knot-interval search (spl_interval), the band Cholesky routines of the
// normal equations, and the command spl.
//
// Arrays are 1-based: x[1 .. n], knots t[1 .. N], coefficients c[1 .. nc]
// with nc = N - k - 1; t[k+1] = xb and t[nc+1] = xe.
#pragma once

// Fits the spline; *nknots holds the room of t on entry (nest) and the
// knots used on return.  0 smoothing spline, 1 interpolating spline, 2
// least-squares polynomial; -1 invalid arguments, -2 more knots needed than
// nest, -3 iteration limit, -4 the iteration fell below s, -5 the normal
// equations could not be factored, -6 x not strictly ascending, -7 a weight
// not positive, -8 no memory.
int spl_fit(int n, const double* x, const double* y, const double* w, double xb, double xe, int k,
            double s, int* nknots, double* t, double* c, int maxit);
// The j-th derivative of the spline at x in knot interval l (0 for j < 0
// or j > k); work holds k + 2 doubles.
double spl_value(const double* t, int k, const double* c, int j, double x, int l, double* work);
// reset 1: remembers position 1 and returns 0.  Otherwise the l with
// t[l] <= x < t[l+1], searched from the remembered position; N when
// x >= t[N], 0 when x < t[1].
int spl_interval(int N, const double* t, double x, int reset);
// Cholesky factor U'U of the symmetric positive definite band matrix a of
// n rows and bandwidth bw (row i holds the elements (i, i) ... (i, i+bw-1)
// at a[(i-1) bw + 0 ... bw-1]), in place, with the reciprocal square roots
// on the diagonal; -1 when a pivot is not positive.
int spl_bandchol(int n, int bw, double* a);
// Solves U'U c = b with the factor of spl_bandchol; b[1 .. n] becomes c.
void spl_bandsolve(int n, int bw, const double* a, double* b);

int spl();
