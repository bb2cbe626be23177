// Matrix table: start-up allocation, names and macro-local scoping, the
// operand slots of the matrix commands and the matrix command interpreter.
#include "matrix/mxtab.h"
#include "core/macro.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/scan.h"
#include "expr/compile.h"
#include "expr/optab.h"
#include "data/dmcmd.h"
#include "data/namelist.h"
#include "data/vartab.h"
#include "matrix/midf.h"
#include "matrix/mpres.h"
#include "matrix/mxdef.h"
#include "matrix/mxexpr.h"
#include "matrix/mxfunc.h"
#include "matrix/mxsolve.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Operand slots, filled by mx_args and emptied by mx_argsfree. Values are stored by rows from
// element 1. mx_ophi holds a second array of the same shape for an interval operand, which mx_opiv
// marks with 1.
int mx_oprows[MX_NOP], mx_opcols[MX_NOP], mx_opiv[MX_NOP];
double* mx_opdata[MX_NOP];
double* mx_ophi[MX_NOP];
// The argument evaluated last, cut to 60 characters. Handlers quote it in their messages, so after
// a command with several arguments it names the last one, not the first.
char mx_optext[61];
std::string mx_fmt = "%12.4f ";
int mx_fmtw = 12, mx_fmtp = 4;

namespace {

// The table: parallel arrays of maxmat entries.
int* t_inuse = nullptr;
// The macro level that owns a local matrix, or 0 for a matrix that belongs to no macro.
int* t_level = nullptr;
int* t_rows = nullptr;
int* t_cols = nullptr;
char (*t_name)[17] = nullptr;
char (*t_def)[49] = nullptr;
double** t_data = nullptr;
char** t_locals = nullptr;  // local list per macro level (1 ... maxmat-1)
// Stays 0 until mx_tabinit has succeeded, so that valid() refuses every slot and the accessors
// give their defaults before then.
int t_size = 0;

// The number of doubles booked for each slot, element 0 included, kept so that freeing deducts
// just what was added.
std::int64_t op_size[MX_NOP], ophi_size[MX_NOP];

// The command copy quoted by "Error in command: %s".
BookedVec<char> cmdcopy;
bool have_copy = false;
int fmtinit = 0;

// A macro level that can own local matrices.
int local_level() { return mac_level >= 1 && mac_level < maxmat ? mac_level : 0; }

bool valid(int k) { return k >= 0 && k < t_size; }

// Widened before multiplying: 50000 x 50000 is 2.5e9, which does not fit in a 32-bit int.
std::int64_t elems(int rows, int cols) {
  return static_cast<std::int64_t>(rows) * static_cast<std::int64_t>(cols);
}

// Allocates n zeroed doubles, nullptr when they cannot be had.
double* zalloc(std::int64_t n) {
  // The bound keeps the size in bytes representable before n is converted to size_t.
  if (n <= 0 || n > PTRDIFF_MAX / static_cast<std::int64_t>(sizeof(double))) return nullptr;
  return static_cast<double*>(std::calloc(static_cast<std::size_t>(n), sizeof(double)));
}

void build_fmt(char sep) {
  pf_build(&mx_fmtw, &mx_fmtp, mx_fmt, 0, sep, 0);
}

}  // namespace

int mx_tabinit() {
  if (t_size > 0) return 0;
  if (maxmat < 1) return -1;
  t_inuse = new (std::nothrow) int[maxmat]();
  t_level = new (std::nothrow) int[maxmat]();
  t_rows = new (std::nothrow) int[maxmat]();
  t_cols = new (std::nothrow) int[maxmat]();
  t_name = new (std::nothrow) char[maxmat][17]();
  t_def = new (std::nothrow) char[maxmat][49]();
  t_data = new (std::nothrow) double*[maxmat]();
  t_locals = new (std::nothrow) char*[maxmat]();
  if (!t_inuse || !t_level || !t_rows || !t_cols || !t_name || !t_def || !t_data || !t_locals)
    return -1;
  // Set only once all eight arrays exist, so a failed start leaves no slot valid. It also makes a
  // repeated call return at once.
  t_size = maxmat;
  // The eight slot arrays and the name and definition buffers.
  mem_account(32, maxmat);
  // 66 bytes per slot: 17 for the name and 49 for the definition text.
  mem_account(66, maxmat);
  return 0;
}

