// Sorting the data matrix by variables: the SortPermutation.
#include "data/datasort.h"
#include "core/mem.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include <cstdlib>

// Builds a sorted list of visible case indices and leaves the stored rows where they are. The keys
// and the permutation are kept in file-level buffers, because the qsort callback can reach its
// keys only through globals. Each build drops the previous result first, so a refused or failed
// build leaves no permutation behind. The indices are read through dm_getval and thus depend on
// the case selection in force at the time.
int* dm_sortperm = nullptr;
int dm_sortperm_n = 0;
int* dm_sortkeys = nullptr;
int dm_sortkeys_n = 0;

namespace {

BookedVec<int> perm_store;
BookedVec<int> key_store;

void sort_free() {
  perm_store.release();
  key_store.release();
  dm_sortperm = dm_sortkeys = nullptr;
  dm_sortperm_n = dm_sortkeys_n = 0;
}

// Compares cases a and b by the keys in priority order.
int cmp_cases(int a, int b) {
  for (int k = 0; k < dm_sortkeys_n; k++) {
    int v = dm_sortkeys[k];
    double d = dm_getval(v, a) - dm_getval(v, b);
    if (d > 0) return 1;
    if (d < 0) return -1;
  }
  // Cases equal in all keys compare as 0, and qsort promises no order among them.
  return 0;
}

template <class T>
int sort_build(int nkeys, const T* keys, int build, int check, int msg) {
  if (build == 0) {
    sort_free();
    return 0;
  }
  sort_free();
  if (msg) {
    msg_print("Sort with variable(s): %s", nkeys > 0 ? vt_getname(keys[0]) : "");
    for (int k = 1; k < nkeys; k++) msg_print(",%s", vt_getname(keys[k]));
    msg_print("\n");
    mem_print();
  }
  for (int k = 0; k < nkeys; k++) {
    if (vt_getkind(keys[k]) == VK_STRING) {
      msg_print("Error: can't sort string variables.\n");
      return -1;
    }
  }
  if (!key_store.resize(static_cast<std::size_t>(nkeys)) ||
      !perm_store.resize(static_cast<std::size_t>(dm_noc > 0 ? dm_noc : 0))) {
    sort_free();
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  for (int k = 0; k < nkeys; k++) key_store[k] = keys[k];
  // The keys must be published before the check and the sort, since cmp_cases reads them from
  // here.
  dm_sortkeys = key_store.data();
  dm_sortkeys_n = nkeys;
  dm_sortperm = perm_store.data();
  dm_sortperm_n = dm_noc;
  // Starts as the identity, which is already the answer when the check finds the data in order.
  for (int i = 0; i < dm_noc; i++) dm_sortperm[i] = i;
  if (check) {
    // With no case or one case the loop does not run and the data count as sorted. Key values 1,
    // 3, 2 stop it at k = 2, reported as records 2 and 3.
    int k = 1;
    while (k < dm_noc && cmp_cases(k, k - 1) >= 0) k++;
    if (k >= dm_noc) {
      if (msg) msg_print("Data already sorted.\n");
      return 0;
    }
    if (msg) msg_print("Data not already sorted, see records %d and %d.\n", k, k + 1);
  }
  if (dm_noc > 1) std::qsort(dm_sortperm, static_cast<std::size_t>(dm_noc), sizeof(int), sort_cmpdata);
  return 0;
}

}  // namespace

int sort_cmpdata(const void* a, const void* b) {
  return cmp_cases(*static_cast<const int*>(a), *static_cast<const int*>(b));
}

int sort_data(int nkeys, const int* keys, int build, int check, int msg) {
  return sort_build(nkeys, keys, build, check, msg);
}

int sort_data(int nkeys, const std::int16_t* keys, int build, int check, int msg) {
  return sort_build(nkeys, keys, build, check, msg);
}
