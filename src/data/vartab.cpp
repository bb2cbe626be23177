// Variable table and definition compiler.
//
// The table is a set of parallel slot arrays built once at start-up; a
// variable keeps its slot for life because compiled code refers to slots.
// Definition order is a singly linked list through vt_next.  Names are found
// through a chained hash (bucket heads, one chain link per slot).
#include "data/vartab.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/pformat.h"
#include "data/datamatrix.h"
#include "data/namelist.h"
#include "expr/compile.h"
#include "expr/optab.h"
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Holds the variables and turns definition texts into compiled items and slot lists. vt_define
// picks the lowest free slot, and define_one parses the text, stores strings and items there and
// finally links the slot into list and hash. Deletion runs the other way: column, hash entry and
// strings, then list and slot. The list, its predecessor links and the hash describe the same
// variables and must change together. vt_alloc has to succeed before anything is defined. vl_scan
// resolves names through the same hash, and vl_parse runs it twice to size and fill vl_buf.
char** vt_def = nullptr;
char** vt_name = nullptr;
char** vt_label = nullptr;
unsigned char** vt_col = nullptr;
// For str(a,b) this is a - 1, the start counted from zero; define_one stores 0 for other
// definitions.
std::int32_t* vt_recoff = nullptr;
// VS_FREE, VS_DEFINED or VS_COLUMN. A slot in the last state must give up its column before its
// strings may be freed.
std::int8_t* vt_state = nullptr;
std::int8_t* vt_kind = nullptr;
std::int8_t* vt_isarc = nullptr;
// A negative value is a string width: -12 stands for 12 characters.
std::int32_t* vt_stype = nullptr;
std::int32_t* vt_pwidth = nullptr;
std::int32_t* vt_pdec = nullptr;
char (*vt_pfmt)[VT_PFMTSIZE] = nullptr;
std::int32_t* vt_next = nullptr;
// Length of the three parallel item arrays vt_code, vt_const and vt_cidx of the slot. A value
// above 0 also tells vt_freestr that they are there to be freed.
std::int32_t* vt_ncode = nullptr;
int** vt_code = nullptr;
double** vt_const = nullptr;
int** vt_cidx = nullptr;
double* vt_curval = nullptr;

int vt_nvar = 0;
int vt_head = -1;
int vt_tail = -1;
int vt_namew = 8;
int vt_labelw = 0;
int nv_narc = 0;

// The name and slot under definition, set only around the call of ex_compile; otherwise null and
// -1.
const char* vt_defname = nullptr;
int vt_defidx = -1;
char* vt_strbuf = nullptr;
int vt_strbuflen = 0;
// Bytes reported to mem_account, which is vt_strbuflen + 2 while a buffer exists.
std::int64_t vt_strbufsize = 0;

std::int16_t* vl_buf = nullptr;
int vl_bufsize = 0;

namespace {

// Name hash: bucket heads and the chain link of every slot.
int* vt_hhead = nullptr;
int* vt_hlink = nullptr;
// Bucket count minus one. The count is a power of two, so a bitwise and picks the bucket.
unsigned vt_hmask = 0;
// Predecessor of every listed slot (-1 for the head), so that unlinking the
// tail is not a walk along the whole list.
int* vt_prevl = nullptr;
// Every slot below this one is in use.
int vt_lowfree = 0;

// FNV-1a. The multiplication is meant to wrap, which unsigned arithmetic allows.
unsigned name_hash(const char* s, int len) {
  unsigned h = 2166136261u;
  for (int i = 0; i < len; i++) {
    h ^= static_cast<unsigned char>(s[i]);
    h *= 16777619u;
  }
  return h;
}

// The name must already be stored, since the bucket is computed from it.
void hash_insert(int v) {
  unsigned b = name_hash(vt_name[v], static_cast<int>(std::strlen(vt_name[v]))) & vt_hmask;
  vt_hlink[v] = vt_hhead[b];
  vt_hhead[b] = v;
}

// Recomputes the bucket from the stored name, so it must run before that name is freed. Walking by
// the address of the link treats the bucket head and inner links alike; a slot that is not in the
// chain leaves everything unchanged.
void hash_remove(int v) {
  unsigned b = name_hash(vt_name[v], static_cast<int>(std::strlen(vt_name[v]))) & vt_hmask;
  int* at = &vt_hhead[b];
  while (*at >= 0) {
    if (*at == v) {
      *at = vt_hlink[v];
      vt_hlink[v] = -1;
      return;
    }
    at = &vt_hlink[*at];
  }
}

// Also false before vt_alloc has run, so the read functions can be called with any number at any
// time.
bool in_table(int v) { return vt_state && v >= 0 && v < maxnv; }

char* dup_text(const char* s, std::size_t n) {
  char* p = static_cast<char*>(std::malloc(n + 1));
  if (!p) return nullptr;
  std::memcpy(p, s, n);
  p[n] = '\0';
  return p;
}

// Reads an optionally signed decimal integer at *p; false when there is none
// or it does not fit an int.
bool read_int(const char** p, int* out) {
  const char* s = *p;
  bool neg = false;
  if (*s == '-' || *s == '+') {
    neg = *s == '-';
    s++;
  }
  if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  long long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*s))) {
    v = v * 10 + (*s - '0');
    // Checked before the sign is applied, so INT_MIN is refused and an accepted value can be
    // negated without overflow.
    if (v > INT_MAX) return false;
    s++;
  }
  *out = static_cast<int>(neg ? -v : v);
  *p = s;
  return true;
}


