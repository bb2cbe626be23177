// Command parameters: the parameter block, the parser with its test chains
// per first letter, the right-hand sides and the end-of-command reset.
#include "core/params.h"
#include "core/items.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/pformat.h"
#include "core/scan.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/vartab.h"
#include "expr/compile.h"
#include "expr/compile.h"
#include "expr/distfn.h"
#include "expr/random.h"
#include "expr/ufunc.h"
#include "matrix/mxtab.h"
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

// Turns the text of one command into the global block par. par_parse clears par, walks through the
// items in parentheses and hands each to item_parse, which picks a chain of tests by first letter;
// the matching test stores its value and moves the position on. read_rhs then reads what follows
// "=", and the print formats and name widths are built last, from the finished values.
// Expressions, variable names and matrices are reached through par_hooks. Each command overwrites
// what the one before it left in par.
ParamBlock par;
// Items such as mxit= and tolbw= write to min_settings and par_keep, but par_parse assigns fresh
// defaults only to the scalars of par. A value set here therefore carries over to later commands.
MinSettings min_settings;
ParamKeep par_keep;

// ---------------------------------------------------------------- hooks

namespace {
// Hands out the compiler's own arrays, not copies. The outputs are set even when the result is
// negative, so a caller must test the result before it uses them.
int hk_compile(const char* text, int iv, int* n, const int** code, const double** value,
               const int** index) {
  int r = ex_compile(text, iv);
  *n = ex_ncode;
  *code = ex_code;
  *value = ex_value;
  *index = ex_index;
  return r;
}
int hk_eval(int cs, int n, const int* code, const double* value, int* index, double* out) {
  return ex_eval(cs, n, code, value, index, out, 0, 0, 0, 0, 0);
}
const char* hk_vlparse(const char* text, int* count, int msg, int* ngroup,
                       const std::int16_t** entries) {
  // The parse comes first and vl_buf is read afterwards, so the caller gets the buffer as this
  // call left it.
  const char* e = vl_parse(text, count, msg, ngroup);
  *entries = vl_buf;
  return e;
}
void hk_vlfree() { vl_alloc(0); }
// vt_find is given a buffer of 16 characters and a NUL, which is dropped here; item_var passes no
// longer names.
int hk_varfind(const char* name) {
  char buf[17];
  return vt_find(name, buf);
}
// A function rather than a stored number, so that the hook gives the count at the time of the
// call.
int hk_ncases() { return dm_noc; }
int hk_wgtvar() { return cwt_var; }
}  // namespace

// Returns a fresh table by value, so a caller that has replaced single hooks can put the whole set
// back.
ParamHooks par_hooks_default() {
  ParamHooks h;
  h.compile = hk_compile;
  h.eval = hk_eval;
  h.ufdefine = uf_define;
  h.vlparse = hk_vlparse;
  h.vlfree = hk_vlfree;
  h.namewidth = vl_namewidth;
  h.varkind = vt_varkind;
  h.varname = vt_varname;
  h.varfind = hk_varfind;
  h.mxfind = mx_find;
  h.mxcheck = mx_checkname;
  h.getval = dm_getval;
  h.ncases = hk_ncases;
  h.wgtvar = hk_wgtvar;
  h.tdist = cdtf;
  h.rnfree = rn_mvnfree;
  h.cerror = ex_cerror;
  return h;
}

// Filled during start-up; the initialisers of globals in other source files must not rely on it,
// as the order between source files is not fixed.
ParamHooks par_hooks = par_hooks_default();

// ---------------------------------------------------------------- storage

