// Shared command routines: the command echo with its bracket check and the
// small helpers many handlers use.
#pragma once

// Echoes the command in the buffer and checks its form: mode 1 the whole
// command; modes 0 and 2 the keyword with "(...)" for its bracket group, then
// the rest (mode 0) or "=..." for a right-hand side (mode 2).  0, or -1
// after "Syntax error.".
int cmd_echo(int mode);

inline int imax(int a, int b) { return a > b ? a : b; }
inline int imin(int a, int b) { return a < b ? a : b; }
inline int iabs(int a) { return a < 0 ? -a : a; }
inline double dmax(double a, double b) { return a >= b ? a : b; }
inline double dmin(double a, double b) { return a < b ? a : b; }
