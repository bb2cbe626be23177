// User-defined functions: the current UserFunction of a fn= right-hand side.
// Owns its intermediate parameters and arguments.  The expression compiler
// looks their names up here and the evaluator reads their values.
#pragma once

extern int uf_ninterm;           // intermediate parameters defined
extern int uf_nargs;             // arguments
extern const char** uf_intname;  // names of the intermediate parameters
extern const char** uf_argname;  // names of the arguments (order of appearance)
extern double* uf_intval;        // current values of the intermediate parameters
extern double* uf_x;             // argument values, in alphabetical order
extern int* uf_argrank;          // alphabetical position of argument j

// Index of the intermediate parameter, or of the argument, whose name is the
// len characters at p; -1 when there is none.
int uf_findinterm(const char* p, int len);
int uf_findarg(const char* p, int len);
