// Weighted moments and quantiles shared by the statistics commands: column
// means, root sums of squares, covariance and correlation matrices of a
// list of data-matrix variables, the weighted mean and standard deviation
// of a plain array and the interpolated quantile of a sorted array.  They
// hold no state, print nothing and allocate nothing; callers pass the
// result arrays.
//
// The routines over data-matrix variables visit every case 0 ... dm_noc - 1
// (no sel=) and weight case i by the case-weight variable times cwt_factor
// when case weights are set (cwt_var >= 0), else by 1.  Symmetric matrices
// are packed lower triangles by rows: element (j, k), k <= j, at
// j(j+1)/2 + k, n(n+1)/2 doubles in all.
#pragma once
#include <cstdint>

// Weighted means of the n variables into means[0 .. n-1]; 0 when the total
// weight is not positive.  Returns 0.
int ds_colmeans(int n, const std::int16_t* vars, double* means);
// Means, and the roots of the weighted sums of squared deviations (no
// divisor) into roots[0 .. n-1]; every root is 0 when fewer than two cases
// carry a positive weight.  Returns 0.
int ds_colsd(int n, const std::int16_t* vars, double* means, double* roots);
// Means, roots and the packed correlation matrix (diagonal 1.0, -2.0 where
// a root is 0: undefined).  Returns 0.
int ds_corr(int n, const std::int16_t* vars, double* means, double* roots, double* packed);
// Means and the packed covariance matrix.  The divisor is dm_noc - 1 (1 for
// a single case) without weights, W - 1 with weights of sum W (the sums
// stay undivided when W <= 1).  Returns 0.
int ds_cov(int n, const std::int16_t* vars, double* means, double* packed);

// Sum of w x over the sum W of the weights w (0 when W <= 0).  A null
// weight pointer weights every value by 1.
double ds_wmean(int n, const double* x, const double* w);
// The weighted mean, and into *sd the root of sum w (x - m)^2 / (W - 1)
// (undivided when W <= 1; both 0 when W <= 0).  Null weights as above.
double ds_wmeansd(int n, const double* x, const double* w, double* sd);
// The p-quantile (0 <= p <= 1) of n values sorted ascending, interpolated
// at h = (n - 1) p between x[floor h] and the next value; 0 for n < 1.
double ds_quantile(int n, const double* x, double p);
