// Point and line plots and function graphs.
#pragma once

// The three passes (gray area, line, symbols) through the user points
// ux[0..n-1], uy[0..n-1]; always_stroke strokes even an empty line.
void lp_draw(const double* ux, const double* uy, int n, int always_stroke);
// plotp (mode 0) and plot (mode 1).
int plotp(int mode);
int plotm();
// The checks of a function right-hand side with nargs arguments (have 0:
// a required part is missing): "Syntax error.", the argument count, the
// episode-variable error; the summation line.  0, or -1 after a message.
int ps_funccheck(int nargs, int have);
// plotf, plotf1, plotf2.
int plotf();
// ploth and plotd.
int ploth();
int plotd();
