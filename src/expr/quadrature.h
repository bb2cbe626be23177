// Quadrature tables.
// Owns the Gauss-Hermite rules for the weight exp(-x^2) on the real line
// (n = 2, 3, 4, 5, 6, 7, 9, 12) and the half-range Gauss-Hermite rules for
// the weight exp(-t^2) on [0, inf) (n = 2 ... 10) used by the multivariate
// normal probability.
#pragma once

// Full-range rules: one row per n of ni_ghn.  Index 0 is the node 0 (odd n
// only; 0 and weight 0 for even n), indices 1 ... n/2 the positive nodes in
// increasing order; the rule is symmetric.  ni_ghw are the weights w_k,
// ni_ghwe the weights w_k exp(x_k^2) for integrating f itself.
constexpr int ni_ghrows = 8;
extern const int ni_ghn[ni_ghrows];
extern const double ni_ghx[ni_ghrows][7];
extern const double ni_ghw[ni_ghrows][7];
extern const double ni_ghwe[ni_ghrows][7];
// The row of the n-point rule, or -1 when there is none.
int ni_ghrow(int n);

// Half-range rules: nodes and weights of the f-point rule in
// mvn_hhx[f][0 ... f-1] and mvn_hhw[f][0 ... f-1], f = 2 ... 10.
extern const double mvn_hhx[11][10];
extern const double mvn_hhw[11][10];
