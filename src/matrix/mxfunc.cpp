// Structural and element-wise matrix commands and the MxOut result helper.
#include "matrix/mxfunc.h"

#include <cblas.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/mach.h"
#include "core/msg.h"
#include "core/scan.h"
#include "core/sort.h"
#include "matrix/mxtab.h"
#include "numeric/linalg.h"

namespace {

// The test spells out ASCII ranges, so the result does not change with the locale. A dot, a space
// or an operator ends a name.
bool name_char(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
         ch == '$' || ch == '@' || ch == '_';
}

// 1 when name stands as a whole word in [begin, end).
bool mentions(const char* begin, const char* end, const char* name) {
  // The scan takes maximal runs of name characters and compares length before content, so a part
  // of a longer name does not count. With name A, the text "mcent(AB" has no match, while
  // "mcent(AB+A" does. Case matters, and the command word at the start of the text is compared
  // like any other word.
  const std::size_t n = std::strlen(name);
  const char* p = begin;
  while (p < end) {
    if (!name_char(*p)) {
      ++p;
      continue;
    }
    const char* q = p;
    while (q < end && name_char(*q)) ++q;
    if (static_cast<std::size_t>(q - p) == n && std::strncmp(p, name, n) == 0) return true;
    p = q;
  }
  return false;
}

// The elements of a rows x cols matrix plus the unused element 0, or -1 when
// the shape is beyond what an array can hold.
std::int64_t cells(std::int64_t rows, std::int64_t cols) {
  // Both factors are capped at INT_MAX before the multiplication, so the 64-bit product cannot
  // overflow. A 2 x 3 shape returns 7: six elements plus the unused element 0.
  if (rows < 1 || cols < 1 || rows > INT_MAX || cols > INT_MAX) return -1;
  std::int64_t n = rows * cols;
  if (n > (PTRDIFF_MAX / static_cast<std::int64_t>(sizeof(double))) - 1) return -1;
  return n + 1;
}

// The text after the command's "(", or the empty end of a text without one
// (which the argument reader then refuses).
const char* args_of(const char* text) {
  const char* p = std::strchr(text, '(');
  return p ? p + 1 : text + std::strlen(text);
}

// The element (i,j) of an operand slot without wrap-around.
inline double op(int slot, int i, int j) {
  // Elements are stored by rows from index 1, so in a matrix with 3 columns the element (2,1) sits
  // at 1 * 3 + 1 = 4. Both i and j must be within the operand's shape.
  return mx_opdata[slot][static_cast<std::int64_t>(i - 1) * mx_opcols[slot] + j];
}

// One argument and one result of shape rows x cols: the common start of the
// single-operand commands.  Returns the position behind the argument.
const char* one_arg(const char* text) {
  // The operand lands in slot 0, and callers read its shape from mx_oprows[0] and mx_opcols[0];
  // the three locals just satisfy the argument reader.
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(args_of(text), 1, 0, &rows, &cols, &iv);
  if (!p) return nullptr;
  return mx_comma(p);
}

// A vector operand (one row or one column): its element count, else 0.
int vec_len(int slot) {
  // A 1 x 1 operand counts as a vector of length 1. The result 0 means that both dimensions differ
  // from 1.
  if (mx_oprows[slot] == 1) return mx_opcols[slot];
  if (mx_opcols[slot] == 1) return mx_oprows[slot];
  return 0;
}

// Truncated 1-based index from a double; 0 when outside 1..hi.
int index_of(double v, int hi) {
  // Truncation comes before the range test, so with hi = 3 the value 3.7 selects 3 and 0.9 is
  // refused. The negated comparison also turns a NaN into 0, before the cast to int could see it.
  double t = std::trunc(v);
  if (!(t >= 1.0 && t <= static_cast<double>(hi))) return 0;
  return static_cast<int>(t);
}

// Single-result tail: create the result and hand back its scratch values.
double* single(const char* p, MxOut& o, int rows, int cols, const char* text) {
  // Here p is both the start of the result name and the end of the text searched for that name, so
  // the result name does not match itself.
  if (!mx_out(p, o, rows, cols, text, p, 1)) return nullptr;
  return o.v();
}

}  // namespace

// ---------------------------------------------------------------- MxOut

