// Expression compiler: the compile entry and the one-case evaluator.
// Owns the compiler's global code buffers (three parallel arrays of code,
// value and index items) that every compilation fills; the next compilation
// overwrites them, so clients copy what they keep.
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
// 0 or an evaluation error.  record: variables read vt_curval instead of the
// data matrix.  stack_base: the first value-stack entry used (0 at the top
// level; a nested evaluation starts above its caller's top).  order (1, 2:
// derivatives on the derivative stacks) and interval (interval arithmetic)
// select the other modes, which report 24 and 29 until those layers exist.
int ex_eval(int cs, int count, const int* code, const double* value, int* index, double* out,
            int record, int order, int start, int stack_base, int interval);

// Counts the terms of a compiled expression by kind: variables, column
// terms, block terms (block operators, and block variables unless skip is
// set) and episode terms (episode constants, and episode variables unless
// skip is set).  Returns count.
int ex_kinds(int count, const int* code, int* nvars, int* ncols, int* nblock, int* nepis,
             int skip);
// Prints the listing of the items; returns count.
int ex_list(int count, const int* code, const double* value, const int* index);
// Prints "Error type: " and the text of a compile error.
void ex_cerror(int code);
// Prints "Error type: " and the text of an evaluation error.
void ex_eerror(int code);

// The case range (first, end) of a running case-by-case range evaluation,
// (0, 0) otherwise; pre( and suc( stop at its edges.
extern int ex_range[2];

// flag 1: allocate the buffers for n items (booked 16n + 32 bytes);
// any other flag: free them.  0, or -1 after "Insufficient memory.".
int ex_alloc(int n, int flag);
