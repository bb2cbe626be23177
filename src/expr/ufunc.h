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

// 1 while a user-defined function is defined.
extern int uf_defined;
// flag 1: compiles the definition (intervals allowed with iv 1) and stores
// the number of episode-dependent terms in *out_ntype5; 0 or -1 after its
// message.  flag 0: frees the current function; 0.
int uf_define(const char* text, int flag, int* out_ntype5, int iv);
