// Interval arithmetic (being built: the stubs below keep the interface
// compiling).
#include "expr/interval.h"

double* uf_xhi = nullptr;
double* uf_intvalhi = nullptr;

int ie_op(int, int, double*) { return -1; }
void ie_mul(double, double, double, double, double*, double*) {}
void ie_minmax(double, double, double, double, double*, double*) {}
void ie_sin(double, double, double*, double*) {}
void ie_cos(double, double, double*, double*) {}
