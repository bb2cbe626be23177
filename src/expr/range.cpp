// Range evaluator and block operators.  An expression without block
// operators is evaluated case by case (ex_eval with ex_range set, so that
// pre( and suc( stop at the edges of the range).  An expression with block
// operators is evaluated as a whole: every term becomes a vector with one
// entry per case of the range, held in one of nine registers used as a
// stack, and every operator works on whole vectors.
//
// The registers' storage is kept between calls and only grows; each call
// books it with mem_account and unbooks it at its end, so the books are
// the same before and after.  The sort arrays are booked the same way for
// each operator that sorts.
#include "expr/range.h"
#include "expr/eval.h"
#include "core/shared.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/namelist.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "expr/compile.h"
#include "expr/distfn.h"
#include "expr/optab.h"
#include "expr/random.h"
#include "expr/specfn.h"
#include "expr/ufunc.h"
#include "matrix/mxtab.h"
#include "stats/smooth.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Evaluates a compiled expression over a range of cases and stores one result per case. v_eval2
// scans the code list to choose the path; on the block path it takes the items in order and hands
// each operator to block_op, mx_index, single_index or entry_op. These take operands from the top
// registers of one Block, leave the result in the lowest operand's register, and return 0 or an
// error number that ends the walk. The sorting operators share ex_sortidx, ex_sortkey and
// ex_strcol with the comparison functions, so those pointers are valid only while such an operator
// runs. Registers and sort arrays are file-level state, so a block evaluation must not be started
// inside another.
int* ex_sortidx = nullptr;
float* ex_sortkey = nullptr;
// Bytes per entry of ex_strcol: the string width plus one for the terminator.
int ex_strw = 0;
const char* ex_strcol = nullptr;

