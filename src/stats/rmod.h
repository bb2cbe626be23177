// The Rasch model: the command rmod and its log likelihood (model 111 of
// the minimiser's model table) over the pooled response patterns.
#pragma once
#include <cstdint>
#include "core/mem.h"

// The pooled data of one rmod run (freed before the command ends).
struct RaschPatterns {
  int rmod_nitem = 0;
  int rmod_npat = 0;
  BookedVec<std::int16_t> rmod_pat;  // pattern i item j at (i-1) nitem + j
  BookedVec<int> rmod_cnt;           // 1-based
};
extern RaschPatterns rmod_data;

// Model 111: adds the log likelihood at obj_x into obj_value, and its
// gradient and second derivatives when they are requested; 0.
int rmod_ll(int arg);

// rmod(maxcat=,df=,minimiser settings)=items
int rmod();
