// Special functions (see specfn.h).
#include "expr/specfn.h"
#include <cmath>
double sf_exp(double x) { return std::exp(x); }
double sf_log(double x) { return std::log(x); }
double sf_lgam(double, int* st) { *st = -1; return 0; }
double sf_icg(double, double, int* st) { *st = -1; return 0; }
int sf_gamd(double, double, double*) { return -1; }
double sf_lbeta(double, double, double, int* st) { *st = -1; return 0; }
double sf_digam(double, int* st) { *st = -1; return 0; }
double sf_trigam(double, int* st) { *st = -1; return 0; }
double sf_bc(int, int) { return -1.0; }
int sf_poisson(double, double, double*, double*, double*) { return -1; }
int sf_negbin(double, double, double, int, double*) { return -1; }
