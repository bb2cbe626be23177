// Sort utilities.
// Owns the SortKeys (the key arrays and settings that the comparators read,
// set by each routine just before it sorts) and the in-memory sorts shared by
// the statistical, graph, plotting and matrix commands: in-place sorts of
// double and int arrays (with companions carried along) and index sorts that
// leave the keys in place and return a permutation.
//
// Index bases: every routine but the two row sorts is 0-based (perm[i] is the
// index of the element in sorted position i).  The row sorts are 1-based:
// rows 1 ... n, element (r, k) of the matrix at (r-1)*width + k, key columns
// in cols[1 ... nkeys], row numbers in perm[1 ... n], tie keys in s[1 ... n].
//
// All routines return 0; those that allocate return -1 after "Insufficient
// memory." and leave their inputs unchanged.  Only one sort runs at a time:
// the comparators read the module state below.  Ties come out in any order.
#pragma once
#include <cstdint>

// SortKeys.
extern const double* sort_dkey;        // double keys; the matrix in the row sorts
extern const int* sort_ikey;           // int keys; the key columns in the row sorts
extern const int* sort_ikey2;          // second int key
extern const std::int16_t* sort_skey;  // 16-bit tie-break key
extern int sort_width;                 // row length in the row sorts
extern int sort_nkeys;                 // number of key columns in the row sorts

// Comparators over two indices: 1 when the first sorts after the second, -1
// when before, 0 when equal.  Keys are compared by value (never by their
// difference); a NaN double key sorts after every number and equals NaN.
int sort_cmpd(int i, int j);
int sort_cmpi(int i, int j);
int sort_cmpii(int i, int j);
int sort_cmpds(int i, int j);    // equal doubles: the larger short key first
int sort_cmpds_r(int i, int j);  // equal doubles: the smaller short key first
int sort_cmprows(int i, int j);
int sort_cmprows_s(int i, int j);

// In place, ascending (descending when desc is non-zero).
int sort_d(int n, double* a, int desc);
// a ascending; b (and d) permuted with it, so that pairs stay together.
int sort_d1(int n, double* a, double* b);
int sort_d2(int n, double* a, double* b, double* d);
int sort_i(int n, int* a, int desc);

// Index sorts: perm[0 ... n-1] filled, keys unchanged.
int sort_idx_i(int n, const int* a, int* perm);
int sort_idx_ii(int n, const int* a, const int* b, int* perm);
int sort_idx_d(int n, const double* a, int* perm);
// Equal a by s: descending when flag is 0, ascending otherwise.
int sort_idx_ds(int n, const double* a, const std::int16_t* s, int* perm, int flag);

// Row sorts (1-based): the rows of M compared on the key columns in list
// order; nkeys of 0 or less writes nothing.  The _s form breaks full ties by
// s[row] ascending.
int sort_idx_rows(int n, int width, const double* M, int nkeys, const int* cols, int* perm);
int sort_idx_rows_s(int n, int width, const double* M, int nkeys, const int* cols, int* perm,
                    const std::int16_t* s);
