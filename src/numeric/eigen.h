// Eigenvalues and eigenvectors of dense matrices.
// Owns eig_sym (real symmetric matrices: Householder tridiagonalisation and
// the implicit QL method, eigenvalues sorted ascending with their vectors)
// and eig_gen (general real matrices: balancing, Householder reduction to
// Hessenberg form, the double-shift QR method with eigenvectors, undoing
// of the balancing and normalisation of the vectors), with their steps.
//
// Storage: matrices row by row with 1-based indices, element (i,j) of an
// n x n matrix at index (i-1)*n+j, element 0 unused; vectors are 1-based.
// The routines print nothing; their callers report the codes.
#pragma once

// Eigenvalues d[1..n] (ascending) and eigenvectors of the symmetric matrix
// in z (only its lower triangle is read); z returns the eigenvectors as
// columns.  0; -1 when an eigenvalue did not converge within 50 iterations
// (or the matrix holds a NaN or infinite element); -2 no memory.
int eig_sym(int n, double* d, double* z);

// Eigenvalues wr + i wi and eigenvectors z of the general matrix a
// (destroyed), with balancing when balance is nonzero.  A real eigenvalue's
// vector (unit length) is in its column; a complex pair with wi(i) > 0 has
// the real and imaginary parts of the vector for wr(i) + i wi(i) in
// columns i and i+1, scaled so that its largest component is 1.
// 0; 1 when an eigenvalue did not converge within 50 iterations (or the
// matrix holds a NaN or infinite element); -1 no memory.
int eig_gen(int n, double* a, double* wr, double* wi, double* z, int balance);

// Steps of eig_sym.
// Householder reduction of z (lower triangle) to tridiagonal form: diagonal
// d, subdiagonal e (e[1] = 0); z returns the orthogonal transformation.
// w is a work vector of n+1 doubles.
void eig_tridiag(int n, double* z, double* d, double* e, double* w);
// Implicit QL on the tridiagonal form (d, e as eig_tridiag leaves them),
// rotating the columns of z.  0, or -1 after 50 iterations on one value.
int eig_tql(int n, double* d, double* e, double* z);

// Steps of eig_gen.
// Balancing with radix 10: isolates eigenvalues by permutations and scales
// rows and columns low..high; scale records exchanges and factors.
void eig_balance(int n, double* a, int* low, int* high, double* scale);
// Orthogonal reduction of rows and columns low..high to upper Hessenberg
// form; ort (n+1) keeps the Householder vectors.
void eig_hessen(int n, int low, int high, double* a, double* ort);
// Accumulates the reflections of eig_hessen into z (starting from I).
void eig_hesstrans(int n, int low, int high, const double* a, double* ort, double* z);
// Double-shift QR on the Hessenberg matrix h with eigenvectors: on return
// wr, wi hold the eigenvalues and z the (unnormalised) eigenvectors.
// 0, or 1 when an eigenvalue did not converge within 50 iterations.
int eig_hqr2(int n, int low, int high, double* h, double* wr, double* wi, double* z);
// Complex division (ar + i ai) / (br + i bi) = cr + i ci.
void eig_cdiv(double ar, double ai, double br, double bi, double* cr, double* ci);
// Back-transformation of the first m columns of z after eig_balance.
void eig_balback(int n, int low, int high, const double* scale, int m, double* z);