const char* mx_out(const char* p, MxOut& o, int rows, int cols, const char* cmdtext,
                   const char* args_end, int close) {
  o.rows = rows;
  o.cols = cols;
  o.slot = -1;
  const char* q = mx_parsename(p, o.name, 1);
  if (!q) return nullptr;
  // When an existing matrix is named both in the arguments and as the result, as in mcent(A,A),
  // its replacement waits until mx_outstore. A command that fails in between then leaves the old A
  // in place.
  o.deferred = mentions(cmdtext, args_end, o.name) && mx_find(o.name, 0) >= 0;
  std::int64_t n = cells(rows, cols);
  if (n < 0) {
    mx_error(2);
    return nullptr;
  }
  if (o.deferred) {
    // mx_result is not called on this path, so the closing parenthesis has to be checked here.
    if (close && !mx_rparen(q, 1)) return nullptr;
  } else {
    int slot = -1;
    // This call starts again at p, not q, because mx_result reads the result name itself. The slot
    // is recorded before the return value is tested.
    const char* e = mx_result(p, rows, cols, &slot, cmdtext, close);
    o.slot = slot;
    if (!e) return nullptr;
    q = e;
  }
  // Handlers compute into this scratch array, indexed from 1 like the matrices; the table entry
  // receives the values in mx_outstore.
  if (!o.val.resize(static_cast<std::size_t>(n))) {
    mx_error(3);
    return nullptr;
  }
  return q;
}

// Second half of the pair begun by mx_out: it moves the scratch values into the matrix table. The
// success flag matters for a deferred result only; a result that mx_out has already created
// receives the scratch values even after a failure.
int mx_outstore(MxOut& o, const char* cmdtext, bool success) {
  if (o.val.empty()) return -1;
  const std::int64_t n = static_cast<std::int64_t>(o.rows) * o.cols;
  int k = o.slot;
  if (o.deferred) {
    // Returning 0 here means that nothing had to be stored; the caller still has to report its own
    // failure.
    if (!success) return 0;
    k = mx_create(o.name, o.rows, o.cols);
    if (k < 0) return -1;
    // On the direct path mx_result was given the command text in mx_out; a deferred result gets
    // its definition here instead.
    mx_setdef(k, cmdtext);
    o.slot = k;
  }
  // A later result of the same name may have replaced this one.
  if (!mx_inuse(k) || std::strcmp(mx_name(k), o.name) != 0 || mx_rows(k) != o.rows ||
      mx_cols(k) != o.cols)
    return 0;
  // Both arrays are passed from their unused element 0, while n counts the real elements without
  // it.
  mx_copy(mx_data(k), o.v(), n);
  return 0;
}

// ---------------------------------------------------------------- handlers

int mcent(const char* text, int mode) {
  const char* p = one_arg(text);
  if (!p) return -1;
  const int r = mx_oprows[0], c = mx_opcols[0];
  MxOut o;
  double* R = single(p, o, r, c, text);
  if (!R) return -1;
  // Each column is handled on its own: its mean is subtracted and, with mode 1, the deviations are
  // divided by the standard deviation with divisor r. A column 2, 6 has mean 4, deviations -2, 2
  // and variance 8 / 2 = 4, which gives -1, 1.
  for (int j = 1; j <= c; j++) {
    double s = 0.0;
    for (int i = 1; i <= r; i++) s += op(0, i, j);
    const double mean = s / r;
    double ss = 0.0;
    for (int i = 1; i <= r; i++) {
      double d = op(0, i, j) - mean;
      R[static_cast<std::int64_t>(i - 1) * c + j] = d;
      ss += d * d;
    }
    if (mode == 1 && r > 1) {
      double var = ss / r;
      // A constant column has variance 0 and keeps its zero deviations instead of being divided by
      // zero.
      if (var > 0.0) {
        double sd = std::sqrt(var);
        for (int i = 1; i <= r; i++) R[static_cast<std::int64_t>(i - 1) * c + j] /= sd;
      }
    }
  }
  return mx_outstore(o, text, true);
}

