// Recoding and dummy variables: recode and ndvar.
#include "data/recode.h"
#include "core/msg.h"
int recode() { return 1; }
int ndvar() { return 1; }
int ndvar_dmul(const char*, int, const std::int16_t*, int, const std::int16_t*) { return -1; }
int dm_fits(double, int) { return 1; }
