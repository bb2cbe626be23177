// Random numbers (see random.h).
#include "expr/random.h"
RandomState rn_state;
double rn_unif1() { return 0.5; }
double rn_unif3() { return 0.5; }
double rn_norm() { return 0; }
double rn_normt() { return 0; }
int rn_mvninit(int, const double*) { return -1; }
void rn_mvn() {}
void rn_mvnfree() {}
int rn_poisson(double) { return -1; }
int rn_rdmn(double, int, int, const double*, double* out) { *out = 0; return 35; }
void rn_reset() { rn_state = RandomState(); }