// Double centring of squared distances, as in classical scaling: square the entries, subtract row
// and column means, add the grand mean and multiply by -0.5. For two points at distance 2 the
// squares are 0, 4, 4, 0 and all means are 2, so the result is 1 on the diagonal and -1 beside it.
int mdcent(const char* text) {
  const char* p = one_arg(text);
  if (!p) return -1;
  const int r = mx_oprows[0];
  if (mx_opcols[0] != r) {
    mx_error(1);
    return -1;
  }
  MxOut o;
  double* R = single(p, o, r, r, text);
  if (!R) return -1;
  BookedVec<double> rowm, colm;
  if (!rowm.resize(static_cast<std::size_t>(r) + 1) || !colm.resize(static_cast<std::size_t>(r) + 1)) {
    mx_error(3);
    return -1;
  }
  double g = 0.0;
  for (int i = 1; i <= r; i++)
    for (int j = 1; j <= r; j++) {
      double q = op(0, i, j) * op(0, i, j);
      rowm[i] += q;
      colm[j] += q;
      g += q;
    }
  // The product is formed in double because r * r in int would overflow from r = 46341 on.
  g /= static_cast<double>(r) * r;
  for (int i = 1; i <= r; i++) {
    rowm[i] /= r;
    colm[i] /= r;
  }
  for (int i = 1; i <= r; i++)
    for (int j = 1; j <= r; j++) {
      double q = op(0, i, j) * op(0, i, j);
      R[static_cast<std::int64_t>(i - 1) * r + j] = -0.5 * (q + g - rowm[i] - colm[j]);
    }
  return mx_outstore(o, text, true);
}

// For the rows (1,2) and (3,4) the first pass adds 1, 2, 2, 4 and the second 9, 12, 12, 16, so the
// result is 10, 14, 14, 20.
int mcross(const char* text) {
  const char* p = one_arg(text);
  if (!p) return -1;
  const int r = mx_oprows[0], c = mx_opcols[0];
  MxOut o;
  double* R = single(p, o, c, c, text);
  if (!R) return -1;
  // R = A'A as a sum of outer products of the rows of A, row by row with
  // level-1 updates.
  const double* A = mx_opdata[0] + 1;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(c) * c; i++) R[i + 1] = 0.0;
  for (int k = 0; k < r; k++) {
    const double* row = A + static_cast<std::int64_t>(k) * c;
    for (int i = 0; i < c; i++)
      if (row[i] != 0.0) cblas_daxpy(c, row[i], row, 1, R + 1 + static_cast<std::int64_t>(i) * c, 1);
  }
  return mx_outstore(o, text, true);
}

// Mode 0 puts the row sums on the diagonal of an r x r matrix, any other mode the column sums on
// that of a c x c matrix. The rows (1,2) and (3,4) give the diagonal 3, 7 or 4, 6.
int mdrow(const char* text, int mode) {
  const char* p = one_arg(text);
  if (!p) return -1;
  const int r = mx_oprows[0], c = mx_opcols[0];
  const int n = mode == 0 ? r : c;
  MxOut o;
  double* R = single(p, o, n, n, text);
  if (!R) return -1;
  for (int i = 1; i <= r; i++)
    for (int j = 1; j <= c; j++) {
      int k = mode == 0 ? i : j;
      // The sums build up in the result itself, so this needs scratch values that start at zero.
      R[static_cast<std::int64_t>(k - 1) * n + k] += op(0, i, j);
    }
  return mx_outstore(o, text, true);
}

// Mode 0 turns a column vector into a diagonal matrix; any other mode extracts the main diagonal
// as a column. Extraction accepts a rectangular operand and stops at the shorter dimension, so a 2
// x 5 matrix yields two elements.
int mdiag(const char* text, int mode) {
  const char* p = one_arg(text);
  if (!p) return -1;
  const int r = mx_oprows[0], c = mx_opcols[0];
  MxOut o;
  if (mode == 0) {
    if (c != 1) {
      mx_error(7);
      return -1;
    }
    double* R = single(p, o, r, r, text);
    if (!R) return -1;
    for (int i = 1; i <= r; i++) R[static_cast<std::int64_t>(i - 1) * r + i] = op(0, i, 1);
  } else {
    const int m = r < c ? r : c;
    double* R = single(p, o, m, 1, text);
    if (!R) return -1;
    for (int i = 1; i <= m; i++) R[i] = op(0, i, i);
  }
  return mx_outstore(o, text, true);
}

// The result has r columns, so its row stride is r, not c: for a 2 x 3 operand the element (1,3)
// goes to (3,1), at index 2 * 2 + 1 = 5.
int mtransp(const char* text) {
  const char* p = one_arg(text);
  if (!p) return -1;
  const int r = mx_oprows[0], c = mx_opcols[0];
  MxOut o;
  double* R = single(p, o, c, r, text);
  if (!R) return -1;
  for (int i = 1; i <= r; i++)
    for (int j = 1; j <= c; j++) R[static_cast<std::int64_t>(j - 1) * r + i] = op(0, i, j);
  return mx_outstore(o, text, true);
}

