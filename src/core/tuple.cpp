// Tuple tabulation: the AVL tree of distinct integer tuples of tuple.h.
#include "core/tuple.h"
#include <climits>
#include <cmath>
#include "core/msg.h"
#include "data/datamatrix.h"

namespace {

// Two stack entries per level for 2*trunc(ln cap) + 4 levels: more than the
// height an AVL tree of cap nodes can reach.
int path_size(int cap) {
  if (cap <= 1) return 9;
  return 4 * static_cast<int>(std::log(static_cast<double>(cap))) + 9;
}

void tt_close(TupleTree& t) {
  t.path.release();
  t.child.release();
  t.row.release();
}

// Allocates the work arrays (zero-filled, booked); -3 after a failure.
int tt_open(TupleTree& t, int k, int cap, int* tuples, int* counts, int* order, double* sums) {
  t.k = k;
  t.cap = cap;
  t.ntup = 0;
  t.root = 0;
  t.tuples = tuples;
  t.counts = counts;
  t.order = order;
  t.sums = sums;
  std::size_t nk = static_cast<std::size_t>(k > 0 ? k : 0) + 1;
  std::size_t nc = static_cast<std::size_t>(cap > 0 ? cap : 0) + 1;
  if (!t.row.resize(nk) || !t.child.resize(2 * nc) ||
      !t.path.resize(static_cast<std::size_t>(path_size(cap)))) {
    tt_close(t);
    err_report(-2, 1);
    return -3;
  }
  return 0;
}

// Rotates at x, whose subtree is too high on side d (+1 right, -1 left);
// returns the new root of the subtree.
int tt_rotate(TupleTree& t, int x, int d) {
  int* C = t.child.data();
  int* bal = t.order;
  if (d > 0) {
    int y = C[2 * x + 1];
    if (bal[y] == 1) {
      C[2 * x + 1] = C[2 * y];
      C[2 * y] = x;
      bal[x] = bal[y] = 0;
      return y;
    }
    int z = C[2 * y];
    C[2 * y] = C[2 * z + 1];
    C[2 * x + 1] = C[2 * z];
    C[2 * z] = x;
    C[2 * z + 1] = y;
    bal[x] = bal[y] = 0;
    if (bal[z] == -1) bal[y] = 1;
    if (bal[z] == 1) bal[x] = -1;
    bal[z] = 0;
    return z;
  }
  int y = C[2 * x];
  if (bal[y] == -1) {
    C[2 * x] = C[2 * y + 1];
    C[2 * y + 1] = x;
    bal[x] = bal[y] = 0;
    return y;
  }
  int z = C[2 * y + 1];
  C[2 * y + 1] = C[2 * z];
  C[2 * x] = C[2 * z + 1];
  C[2 * z + 1] = x;
  C[2 * z] = y;
  bal[x] = bal[y] = 0;
  if (bal[z] == -1) bal[x] = 1;
  if (bal[z] == 1) bal[y] = -1;
  bal[z] = 0;
  return z;
}

// Counts the tuple in t.row[1 ... k] with weight w: 0, -1 (capacity) or -2
// (descent stack exhausted).
int tt_add(TupleTree& t, int weighted, double w) {
  const int k = t.k;
  const int* key = t.row.data() + 1;
  int* C = t.child.data();
  int* P = t.path.data();
  const int plim = static_cast<int>(t.path.size());
  int top = 0;
  int node = t.root;
  const bool big = t.ntup > 16384;
  while (node) {
    const int* tk = t.tuples + static_cast<std::int64_t>(node - 1) * k + 1;
    if (big) {
      // A tree beyond the caches: ask for both children while this node is
      // compared, so that the next level's loads overlap with this one.
      int lc = C[2 * node], rc = C[2 * node + 1];
      __builtin_prefetch(t.tuples + static_cast<std::int64_t>(lc > 0 ? lc - 1 : 0) * k + 1);
      __builtin_prefetch(t.tuples + static_cast<std::int64_t>(rc > 0 ? rc - 1 : 0) * k + 1);
      __builtin_prefetch(C + 2 * lc);
      __builtin_prefetch(C + 2 * rc);
    }
    int dir = 0;
    for (int j = 0; j < k; j++) {
      if (key[j] != tk[j]) {
        dir = key[j] < tk[j] ? -1 : 1;
        break;
      }
    }
    if (dir == 0) {
      t.counts[node] += 1;
      if (weighted) t.sums[node] += w;
      return 0;
    }
    if (top + 2 > plim) return -2;
    P[top++] = dir;
    P[top++] = node;
    node = dir < 0 ? C[2 * node] : C[2 * node + 1];
  }

  if (t.ntup >= t.cap) return -1;
  int nn = ++t.ntup;
  int* dst = t.tuples + static_cast<std::int64_t>(nn - 1) * k + 1;
  for (int j = 0; j < k; j++) dst[j] = key[j];
  t.counts[nn] = 1;
  if (weighted) t.sums[nn] = w;
  t.order[nn] = 0;
  C[2 * nn] = C[2 * nn + 1] = 0;
  if (top == 0) {
    t.root = nn;
    return 0;
  }
  if (P[top - 2] < 0)
    C[2 * P[top - 1]] = nn;
  else
    C[2 * P[top - 1] + 1] = nn;

  int* bal = t.order;
  while (top > 0) {
    int x = P[--top];
    int d = P[--top];
    if (bal[x] == 0) {
      bal[x] = d;
      continue;
    }
    if (bal[x] == -d) {
      bal[x] = 0;
      break;
    }
    int r = tt_rotate(t, x, d);
    if (top == 0)
      t.root = r;
    else if (P[top - 2] < 0)
      C[2 * P[top - 1]] = r;
    else
      C[2 * P[top - 1] + 1] = r;
    break;
  }
  return 0;
}

// Writes the in-order node numbers into order[1 ... D].
int tt_walk(TupleTree& t) {
  const int* C = t.child.data();
  int* P = t.path.data();
  const int plim = static_cast<int>(t.path.size());
  int top = 0, r = 0, node = t.root;
  while (top > 0 || node) {
    while (node) {
      if (top >= plim) return -2;
      P[top++] = node;
      node = C[2 * node];
    }
    node = P[--top];
    t.order[++r] = node;
    node = C[2 * node + 1];
  }
  return 0;
}

// Runs the tabulation over n rows; read(i) fills t.row[1 ... k] with the keys
// of row i and returns its weight.
template <class Read>
int tt_run(int k, int n, int cap, int* tuples, int* counts, int* order, int weighted,
           double* sums, Read read) {
  TupleTree t;
  if (tt_open(t, k, cap, tuples, counts, order, sums) < 0) return -3;
  for (int i = 1; i <= n; i++) {
    double w = read(i, t.row.data());
    int rc = tt_add(t, weighted, w);
    if (rc < 0) {
      tt_close(t);
      return rc;
    }
  }
  int rc = tt_walk(t);
  tt_close(t);
  return rc < 0 ? rc : t.ntup;
}

}  // namespace

int tab_key(double v) {
  if (std::isnan(v)) return INT_MIN;
  double x = std::trunc(v);
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

int tab_tuples(int k, int n, const int* rows, int cap, int* tuples, int* counts, int* order,
               int weighted, const double* weights, double* sums) {
  return tt_run(k, n, cap, tuples, counts, order, weighted, sums, [&](int i, int* row) {
    const int* src = rows + static_cast<std::int64_t>(i - 1) * k + 1;
    for (int j = 0; j < k; j++) row[j + 1] = src[j];
    return weighted ? weights[i] : 0.0;
  });
}

int tab_vars(int k, const std::int16_t* vars, int cap, int* tuples, int* counts, int* order,
             int wvar, double* sums) {
  int weighted = wvar >= 0;
  return tt_run(k, dm_noc, cap, tuples, counts, order, weighted, sums, [&](int i, int* row) {
    for (int j = 1; j <= k; j++) row[j] = tab_key(dm_getval(vars[j - 1], i - 1));
    return weighted ? dm_getval(wvar, i - 1) : 0.0;
  });
}