// Appends slot v to the definition-order list.
void vt_link(int v) {
  vt_next[v] = -1;
  vt_prevl[v] = vt_tail;
  if (vt_tail < 0) {
    vt_head = vt_tail = v;
  } else {
    vt_next[vt_tail] = v;
    vt_tail = v;
  }
  // The state changes only here, as the last stage of a definition. Until then vt_freeslot still
  // regards the slot as free.
  vt_state[v] = VS_DEFINED;
  vt_nvar++;
  hash_insert(v);
}

// Frees what a failed definition has stored into slot v (not yet listed).
void undo_slot(int v) {
  std::free(vt_name[v]);
  std::free(vt_def[v]);
  std::free(vt_label[v]);
  vt_name[v] = vt_def[v] = vt_label[v] = nullptr;
  vt_kind[v] = 0;
  vt_isarc[v] = 0;
}

bool has_prefix(const char* s, const char* pre) { return std::strncmp(s, pre, std::strlen(pre)) == 0; }

// "KEY(%d)" with w > 0 and nothing after ')': w, else 0.
int imported_width(const char* def) {
  const char* p = std::strchr(def, '(');
  if (!p) return 0;
  p++;
  int w = 0;
  if (!read_int(&p, &w) || *p != ')' || p[1] != '\0' || w <= 0) return 0;
  return w;
}

// Is the word of lower-case letters and digits at p an operator name?
bool is_opname(const char* p) {
  int n = 0;
  while ((p[n] >= 'a' && p[n] <= 'z') || (p[n] >= '0' && p[n] <= '9')) n++;
  if (n == 0) return false;
  // The table ends at the entry with code 0. Lengths must agree, so a word that merely begins with
  // an operator name does not count.
  for (int i = 0; ex_optab[i].code != 0; i++) {
    const char* name = ex_optab[i].name;
    if (static_cast<int>(std::strlen(name)) == n && std::strncmp(name, p, n) == 0) return true;
  }
  return false;
}

// Stores the compiled items into slot v; false when memory runs out.
bool store_code(int v, int n, const int* code, const double* value, const int* index) {
  // At least one element is requested, because malloc(0) may return null and would look like a
  // lack of memory. The slot receives the arrays only when all three exist.
  int* c = static_cast<int*>(std::malloc(sizeof(int) * (n > 0 ? n : 1)));
  double* x = static_cast<double*>(std::malloc(sizeof(double) * (n > 0 ? n : 1)));
  int* ix = static_cast<int*>(std::malloc(sizeof(int) * (n > 0 ? n : 1)));
  if (!c || !x || !ix) {
    std::free(c);
    std::free(x);
    std::free(ix);
    return false;
  }
  if (n > 0) {
    std::memcpy(c, code, sizeof(int) * n);
    std::memcpy(x, value, sizeof(double) * n);
    std::memcpy(ix, index, sizeof(int) * n);
  }
  vt_code[v] = c;
  vt_const[v] = x;
  vt_cidx[v] = ix;
  vt_ncode[v] = n;
  return true;
}

