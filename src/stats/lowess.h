// Local smoothers shared by nonparametric regression and the plots: kernel
// weights around a point, Cleveland's LOWESS and the midmean band of the r
// nearest neighbours.  They print nothing and work on the callers' arrays
// (0-based).
#pragma once

// Kernel codes: 1 uniform, 2 triangle, 3 quartic, 4 Epanechnikov; d the
// window width.  The kernel-weighted mean of y (codes 2 to 4; any other
// code weighs every point 0): S / W, or S when W is not positive.
double npreg_kernel(int code, int n, double d, double x0, const double* x, const double* y);
// The undivided sum of the kernel values (codes 1 to 4, else 0).
double npreg_kernsum(int code, int n, double d, double x0, const double* x);
// LOWESS of y over x sorted ascending: span f, nsteps robustness
// iterations, points within delta of the last fit interpolated; the fit
// into ys, robustness weights into rw, residuals into res (all n).  0, or
// -1 when memory ran out.
int lowess(const double* x, const double* y, int n, double f, int nsteps, double delta, double* ys,
           double* rw, double* res);
// The most robustness iterations the commands let LOWESS run (their ns=).
constexpr int LOWESS_MAXSTEPS = 1000;
// One local weighted linear fit at xs over positions nleft ... nright
// (1-based, as LOWESS counts them); w receives the local weights (n).
// 1 when a fit was made, 0 when every weight was 0.
int lowest(const double* x, const double* y, int n, double xs, double* ys, int nleft, int nright,
           double* w, int userw, const double* rw);
// The mean of the values between the 0.25 and 0.75 quantiles (ends
// included; 0 when none), the values sorted first when sort is set (*err
// -1 when that fails, else 0).
double npreg_midmean(int n, double* v, int sort, int* err);
// The means of the values between the 0.125 and 0.375 and between the
// 0.625 and 0.875 quantiles (the values are sorted); 0, or -1.
int npreg_band(int n, double* v, double* lower, double* upper);
// For every point of x sorted ascending: the midmeans of x and y over its
// r nearest neighbours and the band limits from the midmeans of the
// residuals.  0, or -1 after the first failure.
int npreg_midband(int n, const double* x, const double* y, int r, double* xm, double* ym,
                  float* lower, float* upper);

int npreg();
