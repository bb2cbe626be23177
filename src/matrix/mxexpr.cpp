// Matrix expressions: compile in matrix mode, then evaluate the postfix code
// once per result element after writing every operand's value at that
// element into its token.  Operands smaller than the result repeat
// (row i of an r-row operand is row i mod r, likewise for columns).  An
// expression with operators over several cases is evaluated column by
// column over the range of rows instead.
#include "matrix/mxexpr.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/scan.h"
#include "data/datamatrix.h"
#include "data/namelist.h"
#include "expr/compile.h"
#include "expr/optab.h"
#include "expr/parse.h"
#include "expr/range.h"
#include "matrix/mxtab.h"
#include <cstdint>
#include <cstring>
#include <string>

int mx_exprparse(const char* text, int* rows, int* cols, int* iv) {
  ex_mxmode = 1;
  int r = ex_compile(text, *iv);
  if (r < 0 || ex_ncode <= 0) {
    mx_errcmd();
    msg_print("Syntax error (%d) in expression.\n", r < 0 ? r : 0);
    if (r < 0) ex_cerror(r);
    ex_mxmode = 0;
    return -1;
  }
  *iv = ex_ivseen;
  *rows = ex_nrows;
  *cols = ex_ncols;
  ex_mxmode = 0;
  return 0;
}