// Mode 0 takes square roots of the diagonal, any other mode their reciprocals. The loop ends at
// the first element it refuses, and ok carries that outcome to both the store and the return
// value.
int msqrtd(const char* text, int mode) {
  const char* p = one_arg(text);
  if (!p) return -1;
  const int r = mx_oprows[0];
  if (mx_opcols[0] != r) {
    mx_error(1);
    return -1;
  }
  MxOut o;
  if (!mx_out(p, o, r, r, text, p, 1)) return -1;
  double* R = o.v();
  bool ok = true;
  for (int i = 1; i <= r && ok; i++) {
    const double a = op(0, i, i);
    double& d = R[static_cast<std::int64_t>(i - 1) * r + i];
    if (a < 0.0) {
      mx_errcmd();
      msg_print("Error: negative diagonal element in %s.\n", mx_optext);
      ok = false;
    } else if (mode == 0) {
      // The separate zero case stores a plain 0 for -0.0, whose square root would keep the minus
      // sign.
      d = a == 0.0 ? 0.0 : std::sqrt(a);
    } else {
      const double s = std::sqrt(a);
      // The root is compared with mach_eps, not the element itself, so tiny elements pass as long
      // as their root exceeds it. The negated test also refuses a NaN.
      if (!(s > mach_eps)) {
        mx_errcmd();
        msg_print("Error: (almost) zero diagonal element in %s.\n", mx_optext);
        ok = false;
      } else {
        d = 1.0 / s;
      }
    }
  }
  if (mx_outstore(o, text, ok) != 0) return -1;
  return ok ? 0 : -1;
}

// Reduces the operand to a 1 x 1 result; mode selects the number of rows, the number of columns,
// the largest absolute value, the sum of absolute values, the root of the sum of squares or, by
// default, the trace. The value is complete before the result is created.
int mnrow(const char* text, int mode) {
  const char* p = one_arg(text);
  if (!p) return -1;
  const int r = mx_oprows[0], c = mx_opcols[0];
  const std::int64_t n = static_cast<std::int64_t>(r) * c;
  const double* A = mx_opdata[0];
  double v = 0.0;
  switch (mode) {
    case 0:
      v = r;
      break;
    case 1:
      v = c;
      break;
    case 2:
      // fmax returns the other argument when one is a NaN, so NaN elements do not affect the
      // maximum; in the sum of mode 3 they do.
      for (std::int64_t k = 1; k <= n; k++) v = std::fmax(v, std::fabs(A[k]));
      break;
    case 3:
      for (std::int64_t k = 1; k <= n; k++) v += std::fabs(A[k]);
      break;
    case 4: {
      // Overflow-safe: the scaled sum of squares.
      if (n <= INT_MAX) {
        v = la_nrm2(static_cast<int>(n), A + 1, 1);
        break;
      }
      // The sum of squares so far equals scale * scale * ssq, with scale the largest absolute
      // value met. For 3, 4: first scale 3 and ssq 1, then ssq = 1 + (3/4)^2 = 1.5625 and scale 4,
      // which gives 4 * 1.25 = 5.
      double scale = 0.0, ssq = 1.0;
      for (std::int64_t k = 1; k <= n; k++) {
        double x = A[k];
        if (x == 0.0) continue;
        double ax = std::fabs(x);
        if (scale < ax) {
          ssq = 1.0 + ssq * (scale / ax) * (scale / ax);
          scale = ax;
        } else {
          ssq += (ax / scale) * (ax / scale);
        }
      }
      v = scale * std::sqrt(ssq);
      break;
    }
    default: {
      const int m = r < c ? r : c;
      for (int i = 1; i <= m; i++) v += op(0, i, i);
      break;
    }
  }
  MxOut o;
  double* R = single(p, o, 1, 1, text);
  if (!R) return -1;
  R[1] = v;
  return mx_outstore(o, text, true);
}

