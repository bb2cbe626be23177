// Contour plots of a function of two arguments (plotc).
#pragma once

int plotc();
// Traces the lines of the L levels through the NX x NY grid z (row j of NX
// values after row j - 1) and hands every point to plotc_draw; bits is the
// cleared crossing bitmap (2 bits per grid point and level).
void plotc_trace(const float* z, int NX, int NY, const double* levels, int L, unsigned char* bits);
// One point of a line at grid position (x, y) (1-based, fractional): code
// 3 or 2 starts a line, 1 continues it, 4 or 5 ends it.
void plotc_draw(double x, double y, int code, int level);
// The grid intervals and the levels of the running command.
extern int contour_nx, contour_ny, contour_nlevels;
extern const double* contour_levels;