namespace {

enum TermKind { T_NONE = 0, T_MATRIX = 1, T_NAMELIST = 2, T_VAR = 3 };

// Operators over several cases (the vector literals and the single index
// among them) are evaluated over ranges of cases.
bool is_block(int a) { return a >= tc_block && a < tc_const; }


// Column-wise evaluation of an expression with operators over several
// cases: the cases first ... end-1 are one range for the range evaluator,
// once per result column; a namelist term stands for its member of that
// column.  The codes of the namelist terms are restored afterwards.
int mx_evalcols(int first, int end, int cols, double* out, const BookedVec<int>& pos,
                const BookedVec<int>& kind, const BookedVec<int>& idx, const BookedVec<int>& save) {
  const int n = ex_ncode;
  const int m = static_cast<int>(pos.size());
  BookedVec<double> col;
  BookedVec<int> saveidx;
  if (!col.resize(static_cast<std::size_t>(end - first) + 1) ||
      !saveidx.resize(static_cast<std::size_t>(m) + 1)) {
    mx_errcmd();
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  for (int q = 0; q < m; q++) saveidx[q] = ex_index[pos[q]];
  int rc = 0;
  for (int j = 0; j < cols && rc == 0; j++) {
    for (int q = 0; q < m; q++) {
      if (kind[q] != T_NAMELIST) continue;
      int l = idx[q], cnt = nl_count(l);
      int v = cnt > 0 ? nl_members(l)[j % cnt] : 0;
      ex_code[pos[q]] = save[q] < 0 ? -(tc_var + v) : tc_var + v;
      ex_index[pos[q]] = tc_var + v;
    }
    rc = v_eval2(-1, n, ex_code, ex_value, ex_index, col.data(), first, end, j, 0);
    if (rc != 0) {
      mx_errcmd();
      msg_print("Can't evaluate expression for matrix column %d.\n", j + 1);
      ex_eerror(rc);
      break;
    }
    for (int i = first; i < end; i++) out[static_cast<std::int64_t>(i) * cols + j + 1] = col[i - first];
  }
  for (int q = 0; q < m; q++) {
    ex_code[pos[q]] = save[q];
    ex_index[pos[q]] = saveidx[q];
  }
  return rc == 0 ? 0 : -1;
}

}  // namespace

int mx_expreval(int first, int end, int cols, double* out, int iv, double* outhi) {
  const int n = ex_ncode;
  // The classified terms: position, kind, table index and sign; the saved
  // code and value of each, restored at the end.
  BookedVec<int> pos, kind, idx, save;
  BookedVec<double> saveval;
  BookedVec<std::int16_t> neg;
  bool block = false;
  for (int t = 0; t < n; t++) {
    int c = ex_code[t], a = c < 0 ? -c : c;
    int k = T_NONE, x = 0;
    // A matrix handed to a function as a whole carries no index item.
    if (a >= tc_matrix && a < tc_var && ex_index[t] != 0) {
      k = T_MATRIX;
      x = a - tc_matrix;
    } else if (a >= tc_namelist && a < tc_matrix) {
      k = T_NAMELIST;
      x = a - tc_namelist;
    } else if (a >= tc_var && a < tc_column) {
      k = T_VAR;
      x = a - tc_var;
    } else if (is_block(a)) {
      block = true;
    }
    if (k == T_NONE) continue;
    if (!pos.push_back(t) || !kind.push_back(k) || !idx.push_back(x) || !save.push_back(c) ||
        !saveval.push_back(ex_value[t]) ||
        !neg.push_back(static_cast<std::int16_t>(c < 0 ? 1 : 0))) {
      mx_errcmd();
      err_report(ERR_NOMEM, 1);
      return -1;
    }
  }
  const int m = static_cast<int>(pos.size());
  if (block) {
    bool data = false;
    for (int q = 0; q < m; q++)
      if (kind[q] != T_MATRIX) data = true;
    if (data && dm_noc <= 0) {
      mx_errcmd();
      msg_print("Error: no data matrix.\n");
      return -1;
    }
    return mx_evalcols(first, end, cols, out, pos, kind, idx, save);
  }
  // An expression with an interval is evaluated in interval arithmetic:
  // every element gets its lower and upper bound.
  const int ivmode = iv && ex_ivseen && outhi ? 1 : 0;
  bool data = false;
  for (int q = 0; q < m; q++)
    if (kind[q] != T_MATRIX) data = true;
  if (data && dm_noc <= 0) {
    mx_errcmd();
    msg_print("Error: no data matrix.\n");
    return -1;
  }
  for (int q = 0; q < m; q++) ex_code[pos[q]] = 0;

  int rc = 0;
  for (int i = first; i < end && rc == 0; i++) {
    for (int j = 0; j < cols; j++) {
      for (int q = 0; q < m; q++) {
        double v = 0.0;
        switch (kind[q]) {
          case T_MATRIX: {
            int k = idx[q], R = mx_rows(k), C = mx_cols(k);
            std::int64_t e = static_cast<std::int64_t>(i % R) * C + (j % C) + 1;
            v = mx_data(k)[e];
            break;
          }
          case T_NAMELIST: {
            int l = idx[q], cnt = nl_count(l);
            v = cnt > 0 ? dm_getval(nl_members(l)[j % cnt], i % dm_noc) : 0.0;
            break;
          }
          default: v = dm_getval(idx[q], i % dm_noc); break;
        }
        ex_value[pos[q]] = neg[q] ? -v : v;
      }
      double res[2] = {0.0, 0.0};
      rc = ex_eval(0, n, ex_code, ex_value, ex_index, res, 0, 0, 0, 0, ivmode);
      if (rc != 0) {
        mx_errcmd();
        msg_print("Can't evaluate expression for matrix element (%d,%d).\n", i + 1, j + 1);
        ex_eerror(rc);
        break;
      }
      std::int64_t e = static_cast<std::int64_t>(i) * cols + j + 1;
      out[e] = res[0];
      if (iv && outhi) outhi[e] = ivmode ? res[1] : res[0];
    }
  }
  for (int q = 0; q < m; q++) {
    ex_code[pos[q]] = save[q];
    ex_value[pos[q]] = saveval[q];
  }
  return rc == 0 ? 0 : -1;
}

int mexpr(const char* text) {
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(text + 6, 1, 0, &rows, &cols, &iv);
  if (!p) return -1;
  p = mx_comma(p);
  if (!p) return -1;
  int slot = -1;
  int r = mx_oprows[0], c = mx_opcols[0];
  if (!mx_result(p, r, c, &slot, text, 1)) return -1;
  mx_copy(mx_data(slot), mx_opdata[0], static_cast<std::int64_t>(r) * c);
  return 0;
}

int mexpr1(const char* text) {
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(text + 7, 1, 0, &rows, &cols, &iv);
  if (!p) return -1;
  p = mx_comma(p);
  if (!p) return -1;
  const char* e = skip_value(p);
  if (e == p) {
    mx_error(0);
    return -1;
  }
  std::string expr(p, static_cast<std::size_t>(e - p));
  int er = 0, ec = 0, eiv = 0;
  if (mx_exprparse(expr.c_str(), &er, &ec, &eiv) != 0) return -1;
  const int ar = mx_oprows[0], ac = mx_opcols[0];
  if (er < 1 || ec < 1 || er > ar) {
    mx_error(2);
    return -1;
  }
  p = mx_comma(e);
  if (!p) return -1;
  // The values go to scratch storage first: creating the result may free a
  // matrix the compiled expression reads.
  BookedVec<double> val;
  if (!val.resize(static_cast<std::size_t>(static_cast<std::int64_t>(ar) * ec + 1))) {
    mx_errcmd();
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  const double* A = mx_opdata[0];
  int c0 = 0;
  for (int i = 1; i <= ar; i++) {
    bool same = i < ar;
    for (int j = 1; same && j <= ac; j++)
      same = A[static_cast<std::int64_t>(i) * ac + j] == A[static_cast<std::int64_t>(c0) * ac + j];
    if (same) continue;
    if (mx_expreval(c0, i, ec, val.data(), 0, nullptr) != 0) return -1;
    c0 = i;
  }
  int slot = -1;
  if (!mx_result(p, ar, ec, &slot, text, 1)) return -1;
  mx_copy(mx_data(slot), val.data(), static_cast<std::int64_t>(ar) * ec);
  return 0;
}
