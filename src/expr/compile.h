// Expression compiler: scanner, parser and the compile entry.
// Owns the compiler's global code buffers (three parallel arrays of code,
// value and index items) that every compilation fills.
#pragma once
#include <cstdint>

extern int ex_cap;          // capacity of the code buffers in items
extern int* ex_code;        // token codes
extern double* ex_value;    // constant values
extern int* ex_index;       // index items

extern std::int16_t ex_ncode;  // items of the last compilation

// Compiles text into the code buffers: 0 compiled, 1 compiled and naming a
// data-matrix variable, or a negative compile error.
int ex_compile(const char* text, int intervals_allowed);
// Evaluates items start ... start+count-1 for case cs (0-based) into *out;
// 0 or an evaluation error.
int ex_eval(int cs, int count, const int* code, const double* value, int* index, double* out,
            int record, int order, int start, int stack_base, int interval);

// flag 1: allocate the buffers for n items (booked 16n + 32 bytes);
// any other flag: free them.  0, or -1 after "Insufficient memory.".
int ex_alloc(int n, int flag);