// One member of a definition: name given, the rest parsed from spec (the
// text after the name, or after the range).  Returns vt_define's codes.
// range_off: -1 for a single variable, else the member's offset in its range.
int define_one(int v, const char* text, const char* name, const char* spec, int range_off,
               int epflag) {
  // k tells which part failed: 1 storage type, 2 print format, 3 label, 4 missing '=', 5 empty
  // definition, 6 str(). Both lambdas empty the slot before returning, so they may be used only
  // before vt_link.
  auto syntax = [&](int k) {
    msg_print("Syntax error (%d): %s\n", k, text);
    undo_slot(v);
    return -1;
  };
  auto nomem = [&]() {
    msg_print("Insufficient memory for data structures of variable: %s\n", text);
    undo_slot(v);
    return -3;
  };
  int nlen = static_cast<int>(std::strlen(name));
  if (nlen > vt_namew) vt_namew = nlen;
  vt_name[v] = dup_text(name, nlen);
  if (!vt_name[v]) return nomem();
  vt_label[v] = nullptr;
  vt_def[v] = nullptr;
  vt_isarc[v] = 0;
  vt_recoff[v] = 0;

  // The optional parts have a fixed order. In "AGE<2>[6.0](Age)=c3" the text parsed from here is
  // "<2>[6.0](Age)=c3"; a part out of order ends at the test for '='.
  const char* p = spec;
  // Storage type.
  int stype = 4;
  bool stype_given = false;
  if (*p == '<') {
    p++;
    if (!read_int(&p, &stype) || *p != '>') return syntax(1);
    p++;
    if (!(stype < 0 || stype == 0 || stype == 1 || stype == 2 || stype == 4 || stype == 5 ||
          stype == 8))
      return syntax(1);
    stype_given = true;
  }
  vt_stype[v] = stype;
  // Print format.
  int w = 0, d = 0;
  if (*p == '[') {
    p++;
    // "[8.2]" sets width 8 and 2 decimals, "[8]" leaves the decimals at 0. A negative width is
    // accepted only together with decimals, so "[-8]" is refused.
    if (!read_int(&p, &w)) return syntax(2);
    if (*p == '.') {
      p++;
      if (!read_int(&p, &d)) return syntax(2);
    } else if (w < 0) {
      return syntax(2);
    }
    if (*p != ']') return syntax(2);
    p++;
  } else {
    // Without a format the width follows the storage type; types 4, 8 and strings start from 0.
    w = stype == 0 ? 2 : stype == 1 ? 4 : stype == 2 ? 6 : stype == 5 ? 11 : 0;
  }
  vt_pwidth[v] = w;
  vt_pdec[v] = d;
  vt_buildfmt(v);
  // Label.
  if (*p == '(') {
    const char* s = p + 1;
    // Brackets inside the label are counted, so "(Income (net))" gives the label "Income (net)".
    // An unclosed label runs to the end of the text and fails.
    int depth = 1;
    const char* e = s;
    while (*e) {
      if (*e == '(') depth++;
      else if (*e == ')' && --depth == 0) break;
      e++;
    }
    if (*e != ')' || e - s > VT_LABELMAX) return syntax(3);
    vt_label[v] = dup_text(s, static_cast<std::size_t>(e - s));
    if (!vt_label[v]) return nomem();
    if (e - s > vt_labelw) vt_labelw = static_cast<int>(e - s);
    p = e + 1;
  }
  if (*p != '=') return syntax(4);
  p++;
  if (*p == '\0') return syntax(5);

  // Definition text.
  if (range_off >= 0) {
    // A range reads consecutive input columns: the definition must be cK.
    const char* c = p + 1;
    // "X{3,5}=c10" defines X3=c10, X4=c11 and X5=c12: K is 10 and range_off runs from 0 to 2. The
    // bound on K keeps their sum within an int.
    int K = 0;
    if (*p != 'c' || !std::isdigit(static_cast<unsigned char>(*c)) || !read_int(&c, &K) ||
        *c != '\0' || K < 1 || K > INT_MAX - range_off) {
      msg_print("Syntax error in variable: %s\n", text);
      undo_slot(v);
      return -1;
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "c%d", K + range_off);
    vt_def[v] = dup_text(buf, std::strlen(buf));
  } else if (std::strstr(p, "then")) {
    std::size_t n = std::strlen(p);
    // Twice the length is enough: an "if" of two characters adds one opening and at most one
    // closing bracket, and the other replacements do not lengthen the text.
    char* out = static_cast<char*>(std::malloc(2 * n + 1));
    if (!out) return nomem();
    if (vt_ifrewrite(p, out) < 0) {
      std::free(out);
      msg_print("Syntax error in variable: %s\n", text);
      undo_slot(v);
      return -1;
    }
    vt_def[v] = out;
  } else {
    vt_def[v] = dup_text(p, std::strlen(p));
  }
  if (!vt_def[v]) return nomem();
  const char* def = vt_def[v];

  // Kind and compiled form.
  int kind = VK_ORDINARY;
  // Code of the single item stored for definitions that are not compiled. By default it refers to
  // the variable's own slot; the branches below replace it where needed or turn to the compiler by
  // clearing one.
  int one_code = tc_var + v;
  bool one = true;
  auto widen = [&](int width) { return width <= vt_strbuflen || vt_strbufalloc(width) == 0; };
  // The prefix test also catches the forms with a width. "spss(12)" becomes a string of type -12,
  // while plain "spss" keeps the numeric type parsed above.
  if (has_prefix(def, "spss") || has_prefix(def, "stata")) {
    one_code = -1;
    int sw = imported_width(def);
    if (sw > 0 && (has_prefix(def, "spss(") || has_prefix(def, "stata("))) {
      kind = VK_STRING;
      vt_stype[v] = -sw;
      if (!widen(sw)) {
        undo_slot(v);
        return -3;
      }
    }
  } else if (has_prefix(def, "str(")) {
    // "str(3,7)" covers 5 characters, so the storage type becomes -5 and the offset 2. This
    // replaces a type given in angle brackets.
    const char* s = def + 4;
    int a = 0, b = 0;
    if (!read_int(&s, &a) || *s != ',') return syntax(6);
    s++;
    if (!read_int(&s, &b) || *s != ')' || s[1] != '\0' || a < 1 || b < a) return syntax(6);
    kind = VK_STRING;
    vt_stype[v] = -(b - a + 1);
    vt_recoff[v] = a - 1;
    if (!widen(b - a + 1)) {
      undo_slot(v);
      return -3;
    }
  } else if (has_prefix(def, "A:")) {
    if (std::strlen(def + 2) < 3) {
      msg_print("Syntax error in archive variable: %s\n", text);
      undo_slot(v);
      return -1;
    }
    // Archive text carries no width of its own, so the variable is a string only when a negative
    // type was written out.
    if (stype_given && stype < 0) {
      kind = VK_STRING;
      if (!widen(-stype)) {
        undo_slot(v);
        return -3;
      }
    }
    vt_isarc[v] = 1;
    nv_narc++;
  } else if (has_prefix(def, "M:")) {
    one_code = tc_var;
  } else {
    one = false;
  }
  // A negative storage type is the width of a string: a definition that
  // makes no string cannot have one.
  if (stype_given && stype < 0 && kind != VK_STRING) return syntax(1);

  int ok = 0;
  if (one) {
    int c = one_code, ix = 0;
    double x = 0.0;
    if (one_code == tc_var + v) x = v;
    ok = store_code(v, 1, &c, &x, &ix);
  } else {
    // Lets the code reached from ex_compile see which variable is being defined. Both are cleared
    // straight after the call, before the result is tested, so that an error exit does not leave
    // them set.
    vt_defname = name;
    vt_defidx = v;
    int r = ex_compile(def, 0);
    vt_defname = nullptr;
    vt_defidx = -1;
    if (r < 0 || ex_ncode <= 0) {
      msg_print("Syntax error (%d) in variable: %s\n", -r, text);
      if (r < 0) ex_cerror(r);
      undo_slot(v);
      return -1;
    }
    // A lone item with either of these codes makes the variable a constant. Its storage type
    // becomes 8 whatever was written, except under epflag.
    if (ex_ncode == 1 && (ex_code[0] == 0 || ex_code[0] == 1902)) {
      kind = VK_CONST;
      if (!epflag) vt_stype[v] = 8;
    } else {
      int nv = 0, nc = 0, nb = 0, ne = 0;
      // Counts the kinds of variables the code refers to. References to episode variables need
      // epflag and can't be mixed with block variables, so at most one of the two counts is above
      // 0 when the kind is chosen.
      ex_kinds(ex_ncode, ex_code, &nv, &nc, &nb, &ne, 0);
      if (ne > 0 && !epflag) {
        err_report(ERR_TYPE5, 1);
        undo_slot(v);
        return -2;
      }
      if (ne > 0 && nb > 0) {
        msg_print("Error: type 4 and type 5 variables not compatible.\n");
        undo_slot(v);
        return -2;
      }
      kind = ne > 0 ? VK_EPISODE : nb > 0 ? VK_BLOCK : VK_ORDINARY;
    }
    ok = store_code(v, ex_ncode, ex_code, ex_value, ex_index);
  }
  if (!ok) return nomem();
  if (epflag) kind = VK_EPISODE;
  vt_kind[v] = static_cast<std::int8_t>(kind);
  // Strings have no numeric width or decimals, so whatever was parsed is dropped and the format is
  // built again.
  if (kind == VK_STRING) {
    vt_pwidth[v] = 0;
    vt_pdec[v] = 0;
    vt_buildfmt(v);
  }
  // Nothing after this can fail, which is why the exits above need only undo_slot and no
  // unlinking.
  vt_link(v);
  return 0;
}

}  // namespace

