// Orthogonal replication weights for balanced repeated replication: the
// command brr and the construction BRR from the Galois fields GF(q^k).
#pragma once

// a modulo q in 0 ... q-1, also for negative a.
int brr_mod(int a, int q);

// The design for S strata of q units each (both truncated toward zero after
// the checks): mode 0 checks that it can be built and sets *R, the number
// of replications; mode 1 also leaves the weight codes in the scratch array
// wk_c1, replication r (1-based) and stratum s (1-based) at position
// (r - 1) S + s; mode 2 also writes one line per stratum with its R codes to
// the ptab= file.  Returns 0, or -1 after an error message (errhead, when
// given, is called before it; the scratch array is freed then).
int BRR(double S, double q, int* R, int mode, void (*errhead)() = nullptr);

// brr(ptab=file)=S,q
int brr();