template <class T>
static int booked_alloc(BookedVec<T>& v, int n) {
  // The old contents go first, so they are lost even if the new size cannot be had. It also makes
  // resize start from an empty vector, which leaves all n elements zero and not just the added
  // ones.
  v.release();
  if (n <= 0) return 0;
  // The failure is reported here already; a caller that gets -1 must not print a second message.
  if (!v.resize(static_cast<std::size_t>(n))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  return 0;
}

int par_text_alloc(int n) {
  // The length is zeroed before the storage changes, so it never counts characters that are gone.
  par.par_text_len = 0;
  // dgrp_n and xe_n count bracket groups whose text item_groups keeps in par_text; they mean
  // nothing once that text is released.
  if (n <= 0) {
    par.dgrp_n = 0;
    par.xe_n = 0;
  }
  return booked_alloc(par.par_text, n);
}
int par_str_alloc(int n) { return booked_alloc(par.par_str[PS_STR], n); }
int par_rc_alloc(int n) {
  par.rc_len = 0;
  return booked_alloc(par.par_str[PS_RC], n);
}
// As with the list allocators below, the count stays 0 after a successful allocation. Whoever
// fills the array sets it, which read_rhs does only when every number has been read.
int par_rhslist_alloc(int n) {
  par.rhs_list_n = 0;
  return booked_alloc(par.rhs_list, n);
}
int par_v_alloc(int n) {
  par.v_n = 0;
  return booked_alloc(par.v, n);
}
int par_vlag_alloc(int n) {
  par.v_lagn = 0;
  return booked_alloc(par.v_lag, n);
}
int par_grp_alloc(int n) {
  par.grp_n = 0;
  return booked_alloc(par.grp, n);
}
int par_mpgradv_alloc(int n) {
  par.mpgrad_vn = 0;
  return booked_alloc(par.mpgrad_v, n);
}
int par_mpresv_alloc(int n) {
  par.mpres_vn = 0;
  return booked_alloc(par.mpres_v, n);
}

// Unlike booked_alloc this prints nothing: it returns -2, item_sel turns that into IT_NOMEM, and
// report writes the message. The three code arrays and the text exist together or not at all.
int par_sel_alloc(int n, const char* text) {
  par.sel = 0;
  par.sel_n = 0;
  par.sel_code.release();
  par.sel_val.release();
  par.sel_idx.release();
  par.par_str[PS_SEL].release();
  if (n <= 0) return 0;
  // A null text is stored as an empty string, so with n above 0 the stored text has its closing
  // NUL in either case.
  std::size_t len = text ? std::strlen(text) : 0;
  if (!par.sel_code.resize(n) || !par.sel_val.resize(n) || !par.sel_idx.resize(n) ||
      !par.par_str[PS_SEL].resize(len + 1)) {
    par.sel_code.release();
    par.sel_val.release();
    par.sel_idx.release();
    par.par_str[PS_SEL].release();
    return -2;
  }
  if (len) std::memcpy(par.par_str[PS_SEL].data(), text, len);
  par.par_str[PS_SEL][len] = '\0';
  return 0;
}

// The argument is ignored, because this only releases; item_fn allocates each text when it meets
// one.
int par_fn_alloc(int) {
  for (int i = 0; i < PAR_MAXFN; i++) {
    par.par_str[i].release();
    par.fn_len[i] = 0;
  }
  par.fn_n = 0;
  return 0;
}

// Copies len characters of s into a booked NUL-terminated text.
static bool store_text(BookedVec<char>& dst, const char* s, std::size_t len) {
  // The old text is released before the copy, so s must not point into dst. A failure leaves dst
  // empty.
  dst.release();
  if (!dst.resize(len + 1)) return false;
  if (len) std::memcpy(dst.data(), s, len);
  dst[len] = '\0';
  return true;
}

// ---------------------------------------------------------------- reset

void par_reset() {
  // Releases storage, closes files and zeroes the counts tied to that storage. Other scalars keep
  // their values until par_parse assigns a fresh ParamScalars.
  par_closefiles();
  par_fn_alloc(0);
  par_sel_alloc(0, nullptr);
  par_text_alloc(0);
  par_str_alloc(0);
  par_rhslist_alloc(0);
  par_rc_alloc(0);
  par_v_alloc(0);
  par_vlag_alloc(0);
  par_grp_alloc(0);
  par_mpgradv_alloc(0);
  par_mpresv_alloc(0);
  par.v_namew = par.grp_namew = par.mpgrad_v_namew = par.mpres_v_namew = 0;
  par_t_alloc(0);
  par_xp_free();
  par_box_free();
  par_cn_free();
  par_ps_alloc(-1, 0);
  par_hooks.ufdefine(nullptr, 0, nullptr, 0);
  par_hooks.vlfree();
  par_hooks.rnfree();
  par_mod_free();
  // One format set for each of fmt0=, fmt1= and fmt2=.
  for (int k = 0; k < 3; k++) par_fmtk_free(k, 0);
}

// par_parse calls par_reset and not this function, so parsing a command does not release the
// scratch arrays.
int cmd_reset() {
  par_reset();
  wk_freeall();
  return 0;
}

void par_itemerr(const char* item) {
  // Counts to the end of the command and not of the item, because item points into the command
  // text. Twenty characters print in full; with 21 or more the first 20 are followed by " ...".
  std::size_t len = std::strlen(item);
  msg_print("Error: %.20s%s\n", item, len > 20 ? " ..." : "");
}

// The item from p to end, reported as par_itemerr does.
static void itemerr_cut(const char* p, const char* end) {
  int len = static_cast<int>(end - p);
  // The item is not NUL-terminated at end, so the precision has to stop the output: 12 characters
  // print as 12, and 30 print as 20 with " ..." after them.
  msg_print("Error: %.*s%s\n", len < 20 ? len : 20, p, len > 20 ? " ..." : "");
}

// ---------------------------------------------------------------- item tests

namespace {

// Results of one item: accepted, failed (item and "Syntax error."), failed
// and fully reported, failed for want of memory.
enum { IT_OK = 1, IT_SYNTAX = -1, IT_DONE = -2, IT_NOMEM = -3 };

// A test that fails leaves p where it was, so the next form in the chain starts again at the same
// place. iv and dv may hold numbers from a form that matched only in part; they count only after
// sc has returned true.
struct Ctx {
  const char* p;     // start of the item
  const char* next;  // after the matched form
  long long iv[4];
  double dv[4];
};

// A scan form: literal characters must match, "%d" reads an integer (32
// bits) and moves past it as skip_int does, "%f" a number as "%lf" reads
// it, moving past it as skip_num does.
bool sc(Ctx& c, const char* fmt) {
  // Numbers are stored in the order of the form, integers and reals counted apart: "rx=%f(%f)%f"
  // on rx=0(0.5)10 gives dv 0, 0.5 and 10. A form may hold at most four of each kind, the size of
  // the arrays.
  const char* q = c.p;
  int ni = 0, nd = 0;
  for (const char* f = fmt; *f; f++) {
    if (*f == '%') {
      f++;
      if (*f == 'd') {
        if (!par_readint(q, &c.iv[ni++], nullptr)) return false;
        q = skip_int(q);
      } else {
        if (!par_readnum(q, &c.dv[nd++], nullptr)) return false;
        q = skip_num(q);
      }
    } else {
      if (*q != *f) return false;
      q++;
    }
  }
  // What follows the form is not looked at; par_parse demands the ',' or ')'. Hence a form with
  // two numbers must be tried before its short one, or the second number would be left over as an
  // item.
  c.next = q;
  return true;
}

// sc reads "%d" as a 32-bit integer, so the cast loses nothing; range tests use the wide value in
// iv.
int I(Ctx& c, int k) { return static_cast<int>(c.iv[k]); }

// Matches the start of the item only, so a longer key must be tested before a shorter one that
// begins it. Sets next and leaves p alone.
bool pre(Ctx& c, const char* key) {
  std::size_t n = std::strlen(key);
  if (std::strncmp(c.p, key, n) != 0) return false;
  c.next = c.p + n;
  return true;
}

// A flag word followed by ',' or ')'.
bool flagword(Ctx& c, const char* key) {
  std::size_t n = std::strlen(key);
  if (std::strncmp(c.p, key, n) != 0) return false;
  // Without this test a longer word that merely begins with the key would pass as the flag.
  if (c.p[n] != ',' && c.p[n] != ')') return false;
  c.next = c.p + n;
  return true;
}

int ok(Ctx& c) {
  c.p = c.next;
  return IT_OK;
}

// Result of an item parser at position e with code out.
int took(Ctx& c, const char* e, int out) {
  // Callers start out at -1, so a parser that leaves it unset counts as failed.
  if (out != 0) return IT_SYNTAX;
  c.p = e;
  return IT_OK;
}

// A variable named by the value: the slot, or the report of the item.
int item_var(Ctx& c, int* target, bool g) {
  // Prints its own message and returns IT_DONE, which keeps report silent. A name of more than 16
  // characters is not looked up and is reported as undefined.
  const char* s = c.next;
  const char* e = skip_item0(s);
  std::size_t len = static_cast<std::size_t>(e - s);
  int slot = -1;
  if (len >= 1 && len <= 16) {
    char name[17];
    std::memcpy(name, s, len);
    name[len] = '\0';
    slot = par_hooks.varfind(name);
  }
  if (slot < 0) {
    // Quotes from the start of the item, key included, up to the end of the name. This message
    // begins with "Error" and so sets run_error, which "Undefined variable." alone would not do.
    itemerr_cut(c.p, e);
    if (g)
      err_report(ERR_UNDEF_VAR, 1);
    else
      msg_print("Undefined variable.\n");
    return IT_DONE;
  }
  *target = slot;
  c.p = e;
  return IT_OK;
}

// vsel=, sm=[...], dgrp=, xe= and a text right-hand side share this one buffer, so a later one
// replaces the text of an earlier one.
int item_par_text(Ctx& c, const char* s, const char* e) {
  par.par_text_len = 0;
  if (!store_text(par.par_text, s, static_cast<std::size_t>(e - s))) return IT_NOMEM;
  par.par_text_len = static_cast<int>(e - s);
  c.p = e;
  return IT_OK;
}

int item_fn(Ctx& c) {
  const char* s = c.next;
  const char* e = skip_expr(s);
  // Further texts are passed over without being stored, and the item still counts as accepted.
  // fn_n goes up only after the text is stored, so a failed allocation adds no entry.
  if (par.fn_n < PAR_MAXFN) {
    int i = par.fn_n;
    if (!store_text(par.par_str[i], s, static_cast<std::size_t>(e - s))) return IT_NOMEM;
    par.fn_len[i] = static_cast<int>(e - s);
    par.fn_n++;
  }
  c.p = e;
  return IT_OK;
}

int item_str(Ctx& c) {
  const char* s = c.next;
  const char* e;
  const char* after;
  // Between quotes the value may contain commas and parentheses: str="a,b" stores a,b. There is no
  // escape, so the next quote ends the text; if there is none, the item fails.
  if (*s == '"') {
    s++;
    e = std::strchr(s, '"');
    if (!e) return IT_SYNTAX;
    after = e + 1;
  } else {
    e = skip_item0(s);
    after = e;
  }
  if (!store_text(par.par_str[PS_STR], s, static_cast<std::size_t>(e - s))) return IT_NOMEM;
  c.p = after;
  return IT_OK;
}

int item_sel(Ctx& c) {
  const char* s = c.next;
  const char* e = skip_expr(s);
  // The compiler takes a NUL-terminated text, while the expression is followed by the rest of the
  // command.
  std::string expr(s, static_cast<std::size_t>(e - s));
  int n = 0;
  const int* code = nullptr;
  const double* value = nullptr;
  const int* index = nullptr;
  int r = par_hooks.compile(expr.c_str(), 0, &n, &code, &value, &index);
  // A result without any instruction counts as an error too. IT_SYNTAX makes report add the quoted
  // item after this message.
  if (r < 0 || n <= 0) {
    msg_print("Syntax error (%d) in sel expression.\n", r);
    return IT_SYNTAX;
  }
  // The code is copied into par because the pointers from the hook lead to the compiler's shared
  // arrays, which an expression on the right-hand side of the same command goes through as well.
  if (par_sel_alloc(n, expr.c_str()) != 0) return IT_NOMEM;
  for (int i = 0; i < n; i++) {
    par.sel_code[i] = code[i];
    par.sel_val[i] = value[i];
    par.sel_idx[i] = index[i];
  }
  // Set last, so that sel is 1 only when code, values, indices and text are complete.
  par.sel = 1;
  par.sel_n = n;
  c.p = e;
  return IT_OK;
}

// One or more bracket groups [...] separated by ','; the count, the text
// from the first '[' in par_text.
int item_groups(Ctx& c, int* count) {
  const char* s = c.next;
  const char* q = s;
  int n = 0;
  for (;;) {
    if (*q != '[' || !group_closed(q)) return IT_SYNTAX;
    q = skip_group(q);
    n++;
    // A comma continues the list only if another '[' follows. For [1,2],[3],k=1 the count is 2,
    // the text is "[1,2],[3]", and the comma before k is left for par_parse.
    if (q[0] == ',' && q[1] == '[') {
      q++;
      continue;
    }
    break;
  }
  int r = item_par_text(c, s, q);
  // The caller's count changes only once the text is stored.
  if (r == IT_OK) *count = n;
  return r;
}

// rc=: groups number[int,int,...] separated by ','.
int item_rc(Ctx& c) {
  // This pass only checks the form; the numbers are dropped and the text itself is kept in
  // par_str[PS_RC].
  const char* s = c.next;
  const char* q = s;
  for (;;) {
    double x;
    if (!par_readnum(q, &x, nullptr)) return IT_SYNTAX;
    q = skip_num(q);
    if (*q != '[') return IT_SYNTAX;
    q++;
    for (;;) {
      long long v;
      if (!par_readint(q, &v, nullptr)) return IT_SYNTAX;
      q = skip_int(q);
      if (*q == ',') {
        q++;
        continue;
      }
      if (*q != ']') return IT_SYNTAX;
      q++;
      break;
    }
    double y;
    // Looks past the comma without moving: in 1.5[2,3],4[5],r=1 the 4 opens a second group, while
    // r is no number and ends the list with q still on its comma. The number is read again at the
    // top of the loop.
    if (*q == ',' && par_readnum(q + 1, &y, nullptr)) {
      q++;
      continue;
    }
    break;
  }
  if (!store_text(par.par_str[PS_RC], s, static_cast<std::size_t>(q - s))) return IT_NOMEM;
  par.rc_len = static_cast<int>(q - s);
  c.p = q;
  return IT_OK;
}

// pmval=: up to 10 numbers.
int item_pmval(Ctx& c) {
  const char* q = c.next;
  int n = 0;
  for (;;) {
    double x;
    if (!par_readnum(q, &x, nullptr)) {
      if (n == 0) return IT_SYNTAX;
      // The comma just passed belongs to the next item, so q goes back onto it: pmval=1,2,k=3
      // stores two values and leaves ",k=3".
      q--;
      break;
    }
    par.pmval[n++] = x;
    q = skip_num(q);
    // Stops after the tenth number. An eleventh is then taken as an item of its own and ends in a
    // syntax error, unlike in item_res, which reads on and drops the surplus.
    if (n == 10 || *q != ',') break;
    q++;
  }
  par.pmval_n = n;
  c.p = q;
  return IT_OK;
}

// res=: integers, the first 10 kept.
int item_res(Ctx& c) {
  const char* q = c.next;
  int n = 0;
  for (;;) {
    long long v;
    if (!par_readint(q, &v, nullptr)) {
      if (n == 0) return IT_SYNTAX;
      q--;
      break;
    }
    // The index is tested before the store because n goes on counting past the array: 12 integers
    // fill res[0] to res[9], and res_n becomes 10.
    if (n < 10) par.res[n] = static_cast<int>(v);
    n++;
    q = skip_int(q);
    if (*q != ',') break;
    q++;
  }
  par.res_n = n < 10 ? n : 10;
  c.p = q;
  return IT_OK;
}

// A name-valued matrix parameter (icost=, scost=): an existing matrix.
int item_matrix(Ctx& c, int* target) {
  const char* s = c.next;
  const char* e = skip_item0(s);
  std::size_t len = static_cast<std::size_t>(e - s);
  int slot = -1;
  if (len >= 1 && len <= 16) {
    char name[17];
    std::memcpy(name, s, len);
    name[len] = '\0';
    slot = par_hooks.mxfind(name, 0);
  }
  // The message names the cause; IT_SYNTAX then lets report quote the item as well.
  if (slot < 0) {
    msg_print("Error: undefined matrix name.\n");
    return IT_SYNTAX;
  }
  *target = slot;
  c.p = e;
  return IT_OK;
}

int item_mdef(Ctx& c) {
  const char* s = c.next;
  const char* e = skip_item0(s);
  std::size_t len = static_cast<std::size_t>(e - s);
  if (len < 1 || len > 16) return IT_SYNTAX;
  char name[17];
  std::memcpy(name, s, len);
  name[len] = '\0';
  if (par_hooks.mxcheck(name, 0) != 0) return IT_SYNTAX;
  // The length test above limits this copy to 16 characters and the NUL.
  std::strcpy(par.mdef_name, name);
  par.mdef_set = 1;
  c.p = e;
  return IT_OK;
}

int item_mp(Ctx& c, int length, int* state, char* name) {
  int out = -1;
  // Gets the item from its first letter, not from after the key. That is why length is passed: 5
  // for mpcov, 6 for mpgrad.
  const char* e = par_mp(c.p, length, state, name, &out);
  return took(c, e, out);
}

// Skipped items counted for their commands.
int item_skip(Ctx& c, int* counter) {
  (*counter)++;
  // The content is not checked here, only stepped over and counted.
  c.p = skip_expr(c.next);
  return IT_OK;
}

int item_sepc(Ctx& c) {
  const char* s = c.next;
  // Without this test, p would be moved beyond the end of the command.
  if (*s == '\0') return IT_SYNTAX;
  // The letter t stands for a tab, and any other character stands for itself, even a comma:
  // sepc=,,k=1 takes the first comma as the value and the second as the end of the item.
  par.sepc = *s == 't' ? '\t' : *s;
  c.p = s + 1;
  return IT_OK;
}

int item_file(Ctx& c, int code) {
  int out = -1;
  // The keys of these items are matched without a "=", so par_outfile sees whatever follows the
  // key.
  const char* e = par_outfile(code, c.next, &out);
  return took(c, e, out);
}

// Returns from the function that uses it, so a chain ends there. The call has to name out_, which
// exists only inside the macro.
#define LIST(call)            \
  do {                        \
    int out_ = -1;            \
    const char* e_ = (call);  \
    return took(c, e_, out_); \
  } while (0)

int item_a(Ctx& c) {
  if (sc(c, "a=%f,%f")) { par.a = c.dv[0]; par.a2 = c.dv[1]; par.a_set = 1; return ok(c); }
  if (sc(c, "ab=%f,%f")) { par.ab = c.dv[0]; par.ab2 = c.dv[1]; par.ab_set = 1; return ok(c); }
  // A value out of range is not reported by itself: the test fails, the rest of the chain does not
  // match either, and amue=1 ends as a syntax error. Most range tests in these chains work this
  // way.
  if (sc(c, "amue=%f") && c.dv[0] > 0 && c.dv[0] < 1) { min_settings.amue = c.dv[0]; return ok(c); }
  if (sc(c, "aerr=%f") && c.dv[0] >= 0) { par.aerr = c.dv[0]; par.aerr_set = 1; return ok(c); }
  if (sc(c, "ap=%d")) { par.ap = I(c, 0); return ok(c); }
  if (sc(c, "alg=%d") && c.iv[0] > 0) { par.alg = I(c, 0); return ok(c); }
  // Has to stand before "arcd", which is a prefix of this word and would take it for a file item.
  if (flagword(c, "arcdic")) { par.arcdic = 1; return ok(c); }
  if (pre(c, "arcd")) return item_file(c, 13);
  return IT_SYNTAX;
}

int item_b(Ctx& c) {
  if (pre(c, "box=")) LIST(par_box(c.next, &out_));
  return IT_SYNTAX;
}

int item_c(Ctx& c) {
  if (pre(c, "cn=")) LIST(par_cn(c.next, &out_));
  if (sc(c, "crit=%d") && c.iv[0] >= 1 && c.iv[0] <= 3) { min_settings.crit = I(c, 0); min_settings.crit_set = 1; return ok(c); }
  if (sc(c, "ccov=%d") && c.iv[0] >= 1 && c.iv[0] <= 3) { min_settings.ccov = I(c, 0); return ok(c); }
  // The key includes the comma, but next is put back onto it, because par_parse needs to see it as
  // the end of the item. rrisk and sort do the same.
  if (pre(c, "csf,")) { par.csf = 1; c.next = c.p + 3; return ok(c); }
  if (sc(c, "cfrac=%f") && c.dv[0] >= 0 && c.dv[0] <= 1) { par.cfrac = c.dv[0]; return ok(c); }
  if (pre(c, "con=")) return item_skip(c, &par.con_n);
  if (pre(c, "cen=")) return item_var(c, &par.cen, false);
  if (sc(c, "cg=%d")) { par.cg = I(c, 0); return ok(c); }
  return IT_SYNTAX;
}

int item_d(Ctx& c) {
  if (pre(c, "des=")) return item_var(c, &par.des, false);
  if (pre(c, "drop=")) { par.drop = 1; LIST(par_vlist(c.next, &out_)); }
  if (pre(c, "dm=")) LIST(par_idxset(c.next, &out_, 1));
  if (sc(c, "deg=%d") && c.iv[0] >= 0) { par.deg = I(c, 0); return ok(c); }
  if (pre(c, "df")) return item_file(c, 1);
  if (sc(c, "dir=%d")) { par.dir = I(c, 0); return ok(c); }
  if (sc(c, "d=%f")) { par.d = c.dv[0]; return ok(c); }
  if (sc(c, "dscal=%f") && c.dv[0] != 0) { min_settings.dscal = c.dv[0]; min_settings.dscal_set = 1; return ok(c); }
  if (pre(c, "dsv")) {
    int out = -1;
    const char* e = par_fname(c.next, par.dsv, &out);
    // The flag is raised only for a name that was read; the value in dsv counts only together with
    // it.
    if (out == 0) par.dsv_set = 1;
    return took(c, e, out);
  }
  if (sc(c, "dopt=%d") && c.iv[0] >= 0) { par.dopt = I(c, 0); return ok(c); }
  if (pre(c, "dnuq")) return item_file(c, 10);
  if (pre(c, "dspss")) return item_file(c, 11);
  if (pre(c, "dvar")) return item_file(c, 12);
  if (sc(c, "dim=%d")) { par.dim = I(c, 0); return ok(c); }
  if (pre(c, "dgrp=")) return item_groups(c, &par.dgrp_n);
  return IT_SYNTAX;
}

int item_e(Ctx& c) {
  if (sc(c, "eps=%f") && c.dv[0] > 0) { par.eps = c.dv[0]; par.eps_set = 1; return ok(c); }
  if (sc(c, "ev=[%d,%d,%d]") && c.iv[0] >= 1 && c.iv[1] >= 0 && c.iv[2] >= 0) {
    par.ev = I(c, 0); par.ev2 = I(c, 1); par.ev3 = I(c, 2); return ok(c);
  }
  return IT_SYNTAX;
}

int item_f(Ctx& c) {
  // The width is tested as the wide value, before the cast to int.
  if (sc(c, "fmt=%d.%d") && pf_widthok(c.iv[0])) { par.fmtw = I(c, 0); par.fmtp = I(c, 1); par.fmtset = 1; return ok(c); }
  if (sc(c, "fs=%f") && c.dv[0] >= 0) { par.fs = c.dv[0]; par.fs_set = 1; return ok(c); }
  if (sc(c, "fss=%f") && c.dv[0] >= 0) { par.fss = c.dv[0]; par.fss_set = 1; return ok(c); }
  if (pre(c, "fn=")) return item_fn(c);
  if (pre(c, "fmt0=")) LIST(par_fmtk(0, c.next, &out_));
  if (pre(c, "fmt1=")) LIST(par_fmtk(1, c.next, &out_));
  if (pre(c, "fmt2=")) LIST(par_fmtk(2, c.next, &out_));
  return IT_SYNTAX;
}

int item_g(Ctx& c) {
  // true selects the message from the error table; the other variable items pass false and get the
  // short one.
  if (pre(c, "g=")) return item_var(c, &par.g, true);
  if (sc(c, "gd=%f") && c.dv[0] > 0) { par.gd = c.dv[0]; return ok(c); }
  if (sc(c, "gs=%f")) { par.gs = c.dv[0]; par.gs_set = 1; return ok(c); }
  // gt(2)=3 puts 2 into gt_i and 3 into gt. The plain gt=3 below leaves gt_i alone.
  if (sc(c, "gt(%d)=%d") && c.iv[0] >= 1 && c.iv[0] <= 3 && c.iv[1] >= 1 && c.iv[1] <= 4) {
    par.gt_i = I(c, 0); par.gt = I(c, 1); return ok(c);
  }
  if (sc(c, "gt=%d") && c.iv[0] >= 1 && c.iv[0] <= 4) { par.gt = I(c, 0); return ok(c); }
  if (sc(c, "gn=%d,%d") && c.iv[0] >= 0 && c.iv[1] >= 0) { par.gn = I(c, 0); par.gn2 = I(c, 1); return ok(c); }
  if (sc(c, "gn=%d") && c.iv[0] >= 0) { par.gn = I(c, 0); return ok(c); }
  if (sc(c, "gnk=%d") && c.iv[0] >= 1) { par.gnk = I(c, 0); return ok(c); }
  if (pre(c, "gss=")) LIST(par_numlist(c.next, &out_, 2));
  if (pre(c, "grp=")) LIST(par_grp(c.next, &out_));
  return IT_SYNTAX;
}

int item_i(Ctx& c) {
  if (pre(c, "id=")) return item_var(c, &par.id, false);
  if (sc(c, "ic=%f")) { par.ic = c.dv[0]; par.ic_set = 1; return ok(c); }
  // For idf=1,2 the short form would stop after the 1 and leave 2 to be read as an item, so the
  // pair is tried first.
  if (sc(c, "idf=%f,%f")) { par.idf = c.dv[0]; par.idf2 = c.dv[1]; return ok(c); }
  if (sc(c, "iv=%d")) { par.iv = I(c, 0); return ok(c); }
  if (sc(c, "idf=%f")) { par.idf = c.dv[0]; return ok(c); }
  // Passes the position of the '=' or '(' itself, so that par_iffile can tell the two forms apart.
  if (pre(c, "if=") || pre(c, "if(")) LIST(par_iffile(c.p + 2, &out_));
  if (sc(c, "icost=%f,%f") && c.dv[0] >= 0 && c.dv[1] >= 0) { par.icost = c.dv[0]; par.icost2 = c.dv[1]; return ok(c); }
  if (sc(c, "icost=%f") && c.dv[0] >= 0) { par.icost = c.dv[0]; return ok(c); }
  // Reached by any value that the numeric forms refuse, so a negative number is looked up as a
  // matrix name too.
  if (pre(c, "icost=")) return item_matrix(c, &par.icost_mat);
  if (pre(c, "if1")) return item_file(c, 14);
  if (pre(c, "if2")) return item_file(c, 15);
  return IT_SYNTAX;
}

int item_k(Ctx& c) {
  if (sc(c, "k=%d")) { par.k = I(c, 0); return ok(c); }
  if (sc(c, "kgam=%f") && c.dv[0] > 0) { par.kgam = c.dv[0]; par.kgam_set = 1; return ok(c); }
  if (pre(c, "keep=")) { par.keep = 1; LIST(par_vlist(c.next, &out_)); }
  return IT_SYNTAX;
}

int item_l(Ctx& c) {
  if (sc(c, "len=%d")) { par.len = I(c, 0); return ok(c); }
  if (sc(c, "link=%d") && c.iv[0] >= 0) { par.link_par = I(c, 0); return ok(c); }
  if (sc(c, "lt=%d") && c.iv[0] >= 0) { par.lt = I(c, 0); par.lt_set = 1; return ok(c); }
  if (sc(c, "lw=%f") && c.dv[0] >= 0) { par.lw = c.dv[0]; par.lw_set = 1; return ok(c); }
  if (sc(c, "log=%d")) { par.log_par = I(c, 0); return ok(c); }
  if (pre(c, "lsecon")) return item_skip(c, &par.lsecon_n);
  if (pre(c, "lsicon")) return item_skip(c, &par.lsecon_n);
  if (sc(c, "l0=%d")) { par.l0 = I(c, 0); return ok(c); }
  return IT_SYNTAX;
}

int item_m(Ctx& c) {
  if (sc(c, "m=%d")) { par.m = I(c, 0); par.m_set = 1; return ok(c); }
  if (sc(c, "mix=%d")) { par.mix = I(c, 0); return ok(c); }
  if (sc(c, "mr=%f") && c.dv[0] >= 1) { par.mr = c.dv[0]; return ok(c); }
  if (sc(c, "maxcat=%d") && c.iv[0] > 0) { par.maxcat = I(c, 0); par.maxcat_set = 1; return ok(c); }
  if (sc(c, "min=%d") && c.iv[0] >= 0) { par.min_par = I(c, 0); return ok(c); }
  if (sc(c, "max=%d") && c.iv[0] >= 0) { par.max_par = I(c, 0); return ok(c); }
  if (sc(c, "mfmt=%d.%d") && pf_widthok(c.iv[0])) { par.mfmt_w = I(c, 0); par.mfmt_p = I(c, 1); par.mfmt_set = 1; return ok(c); }
  if (sc(c, "mina=%d") && c.iv[0] >= 1 && c.iv[0] <= 8) { min_settings.mina = I(c, 0); return ok(c); }
  if (sc(c, "mxit=%d") && c.iv[0] >= 0) { min_settings.mxit = I(c, 0); min_settings.mxit_set = 1; return ok(c); }
  if (sc(c, "mxcyc=%d") && c.iv[0] >= 0) { par.mxcyc = I(c, 0); return ok(c); }
  if (sc(c, "mxitl=%d") && c.iv[0] >= 0) { min_settings.mxitl = I(c, 0); return ok(c); }
  if (sc(c, "msys=%f")) { par.msys = c.dv[0]; return ok(c); }
  if (pre(c, "mf=")) LIST(par_mf(c.next, &out_));
  if (pre(c, "mpcov")) return item_mp(c, 5, &par.mpcov_set, par.mpcov);
  if (pre(c, "mppar")) return item_mp(c, 5, &par.mppar_set, par.mppar);
  if (pre(c, "mplog")) return item_mp(c, 5, &par.mplog_set, par.mplog);
  if (pre(c, "mpgrad")) return item_mp(c, 6, &par.mpgrad_set, par.mpgrad);
  if (pre(c, "mpres")) return item_mp(c, 5, &par.mpres_set, par.mpres);
  if (pre(c, "mdef=")) return item_mdef(c);
  if (pre(c, "mod=")) LIST(par_mod(c.next, &out_));
  return IT_SYNTAX;
}

int item_n(Ctx& c) {
  if (sc(c, "noc=%d") && c.iv[0] >= 1) { par.noc = I(c, 0); par.noc_set = 1; return ok(c); }
  if (sc(c, "nfmt=%d") && c.iv[0] > 0) { par.nfmt = I(c, 0); par.nfmt_set = 1; return ok(c); }
  if (sc(c, "n=%d") && c.iv[0] >= 1) { par.n = I(c, 0); return ok(c); }
  if (sc(c, "nhp=%d") && c.iv[0] >= 1) { par.nhp = I(c, 0); return ok(c); }
  if (sc(c, "nmp=%d") && c.iv[0] >= 1) { par.nmp = I(c, 0); return ok(c); }
  if (sc(c, "ns=%d") && c.iv[0] >= 0) { par.ns = I(c, 0); return ok(c); }
  if (sc(c, "nc=%d")) { par.nc = I(c, 0); return ok(c); }
  if (sc(c, "nw=%d") && c.iv[0] >= 1) { par.nw = I(c, 0); return ok(c); }
  if (sc(c, "nq=%d") && c.iv[0] >= 1) { par.nq = I(c, 0); return ok(c); }
  if (sc(c, "ni=%d")) {
    // 0 fits an intercept, 1 none; every command reads it so.
    if (c.iv[0] != 0 && c.iv[0] != 1) {
      msg_print("Error: ni= takes 0 or 1.\n");
      // The message is out already, so IT_DONE keeps report from adding a general syntax error.
      return IT_DONE;
    }
    par.ni = I(c, 0);
    return ok(c);
  }
  if (sc(c, "nbox=%d") && c.iv[0] >= 1) { par.nbox = I(c, 0); return ok(c); }
  if (sc(c, "nn=%d,%d")) { par.nn = I(c, 0); par.nn2 = I(c, 1); par.nn_set = 1; return ok(c); }
  if (sc(c, "ndigit=%f") && c.dv[0] >= 1) { par.ndigit = c.dv[0]; par.ndigit_set = 1; return ok(c); }
  return IT_SYNTAX;
}

int item_o(Ctx& c) {
  if (sc(c, "opt=%d") && c.iv[0] >= 1) { par.opt = I(c, 0); return ok(c); }
  if (pre(c, "org=")) return item_var(c, &par.org, false);
  return IT_SYNTAX;
}

int item_p(Ctx& c) {
  if (pre(c, "ps=")) LIST(par_ps(c.next, &out_));
  if (sc(c, "prn=%d") && c.iv[0] >= 0) { par.prn = I(c, 0); return ok(c); }
  if (sc(c, "ptyp=%d") && c.iv[0] >= 1) { par.ptyp = I(c, 0); return ok(c); }
  // pos= writes the same fields as ab= and xy=; if a command has more than one of them, the last
  // counts.
  if (sc(c, "pos=%f,%f")) { par.ab = c.dv[0]; par.ab2 = c.dv[1]; par.ab_set = 1; return ok(c); }
  if (sc(c, "pl=%d") && c.iv[0] >= 0) { par.pl = I(c, 0); return ok(c); }
  if (pre(c, "prate")) {
    par.prate_n++;
    const char* q = c.next;
    // An optional group in parentheses comes between the key and the expression and is stepped
    // over first.
    if (*q == '(') q = skip_group(q);
    c.p = skip_expr(q);
    return IT_OK;
  }
  if (pre(c, "prot")) return item_file(c, 5);
  if (pre(c, "ppar")) return item_file(c, 4);
  if (pre(c, "pcov")) return item_file(c, 2);
  if (pre(c, "pres")) return item_file(c, 3);
  if (pre(c, "pfn")) return item_file(c, 7);
  if (sc(c, "pfmt=%d.%d") && pf_widthok(c.iv[0])) { par.pfmt_w = I(c, 0); par.pfmt_p = I(c, 1); par.pfmt_set = 1; return ok(c); }
  if (sc(c, "pmin=%d") && c.iv[0] >= 1) { par.pmin = I(c, 0); return ok(c); }
  if (pre(c, "pmval=")) return item_pmval(c);
  // Stands before "ptab", which would match the start of ptab1 and leave the 1 to par_outfile.
  if (pre(c, "ptab1")) return item_file(c, 9);
  if (pre(c, "ptab")) return item_file(c, 8);
  if (sc(c, "pxlen=%f") && c.dv[0] > 0) { par.pxlen = c.dv[0]; return ok(c); }
  if (sc(c, "pylen=%f") && c.dv[0] > 0) { par.pylen = c.dv[0]; return ok(c); }
  if (pre(c, "pcf")) return item_file(c, 6);
  if (sc(c, "perm=%d")) { par.perm = I(c, 0); return ok(c); }
  return IT_SYNTAX;
}

int item_q(Ctx& c) {
  if (pre(c, "qo=")) {
    int out = -1;
    const char* e = par_numlist(c.next, &out, 3);
    if (out == 0) par.qo = 1;
    return took(c, e, out);
  }
  if (pre(c, "qt=")) {
    int out = -1;
    const char* e = par_numlist(c.next, &out, 1);
    if (out == 0) par.qt = 1;
    return took(c, e, out);
  }
  return IT_SYNTAX;
}

// Converting a double beyond the range of float is undefined, so 1e39 must be refused before the
// cast. A NaN fails the comparison and is refused too.
bool in_float(double x) { return std::fabs(x) <= FLT_MAX; }

int item_r(Ctx& c) {
  if (sc(c, "r=%d")) { par.r = I(c, 0); return ok(c); }
  if (sc(c, "rd=%f,%f")) { par.rd = c.dv[0]; par.rd2 = c.dv[1]; return ok(c); }
  if (sc(c, "rd=%f")) { par.rd = c.dv[0]; return ok(c); }
  if (sc(c, "rt=%d") && c.iv[0] >= 0) { par.rt = I(c, 0); return ok(c); }
  // A descending pair is no match: rr=7,2 falls to the short form, which takes the 7, and the
  // left-over 2 then fails as an item.
  if (sc(c, "rr=%d,%d") && c.iv[0] >= 1 && c.iv[1] >= c.iv[0]) { par.rr = I(c, 0); par.rr2 = I(c, 1); return ok(c); }
  // A single number is a range of one: rr=5 sets both ends to 5.
  if (sc(c, "rr=%d") && c.iv[0] >= 1) { par.rr = par.rr2 = I(c, 0); return ok(c); }
  if (sc(c, "rx=%f(%f)%f") && c.dv[0] < c.dv[2] && c.dv[1] > 0 && in_float(c.dv[0]) &&
      in_float(c.dv[1]) && in_float(c.dv[2])) {
    par.rx = static_cast<float>(c.dv[0]);
    par.rx_step = static_cast<float>(c.dv[1]);
    par.rx_end = static_cast<float>(c.dv[2]);
    par.rx_set = 1;
    return ok(c);
  }
  if (pre(c, "rc=")) return item_rc(c);
  if (pre(c, "res=")) return item_res(c);
  if (pre(c, "rrisk,")) { par.rrisk = 1; c.next = c.p + 5; return ok(c); }
  if (sc(c, "rerr=%f") && c.dv[0] >= 0) { par.rerr = c.dv[0]; par.rerr_set = 1; return ok(c); }
  return IT_SYNTAX;
}

int item_s(Ctx& c) {
  if (pre(c, "sm=[")) {
    // Back onto the bracket, where group_closed and skip_group start. The text is stored without
    // its brackets, so sm=[1,2] keeps "1,2"; p is then moved from the ']' to behind it. This has
    // to come before the plain "sm=".
    const char* b = c.next - 1;
    if (!group_closed(b)) return IT_SYNTAX;
    const char* e = skip_group(b);
    int r = item_par_text(c, b + 1, e - 1);
    if (r == IT_OK) c.p = e;
    return r;
  }
  if (pre(c, "str=")) return item_str(c);
  if (sc(c, "sc=%f")) { par.sc = c.dv[0]; par.sc_set = 1; return ok(c); }
  if (pre(c, "s=") && std::isdigit(static_cast<unsigned char>(
                           c.next[c.next[0] == '-' || c.next[0] == '+' ? 1 : 0]))) {
    // A file offset: 64 bits.
    char* e = nullptr;
    // strtoll sets errno only on failure, so an old value must be cleared for the overflow test. A
    // number too large for 64 bits matches no later form and ends as a syntax error.
    errno = 0;
    long long v = std::strtoll(c.next, &e, 10);
    if (errno == 0 && e == skip_int(c.next)) {
      par.s = v;
      c.p = e;
      return IT_OK;
    }
  }
  if (sc(c, "sn=%d,%d") && c.iv[0] >= 0 && c.iv[1] >= 0) { par.sn = I(c, 0); par.sn2 = I(c, 1); return ok(c); }
  if (sc(c, "sn=%d") && c.iv[0] >= 0) { par.sn = I(c, 0); return ok(c); }
  if (pre(c, "sm=")) LIST(par_idxset(c.next, &out_, 2));
  if (pre(c, "sort=")) LIST(par_grp(c.next, &out_));
  if (pre(c, "sort,")) { par.sort_set = 1; c.next = c.p + 4; return ok(c); }
  if (sc(c, "sig=%f")) { par.sig = c.dv[0]; return ok(c); }
  if (sc(c, "scost=%d") && c.iv[0] >= 0) { par.scost = I(c, 0); return ok(c); }
  if (pre(c, "scost=")) return item_matrix(c, &par.scost_mat);
  if (sc(c, "seed=%d")) { par.seed = I(c, 0); return ok(c); }
  if (pre(c, "sel=")) return item_sel(c);
  if (sc(c, "smin=%f") && c.dv[0] >= 0) { min_settings.smin = c.dv[0]; return ok(c); }
  if (sc(c, "slen=%f") && c.dv[0] > 0) { min_settings.slen = c.dv[0]; return ok(c); }
  if (sc(c, "sred=%f") && c.dv[0] > 0 && c.dv[0] < 1) { min_settings.sred = c.dv[0]; return ok(c); }
  if (sc(c, "sst=%d") && (c.iv[0] == 0 || c.iv[0] == 1)) { min_settings.sst = I(c, 0); return ok(c); }
  if (pre(c, "sk=")) LIST(par_idxset(c.next, &out_, 4));
  // Before the general form, which would take the n as the separator and leave "one" behind.
  if (flagword(c, "sepc=none")) { par.sepc = '\0'; return ok(c); }
  if (pre(c, "sepc=")) return item_sepc(c);
  if (flagword(c, "screen")) { par.screen = 1; return ok(c); }
  if (pre(c, "scale=")) return item_var(c, &par.scale, false);
  return IT_SYNTAX;
}

int item_t(Ctx& c) {
  if (pre(c, "t=")) LIST(par_numlist(c.next, &out_, 1));
  if (pre(c, "tp=")) LIST(par_numlist(c.next, &out_, 1));
  if (pre(c, "tst=")) LIST(par_idxset(c.next, &out_, 3));
  if (pre(c, "ts=")) return item_var(c, &par.ts, false);
  if (pre(c, "tf=")) return item_var(c, &par.tf, false);
  if (sc(c, "tl=%f") && c.dv[0] >= 0) { par.tl = c.dv[0]; return ok(c); }
  if (sc(c, "tfmt=%d.%d") && pf_widthok(c.iv[0])) { par.tfmt_w = I(c, 0); par.tfmt_p = I(c, 1); par.tfmt_set = 1; return ok(c); }
  // Each form ends in "=%f", so tols= cannot be mistaken for tolsg=. Four of the targets lie in
  // par_keep and the others in min_settings; zero and negative values are refused for all.
  struct { const char* f; double* t; } tols[] = {
      {"tolg=%f", &min_settings.tolg},   {"tolf=%f", &min_settings.tolf},
      {"tolp=%f", &min_settings.tolp},   {"tolv=%f", &min_settings.tolv},
      {"tols=%f", &min_settings.tols},   {"tolsg=%f", &min_settings.tolsg},
      {"tolsp=%f", &min_settings.tolsp}, {"tolbw=%f", &par_keep.tolbw},
      {"tolfd=%f", &par_keep.tolfd},     {"tolfe=%f", &par_keep.tolfe},
      {"tolbc=%f", &par_keep.tolbc}};
  for (auto& t : tols)
    if (sc(c, t.f) && c.dv[0] > 0) { *t.t = c.dv[0]; return ok(c); }
  if (flagword(c, "transp")) { par.transp = 1; return ok(c); }
  if (pre(c, "trunc=")) return item_var(c, &par.trunc_par, false);
  return IT_SYNTAX;
}

int item_v(Ctx& c) {
  if (pre(c, "v=")) LIST(par_vlist(c.next, &out_));
  // Starts at p, so the stored text includes the key: vsel=x1 is kept as "vsel=x1".
  if (pre(c, "vsel=")) return item_par_text(c, c.p, skip_expr(c.next));
  return IT_SYNTAX;
}

int item_w(Ctx& c) {
  if (pre(c, "w=")) return item_var(c, &par.w, false);
  return IT_SYNTAX;
}

int item_x(Ctx& c) {
  if (sc(c, "xy=%f,%f")) { par.ab = c.dv[0]; par.ab2 = c.dv[1]; par.ab_set = 1; return ok(c); }
  if (pre(c, "x=")) LIST(par_numlist(c.next, &out_, 0));
  if (pre(c, "xa(") || pre(c, "xb(") || pre(c, "xc(") || pre(c, "xd(")) {
    // One counter serves all four keys; the definitions themselves are only stepped over.
    par.xa_n++;
    c.p = skip_defitem(c.p);
    return IT_OK;
  }
  if (pre(c, "xp=")) LIST(par_xp(c.next, &out_));
  if (pre(c, "xe=")) return item_groups(c, &par.xe_n);
  return IT_SYNTAX;
}

int item_y(Ctx& c) {
  if (pre(c, "yw=")) return item_var(c, &par.yw, false);
  if (pre(c, "yl=")) return item_var(c, &par.yl, false);
  if (pre(c, "yh=")) return item_var(c, &par.yh, false);
  return IT_SYNTAX;
}

#undef LIST

int item_parse(Ctx& c) {
  // The end of the text also lands in the default case, so a command that breaks off after "(" or
  // a comma gives a syntax error.
  switch (*c.p) {
    case 'a': return item_a(c);
    case 'b': return item_b(c);
    case 'c': return item_c(c);
    case 'd': return item_d(c);
    case 'e': return item_e(c);
    case 'f': return item_f(c);
    case 'g': return item_g(c);
    case 'i': return item_i(c);
    case 'k': return item_k(c);
    case 'l': return item_l(c);
    case 'm': return item_m(c);
    case 'n': return item_n(c);
    case 'o': return item_o(c);
    case 'p': return item_p(c);
    case 'q': return item_q(c);
    case 'r': return item_r(c);
    case 's': return item_s(c);
    case 't': return item_t(c);
    case 'v': return item_v(c);
    case 'w': return item_w(c);
    case 'x': return item_x(c);
    case 'y': return item_y(c);
    default: return IT_SYNTAX;  // h, j, u and every other character
  }
}

// Reports a failed item (or right-hand side) quoted from q.
void report(const char* q, int r) {
  // The message was printed where the failure was found.
  if (r == IT_DONE) return;
  par_itemerr(q);
  err_report(r == IT_NOMEM ? ERR_NOMEM : ERR_SYNTAX, 1);
}

// ---------------------------------------------------------------- right-hand side

// Reads the right-hand side s (after "=") of the kind; IT_OK or a failure
// (IT_DONE when the message is printed).
int read_rhs(const char* s, int kind) {
  switch (kind) {
    case RHS_OUTFILE: case RHS_INFILE: case RHS_RAWIN: case RHS_RAWOUT: {
      // Tested before anything is opened.
      if (std::strlen(s) > static_cast<std::size_t>(PAR_NAMELEN)) return IT_SYNTAX;
      return par_rhsopen(s, kind) ? IT_OK : IT_DONE;
    }
    case RHS_INT: {
      long long v;
      if (!par_readint(s, &v, nullptr)) return IT_SYNTAX;
      par.rhs_int = static_cast<int>(v);
      return IT_OK;
    }
    case RHS_VLIST: {
      int out = -1;
      const char* e = par_vlist(s, &out);
      // A list of bracketed names only leaves the command no variable.
      return out == 0 && *e == '\0' && par.v_n > 0 ? IT_OK : IT_SYNTAX;
    }
    case RHS_PAIR: case RHS_RANGE: {
      const char* e;
      // RHS_PAIR reads 1,5 into rhs_x and rhs_y; RHS_RANGE reads 0(0.5)10 into rhs_x 0, rhs_step
      // 0.5 and rhs_y 10.
      if (!par_readnum(s, &par.rhs_x, &e)) return IT_SYNTAX;
      if (kind == RHS_PAIR) {
        if (*e != ',' || !par_readnum(e + 1, &par.rhs_y, nullptr)) return IT_SYNTAX;
        return IT_OK;
      }
      if (*e != '(' || !par_readnum(e + 1, &par.rhs_step, &e)) return IT_SYNTAX;
      if (*e != ')' || !par_readnum(e + 1, &par.rhs_y, nullptr)) return IT_SYNTAX;
      return IT_OK;
    }
    case RHS_LIST: {
      // One number more than there are commas, so 1,2,3 allocates 3. An empty place, as in 1,,2,
      // fails below when no number can be read there.
      int n = 1;
      for (const char* q = s; *q; q++)
        if (*q == ',') n++;
      // booked_alloc has reported the lack of memory, hence IT_DONE and not IT_NOMEM.
      if (par_rhslist_alloc(n) != 0) return IT_DONE;
      const char* q = s;
      for (int i = 0; i < n; i++) {
        const char* e;
        if (!par_readnum(q, &par.rhs_list[i], &e)) return IT_SYNTAX;
        if (i + 1 < n) {
          if (*e != ',') return IT_SYNTAX;
          e++;
        }
        q = e;
      }
      // Set after the loop, so a list that fails halfway leaves the count at 0.
      par.rhs_list_n = n;
      return IT_OK;
    }
    case RHS_TEXT: {
      std::size_t len = std::strlen(s);
      par.par_text_len = 0;
      if (!store_text(par.par_text, s, len)) return IT_NOMEM;
      par.par_text_len = static_cast<int>(len);
      return IT_OK;
    }
    case RHS_FUNC: case RHS_FUNCIV: {
      int out = 0;
      if (par_hooks.ufdefine(s, 1, &out, kind == RHS_FUNCIV ? 1 : 0) != 0) return IT_DONE;
      par.fn_type5 = out;
      return IT_OK;
    }
    case RHS_EXPR: {
      int n = 0;
      const int* code;
      const double* value;
      const int* index;
      // Nothing is copied into par, unlike in item_sel: success only says that the text compiled,
      // and the pointers are dropped.
      int r = par_hooks.compile(s, 0, &n, &code, &value, &index);
      if (r < 0 || n <= 0) {
        msg_print("Syntax error (%d) in right-hand side expression.\n", r);
        // Only a negative result is an error code that can be explained; a result with no
        // instructions has none.
        if (r < 0) par_hooks.cerror(r);
        return IT_DONE;
      }
      return IT_OK;
    }
    default: return IT_SYNTAX;
  }
}

int list_namew(int n, const BookedVec<std::int16_t>& v) {
  // An empty list has width 0 and does not reach the hook.
  return n > 0 ? par_hooks.namewidth(n, v.data()) : 0;
}

}  // namespace

// Returns 0, or -1 when a message has been printed. After a failure, the items accepted so far
// stay in par until the next reset, so a caller must not use them. rhs_required matters only if
// the text ends after the items.
int par_parse(const char* text, int rhs_kind, int rhs_required) {
  par_reset();
  // Assigns only the ParamScalars part of par; the booked arrays are separate members, which
  // par_reset has just released.
  static_cast<ParamScalars&>(par) = ParamScalars{};
  const char* p = text;
  const char* last = text;  // where a right-hand-side error is quoted from
  if (*p == '(') {
    p++;
    // Empty parentheses are allowed, whereas an empty place after a comma is not.
    if (*p == ')') {
      p++;
    } else {
      for (;;) {
        Ctx c{};
        c.p = p;
        int r = item_parse(c);
        if (r != IT_OK) {
          report(p, r);
          return -1;
        }
        // Kept for errors behind the item list: for (k=1,r=2)=x a bad right-hand side is quoted
        // from "r=2)=x".
        last = p;
        const char* q = c.p;
        if (*q == ',') {
          p = q + 1;
          continue;
        }
        if (*q == ')') {
          p = q + 1;
          break;
        }
        // The item was read but neither ',' nor ')' follows, for example because the closing
        // parenthesis is missing.
        report(p, IT_SYNTAX);
        return -1;
      }
    }
  }
  if (*p == '\0') {
    if (rhs_required) {
      msg_print("Error: need right-hand side of command.\n");
      return -1;
    }
  } else if (*p == '=' && p[1] != '\0' && rhs_kind != RHS_NONE) {
    int r = read_rhs(p + 1, rhs_kind);
    if (r != IT_OK) {
      // Stays silent for IT_DONE, so a right-hand side that printed its own message is not
      // reported twice.
      report(last, r);
      return -1;
    }
    par.rhs_set = 1;
  } else {
    // Covers stray text after the items, a "=" with nothing behind it, and a right-hand side given
    // to a command that takes none.
    report(last, IT_SYNTAX);
    return -1;
  }
  // The print formats and the name widths of the lists.
  pf_build(&par.fmtw, &par.fmtp, par.fmtstr, 0, par.fmtsep, 0);
  // The formats are built after all items are read, so the order of the items does not matter, and
  // also when none was given, so the defaults get their strings.
  pf_build(&par.tfmt_w, &par.tfmt_p, par.tfmt_str, 0, par.fmtsep, 0);
  pf_build(&par.mfmt_w, &par.mfmt_p, par.mfmt_str, 0, par.fmtsep, 0);
  pf_build(&par.pfmt_w, &par.pfmt_p, par.pfmt_str, 0, par.fmtsep, 0);
  pf_buildint(&par.nfmt, par.nfmt_str, 1, par.fmtsep);
  int w1 = list_namew(par.v_n, par.v), w2 = list_namew(par.v_lagn, par.v_lag);
  // The two lists share one column width, the larger of the two: widths 8 and 12 give 12.
  par.v_namew = w1 > w2 ? w1 : w2;
  par.grp_namew = list_namew(par.grp_n, par.grp);
  par.mpgrad_v_namew = list_namew(par.mpgrad_vn, par.mpgrad_v);
  par.mpres_v_namew = list_namew(par.mpres_vn, par.mpres_v);
  return 0;
}