int mnum(const char* text) {
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(args_of(text), 3, 0, &rows, &cols, &iv);
  if (!p) return -1;
  p = mx_comma(p);
  if (!p) return -1;
  // The shapes are checked before the values are read, since the code below takes just element 1
  // of each operand.
  for (int s = 0; s < 3; s++)
    if (mx_oprows[s] != 1 || mx_opcols[s] != 1) {
      mx_error(8);
      return -1;
    }
  const double kd = std::trunc(mx_opdata[2][1]);
  if (!(kd >= 1.0 && kd <= INT_MAX)) {
    mx_error(2);
    return -1;
  }
  const int k = static_cast<int>(kd);
  const double s = mx_opdata[0][1], d = mx_opdata[1][1];
  MxOut o;
  double* R = single(p, o, k, 1, text);
  if (!R) return -1;
  // The operands are start, step and count: 2, 3 and 4.7 give 2, 5, 8, 11. Multiplying by i - 1
  // avoids the rounding error that repeated addition of d would build up.
  for (int i = 1; i <= k; i++) R[i] = s + (i - 1) * d;
  return mx_outstore(o, text, true);
}

int mwvec(const char* text) {
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(args_of(text), 2, 0, &rows, &cols, &iv);
  if (!p) return -1;
  p = mx_comma(p);
  if (!p) return -1;
  if (mx_opcols[0] != 1 || mx_opcols[1] != 1) {
    mx_error(7);
    return -1;
  }
  // The longer vector sets the length; the reads go through mx_elem, which repeats the shorter
  // one.
  const int n = mx_oprows[0] > mx_oprows[1] ? mx_oprows[0] : mx_oprows[1];
  MxOut o;
  double* R = single(p, o, n, 1, text);
  if (!R) return -1;
  double sw = 0.0, swx = 0.0;
  R[n] = mx_elem(0, n, 1);
  // Going backwards, element i becomes the weighted mean of the elements behind it. For values 1,
  // 2, 4 and weights 1, 1, 3 the results are 3.5, 4, 4: the last keeps its own value, the second
  // sees 12 / 3 and the first 14 / 4. A zero weight sum also leaves the element its own value.
  for (int i = n - 1; i >= 1; i--) {
    const double wj = mx_elem(1, i + 1, 1);
    sw += wj;
    swx += wj * mx_elem(0, i + 1, 1);
    R[i] = sw == 0.0 ? mx_elem(0, i, 1) : swx / sw;
  }
  return mx_outstore(o, text, true);
}

// Like mwvec, but the order comes from a third vector of times instead of the position. With times
// 1, 2, 2, values 10, 20, 40 and unit weights, the two later cases keep 20 and 40 and the first
// gets 60 / 2 = 30.
int mwvec1(const char* text) {
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(args_of(text), 3, 0, &rows, &cols, &iv);
  if (!p) return -1;
  p = mx_comma(p);
  if (!p) return -1;
  if (mx_opcols[0] != 1 || mx_opcols[1] != 1 || mx_opcols[2] != 1) {
    mx_error(7);
    return -1;
  }
  int n = mx_oprows[0];
  for (int s = 1; s < 3; s++)
    if (mx_oprows[s] > n) n = mx_oprows[s];
  BookedVec<double> t;
  BookedVec<int> perm;
  if (!t.resize(static_cast<std::size_t>(n)) || !perm.resize(static_cast<std::size_t>(n))) {
    mx_error(3);
    return -1;
  }
  for (int i = 0; i < n; i++) t[i] = mx_elem(2, i + 1, 1);
  // Sorting comes before the result is created, so a failed sort leaves no new matrix. The
  // permutation is 0-based, hence the + 1 wherever it addresses an element.
  if (sort_idx_d(n, t.data(), perm.data()) != 0) return -1;
  MxOut o;
  double* R = single(p, o, n, 1, text);
  if (!R) return -1;
  // Walk from the largest time down; the sums hold the strictly larger times.
  double sw = 0.0, swx = 0.0;
  int k = n - 1;
  while (k >= 0) {
    // Positions e to k form one group of equal times. A NaN equals nothing, itself included, and
    // so forms a group of its own.
    int e = k;
    while (e > 0 && t[perm[e - 1]] == t[perm[k]]) e--;
    for (int q = e; q <= k; q++) {
      const int i = perm[q] + 1;
      R[i] = sw == 0.0 ? mx_elem(0, i, 1) : swx / sw;
    }
    // The group enters the sums in a second pass, after all its results are set; in a single pass
    // tied cases would count as later than one another.
    for (int q = e; q <= k; q++) {
      const int i = perm[q] + 1;
      if (std::isnan(t[perm[q]])) continue;  // no time is larger than a NaN
      sw += mx_elem(1, i, 1);
      swx += mx_elem(1, i, 1) * mx_elem(0, i, 1);
    }
    k = e - 1;
  }
  return mx_outstore(o, text, true);
}

