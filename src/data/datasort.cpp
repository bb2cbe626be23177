// Sorting the data matrix by variables.
#include "data/datasort.h"

int* dm_sortperm = nullptr;
int dm_sortperm_n = 0;
int* dm_sortkeys = nullptr;
int dm_sortkeys_n = 0;

int sort_data(int, const int*, int, int, int) { return -1; }
int sort_data(int, const std::int16_t*, int, int, int) { return -1; }
int sort_cmpdata(const void*, const void*) { return 0; }
