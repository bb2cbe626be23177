// Graph data.
#include "graph/gdata.h"

void gdd_free(int) {}
