// Optimal matching of state sequences: the per-command state of seqm and
// seqpm (sequence buffers, indel and substitution costs, the dynamic-
// programming matrices) and the routines that fill and use it.
#pragma once
#include "core/mem.h"
#include <cstdint>
#include <cstdio>

struct SeqmState {
  int slot = -1;        // structure the sequences are read from
  int t0 = 0, t1 = 0;   // time range; L = t1 - t0 + 1
  int L = 0;
  int ns = 0;           // number of states
  bool skip_gaps = false, skip_same = false;  // sm=1, sm=2
  BookedVec<std::int32_t> A, B;  // state indices
  BookedVec<std::int32_t> path;  // common subsequence of an alignment
  int m = 0, n = 0;
  // Indel costs: position costs c[p], or affine alpha + (k - 1) beta.
  bool affine = false;
  float alpha = 0, beta = 0;
  BookedVec<float> c;
  // Substitution costs, ns x ns, row = state index in A; 0 on the diagonal.
  BookedVec<float> S;
  bool default_costs = true;
  int band = 0;  // max= (position costs only)
  // (L + 1) x (L + 1) matrices, row-major; E and F for affine costs.
  BookedVec<float> D, E, F;
  int W = 0;  // row width L + 1
  // Band of the last alignment: cells lo[r] ... hi[r] of row r.
  BookedVec<std::int32_t> lo, hi;
};
extern SeqmState seqm;

// The flags of sm= (1 skip internal gaps, 2 skip identical states): 0, or
// -1 after "Error: sm= takes 1 or 2." for any other value.
int seqm_smcheck();
// The sequence of case cs in the given slot over [t0, t1] into buf (state
// indices): its length, 0 without a valid state, -1 with an internal gap
// that is not skipped.
int seqm_getseq(int cs, int slot, std::int32_t* buf);
// flag 1: sets up the costs from the parameters (0, or -1 after its
// message); flag 0: frees them.
int seqm_costs(int flag);
// Data-based substitution costs over all cases.
int seqm_datcost();
// flag 1: allocates D (E, F) and sets their boundaries; flag 0 frees them.
int seqm_init(int flag);
// Aligns A[0 .. m-1] with B[0 .. n-1]: the distance.
float seqm_dp();
// Cell (r, c) of D after the last alignment; +inf outside its band.
float seqm_cell(int r, int c);
// The distances by time point and the common subsequence of the last
// alignment, into fp.
void seqm_tdist(std::FILE* fp);
void seqm_palign(std::FILE* fp);
