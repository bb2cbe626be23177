// Sort utilities: index sorts over the SortKeys of sort.h.
#include "core/sort.h"
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <type_traits>
#include "core/mem.h"
#include "core/msg.h"

// Sorts by ordering index numbers instead of moving keys. A routine fills an index array, points
// the shared key variables at its keys and runs std::sort with a comparator that looks up both
// indices there, so the variables must be set before a comparator is called. The in-place sorts go
// through sort_inplace, which afterwards rewrites the caller's arrays in index order; the index
// sorts hand the permutation back. Routines that copy the keys clear the shared pointers before
// releasing the copies.
const double* sort_dkey = nullptr;
const int* sort_ikey = nullptr;
const int* sort_ikey2 = nullptr;
const std::int16_t* sort_skey = nullptr;
int sort_width = 0;
int sort_nkeys = 0;

namespace {

// Three-way comparison by value.  NaN sorts after every number so that the
// comparison stays a strict weak order (the library sort needs one).
inline int cmp3(double x, double y) {
  if (x < y) return -1;
  if (x > y) return 1;
  if (x == y) return 0;
  // Only NaN gets here, since it fails all three comparisons above: cmp3(NaN, 3.0) is 1, cmp3(3.0,
  // NaN) is -1 and two NaN give 0.
  bool nx = std::isnan(x), ny = std::isnan(y);
  return nx == ny ? 0 : (nx ? 1 : -1);
}
inline int cmp3(int x, int y) { return x < y ? -1 : (x > y ? 1 : 0); }

// Sorts the indices first ... last with a comparator over indices.
template <class Cmp>
inline void sort_indices(int* first, int* last, Cmp cmp) {
  std::sort(first, last, [cmp](int x, int y) { return cmp(x, y) < 0; });
}

// Row comparison on the key columns; rows are 1-based numbers.
inline int rows_cmp(int i, int j) {
  const double* m = sort_dkey;
  // 64-bit offsets keep the product from overflowing int in large matrices. Row 3 with width 4 and
  // key column 2 reads m[(3 - 1) * 4 + 2], which is m[10].
  std::int64_t ri = static_cast<std::int64_t>(i - 1) * sort_width;
  std::int64_t rj = static_cast<std::int64_t>(j - 1) * sort_width;
  for (int c = 1; c <= sort_nkeys; c++) {
    int k = sort_ikey[c];
    int r = cmp3(m[ri + k], m[rj + k]);
    if (r) return r;
  }
  return 0;
}

// Allocates a booked array of n elements; reports a failure.
template <class T>
bool take(BookedVec<T>& v, int n) {
  if (v.resize(static_cast<std::size_t>(n))) return true;
  err_report(-2, 1);
  return false;
}

// The common body of the in-place sorts: sorts a (keys of type T) through an
// index array and the comparator of its key type, then permutes the double
// companions b and d (either may be null) with it, reusing the key copy as
// the buffer.
template <class T>
int sort_inplace(int n, T* a, int desc, double* b, double* d) {
  if (n < 2) return 0;
  BookedVec<int> idx;
  BookedVec<T> copy;
  if (!take(idx, n)) return -1;
  if (!take(copy, n)) {
    idx.release();
    return -1;
  }
  // For a = {3, 1, 2} the sorted idx is {1, 2, 0}; a companion {30, 10, 20} then becomes {10, 20,
  // 30}.
  for (int i = 0; i < n; i++) {
    idx[i] = i;
    copy[i] = a[i];
  }
  if constexpr (std::is_same_v<T, double>) {
    sort_dkey = copy.data();
    sort_indices(idx.begin(), idx.end(), sort_cmpd);
    sort_dkey = nullptr;
  } else {
    sort_ikey = copy.data();
    sort_indices(idx.begin(), idx.end(), sort_cmpi);
    sort_ikey = nullptr;
  }
  // Descending order writes the same index order from the back, so NaN come first. The companions
  // below ignore desc; the callers that pass companions use 0.
  if (desc)
    for (int i = 0; i < n; i++) a[n - 1 - i] = copy[idx[i]];
  else
    for (int i = 0; i < n; i++) a[i] = copy[idx[i]];
  if constexpr (std::is_same_v<T, double>) {
    // copy can be overwritten only now, because a has already been rebuilt from it. Each companion
    // is gathered into copy first, as permuting c directly would destroy values still to be read.
    for (double* c : {b, d}) {
      if (!c) continue;
      for (int i = 0; i < n; i++) copy[i] = c[idx[i]];
      for (int i = 0; i < n; i++) c[i] = copy[i];
    }
  }
  copy.release();
  idx.release();
  return 0;
}

}  // namespace

int sort_cmpd(int i, int j) { return cmp3(sort_dkey[i], sort_dkey[j]); }

