// CES minimiser (not built yet).
#include "numeric/ces.h"
int ces_dopt = 2;
double ces_sgrad = 0, ces_sstep = 0;
int min_ces(int) { return -1; }
