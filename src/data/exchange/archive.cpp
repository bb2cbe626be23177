// Data archives.
#include "data/exchange/archive.h"

void arc_close() {}
