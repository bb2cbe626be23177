// Cholesky kernels (see chol.h).
#include "numeric/chol.h"
int la_pchol(int, double*) { return 0; }
int dpofa(double*, int, int) { return 0; }
int dpodi(double*, int, int, double*, int) { return 0; }