// pf_build works on w and d by address, so the values it leaves are stored back and the listing
// agrees with the format.
void vt_buildfmt(int v) {
  int w = vt_pwidth[v], d = vt_pdec[v];
  std::string f;
  pf_build(&w, &d, f, 0, ' ', 0);
  vt_pwidth[v] = w;
  vt_pdec[v] = d;
  std::snprintf(vt_pfmt[v], VT_PFMTSIZE, "%s", f.c_str());
}

// ---------------------------------------------------------------------------
// Read access.

int vt_first() { return vt_head; }
int vt_nextvar(int v) { return in_table(v) ? vt_next[v] : -1; }
const char* vt_getname(int v) { return in_table(v) && vt_name[v] ? vt_name[v] : ""; }
int vt_getkind(int v) { return in_table(v) && vt_state[v] != VS_FREE ? vt_kind[v] : 0; }
int vt_getstype(int v) { return in_table(v) ? vt_stype[v] : 4; }
int vt_count() { return vt_nvar; }
int vt_varkind(int slot) { return vt_getkind(slot); }
const char* vt_varname(int slot) { return vt_getname(slot); }

// ---------------------------------------------------------------------------
// Start-up.

int vt_alloc() {
  int n = maxnv;
  // The bucket count is the smallest power of two, from 16 up, that is at least twice maxnv: 1000
  // variables get 2048 buckets. Chains thus stay short even in a full table.
  unsigned nb = 16;
  while (nb < 2u * static_cast<unsigned>(n)) nb <<= 1;
  vt_def = new (std::nothrow) char*[n];
  vt_name = new (std::nothrow) char*[n];
  vt_label = new (std::nothrow) char*[n];
  vt_col = new (std::nothrow) unsigned char*[n];
  vt_recoff = new (std::nothrow) std::int32_t[n];
  vt_state = new (std::nothrow) std::int8_t[n];
  vt_kind = new (std::nothrow) std::int8_t[n];
  vt_isarc = new (std::nothrow) std::int8_t[n];
  vt_stype = new (std::nothrow) std::int32_t[n];
  vt_pwidth = new (std::nothrow) std::int32_t[n];
  vt_pdec = new (std::nothrow) std::int32_t[n];
  vt_next = new (std::nothrow) std::int32_t[n];
  vt_ncode = new (std::nothrow) std::int32_t[n];
  vt_code = new (std::nothrow) int*[n];
  vt_const = new (std::nothrow) double*[n];
  vt_cidx = new (std::nothrow) int*[n];
  vt_curval = new (std::nothrow) double[n];
  vt_hlink = new (std::nothrow) int[n];
  vt_prevl = new (std::nothrow) int[n];
  vt_hhead = new (std::nothrow) int[nb];
  if (!vt_def || !vt_name || !vt_label || !vt_col || !vt_recoff || !vt_state || !vt_kind ||
      !vt_isarc || !vt_stype || !vt_pwidth || !vt_pdec || !vt_next || !vt_ncode || !vt_code ||
      !vt_const || !vt_cidx || !vt_curval || !vt_hlink || !vt_prevl || !vt_hhead) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  vt_hmask = nb - 1;
  for (unsigned b = 0; b < nb; b++) vt_hhead[b] = -1;
  mem_account(18, maxnv);
  mem_account(33, maxnv);
  if (ex_alloc(10000, 1) != 0) return -1;
  vt_pfmt = new (std::nothrow) char[n][VT_PFMTSIZE];
  if (!vt_pfmt) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  mem_account(10, maxnv);
  // new leaves these arrays uninitialised, and later code relies on null pointers and VS_FREE to
  // recognise an unused slot.
  for (int v = 0; v < n; v++) {
    vt_def[v] = vt_name[v] = vt_label[v] = nullptr;
    vt_col[v] = nullptr;
    vt_recoff[v] = 0;
    vt_state[v] = VS_FREE;
    vt_kind[v] = 0;
    vt_isarc[v] = 0;
    vt_stype[v] = 4;
    vt_pwidth[v] = vt_pdec[v] = 0;
    vt_pfmt[v][0] = '\0';
    vt_next[v] = -1;
    vt_ncode[v] = 0;
    vt_code[v] = nullptr;
    vt_const[v] = nullptr;
    vt_cidx[v] = nullptr;
    vt_curval[v] = 0.0;
    vt_hlink[v] = -1;
    vt_prevl[v] = -1;
  }
  vt_nvar = 0;
  vt_head = vt_tail = -1;
  vt_lowfree = 0;
  return 0;
}

