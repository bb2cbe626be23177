// Data matrix storage and accessors.
#include "data/datamatrix.h"

int dm_exists = 0;
int dm_nrows = 0;
int dm_ncases = 0;
int dm_noc = 0;
const unsigned char bit_mask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

void dm_getstr(char* buf, int, int) { buf[0] = '\0'; }
void dm_setstr(const char*, int, int, int, int) {}
void dm_blankfield(char*, int, int) {}
std::int64_t vt_colbytes(int, std::int64_t) { return 0; }
int vt_colalloc(int, int) { return -1; }
