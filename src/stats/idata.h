// Interval-valued data: bounds of statistics (imean, ivar, igini) through
// the branch-and-bound driver idata_bb, and the distributions of
// interval- and set-valued variables (idf(, sddf(, iddf().
#pragma once

// The command imean, ivar, igini: 0 or -1.
int imean();
int ivar();
int igini();
// idf( (mode 0), sddf( (1) and iddf( (2): 0 or -1.
int idf(int mode);

// Branch and bound of statistic code (1 variance, 2 share up to
// igm_xpoint) over the box [L_i, U_i] of the variables lv, uv of all n
// cases: minimisation, then maximisation, with their summaries.  The best
// values go to *best_min and *best_max.  0, or -1 when a run failed.
int idata_bb(int code, int n, int nbox, int mxit, double tolbw, double tolfd, double tolfe,
             int lv, int uv, double* best_min, double* best_max);