int vt_freeslot() {
  if (!vt_state) return -1;
  // Finds a slot without reserving it, so repeated calls return the same one until vt_link takes
  // it. A full table moves vt_lowfree to maxnv, and further calls fail at once until vt_unlink
  // lowers it.
  for (int v = vt_lowfree; v < maxnv; v++) {
    if (vt_state[v] == VS_FREE) {
      vt_lowfree = v;
      return v;
    }
  }
  vt_lowfree = maxnv;
  return -1;
}

// ---------------------------------------------------------------------------
// Names.

int vt_lookup(const char* name, int len) {
  if (!vt_hhead || len <= 0 || len > VT_NAMEMAX) return -1;
  unsigned b = name_hash(name, len) & vt_hmask;
  for (int v = vt_hhead[b]; v >= 0; v = vt_hlink[v]) {
    const char* s = vt_name[v];
    // The test for the terminator makes the match exact: looking up "AGE" does not find "AGE2".
    if (std::strncmp(s, name, len) == 0 && s[len] == '\0') return v;
  }
  return -1;
}

// name needs room for VT_NAMEMAX + 1 characters and is terminated whether or not the variable
// exists. Callers use its length to see where the scan ended; "AGE<2>=c3" gives "AGE".
static int vt_findstop(const char* text, char* name, const char* stops) {
  int n = 0;
  while (text[n] && n < VT_NAMEMAX && !std::strchr(stops, text[n])) {
    name[n] = text[n];
    n++;
  }
  name[n] = '\0';
  return vt_lookup(name, n);
}

// Stops at the characters that may follow a name being defined, including the '{' of a range.
// vt_findref stops at those around a name used in other text.
int vt_find(const char* text, char* name) { return vt_findstop(text, name, "(,<=[{"); }

int vt_findref(const char* text, char* name) { return vt_findstop(text, name, "(),:<=[]"); }

// Lower-case letters can't start a name, though they may follow later. This is what keeps names
// apart from operators and words such as "then".
int vt_namestart(int c) { return (c >= 'A' && c <= 'Z') || c == '$' || c == '@' || c == '_'; }

int vt_namelen(const char* text) {
  if (!vt_namestart(static_cast<unsigned char>(text[0]))) return 0;
  int n = 0;
  while (std::isalnum(static_cast<unsigned char>(text[n])) || text[n] == '$' || text[n] == '@' ||
         text[n] == '_')
    n++;
  return n;
}

int vt_namechar(int c) {
  return (std::isalnum(static_cast<unsigned char>(c)) || c == '$' || c == '@' || c == '_') ? c
                                                                                        : '_';
}

template <class T>
static int maxnamelen(int n, const T* list) {
  int m = 0;
  for (int i = 0; i < n; i++) {
    // Negative entries are the bracketed ones from vl_scan, stored as -v - 1, so -4 means slot 3.
    int v = list[i] < 0 ? -list[i] - 1 : list[i];
    int l = static_cast<int>(std::strlen(vt_getname(v)));
    if (l > m) m = l;
  }
  return m;
}

int vt_maxnamelen(int n, const std::int16_t* list) { return maxnamelen(n, list); }
int vt_maxnamelen(int n, const int* list) { return maxnamelen(n, list); }
int vl_namewidth(int n, const std::int16_t* list) { return maxnamelen(n, list); }

// ---------------------------------------------------------------------------
// Definitions.

