// System file: wsys and rsys.
#include "data/sysfile.h"
int wsys() { return 1; }
int rsys() { return 1; }
