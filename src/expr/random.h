// Random numbers.
// Owns RandomState: the two fixed-seed uniform streams (the main stream and
// the one that only Poisson deviates use), the pair and table methods for
// standard normal deviates, the multivariate normal generator with its three
// booked arrays, and Poisson deviates.  No command sets a seed, so every run
// repeats the same numbers for the same commands.
#pragma once
#include <cstdint>

struct RandomState {
  std::int32_t seed1 = 13421773;  // start value of the main stream
  std::int32_t state1 = 0;        // current state (odd, below 2^26 in use)
  std::int32_t first1 = 1;        // 1 until the first draw
  std::int32_t seed3 = 13421773;  // start value of the Poisson stream
  std::int32_t state3 = 0;
  std::int32_t first3 = 1;
  std::int64_t draws1 = 0;        // draws of the main stream so far
  std::int32_t pair = 0;          // 1 while rn_norm holds a second deviate
  double held = 0.0;              // that deviate
  double frac = 0.0;              // fraction carried by rn_normt
  std::int32_t dim = 0;           // its dimension d
  double* factor = nullptr;       // packed lower factor L, positions 1 ... d(d+1)/2
  std::int64_t nfactor = 0;       // element count (0: not allocated)
  double* vec = nullptr;          // last vector x, components 1 ... d
  std::int64_t nvec = 0;
  double* dev = nullptr;          // its standard normal deviates z, 1 ... d
  std::int64_t ndev = 0;
};
extern RandomState rn_state;
// 1 while the multivariate normal generator is set up; the data input clears
// it when it starts so that its first rdmn sets the generator up anew.
extern std::int32_t rn_mvnok;

// Uniform numbers in (0, 1): state = 3125 state mod 2^26, value state 2^-26.
double rn_unif1();
double rn_unif3();
// Standard normal deviates: by pairs (polar method) and by the table method.
double rn_norm();
double rn_normt();
// Sets up the multivariate normal generator for the d x d covariance matrix
// M[1 ... d*d] (row by row, M[0] not used; only the lower triangle is read).
// 0 set up; -1 out of memory; otherwise the row at which the factorisation
// failed.  On failure nothing stays allocated.
int rn_mvninit(int d, const double* M);
// Draws the next vector x = L z into rn_state.vec[1 ... d].
void rn_mvn();
// Releases the generator's arrays and clears rn_mvnok.
void rn_mvnfree();
// Poisson count with mean mu from the Poisson stream; -1 when mu is not in
// (0, 350] (no draw is then made).
int rn_poisson(double mu);

// The operator rdmn(i, M) for one case: M has rows x cols elements in
// M[1 ... rows*cols].  Sets the generator up when needed, draws a new vector
// when i is 1, and stores component i in *out.  Returns 0, or the evaluation
// error 35 (not square, set-up failed) or 36 (i outside 1 ... d).
int rn_rdmn(double i, int rows, int cols, const double* M, double* out);

// Returns every generator to its state at load (fixed seeds, nothing held,
// the multivariate generator freed).  For tests and a fresh start.
void rn_reset();
