// PostScript output state.
#include "plot/ps.h"

int psclose(int, int, int) { return 0; }
