// One-case evaluator: runs the postfix items of a compiled expression for
// one case on a value stack of 1000 entries.  Nothing is allocated per call;
// the only state kept between calls is that of num( and grd( (in their
// items) and the random generators.
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/namelist.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "ehist/episode.h"
#include "expr/compile.h"
#include "expr/deriv.h"
#include "expr/distfn.h"
#include "expr/eval.h"
#include "core/shared.h"
#include "expr/integ.h"
#include "expr/interval.h"
#include "expr/optab.h"
#include "expr/parse.h"
#include "expr/random.h"
#include "expr/specfn.h"
#include "expr/ufunc.h"
#include "matrix/mxtab.h"
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A half-open range of cases: codes 1509 and 1510 give 0 for the case after ex_range[1] - 1 and
// for the case before ex_range[0]. With the initial {0, 0} the next-case value is 0 for every cs
// >= 0.
int ex_range[2] = {0, 0};

// The value stack; a nested evaluation continues above its caller's top.
double ex_vstack[ex_stackmax + 4];

namespace {

// grd( keeps the number it drew in its item's value field; the argument
// value of that draw is kept here, keyed by the item, so that no other
// item's fields are taken.  A slot whose number no longer matches the
// item's value field belongs to an older expression and counts as empty.
struct GrdSlot {
  // Identity is the address of the item's value field, not its contents; null marks a slot that
  // was not used yet.
  const double* item = nullptr;
  double x = 0.0;
  // Copy of the drawn number, compared with the item's value field to detect a slot left behind by
  // an older expression at the same address.
  double u = -1.0;
};
// Slots are handed out in rotation, so the 65th distinct item takes over the first slot. An item
// that lost its slot draws a new number at its next evaluation, even when its argument did not
// change.
constexpr int grd_nslots = 64;
GrdSlot grd_slots[grd_nslots];
int grd_nextslot = 0;

GrdSlot* grd_find(const double* item) {
  for (auto& g : grd_slots)
    if (g.item == item) return &g;
  return nullptr;
}

// Reuses the item's own slot before taking the next one in rotation, so one item never occupies
// two slots and grd_find has a single answer for it.
GrdSlot* grd_take(const double* item) {
  GrdSlot* g = grd_find(item);
  if (g) return g;
  g = &grd_slots[grd_nextslot];
  grd_nextslot = (grd_nextslot + 1) % grd_nslots;
  g->item = item;
  return g;
}

// The string variable of a string function: its slot and width, or the
// evaluation error.
int str_var(double item, int* v, int* width) {
  // The item holds the variable as tc_var + v. The negated range test also turns away NaN, which
  // must not reach the cast to int below.
  double t = item - tc_var;
  if (!(t >= 0 && t < maxnv)) return -1;
  *v = static_cast<int>(t);
  int kind = vt_getkind(*v);
  if (kind == 0) return -1;
  // Only kind 1 is a string. Its storage type is the negated width, so a type of -8 means 8
  // characters.
  if (kind != 1) return 47;
  *width = -vt_getstype(*v);
  return 0;
}

// The number written in characters from ... to (1-based, to at most the
// width) of the string of variable v in case cs; the blank-field code when
// there is none.  The number is read exactly as the scanner reads one.
int str_number(int v, int width, int cs, int from, int to, double* r) {
  // The width has to fit the shared buffer before dm_getstr fills it. The function does not cut
  // off to at the width itself; case 452 of ex_eval does that before the call.
  if (!vt_strbuf || width > vt_strbuflen) return -1;
  *r = nv_mblnk;
  // An empty range is not an error: the caller gets the blank-field code and 0.
  if (from > width || to < from) return 0;
  dm_getstr(vt_strbuf, v, cs);
  // Ends the text behind character to. For from = 3 and to = 5 the terminator goes to index 5 and
  // the scan starts at index 2, which leaves exactly three characters.
  vt_strbuf[to] = '\0';
  char* t = vt_strbuf + from - 1;
  while (*t == ' ' || *t == '\t') t++;
  // The scanner decides where the number ends, and the text is cut there before strtod sees it;
  // strtod alone would also accept forms such as hexadecimal or "inf". Without a number *r keeps
  // the blank-field code.
  const char* e = ex_numend(t);
  if (!e) return 0;
  *const_cast<char*>(e) = '\0';
  *r = std::strtod(t, nullptr);
  return 0;
}

}  // namespace

namespace {

// Copies intermediate j with its derivatives onto entry p (and p+1 in
// interval mode).
int push_interm(int j, int order, int p, int iv) {
  // Entry p of the derivative stacks belongs to value entry p, so the stack pointers must agree
  // before anything is pushed. A mismatch is an internal error, not a user error.
  if (p != dv_sp || (order == 2 && dv_hsp != dv_sp)) fatal(84);
  if (dv_sp + iv >= dv_lim || (order == 2 && dv_hsp + iv >= dv_lim)) return 92;
  // The intermediates must have been evaluated with the derivatives asked for here; gradients of
  // the upper ends are needed only in interval mode.
  if (!uf_intgrad || !uf_intconst || (order == 2 && !uf_inthess) || (iv && !uf_intgradhi)) return 24;
  const int n = dv_n;
  for (int e = 0; e <= iv; e++) {
    const double* g = e == 0 ? uf_intgrad[j] : uf_intgradhi[j];
    double* d = dv_grad[p + e];
    for (int k = 0; k < n; k++) d[k] = g[k];
    dv_const[p + e] = uf_intconst[j];
  }
  if (order == 2) {
    const double* h = uf_inthess[j];
    double* d = dv_hess[p];
    for (int k = 0; k < dv_nh; k++) d[k] = h[k];
    // The Hessian was just written in full, so the flag that lets halve_top skip a zero Hessian
    // has to be cleared.
    dv_hzero[p] = 0;
  }
  dv_sp = p + 1 + iv;
  if (order == 2) dv_hsp = dv_sp;
  return 0;
}

// iv( outside interval mode: the sum's derivatives halved.
void halve_top(int p, int order, int iv) {
  // Here p is one past the last entry of the result, which takes 1 + iv entries. In interval mode
  // with p = 2 the entries 0 and 1, lower and upper end, are halved.
  for (int e = p - 1 - iv; e < p; e++)
    for (int k = 0; k < dv_n; k++) dv_grad[e][k] *= 0.5;
  if (order == 2 && !iv && !dv_hzero[p - 1])
    for (int k = 0; k < dv_nh; k++) dv_hess[p - 1][k] *= 0.5;
}

// The open if-then-else of an interval evaluation whose condition was
// undecided: both branches are evaluated and their hull taken.  The state
// lives here, not in the compiled items, so that the code stays as
// compiled whatever happens.
struct OpenIf {
  int marker;  // index of the item that acts next: the else marker, then the end marker
  int stage;   // 2 waiting for the else marker, 3 for the end marker
};
// Limit on undecided conditions that are open at the same time in one evaluation; one more gives
// error 97. Decided conditions take no entry.
constexpr int ex_maxopen = 256;

}  // namespace