int vt_define(const char* text, int epflag) {
  int v = vt_freeslot();
  if (v < 0) {
    msg_print("Error: exceeded max number of variables (%d).\n", maxnv);
    return 1;
  }
  char name[VT_NAMEMAX + 1];
  // For a range this looks up the bare name, so "X{1,3}=c1" is refused when a variable X exists.
  // The member names are checked one by one further down.
  if (vt_find(text, name) >= 0) {
    msg_print("Already used: %s\n", text);
    return -1;
  }
  const char* p = text + std::strlen(name);
  // A name holding characters that no name may hold leaves the scan inside
  // it, as a name that is too long does: no '=' follows.
  if (vt_namelen(text) < static_cast<int>(std::strlen(name))) p = "";
  if (*p != '{') return define_one(v, text, name, p, -1, epflag);

  // Range NAME{a,b} or NAME{n}.
  const char* s = p + 1;
  // "X{3}" means members 1 to 3 and "X{0,2}" means 0 to 2. A single number must be at least 1; a
  // pair must not be negative or descending.
  int a = 0, b = 0;
  bool ok = read_int(&s, &a);
  if (ok && *s == ',') {
    s++;
    ok = read_int(&s, &b) && a >= 0 && a <= b;
  } else if (ok) {
    ok = a >= 1;
    b = a;
    a = 1;
  }
  if (!ok || *s != '}') {
    msg_print("Syntax error in variable: %s\n", text);
    return -1;
  }
  const char* spec = s + 1;
  // The first member uses the slot found at the top. A failure ends the loop at that member, and
  // the ones before it stay defined.
  for (int i = a; i <= b; i++) {
    if (i > a) {
      v = vt_freeslot();
      if (v < 0) {
        msg_print("Error: exceeded max number of variables (%d).\n", maxnv);
        return 1;
      }
    }
    char member[40];
    int n = std::snprintf(member, sizeof member, "%s%d", name, i);
    // snprintf returns the full length even if it had to cut the text, so a long name can't slip
    // through shortened.
    if (n > VT_NAMEMAX) {
      msg_print("Syntax error in variable: %s\n", text);
      msg_print("Exceeded max var name length.\n");
      return -1;
    }
    if (vt_lookup(member, n) >= 0) {
      msg_print("Already used: %s\n", member);
      return -1;
    }
    int r = define_one(v, text, member, spec, i - a, epflag);
    if (r != 0) return r;
  }
  return 0;
}

// Turns "ifA>1then2else3" into "if(A>1,2,3)" and returns the new length, or -1 when the nesting
// exceeds maxlev. out must hold twice the length of text plus the terminator. count[L] is the
// number of brackets opened at level L that still have to be closed.
int vt_ifrewrite(const char* text, char* out) {
  constexpr int maxlev = 499;
  int count[maxlev + 1];
  int L = 0;
  count[0] = 0;
  int o = 0;
  const char* p = text;
  while (*p) {
    // An "if" followed by lower-case letters is left as part of a longer word, unless those
    // letters and digits form an operator name.
    if (p[0] == 'i' && p[1] == 'f' &&
        (!(p[2] >= 'a' && p[2] <= 'z') || is_opname(p + 2))) {
      if (L >= maxlev) {
        out[o] = '\0';
        return -1;
      }
      out[o++] = 'i';
      out[o++] = 'f';
      out[o++] = '(';
      count[L]++;
      L++;
      count[L] = 0;
      p += 2;
    } else if (std::strncmp(p, "then", 4) == 0) {
      out[o++] = ',';
      p += 4;
    } else if (std::strncmp(p, "else", 4) == 0) {
      // An else first closes the finished ifs inside the branch before it, then drops to the level
      // of its own if. In "ifAthenifBthen1else2else3" the second else closes the inner bracket,
      // which gives "if(A,if(B,1,2),3)".
      while (count[L] > 0) {
        out[o++] = ')';
        count[L]--;
      }
      if (L > 0) L--;
      out[o++] = ',';
      p += 4;
    } else {
      out[o++] = *p++;
    }
  }
  // Closes what is still open at the current level, normally the outermost if.
  while (count[L] > 0) {
    out[o++] = ')';
    count[L]--;
  }
  out[o] = '\0';
  return o;
}

// ---------------------------------------------------------------------------
// Removal.

// Takes v out of the list of defined variables; returns its predecessor.
static int list_detach(int v) {
  int prev = vt_prevl[v];
  // The stored predecessor must really lead to v before links are rewritten. A slot that is not
  // listed has -1 there and is not the head, so it stops here.
  if (prev < 0 ? vt_head != v : vt_next[prev] != v) fatal(15);
  int next = vt_next[v];
  if (prev < 0) vt_head = next;
  else vt_next[prev] = next;
  if (next >= 0) vt_prevl[next] = prev;
  else vt_tail = prev;
  vt_next[v] = vt_prevl[v] = -1;
  vt_nvar--;
  return prev;
}

// Expects a slot whose column is already gone. The hash is not touched; vt_freestr has taken the
// name out before. Lowering vt_lowfree keeps the rule that no slot below it is free.
void vt_unlink(int v) {
  if (v < 0 || vt_head < 0) fatal(15);
  if (vt_state[v] != VS_DEFINED) fatal(51);
  list_detach(v);
  vt_state[v] = VS_FREE;
  if (v < vt_lowfree) vt_lowfree = v;
}

// Takes the variable out of list and hash but keeps its state, strings and code, so the slot is
// not handed out and its name is not found. The returned predecessor belongs in the matching
// vt_unhide.
int vt_hide(int v) {
  if (!in_table(v) || vt_state[v] == VS_FREE) fatal(15);
  int prev = list_detach(v);
  hash_remove(v);
  return prev;
}

void vt_unhide(int v, int prev) {
  if (!in_table(v) || vt_state[v] == VS_FREE) fatal(15);
  // prev must be listed at this moment, or -1 for the head. Several hidden variables therefore
  // have to come back in reverse order, since one may be the predecessor of another.
  int next = prev < 0 ? vt_head : vt_next[prev];
  vt_prevl[v] = prev;
  vt_next[v] = next;
  if (prev < 0) vt_head = v;
  else vt_next[prev] = v;
  if (next >= 0) vt_prevl[next] = v;
  else vt_tail = v;
  hash_insert(v);
  vt_nvar++;
}