// Releases matrices through mat_alloc, so that the memory booking and mp_slotgone are served as in
// any other release. The table arrays themselves stay allocated.
void mx_tabfree() {
  for (int k = 0; k < t_size; k++)
    if (t_inuse[k]) mat_alloc(k, 0);
}

// ---------------------------------------------------------------- access

int mx_inuse(int k) { return valid(k) && t_inuse[k]; }
// Freeing a slot leaves its shape, name and definition in place, so these accessors can still
// return old values. Ask mx_inuse first when it matters whether the matrix exists.
int mx_rows(int k) { return valid(k) ? t_rows[k] : 0; }
int mx_cols(int k) { return valid(k) ? t_cols[k] : 0; }
const char* mx_name(int k) { return valid(k) ? t_name[k] : ""; }
int mx_owner(int k) { return valid(k) ? t_level[k] : 0; }
double* mx_data(int k) { return valid(k) ? t_data[k] : nullptr; }
const char* mx_getdef(int k) { return valid(k) ? t_def[k] : ""; }

void mx_setdef(int k, const char* text) {
  if (!valid(k)) return;
  // Longer text is cut to 48 characters.
  std::snprintf(t_def[k], sizeof t_def[k], "%s", text);
}

int mx_islocal(const char* name) {
  int lev = local_level();
  if (!lev || !t_locals || !t_locals[lev]) return 0;
  std::size_t n = std::strlen(name);
  const char* p = t_locals[lev];
  while (*p) {
    const char* e = std::strchr(p, ',');
    std::size_t len = e ? static_cast<std::size_t>(e - p) : std::strlen(p);
    // Comparing lengths first keeps "A" from matching the start of "AB". The list is not trimmed,
    // so a blank inside it counts as part of a name.
    if (len == n && std::strncmp(p, name, n) == 0) return 1;
    if (!e) break;
    p = e + 1;
  }
  return 0;
}

// A name on the current level's local list finds only a matrix of that level, and gives -1 if
// there is none yet, even when an outer matrix has the same name. Any other name finds the first
// slot in use that bears it, whatever level owns it.
int mx_find(const char* name, int report) {
  int lev = local_level();
  int local = lev ? mx_islocal(name) : 0;
  for (int k = 0; k < t_size; k++) {
    if (!t_inuse[k] || std::strcmp(t_name[k], name) != 0) continue;
    if (local && t_level[k] != lev) continue;
    return k;
  }
  if (report) msg_print("%s not defined.\n", name);
  return -1;
}

int mx_checkname(const char* text, int report) {
  int n = vt_namelen(text);
  if (n >= 1 && n <= 16) return 0;
  if (report) {
    mx_errcmd();
    msg_print("Error in matrix name.\n");
  }
  return -1;
}

// Takes the text up to a bracket, parenthesis, comma or the end and returns the position of that
// delimiter, which the caller still has to check. dst must hold 17 characters.
const char* mx_parsename(const char* src, char* dst, int report) {
  std::size_t n = std::strcspn(src, "(),[]");
  // A longer name is refused whole: it must never stand for another matrix
  // by truncation.
  if (n > 16) {
    if (report) mx_error(0);
    dst[0] = '\0';
    return nullptr;
  }
  std::memcpy(dst, src, n);
  dst[n] = '\0';
  // vt_namelen has to cover all n characters; otherwise a valid beginning followed by other
  // characters would pass as a name.
  if (mx_checkname(dst, 0) != 0 || vt_namelen(dst) != static_cast<int>(n)) {
    if (report) {
      mx_errcmd();
      msg_print("Error in matrix name.\n");
    }
    return nullptr;
  }
  return src + n;
}

// ---------------------------------------------------------------- slots

int mx_reserve(const char* name, int rows, int cols) {
  // A local name may coincide with a variable or namelist; only names outside the local list are
  // checked for conflicts.
  if (!mx_islocal(name)) {
    char buf[17];
    if (vt_find(name, buf) >= 0 && std::strcmp(buf, name) == 0) {
      mx_errcmd();
      msg_print("Error: name conflict with variable: %s\n", name);
      return -1;
    }
    if (nl_find(name) >= 0) {
      mx_errcmd();
      msg_print("Error: name conflict with namelist: %s\n", name);
      return -1;
    }
  }
  // The slot is labelled but not yet in use: mat_alloc(k, 1) must follow before another
  // mx_reserve, which would otherwise pick the same slot again.
  for (int k = 0; k < t_size; k++) {
    if (t_inuse[k]) continue;
    std::snprintf(t_name[k], sizeof t_name[k], "%s", name);
    t_def[k][0] = '\0';
    t_rows[k] = rows;
    t_cols[k] = cols;
    return k;
  }
  mx_errcmd();
  msg_print("Error: already allocated max number (%d) of matrices.\n", maxmat);
  return -1;
}

