// Dense linear-algebra kernels shared by the numerical library: QR with
// column pivoting and its solver, triangular solves, the triangular
// condition estimate, the column-exchange update of a triangular factor,
// the overflow-safe Euclidean norm and the small vector and matrix helpers.
//
// Storage: matrices row by row; a matrix with row stride ld has element
// (r, c), counted from 1, at offset (r-1)*ld + (c-1) from the pointer passed
// (the pointer is element (1,1)).  Vectors are passed as a pointer to their
// element 1.  A column is thus a vector with increment ld.  None of these
// routines allocates, prints or keeps state between calls.
#pragma once

// Householder QR of the n x p matrix x; job != 0 pivots columns as jpvt
// asks (>0 initial, <0 final, 0 free).  qraux, jpvt, work hold p values.
void dqrdc(double* x, int ld, int n, int p, double* qraux, int* jpvt, double* work, int job);

// Applies the factors of dqrdc (first k columns).  Job digits: 10000 qy,
// units..thousands nonzero qty, 100 b, 10 rsd, 1 xb.  info: 0, or the index
// of a zero diagonal element of R met while computing b.  x is restored.
void dqrsl(double* x, int ld, int n, int k, const double* qraux, const double* y, double* qy,
           double* qty, double* b, double* rsd, double* xb, int job, int* info);

// Solves T x = b or T' x = b in place.  Units digit of job: 1 upper,
// 0 lower; tens digit: 1 transposed.  info: index of the first zero
// diagonal element (b untouched), else 0.
void dtrsl(const double* t, int ld, int n, double* b, int job, int* info);

// Estimate of the reciprocal 1-norm condition number of the triangle t
// (job 0 lower, otherwise upper); z (n) is work and returns the
// approximate null vector.
void dtrco(const double* t, int ld, int n, double* rcond, double* z, int job);

// Updates the p x p upper triangle r for a circular shift of its columns
// k..l (job 1 right, 2 left); the same rotations are applied to rows of the
// p x nz matrix z (row stride ldz).  cs receives the l-k cosines; sn holds
// at least l values (it is work space during the column shift) and
// receives the l-k sines.
void dchex(double* r, int ld, int p, int k, int l, double* z, int ldz, int nz, double* cs,
           double* sn, int job);

// Euclidean norm of x(1..n) with increment incx > 0, safe against overflow
// and underflow; 0 when n <= 0.
double la_nrm2(int n, const double* x, int incx);
// sqrt(x'x) with unit increment, unscaled.
double la_norm(int n, const double* x);
// |a| with the sign of b (b = 0 gives +|a|).
double la_sign(double a, double b);
void la_zero(int n, double* x);
// Zeroes elements (r, k), r = 1..n, k = 1..m, of a (row stride ld).
void la_mzero(int n, int m, double* a, int ld);
// z = x + y over n*m consecutive elements; z may be x or y.
void la_madd(int n, int m, const double* x, const double* y, double* z);
