// Quantal response models: the command qreg (binary, ordinal and
// multinomial logit and probit, conditional logit, simultaneous binary
// probit) with its QregState, the likelihoods the minimiser calls by model
// code, and the tables and files after the estimation.
#pragma once
#include <cstdint>

// The command; 0 when done (and without a data matrix), -1 after an error.
int qreg();

// The likelihoods of the model codes 41 ... 44 and 51 ... 54: they read
// obj_x and the request flags, add into obj_value, obj_g, obj_hdiag and
// obj_hlow, and return 0 (models 53 and 54: 1 when the multivariate normal
// probability fails).
int qreg_blogit();
int qreg_ologit();
int qreg_mlogit();
int qreg_clogit();
int qreg_bprobit();
int qreg_oprobit();
int qreg_mvprobit();
int qreg_sbprobit();

// Advances a[1 ... k] to the next k-subset of 1 ... n in lexicographic
// order (first set: the first subset); 0, or 1 after the last subset.
int qreg_nextsub(int n, int k, int* a, int first);

// log Phi(x) and phi(x)/Phi(x), accurate far into the lower tail.
void qreg_lnorm(double x, double* logp, double* lambda);