void vt_freestr(int v) {
  if (v < 0) fatal(17);
  if (vt_state[v] != VS_DEFINED) fatal(50);
  // Must precede the release of the name, from which hash_remove finds the bucket.
  if (vt_name[v]) hash_remove(v);
  std::free(vt_name[v]);
  std::free(vt_def[v]);
  std::free(vt_label[v]);
  vt_name[v] = vt_def[v] = vt_label[v] = nullptr;
  if (vt_ncode[v] > 0) {
    std::free(vt_code[v]);
    std::free(vt_const[v]);
    std::free(vt_cidx[v]);
    vt_code[v] = nullptr;
    vt_const[v] = nullptr;
    vt_cidx[v] = nullptr;
    vt_ncode[v] = 0;
  }
  vt_kind[v] = 0;
  vt_isarc[v] = 0;
}

void vt_delete(int v) {
  if (!in_table(v)) fatal(17);
  // The order is fixed: vt_freestr and vt_unlink both insist on VS_DEFINED, so the column goes
  // first, and the strings go before vt_unlink marks the slot free.
  if (vt_state[v] == VS_COLUMN) vt_colfree(v);
  vt_freestr(v);
  vt_unlink(v);
  if (vt_ncode[v] != 0) fatal(16);
}

void vt_deletefrom(int v) {
  if (!in_table(v) || vt_state[v] == VS_FREE) return;
  // Deletes from the tail backwards up to and including v, so later definitions go before the
  // earlier ones they may refer to.
  while (vt_tail >= 0) {
    int t = vt_tail;
    vt_delete(t);
    if (t == v) break;
  }
}

void vt_clearall() {
  if (!vt_state) return;
  nl_delete(NL_MAX);
  while (vt_head >= 0) vt_delete(vt_head);
  // A size of 0 only releases the string buffer. The slot arrays stay allocated for new
  // definitions.
  vt_strbufalloc(0);
}

// ---------------------------------------------------------------------------
// Listing.

static void pad(int n) {
  // A count of zero or less prints nothing, so callers needn't check their differences.
  for (int i = 0; i < n; i++) msg_print(" ");
}

void vt_prname(int v) {
  const char* s = vt_getname(v);
  msg_print("%s ", s);
  pad(vt_namew - static_cast<int>(std::strlen(s)));
}

void vt_prlabel(int v) {
  if (vt_labelw <= 0) return;
  const char* s = in_table(v) && vt_label[v] ? vt_label[v] : "";
  msg_print("%s ", s);
  pad(vt_labelw - static_cast<int>(std::strlen(s)));
}

void vt_prnamehdr() {
  msg_print("Variable ");
  // "Variable " already takes 9 characters of a column that is vt_namew + 1 wide: with a name
  // width of 12, 4 blanks follow.
  pad(vt_namew + 1 - 9);
}

void vt_prlabelhdr() {
  if (vt_labelw <= 0) return;
  msg_print("Label  ");
  pad(vt_labelw + 1 - 7);
}

void vt_list(int v) {
  int lab = vt_labelw > 0 ? vt_labelw + 1 : 0;
  msg_print("Idx ");
  vt_prnamehdr();
  vt_prlabelhdr();
  msg_print(" T   S  PFmt  Definition\n");
  prt_nchar('-', vt_namew + lab + 29, 1);
  // A negative or unused slot lists the whole table; otherwise the listing runs from v to the end.
  int start = v < 0 || !in_table(v) || vt_state[v] == VS_FREE ? vt_head : v;
  int idx = 0;
  for (int k = start; k >= 0; k = vt_next[k]) {
    msg_print("%3d ", ++idx);
    vt_prname(k);
    vt_prlabel(k);
    // The sign of a string type is dropped for display, since the kind beside it already shows
    // that it is a string.
    int st = vt_stype[k] < 0 ? -vt_stype[k] : vt_stype[k];
    msg_print("%2d %3d %3d.%-2d ", vt_kind[k], st, vt_pwidth[k], vt_pdec[k]);
    const char* d = vt_def[k] ? vt_def[k] : "";
    int nif = 0;
    for (const char* c = d; *c; c++) {
      // The first "if(" stays on the line and each later one begins a new indented line.
      if (std::strncmp(c, "if(", 3) == 0 && nif++ > 0) {
        msg_print("\n ");
        pad(vt_namew + lab + 16);
      }
      msg_print("%c", *c);
    }
    msg_print("\n");
  }
}

// ---------------------------------------------------------------------------
// String work buffer.

int vt_strbufalloc(std::int64_t n) {
  // The old buffer goes first, so its contents are lost and pointers to it become invalid even if
  // the new request then fails. In that case vt_strbuflen is 0.
  if (vt_strbuf) {
    std::free(vt_strbuf);
    mem_account(-vt_strbufsize, 1);
    vt_strbuf = nullptr;
    vt_strbufsize = 0;
    vt_strbuflen = 0;
  }
  if (n <= 0) return 0;
  // Keeps the two extra bytes from carrying the size beyond an int.
  if (n > INT_MAX - 2) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  vt_strbuf = static_cast<char*>(std::malloc(static_cast<std::size_t>(n) + 2));
  if (!vt_strbuf) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  vt_strbufsize = n + 2;
  vt_strbuflen = static_cast<int>(n);
  mem_account(vt_strbufsize, 1);
  return 0;
}

// ---------------------------------------------------------------------------
// Variable lists.

