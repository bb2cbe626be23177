// Data-matrix commands: data, data1, clear, tsel=, cwt, dblock and repsel.
// Owns the temporary case selection (CaseSelection), the case weights
// (CaseWeights), the block numbers of dblock (CaseBlocks) and the case map
// of repsel (RepselMap).  The accessors of the data matrix map a case index
// through whichever selection is on (at most one of the two at a time).
#pragma once
#include <cstdint>

// CaseBlocks: number of blocks found by the last dblock (0 when none) and
// the block number (from 0) of each case it walked (dblock_size entries).
extern int bnoc;
inline int& dblock_n = bnoc;
extern int* dblock_num;
extern std::int64_t dblock_size;

// Temporary case selection: on flag and the stored row of each visible case.
extern int tsel_on;
extern int* tsel_map;
// Replicate selection: on flag, the stored row of each visible case, its
// size and the number of visible cases before it went on.
extern int repsel_on;
extern int* repsel_map;
extern std::int64_t repsel_size;
extern int repsel_noc;

// Switches a temporary case selection off: mode 0 silent, 1 "Temporary case
// selection turned off.", 2 also "Number of cases: %d".  Frees the episode,
// sequence and graph data (graph data copied with perm=1 excepted) resting
// on the selected cases.  Returns 0.
int tsel_off(int mode);
// Switches the replicate selection off and frees its map.
void repsel_off();
// Sizes the block numbers of dblock (0 frees them and clears dblock_n); 0 or
// -1 after "Insufficient memory.".
int dblock_alloc(std::int64_t n);
// Turns the replicate selection off and sizes its map (0 frees it); 0 or -1.
int repsel_alloc(std::int64_t n);

// Case weights: the slot of the weight variable set by cwt (-1 for none),
// the normalising factor, the sum of the weights and the target sum of the
// normalisation (0: none).
extern int cwt_var;
extern double cwt_factor;
extern double cwt_sum;
extern double cwt_wnorm;
// Removes the case weights (nvar( does so before it changes the matrix).
void cwt_reset();
// Recomputes cwt_sum and cwt_factor for the visible cases; 0, or -1 after a
// negative weight or an almost zero sum (the weights are then off).
int cwt_check();

// Frees the episode, sequence and graph data resting on the current view of
// the cases (graph data copied with perm=1 stay); message 1 with messages.
void dm_viewfree(int message);

// The command handlers.
int data(int flag);
int clear();
int tsel();
int cwt();
int dblock();
int repsel();
