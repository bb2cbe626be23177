// The planar convex hull and the curve interpolation of the plotted curves.
#pragma once

// Corners of the convex hull of the points sub[1..m] (numbers into x[1..]
// and y[1..]), as a counter-clockwise cycle: hull[1..nh] the corner point
// numbers (hull[1] the rightmost, highest among equal x; hull[2] the
// leftmost, lowest among equal x), next[k] the position in hull of the
// corner after hull[k].  sub is left permuted.  Returns nh, 0 for m < 1, -1
// when the work space cannot be had.
int convex(const double* x, const double* y, int m, int* sub, int* hull, int* next);

// Fills in points between the points x[1..L], y[1..L]: type 1 a function
// y(x) with strictly monotone x, type 2 a curve in the plane; each interval
// is divided into M parts, so u[1..N] and v[1..N] get N = (L - 1) M + 1
// points.  0; -1 bad arguments, -2 x not strictly monotone (type 1), -3
// two equal successive points (type 2); nothing is written on an error.
int pl_smooth(int type, int L, const double* x, const double* y, int M, int N, double* u,
              double* v);