int vl_alloc(int n) {
  // Replaces the list instead of extending it: earlier entries are gone, and n <= 0 only frees.
  // vl_bufsize counts entries, not bytes.
  if (vl_buf) {
    std::free(vl_buf);
    mem_account(-vl_bufsize, static_cast<std::int64_t>(sizeof(std::int16_t)));
    vl_buf = nullptr;
    vl_bufsize = 0;
  }
  if (n <= 0) return 0;
  vl_buf = static_cast<std::int16_t*>(std::malloc(sizeof(std::int16_t) * static_cast<std::size_t>(n)));
  if (!vl_buf) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  vl_bufsize = n;
  mem_account(n, static_cast<std::int64_t>(sizeof(std::int16_t)));
  return 0;
}

const char* vl_scan(const char* text, int* count, int cap, std::int16_t* out, int* ngroup) {
  const char* p = text;
  int n = 0, ng = 0, last = -1;
  bool group = false, err = false;
  auto add = [&](int v) {
    // Entries beyond cap are counted but not stored, so a pass with cap 0 measures the list.
    // Bracketed entries become -v - 1: slot 3 is stored as -4, and slot 0 as -1 stays distinct
    // from a plain 0.
    if (n < cap && out) out[n] = static_cast<std::int16_t>(group ? -v - 1 : v);
    n++;
    if (group) ng++;
    last = v;
  };
  // A name at p: a variable (one entry) or a namelist (its members); the
  // first entry only when first_only, the rest left in *rest/*nrest.
  auto item = [&](int len, bool first_only, const std::int16_t** rest, int* nrest) {
    if (len > VT_NAMEMAX) return false;
    // A variable takes precedence over a namelist of the same name.
    int v = vt_lookup(p, len);
    *nrest = 0;
    if (v >= 0) {
      if (first_only) return true;
      add(v);
      return true;
    }
    char nm[VT_NAMEMAX + 1];
    std::memcpy(nm, p, len);
    nm[len] = '\0';
    int k = nl_find(nm);
    if (k < 0) return false;
    int c = nl_count(k);
    const std::int16_t* m = nl_members(k);
    for (int i = 0; i < c; i++)
      if (vt_getkind(m[i]) == 0) return false;  // a member that no longer exists
    if (first_only) {
      *rest = m + 1;
      *nrest = c - 1;
      return true;
    }
    for (int i = 0; i < c; i++) add(m[i]);
    return true;
  };
  for (;;) {
    // A bracket may enclose several names but not another bracket. Entries added before its ')'
    // count as grouped.
    if (*p == '(') {
      if (group) {
        err = true;
        break;
      }
      group = true;
      p++;
      if (*p == '(') {
        err = true;
        break;
      }
    }
    int len = vt_namelen(p);
    // Text that does not start a name ends the list without being an error; the caller continues
    // from the returned position.
    if (len == 0) break;
    const std::int16_t* rest = nullptr;
    int nrest = 0;
    if (!item(len, false, &rest, &nrest)) {
      err = true;
      break;
    }
    p += len;
    if (group && *p == ')') {
      group = false;
      p++;
    }
    if (*p != ',') break;
    if (p[1] == ',') {
      // A range from the entry after the last one added to B.
      p += 2;
      int lb = vt_namelen(p);
      if (lb == 0 || !item(lb, true, &rest, &nrest)) {
        err = true;
        break;
      }
      int B = vt_lookup(p, lb);
      // rest points at the second member of the namelist, so rest[-1] is its first, which ends the
      // range. The remaining members follow after it.
      if (B < 0) B = rest[-1];
      // With slots 0 to 4 defined in order, a range from slot 0 to slot 3 adds 1 and 2 here and 3
      // below. The walk ends at the first listed slot that is not below B. With nothing added
      // before, it starts at the head.
      for (int k = last >= 0 ? vt_next[last] : vt_head; k >= 0 && k < B; k = vt_next[k]) add(k);
      add(B);
      for (int i = 0; i < nrest; i++) add(rest[i]);
      p += lb;
      if (group && *p == ')') {
        group = false;
        p++;
      }
      if (*p == ',' && p[1] == ',') {
        err = true;
        break;
      }
      if (*p != ',') break;
    }
    p++;
  }
  // Gives back a bracket and then a comma that no name followed, so for "A,(" the returned
  // position is the comma and the caller can interpret the rest itself.
  if (p > text && p[-1] == '(') {
    p--;
    group = false;
  }
  if (p > text && p[-1] == ',') p--;
  // A bracket opened before a name and never closed spoils the list.
  if (group) err = true;
  *count = err ? -1 : n;
  *ngroup = ng;
  return p;
}

const char* vl_parse(const char* text, int* count, int msg, int* ngroup) {
  int n = 0, ng = 0;
  // The first pass only counts, so the buffer can be made to fit before the second pass fills it.
  const char* end = vl_scan(text, &n, 0, nullptr, &ng);
  *ngroup = 0;
  // *count ends as -1 for an error, 0 for an empty list and -2 when memory runs out; vl_buf is
  // released in each case and *ngroup stays 0.
  if (n <= 0) {
    vl_alloc(0);
    *count = n < 0 ? -1 : 0;
    if (msg) msg_print("Syntax error or undefined variables.\n");
    return end;
  }
  if (vl_alloc(n) != 0) {
    *count = -2;
    return text;
  }
  int n2 = 0;
  const char* e = vl_scan(text, &n2, n, vl_buf, &ng);
  // Both passes must agree, otherwise the buffer is dropped and the list counts as an error.
  if (n2 != n) {
    vl_alloc(0);
    *count = -1;
    if (msg) msg_print("Syntax error or undefined variables.\n");
    return e;
  }
  *count = n;
  *ngroup = ng;
  return e;
}
