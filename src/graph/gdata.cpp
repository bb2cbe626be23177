// Graph data.
#include "graph/gdata.h"

int GD_PERM = 0;
int GD_NP = 0;

void gdd_free(int) {}

int gdd_usesvar(int) { return 0; }
