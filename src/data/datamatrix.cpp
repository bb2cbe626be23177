// Data matrix storage and accessors.
#include "data/datamatrix.h"

int dm_exists = 0;
int dm_nrows = 0;
int dm_ncases = 0;
int dm_noc = 0;

// No data matrix exists yet: reads give 0, writes store nothing.
double dm_getval(int, int) { return 0.0; }
void dm_setval(double, int, int) {}
void dm_getstr(char* buf, int, int) { buf[0] = '\0'; }
void dm_setstr(const char*, int, int, int, int) {}