// With flag 1 allocates the slot that mx_reserve has labelled, with any other flag frees it. An
// invalid slot, allocating one in use or freeing an unused one ends in fatal, whereas lack of
// memory is an ordinary error that leaves the slot unused.
int mat_alloc(int k, int flag) {
  if (!valid(k)) fatal(flag ? 71 : 72);
  // Called before the slot changes, on allocation as well as on release.
  mp_slotgone(k);
  if (flag == 1) {
    std::int64_t n = elems(t_rows[k], t_cols[k]);
    if (t_inuse[k] || t_rows[k] < 1 || t_cols[k] < 1) {
      std::fflush(stdout);
      std::fprintf(stderr, "MAT_ALLOC ERROR: mn = %lld\n", static_cast<long long>(n + 1));
      fatal(71);
    }
    double* d = zalloc(n + 1);
    if (!d) {
      mx_errcmd();
      msg_print("Error: insufficient memory for (%d,%d) matrix.\n", t_rows[k], t_cols[k]);
      return -1;
    }
    t_data[k] = d;
    t_inuse[k] = 1;
    int lev = local_level();
    // Ownership is fixed here from the local list as it stands now; a later local( does not change
    // the level of a matrix that already exists.
    t_level[k] = lev && mx_islocal(t_name[k]) ? lev : 0;
    mem_account(n + 1, 8);
    return 0;
  }
  if (!t_inuse[k]) fatal(72);
  std::free(t_data[k]);
  t_data[k] = nullptr;
  t_inuse[k] = 0;
  t_level[k] = 0;
  // The amount is worked out again from the stored shape, 7 doubles for a 2 x 3 matrix, so t_rows
  // and t_cols must not change while the slot is in use.
  mem_account(-(elems(t_rows[k], t_cols[k]) + 1), 8);
  return 0;
}

int mx_create(const char* name, int rows, int cols) {
  // A shape from user input that holds no element is an ordinary error.
  if (rows < 1 || cols < 1) {
    mx_error(2);
    return -1;
  }
  int old = mx_find(name, 0);
  // The old matrix goes before the new one is reserved, so it is lost even if a later step fails,
  // and pointers from mx_data to it become invalid. mx_find respects scope: creating a local
  // matrix does not free an outer one of the same name.
  if (old >= 0) mat_alloc(old, 0);
  int k = mx_reserve(name, rows, cols);
  if (k < 0) return -1;
  if (mat_alloc(k, 1) != 0) {
    mx_errcmd();
    msg_print("Error: insufficient memory for new matrix.\n");
    return -1;
  }
  return k;
}

// Works on the current mac_level, so it has to run before the level is left. Both the matrices and
// the name list go, and the next macro at this level starts without local names.
void mx_freelocal() {
  int lev = local_level();
  if (!lev) return;
  for (int k = 0; k < t_size; k++)
    if (t_inuse[k] && t_level[k] == lev) mat_alloc(k, 0);
  if (t_locals[lev]) {
    mem_account(-static_cast<std::int64_t>(std::strlen(t_locals[lev]) + 1), 1);
    std::free(t_locals[lev]);
    t_locals[lev] = nullptr;
  }
}

int local(const char* text) {
  msg_trace("local(%s [macro level %d]\n", text, mac_level);
  if (mac_level <= 0) return 0;
  if (mac_level >= maxmat) {
    msg_print("Error: local( not possible at macro level %d.\n", mac_level);
    return -1;
  }
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ')') n--;
  // An empty list changes nothing: names declared earlier at this level remain local.
  if (n == 0) return 0;
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (!copy) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  // A second local( at the same level replaces the list rather than adding to it. Stored as "A,B"
  // for the text "A,B)".
  char*& slot = t_locals[mac_level];
  if (slot) {
    mem_account(-static_cast<std::int64_t>(std::strlen(slot) + 1), 1);
    std::free(slot);
  }
  slot = copy;
  mem_account(static_cast<std::int64_t>(n + 1), 1);
  return 0;
}

