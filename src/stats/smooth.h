// Running smoothers of an ordered series: the weighted moving average, the
// compound running-median smoothers (Tukey-style smoother codes such as
// 3RSSH or 4253H with twicing), and the mean over the r nearest neighbours
// of sorted values; the commands sma and smd.  The series routines keep
// their scratch space to themselves, so that the expression functions
// sma[...] and smd[...] can call them while another command owns the
// per-command scratch arrays.
#pragma once

// Smooths x[0 .. n-1] in place by passes passes of the symmetric window
// w[m-1] ... w[1] w[0] w[1] ... w[m-1] (not normalised).  rule 1 (copy-on)
// keeps the positions without a full window, rule 2 (replicate) smooths
// them with the end values in place of the missing neighbours.  0 (also
// for n <= 0 or m <= 0), -1 when memory ran out.
int sma_series(int n, double* x, int m, const double* w, int passes, int rule);
// Smooths x[0 .. n-1] in place by the running-median code spec
// (items 2, 3, 3R, 4, 5, 5R, H, S and a final t), with the end-value rule
// 1 copy-on, 2 replicate, 3 end-value smoothing.  0 (nothing for n <= 1),
// -1 for a code it cannot read (the items before the fault stay
// applied), -2 when memory ran out.
int smd_series(const char* spec, int rule, int n, double* x);
// One item on x[0 .. n-1] with the work array y (n doubles): kind 0
// hanning, 1 splitting, 2 ... 5 the spans; with repeat the item runs until
// no value changes by more than sqrteps; left selects the orientation of
// the even spans.  Nothing for n <= 2.
void smd_step(int n, double* x, double* y, int kind, int rule, int repeat, int left);
double smd_med3(double a, double b, double c);
double smd_med5(double a, double b, double c, double d, double e);
double smd_mid4(double a, double b, double c, double d);
// For x[0 .. n-1] sorted ascending: the first and last index of the window
// of the r values nearest to x[i], x[i] included (ties go left; r below 1
// is taken as 1, r >= n gives the whole series).
void sm_nnwin(int n, const double* x, int r, int i, int* lo, int* hi);
// out[i] = the mean of x over the window of sm_nnwin for every i; with
// r >= n, out[i] = x[i].
void sm_nnmean(int n, const double* x, double* out, int r);

int sma();
int smd();