// Julian day number of a calendar date (integer divisions truncate).
std::int64_t ex_julday(std::int64_t y, std::int64_t m, std::int64_t d) {
  // The shift a is -1 for January and February and 0 otherwise, so the year is counted from March
  // and the leap day falls at its end. For 1 January 2000 the terms are -32074 + 2483334 + 336 -
  // 51 = 2451545. The day is a plain addend, so 30 February 2000 gives the number of 1 March.
  std::int64_t a = (m - 14) / 12;
  return d - 32075 + 1461 * (y + 4800 + a) / 4 + 367 * (m - 2 - 12 * a) / 12 -
         3 * ((y + 4900 + a) / 100) / 4;
}

// Calendar date of a Julian day number: what 0 year, 1 month, 2 day.
std::int64_t ex_juldate(std::int64_t J, int what) {
  // Peels off 400-year cycles of 146097 days, then years, then months counted from March. J =
  // 2451545 gives n = 68, i = 99, j = 11 and d = 1. The truncating divisions make the order of
  // these steps matter, since l is reused with a new meaning each time.
  std::int64_t l = J + 68569;
  std::int64_t n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  std::int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  std::int64_t j = 80 * l / 2447;
  std::int64_t d = l - 2447 * j / 80;
  // l is 1 for the last two months of the March-based year, which are January and February of the
  // next calendar year: j = 11 becomes month 1 and adds one to y.
  l = j / 11;
  std::int64_t m = j + 2 - 12 * l;
  std::int64_t y = 100 * (n - 49) + i + l;
  return what == 0 ? y : what == 1 ? m : d;
}

// The value of an indexed data name: element (ri, ci) (0-based) of a
// matrix, case ri of a variable, member ci of a namelist in case ri; an
// index of -1 sums over that dimension.  0, or 45 for an index out of range.
int ex_mxindexval(int base, int ri, int ci, double* out) {
  double r = 0.0;
  // The code ranges are tested from the highest down, so each test needs only its lower bound.
  // Moving one of them would send codes to the wrong table.
  if (base >= tc_column) {
    r = 0.0;
  } else if (base >= tc_var) {
    int v = base - tc_var;
    if (ri >= dm_noc || ci >= 1) return 45;
    if (ri >= 0) r = dm_getval(v, ri);
    else
      for (int k = 0; k < dm_noc; k++) r += dm_getval(v, k);
  } else if (base >= tc_matrix) {
    int k = base - tc_matrix;
    int R = mx_rows(k), C = mx_cols(k);
    const double* d = mx_data(k);
    // Only the upper bounds are checked, because a negative index asks for the sum over that
    // dimension.
    if (ri >= R || ci >= C) return 45;
    // Matrix data start at index 1 and run row by row: with C = 3 the element (1, 2) is d[6]. The
    // 64-bit product keeps the position of large matrices from overflowing an int.
    if (ri >= 0 && ci >= 0) r = d[static_cast<std::int64_t>(ri) * C + ci + 1];
    else
      for (int rr = ri >= 0 ? ri : 0; rr < (ri >= 0 ? ri + 1 : R); rr++)
        for (int cc = ci >= 0 ? ci : 0; cc < (ci >= 0 ? ci + 1 : C); cc++)
          r += d[static_cast<std::int64_t>(rr) * C + cc + 1];
  } else if (base >= tc_namelist) {
    int k = base - tc_namelist;
    int C = nl_count(k);
    const std::int16_t* mem = nl_members(k);
    // Rows are the cases and columns are the members of the list, so the first index is bounded by
    // dm_noc.
    if (ri >= dm_noc || ci >= C) return 45;
    for (int rr = ri >= 0 ? ri : 0; rr < (ri >= 0 ? ri + 1 : dm_noc); rr++)
      for (int cc = ci >= 0 ? ci : 0; cc < (ci >= 0 ? ci + 1 : C); cc++)
        r += dm_getval(mem[cc], rr);
  } else {
    return 45;
  }
  *out = r;
  return 0;
}

