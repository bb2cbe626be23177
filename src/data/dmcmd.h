// Data-matrix commands: data, clear, tsel, cwt, dblock and repsel.
// Owns the temporary case selection (CaseSelection), the case weights
// (CaseWeights), the block numbers of dblock and the case map of repsel
// (RepselMap).  The commands are not built yet: the selections stay off and
// no weights are set, but the state is here for the accessors to read.
#pragma once
#include <cstdint>

extern int bnoc;  // number of blocks set by dblock (0 when none)

// Temporary case selection: on flag and the stored row of each visible case.
extern int tsel_on;
extern int* tsel_map;
// Replicate selection: on flag and the stored row of each visible case.
extern int repsel_on;
extern int* repsel_map;

// Switches a temporary case selection off (message 1: with a message).
int tsel_off(int message);
// Sizes the block numbers of dblock (0 frees them); 0 or -1.
int dblock_alloc(std::int64_t n);
// Sizes the case map of repsel (0 frees it); 0 or -1.
int repsel_alloc(std::int64_t n);

// Case weights: the slot of the weight variable set by cwt (-1 for none),
// the normalising factor and the sum of the weights.
extern int cwt_var;
extern double cwt_factor;
extern double cwt_sum;
// Removes the case weights (nvar( does so before it changes the matrix).
void cwt_reset();
