// Minimisation algorithms 1 to 6 (not built yet).
#include "numeric/minalg.h"
int min_direct(int) { return -1; }
int min_simplex(int) { return -1; }
int min_cg(int) { return -1; }
int min_newton(int) { return -1; }
int min_chol(int) { return 1; }
