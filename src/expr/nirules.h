// Node and weight tables of the definite-integration rules.
// Owns the coefficients of the non-adaptive Gauss-Kronrod-Patterson rule
// (QNG: 10, 21, 43 and 87 points, non-negative half) and of the nested
// Gauss-Patterson rules of 1, 3, 7, ..., 255 points on [-1, 1].
#pragma once

// QNG: x1 nodes shared by all four rules, x2 added by the 21-point rule,
// x3 by the 43-point rule, x4 by the 87-point rule; w10 the 10-point
// weights of x1; w21a (x1), w21b (x2, then the centre); w43a (x1, x2),
// w43b (x3, then the centre); w87a (x1, x2, x3), w87b (x4, then the centre).
extern const double ni_qng_x1[5], ni_qng_x2[5], ni_qng_x3[11], ni_qng_x4[22];
extern const double ni_qng_w10[5], ni_qng_w21a[5], ni_qng_w21b[6];
extern const double ni_qng_w43a[10], ni_qng_w43b[12], ni_qng_w87a[21], ni_qng_w87b[23];

// Gauss-Patterson: ni_pat_x holds the 128 non-negative nodes in the order in
// which the rules add them (node 0 first); the rule of 2^k - 1 points
// (k = 1 ... 8) uses the first 2^(k-1) of them, each non-zero node with its
// mirror, with the weights ni_pat_w[ni_pat_woff[k-1] + i].
extern const double ni_pat_x[128];
extern const double ni_pat_w[255];
extern const int ni_pat_woff[9];
