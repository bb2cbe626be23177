// Shared command routines: the command echo with its bracket check, the
// case selection of sel= and the collectors of selected cases, the checks
// and the variable table of panel (wave) models, the table of parameter
// estimates, the message naming the case weights, and small helpers.
// Owns model_nx and model_nz, the variable counts of panel models.
#pragma once
#include <climits>
#include <cmath>
#include <cstdint>

// Echoes the command in the buffer and checks its form: mode 1 the whole
// command; modes 0 and 2 the keyword with "(...)" for its bracket group, then
// the rest (mode 0) or "=..." for a right-hand side (mode 2).  0, or -1
// after "Syntax error.".
int cmd_echo(int mode);

// Independent variables and z-variables per wave, set by wave_check.
extern int model_nx;
extern int model_nz;

// "Case selection: %s" when sel= was given.
void sel_print();
// 1 when case i (0-based) is selected by sel= (every case without sel=).
int sel_case(int i);
// Values of variable var of the selected cases (and, when cond >= 0, whose
// value of cond is at least sqrteps in absolute value) into x[0 ...]; the
// count.  report: "Number of selected cases: %d" with sel=, and
// "Error: selection results in zero cases." when there are none.
int sel_get1(double* x, int var, int cond, int report);
int sel_get2(double* x, double* y, int first, int second, int report);
// y[1 ...] the first variable of v=; row r of X (1-based, columns entries
// per row) 1.0 in column 1 unless no_intercept, then the other variables.
int sel_getv(double* X, double* y, int columns, int no_intercept, int report);
// Panel checks against nw= (and nq= for z-variables with with_z); the
// number of variables per wave, or 0 after an error.
int wave_check(int with_z);
// The variable table of a panel model (type 2: one wave, YL and YH rows).
void wave_table(int type);
// The table of parameter estimates (coef and var 1-based) and, with ppar=,
// the estimates in the file.  0, or -1 when the file cannot be written.
int par_table(int count, const double* coef, const double* var, int intercept, int df,
              const std::int16_t* names, int take_root);
// "Using case weights defined by: %s" when case weights are set.
void wgt_print();

// Truncates toward zero into *r; false when the value is no number or lies
// outside the 32-bit range (so no out-of-range conversion is ever made).
inline bool trunc_i32(double v, int* r) {
  double t = std::trunc(v);
  if (!(t >= static_cast<double>(INT_MIN) && t <= static_cast<double>(INT_MAX))) return false;
  *r = static_cast<int>(t);
  return true;
}

// Degrees of freedom: the value truncated toward zero into *r; false when it
// is no finite number or below 1.  Any size is kept (no 32-bit limit).
inline bool trunc_df(double v, double* r) {
  double t = std::trunc(v);
  if (!(t >= 1.0 && t < HUGE_VAL)) return false;
  *r = t;
  return true;
}

inline int imax(int a, int b) { return a > b ? a : b; }
inline int imin(int a, int b) { return a < b ? a : b; }
inline int iabs(int a) { return a < 0 ? -a : a; }
inline double dmax(double a, double b) { return a >= b ? a : b; }
inline double dmin(double a, double b) { return a < b ? a : b; }
