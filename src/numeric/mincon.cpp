// Linear parameter constraints (not built yet).
#include "numeric/mincon.h"
int con_nind = 0, con_nrow = 0;
BookedVec<double> con_R, con_D, con_x0, con_Z, con_xmodel;
BookedVec<int> con_perm;
int con_check(const char*) { return -1; }
int con_parse(const char*) { return -1; }
int con_project() { return -1; }
void con_free() {}
int con_lsparse(const char*, int, int, int, int, double*, int*, int*) { return -1; }
