// The set store: a bounded list of node sets shared by the compact-set and
// generalized-clique commands.  Sets added sorted hold their members
// ascending, so the range test of setstore_covered is valid.
#pragma once
#include "core/mem.h"
#include <cstdint>

struct SetStore {
  int capacity = 0;
  BookedVec<std::int64_t> start;  // first member of each set in members
  BookedVec<int> size;
  BookedVec<int> members;
  int count() const { return static_cast<int>(size.size()); }
  const int* set(int k) const { return members.data() + start[static_cast<std::size_t>(k)]; }
};
extern SetStore setstore;

// Creates an empty store of the capacity (0: frees it); 0, or -1 after
// "Insufficient memory.".
int setstore_alloc(int capacity);
// Appends a copy (sorted ascending by setstore_addsorted); a full store
// prints "Error: insufficient storage with max = %d." and returns -1.
int setstore_add(int n, const int* members);
int setstore_addsorted(int n, const int* members);
// 1 when a stored set of at least n members holds every given member
// (given ascending); the second form passes over the set at position own.
int setstore_covered(int n, const int* members);
int setstore_coveredother(int n, const int* members, int own);
