// Services of the expression layer that the command parameters need and
// that the expression subsystem provides: the user-defined function of one
// command, the compile-error printer, the release of the multivariate
// normal generator and Student's t distribution function.
#pragma once

// flag 1: compiles the definition (intervals allowed with iv 1) and stores
// the number of episode-dependent terms in *out_ntype5; 0 or -1 after its
// message.  flag 0: frees the current function; 0.
int uf_define(const char* text, int flag, int* out_ntype5, int iv);
// 1 while a user-defined function is defined.
extern int uf_defined;
// Prints "Error type: " and the text of a compile error.
void ex_cerror(int code);
// Releases the arrays of the multivariate normal generator.
void rn_mvnfree();
// P(T <= t) for Student's t with df >= 1 degrees of freedom.
double cdtf(double t, int df);
