// Interval branch and bound: igmin minimises (or maximises) a function over
// a box by bisecting boxes, discarding those whose interval inclusion
// cannot hold the optimum, improving the best value at box midpoints and,
// optionally, collapsing or discarding boxes on which an inclusion of the
// gradient shows monotonicity.  The function is the current user function
// (type 0) or a statistic of interval-valued observations (igm_ieval:
// type 1 the variance, type 2 the share of the total held by values up to
// igm_xpoint).  Also the commands gmin and range, the summary of a run and
// the interval operations they share.
//
// Owns the parameter vectors (igm_x, igm_lo, igm_hi, n doubles from index
// 0), the box list (nbox slots of n lower and n upper bounds, the function
// inclusion and the state of each slot: 0 free, -1 active, 1 done, 2
// finally accepted) and the counters of the last run.
#pragma once
#include <cstdint>

extern double* igm_x;
extern double* igm_lo;
extern double* igm_hi;
extern double* igm_blo;       // box b, coordinate i at b * n + i
extern double* igm_bhi;
extern double* igm_flo;       // inclusion of the function over each box
extern double* igm_fhi;
extern std::int16_t* igm_state;
extern double igm_fbest;
extern int igm_niter, igm_nfev, igm_nifev, igm_nslots, igm_maxused;
extern double igm_xpoint;     // the point of the share statistic (type 2)

// flag 1: the parameter vectors for n values; flag 0 frees them.  0 or -1.
int igm_alloc(int n, int flag);
// nbox > 0: the box list for nbox boxes of dimension n; 0 frees it.  0 or -1.
int igm_boxalloc(int nbox, int n);

// Interval operations on [a, b] and [c, d] into [*lo, *hi]; iv_div fails
// with -1 when the divisor holds 0, else all give 0.
int iv_add(double a, double b, double c, double d, double* lo, double* hi);
int iv_sub(double a, double b, double c, double d, double* lo, double* hi);
int iv_mul(double a, double b, double c, double d, double* lo, double* hi);
int iv_div(double a, double b, double c, double d, double* lo, double* hi);

// The statistics of n interval observations [lo_i, hi_i] (type 1 variance,
// type 2 share up to igm_xpoint): inclusion 1 the inclusion over the box
// (with grad the gradient inclusion into glo/ghi), inclusion 0 the value at
// the point lo.  0, or -1 (a divisor holding 0, or another type).
int igm_ieval(int inclusion, int type, int n, const double* lo, const double* hi, double* rlo,
              double* rhi, int grad, double* glo, double* ghi);

// The search: 0 done, 1 no free slot for a bisection, -1 memory, -2 an
// evaluation error (its message printed).
int igmin(int maximise, int n, int nbox, const double* x, const double* lo, const double* hi,
          int mxit, double tolbw, double tolfd, double tolfe, int monotonicity, int type);
// Marks the finally accepted boxes and prints the summary; stores the best
// value into *best (may be nullptr).  The number of finally accepted boxes.
int igm_summary(double tolfe, int maximise, double* best);

// The commands gmin (mode 0) and range (mode 1): 0 or -1.
int gmin(int mode);