namespace {

// Register storage: nine registers and one scratch vector of n + 1 doubles.
std::vector<double> rg_store;
// rg_idx and rg_key back ex_sortidx and ex_sortkey, and rg_str backs ex_strcol.
std::vector<int> rg_idx;
std::vector<float> rg_key;
std::vector<char> rg_str;

// These two are kept apart from the other block codes because one-case evaluation can handle them
// as well.
constexpr int op_suc = 1509, op_pre = 1510;

// The sort arrays of one sorting operator, booked while it runs.
struct SortArrays {
  int n = 0;
  // Stays false when an allocation throws; the caller must test it before using the arrays, and
  // the destructor then has nothing to undo.
  bool ok = false;
  explicit SortArrays(int cnt) : n(cnt) {
    try {
      if (rg_idx.size() < static_cast<std::size_t>(n)) rg_idx.resize(n);
      if (rg_key.size() < static_cast<std::size_t>(n)) rg_key.resize(n);
    } catch (...) {
      return;
    }
    // Booked only after both resizes succeeded, so the destructor unbooks exactly these two
    // amounts.
    mem_account(n, sizeof(int));
    mem_account(n, sizeof(float));
    ex_sortidx = rg_idx.data();
    ex_sortkey = rg_key.data();
    ok = true;
  }
  ~SortArrays() {
    if (!ok) return;
    mem_account(-n, sizeof(int));
    mem_account(-n, sizeof(float));
    ex_sortidx = nullptr;
    ex_sortkey = nullptr;
  }
};

// Single-precision key of a value.
inline float key_of(double x) { return static_cast<float>(x); }

// Sorts positions lo ... hi-1 of ex_sortidx by their keys; equal keys keep
// the order of their positions, so the result does not depend on the sort.
void sort_range(int lo, int hi) {
  std::sort(ex_sortidx + lo, ex_sortidx + hi, [](int a, int b) {
    int c = ex_cmpkey(a, b);
    return c != 0 ? c < 0 : a < b;
  });
}

// Keys of x and the identity order for n positions.
void keys_fill(const double* x, int n) {
  for (int p = 0; p < n; p++) {
    ex_sortidx[p] = p;
    // Keys are single precision, so values that round to the same float tie in ranks and distinct
    // counts: 1.0 and 1.00000001 share a key.
    ex_sortkey[p] = key_of(x[p]);
  }
}

// Neumaier-compensated running sum.
struct CSum {
  double s = 0.0, c = 0.0;
  void add(double x) {
    // The rounding error of each addition is recovered from the larger operand and gathered in c.
    // Adding 1e16, 1 and -1e16 leaves s = 0 and c = 1, so value() gives 1 where a plain sum gives
    // 0.
    double t = s + x;
    if (std::fabs(s) >= std::fabs(x)) c += (s - t) + x;
    else c += (x - t) + s;
    s = t;
  }
  double value() const { return s + c; }
};

// The state of one block evaluation.
struct Block {
  int n = 0;       // cases in the range
  int first = 0;   // first case
  int column = 0;  // matrix column
  int bnum = 0;    // block number (bnum reports bnum + 1)
  // Variable that receives the result, or negative when the values go to the caller's array.
  // ex_smopt also looks up the definition text through it.
  int target = -1;
  double* R[ex_nregs] = {};
  double* S = nullptr;  // scratch vector
  // Also the index of the next free register, so operand k from the top is R[r - k]. Popping only
  // lowers r and leaves the old contents in place.
  int r = 0;            // registers in use
  // Running dimension estimate: raised by indexed terms and vector constructors, read by operators
  // 415 and 416, which then set it back to 1 x 1.
  int rows = 1, cols = 1;
};

// Case of position p for a data-matrix read.
inline int dm_case(const Block& b, int p) {
  int cs = b.first + p;
  // A range longer than the cases in effect repeats them: with dm_noc = 10, first = 8 and p = 3,
  // case 11 reads case 1.
  return dm_noc > 0 ? cs % dm_noc : cs;
}

// Group runs: a new group starts where g differs from g at the group's
// first position by more than eps.  Calls f(lo, hi) for each group.
template <class F>
void for_groups(const double* g, int n, F f) {
  const double eps = mach_eps1000;
  int lo = 0;
  // Running p up to n closes the last group, and testing p == n first keeps g[n] out of the
  // comparison. Equal values that are not adjacent form separate groups: 1, 1, 2, 1 makes three.
  // Measuring from the first entry stops a slow drift from stretching a group.
  for (int p = 1; p <= n; p++) {
    if (p == n || std::fabs(g[p] - g[lo]) > eps) {
      f(lo, p);
      lo = p;
    }
  }
}

// std over positions lo ... hi-1 of x.
double std_of(const double* x, int lo, int hi) {
  int m = hi - lo;
  if (m <= 1) return 0.0;
  double t = 0.0, q = 0.0;
  for (int p = lo; p < hi; p++) {
    t += x[p];
    q += x[p] * x[p];
  }
  // Sum-of-squares form with divisor m - 1: for 1, 2, 3 it is (14 - 36/3) / 2 = 1.
  double v = (q - t * t / m) / (m - 1);
  // For nearly constant data rounding can make v slightly negative, and its square root would be
  // NaN.
  return v > 0.0 ? std::sqrt(v) : 0.0;
}

// The strings of variable v over the range, width w each, into rg_str.
bool load_strings(const Block& b, int v, int w) {
  // Computed in size_t because cases times width can exceed an int.
  std::size_t need = static_cast<std::size_t>(b.n) * static_cast<std::size_t>(w + 1);
  try {
    if (rg_str.size() < need + 1) rg_str.resize(need + 1);
  } catch (...) {
    return false;
  }
  for (int p = 0; p < b.n; p++) dm_getstr(rg_str.data() + static_cast<std::size_t>(p) * (w + 1), v, dm_case(b, p));
  ex_strw = w + 1;
  ex_strcol = rg_str.data();
  return true;
}

// Block operators 1500 ... 1899.  Returns 0 or an evaluation error.
int block_op(Block& b, int a, double val, int code_neg) {
  (void)code_neg;
  const int n = b.n;
  const double eps = mach_eps1000;
  auto top = [&](int k) { return b.R[b.r - k]; };  // k = 1: the top register
  auto need = [&](int k) { return b.r >= k; };
  // Claims the next free register. Callers answer false with error 97 (all registers in use),
  // while a missing operand is error 90.
  auto push = [&](double** d) {
    if (b.r >= ex_nregs) return false;
    *d = b.R[b.r++];
    return true;
  };
  double* d = nullptr;
  switch (a) {
    case 1500: {  // lag(x, k)
      if (!need(2)) return 90;
      double* x = top(2);
      double* k = top(1);
      for (int p = 0; p < n; p++) {
        int s;
        double r = 0.0;
        if (trunc_i32(k[p], &s)) {
          // Added in 64 bits so that a huge shift cannot overflow. The shift counts forwards: k =
          // 1 turns 5, 6, 7 into 6, 7, 0, and k = -1 gives 0, 5, 6. Positions outside the range
          // give 0.
          std::int64_t q = static_cast<std::int64_t>(p) + s;
          if (q >= 0 && q < n) r = x[q];
        }
        b.S[p] = r;
      }
      // The result goes through S because each entry may read x at any other position.
      std::memcpy(x, b.S, sizeof(double) * n);
      b.r--;
      return 0;
    }
    // Sum (1501) or mean (1502) of the whole range, repeated in each entry. v_eval2 refuses empty
    // ranges, so n is at least 1 here.
    case 1501:
    case 1502: {
      if (!need(1)) return 90;
      double* x = top(1);
      double t = 0.0;
      for (int p = 0; p < n; p++) t += x[p];
      if (a == 1502) t /= n;
      for (int p = 0; p < n; p++) x[p] = t;
      return 0;
    }
    case 1503: {
      if (!need(1)) return 90;
      double* x = top(1);
      double s = std_of(x, 0, n);
      for (int p = 0; p < n; p++) x[p] = s;
      return 0;
    }
    // Running sum in place: 1, 2, 3 becomes 1, 3, 6.
    case 1504: {
      if (!need(1)) return 90;
      double* x = top(1);
      double t = 0.0;
      for (int p = 0; p < n; p++) x[p] = (t += x[p]);
      return 0;
    }
    case 1505:
    case 1506: {
      if (!need(1)) return 90;
      double* x = top(1);
      double total = 0.0;
      for (int p = 0; p < n; p++) total += x[p];
      // Runs: a run starts at lo; an entry larger than x[lo] closes it.
      int lo = 0;
      double before = x[0];  // sum of x over the positions before p (cdv)
      // For x = 1, 1, 2, 4, operator 1505 gives 0.5, 0.5, 0.75, 1, the share of positions up to
      // the end of each run. Operator 1506 gives the partial sums 2, 2, 4, 8 divided by 8. An
      // entry smaller than x[lo] does not close a run, so the cumulative reading holds for
      // ascending input.
      for (int p = 1; p < n; p++) {
        if (x[p] > x[lo]) {
          double v = a == 1505 ? static_cast<double>(p) / n : before;
          for (int q = lo; q < p; q++) b.S[q] = v;
          lo = p;
        }
        before += x[p];
      }
      for (int q = lo; q < n; q++) b.S[q] = a == 1505 ? 1.0 : total;
      // Without a positive total the partial sums stay undivided, which also avoids dividing by
      // zero.
      if (a == 1506 && total > 0.0)
        for (int q = 0; q < n; q++) b.S[q] /= total;
      std::memcpy(x, b.S, sizeof(double) * n);
      return 0;
    }
    // Minimum for 1507 and 1880, maximum for 1508 and 1881, repeated over the range.
    case 1507:
    case 1508:
    case 1880:
    case 1881: {
      if (!need(1)) return 90;
      double* x = top(1);
      double m = x[0];
      bool mn = a == 1507 || a == 1880;
      for (int p = 1; p < n; p++)
        if (mn ? x[p] < m : x[p] > m) m = x[p];
      for (int p = 0; p < n; p++) x[p] = m;
      return 0;
    }
    case op_suc:
    case op_pre: {
      if (!push(&d)) return 97;
      // val is the plain variable number here, not shifted by tc_var as in operator 1526. The
      // values come from the data matrix, not from a register, so no operand is needed.
      int v = static_cast<int>(val);
      for (int p = 0; p < n; p++) {
        if (a == op_suc) d[p] = p == n - 1 ? 0.0 : dm_getval(v, dm_case(b, p + 1));
        else d[p] = p == 0 ? 0.0 : dm_getval(v, dm_case(b, p - 1));
      }
      return 0;
    }
    case 1511: {  // mav(x, k)
      if (!need(2)) return 90;
      double* x = top(2);
      double* kk = top(1);
      int k = 0;
      // Only entry 0 of the width operand counts. When trunc_i32 fails, a positive width becomes
      // the largest int and anything else 0, which leaves x unchanged.
      if (!trunc_i32(kk[0], &k)) k = kk[0] > 0 ? INT_MAX : 0;
      b.r--;
      if (k <= 0) return 0;
      // Clipping to n does not change the window and keeps p + k + 1 from overflowing when k was
      // INT_MAX.
      if (k > n) k = n;
      // Window [p-k, p+k] clipped to the range, slid by one position.
      CSum s;
      int lo = 0, hi = 0;  // window positions lo ... hi-1 are in the sum
      for (int p = 0; p < n; p++) {
        // The window edges only move forwards, so each entry is added and subtracted at most once,
        // and the compensated sum keeps errors from building up along the way. With k = 1, the
        // series 1, 2, 3, 4 gives 1.5, 2, 3, 3.5.
        int want_hi = p + k + 1 < n ? p + k + 1 : n;
        int want_lo = p - k > 0 ? p - k : 0;
        while (hi < want_hi) s.add(x[hi++]);
        while (lo < want_lo) s.add(-x[lo++]);
        b.S[p] = s.value() / (hi - lo);
      }
      std::memcpy(x, b.S, sizeof(double) * n);
      return 0;
    }
    // One sort serves all six operators: sorted values (1520), ranks with ties in position order
    // (1521), mean ranks (1522), and counts of distinct keys without bounds (1523), with a lower
    // bound (1524) or with both bounds (1525).
    case 1520:
    case 1521:
    case 1522:
    case 1523:
    case 1524:
    case 1525: {
      int nargs = a == 1524 ? 2 : a == 1525 ? 3 : 1;
      if (!need(nargs)) return 90;
      double* x = top(nargs);
      SortArrays sa(n);
      if (!sa.ok) return 95;
      keys_fill(x, n);
      sort_range(0, n);
      const int* ix = ex_sortidx;
      const float* ky = ex_sortkey;
      // The keys only decide the order; the values returned are the original doubles.
      if (a == 1520) {
        for (int k = 0; k < n; k++) b.S[k] = x[ix[k]];
      } else if (a == 1521) {
        for (int k = 0; k < n; k++) b.S[ix[k]] = k + 1;
      } else if (a == 1522) {
        for (int k = 0; k < n;) {
          int j = k + 1;
          while (j < n && ky[ix[j]] == ky[ix[k]]) j++;
          // Tied entries fill the ranks k + 1 to j and share their mean. For 5, 3, 5 the two fives
          // hold ranks 2 and 3, so the result is 2.5, 1, 2.5.
          double mean = (k + 1 + j) / 2.0;
          for (int q = k; q < j; q++) b.S[ix[q]] = mean;
          k = j;
        }
      } else {
        const double* lo = a >= 1524 ? top(nargs - 1) : nullptr;
        const double* hi = a == 1525 ? top(1) : nullptr;
        double cnt = 0;
        for (int k = 0; k < n; k++) {
          if (k > 0 && ky[ix[k]] == ky[ix[k - 1]]) continue;
          // The bounds are rounded to float like the keys, so a value equal to its bound is still
          // counted.
          float v = ky[ix[k]];
          if (lo && v < key_of(lo[k])) continue;
          if (hi && v > key_of(hi[k])) continue;
          cnt++;
        }
        for (int p = 0; p < n; p++) b.S[p] = cnt;
      }
      std::memcpy(x, b.S, sizeof(double) * n);
      // The result sits in the first argument's register, so only the arguments above it are
      // dropped.
      b.r -= nargs - 1;
      return 0;
    }
    case 1526: {  // strsp(V)
      if (!need(1)) return 90;
      // The variable number arrives shifted by tc_var. It is range-checked as a double before the
      // cast, because converting NaN or an oversized value to int is undefined.
      double t = val - tc_var;
      if (!(t >= 0 && t < maxnv)) return -1;
      int v = static_cast<int>(t);
      int kind = vt_getkind(v);
      if (kind == 0) return -1;
      if (kind != 1) return 47;
      // The width is the negated storage type; a type that would give a negative width counts as
      // width 0.
      int w = -vt_getstype(v);
      if (w < 0) w = 0;
      if (!load_strings(b, v, w)) return 95;
      // Booked after load_strings succeeded and paired with the unbooking after the inner scope,
      // which is also reached when the sort arrays cannot be had.
      mem_account(static_cast<std::int64_t>(n) * (w + 1), 1);
      int rc = 0;
      {
        SortArrays sa(n);
        if (!sa.ok) {
          rc = 95;
        } else {
          for (int p = 0; p < n; p++) ex_sortidx[p] = p;
          std::sort(ex_sortidx, ex_sortidx + n, [](int x, int y) {
            int c = ex_cmpstr(x, y);
            return c != 0 ? c < 0 : x < y;
          });
          double num = 0;
          double* x = top(1);
          for (int k = 0; k < n; k++) {
            // Distinct strings are numbered from 1 in byte order and equal strings share a number:
            // "b", "a", "b" gives 2, 1, 2. The operand's former register values are overwritten
            // without being read.
            if (k == 0 || ex_cmpstr(ex_sortidx[k], ex_sortidx[k - 1]) != 0) num++;
            x[ex_sortidx[k]] = num;
          }
        }
      }
      mem_account(-static_cast<std::int64_t>(n) * (w + 1), 1);
      ex_strcol = nullptr;
      ex_strw = 0;
      return rc;
    }
    // Counts the positions at which x and y stand in the relation: equal, unequal, less, greater,
    // not greater, not less. 1531, 1534 and 1535 negate 1530, 1533 and 1532 exactly, so the two
    // counts of such a pair add up to n.
    case 1530:
    case 1531:
    case 1532:
    case 1533:
    case 1534:
    case 1535: {
      if (!need(2)) return 90;
      double* x = top(2);
      const double* y = top(1);
      double cnt = 0;
      for (int p = 0; p < n; p++) {
        double dd = x[p] - y[p];
        bool c = false;
        switch (a) {
          case 1530: c = std::fabs(dd) < eps; break;
          case 1531: c = !(std::fabs(dd) < eps); break;
          case 1532: c = dd + eps < 0.0; break;
          case 1533: c = dd > eps; break;
          case 1534: c = !(dd > eps); break;
          default: c = !(dd + eps < 0.0); break;
        }
        if (c) cnt++;
      }
      for (int p = 0; p < n; p++) x[p] = cnt;
      b.r--;
      return 0;
    }
    // For g = 7, 7, 9 the five results are group size 2, 2, 1; position in the group 1, 2, 1;
    // group number 1, 1, 2; first-entry flag 1, 0, 1; and last-entry flag 0, 1, 1.
    case 1540:
    case 1541:
    case 1542:
    case 1543:
    case 1544: {
      if (!need(1)) return 90;
      double* g = top(1);
      int gsn = 0;
      for_groups(g, n, [&](int lo, int hi) {
        gsn++;
        for (int p = lo; p < hi; p++) {
          switch (a) {
            case 1540: b.S[p] = hi - lo; break;
            case 1541: b.S[p] = p - lo + 1; break;
            case 1542: b.S[p] = gsn; break;
            case 1543: b.S[p] = p == lo ? 1.0 : 0.0; break;
            default: b.S[p] = p == hi - 1 ? 1.0 : 0.0; break;
          }
        }
      });
      std::memcpy(g, b.S, sizeof(double) * n);
      return 0;
    }
    // Per group of g: sum, mean, standard deviation, minimum and maximum of x, repeated over the
    // group's positions. A group of one has standard deviation 0.
    case 1550:
    case 1551:
    case 1552:
    case 1553:
    case 1554: {
      if (!need(2)) return 90;
      double* x = top(2);
      const double* g = top(1);
      for_groups(g, n, [&](int lo, int hi) {
        double r = 0.0;
        if (a == 1550 || a == 1551) {
          for (int p = lo; p < hi; p++) r += x[p];
          if (a == 1551) r /= hi - lo;
        } else if (a == 1552) {
          r = std_of(x, lo, hi);
        } else {
          r = x[lo];
          for (int p = lo + 1; p < hi; p++)
            if (a == 1553 ? x[p] < r : x[p] > r) r = x[p];
        }
        for (int p = lo; p < hi; p++) b.S[p] = r;
      });
      std::memcpy(x, b.S, sizeof(double) * n);
      b.r--;
      return 0;
    }
    case 1555:
    case 1556:
    case 1557: {
      int nargs = a == 1557 ? 3 : 2;
      if (!need(nargs)) return 90;
      double* x = top(nargs);
      const double* g = top(1);
      // Only entry 0 of the limit operand is used, so one limit holds for all groups; it is
      // rounded to float to match the keys.
      const float lim = a == 1557 ? key_of(top(2)[0]) : 0.0f;
      SortArrays sa(n);
      if (!sa.ok) return 95;
      keys_fill(x, n);
      const int* ix = ex_sortidx;
      const float* ky = ex_sortkey;
      for_groups(g, n, [&](int lo, int hi) {
        // keys_fill left each slot holding its own position, so sorting slots lo to hi - 1 moves
        // only this group's entries and groups cannot mix.
        sort_range(lo, hi);
        if (a == 1555) {
          for (int k = lo; k < hi; k++) b.S[k] = x[ix[k]];
          return;
        }
        double cnt = 0;
        for (int k = lo; k < hi; k++) {
          if (k > lo && ky[ix[k]] == ky[ix[k - 1]]) continue;
          if (a == 1557 && ky[ix[k]] < lim) continue;
          cnt++;
        }
        for (int p = lo; p < hi; p++) b.S[p] = cnt;
      });
      std::memcpy(x, b.S, sizeof(double) * n);
      b.r -= nargs - 1;
      return 0;
    }
    // For x = 5, 5, 8 the results are: change flag (1600) 1, 0, 1; number of runs (1601) 2, 2, 2;
    // run number (1602) 1, 1, 2; and steps since the last change (1603) 0, 1, 0.
    case 1600:
    case 1601:
    case 1602:
    case 1603: {
      if (!need(1)) return 90;
      double* x = top(1);
      double runs = 1, since = 0;
      b.S[0] = a == 1600 ? 1.0 : a == 1602 ? 1.0 : 0.0;
      for (int p = 1; p < n; p++) {
        // Compared with the entry just before, not with the start of the run as for_groups does,
        // so a slow drift counts as no change here.
        bool ch = std::fabs(x[p] - x[p - 1]) > eps;
        if (ch) {
          runs++;
          since = 0;
        } else {
          since++;
        }
        switch (a) {
          case 1600: b.S[p] = ch ? 1.0 : 0.0; break;
          case 1602: b.S[p] = runs; break;
          case 1603: b.S[p] = since; break;
          default: break;
        }
      }
      // The total is known only after the last position, so 1601 is filled in afterwards.
      if (a == 1601)
        for (int p = 0; p < n; p++) b.S[p] = runs;
      std::memcpy(x, b.S, sizeof(double) * n);
      return 0;
    }
    case 1700:
    case 1701: {
      if (!need(1)) return 90;
      return ex_smopt(a, b.target, n, top(1));
    }
    // Number (1882) or share (1883) of the entries above mach_sqrteps; zeros, tiny positive values
    // and negative values do not count.
    case 1882:
    case 1883: {
      if (!need(1)) return 90;
      double* x = top(1);
      double cnt = 0;
      for (int p = 0; p < n; p++)
        if (x[p] > mach_sqrteps) cnt++;
      double r = a == 1882 ? cnt : (cnt == 0 ? 0.0 : cnt / n);
      for (int p = 0; p < n; p++) x[p] = r;
      return 0;
    }
    case 1890:
    case 1891:
    case 1892:
    case 1893:
    case 1894:
    case 1899: {
      if (!push(&d)) return 97;
      // Drawn once, so the whole block shares one uniform number; operator 1903 draws a new one
      // for each position.
      double u = a == 1899 ? rn_unif1() : 0.0;
      for (int p = 0; p < n; p++) {
        switch (a) {
          case 1890: d[p] = n; break;
          case 1891: d[p] = p + 1; break;
          case 1892: d[p] = p == 0 ? 1.0 : 0.0; break;
          case 1893: d[p] = p == n - 1 ? 1.0 : 0.0; break;
          case 1894: d[p] = b.bnum + 1.0; break;
          default: d[p] = u; break;
        }
      }
      return 0;
    }
    default: return 99;
  }
}

// Matrix indexing 196 ... 199 over registers: the indices are entry 0 of
// their registers; the base's register receives the value of the table.
int mx_index(Block& b, int a, int x) {
  const int n = b.n;
  // Index operands lie above the base: two for a single element, none for the whole table,
  // otherwise one.
  int nidx = a == tc_mxelem ? 2 : a == tc_mxall ? 0 : 1;
  if (b.r < nidx + 1) return 90;
  // -1 marks a dimension for which no index was given; indices that are given count from 1 and are
  // passed on from 0.
  int ri = -1, ci = -1, t;
  if (a == tc_mxelem) {
    if (!trunc_i32(b.R[b.r - 2][0], &ri) || !trunc_i32(b.R[b.r - 1][0], &ci)) return 45;
    ri--, ci--;
  } else if (a == tc_mxrow) {
    if (!trunc_i32(b.R[b.r - 1][0], &t)) return 45;
    ri = t - 1;
  } else if (a == tc_mxcol) {
    if (!trunc_i32(b.R[b.r - 1][0], &t)) return 45;
    ci = t - 1;
  }
  // Dropping the indices makes the base's register the top one, and its values are replaced by the
  // table value. A negative x means that the base was negated, so the sign is applied to that
  // value.
  b.r -= nidx;
  int base = x < 0 ? -x : x;
  double r = 0.0;
  if (int e = ex_mxindexval(base, ri, ci, &r)) return e;
  if (x < 0) r = -r;
  double* d = b.R[b.r - 1];
  for (int p = 0; p < n; p++) d[p] = r;
  return 0;
}

// Single index (i) over registers.
int single_index(Block& b, int x) {
  const int n = b.n;
  // One register is for the base and one for the index. The base values are not used: they are
  // read again from the source that x names.
  if (b.r < 2) return 90;
  int i;
  if (!trunc_i32(b.R[b.r - 1][0], &i) || i < 1) return 45;
  b.r--;
  double* d = b.R[b.r - 1];
  int base = x < 0 ? -x : x;
  const double sg = x < 0 ? -1.0 : 1.0;
  // A variable has only member 1, a matrix takes i as its column, and a namelist takes i as the
  // member whose variable is read. Anything else, or an index past the end, is error 45.
  if (base >= tc_var && base < tc_column) {
    if (i != 1) return 45;
    int v = base - tc_var;
    for (int p = 0; p < n; p++) d[p] = sg * dm_getval(v, dm_case(b, p));
  } else if (base >= tc_matrix && base < tc_var) {
    int k = base - tc_matrix;
    int R = mx_rows(k), C = mx_cols(k);
    if (i > C || R < 1) return 45;
    const double* dd = mx_data(k);
    // Elements are stored row by row from position 1, and rows repeat past the last one. With R =
    // 3 and C = 2, case 4 falls on row 1 counted from 0, and i = 2 reads element 1 * 2 + 2 = 4.
    for (int p = 0; p < n; p++)
      d[p] = sg * dd[static_cast<std::int64_t>((b.first + p) % R) * C + i];
  } else if (base >= tc_namelist && base < tc_matrix) {
    int k = base - tc_namelist;
    if (i > nl_count(k)) return 45;
    int v = nl_members(k)[i - 1];
    for (int p = 0; p < n; p++) d[p] = sg * dm_getval(v, dm_case(b, p));
  } else {
    return 45;
  }
  return 0;
}

// Entrywise operators and terms other than block operators.
int entry_op(Block& b, int i, int a, const double* value) {
  const int n = b.n;
  const double eps = mach_eps1000;
  double* d = nullptr;
  auto push = [&]() {
    if (b.r >= ex_nregs) return false;
    d = b.R[b.r++];
    return true;
  };
  auto need = [&](int k) { return b.r >= k; };
#define TOP(k) (b.R[b.r - (k)])
  switch (a) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: {
      if (!need(2)) return 90;
      double* A = TOP(2);
      const double* B = TOP(1);
      for (int p = 0; p < n; p++) {
        double x = A[p], y = B[p];
        switch (a) {
          case 1: A[p] = x + y; break;
          case 2: A[p] = x - y; break;
          case 3: A[p] = x * y; break;
          // Tests the product, not each factor as operator 201 does: two small values that both
          // exceed eps can still have a product below it and give 0.
          case 4: A[p] = std::fabs(x * y) > eps ? 1.0 : 0.0; break;
          case 5:
            // One zero divisor anywhere in the range ends the whole evaluation with error 2; there
            // is no result for the remaining cases.
            if (y == 0.0) return 2;
            A[p] = x / y;
            break;
          case 6:
            // A negative base with a non-integral exponent has no real
            // power: it takes the floor of the exponent, as case by case.
            if (std::fabs(x) < eps) A[p] = 0.0;
            else if (x < 0.0 && y != std::floor(y)) A[p] = std::pow(x, std::floor(y));
            else A[p] = std::pow(x, y);
            break;
          case 7: {
            int ia, ib;
            // Both operands must be whole numbers that fit an int, otherwise error 3. The
            // remainder takes the sign of the dividend, so -7 and 3 give -1.
            if (!trunc_i32(x, &ia) || !trunc_i32(y, &ib) || x != ia || y != ib) return 3;
            if (ib == 0) return 2;
            // In 64 bits the smallest int with divisor -1 gives 0; in 32 bits that remainder is
            // undefined.
            A[p] = static_cast<double>(static_cast<std::int64_t>(ia) %
                                       static_cast<std::int64_t>(ib));
            break;
          }
          default: A[p] = (std::fabs(x) > eps || std::fabs(y) > eps) ? 1.0 : 0.0; break;
        }
      }
      b.r--;
      return 0;
    }
    // Separators inside an index list travel as marker values in registers of their own.
    // tc_idxlist recognises them by exact comparison, so both places must use the same two
    // constants.
    case tc_sepcolon:
    case tc_seprange: {
      if (!push()) return 97;
      double v = a == tc_seprange ? mach_maxint : mach_maxint - 1.0;
      for (int p = 0; p < n; p++) d[p] = v;
      return 0;
    }
    // One-argument functions.
    case 100:
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
    case 110:
    case 111:
    case 112:
    case 113:
    case 116:
    case 117:
    case 118:
    case 200:
    case 300:
    case 301:
    case 302:
    case 303:
    case 409:
    case 410:
    case 411: {
      if (!need(1)) return 90;
      double* X = TOP(1);
      for (int p = 0; p < n; p++) {
        double x = X[p], r = 0.0;
        int st = 0;
        switch (a) {
          case 100:
            // The negated test also catches NaN, which would pass a plain x < -350 or x > 350.
            if (!(x >= -350.0 && x <= 350.0)) return 4;
            r = std::exp(x);
            break;
          case 101:
            if (!(x > 0.0)) return 5;
            r = sf_log(x);
            break;
          // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. A plain floor(x + 0.5)
          // would give -2 for the latter.
          case 102: r = x >= 0.0 ? std::floor(x + 0.5) : -std::floor(-x + 0.5); break;
          case 103: r = std::fabs(x); break;
          case 104: r = x > 0.0 ? 1.0 : x < 0.0 ? -1.0 : 0.0; break;
          case 105: r = std::floor(x); break;
          case 106: r = std::ceil(x); break;
          case 110:
            if (x < 0.0) return 6;
            r = std::sqrt(x);
            break;
          case 111: r = std::sin(x); break;
          case 112: r = std::cos(x); break;
          case 113:
            if (!(x > 0.0)) return 7;
            r = sf_lgam(x, &st);
            if (st) return 7;
            break;
          case 116: {
            // The bound keeps e finite; an infinite e would make the quotient below NaN.
            if (!(x >= -350.0 && x <= 350.0)) return 4;
            double e = std::exp(x);
            r = e / (1.0 + e);
            break;
          }
          case 117:
          case 118:
            if (!(x > 0.0)) return 7;
            r = a == 117 ? sf_digam(x, &st) : sf_trigam(x, &st);
            if (st) return 7;
            break;
          case 200: r = std::fabs(x) <= eps ? 1.0 : 0.0; break;
          case 300: r = ndens(x); break;
          case 301: r = cdnf(x); break;
          case 302:
            // The end points are left out because the normal quantile is infinite at 0 and 1.
            if (!(x > 0.0 && x < 1.0)) return 11;
            r = cdnif1(x);
            break;
          case 303: r = millsr(x); break;
          default: {
            int J;
            if (!trunc_i32(x, &J)) return 48;
            // Codes 409, 410 and 411 become the selectors 0, 1 and 2.
            r = static_cast<double>(ex_juldate(J, a - 409));
            break;
          }
        }
        X[p] = r;
      }
      return 0;
    }
    // Two-argument functions.
    case 114:
    case 119:
    case 120:
    case 121:
    case 124:
    case 201:
    case 202:
    case 203:
    case 204:
    case 205:
    case 206:
    case 207:
    case 208:
    case 304:
    case 305:
    case 404:
    case 412: {
      if (a == 119) return 99;
      if (!need(2)) return 90;
      double* A = TOP(2);
      const double* B = TOP(1);
      for (int p = 0; p < n; p++) {
        double x = A[p], y = B[p], r = 0.0;
        int st = 0;
        switch (a) {
          case 114:
            if (x <= 0.0 || y <= 0.0) return 8;
            r = sf_icg(x, y, &st);
            if (st) return 32;
            break;
          case 120: {
            if (x <= 0.0 || y <= 0.0) return 8;
            double D[7];
            if (sf_gamd(x, y, D) != 0) return 32;
            r = D[6];
            break;
          }
          case 121: {
            int nn, kk;
            if (!trunc_i32(x, &nn) || !trunc_i32(y, &kk)) return 33;
            r = sf_bc(nn, kk);
            // A negative result is sf_bc's failure signal and becomes error 33.
            if (r < 0.0) return 33;
            break;
          }
          case 124: {
            double d1, d2;
            if (sf_poisson(x, y, &r, &d1, &d2) != 0) return 42;
            break;
          }
          // The tests use the tolerance eps: values closer than that count as equal, so the strict
          // comparisons 205 and 207 need a larger gap while 206 and 208 accept a small one in the
          // wrong direction.
          case 201: r = std::fabs(x) > eps && std::fabs(y) > eps; break;
          case 202: r = std::fabs(x) > eps || std::fabs(y) > eps; break;
          case 203: r = std::fabs(x - y) <= eps; break;
          case 204: r = std::fabs(x - y) > eps; break;
          case 205: r = x + eps < y; break;
          case 206: r = x <= y + eps; break;
          case 207: r = x > y + eps; break;
          case 208: r = x + eps >= y; break;
          case 304: {
            // A df below 1 is an evaluation error, as in one-case evaluation.
            double df;
            if (!trunc_df(y, &df)) return 12;
            r = cdtf(x, df);
            break;
          }
          case 305: {
            int df;
            if (!(x >= 0.0) || !trunc_i32(y, &df) || df < 1) return 13;
            r = cdchf(x, df);
            break;
          }
          // A uniform number between x and y, drawn anew for each position, so the cases advance
          // the main stream by n draws.
          case 404: r = x + (y - x) * rn_unif1(); break;
          // An arithmetic sequence counted from the start of the range, not by case number: x = 10
          // and y = 2 give 10, 12, 14.
          default: r = x + static_cast<double>(p) * y; break;
        }
        A[p] = r;
      }
      b.r--;
      return 0;
    }
    // Three-argument functions.
    case 107:
    case 115:
    case 122:
    case 125:
    case 306:
    case 402: {
      if (!need(3)) return 90;
      double* A = TOP(3);
      const double* B = TOP(2);
      const double* C = TOP(1);
      for (int p = 0; p < n; p++) {
        double x = A[p], y = B[p], z = C[p], r = 0.0;
        int st = 0;
        switch (a) {
          case 107:
            // Limits x to the interval from y to z; crossed limits are refused because no result
            // could satisfy both.
            if (y > z) return 10;
            r = x < y ? y : x > z ? z : x;
            break;
          case 115:
            if (!(x >= 0.0 && x <= 1.0) || y <= 0.0 || z <= 0.0) return 9;
            r = sf_lbeta(x, y, z, &st);
            if (st) return 9;
            break;
          case 122:
            r = bivn_prob(x, y, z, &st);
            if (st) return 34;
            break;
          case 125: {
            double o[6] = {0, 0, 0, 0, 0, 0};
            if (sf_negbin(x, y, z, 0, o) != 0) return 43;
            r = o[0];
            break;
          }
          case 306: {
            double m, k;
            if (!(x >= 0.0) || !trunc_df(y, &m) || !trunc_df(z, &k)) return 14;
            r = cdff(x, m, k);
            break;
          }
          default: {
            int yy, mm, dd;
            if (!trunc_i32(x, &yy) || !trunc_i32(y, &mm) || !trunc_i32(z, &dd)) return 48;
            r = static_cast<double>(ex_julday(yy, mm, dd));
            break;
          }
        }
        A[p] = r;
      }
      b.r -= 2;
      return 0;
    }
    case 108:
    case 109: {
      // For operators with a variable number of arguments, value[i] carries the count. It is
      // checked against the registers in use before any of them is addressed.
      int m = static_cast<int>(value[i]);
      if (m < 1 || !need(m)) return 90;
      double* A = TOP(m);
      // The first argument's register gathers the minimum (108) or maximum (109) while the others
      // are folded in, so it already holds the result when they are dropped.
      for (int k = m - 1; k >= 1; k--) {
        const double* B = TOP(k);
        for (int p = 0; p < n; p++)
          if (a == 108 ? B[p] < A[p] : B[p] > A[p]) A[p] = B[p];
      }
      b.r -= m - 1;
      return 0;
    }
    case 209: {
      if (!need(3)) return 90;
      double* C = TOP(3);
      const double* X = TOP(2);
      const double* Y = TOP(1);
      // Both alternatives were already evaluated for the whole range, so an error in the one not
      // chosen still ends the evaluation.
      for (int p = 0; p < n; p++) C[p] = std::fabs(C[p]) > eps ? X[p] : Y[p];
      b.r -= 2;
      return 0;
    }
    case tc_idxlist: {
      // m counts the list items including separator markers; the tested value lies just below
      // them. An item is first compared for equality, then the marker after it decides how the
      // scan goes on.
      int m = static_cast<int>(value[i]);
      if (m < 0 || !need(m + 1)) return 90;
      const double colon = mach_maxint - 1.0, range = mach_maxint;
      double* X = TOP(m + 1);
      const int q = b.r - m;
      for (int p = 0; p < n; p++) {
        double x = X[p], match = 1.0, r = 0.0;
        for (int k = 0; k < m;) {
          double pk = b.R[q + k][p];
          if (std::fabs(x - pk) < eps) {
            r = match;
            break;
          }
          // After a colon marker a hit yields -1 instead of 1. For the items 1, colon, 4, range, 6
          // the value 1 gives 1, the value 5 gives -1 and the value 2 gives 0.
          if (k + 1 < m && b.R[q + k + 1][p] == colon) {
            match = -1.0;
            k += 2;
            continue;
          }
          if (k + 1 < m && b.R[q + k + 1][p] == range) {
            if (k + 2 < m && x >= pk && x <= b.R[q + k + 2][p]) {
              r = match;
              break;
            }
            // Moves on to the upper limit, not past it, so that it is tested as an item too and
            // may itself start another range.
            k += 2;
            continue;
          }
          k++;
        }
        X[p] = r;
      }
      b.r -= m;
      return 0;
    }
    // The estimate gathered from the terms so far replaces the operand's values; it is then reset
    // so that a later 415 or 416 starts afresh.
    case 415:
    case 416: {
      if (!need(1)) return 90;
      double v = a == 415 ? b.rows : b.cols;
      double* X = TOP(1);
      for (int p = 0; p < n; p++) X[p] = v;
      b.rows = b.cols = 1;
      return 0;
    }
    case tc_rcstart: b.rows = b.cols = 1; return 0;
    case 418: {
      if (!push()) return 97;
      double v = value[i] == 0.0 ? 1.0 : 0.0;
      for (int p = 0; p < n; p++) d[p] = v;
      return 0;
    }
    case 419: {
      if (!need(1)) return 90;
      double* X = TOP(1);
      // The mean comes from entry 0 alone, but each position gets a count of its own. Checking it
      // first means a bad mean uses up no numbers.
      double mu = X[0];
      if (!(mu > 0.0 && mu <= 350.0)) return 46;
      for (int p = 0; p < n; p++) {
        int k = rn_poisson(mu);
        if (k < 0) return 46;
        X[p] = k;
      }
      return 0;
    }
    case 450: {
      if (!need(2)) return 90;
      b.r--;
      double* X = TOP(1);
      for (int p = 0; p < n; p++) X[p] = 0.0;
      return 0;
    }
    case 501:
    case 502: {
      int m = static_cast<int>(value[i]);
      if (m < 1 || !need(m)) return 90;
      const int q = b.r - m;
      for (int p = 0; p < n; p++) {
        // f and l are the first and last of the m arguments that are not negative in this case.
        // For -1, 3, -1, 5 they are 1 and 3, so 501 gives the span 3 and 502 gives 1, the negative
        // entries between them. A case without such an argument gives 0.
        int f = -1, l = -1;
        for (int k = 0; k < m; k++)
          if (b.R[q + k][p] >= 0.0) {
            if (f < 0) f = k;
            l = k;
          }
        double r = 0.0;
        if (f >= 0) {
          if (a == 501) r = l - f + 1;
          else
            for (int k = f + 1; k < l; k++)
              if (b.R[q + k][p] < 0.0) r += 1.0;
        }
        b.S[p] = r;
      }
      std::memcpy(b.R[q], b.S, sizeof(double) * n);
      b.r -= m - 1;
      return 0;
    }
    case tc_rowvec:
    case tc_colvec: {
      int m = static_cast<int>(value[i]);
      if (m < 1 || !need(m)) return 90;
      const int q = b.r - m;
      if (a == tc_rowvec) {
        if (m > b.cols) b.cols = m;
        // The matrix column being computed picks the element, repeating after m columns, and only
        // entry 0 of that element is used for all cases.
        double v = b.R[q + b.column % m][0];
        for (int p = 0; p < n; p++) b.S[p] = v;
      } else {
        if (m > b.rows) b.rows = m;
        // Here the case picks the element: with m = 3 and first = 0, positions 0, 1, 2, 3 take
        // elements 0, 1, 2, 0.
        for (int p = 0; p < n; p++) b.S[p] = b.R[q + (b.first + p) % m][p];
      }
      std::memcpy(b.R[q], b.S, sizeof(double) * n);
      b.r -= m - 1;
      return 0;
    }
    // Case constants.
    case 1900:
    case 1901:
    case 1902:
    case 1903:
    case 1904:
    case 1905:
    case 1906:
    case 1907:
    case 1908: {
      if (!push()) return 97;
      for (int p = 0; p < n; p++) {
        switch (a) {
          // Case numbers count from 1 and are shifted by nv_dfrows: with a shift of 0 and first =
          // 4, the first entry is 5.
          case 1900: d[p] = nv_dfrows + b.first + p + 1.0; break;
          case 1901: d[p] = vt_count(); break;
          case 1902: d[p] = 3.141592653589793; break;
          // The three random terms draw separately for each position, so the order of positions
          // fixes which case gets which number.
          case 1903: d[p] = rn_unif1(); break;
          case 1904: d[p] = rn_norm(); break;
          case 1905: d[p] = rn_normt(); break;
          case 1906: d[p] = dm_ncases; break;
          case 1907: d[p] = dm_noc; break;
          default: d[p] = bnoc; break;
        }
      }
      return 0;
    }
    default:
      if (a > tc_const && a < tc_interm) {
        // The integration variable and the episode terms: 0 in a block.
        if (!push()) return 97;
        for (int p = 0; p < n; p++) d[p] = 0.0;
        return 0;
      }
      return 99;
  }
#undef TOP
}

}  // namespace

