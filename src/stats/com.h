// Combinatorial patterns: the command com and its four step routines.
// Symbols are 0 ... n-1.  Each step routine sets up the first pattern and
// returns 1 when init is set; otherwise it advances the pattern in place and
// returns 1, or 0 after the last pattern.
#pragma once
#include <cstdint>

// All n-tuples over n symbols (n positions); the leftmost position turns
// fastest.
int com_ntuple(int n, std::int32_t* a, int init);
// All m-tuples over n symbols (m positions), the same odometer.
int com_mtuple(int n, int m, std::int32_t* a, int init);
// All m-subsets of n symbols in increasing order (m <= n); after the last
// one a is set back to 0, 1, ..., m-1.
int com_mset(int n, int m, std::int32_t* a, int init);
// All permutations of n symbols, consecutive ones differing by one adjacent
// transposition; c and o are the counter and direction arrays (n elements).
int com_nextperm(int n, std::int32_t* a, std::int32_t* c, std::int32_t* o, int init);

// com(opt=,n=,m=,nfmt=)=file
int com();
