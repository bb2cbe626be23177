// Tuple tabulation.
// Owns the TupleTree: one pass over rows of k integer keys that finds the
// distinct tuples, counts them, sums an optional weight over their rows and
// returns them in ascending lexicographic order (key 1 most significant,
// signed compare).  The tuples are numbered 1 ... D by first appearance, and
// the number of a tuple is also its node in a height-balanced (AVL) search
// tree kept in parallel int arrays, so there is no allocation per row.
//
// Caller arrays (1-based, sized for cap, the most distinct tuples allowed):
//   tuples  k*cap ints   tuple t in positions (t-1)*k + 1 ... t*k
//   counts  cap+1 ints   counts[t]: rows with tuple t
//   order   cap+1 ints   order[1 ... D]: tuple numbers in ascending order
//                        (holds balance factors while the tree is built)
//   sums    cap+1 doubles sums[t]: weight sum of tuple t (weighted only)
//
// Result: D (0 for no rows, outputs untouched); -1 when a row brings distinct
// tuple number cap + 1 (the arrays then hold the first cap tuples and order
// holds no order); -2 when the descent path outgrows its stack (cannot happen
// for a valid AVL tree; kept as a guard); -3 after "Insufficient memory.".
#pragma once
#include <cstdint>
#include "core/mem.h"

// The state of one tabulation, alive for one call.
struct TupleTree {
  int k = 0;           // keys per tuple
  int cap = 0;         // most distinct tuples
  int ntup = 0;        // D, the distinct tuples so far
  int root = 0;        // root node, 0 while empty
  int* tuples = nullptr;
  int* counts = nullptr;
  int* order = nullptr;  // balance factors while building
  double* sums = nullptr;
  BookedVec<int> row;    // the current row's tuple, 1-based
  BookedVec<int> child;  // left child of node x at 2x, right child at 2x+1; 0 = none
  BookedVec<int> path;   // descent stack: (direction, node) per level
};

// rows: n*k keys, row i at (i-1)*k + 1 ... i*k; weights[1 ... n], read only
// when weighted is non-zero.
int tab_tuples(int k, int n, const int* rows, int cap, int* tuples, int* counts, int* order,
               int weighted, const double* weights, double* sums);

// The rows are the cases 1 ... dm_noc; key j of case i is
// tab_key(dm_getval(vars[j-1], i-1)); with wvar >= 0 the weight of case i
// is dm_getval(wvar, i-1) as it stands.
int tab_vars(int k, const std::int16_t* vars, int cap, int* tuples, int* counts, int* order,
             int wvar, double* sums);

// A data value as a key: truncated toward zero; values beyond the int range
// saturate at its ends, and NaN gives the smallest int.
int tab_key(double v);
