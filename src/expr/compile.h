// Expression compiler: scanner, parser and the compile entry.
// Owns the compiler's global code buffers (three parallel arrays of code,
// value and index items) that every compilation fills.
#pragma once
#include <cstdint>

extern int ex_cap;          // capacity of the code buffers in items
extern int* ex_code;        // token codes
extern double* ex_value;    // constant values
extern int* ex_index;       // index items

// flag 1: allocate the buffers for n items (booked 16n + 32 bytes);
// any other flag: free them.  0, or -1 after "Insufficient memory.".
int ex_alloc(int n, int flag);
