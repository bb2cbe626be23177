// User-defined functions: the definition compiler (fn=, con=, intermediate
// parameters, level( for multilevel functions), the argument collection,
// the evaluation of value, gradient and Hessian summed over cases, units or
// episodes, the interval evaluation, the summary line, the parameter table
// and the residual file.
#include "expr/ufunc.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/scan.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include "expr/compile.h"
#include "expr/deriv.h"
#include "expr/interval.h"
#include "expr/optab.h"
#include "expr/parse.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// These counters grow while a definition is being compiled, so name look-ups see just the
// intermediates and arguments registered so far; uf_free sets them back to zero.
int uf_ninterm = 0;
int uf_nargs = 0;
int uf_namew = 0;
int uf_defined = 0;
int uf_convalid = 0;
int uf_state = 0;
int uf_nlevel = 0;

namespace {

// Fixed-size storage behind the public pointers. Names fill it from index 0 upwards, and the
// limits are checked before each new entry.
const char* intname_arr[uf_maxinterm];
const char* argname_arr[uf_maxargs];
double intval_arr[uf_maxinterm];
double intvalhi_arr[uf_maxinterm];
std::int16_t intlevel_arr[uf_maxinterm];

// uf_eval writes its row counter through obj_case, so that default has to be a writable int, while
// the two switches can share one constant zero.
int dummy_case = 0;
const int dummy_zero = 0;
// Both sizes are zeroed along with the null result, so put_gradrow has defined values to test and
// then stores nothing.
double* no_mpgrad(int* rows, int* cols) {
  *rows = *cols = 0;
  return nullptr;
}
void no_putvar(int, int, double*, int, const std::int16_t*, int) {}
int no_episodes(int, int*) { return 0; }

}  // namespace

const char** uf_intname = intname_arr;
const char** uf_argname = argname_arr;
double* uf_intval = intval_arr;
double* uf_x = nullptr;
int* uf_argrank = nullptr;
int* uf_argsort = nullptr;
int* uf_levelvar = nullptr;
std::int16_t* uf_intlevel = intlevel_arr;
UfExpr uf_fn;
UfExpr uf_con;
UfExpr uf_int[uf_maxinterm];

// The initialisers are positional and must stay in the order of the UfLinks fields.
UfLinks uf_links = {&dummy_case, &dummy_zero, &dummy_zero, no_mpgrad,
                    no_putvar,   no_episodes, dm_getval};

// Exact match: the lengths must agree before the characters are compared, so "ab" does not find
// "abc". p need not be terminated after len characters.
static int uf_findin(const char** names, int n, const char* p, int len) {
  for (int j = 0; j < n; j++) {
    const char* s = names[j];
    if (static_cast<int>(std::strlen(s)) == len && std::strncmp(s, p, len) == 0) return j;
  }
  return -1;
}

int uf_findinterm(const char* p, int len) { return uf_findin(uf_intname, uf_ninterm, p, len); }
int uf_findarg(const char* p, int len) { return uf_findin(uf_argname, uf_nargs, p, len); }

