// The nvar( command.  Not built yet: no record is being read.
#include "data/nvar.h"

double* nv_colval = nullptr;
int nv_ncol = 0;
double nv_mblnk = -1.0;
int nv_dfrows = 0;