int mscal1(const char* text) {
  const char* p = one_arg(text);
  if (!p) return -1;
  if (mx_opcols[0] != 1) {
    mx_error(7);
    return -1;
  }
  const int n = mx_oprows[0];
  MxOut o;
  double* R = single(p, o, n, 1, text);
  if (!R) return -1;
  double s = 0.0;
  for (int i = 1; i <= n; i++) s += mx_opdata[0][i];
  // The elements are divided by their sum, so 1, 3 become 0.25, 0.75. With a sum of zero nothing
  // is written and the result keeps the initial scratch values.
  if (s != 0.0)
    for (int i = 1; i <= n; i++) R[i] = mx_opdata[0][i] / s;
  return mx_outstore(o, text, true);
}

int minvd(const char* text) {
  const char* p = one_arg(text);
  if (!p) return -1;
  const int r = mx_oprows[0], c = mx_opcols[0];
  MxOut o;
  double* R = single(p, o, r, c, text);
  if (!R) return -1;
  const int m = r < c ? r : c;
  // Inverts the main diagonal element by element and passes over zeros: a diagonal 2, 0, 4 yields
  // 0.5 and 0.25 with the middle element left unwritten. The result keeps the operand's shape,
  // rectangular or not.
  for (int i = 1; i <= m; i++) {
    const double a = op(0, i, i);
    if (a != 0.0) R[static_cast<std::int64_t>(i - 1) * c + i] = 1.0 / a;
  }
  return mx_outstore(o, text, true);
}

int mkp(const char* text) {
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(args_of(text), 2, 0, &rows, &cols, &iv);
  if (!p) return -1;
  p = mx_comma(p);
  if (!p) return -1;
  const int ra = mx_oprows[0], ca = mx_opcols[0], rb = mx_oprows[1], cb = mx_opcols[1];
  const std::int64_t rr = static_cast<std::int64_t>(ra) * rb, cc = static_cast<std::int64_t>(ca) * cb;
  // The product shape is tested in 64 bits first, because the casts to int below are valid just
  // for dimensions that passed.
  if (cells(rr, cc) < 0) {
    mx_error(3);
    return -1;
  }
  MxOut o;
  double* R = single(p, o, static_cast<int>(rr), static_cast<int>(cc), text);
  if (!R) return -1;
  // Kronecker product: each element of the first operand scales a full copy of the second, placed
  // as a block. With rb = 2, row k = 1 of the blocks for i = 2 is result row (2 - 1) * 2 + 1 = 3.
  for (int i = 1; i <= ra; i++)
    for (int j = 1; j <= ca; j++) {
      const double a = op(0, i, j);
      for (int k = 1; k <= rb; k++)
        for (int l = 1; l <= cb; l++)
          R[(static_cast<std::int64_t>(i - 1) * rb + k - 1) * cc + static_cast<std::int64_t>(j - 1) * cb + l] =
              a * op(1, k, l);
    }
  return mx_outstore(o, text, true);
}

// ---------------------------------------------------------------- chains