namespace {

// What the definition built: the public pointers above normally point at
// these, but only these are ever freed.
double* x_arr = nullptr;
double* xhi_arr = nullptr;  // upper argument bounds (compiled for intervals)
int* sort_arr = nullptr;
int* rank_arr = nullptr;
// uf_free walks these counts. They are raised as soon as a name has been stored, so a definition
// that fails halfway still releases what it had built.
int own_nargs = 0, own_ninterm = 0;
bool lvnew[64];             // level sums to be started afresh

// A name of len characters, booked as len + 1 bytes.
char* name_new(const char* p, int len) {
  char* s = new (std::nothrow) char[len + 1];
  if (!s) return nullptr;
  std::memcpy(s, p, len);
  s[len] = '\0';
  mem_account(len + 1, 1);
  return s;
}

void name_free(const char*& s) {
  if (!s) return;
  // The length has to be read before the delete; it gives back the len + 1 bytes that name_new
  // booked.
  mem_account(-static_cast<std::int64_t>(std::strlen(s) + 1), 1);
  delete[] s;
  s = nullptr;
}

// Leaves e empty, so a second call does nothing. The booking uses e.n and therefore comes before
// the reset.
void expr_free(UfExpr& e) {
  if (e.code) mem_account(-e.n, 16);
  delete[] e.code;
  delete[] e.value;
  delete[] e.index;
  e = UfExpr{};
}

// Copies the compiler buffers into e (16 bytes booked per item).
bool expr_keep(UfExpr& e) {
  // Dropping the old code first lets a repeated fn= or con= item replace the earlier one without
  // leaking it.
  expr_free(e);
  int n = ex_ncode;
  e.code = new (std::nothrow) int[n];
  e.value = new (std::nothrow) double[n];
  e.index = new (std::nothrow) int[n];
  if (!e.code || !e.value || !e.index) {
    delete[] e.code;
    delete[] e.value;
    delete[] e.index;
    e = UfExpr{};
    return false;
  }
  // The compiler buffers are shared by all expressions, so the items must be copied out before the
  // next ex_compile call.
  std::memcpy(e.code, ex_code, sizeof(int) * n);
  std::memcpy(e.value, ex_value, sizeof(double) * n);
  std::memcpy(e.index, ex_index, sizeof(int) * n);
  e.n = n;
  mem_account(n, 16);
  return true;
}

template <class T>
void arr_free(T*& p, int n) {
  // n must be the count given to arr_new, otherwise the memory bookkeeping drifts.
  if (p) mem_account(-n, sizeof(T));
  delete[] p;
  p = nullptr;
}

template <class T>
bool arr_new(T*& p, int n) {
  // With n = 0 one element is still allocated, so a null pointer can only mean failure; the
  // trailing () zeroes the elements. The booking remains n, here 0.
  p = new (std::nothrow) T[n > 0 ? n : 1]();
  if (!p) return false;
  mem_account(n, sizeof(T));
  return true;
}

int uf_nlev_alloc = 0;  // levels the level arrays were built for

// Returns the module to its undefined state. It runs before every definition and again after a
// failed one, so it must cope with partly built data, and it points the public pointers back at
// the module's own arrays.
void uf_free() {
  for (int j = 0; j < own_ninterm; j++) {
    name_free(intname_arr[j]);
    expr_free(uf_int[j]);
    intval_arr[j] = intvalhi_arr[j] = 0.0;
    intlevel_arr[j] = 0;
  }
  for (int j = 0; j < own_nargs; j++) name_free(argname_arr[j]);
  expr_free(uf_fn);
  expr_free(uf_con);
  arr_free(x_arr, own_nargs);
  arr_free(xhi_arr, own_nargs);
  arr_free(sort_arr, own_nargs);
  arr_free(rank_arr, own_nargs);
  own_nargs = own_ninterm = 0;
  uf_intname = intname_arr;
  uf_argname = argname_arr;
  uf_intval = intval_arr;
  uf_intlevel = intlevel_arr;
  uf_x = nullptr;
  uf_argsort = uf_argrank = nullptr;
  // The test uses uf_nlev_alloc because uf_nlevel is set only once the whole level prefix has been
  // accepted; a prefix that fails midway leaves an array with uf_nlevel still 0.
  if (uf_nlev_alloc > 0) arr_free(uf_levelvar, uf_nlev_alloc);
  uf_levelvar = nullptr;
  uf_nlev_alloc = 0;
  uf_xhi = nullptr;
  uf_intvalhi = nullptr;
  uf_ninterm = uf_nargs = uf_namew = 0;
  uf_defined = uf_convalid = uf_state = uf_nlevel = 0;
}

// Digits count too, so that a name such as fn12 is scanned as one word. uf_args checks separately
// that a word starts with a letter.
bool is_lower(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// For "a*exp(b)+a" this registers a, skips exp because of its parenthesis, registers b, and finds
// the second a already known. It has to run over a text before that text is compiled.
int uf_args(const char* p) {
  while (*p) {
    char c = *p;
    if (vt_namestart(static_cast<unsigned char>(c))) {
      int n = vt_namelen(p);
      // Advancing by at least one character keeps the loop moving when vt_namelen finds no usable
      // length.
      p += n > 0 ? n : 1;
      continue;
    }
    if (is_digit(c) || (c == '.' && is_digit(p[1]))) {
      // When ex_numend finds no valid number the digits and dots are skipped by hand; the compiler
      // sees the same text afterwards.
      const char* e = ex_numend(p);
      if (e) {
        p = e;
      } else {
        while (is_digit(*p) || *p == '.') p++;
      }
      continue;
    }
    if (c == '#') {
      p++;
      while (is_digit(*p) || (*p >= 'a' && *p <= 'f')) p++;
      continue;
    }
    if (c >= 'a' && c <= 'z') {
      int n = 0;
      while (is_lower(p[n])) n++;
      if (p[n] != '(') {
        int len = 0, nargs = 0;
        // The look-up also resolves intermediates and arguments registered earlier, which is what
        // keeps a repeated name from being entered twice.
        if (ex_oplookup(p, &len, &nargs) < 0) {
          if (uf_nargs >= uf_maxargs) {
            msg_print("Error: exceeded max number of arguments.\n");
            return -1;
          }
          const char* s = name_new(p, n);
          if (!s) {
            err_report(ERR_NOMEM, 1);
            return -1;
          }
          // The index given here is the order of first appearance, which compiled argument tokens
          // refer to; sorting later leaves it unchanged.
          argname_arr[uf_nargs++] = s;
          own_nargs = uf_nargs;
          if (n > uf_namew) uf_namew = n;
        }
      }
      p += n;
      continue;
    }
    p++;
  }
  return 0;
}

namespace {

// Compiles expr into e; the message and false on failure.
bool uf_compile(const char* item, const char* expr, int iv, UfExpr& e) {
  int r = ex_compile(expr, iv);
  // An empty result counts as an error even when r is not negative, but only a negative r has a
  // message for ex_cerror to print.
  if (r < 0 || ex_ncode <= 0) {
    msg_print("Syntax error (%d) in expression: %s.\n", r, item);
    if (r < 0) ex_cerror(r);
    return false;
  }
  if (!expr_keep(e)) {
    err_report(ERR_NOMEM, 1);
    return false;
  }
  return true;
}

// The level prefix level(1=A,2=B,...), at p; *rest is set past "),".
// 0 or -1 after its message.
int uf_levels(const char* text, const char** rest) {
  // Steps over the five letters of "level", which the caller has already matched.
  const char* p = text + 5;
  auto syntax = [&]() {
    msg_print("Syntax error: %s\n", text);
    return -1;
  };
  if (*p != '(') return syntax();
  // The tests below need close to be just past the matching parenthesis, with something inside the
  // group and a comma leading on to the first item.
  const char* close = skip_group(p);
  if (close <= p + 1 || close[-1] != ')' || *close != ',') return syntax();
  // One more than the number of commas: "level(1=A,2=B)," has one comma inside the group and gives
  // n = 2.
  int n = 1;
  for (const char* q = p + 1; q < close - 1; q++)
    if (*q == ',') n++;
  // 64 is the size of lvnew and of the array cur in uf_unit, both indexed by level.
  if (n > 64) return syntax();
  if (!arr_new(uf_levelvar, n)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  // Recorded directly after the allocation so that uf_free can release the array if a later entry
  // is rejected.
  uf_nlev_alloc = n;
  const char* q = p + 1;
  for (int L = 1; L <= n; L++) {
    char num[16];
    // The entries must carry the numbers 1 to n in order; "level(2=B,1=A)," fails at its first
    // entry.
    std::snprintf(num, sizeof num, "%d=", L);
    int nl = static_cast<int>(std::strlen(num));
    if (std::strncmp(q, num, nl) != 0) return syntax();
    q += nl;
    char name[17];
    int k = 0;
    // At most 16 characters fit. A longer name stops there and is rejected below, because the next
    // character is neither a comma nor a closing parenthesis.
    while (q[k] && !std::strchr("():,<=[]", q[k]) && k < 16) {
      name[k] = q[k];
      k++;
    }
    name[k] = '\0';
    q += k;
    if (*q != ',' && *q != ')') return syntax();
    char dummy[32];
    int v = k > 0 ? vt_find(name, dummy) : -1;
    if (v < 0) {
      msg_print("Undefined variable name in level expression.\n");
      return -1;
    }
    uf_levelvar[L - 1] = v;
    // The closing parenthesis must come with the last entry and with no earlier one.
    if ((*q == ')') != (L == n)) return syntax();
    q++;
  }
  uf_nlevel = n;
  msg_print("\n");
  for (int L = 1; L <= n; L++) msg_print("Level%3d defined by: %s\n", L, vt_getname(uf_levelvar[L - 1]));
  msg_print("\n");
  *rest = close + 1;
  return 0;
}

// Works through the comma-separated items, registering names and compiling each expression, then
// builds the argument order and checks what the expressions refer to. On -1 the partial state is
// left for uf_define to free.
int uf_define1(const char* text, int* out_ntype5, int iv) {
  msg_print("\nFunction definition:\n");
  std::string buf(text);
  const char* p = buf.c_str();
  if (std::strncmp(p, "level", 5) == 0) {
    if (uf_levels(p, &p) != 0) return -1;
  }
  int last = 0;  // kind of the last item: 1 fn, 2 con, 3 intermediate
  bool have_fn = false;
  std::string item, lhs;
  for (;;) {
    const char* e = skip_expr(p);
    item.assign(p, e - p);
    const char* it = item.c_str();
    int kind;
    const char* expr;
    if (std::strncmp(it, "fn=", 3) == 0) {
      kind = 1;
      lhs = "fn";
      expr = it + 3;
    } else if (std::strncmp(it, "con=", 4) == 0) {
      kind = 2;
      lhs = "con";
      expr = it + 4;
    } else {
      int n = 0;
      while (is_lower(it[n])) n++;
      // A lower-case word, "=" and a non-empty right side make an intermediate parameter. Anything
      // else is taken as a bare function expression without its "fn=".
      if (n > 0 && it[n] == '=' && it[n + 1] != '\0') {
        kind = 3;
        lhs.assign(it, n);
        expr = it + n + 1;
      } else {
        kind = 0;
        lhs = "fn";
        expr = it;
      }
    }
    msg_print("%-8s= %s\n", lhs.c_str(), expr);
    if (kind == 0) {
      // A bare expression is accepted only as the last item; from there on it is handled like fn=.
      if (*e != '\0') {
        msg_print("Syntax error: %s\n", it);
        return -1;
      }
      kind = 1;
    }
    if (kind == 2) {
      if (!have_fn) {
        msg_print("\nError: using constraints requires previous function definition.\n");
        msg_print("Syntax error: %s\n", it);
        return -1;
      }
      // uf_args is not run here, so a constraint cannot introduce arguments that the function and
      // its intermediates have not already named.
      if (!uf_compile(it, expr, iv, uf_con)) return -1;
    } else if (kind == 3) {
      int len = 0, nargs = 0;
      // The name followed by its "=": only operators usable without an
      // argument list, intermediates and arguments can match.
      if (ex_oplookup(it, &len, &nargs) >= 0) {
        msg_print("Error: %s\n", it);
        msg_print("Parameter is reserved, already used, or not allowed.\n");
        return -1;
      }
      if (uf_ninterm >= uf_maxinterm) {
        msg_print("Error: exceeded max number of intermediate parameters.\n");
        return -1;
      }
      const char* s = name_new(lhs.c_str(), static_cast<int>(lhs.size()));
      if (!s) {
        err_report(ERR_NOMEM, 1);
        return -1;
      }
      int j = uf_ninterm;
      intname_arr[j] = s;
      intval_arr[j] = intvalhi_arr[j] = 0.0;
      intlevel_arr[j] = 0;
      // Counted before the right-hand side is scanned, so the name already resolves as an
      // intermediate and cannot become an argument as well.
      uf_ninterm++;
      own_ninterm = uf_ninterm;
      // The arguments must be registered first, since the compiler looks their names up.
      if (uf_args(expr) != 0) return -1;
      if (!uf_compile(it, expr, iv, uf_int[j])) return -1;
    } else {
      if (uf_args(expr) != 0) return -1;
      if (!uf_compile(it, expr, iv, uf_fn)) return -1;
      have_fn = true;
    }
    last = kind;
    if (*e != ',') {
      if (*e != '\0') {
        msg_print("Error: definition must end with fn or con expression.\n");
        return -1;
      }
      break;
    }
    p = e + 1;
  }
  // This also rejects a definition that has an fn= item but goes on to end with an intermediate.
  if (last == 3) {
    msg_print("Error: need an fn=... expression.\n");
    return -1;
  }

  // The arrays can only be sized now that all items have been scanned. Upper bounds are allocated
  // for interval definitions alone, and uf_ieval refuses to run without them.
  int n = uf_nargs;
  bool ok = arr_new(x_arr, n) && arr_new(sort_arr, n) && arr_new(rank_arr, n);
  if (ok && iv) ok = arr_new(xhi_arr, n);
  if (!ok) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  uf_x = x_arr;
  uf_argsort = sort_arr;
  uf_argrank = rank_arr;
  // Arguments appearing as c, a, b give the sort order {1, 2, 0} and the ranks {2, 0, 1}: c,
  // argument 0, is read from position 2 of uf_x.
  for (int j = 0; j < n; j++) uf_argsort[j] = j;
  std::sort(uf_argsort, uf_argsort + n,
            [](int a, int b) { return std::strcmp(argname_arr[a], argname_arr[b]) < 0; });
  for (int k = 0; k < n; k++) uf_argrank[uf_argsort[k]] = k;
  if (iv) {
    uf_xhi = xhi_arr;
    uf_intvalhi = intvalhi_arr;
  }

  int nv = 0, nc = 0, nb = 0, ne = 0, tv = 0, tc = 0, tb = 0, te = 0;
  // The extra pass, at j equal to uf_ninterm, takes in the function expression, so the totals
  // cover everything that is summed.
  for (int j = 0; j <= uf_ninterm; j++) {
    const UfExpr& x = j < uf_ninterm ? uf_int[j] : uf_fn;
    ex_kinds(x.n, x.code, &nv, &nc, &nb, &ne, 0);
    tv += nv, tc += nc, tb += nb, te += ne;
  }
  if (tc > 0) {
    msg_print("\nError: function may not contain ci references.\n");
    return -1;
  }
  if (tb > 0) {
    msg_print("\nError: function may not contain type 2 operators.\n");
    return -1;
  }
  // One reference to a data-matrix variable is enough to switch to summation over cases; without
  // any, uf_state stays 0 and a single evaluation suffices. State 2 is not set here.
  if (tv > 0) {
    uf_state = 1;
  } else if (uf_nlevel > 0) {
    msg_print("\nError: multilevel function requires reference to data matrix.\n");
    return -1;
  }
  if (out_ntype5) *out_ntype5 = te;
  uf_defined = 1;

  if (uf_con.n > 0) {
    ex_kinds(uf_con.n, uf_con.code, &nv, &nc, &nb, &ne, 0);
    // Names the first kind found. A constraint that passes depends on none of these and becomes
    // valid.
    const char* what = nv ? "data matrix variables.\n"
                       : nc ? "ci references.\n"
                       : nb ? "type 2 operators.\n"
                       : ne ? "type 3 operators.\n"
                            : nullptr;
    if (what) {
      msg_print("\nError: constraint function may not contain %s", what);
      return -1;
    }
    uf_convalid = 1;
  }

  if (uf_nlevel > 0) {
    // The level functions must appear from the highest number down: with two levels fn2 has to
    // precede fn1, though other intermediates may stand between them. uf_unit relies on this order
    // to have each inner sum finished before the next outer function is evaluated.
    int expect = uf_nlevel;
    for (int j = 0; j < uf_ninterm && expect > 0; j++) {
      char want[16];
      std::snprintf(want, sizeof want, "fn%d", expect);
      if (std::strcmp(intname_arr[j], want) == 0) intlevel_arr[j] = static_cast<std::int16_t>(expect--);
    }
    if (expect > 0) {
      msg_print("\nError: function definition inconsistent with levels.\n");
      msg_print("Need: fn%d", uf_nlevel);
      for (int L = uf_nlevel - 1; L >= 1; L--) msg_print(", fn%d", L);
      msg_print(", and fn expression.\n");
      return -1;
    }
  }
  return 0;
}

// Copies the result's derivatives on stack entry 0 into intermediate j.
inline void keep_derivs(int j, int order) {
  if (order < 1) return;
  // This must happen before the next evaluation, which puts its own result on the same stack
  // entry.
  std::memcpy(uf_intgrad[j], dv_grad[0], sizeof(double) * dv_n);
  if (order >= 2) std::memcpy(uf_inthess[j], dv_hess[0], sizeof(double) * dv_nh);
  uf_intconst[j] = dv_resconst;
}

// Adds the result's derivatives on stack entry 0 to intermediate j.
inline void add_derivs(int j, int order) {
  if (order < 1) return;
  const double* g = dv_grad[0];
  double* G = uf_intgrad[j];
  for (int k = 0; k < dv_n; k++) G[k] += g[k];
  if (order >= 2) {
    const double* h = dv_hess[0];
    double* Hh = uf_inthess[j];
    for (int k = 0; k < dv_nh; k++) Hh[k] += h[k];
  }
  uf_intconst[j] = dv_resconst;
}

inline int eval_expr(const UfExpr& e, int cs, double* out, int record, int order, int iv) {
  return ex_eval(cs, e.n, e.code, e.value, e.index, out, record, order, 0, 0, iv);
}

}  // namespace

// At most one function exists at a time: the old one is freed even if the new text then fails. A
// null text is treated as an empty one.
int uf_define(const char* text, int flag, int* out_ntype5, int iv) {
  uf_free();
  if (out_ntype5) *out_ntype5 = 0;
  if (flag == 0) return 0;
  if (!text) text = "";
  if (uf_define1(text, out_ntype5, iv) != 0) {
    uf_free();
    if (out_ntype5) *out_ntype5 = 0;
    return -1;
  }
  return 0;
}

// Intermediates are evaluated in definition order and stored one by one, because later expressions
// may read earlier values and derivatives. The function comes last, so its derivatives are the
// ones left for the caller.
int uf_evalcase(int cs, double* out_f, int order, int record) {
  for (int j = 0; j < uf_ninterm; j++) {
    double r = 0.0;
    int rc = eval_expr(uf_int[j], cs, &r, record, order, 0);
    if (rc) return rc;
    intval_arr[j] = r;
    keep_derivs(j, order);
  }
  return eval_expr(uf_fn, cs, out_f, record, order, 0);
}

// Walks the cases of one level-1 unit. With fn2, fn1 and (level 1, level 2) values (1,1), (1,1),
// (1,2), fn2 sums cases 0 and 1 and fn1 is taken from that sum; then fn2 starts afresh at case 2
// and fn1 adds its second value. The function is evaluated last and *out_next is 3.
int uf_unit(int cs, double* out_f, int order, int* out_next) {
  const int nl = uf_nlevel;
  if (nl == 0) {
    *out_next = cs + 1;
    return uf_evalcase(cs, out_f, order, 0);
  }
  double (*get)(int, int) = uf_links.getval;
  double cur[64];
  for (int L = 0; L < nl; L++) {
    cur[L] = get(uf_levelvar[L], cs);
    lvnew[L] = true;
  }
  int level = nl;
  int j = 0;
  while (j < uf_ninterm) {
    double r = 0.0;
    int rc = eval_expr(uf_int[j], cs, &r, 0, order, 0);
    if (rc) return rc;
    // The test level >= 1 matters once all levels are done: ordinary intermediates carry 0, which
    // would then match level and index lvnew at -1.
    if (level >= 1 && intlevel_arr[j] == level) {
      if (lvnew[level - 1]) {
        intval_arr[j] = r;
        keep_derivs(j, order);
        lvnew[level - 1] = false;
      } else {
        intval_arr[j] += r;
        add_derivs(j, order);
      }
      // Looks one case ahead. Only levels 1 to the current one are compared, so a change in an
      // outer level also ends the inner groups; the end of the data matrix ends them all.
      bool same = cs + 1 < dm_noc;
      for (int L = 0; same && L < level; L++) same = get(uf_levelvar[L], cs + 1) == cur[L];
      if (same) {
        cs++;
        for (int L = 0; L < nl; L++) cur[L] = get(uf_levelvar[L], cs);
        // The sums nested inside the level that goes on belong to a new group, so they restart.
        // The current level keeps its flag and continues to accumulate.
        for (int L = level; L < nl; L++) lvnew[L] = true;
        level = nl;
        // Going back to the first intermediate re-evaluates everything for the new case, innermost
        // level first.
        j = 0;
        continue;
      }
      level--;
      j++;
      continue;
    }
    intval_arr[j] = r;
    keep_derivs(j, order);
    j++;
  }
  *out_next = cs + 1;
  // cs is now the last case of the unit, so data-matrix variables in the function expression
  // itself are read from that case.
  return eval_expr(uf_fn, cs, out_f, 0, order, 0);
}

namespace {

// Adds (or with set stores) the unit's derivatives on stack entry 0 to the
// outputs; with opg the Hessian takes the outer product of the gradient.
void sum_derivs(int n, int order, int form, bool opg, bool set, double* g, double* H,
                double* Hdiag) {
  // The stacks count from 0 and the outputs from 1, hence the + 1 in the indices below.
  const double* gu = dv_grad[0];
  if (g)
    for (int k = 0; k < n; k++) g[k + 1] = set ? gu[k] : g[k + 1] + gu[k];
  if (order < 2) return;
  const double* hu = opg ? nullptr : dv_hess[0];
  int low = 1;
  for (int j = 0; j < n; j++) {
    for (int k = 0; k <= j; k++) {
      // The stack holds the lower triangle by rows with its diagonal: row 2, column 1 is at 2 * 3
      // / 2 + 1 = 4.
      double h = opg ? gu[j] * gu[k] : hu[j * (j + 1) / 2 + k];
      if (form == 1) {
        double& a = H[j * n + k + 1];
        double& b = H[k * n + j + 1];
        a = set ? h : a + h;
        // The mirrored element is copied from the updated one instead of being added to. With n =
        // 3, j = 2 and k = 1 the pair is H[8] and H[6].
        if (k != j) b = a;
      } else if (k == j) {
        Hdiag[j + 1] = set ? h : Hdiag[j + 1] + h;
      } else {
        // low runs through the strict lower triangle by rows: (1,0), (2,0), (2,1) go to H[1],
        // H[2], H[3].
        H[low] = set ? h : H[low] + h;
        low++;
      }
    }
  }
}

// The unit gradient as row obj_case of the mpgrad matrix.
void put_gradrow(int n, int cs) {
  if (!*uf_links.obj_casegrad) return;
  int rows = 0, cols = 0;
  double* d = uf_links.mpgrad(&rows, &cols);
  int r = *uf_links.obj_case;
  // Units beyond the last row of the matrix are skipped without a message.
  if (!d || r >= rows) return;
  const double* gu = dv_grad[0];
  // The product is formed in 64 bits because row times columns can exceed an int.
  for (int k = 0; k < n && k < cols; k++) d[static_cast<std::int64_t>(r) * cols + k + 1] = gu[k];
  if (par.mpgrad_vn > 0)
    uf_links.mp_putvar(r, cols, d, par.mpgrad_vn, par.mpgrad_v.data(), cs);
}

}  // namespace

int uf_eval(double* out_f, int n, const double* x, int order, int form, double* g, double* H,
            double* Hdiag) {
  for (int k = 0; k < n && k < uf_nargs; k++) uf_x[k] = x[k];
  // A reference, so put_gradrow sees the current row through the link. It is raised only after a
  // unit has been stored, which makes the first unit row 0.
  int& rowc = *uf_links.obj_case;
  rowc = 0;
  // The derivative stacks must have been set up for at least this order before anything is
  // evaluated.
  if (order > 0 && dv_order < order) return 24;
  if (form == 0) g = H = Hdiag = nullptr;
  if (uf_state == 0) {
    int rc = uf_evalcase(0, out_f, order, 0);
    if (rc) return rc;
    if (order >= 1 && form != 0) {
      // With a single evaluation the derivatives are stored, not added, so the outputs need no
      // clearing, and the true Hessian is used whatever ml_opg says.
      sum_derivs(n, order, form, false, true, g, H, Hdiag);
      put_gradrow(n, 0);
    }
    rowc = 1;
    return 0;
  }
  const bool opg = order == 2 && *uf_links.ml_opg;
  // Outer products need only unit gradients, so second derivatives are not evaluated; sum_derivs
  // still receives order 2 and fills the Hessian from the gradient.
  const int uorder = opg ? 1 : order;
  *out_f = 0.0;
  if (g)
    for (int k = 1; k <= n; k++) g[k] = 0.0;
  if (order == 2 && form == 1 && H)
    for (int k = 1; k <= n * n; k++) H[k] = 0.0;
  if (order == 2 && form == 2) {
    if (Hdiag)
      for (int k = 1; k <= n; k++) Hdiag[k] = 0.0;
    if (H)
      for (int k = 1; k <= n * (n - 1) / 2; k++) H[k] = 0.0;
  }
  int cs = 0;
  if (uf_state == 2) uf_links.ep_next(1, &cs);
  for (int next = 0;;) {
    if (uf_state == 2) {
      if (!uf_links.ep_next(0, &cs)) break;
    } else if (next >= dm_noc) {
      break;
    } else {
      cs = next;
    }
    double f = 0.0;
    // An episode is evaluated as a single case and sets next by hand; uf_unit sets it past the
    // unit's last case. Either way next - 1 is the case passed to put_gradrow.
    int rc = uf_state == 2 ? (next = cs + 1, uf_evalcase(cs, &f, uorder, 0))
                           : uf_unit(cs, &f, uorder, &next);
    if (rc) return rc;
    *out_f += f;
    if (order >= 1 && form != 0) {
      sum_derivs(n, order, form, opg, false, g, H, Hdiag);
      put_gradrow(n, next - 1);
    }
    rowc++;
  }
  return 0;
}

// Interval counterpart of uf_evalcase: r[0] and r[1] are the lower and upper ends, and stack
// entries 0 and 1 hold the matching gradients.
int uf_iunit(int cs, double* out_flo, double* out_fhi, int order) {
  for (int j = 0; j < uf_ninterm; j++) {
    double r[2] = {0.0, 0.0};
    int rc = eval_expr(uf_int[j], cs, r, 0, order, 1);
    if (rc) return rc;
    intval_arr[j] = r[0];
    intvalhi_arr[j] = r[1];
    if (order >= 1) {
      std::memcpy(uf_intgrad[j], dv_grad[0], sizeof(double) * dv_n);
      if (uf_intgradhi) std::memcpy(uf_intgradhi[j], dv_grad[1], sizeof(double) * dv_n);
      uf_intconst[j] = dv_resconst;
    }
  }
  double r[2] = {0.0, 0.0};
  int rc = eval_expr(uf_fn, cs, r, 0, order, 1);
  if (rc) return rc;
  *out_flo = r[0];
  *out_fhi = r[1];
  return 0;
}

int uf_ieval(double* out_flo, double* out_fhi, int n, const double* xlo, const double* xhi,
             int order, double* glo, double* ghi) {
  // Upper bounds exist only for a function defined with iv set.
  if (!uf_xhi) return 29;
  if (order > 1) return 24;
  // A gradient needs stacks that were set up for intervals as well as for the order.
  if (order > 0 && (dv_order < order || !dv_interval)) return 24;
  for (int k = 0; k < n && k < uf_nargs; k++) {
    uf_x[k] = xlo[k];
    uf_xhi[k] = xhi[k];
  }
  uf_intvalhi = intvalhi_arr;
  *out_flo = *out_fhi = 0.0;
  if (order >= 1)
    for (int k = 0; k < n; k++) glo[k] = ghi[k] = 0.0;
  int cs = 0;
  if (uf_state == 2) uf_links.ep_next(1, &cs);
  // One loop serves all three states: state 0 leaves after one pass, state 2 when the iterator
  // runs out, and state 1 at the last case.
  for (int next = 0;; next++) {
    if (uf_state == 0) {
      if (next > 0) break;
      cs = 0;
    } else if (uf_state == 2) {
      if (!uf_links.ep_next(0, &cs)) break;
    } else {
      if (next >= dm_noc) break;
      cs = next;
    }
    double lo = 0.0, hi = 0.0;
    int rc = uf_iunit(cs, &lo, &hi, order);
    if (rc) return rc;
    *out_flo += lo;
    *out_fhi += hi;
    if (order >= 1)
      for (int k = 0; k < n; k++) {
        // Both ends are added here because the next case overwrites the stack entries.
        glo[k] += dv_grad[0][k];
        ghi[k] += dv_grad[1][k];
      }
  }
  return 0;
}

void uf_report() {
  if (uf_state == 0) return;
  msg_print("Function evaluation: ");
  if (uf_nlevel == 0) {
    msg_print("sum over %d data matrix cases.\n", dm_noc);
    return;
  }
  msg_print("according to %d level(s) in data matrix.\n", uf_nlevel);
  int units = 0;
  double prev = 0.0;
  for (int cs = 0; cs < dm_noc; cs++) {
    double v = uf_links.getval(uf_levelvar[0], cs);
    // Counts runs of equal neighbouring values, in line with uf_unit: level values 1, 1, 2, 1 make
    // three units.
    if (cs == 0 || v != prev) units++;
    prev = v;
  }
  msg_print("Number of level 1 units: %d\n", units);
}

int uf_partab(int n, const double* x, int bounds, const double* lower, const double* upper,
              int nostart) {
  // The name column is at least 10 wide and grows with the longest argument name, keeping the
  // numbers aligned.
  int w = uf_namew > 10 ? uf_namew : 10;
  msg_print("Idx  Parameter ");
  if (!nostart) msg_print("%*s Starting value", w - 9, "");
  if (bounds) msg_print("      Lower bound     Upper bound");
  msg_print("\n");
  bool bad = false;
  const double eps = mach_eps;
  for (int k = 1; k <= n && k <= uf_nargs; k++) {
    // x and the bounds are in alphabetical order, so the name has to be fetched through
    // uf_argsort.
    const char* name = argname_arr[uf_argsort[k - 1]];
    int len = static_cast<int>(std::strlen(name));
    msg_print("%3d  %s  %*s", k, name, w - len, "");
    if (!nostart) msg_print("%15.8e ", x[k]);
    if (bounds) {
      msg_print("%15.8e %15.8e ", lower[k], upper[k]);
      if (!nostart) {
        // Starting values may miss a bound by mach_eps. An error is only noted here, so the whole
        // table is printed before the function fails.
        if (x[k] + eps < lower[k] || x[k] - eps > upper[k]) bad = true;
      } else if (!(upper[k] + eps > lower[k])) {
        bad = true;
      }
    }
    msg_print("\n");
  }
  msg_print("\n");
  if (bad) {
    msg_print("Error in bounding box.\n");
    return -1;
  }
  return 0;
}

int uf_resid(int n, const double* x) {
  if (!par.pres || !par.pres_fp) return 0;
  // x counts from 1 here, unlike in uf_eval, so it is shifted into the 0-based uf_x.
  for (int k = 0; k < n && k < uf_nargs; k++) uf_x[k] = x[k + 1];
  std::FILE* f = par.pres_fp;
  const char* fmt = par.fmtstr.c_str();
  auto line = [&](int cs) {
    std::fprintf(f, "%6d ", cs + 1);
    double v = 0.0;
    // A failing case gets the word "error" in its line and the remaining cases are still written.
    if (uf_evalcase(cs, &v, 0, 0) != 0) {
      std::fprintf(f, "error\n");
      return;
    }
    std::fprintf(f, fmt, v);
    for (int k = 0; k < par.v_n; k++) std::fprintf(f, fmt, dm_getval(par.v[k], cs));
    std::fprintf(f, "\n");
  };
  if (uf_state == 2) {
    // A function of episode terms has its values only while its episode
    // is the current one: one line per delivered (sub-)episode.
    int cs = 0;
    uf_links.ep_next(1, &cs);
    while (uf_links.ep_next(0, &cs)) line(cs);
  } else {
    for (int cs = 0; cs < dm_noc; cs++) line(cs);
  }
  // The stream is checked once, after all lines, so the closing message appears only when that
  // check passes.
  if (par_filecheck(f) != 0) return -1;
  msg_print("Residuals written to: %s\n", par.pres_name);
  return 0;
}
