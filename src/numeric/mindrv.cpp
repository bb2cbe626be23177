// The minimisation driver: algorithm hand-over, covariance pass,
// back-transformation, parameter and covariance files, result matrices.
#include "numeric/minimize.h"

int min_run(int, int) { return -1; }
int min_sweep(int, double*, double*) { return -1; }
void min_conback() {}
