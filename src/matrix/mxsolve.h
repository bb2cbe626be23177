// Matrix decomposition, solver and estimation commands: Cholesky factor,
// symmetric and general eigenproblems, generalised inverse, singular value
// decomposition, sweep inverse, constrained linear least squares, linear
// programming, the product-limit estimate of a distribution and the weights
// of balanced repeated replication.  The
// numerical work is done by the routines of src/numeric/ on copies of the
// operands.
#pragma once

// Handlers: each takes the whole command text; 0 or negative.
int mchol(const char* text);
int mevs(const char* text);
int mev(const char* text);
int mginv(const char* text);
int msvd(const char* text, int mode);  // 0 msvd(, 1 msvd1(
int minvs(const char* text);
// 0 mls(, 1 mlse(, 2 mlsi(, 3 mlsei(, 4 mnls(
int mls(const char* text, int mode);
int mlp(const char* text, int mode);   // 0 mlp(, 1 mlp1(
int mple(const char* text);
// mbrr(h,s,W): the weight codes of balanced repeated replication, h x R.
int mbrr(const char* text);