namespace {

// Combines the running result in slot 0 with the operand in slot 1 and
// puts the result back into slot 0.  kind: 0 product, 1 horizontal, 2
// vertical concatenation, 3 direct sum.  0 or -1 after a message.
int chain_step(int kind) {
  // The shapes are copied to locals because mxalloc gives slot 0 its new shape at the end. Joining
  // 2 x 3 and 4 x 5 gives 4 x 8 horizontally, 6 x 5 vertically and 6 x 8 as a direct sum.
  const int r1 = mx_oprows[0], c1 = mx_opcols[0], r2 = mx_oprows[1], c2 = mx_opcols[1];
  std::int64_t rr = 0, cc = 0;
  switch (kind) {
    case 0: rr = r1; cc = c2; break;
    case 1: rr = r1 > r2 ? r1 : r2; cc = static_cast<std::int64_t>(c1) + c2; break;
    case 2: rr = static_cast<std::int64_t>(r1) + r2; cc = c1 > c2 ? c1 : c2; break;
    default: rr = static_cast<std::int64_t>(r1) + r2; cc = static_cast<std::int64_t>(c1) + c2; break;
  }
  const std::int64_t n = cells(rr, cc);
  BookedVec<double> tmp;
  if (n < 0 || !tmp.resize(static_cast<std::size_t>(n))) {
    mx_error(3);
    return -1;
  }
  double* R = tmp.data();
  const int rows = static_cast<int>(rr), cols = static_cast<int>(cc);
  auto at = [&](int i, int j) -> double& { return R[static_cast<std::int64_t>(i - 1) * cols + j]; };
  if (kind == 0) {
    if (c1 == r2) {
      // Row i of the product accumulates a(i,k) times row k of B.
      const double* A = mx_opdata[0] + 1;
      const double* B = mx_opdata[1] + 1;
      for (std::int64_t i = 0; i < static_cast<std::int64_t>(r1) * c2; i++) R[i + 1] = 0.0;
      for (int i = 0; i < r1; i++) {
        double* Ri = R + 1 + static_cast<std::int64_t>(i) * c2;
        for (int k = 0; k < c1; k++) {
          const double a = A[static_cast<std::int64_t>(i) * c1 + k];
          if (a != 0.0) cblas_daxpy(c2, a, B + static_cast<std::int64_t>(k) * c2, 1, Ri, 1);
        }
      }
    } else {
      // Inner dimensions that differ: the shorter one repeats.
      const int m = c1 > r2 ? c1 : r2;
      for (int i = 1; i <= r1; i++)
        for (int j = 1; j <= c2; j++) {
          double s = 0.0;
          for (int k = 1; k <= m; k++) s += mx_elem(0, i, k) * mx_elem(1, k, j);
          at(i, j) = s;
        }
    }
  } else if (kind == 1) {
    // rows is the larger of the two row counts, so mx_elem repeats the operand that has fewer
    // rows.
    for (int i = 1; i <= rows; i++) {
      for (int j = 1; j <= c1; j++) at(i, j) = mx_elem(0, i, j);
      for (int j = 1; j <= c2; j++) at(i, c1 + j) = mx_elem(1, i, j);
    }
  } else if (kind == 2) {
    for (int j = 1; j <= cols; j++) {
      for (int i = 1; i <= r1; i++) at(i, j) = mx_elem(0, i, j);
      for (int i = 1; i <= r2; i++) at(r1 + i, j) = mx_elem(1, i, j);
    }
  } else {
    // The direct sum uses op because its blocks do not repeat anything; the two corner blocks
    // outside them are not written and keep the initial scratch values.
    for (int i = 1; i <= r1; i++)
      for (int j = 1; j <= c1; j++) at(i, j) = op(0, i, j);
    for (int i = 1; i <= r2; i++)
      for (int j = 1; j <= c2; j++) at(r1 + i, c1 + j) = op(1, i, j);
  }
  // Slot 0 is resized after the last read of the old operand, which is why the result was built in
  // tmp. mx_opdata[0] has to be read again after this call, and n - 1 leaves out element 0.
  if (mxalloc(0, rows, cols) != 0) return -1;
  mx_copy(mx_opdata[0], R, n - 1);
  return 0;
}

// Folds the operands from the left, with the running result in slot 0 and the next operand in slot
// 1: mmul(A,B,C,R) forms AB, then (AB)C. With a single operand the result is a copy of it.
int chain(const char* text, int kind) {
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(args_of(text), 1, 0, &rows, &cols, &iv);
  if (!p) return -1;
  for (;;) {
    p = mx_comma(p);
    if (!p) return -1;
    const char* e = skip_value(p);
    if (e == p) {  // a comma with nothing behind it
      mx_error(0);
      return -1;
    }
    // An item followed by a comma is another operand; the one without is the result name, and p
    // still points at its start when the loop ends.
    if (*e != ',') break;
    iv = 0;
    p = mx_args(p, 1, 1, &rows, &cols, &iv);
    if (!p) return -1;
    if (chain_step(kind) != 0) return -1;
  }
  const int r = mx_oprows[0], c = mx_opcols[0];
  MxOut o;
  double* R = single(p, o, r, c, text);
  if (!R) return -1;
  mx_copy(R, mx_opdata[0], static_cast<std::int64_t>(r) * c);
  return mx_outstore(o, text, true);
}

}  // namespace

