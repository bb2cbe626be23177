// Result matrices.
#include "matrix/mpres.h"
int mplog_slot = -1, mppar_slot = -1, mpcov_slot = -1, mpgrad_slot = -1, mpres_slot = -1;
int mpgrad_rows = 0, mpgrad_cols = 0, mpres_rows = 0, mpres_cols = 0;
int mp_create(int, int, int) { return -1; }
int mp_putlog(double) { return 0; }
int mp_putpar(int, const double*) { return 0; }
int mp_putparm(int, int, const double*) { return 0; }
int mp_putcov(int, const double*) { return 0; }
void mp_putvar(int, int, double*, int, const std::int16_t*, int) {}
void mp_report() {}
void mp_slotgone(int) {}
