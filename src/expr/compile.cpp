// Expression compiler: the code buffers, the compile entry, the term
// counter and the listing.
#include "expr/compile.h"
#include "core/mem.h"
#include "core/msg.h"
#include "data/vartab.h"
#include "expr/optab.h"
#include "expr/parse.h"
#include "matrix/mxtab.h"
#include <cstdlib>

// Turns an expression string into items in three parallel arrays and then examines or prints such
// items. ex_alloc must have provided the arrays before ex_compile runs. ex_compile resets the
// parser's shared state, lets ex_scan and ex_sum do the parsing, then makes its own checks over
// the finished codes. ex_kinds and ex_list take their arrays as arguments, so they also work on a
// caller's copy.
int ex_cap = 0;
int* ex_code = nullptr;
double* ex_value = nullptr;
int* ex_index = nullptr;
std::int16_t ex_ncode = 0;
static std::int64_t ex_booked = 0;

int ex_compile(const char* text, int intervals_allowed) {
  ex_cur = text;
  ex_ncode = 0;
  ex_err = 0;
  ex_ivseen = 0;
  ex_rcflag = 0;
  ex_varseen = 0;
  ex_neg = 0;
  ex_pendminus = 0;
  ex_ifdepth = 0;
  ex_unary = 1;
  ex_nrows = 1;
  ex_ncols = 1;
  ex_scan();
  // Several juxtaposed expressions compile one after the other; the
  // evaluator finds the missing operator.
  while (ex_err == 0 && ex_tok != 0) ex_sum();
  // This test does not look at ex_err first, so -26 replaces a parse error already recorded.
  if (!intervals_allowed && ex_ivseen) ex_err = -26;
  if (ex_err == 0) {
    int depth = 0;
    // Follows the nesting depth with signs stripped: code 1969 is accepted only while a
    // tc_intstart is still open, otherwise -17 is returned at once.
    for (int i = 0; i < ex_ncode; i++) {
      int a = ex_code[i] < 0 ? -ex_code[i] : ex_code[i];
      if (a == tc_intstart) depth++;
      else if (a == 186 || a == 189 || a == 193) depth--;
      else if (a == 1969 && depth <= 0) return ex_err = -17;
    }
  }
  // Only a compilation without error reports whether it named a variable.
  if (ex_err == 0) ex_err = ex_varseen;
  // ex_err is already 1 here if a variable was named, so this check applies to expressions without
  // one. Code 450 passes only in a compilation of exactly three items.
  if (ex_err == 0 && ex_ncode != 3) {
    for (int i = 0; i < ex_ncode; i++)
      if (ex_code[i] == 450 || ex_code[i] == -450) {
        ex_err = -27;
        break;
      }
  }
  return ex_err;
}

int ex_kinds(int count, const int* code, int* nvars, int* ncols, int* nblock, int* nepis,
             int skip) {
  *nvars = *ncols = *nblock = *nepis = 0;
  for (int i = 0; i < count; i++) {
    int a = code[i] < 0 ? -code[i] : code[i];
    if (a >= tc_var && a < tc_column) {
      (*nvars)++;
      if (!skip) {
        int kind = vt_getkind(a - tc_var);
        if (kind == 4) (*nblock)++;
        else if (kind == 5) (*nepis)++;
      }
    } else if (a >= tc_column && a < tc_colend) {
      (*ncols)++;
    } else if (a >= tc_block && a < tc_const) {
      (*nblock)++;
    } else if (a >= 1970 && a <= 1999) {
      (*nepis)++;
    }
  }
  return count;
}

int ex_list(int count, const int* code, const double* value, const int* index) {
  msg_print("\n Cnt         Typ         Val         Idx\n");
  prt_nchar('-', 40, 1);
  for (int i = 0; i < count; i++) {
    msg_print("%4d  %10d  %10.1f  %10d  ", i, code[i], value[i], index[i]);
    int a = code[i] < 0 ? -code[i] : code[i];
    // Tested from the highest range down, so a lower bound is enough for each; tc_column + 3
    // prints as c3.
    if (a >= tc_branch) msg_print("special\n");
    else if (a >= tc_column) msg_print("c%d\n", a - tc_column);
    else if (a >= tc_var) msg_print("%s\n", vt_getname(a - tc_var));
    else if (a >= tc_matrix) msg_print("%s\n", mx_name(a - tc_matrix));
    else msg_print("\n");
  }
  return count;
}

int ex_alloc(int n, int flag) {
  if (flag == 1) {
    if (ex_booked > 0) fatal(3);
    // Two spare items are allocated beyond ex_cap. At 16 bytes an item, n = 100 gives 102 * 16 =
    // 1632 bytes, which equals the booked 16 * 100 + 32.
    std::size_t m = static_cast<std::size_t>(n) + 2;
    ex_code = static_cast<int*>(std::calloc(m, sizeof(int)));
    ex_value = static_cast<double*>(std::calloc(m, sizeof(double)));
    ex_index = static_cast<int*>(std::calloc(m, sizeof(int)));
    if (!ex_code || !ex_value || !ex_index) {
      std::free(ex_code);
      std::free(ex_value);
      std::free(ex_index);
      ex_code = nullptr;
      ex_value = nullptr;
      ex_index = nullptr;
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    ex_cap = n;
    ex_booked = 16 * static_cast<std::int64_t>(n) + 32;
    mem_account(ex_booked, 1);
    return 0;
  }
  // Repeating the release is harmless: the pointers are null and ex_booked is 0 by then.
  std::free(ex_code);
  std::free(ex_value);
  std::free(ex_index);
  ex_code = nullptr;
  ex_value = nullptr;
  ex_index = nullptr;
  mem_account(-ex_booked, 1);
  ex_booked = 0;
  ex_cap = 0;
  return 0;
}