int sort_cmpi(int i, int j) { return cmp3(sort_ikey[i], sort_ikey[j]); }

int sort_cmpii(int i, int j) {
  int r = cmp3(sort_ikey[i], sort_ikey[j]);
  return r ? r : cmp3(sort_ikey2[i], sort_ikey2[j]);
}

int sort_cmpds(int i, int j) {
  int r = cmp3(sort_dkey[i], sort_dkey[j]);
  // The swapped arguments reverse the tie order: with short keys 2 at i and 5 at j the result is
  // 1, so j comes first.
  return r ? r : cmp3(static_cast<int>(sort_skey[j]), static_cast<int>(sort_skey[i]));
}

int sort_cmpds_r(int i, int j) {
  int r = cmp3(sort_dkey[i], sort_dkey[j]);
  return r ? r : cmp3(static_cast<int>(sort_skey[i]), static_cast<int>(sort_skey[j]));
}

int sort_cmprows(int i, int j) { return rows_cmp(i, j); }

int sort_cmprows_s(int i, int j) {
  int r = rows_cmp(i, j);
  return r ? r : cmp3(static_cast<int>(sort_skey[i]), static_cast<int>(sort_skey[j]));
}

int sort_d(int n, double* a, int desc) { return sort_inplace<double>(n, a, desc, nullptr, nullptr); }

int sort_d1(int n, double* a, double* b) { return sort_inplace<double>(n, a, 0, b, nullptr); }

int sort_d2(int n, double* a, double* b, double* d) { return sort_inplace<double>(n, a, 0, b, d); }

int sort_i(int n, int* a, int desc) { return sort_inplace<int>(n, a, desc, nullptr, nullptr); }

int sort_idx_i(int n, const int* a, int* perm) {
  if (n <= 0) return 0;
  BookedVec<int> copy;
  if (!take(copy, n)) return -1;
  // The key is saved before perm[i] is written, so perm may be the same array as a.
  for (int i = 0; i < n; i++) {
    copy[i] = a[i];
    perm[i] = i;
  }
  sort_ikey = copy.data();
  sort_indices(perm, perm + n, sort_cmpi);
  sort_ikey = nullptr;
  return 0;
}

int sort_idx_ii(int n, const int* a, const int* b, int* perm) {
  if (n <= 0) return 0;
  // The keys are read in place here, so perm must not overlap a or b.
  for (int i = 0; i < n; i++) perm[i] = i;
  sort_ikey = a;
  sort_ikey2 = b;
  sort_indices(perm, perm + n, sort_cmpii);
  return 0;
}

int sort_idx_d(int n, const double* a, int* perm) {
  if (n <= 0) return 0;
  for (int i = 0; i < n; i++) perm[i] = i;
  sort_dkey = a;
  sort_indices(perm, perm + n, sort_cmpd);
  return 0;
}

int sort_idx_ds(int n, const double* a, const std::int16_t* s, int* perm, int flag) {
  if (n <= 0) return 0;
  BookedVec<double> acopy;
  BookedVec<std::int16_t> scopy;
  if (!take(acopy, n)) return -1;
  if (!take(scopy, n)) {
    acopy.release();
    return -1;
  }
  for (int i = 0; i < n; i++) {
    acopy[i] = a[i];
    scopy[i] = s[i];
    perm[i] = i;
  }
  sort_dkey = acopy.data();
  sort_skey = scopy.data();
  if (flag)
    sort_indices(perm, perm + n, sort_cmpds_r);
  else
    sort_indices(perm, perm + n, sort_cmpds);
  sort_dkey = nullptr;
  sort_skey = nullptr;
  scopy.release();
  acopy.release();
  return 0;
}

int sort_idx_rows(int n, int width, const double* M, int nkeys, const int* cols, int* perm) {
  if (nkeys <= 0 || n <= 0) return 0;
  for (int r = 1; r <= n; r++) perm[r] = r;
  sort_dkey = M;
  sort_ikey = cols;
  sort_width = width;
  sort_nkeys = nkeys;
  // The range starts at perm[1] and ends one past perm[n], so perm[0] is neither read nor written.
  sort_indices(perm + 1, perm + n + 1, sort_cmprows);
  return 0;
}

int sort_idx_rows_s(int n, int width, const double* M, int nkeys, const int* cols, int* perm,
                    const std::int16_t* s) {
  if (nkeys <= 0 || n <= 0) return 0;
  for (int r = 1; r <= n; r++) perm[r] = r;
  sort_dkey = M;
  sort_ikey = cols;
  // The comparator indexes s by row number, so s[0] is not used.
  sort_skey = s;
  sort_width = width;
  sort_nkeys = nkeys;
  sort_indices(perm + 1, perm + n + 1, sort_cmprows_s);
  return 0;
}
