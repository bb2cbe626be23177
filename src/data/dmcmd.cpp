// Data-matrix commands: the releases used at program end.
#include "data/dmcmd.h"

int bnoc = 0;

int tsel_off(int) { return 0; }
int dblock_alloc(std::int64_t) { return 0; }
int repsel_alloc(std::int64_t) { return 0; }

// No case weights can be set yet.
int cwt_var = -1;
