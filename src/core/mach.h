// Machine constants.
// Owns the MachConsts computed once at start-up by mach(0), which the rest of
// the program uses as tolerances, and the command `mach`, which reports them.
#pragma once

extern int mach_maxint;       // largest integer that survives int -> double -> int
extern double mach_eps;       // spacing of doubles at 1
extern double mach_sqrteps;   // truth tolerance of if(, while( and sel=
extern double mach_eps1000;   // usual equality and nonzero tolerance
extern double mach_xmax;      // largest normalised number
extern double mach_safemin;   // safe minimum

// mode 0: compute and store silently; mode 1: the command `mach` (echo and
// report, nothing stored).  Returns 0, or -1 when the echo fails.
int mach(int mode);

// Probes of the floating-point arithmetic, each addition forced through
// memory so that wider registers cannot hide double-precision behaviour.
double mach_add(double a, double b);
int mach_eq(double a, double b);
double mach_itod(int i);
// Radix and mantissa digits; rnd set when addition rounds, ieee1 when it
// rounds to nearest in the IEEE style.
void mach_radix(int* beta, int* t, int* rnd, int* ieee1);