// Walks the items from start to start + count. Operands are pushed, and operators replace their
// arguments at the top of the stack, so one value is left at stack_base. In interval mode each
// value takes two entries, lower end first. With order 1 or 2 the derivative stacks move in step
// with the value stack. Returns 0 or an evaluation error; out is written only on success and needs
// two entries in interval mode.
int ex_eval(int cs, int count, const int* code, const double* value, int* index, double* out,
            int record, int order, int start, int stack_base, int interval) {
  if (stack_base < 0 || stack_base >= ex_stackmax) return 97;
  const int iv = interval ? 1 : 0;
  if (order != 0) {
    // Derivatives need the stacks of dv_alloc for at least this order;
    // intervals carry first derivatives only.
    if (order < 0 || order > 2 || order > dv_order || !dv_grad || (iv && order > 1)) return 24;
    // The derivative stacks start at the same index as the value stack, so one p addresses a value
    // and its derivatives, also in a nested evaluation.
    dv_sp = dv_hsp = stack_base;
    dv_resconst = 0;
  }

  double* s = ex_vstack;
  const int base = stack_base;
  const int W = 1 + iv;  // stack entries per value
  int p = base;
  // Largest dimensions met since the last reset, read by codes 415 and 416. They start at 1 so
  // that a plain number counts as 1 by 1.
  int rows = 1, cols = 1;
  const double eps = mach_eps1000;
  const int end = start + count;
  OpenIf open[ex_maxopen];
  int nopen = 0;

// Counts from base rather than from 0, so a malformed expression in a nested evaluation cannot
// consume the entries of its caller.
#define NEED(k)                         \
  do {                                  \
    if (p - base < (k) * W) return 90;  \
  } while (0)
#define NOD \
  if (order) return 24
#define NOI \
  if (iv) return 29
// Derivative rules read the operand values from s, so they normally run before the value is
// overwritten and p is lowered. Code 302 is the exception in this order.
#define RULE(call)             \
  do {                         \
    if (order) {               \
      int rc_ = (call);        \
      if (rc_) return rc_;     \
    }                          \
  } while (0)
  // Pushes a value that depends on no argument.
#define PUSHC(val)                              \
  do {                                          \
    if (order) {                                \
      int rc_ = dv_pushc(0, order, p, iv);      \
      if (rc_) return rc_;                      \
    }                                           \
    double v_ = (val);                          \
    s[p++] = v_;                                \
    if (iv) s[p++] = v_;                        \
  } while (0)
  // An interval operation; err is the evaluation error of its failure.
#define IEOP(sel, err)                 \
  do {                                 \
    int q_ = ie_op((sel), p, s);       \
    if (q_ < 0) return (err);          \
    p = q_;                            \
  } while (0)

  for (int i = start; i < end; i++) {
    const int c = code[i];
    const int a = c < 0 ? -c : c;
    // One test per item covers the pushes below, which add at most 1 + iv entries and do not check
    // the limit themselves.
    if (p + 3 + iv >= ex_stackmax) return 97;
    const int x = index[i];
    // A matrix contributes its own size, while a variable or namelist contributes the number of
    // cases. A 3 x 5 matrix followed by a variable with 100 cases gives rows = 100 and cols = 5.
    if (x >= tc_namelist && x < tc_column) {
      if (x >= tc_matrix && x < tc_var) {
        int k = x - tc_matrix;
        if (mx_rows(k) > rows) rows = mx_rows(k);
        if (mx_cols(k) > cols) cols = mx_cols(k);
      } else if (dm_noc > rows) {
        rows = dm_noc;
      }
    }

    // The value field tells the marker: 1 follows the condition, 2 stands between the branches, 3
    // ends the construct. The markers of one construct share the same code c, which is how nested
    // ones are told apart in the searches.
    if (a >= tc_branch) {
      double m = std::fabs(value[i]);
      if (m == 1.0) {
        NEED(1);
        int j = i + 1;
        while (j < end && !(code[j] == c && std::fabs(value[j]) == 2.0)) j++;
        // A condition of [0, 0] jumps to the second branch and [1, 1] goes on with the first.
        // Anything else is undecided, so the else marker is noted and the first branch runs now,
        // the second after it.
        if (iv) {
          if (j >= end) fatal(57);
          p -= 2;
          if (order) dv_sp -= 2;
          double lo = s[p], hi = s[p + 1];
          if (lo == 0.0 && hi == 0.0) {
            i = j;
          } else if (!(lo == 1.0 && hi == 1.0)) {
            if (nopen >= ex_maxopen) return 97;
            open[nopen++] = {j, 2};
          }
          continue;
        }
        // The condition is popped before the decision, so both branches start from the same stack
        // level and leave their value in the same entry.
        double cond = s[--p];
        if (order) {
          dv_sp--;
          if (order == 2) dv_hsp--;
        }
        if (std::fabs(cond) > eps) continue;
        if (j >= end) fatal(57);
        // The loop increment then steps over the marker to the first item of the second branch.
        i = j;
      } else if (m == 2.0) {
        int j = i + 1;
        while (j < end && !(code[j] == c && std::fabs(value[j]) == 3.0)) j++;
        if (j >= end) fatal(58);
        // Reached after the first branch. If this marker is the one noted by the innermost open
        // condition, evaluation runs on into the second branch, which leaves two intervals on the
        // stack. Otherwise the first branch was the chosen one and the second is skipped.
        if (iv && nopen > 0 && open[nopen - 1].marker == i && open[nopen - 1].stage == 2) {
          open[nopen - 1] = {j, 3};
          continue;
        }
        i = j;
      } else if (m == 3.0) {
        if (iv && nopen > 0 && open[nopen - 1].marker == i && open[nopen - 1].stage == 3) {
          nopen--;
          NEED(2);
          // The two branch results are merged into one interval that covers both: [1, 3] and [2,
          // 5] become [1, 5].
          ie_minmax(s[p - 4], s[p - 3], s[p - 2], s[p - 1], &s[p - 4], &s[p - 3]);
          if (order) {
            const int A = p - 4, B = p - 2;
            double* al = dv_grad[A];
            double* au = dv_grad[A + 1];
            const double* bl = dv_grad[B];
            const double* bu = dv_grad[B + 1];
            for (int k = 0; k < dv_n; k++) {
              // The gradients get the same treatment component by component, the smaller lower end
              // and the larger upper end, so the bounds hold whichever branch applies.
              if (bl[k] < al[k]) al[k] = bl[k];
              if (bu[k] > au[k]) au[k] = bu[k];
            }
            dv_const[A] = dv_const[A + 1] = dv_const[A] && dv_const[B];
            dv_sp -= 2;
          }
          p -= 2;
        }
      }
      continue;
    }
    // Columns are numbered from 1, hence the strict comparison. The sign is applied in the push
    // because continue skips the negation at the end of the loop; the same holds for variables.
    if (a > tc_column) {
      int col = a - tc_column;
      if (col > nv_ncol || !nv_colval) return -1;
      double r = nv_colval[col];
      PUSHC(c < 0 ? -r : r);
      continue;
    }
    if (a >= tc_var) {
      int v = a - tc_var;
      // With record set the value comes from vt_curval and cs plays no part; otherwise it is read
      // from the data matrix.
      double r = record ? vt_curval[v] : dm_getval(v, cs);
      PUSHC(c < 0 ? -r : r);
      continue;
    }
    if (a >= tc_matrix) {
      // A matrix is represented by its slot number. Operators that take a matrix, such as 123, 405
      // and 413, cast the entry back to int.
      PUSHC(a - tc_matrix);
      continue;
    }
    if (a == 0) {
      PUSHC(value[i]);
      continue;
    }

    switch (a) {
      // In point mode the binary operators lower p first, so s[p - 1] is the left operand and the
      // result, and s[p] is the right operand, which stays readable above the top.
      case 1:
        NEED(2);
        RULE(DERIV2(1, order, p, s, iv));
        if (iv) IEOP(1, 2);
        else p--, s[p - 1] += s[p];
        break;
      case 2:
        NEED(2);
        RULE(DERIV2(2, order, p, s, iv));
        if (iv) IEOP(2, 2);
        else p--, s[p - 1] -= s[p];
        break;
      case 3:
        NEED(2);
        RULE(DERIV2(3, order, p, s, iv));
        if (iv) IEOP(4, 2);
        else p--, s[p - 1] *= s[p];
        break;
      case 4:
        NEED(2);
        RULE(DERIV2(0, order, p, s, iv));
        if (iv) IEOP(60, 2);
        else p--, s[p - 1] = std::fabs(s[p - 1] * s[p]) > eps ? 1.0 : 0.0;
        break;
      case 5: {
        NEED(2);
        RULE(DERIV2(4, order, p, s, iv));
        if (iv) {
          IEOP(3, 2);
          break;
        }
        p--;
        double A = s[p - 1], B = s[p];
        // The numerator is tested first, so 0 / 0 gives 0 and only a nonzero value divided by 0 is
        // error 2.
        if (A == 0.0) s[p - 1] = 0.0;
        else if (B == 0.0) return 2;
        else s[p - 1] = A / B;
        break;
      }
      case 6: {
        NOI;
        NEED(2);
        RULE(DERIV2(5, order, p, s, 0));
        p--;
        double A = s[p - 1], B = s[p];
        // A base within eps of zero gives 0 for any exponent, also for exponent 0. For a negative
        // base the exponent is rounded down, since pow has no real result for a fractional one:
        // (-2)^3.7 becomes (-2)^3 = -8.
        if (std::fabs(A) <= eps) s[p - 1] = 0.0;
        else if (A < 0.0) s[p - 1] = std::pow(A, std::floor(B));
        else s[p - 1] = std::pow(A, B);
        break;
      }
      case 7: {
        NOD;
        NOI;
        NEED(2);
        p--;
        double A = s[p - 1], B = s[p];
        int ia, ib;
        if (!trunc_i32(A, &ia) || !trunc_i32(B, &ib) || A != ia || B != ib) return 3;
        if (ib == 0) return 2;
        // The remainder takes the sign of the dividend, so -7 and 3 give -1. The 64-bit operands
        // matter for the smallest int with divisor -1, whose quotient does not fit an int.
        s[p - 1] = static_cast<double>(static_cast<std::int64_t>(ia) % static_cast<std::int64_t>(ib));
        break;
      }
      case 8:
        NEED(2);
        RULE(DERIV2(0, order, p, s, iv));
        if (iv) IEOP(61, 2);
        else p--, s[p - 1] = (std::fabs(s[p - 1]) > eps || std::fabs(s[p]) > eps) ? 1.0 : 0.0;
        break;
      // The two separators are ordinary stack values at the top of the integer range; tc_idxlist
      // recognizes them by exact comparison.
      case tc_sepcolon: NOD; NOI; s[p++] = mach_maxint - 1.0; break;
      case tc_seprange: NOD; NOI; s[p++] = mach_maxint; break;

      case 100:
        NEED(1);
        RULE(DERIVF1(4, order, p, s, iv));
        if (iv) IEOP(5, 4);
        else s[p - 1] = sf_exp(s[p - 1]);
        break;
      case 101:
        NEED(1);
        RULE(DERIVF1(6, order, p, s, iv));
        if (iv) {
          IEOP(6, 5);
          break;
        }
        if (s[p - 1] <= 0.0) return 5;
        s[p - 1] = sf_log(s[p - 1]);
        break;
      case 102: {
        NOI;
        NEED(1);
        RULE(DERIVF1(0, order, p, s, 0));
        double X = s[p - 1];
        // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3, where floor(X + 0.5) alone
        // would give -2.
        s[p - 1] = X >= 0.0 ? std::floor(X + 0.5) : -std::floor(-X + 0.5);
        break;
      }
      case 103:
        NOI;
        NEED(1);
        RULE(DERIVF1(1, order, p, s, 0));
        s[p - 1] = std::fabs(s[p - 1]);
        break;
      case 104: {
        NOI;
        NEED(1);
        RULE(DERIVF1(0, order, p, s, 0));
        double X = s[p - 1];
        s[p - 1] = X > 0.0 ? 1.0 : X < 0.0 ? -1.0 : 0.0;
        break;
      }
      case 105:
        NOI;
        NEED(1);
        RULE(DERIVF1(0, order, p, s, 0));
        s[p - 1] = std::floor(s[p - 1]);
        break;
      case 106:
        NOI;
        NEED(1);
        RULE(DERIVF1(0, order, p, s, 0));
        s[p - 1] = std::ceil(s[p - 1]);
        break;
      case 107: {
        NOI;
        NEED(3);
        RULE(DERIVF3(1, order, p, s, 0));
        p -= 2;
        double X = s[p - 1], A = s[p], B = s[p + 1];
        if (A > B) return 10;
        s[p - 1] = X < A ? A : X > B ? B : X;
        break;
      }
      case 108:
      case 109: {
        NOD;
        int n = static_cast<int>(value[i]);
        if (n < 1) return 90;
        NEED(n);
        int q = p - n * W;
        double lo = s[q], hi = s[q + iv];
        // Both ends are reduced separately. The minimum of [1, 4] and [2, 3] is [1, 3], because
        // the upper end cannot exceed the smaller of the two upper ends.
        for (int k = q + W; k < p; k += W) {
          double l = s[k], u = s[k + iv];
          if (a == 108 ? l < lo : l > lo) lo = l;
          if (a == 108 ? u < hi : u > hi) hi = u;
        }
        p = q + W;
        s[q] = lo;
        if (iv) s[q + 1] = hi;
        break;
      }
      case 110:
        NOI;
        NEED(1);
        RULE(DERIVF1(3, order, p, s, 0));
        if (s[p - 1] < 0.0) return 6;
        s[p - 1] = std::sqrt(s[p - 1]);
        break;
      case 111:
        NEED(1);
        RULE(DERIVF1(7, order, p, s, iv));
        if (iv) IEOP(10, 2);
        else s[p - 1] = std::sin(s[p - 1]);
        break;
      case 112:
        NEED(1);
        RULE(DERIVF1(8, order, p, s, iv));
        if (iv) IEOP(11, 2);
        else s[p - 1] = std::cos(s[p - 1]);
        break;
      case 113: {
        NOI;
        NEED(1);
        RULE(DERIVF1(9, order, p, s, 0));
        int st = 0;
        if (s[p - 1] <= 0.0) return 7;
        double r = sf_lgam(s[p - 1], &st);
        if (st) return 7;
        s[p - 1] = r;
        break;
      }
      case 114: {
        NOD;
        NOI;
        NEED(2);
        p--;
        double X = s[p - 1], A = s[p];
        if (X <= 0.0 || A <= 0.0) return 8;
        int st = 0;
        double r = sf_icg(X, A, &st);
        if (st) return 32;
        s[p - 1] = r;
        break;
      }
      case 115: {
        NOD;
        NOI;
        NEED(3);
        p -= 2;
        double X = s[p - 1], A = s[p], B = s[p + 1];
        if (!(X >= 0.0 && X <= 1.0) || A <= 0.0 || B <= 0.0) return 9;
        int st = 0;
        double r = sf_lbeta(X, A, B, &st);
        if (st) return 9;
        s[p - 1] = r;
        break;
      }
      case 116: {
        NOI;
        NEED(1);
        RULE(DERIVF1(5, order, p, s, 0));
        double X = s[p - 1];
        // Keeps exp(X) finite and nonzero, so the quotient cannot become infinity over infinity.
        // The negated form also rejects NaN.
        if (!(X >= -350.0 && X <= 350.0)) return 4;
        double e = std::exp(X);
        s[p - 1] = e / (1.0 + e);
        break;
      }
      case 117:
      case 118: {
        NOD;
        NOI;
        NEED(1);
        if (s[p - 1] <= 0.0) return 7;
        int st = 0;
        double r = a == 117 ? sf_digam(s[p - 1], &st) : sf_trigam(s[p - 1], &st);
        if (st) return 7;
        s[p - 1] = r;
        break;
      }
      // Means different things in the two modes: 2 and 6 give the mean 4, but the intervals [1, 3]
      // and [2, 5] give their hull [1, 5]. The derivatives are those of the sum, halved in either
      // mode.
      case 119:
        NEED(2);
        if (order) {
          RULE(DERIV2(1, order, p, s, iv));
          // p still counts both operands here, so p - W is the end of the combined derivative
          // entry.
          halve_top(p - W, order, iv);
        }
        if (iv) {
          ie_minmax(s[p - 4], s[p - 3], s[p - 2], s[p - 1], &s[p - 4], &s[p - 3]);
          p -= 2;
        } else {
          p--, s[p - 1] = (s[p - 1] + s[p]) / 2.0;
        }
        break;
      case 120: {
        NOI;
        NEED(2);
        double X = s[p - 2], P = s[p - 1];
        if (X <= 0.0 || P <= 0.0) return 8;
        double D[7];
        // One call yields the derivatives and, in D[6], the value. It has to come before the rule,
        // which takes D as input.
        if (sf_gamd(X, P, D) != 0) return 32;
        RULE(DERIVF2(1, order, p, s, D));
        p--;
        s[p - 1] = D[6];
        break;
      }
      case 121: {
        NOI;
        NEED(2);
        RULE(DERIV2(0, order, p, s, 0));
        p--;
        int n, k;
        if (!trunc_i32(s[p - 1], &n) || !trunc_i32(s[p], &k)) return 33;
        double r = sf_bc(n, k);
        if (r < 0.0) return 33;
        s[p - 1] = r;
        break;
      }
      case 122: {
        NOI;
        NEED(3);
        RULE(DERIVF3(2, order, p, s, 0));
        p -= 2;
        int err = 0;
        double r = bivn_prob(s[p - 1], s[p], s[p + 1], &err);
        if (err) return 34;
        s[p - 1] = r;
        break;
      }
      case 123: {
        NOD;
        NOI;
        int n = static_cast<int>(value[i]);
        if (n < 1) return 39;
        NEED(n);
        int q = p - n;
        int k = static_cast<int>(s[q]);
        int R = mx_rows(k), C = mx_cols(k);
        if (R != C || R < 1) return 37;
        if (R > mvn_maxdim) return 38;
        // The arguments on the stack are the matrix slot, the number of quadrature points, the
        // tolerance and then one limit per dimension. A 3 x 3 matrix therefore needs n = 6.
        int m = n - 3;
        if (m != R) return 39;
        int kk;
        if (!trunc_i32(s[q + 1], &kk)) return 41;
        double e = s[q + 2];
        // mvn_upper counts from 1 and is shared, so its contents last only until the next item of
        // this kind. The dimension test above keeps m within mvn_maxdim.
        for (int j = 1; j <= m; j++) mvn_upper[j] = s[q + 2 + j];
        double P = 0.0, diff = 0.0;
        int rc = mvn_prob(m, kk, mvn_upper, mx_data(k), &P, e, &diff);
        // An accuracy that was not reached is reported as its own error, and the last
        // approximation in P is dropped.
        if (rc == 1) return 40;
        if (rc != 0) return 41;
        p = q + 1;
        s[q] = P;
        break;
      }
      case 124: {
        NOI;
        NEED(2);
        // With derivatives the rule has already stored the function value in the result entry, so
        // only the second operand is popped. Code 125 works the same way.
        if (order) {
          // The rule leaves the value with its derivatives.
          RULE(DERIV2(6, order, p, s, 0));
          p--;
          break;
        }
        p--;
        double r = 0.0, d1, d2;
        if (sf_poisson(s[p - 1], s[p], &r, &d1, &d2) != 0) return 42;
        s[p - 1] = r;
        break;
      }
      case 125: {
        NOI;
        NEED(3);
        if (order) {
          RULE(DERIV3(1, order, p, s, 0));
          p -= 2;
          break;
        }
        p -= 2;
        double o[6] = {0, 0, 0, 0, 0, 0};
        if (sf_negbin(s[p - 1], s[p], s[p + 1], 0, o) != 0) return 43;
        s[p - 1] = o[0];
        break;
      }

      case tc_intstart:
      case 187:
      case 190:
      case 191: break;
      case 185:
      case 188:
      case 192: {
        NOI;
        if (order) {
          if (dv_sp != p || (order == 2 && dv_hsp != p)) fatal(89);
          if (p >= maxstd - 3) return 92;
        }
        if (order == 2) dv_hfill(base, p);
        int next = i;
        int rc = ex_integral(cs, code, value, index, start, end, i, &p, order, &next);
        if (rc) return rc;
        if (order == 2) dv_hzero[p - 1] = 0;  // the integral wrote its Hessian
        // ex_integral handles a stretch of items itself and reports in next the last one it used
        // up; the loop increment moves past it. It also updates p.
        i = next;
        continue;
      }

      case tc_mxall:
      case tc_mxcol:
      case tc_mxrow:
      case tc_mxelem: {
        NOD;
        NOI;
        int nidx = a == tc_mxelem ? 2 : a == tc_mxall ? 0 : 1;
        NEED(nidx + 1);
        // An index of -1 means the sum over that dimension. The indices on the stack count from 1,
        // so a written 0 turns into -1 and asks for the sum.
        int ri = -1, ci = -1, t;
        if (a == tc_mxelem) {
          if (!trunc_i32(s[p - 2], &ri) || !trunc_i32(s[p - 1], &ci)) return 45;
          ri--, ci--;
        } else if (a == tc_mxrow) {
          if (!trunc_i32(s[p - 1], &t)) return 45;
          ri = t - 1;
        } else if (a == tc_mxcol) {
          if (!trunc_i32(s[p - 1], &t)) return 45;
          ci = t - 1;
        }
        // Below the indices lies one more entry, which now becomes the result. Which object is
        // meant comes from the index field x, and the sign of x is applied to the element.
        p -= nidx;
        int b = x < 0 ? -x : x;
        double r = 0.0;
        if (int e = ex_mxindexval(b, ri, ci, &r)) return e;
        s[p - 1] = x < 0 ? -r : r;
        break;
      }

      case 200:
        NOI;
        NEED(1);
        RULE(DERIVF1(0, order, p, s, 0));
        s[p - 1] = std::fabs(s[p - 1]) <= eps ? 1.0 : 0.0;
        break;
      case 201:
      case 202:
      case 203:
      case 204:
      case 205:
      case 206:
      case 207:
      case 208: {
        NEED(2);
        RULE(DERIV2(0, order, p, s, iv));
        if (iv) {
          // Interval operation numbers in the order of codes 201 to 208; the position matters, as
          // a - 201 selects the entry.
          static const int sel[8] = {60, 61, 57, 58, 54, 53, 56, 55};
          IEOP(sel[a - 201], 2);
          break;
        }
        p--;
        const double A = s[p - 1], B = s[p];
        bool r = false;
        switch (a) {
          // Two values closer than eps count as equal throughout: then 203, 206 and 208 give 1
          // while 204, 205 and 207 give 0. This keeps the pairs 205 and 208, and 206 and 207,
          // opposite to each other.
          case 201: r = std::fabs(A) > eps && std::fabs(B) > eps; break;
          case 202: r = std::fabs(A) > eps || std::fabs(B) > eps; break;
          case 203: r = std::fabs(A - B) <= eps; break;
          case 204: r = std::fabs(A - B) > eps; break;
          case 205: r = A + eps < B; break;
          case 206: r = A <= B + eps; break;
          case 207: r = A > B + eps; break;
          default: r = A + eps >= B; break;
        }
        s[p - 1] = r ? 1.0 : 0.0;
        break;
      }
      case 209: NEED(1); break;

      case 300:
        NOI;
        NEED(1);
        RULE(DERIVF1(10, order, p, s, 0));
        s[p - 1] = ndens(s[p - 1]);
        break;
      case 301:
        NOI;
        NEED(1);
        RULE(DERIVF1(11, order, p, s, 0));
        s[p - 1] = cdnf(s[p - 1]);
        break;
      case 302:
        NOI;
        NEED(1);
        // Arguments outside the open interval become an evaluation error here, because cdnif1
        // would stop the whole program with internal error 28.
        if (!(s[p - 1] > 0.0 && s[p - 1] < 1.0)) return 11;
        s[p - 1] = cdnif1(s[p - 1]);
        // Runs after the value was stored, so the rule finds the quantile in s and not the
        // probability.
        RULE(DERIVF1(12, order, p, s, 0));
        break;
      case 303: NOD; NOI; NEED(1); s[p - 1] = millsr(s[p - 1]); break;
      case 304: {
        NOD;
        NOI;
        NEED(2);
        p--;
        double df;
        if (!trunc_df(s[p], &df)) return 12;
        s[p - 1] = cdtf(s[p - 1], df);
        break;
      }
      case 305: {
        NOD;
        NOI;
        NEED(2);
        p--;
        int df;
        // Without these tests cdchf would answer a negative argument or df < 1 with -1, which
        // would then pass as a value.
        if (!(s[p - 1] >= 0.0) || !trunc_i32(s[p], &df) || df < 1) return 13;
        s[p - 1] = cdchf(s[p - 1], df);
        break;
      }
      case 306: {
        NOD;
        NOI;
        NEED(3);
        p -= 2;
        double m, n;
        if (!(s[p - 1] >= 0.0) || !trunc_df(s[p], &m) || !trunc_df(s[p + 1], &n)) return 14;
        s[p - 1] = cdff(s[p - 1], m, n);
        break;
      }

      case tc_idxlist: {
        NOD;
        NOI;
        int n = static_cast<int>(value[i]);
        NEED(n + 1);
        int q = p - n;
        double X = s[q - 1];
        double match = 1.0, r = 0.0;
        const double colon = mach_maxint - 1.0, range = mach_maxint;
        // Entries before the colon separator match with 1, those after it with -1. For the list 1,
        // 3 range 5, colon, 9 the value 4 gives 1, 9 gives -1 and 7 gives 0.
        for (int k = 0; k < n;) {
          double pk = s[q + k];
          if (std::fabs(X - pk) < eps) {
            r = match;
            break;
          }
          if (k + 1 < n && s[q + k + 1] == colon) {
            match = -1.0;
            k += 2;
            continue;
          }
          if (k + 1 < n && s[q + k + 1] == range) {
            if (k + 2 < n && X >= pk && X <= s[q + k + 2]) {
              r = match;
              break;
            }
            // Advances to the upper end of the range, not past it, so that this end is still
            // examined for a colon or a further range behind it.
            k += 2;
            continue;
          }
          k++;
        }
        p = q;
        s[p - 1] = r;
        break;
      }
      case 402: {
        NOD;
        NOI;
        NEED(3);
        p -= 2;
        int y, m, d;
        if (!trunc_i32(s[p - 1], &y) || !trunc_i32(s[p], &m) || !trunc_i32(s[p + 1], &d)) return 48;
        s[p - 1] = static_cast<double>(ex_julday(y, m, d));
        break;
      }
      case 404: NOD; NOI; NEED(2); p--; s[p - 1] = s[p - 1] + (s[p] - s[p - 1]) * rn_unif1(); break;
      case 405: {
        NOD;
        NOI;
        NEED(2);
        p--;
        int k = static_cast<int>(s[p]);
        int R = mx_rows(k), C = mx_cols(k);
        if (R < 1) return 35;
        double r = 0.0;
        int rc = rn_rdmn(s[p - 1], R, C, mx_data(k), &r);
        if (rc) return rc;
        s[p - 1] = r;
        break;
      }
      case 406: {
        NOD;
        NOI;
        NEED(1);
        double X = s[p - 1];
        // The item's value field holds the number of the last draw.
        double* u = const_cast<double*>(&value[i]);
        GrdSlot* g = grd_find(u);
        // A new number is drawn at case 0, when the slot is gone or stale, or when the argument
        // moved by more than eps. Arguments 1, 1, 2, 2 in successive cases thus give two numbers,
        // each used twice.
        if (cs == 0 || !g || g->u != *u || std::fabs(X - g->x) > eps) {
          g = grd_take(u);
          *u = rn_unif1();
          g->x = X;
          g->u = *u;
        }
        s[p - 1] = *u;
        break;
      }
      case 409:
      case 410:
      case 411: {
        NOD;
        NOI;
        NEED(1);
        int J;
        if (!trunc_i32(s[p - 1], &J)) return 48;
        s[p - 1] = static_cast<double>(ex_juldate(J, a - 409));
        break;
      }
      // Starts at the first argument in case 0 and adds the second at each later evaluation: 10
      // and 2 give 10, 12, 14. The result depends on visiting the cases in order, once each, and
      // value must point to writable memory.
      case 412: {
        NOD;
        NOI;
        NEED(2);
        p--;
        // The counter's state is the item's value field.
        double* st = const_cast<double*>(&value[i]);
        *st = cs == 0 ? s[p - 1] : *st + s[p];
        s[p - 1] = *st;
        break;
      }
      case 413:
      case 414: {
        NOD;
        NOI;
        int n = a == 413 ? 2 : 3;
        NEED(n);
        int q = p - n;
        double X = s[q];
        int k = static_cast<int>(s[q + 1]);
        // Without a match the result is the argument itself for 413 and the third argument for
        // 414. The first matrix column is compared exactly, the second supplies the replacement,
        // and the first matching row wins; fewer than two columns never match.
        double r = a == 413 ? X : s[q + 2];
        int R = mx_rows(k), C = mx_cols(k);
        const double* d = mx_data(k);
        if (C >= 2)
          for (int rr = 0; rr < R; rr++)
            if (d[static_cast<std::int64_t>(rr) * C + 1] == X) {
              r = d[static_cast<std::int64_t>(rr) * C + 2];
              break;
            }
        p = q + 1;
        s[q] = r;
        break;
      }
      case 415:
      case 416:
        NOD;
        NOI;
        NEED(1);
        // The value of the argument is discarded and only the size collected while evaluating it
        // is kept. The reset keeps that size out of later size functions.
        s[p - 1] = a == 415 ? rows : cols;
        rows = cols = 1;
        break;
      case tc_rcstart: NOD; NOI; rows = cols = 1; break;
      case 418: NOD; NOI; s[p++] = value[i] == 0.0 ? 1.0 : 0.0; break;
      case 419: {
        NOD;
        NOI;
        NEED(1);
        int k = rn_poisson(s[p - 1]);
        if (k < 0) return 46;
        s[p - 1] = k;
        break;
      }
      case 450: NOD; NOI; NEED(2); p--; s[p - 1] = 0.0; break;
      case 451:
      case 452:
      case 453: {
        NOD;
        NOI;
        int n = a == 452 ? 3 : 1;
        NEED(n);
        int v = 0, width = 0;
        int rc = str_var(value[i], &v, &width);
        if (rc) return rc;
        if (a == 451) {
          s[p - 1] = width;
          break;
        }
        int from = 1, to = width;
        if (a == 452) {
          // An end beyond the string is cut back to its width: for width 8, from 3 to 20 reads
          // characters 3 to 8. A start beyond the width is not an error and leads to the
          // blank-field code.
          if (!trunc_i32(s[p - 2], &from) || !trunc_i32(s[p - 1], &to) || from < 1 || to < from) return 48;
          if (to > width) to = width;
          p -= 2;
        }
        double r = 0.0;
        rc = str_number(v, width, cs, from, to, &r);
        if (rc) return rc;
        s[p - 1] = r;
        break;
      }
      case 501:
      case 502: {
        NOD;
        NOI;
        int n = static_cast<int>(value[i]);
        if (n < 1) return 90;
        NEED(n);
        int q = p - n;
        // Negative entries count as gaps. For -1, 2, -1, 3, -1 the first and last valid positions
        // are 1 and 3, so 501 gives the span 3 and 502 gives the one gap inside it. With no valid
        // entry both give 0.
        int first = -1, last = -1;
        for (int k = 0; k < n; k++)
          if (s[q + k] >= 0.0) {
            if (first < 0) first = k;
            last = k;
          }
        double r = 0.0;
        if (first >= 0) {
          if (a == 501) {
            r = last - first + 1;
          } else {
            for (int k = first + 1; k < last; k++)
              if (s[q + k] < 0.0) r += 1.0;
          }
        }
        p = q + 1;
        s[q] = r;
        break;
      }
      // Data values of the neighbouring cases: constants for derivatives.
      case 1509: {
        NOI;
        int v = static_cast<int>(value[i]);
        PUSHC(cs >= ex_range[1] - 1 ? 0.0 : dm_getval(v, cs + 1));
        break;
      }
      case 1510: {
        NOI;
        int v = static_cast<int>(value[i]);
        PUSHC((cs == 0 || cs == ex_range[0]) ? 0.0 : dm_getval(v, cs - 1));
        break;
      }

      case 1900: NOI; PUSHC(nv_dfrows + cs + 1.0); break;
      case 1901: NOI; PUSHC(vt_count()); break;
      // PUSHC evaluates its argument once, so in interval mode both ends hold the same random
      // number.
      case 1902: NOI; PUSHC(3.141592653589793); break;
      case 1903: NOI; PUSHC(rn_unif1()); break;
      case 1904: NOI; PUSHC(rn_norm()); break;
      case 1905: NOI; PUSHC(rn_normt()); break;
      case 1906: NOI; PUSHC(dm_ncases); break;
      case 1907: NOI; PUSHC(dm_noc); break;
      case 1908: NOI; PUSHC(bnoc); break;
      case 1969: NOI; PUSHC(ni_t); break;
      case 1970: NOI; PUSHC(CurrentEpisode.time); break;
      case 1980: NOI; PUSHC(CurrentEpisode.sn); break;
      case 1981: NOI; PUSHC(CurrentEpisode.org); break;
      case 1982: NOI; PUSHC(CurrentEpisode.des); break;
      case 1983: NOI; PUSHC(CurrentEpisode.ts); break;
      case 1984: NOI; PUSHC(CurrentEpisode.tf); break;

      default:
        // Codes without a case of their own are sorted by range from the top down, so these tests
        // must stay in descending order.
        if (a >= tc_arg + 1000) return 1;  // namelist terms and unused codes
        if (a >= tc_arg) {
          int j = a - tc_arg;
          if (j >= uf_nargs) return 18;
          // Arguments are stored by rank, not in the order of their codes, and dv_pushx needs the
          // same rank to place the derivative.
          int r = uf_argrank[j];
          if (order) {
            int rc = dv_pushx(order, r, p, iv);
            if (rc) return rc;
          }
          s[p++] = uf_x[r];
          // Without separate upper ends the argument is an interval of width zero.
          if (iv) s[p++] = uf_xhi ? uf_xhi[r] : uf_x[r];
          break;
        }
        if (a >= tc_interm) {
          int j = a - tc_interm;
          if (j >= uf_ninterm) return 17;
          if (order) {
            int rc = push_interm(j, order, p, iv);
            if (rc) return rc;
          }
          s[p++] = uf_intval[j];
          if (iv) s[p++] = uf_intvalhi ? uf_intvalhi[j] : uf_intval[j];
          break;
        }
        // Block operators are evaluated over ranges of cases only.
        if (a >= tc_block && a < tc_const) return 99;
        // A compiled code that got this far has no implementation. The number of the internal
        // error tells its range: for example 5 for codes from 100 to 199.
        if (a >= tc_const) fatal(9);
        if (a < 100) fatal(4);
        if (a < 200) fatal(5);
        if (a < 300) fatal(6);
        if (a < 400) fatal(7);
        fatal(8);
    }
    // A negative code negates the result of its operator. For an interval the ends also change
    // places, so [2, 5] becomes [-5, -2] and the lower end stays first.
    if (c < 0 && p > base) {
      if (iv) {
        double l = s[p - 2];
        s[p - 2] = -s[p - 1];
        s[p - 1] = -l;
      } else {
        s[p - 1] = -s[p - 1];
      }
      if (order) {
        int rc = dv_pushc(1, order, p, iv);
        if (rc) return rc;
      }
    }
  }
#undef NEED
#undef NOD
#undef NOI
#undef RULE
#undef PUSHC
#undef IEOP

  // A well-formed expression leaves exactly one value; any other level means operands and
  // operators did not balance.
  if (p != base + 1 + iv) return 90;
  // Reversed ends point to an interval operation that broke its contract, so the program stops
  // rather than return a bound that encloses nothing.
  if (iv && s[base] > s[base + 1]) {
    std::fflush(stdout);
    std::fprintf(stderr, "j=%d ivp=%d buf=%lg buf=%lg\n", p, base, s[base], s[base + 1]);
    fatal(91);
  }
  if (order) {
    // The derivative stacks must have risen and fallen with the value stack; otherwise the
    // derivatives at base would belong to some other value.
    if (dv_sp != base + 1 + iv || (order == 2 && dv_hsp != dv_sp)) {
      out_direct("\nDERIVATIVES STACK ERROR (%d,%d)\n", dv_sp, dv_hsp);
      std::fflush(stdout);
      std::exit(0);
    }
    // Tells the caller whether the result depends on any argument. The Hessian of the result entry
    // is then completed, since rules may leave a zero one merely flagged.
    dv_resconst = dv_const[base];
    if (order == 2) dv_hfill(base, base + 1);
  }
  out[0] = s[base];
  if (iv) out[1] = s[base + 1];
  return 0;
}
