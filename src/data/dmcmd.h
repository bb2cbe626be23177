// Data-matrix commands: data, clear, tsel, cwt, dblock and repsel.
// Owns the temporary case selection, the case weights, the block numbers of
// dblock and the case map of repsel.
#pragma once
#include <cstdint>

extern int bnoc;  // number of blocks set by dblock (0 when none)

// Switches a temporary case selection off (message 1: with a message).
int tsel_off(int message);
// Sizes the block numbers of dblock (0 frees them); 0 or -1.
int dblock_alloc(std::int64_t n);
// Sizes the case map of repsel (0 frees it); 0 or -1.
int repsel_alloc(std::int64_t n);

// Case weights: the slot of the weight variable set by cwt, -1 for none.
extern int cwt_var;
