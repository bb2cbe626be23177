// Distribution functions (see distfn.h).
#include "expr/distfn.h"
double mvn_upper[mvn_maxdim + 1];
double ndens(double) { return 0; }
double cdnf(double) { return 0.5; }
double cdnif1(double) { return 0; }
double millsr(double) { return 0; }
double cdtf(double, int) { return 0.5; }
double cdchf(double, int) { return -1; }
double cdff(double, int, int) { return 0; }
double bivn_prob(double, double, double, int* e) { *e = -1; return 0; }
int mvn_prob(int, int, const double*, const double*, double* p, double, double* d) { *p = 0; *d = 0; return -1; }
int mvn_orth(int, int, const double*, const double*, double* p) { *p = 0; return -1; }
int mvn_quad(int, int, const double*, const double*, double* p) { *p = 0; return -2; }
