// Sorting the data matrix by variables.
// Owns the SortPermutation: the visible case indices in ascending order of
// the key variables (dm_sortperm) and the keys (dm_sortkeys).  The data
// matrix itself is not reordered.
#pragma once
#include <cstdint>

extern int* dm_sortperm;
extern int dm_sortperm_n;
extern int* dm_sortkeys;
extern int dm_sortkeys_n;

// build 1: builds the permutation by the nkeys key slots (check 1: first
// tests whether the cases are already in order; msg 1: with messages);
// build 0: frees keys and permutation.  0 or -1 after its message.
int sort_data(int nkeys, const int* keys, int build, int check, int msg);
int sort_data(int nkeys, const std::int16_t* keys, int build, int check, int msg);
// Comparison of two permutation entries by the keys (-1, 0, 1).
int sort_cmpdata(const void* a, const void* b);