// Tells v_eval2 whether some item needs the whole range at once. A code's sign only marks
// negation, so magnitudes are compared. The codes op_suc and op_pre do not count, since one-case
// evaluation serves them through ex_range.
int ex_hasblock(int count, const int* code) {
  for (int i = 0; i < count; i++) {
    int a = code[i] < 0 ? -code[i] : code[i];
    if (a >= tc_block && a < tc_const && a != op_suc && a != op_pre) return 1;
  }
  return 0;
}

// Three-way comparison of the keys at two positions; it may be called only while a SortArrays
// object keeps ex_sortkey set.
int ex_cmpkey(int a, int b) {
  float x = ex_sortkey[a], y = ex_sortkey[b];
  return x < y ? -1 : x > y ? 1 : 0;
}

// Compares the full slots of ex_strw bytes as unsigned characters, so the order is by byte value
// and not by language rules.
int ex_cmpstr(int a, int b) {
  const unsigned char* x =
      reinterpret_cast<const unsigned char*>(ex_strcol) + static_cast<std::size_t>(a) * ex_strw;
  const unsigned char* y =
      reinterpret_cast<const unsigned char*>(ex_strcol) + static_cast<std::size_t>(b) * ex_strw;
  int c = std::memcmp(x, y, static_cast<std::size_t>(ex_strw));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace {

// A number at *p ("%lf"-like: sign, digits, point, exponent); advances *p.
bool sm_number(const char** p, double* out) {
  const char* s = *p;
  // Checked by hand because strtod would also skip leading blanks and accept a bare word such as
  // nan. The caller's pointer moves only on success.
  if (!(*s == '-' || *s == '+' || *s == '.' || (*s >= '0' && *s <= '9'))) return false;
  char* e = nullptr;
  double v = std::strtod(s, &e);
  if (e == s) return false;
  *out = v;
  *p = e;
  return true;
}

// Number list: numbers and ranges start(step)end separated by ','.  It
// ends before an element that is not a number (at its ',').
bool sm_numlist(const char** pp, SmOptions* o) {
  const double eps = mach_sqrteps;
  const char* p = *pp;
  int n = 0;
  for (;;) {
    double a;
    const char* q = p;
    // In "t=1,2,r=3" the scan stands on the r here. Stepping back to the comma lets ex_smread
    // treat it as the separator before the next option. A list without a single number is an
    // error.
    if (!sm_number(&q, &a)) {
      if (n == 0) return false;
      p--;  // back to the ','
      break;
    }
    if (*q == '(') {
      q++;
      double step, end;
      if (!sm_number(&q, &step) || *q != ')') return false;
      q++;
      if (!sm_number(&q, &end)) return false;
      // The step must be positive even for a falling range, since the direction comes from
      // comparing the two ends; equal ends are refused.
      if (!(step > eps) || !(std::fabs(end - a) > eps)) return false;
      double cnt = std::fabs(end - a) / step;
      // A quotient just below 1 through rounding would be floored to 0 and refused below, so
      // values near 1 are taken as one step.
      double k = std::fabs(cnt - 1.0) <= eps ? 1.0 : std::floor(cnt);
      // A step longer than the distance gives k = 0 and fails, as in 0(5)2. The upper limit is
      // tested before k is cast to int.
      if (k <= 0 || k > 100000) return false;
      double dir = end > a ? step : -step;
      for (int j = 0; j <= static_cast<int>(k); j++) {
        if (n >= 64) return false;
        o->t[n++] = a + j * dir;
      }
      double last = a + k * dir;
      // The end is added when the steps do not reach it: 0(2)5 gives 0, 2, 4, 5 and 5(2)0 gives 5,
      // 3, 1, 0.
      if (end > a ? last < end - eps : last > end + eps) {
        if (n >= 64) return false;
        o->t[n++] = end;
      }
    } else {
      if (n >= 64) return false;
      o->t[n++] = a;
    }
    p = q;
    if (*p != ',') break;
    p++;
  }
  o->t_n = n;
  *pp = p;
  return true;
}

}  // namespace

int ex_smread(const char* text, int len, SmOptions* o) {
  *o = SmOptions();
  // The text is a slice of a longer definition, so it is copied to get a terminator that strtol
  // and strchr stop at.
  std::string s(text, static_cast<std::size_t>(len));
  const char* p = s.c_str();
  // An empty option group is valid and leaves the defaults; what must be given is checked by
  // ex_smopt.
  if (*p == '\0') return 0;
  for (;;) {
    if (std::strncmp(p, "t=", 2) == 0) {
      p += 2;
      if (!sm_numlist(&p, o)) return 25;
    } else if (std::strncmp(p, "r=", 2) == 0 || std::strncmp(p, "opt=", 4) == 0) {
      bool isr = p[0] == 'r';
      p += isr ? 2 : 4;
      char* e = nullptr;
      long v = std::strtol(p, &e, 10);
      // Tested before narrowing, because long may be wider than int. An r below 1 is then raised
      // to 1 instead of being refused.
      if (e == p || v < INT_MIN || v > INT_MAX) return 25;
      if (isr) o->r = v < 1 ? 1 : static_cast<int>(v);
      else o->opt = static_cast<int>(v);
      p = e;
    } else if (std::strncmp(p, "sm=[", 4) == 0) {
      p += 4;
      const char* e = std::strchr(p, ']');
      // The >= leaves room for the terminator. The text between the brackets is stored unparsed
      // and ends at the first closing bracket.
      if (!e || e == p || e - p >= static_cast<long>(sizeof o->sm)) return 25;
      std::memcpy(o->sm, p, static_cast<std::size_t>(e - p));
      o->sm[e - p] = '\0';
      p = e + 1;
    } else {
      return 25;
    }
    if (*p == '\0') return 0;
    // A comma must be followed by another option: after a trailing comma the next round matches
    // none and returns 25.
    if (*p != ',') return 25;
    p++;
  }
}

int ex_smopt(int op, int target, int n, double* reg) {
  // The options are read from the definition of the target variable, so these operators fail with
  // 26 when the result goes elsewhere or the variable has no definition.
  if (target < 0 || !vt_def || !vt_def[target]) return 26;
  // The option group is the [...] right after the operator's name in the
  // definition text (an index list before it is not taken for it).
  const char* def = vt_def[target];
  const char* name = op == 1700 ? "sma[" : "smd[";
  const char* lb = std::strstr(def, name);
  // Skips the three letters to stand on the bracket itself. Without the operator's name, the first
  // bracket in the text is taken.
  lb = lb ? lb + 3 : std::strchr(def, '[');
  if (!lb) return 26;
  const char* q = lb + 1;
  int depth = 1;
  // Depth counting is needed because the group may hold an inner pair, as in [sm=[4]], where the
  // first closing bracket is not the end. q stops on the matching one, and an unclosed group gives
  // error 25.
  while (*q && depth > 0) {
    if (*q == '[') depth++;
    else if (*q == ']') depth--;
    if (depth > 0) q++;
  }
  if (depth != 0) return 25;
  SmOptions o;
  if (ex_smread(lb + 1, static_cast<int>(q - lb - 1), &o) != 0) return 25;
  // An opt of 0 selects rule 1.
  int rule = o.opt == 0 ? 1 : o.opt;
  if (op == 1700) {
    // Operator 1700 needs at least two numbers in the t list and rule 1 or 2; the other operator
    // needs a non-empty sm text and rule 1, 2 or 3.
    if (o.t_n < 2 || (rule != 1 && rule != 2)) return 25;
    return sma_series(n, reg, o.t_n, o.t, o.r, rule) == 0 ? 0 : 25;
  }
  if (o.sm[0] == '\0' || rule < 1 || rule > 3) return 25;
  return smd_series(o.sm, rule, n, reg) == 0 ? 0 : 25;
}

// Swapping with an empty vector gives the memory back, which clear() would not do. No evaluation
// may be running, since its registers point into rg_store.
void ex_regfree() {
  std::vector<double>().swap(rg_store);
  std::vector<int>().swap(rg_idx);
  std::vector<float>().swap(rg_key);
  std::vector<char>().swap(rg_str);
}

int v_eval2(int target, int count, const int* code, const double* value, int* index, double* out,
            int first, int end, int column, int block) {
  // The range is half-open: cases first to end - 1. Results go to the variable target when it is
  // not negative, otherwise to out[0] to out[n - 1].
  const int n = end - first;
  if (n < 1) return 96;
  // Matrix operands have a value per row and column only over a range
  // (one-case evaluation sees the slot number), so they go block-wise too.
  // So do data-matrix reads over a range that runs past the cases in
  // effect (matrix rows beyond them): only the block evaluation repeats the
  // cases, one-case evaluation would read past the columns.
  bool mxterm = false, reads = false;
  for (int i = 0; i < count; i++) {
    int a = code[i] < 0 ? -code[i] : code[i];
    if (a >= tc_matrix && a < tc_var && index[i] != 0) mxterm = true;
    if ((a >= tc_var && a < tc_column) || a == op_suc || a == op_pre) reads = true;
  }
  const bool wrap = reads && dm_noc > 0 && end > dm_noc;
  if (!mxterm && !wrap && !ex_hasblock(count, code)) {
    // Set for the whole loop and cleared after it; an error leaves the loop by break, so the
    // clearing is not skipped.
    ex_range[0] = first;
    ex_range[1] = end;
    int rc = 0;
    for (int cs = first; cs < end; cs++) {
      double r = 0.0;
      rc = ex_eval(cs, count, code, value, index, &r, 0, 0, 0, 0, 0);
      if (rc) break;
      // Stored as the loop goes, so when a later case fails the earlier ones already hold new
      // values. The block path stores nothing until the whole evaluation has succeeded.
      if (target >= 0) dm_setval(r, target, cs);
      else out[cs - first] = r;
    }
    ex_range[0] = ex_range[1] = 0;
    return rc;
  }

  // Nine registers and the scratch vector, n + 1 doubles each.
  const std::size_t len = static_cast<std::size_t>(n) + 1;
  try {
    // Old register contents are not needed, so the old block is released before the larger one is
    // requested; that saves copying and avoids holding both at once.
    if (rg_store.size() < len * (ex_nregs + 1)) {
      std::vector<double>().swap(rg_store);
      rg_store.resize(len * (ex_nregs + 1));
    }
  } catch (...) {
    msg_print("Error: insufficient memory in v_eval2().\n");
    return 95;
  }
  // From here on a failure sets rc and breaks instead of returning, so that the matching loop at
  // the end takes the same amounts off the books.
  for (int k = 0; k <= ex_nregs; k++) mem_account(static_cast<std::int64_t>(len), sizeof(double));

  Block b;
  b.n = n;
  b.first = first;
  b.column = column;
  b.bnum = block;
  b.target = target;
  // The registers lie one after another in rg_store, len doubles apart, with the scratch vector
  // behind the last.
  for (int k = 0; k < ex_nregs; k++) b.R[k] = rg_store.data() + len * k;
  b.S = rg_store.data() + len * ex_nregs;

  int rc = 0;
  for (int i = 0; i < count && rc == 0; i++) {
    const int c = code[i];
    const int a = c < 0 ? -c : c;
    const int x = index[i];
    // An operand named in index[i] raises the dimension estimate: a matrix by its rows and
    // columns, a namelist or variable by the number of cases in effect.
    if (x >= tc_namelist && x < tc_column) {
      if (x >= tc_matrix && x < tc_var) {
        int k = x - tc_matrix;
        if (mx_rows(k) > b.rows) b.rows = mx_rows(k);
        if (mx_cols(k) > b.cols) b.cols = mx_cols(k);
      } else if (dm_noc > b.rows) {
        b.rows = dm_noc;
      }
    }
    if (a >= tc_branch) continue;  // if( is evaluated entrywise
    if (a >= tc_column) {
      rc = 98;
      break;
    }
    if (a >= tc_var) {
      if (b.r >= ex_nregs) {
        rc = 97;
        break;
      }
      double* d = b.R[b.r++];
      int v = a - tc_var;
      for (int p = 0; p < n; p++) d[p] = dm_getval(v, dm_case(b, p));
      // Variables and matrices apply their sign here, since continue skips the common negation at
      // the end of the loop.
      if (c < 0)
        for (int p = 0; p < n; p++) d[p] = -d[p];
      continue;
    }
    if (a >= tc_matrix) {
      if (b.r >= ex_nregs) {
        rc = 97;
        break;
      }
      double* d = b.R[b.r++];
      int k = a - tc_matrix;
      int R = mx_rows(k), C = mx_cols(k);
      const double* md = mx_data(k);
      // An empty matrix contributes zeros instead of an error, which also keeps the remainders
      // below from dividing by zero.
      if (R < 1 || C < 1 || !md) {
        for (int p = 0; p < n; p++) d[p] = 0.0;
      } else {
        // Columns and rows both wrap around: with C = 2, column 3 reads stored column 2. The + 1
        // is there because elements count from 1.
        int j = column % C + 1;
        for (int p = 0; p < n; p++) d[p] = md[static_cast<std::int64_t>((first + p) % R) * C + j];
      }
      if (c < 0)
        for (int p = 0; p < n; p++) d[p] = -d[p];
      continue;
    }
    if (a >= 4000) {
      rc = 99;  // namelist terms and unused codes
      break;
    }
    if (a == 0) {
      if (b.r >= ex_nregs) {
        rc = 97;
        break;
      }
      double* d = b.R[b.r++];
      for (int p = 0; p < n; p++) d[p] = value[i];
    } else if (a >= tc_arg) {
      int j = a - tc_arg;
      // Arguments and interim results of a user-defined function are single numbers, spread over
      // all positions; a number past the defined count is an error.
      if (j >= uf_nargs) {
        rc = 18;
        break;
      }
      if (b.r >= ex_nregs) {
        rc = 97;
        break;
      }
      double* d = b.R[b.r++];
      // uf_argrank translates the argument number into its place in uf_x.
      double v = uf_x[uf_argrank[j]];
      for (int p = 0; p < n; p++) d[p] = v;
    } else if (a >= tc_interm) {
      int j = a - tc_interm;
      if (j >= uf_ninterm) {
        rc = 17;
        break;
      }
      if (b.r >= ex_nregs) {
        rc = 97;
        break;
      }
      double* d = b.R[b.r++];
      double v = uf_intval[j];
      for (int p = 0; p < n; p++) d[p] = v;
    } else if (a >= tc_block && a < tc_const && a != tc_single && a != tc_rowvec &&
               a != tc_colvec) {
      rc = block_op(b, a, value[i], c < 0);
    } else if (a >= tc_mxall && a <= tc_mxelem) {
      rc = mx_index(b, a, x);
    } else if (a == tc_single) {
      rc = single_index(b, x);
    } else {
      rc = entry_op(b, i, a, value);
    }
    if (rc) break;
    // A negative code on an operator, constant or function value negates the register it left on
    // top.
    if (c < 0 && a < tc_namelist && b.r > 0) {
      double* d = b.R[b.r - 1];
      for (int p = 0; p < n; p++) d[p] = -d[p];
    }
  }
  // A complete expression leaves exactly one register; more or fewer means operands and operators
  // did not match.
  if (rc == 0 && b.r != 1) rc = 90;
  if (rc == 0) {
    // Written only now, so terms that read the target variable during the evaluation saw its old
    // values throughout.
    const double* d = b.R[0];
    if (target >= 0)
      for (int p = 0; p < n; p++) dm_setval(d[p], target, first + p);
    else
      for (int p = 0; p < n; p++) out[p] = d[p];
  }
  for (int k = 0; k <= ex_nregs; k++) mem_account(-static_cast<std::int64_t>(len), sizeof(double));
  return rc;
}
