// Matrix definition, input and output commands.
#include "matrix/mxdef.h"
int mdef_list() { return -1; }
int mfree(const char*) { return -1; }
int mdef(const char*) { return -1; }
int mdefb(const char*) { return -1; }
int mdeff(const char*) { return -1; }
int mdefc(const char*) { return -1; }
int mdefi(const char*) { return -1; }
int msetv(const char*) { return -1; }
int mpr(const char*) { return -1; }