// ---------------------------------------------------------------- errors

void mx_errcmd() {
  // The copy exists only while mx_dispatch runs a command; at other times this prints nothing.
  if (silent >= 0 && have_copy) msg_print("Error in command: %s\n", cmdcopy.data());
}

// The code is the index into the text table. Entry 13 is null because its message needs the number
// of blocks and is printed separately; a code outside 0 to 14 prints only the line naming the
// command.
void mx_error(int code) {
  static const char* const text[] = {
      "Syntax error (or unknown strings in matrix expression).",
      "Error: square matrix required.",
      "Error in matrix dimensions.",
      "Error: insufficient memory.",
      "Error: matrix names must be different.",
      "Error: required equal number of rows.",
      "Error in definition of indices.",
      "Error: column vector required.",
      "Error: scalar expression(s) required.",
      "Error: in selection indices.",
      "Error: in matrix indices.",
      "Error: need positive interval width.",
      "Error: command requires block mode.",
      nullptr,
      "Error in number of constraints.",
  };
  mx_errcmd();
  if (code == 13)
    msg_print("Error: block number out of range (1 -- %d).\n", bnoc);
  else if (code >= 0 && code <= 14)
    msg_print("%s\n", text[code]);
}

// ---------------------------------------------------------------- operands

int mxalloc(int slot, int rows, int cols) {
  // An invalid slot or shape here is a program error, not user input. _Exit runs no exit handlers
  // and need not flush streams, hence the explicit flushes.
  if (slot < 0 || slot >= MX_NOP || rows < 1 || cols < 1) {
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR in mxalloc: idx=%d row=%d col=%d\n", slot, rows, cols);
    std::fflush(stderr);
    std::_Exit(2);
  }
  if (mx_opdata[slot]) {
    std::free(mx_opdata[slot]);
    mem_account(-op_size[slot], 8);
    mx_opdata[slot] = nullptr;
    op_size[slot] = 0;
  }
  // The shape is cleared before allocating, so that after a failure the slot is consistently
  // empty.
  mx_oprows[slot] = mx_opcols[slot] = 0;
  std::int64_t n = elems(rows, cols) + 1;
  double* d = zalloc(n);
  if (!d) {
    mx_errcmd();
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  mx_opdata[slot] = d;
  op_size[slot] = n;
  mem_account(n, 8);
  mx_oprows[slot] = rows;
  mx_opcols[slot] = cols;
  return 0;
}

// Allocates only the second array of an interval operand and leaves the shape alone, so mxalloc
// must be called for the same slot with the same rows and cols.
int mx1alloc(int slot, int rows, int cols) {
  if (slot < 0 || slot >= MX_NOP || rows < 1 || cols < 1) {
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR in mx1alloc: idx=%d row=%d col=%d\n", slot, rows, cols);
    std::fflush(stderr);
    std::_Exit(2);
  }
  if (mx_ophi[slot]) {
    std::free(mx_ophi[slot]);
    mem_account(-ophi_size[slot], 8);
    mx_ophi[slot] = nullptr;
    ophi_size[slot] = 0;
  }
  std::int64_t n = elems(rows, cols) + 1;
  double* d = zalloc(n);
  if (!d) {
    mx_errcmd();
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  mx_ophi[slot] = d;
  ophi_size[slot] = n;
  mem_account(n, 8);
  return 0;
}

// Resets every slot, so pointers taken from mx_opdata or mx_ophi are dead afterwards. It may be
// called repeatedly or on empty slots.
void mx_argsfree() {
  for (int s = 0; s < MX_NOP; s++) {
    if (mx_opdata[s]) {
      std::free(mx_opdata[s]);
      mem_account(-op_size[s], 8);
    }
    if (mx_ophi[s]) {
      std::free(mx_ophi[s]);
      mem_account(-ophi_size[s], 8);
    }
    mx_opdata[s] = mx_ophi[s] = nullptr;
    op_size[s] = ophi_size[s] = 0;
    mx_oprows[s] = mx_opcols[s] = mx_opiv[s] = 0;
  }
}

// Indices start at 1 and wrap around, so a smaller operand repeats itself: in a 2 x 3 slot, i = 4
// and j = 5 read row 2, column 2, which is element 5, and a 1x1 operand serves as a constant. The
// slot must be loaded, as an empty one would mean division by zero.
double mx_elem(int slot, int i, int j) {
  int r = mx_oprows[slot], c = mx_opcols[slot];
  std::int64_t ii = (i - 1) % r, jj = (j - 1) % c;
  return mx_opdata[slot][ii * c + jj + 1];
}

// n counts values without element 0, which is not copied.
void mx_copy(double* dst, const double* src, std::int64_t n) {
  for (std::int64_t i = 1; i <= n; ++i) dst[i] = src[i];
}

const char* mx_comma(const char* p) {
  if (p && p[0] == ',' && p[1] != '\0') return p + 1;
  mx_error(0);
  return nullptr;
}

const char* mx_rparen(const char* p, int atend) {
  if (p && p[0] == ')' && (!atend || p[1] == '\0')) return p + 1;
  mx_error(0);
  return nullptr;
}

// Evaluates n comma-separated expressions into the slots from first on. *iv is the interval
// permission on entry and tells on return whether any operand was an interval. After an error all
// slots are empty and the result is nullptr.
const char* mx_args(const char* text, int n, int first, int* rows, int* cols, int* iv) {
  // Has to be read before *iv is overwritten by the result.
  const int allow = *iv;
  *iv = 0;
  *rows = *cols = 1;
  const char* p = text;
  std::string arg;
  for (int i = 0; i < n; i++) {
    const int slot = first + i;
    const char* e = skip_value(p);
    if (e == p) {
      mx_error(0);
      mx_argsfree();
      return nullptr;
    }
    arg.assign(p, static_cast<std::size_t>(e - p));
    int r = 0, c = 0, ivl = allow;
    if (mx_exprparse(arg.c_str(), &r, &c, &ivl) != 0 || r < 1 || c < 1) {
      mx_argsfree();
      return nullptr;
    }
    mx_opiv[slot] = 0;
    std::snprintf(mx_optext, sizeof mx_optext, "%s", arg.c_str());
    // The sizes returned are maxima taken separately, not a check that operands conform: a 2 x 1
    // and a 1 x 3 argument give 2 and 3. mx_elem can then repeat the smaller operands to that
    // size.
    if (r > *rows) *rows = r;
    if (c > *cols) *cols = c;
    // mx_exprparse has left its compiled form in ex_code. One code alone means a single term, and
    // a negative code is that term with a minus sign.
    const int code = ex_ncode == 1 ? ex_code[0] : 0;
    const int a = code < 0 ? -code : code;
    if (ex_ncode == 1 && a >= tc_matrix && a < tc_var && ex_index[0] != 0) {
      // A single matrix term is copied (negated for a minus sign).
      int k = a - tc_matrix;
      if (mxalloc(slot, mx_rows(k), mx_cols(k)) != 0) {
        mx_argsfree();
        return nullptr;
      }
      std::int64_t m = elems(mx_rows(k), mx_cols(k));
      const double* d = mx_data(k);
      double* o = mx_opdata[slot];
      if (code < 0)
        for (std::int64_t q = 1; q <= m; q++) o[q] = -d[q];
      else
        for (std::int64_t q = 1; q <= m; q++) o[q] = d[q];
    } else {
      if (mxalloc(slot, r, c) != 0 || (ivl && mx1alloc(slot, r, c) != 0)) {
        mx_argsfree();
        return nullptr;
      }
      if (mx_expreval(0, r, c, mx_opdata[slot], ivl, ivl ? mx_ophi[slot] : nullptr) != 0) {
        mx_argsfree();
        return nullptr;
      }
      if (ivl) {
        mx_opiv[slot] = 1;
        *iv = 1;
      }
    }
    p = e;
    if (i < n - 1) {
      if (p[0] != ',' || p[1] == '\0') {
        mx_error(0);
        mx_argsfree();
        return nullptr;
      }
      p++;
    }
  }
  // Points just behind the last argument, whose delimiter is not checked here; the caller does
  // that with mx_comma or mx_rparen.
  return p;
}

const char* mx_result(const char* p, int rows, int cols, int* slot, const char* cmdtext,
                      int close) {
  *slot = -1;
  char name[17];
  const char* q = mx_parsename(p, name, 1);
  if (!q) return nullptr;
  // mx_create frees an existing matrix of this name, so the arguments must already be in operand
  // slots, which hold copies, when a result may overwrite its own input.
  int k = mx_create(name, rows, cols);
  if (k < 0) return nullptr;
  mx_setdef(k, cmdtext);
  *slot = k;
  if (close) return mx_rparen(q, 1);
  return q;
}

// ---------------------------------------------------------------- interpreter

namespace {

using MxHandler = int (*)(const char*);

int h_mdef_list(const char*) { return mdef_list(); }

// mx_dispatch compares Key and Prefix entries alike, over the keyword's length; Exact asks for the
// whole command to be equal.
enum class Mt { Key, Prefix, Exact };
// The first matching entry wins. A keyword without "(" matches anything that begins with it, so a
// longer keyword with the same beginning must stand before it.
struct MxEntry {
  const char* keyword;
  Mt match;
  MxHandler handler;  // nullptr: the command comes with a later module
};

// In test order; a keyword ending in "(" is compared over its full length.
const MxEntry mx_table[] = {
    {"mcent(", Mt::Key, [](const char* t) { return mcent(t, 0); }},
    {"mdcent(", Mt::Key, mdcent},
    {"mstand(", Mt::Key, [](const char* t) { return mcent(t, 1); }},
    {"mcross(", Mt::Key, mcross},
    {"mchol(", Mt::Key, mchol},
    {"mdrow(", Mt::Key, [](const char* t) { return mdrow(t, 0); }},
    {"mdcol(", Mt::Key, [](const char* t) { return mdrow(t, 1); }},
    {"mdiag(", Mt::Key, [](const char* t) { return mdiag(t, 0); }},
    {"mdiagd(", Mt::Key, [](const char* t) { return mdiag(t, 1); }},
    {"mtransp(", Mt::Key, mtransp},
    {"msqrtd(", Mt::Key, [](const char* t) { return msqrtd(t, 0); }},
    {"msqrti(", Mt::Key, [](const char* t) { return msqrtd(t, 1); }},
    {"mnrow(", Mt::Key, [](const char* t) { return mnrow(t, 0); }},
    {"mncol(", Mt::Key, [](const char* t) { return mnrow(t, 1); }},
    {"mnorm(", Mt::Key, [](const char* t) { return mnrow(t, 2); }},
    {"mnorm1(", Mt::Key, [](const char* t) { return mnrow(t, 3); }},
    {"mnorm2(", Mt::Key, [](const char* t) { return mnrow(t, 4); }},
    {"mtrace(", Mt::Key, [](const char* t) { return mnrow(t, 5); }},
    {"mnum(", Mt::Key, mnum},
    {"mevs(", Mt::Key, mevs},
    {"mev(", Mt::Key, mev},
    {"mginv(", Mt::Key, mginv},
    {"msvd1(", Mt::Key, [](const char* t) { return msvd(t, 1); }},
    {"msvd(", Mt::Key, [](const char* t) { return msvd(t, 0); }},
    {"mwvec1(", Mt::Key, mwvec1},
    {"mwvec(", Mt::Key, mwvec},
    {"mscal1(", Mt::Key, mscal1},
    {"mdefb(", Mt::Key, mdefb},
    {"mdefc(", Mt::Key, mdefc},
    {"mdefi(", Mt::Key, mdefi},
    {"minvs(", Mt::Key, minvs},
    {"minvd(", Mt::Key, minvd},
    {"mple(", Mt::Key, mple},
    {"mnvar(", Mt::Key, mnvar},
    {"mpr", Mt::Prefix, mpr},
    {"mkp(", Mt::Key, mkp},
    {"mnls(", Mt::Key, [](const char* t) { return mls(t, 4); }},
    {"mlse(", Mt::Key, [](const char* t) { return mls(t, 1); }},
    {"mlsi(", Mt::Key, [](const char* t) { return mls(t, 2); }},
    {"mlsei(", Mt::Key, [](const char* t) { return mls(t, 3); }},
    {"mls(", Mt::Key, [](const char* t) { return mls(t, 0); }},
    {"mlp1(", Mt::Key, [](const char* t) { return mlp(t, 1); }},
    {"mlp(", Mt::Key, [](const char* t) { return mlp(t, 0); }},
    {"mmul(", Mt::Key, mmul},
    {"mcath(", Mt::Key, [](const char* t) { return mcath(t, 0); }},
    {"mcatv(", Mt::Key, [](const char* t) { return mcath(t, 1); }},
    {"mdsum(", Mt::Key, [](const char* t) { return mcath(t, 2); }},
    {"msrow(", Mt::Key, [](const char* t) { return msrow(t, 0); }},
    {"mscol(", Mt::Key, [](const char* t) { return msrow(t, 1); }},
    {"msort(", Mt::Key, [](const char* t) { return msort(t, 0); }},
    {"msort1(", Mt::Key, [](const char* t) { return msort(t, 2); }},
    {"mrank(", Mt::Key, [](const char* t) { return msort(t, 1); }},
    {"msetv(", Mt::Key, msetv},
    {"mdeff(", Mt::Key, mdeff},
    {"mdefg", Mt::Prefix, mdefg},
    {"mdef(", Mt::Key, mdef},
    {"mdef", Mt::Exact, h_mdef_list},
    {"mfree", Mt::Prefix, mfree},
    {"mexpr(", Mt::Key, mexpr},
    {"mexpr1(", Mt::Key, mexpr1},
    {"mbrr(", Mt::Key, mbrr},
    {"midf(", Mt::Key, midf},
    {"midf1(", Mt::Key, midf1},
    {"midf2(", Mt::Key, midf2},
    {"midf3(", Mt::Key, midf3},
};

// "mfmt=w.p" with two integers (of any size: the width is checked by the
// caller).
bool mfmt_item(const char* cmd, long long* w, long long* p) {
  if (std::strncmp(cmd, "mfmt=", 5) != 0) return false;
  const char* s = cmd + 5;
  char* e = nullptr;
  // Out of range, strtoll gives its extremes, which fail the width check.
  *w = std::strtoll(s, &e, 10);
  // For "mfmt=10.2" the first number ends at the dot, giving 10 and then 2.
  if (e == s || *e != '.') return false;
  s = e + 1;
  *p = std::strtoll(s, &e, 10);
  return e != s;
}

void copy_free() {
  cmdcopy.release();
  have_copy = false;
}

}  // namespace

// Runs the command in cmdbuf and returns 0 or the handler's code, or 1 if no table entry matched.
// Whatever the outcome, the command buffer is reset, and operands and the quoted copy do not
// outlive the call.
int mx_dispatch() {
  if (!fmtinit) {
    par.mfmt_w = 10;
    par.mfmt_p = 4;
    build_fmt(' ');
    fmtinit = 1;
  }
  const char* cmd = cmdbuf;
  std::size_t len = std::strlen(cmd);
  if (!cmdcopy.resize(len + 1)) {
    err_report(ERR_NOMEM, 1);
    cmd_reset();
    return -1;
  }
  std::memcpy(cmdcopy.data(), cmd, len + 1);
  have_copy = true;

  int r = 1;
  long long w = 0, p = 0;
  if (mfmt_item(cmd, &w, &p)) {
    if (!pf_widthok(w)) {
      mx_errcmd();
      par_itemerr(cmd);
      r = -1;
    } else {
      mx_fmtw = static_cast<int>(w);
      // Clamping to -1 ... 100 makes the cast to int harmless for any number typed: 250 becomes
      // 100 and -7 becomes -1.
      mx_fmtp = static_cast<int>(p < -1 ? -1 : p > 100 ? 100 : p);
      build_fmt(par.fmtsep);
      msg_trace("%s\n", cmd);
      r = 0;
    }
  } else {
    for (const MxEntry& e : mx_table) {
      bool hit = e.match == Mt::Exact ? std::strcmp(cmd, e.keyword) == 0
                                      : std::strncmp(cmd, e.keyword, std::strlen(e.keyword)) == 0;
      if (!hit) continue;
      if (e.handler) {
        msg_trace("%s\n", cmd);
        r = e.handler(cmd);
      }
      break;
    }
  }
  // Cleanup waits until the handler has returned, because handlers read the operand slots,
  // messages quote cmdcopy and cmd points into the buffer that cmd_reset handles.
  mx_argsfree();
  copy_free();
  cmd_reset();
  return r;
}