int mmul(const char* text) { return chain(text, 0); }

// Mode 0 is horizontal, 1 vertical concatenation and 2 the direct sum; the shift by one skips kind
// 0, the product.
int mcath(const char* text, int mode) { return chain(text, mode + 1); }

// ---------------------------------------------------------------- selection

namespace {

// The operands of the selection and sort commands, a matrix and a vector of
// row or column numbers, then the comma before the result name: the
// position of that name and the vector's length in *m, or nullptr after
// the error has been reported.
const char* matrix_and_index(const char* text, int* m) {
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(args_of(text), 2, 0, &rows, &cols, &iv);
  if (!p) return nullptr;
  p = mx_comma(p);
  if (!p) return nullptr;
  *m = vec_len(1);
  // Length 0 stands for an operand that is neither a row nor a column.
  if (*m == 0) {
    mx_error(9);
    return nullptr;
  }
  return p;
}

}  // namespace

int msrow(const char* text, int mode) {
  int m = 0;
  const char* p = matrix_and_index(text, &m);
  if (!p) return -1;
  const int r = mx_oprows[0], c = mx_opcols[0];
  const int hi = mode == 0 ? r : c;
  // All the numbers are checked before the result is created, so a bad one leaves no new matrix
  // and the second index_of below cannot return 0.
  for (int k = 1; k <= m; k++)
    if (index_of(mx_opdata[1][k], hi) == 0) {
      mx_error(9);
      return -1;
    }
  MxOut o;
  double* R = single(p, o, mode == 0 ? m : r, mode == 0 ? c : m, text);
  if (!R) return -1;
  // Selection follows the order of the index vector and allows repeats: 3, 1, 1 gives row 3 and
  // then row 1 twice. In the column modes the result has m columns, which makes m its row stride.
  for (int k = 1; k <= m; k++) {
    const int s = index_of(mx_opdata[1][k], hi);
    if (mode == 0)
      for (int j = 1; j <= c; j++) R[static_cast<std::int64_t>(k - 1) * c + j] = op(0, s, j);
    else
      for (int i = 1; i <= r; i++) R[static_cast<std::int64_t>(i - 1) * m + k] = op(0, i, s);
  }
  return mx_outstore(o, text, true);
}

// Sorts row numbers rather than rows: mode 1 returns that permutation as a column, mode 2 the
// sorted rows without repeats, any other mode all the sorted rows. The index vector names the key
// columns in order of its elements.
int msort(const char* text, int mode) {
  int m = 0;
  const char* p = matrix_and_index(text, &m);
  if (!p) return -1;
  const int r = mx_oprows[0], c = mx_opcols[0];
  BookedVec<int> keys, perm;
  if (!keys.resize(static_cast<std::size_t>(m) + 1) || !perm.resize(static_cast<std::size_t>(r) + 1)) {
    mx_error(3);
    return -1;
  }
  for (int k = 1; k <= m; k++) {
    keys[k] = index_of(mx_opdata[1][k], c);
    if (keys[k] == 0) {
      mx_error(9);
      return -1;
    }
  }
  const double* A = mx_opdata[0];
  sort_idx_rows(r, c, A, m, keys.data(), perm.data());
  auto row = [&](int i) { return A + static_cast<std::int64_t>(i - 1) * c; };
  int kept = r;
  if (mode == 2) {
    kept = 0;
    int last = 0;
    // A row is dropped when it equals the last kept row in all columns, not just the keys. Sorted
    // rows (1,5), (1,5), (1,6) leave two. Compacting perm in place works because kept does not
    // pass q, and last = 0 means that no row has been kept yet.
    for (int q = 1; q <= r; q++) {
      const int i = perm[q];
      bool same = last != 0;
      for (int j = 1; same && j <= c; j++) same = row(i)[j] == row(last)[j];
      if (same) continue;
      perm[++kept] = i;
      last = i;
    }
  }
  MxOut o;
  double* R = single(p, o, kept, mode == 1 ? 1 : c, text);
  if (!R) return -1;
  for (int q = 1; q <= kept; q++) {
    if (mode == 1)
      R[q] = perm[q];
    else
      for (int j = 1; j <= c; j++) R[static_cast<std::int64_t>(q - 1) * c + j] = row(perm[q])[j];
  }
  return mx_outstore(o, text, true);
}
