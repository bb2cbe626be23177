// The nvar( command: parameters, set-up, the reading loop and its reports.
#include "data/nvar.h"
#include "ehist/episode.h"
#include "core/cmd.h"
#include "core/items.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/scan.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/datasort.h"
#include "data/dmcmd.h"
#include "data/exchange/archive.h"
#include "data/nvread.h"
#include "data/vartab.h"
#include "expr/compile.h"
#include "expr/optab.h"
#include "expr/random.h"
#include "expr/range.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Runs the command that defines new variables and fills them for the cases, from data files, an
// archive member or computation alone. nvar resets the state, then nvar_work parses the
// parameters, compiles the selections, checks that the options fit together, allocates the columns
// and calls nv_read. nv_read takes one record at a time through selection, matching, conversion
// and block handling; the result is a new data matrix, columns added to an existing one, or a text
// file. The steps share file-level state and the chain of new variables starting at nv_first, so
// their order matters. nvar releases what was held on success and failure alike.
double* nv_colval = nullptr;
int nv_ncol = 0;
double nv_mblnk = -1.0;
int nv_dfrows = 0;

namespace {

// A compiled expression kept for the whole command.
struct NvCode {
  // Three parallel arrays of n entries, copied from the expression compiler's globals so that
  // several selections can exist at once.
  BookedVec<int> code, idx;
  BookedVec<double> val;
  int n = 0;
  bool on = false;
  // Also switches the selection off: nv_read tests on, and nv_columns relies on n being 0 for a
  // selection that was not compiled.
  void release() {
    code.release();
    idx.release();
    val.release();
    n = 0;
    on = false;
  }
};

// Place of input column col in a fixed format record: positions a to b, counted from 1, both
// included.
struct FfmtItem {
  int col, a, b;
};

// NvarState.
int nv_first = -1;       // first new slot
int nv_nnew = 0;         // new variables defined
int nv_nstr = 0;         // new string variables read from records
int nv_noc = 0, nv_bsize = 0;
int nv_fmtset = 0, nv_fmtw = 0, nv_fmtd = 0;
// Value given to the new variables in existing cases that no record filled; mmatch= replaces it.
double nv_mmatch = -3.0;
int nv_arcdic = 0;
std::string nv_iseltxt, nv_vseltxt, nv_bseltxt, nv_breaktxt;
NvCode nv_iselc, nv_vselc, nv_bselc, nv_breakc;
char nv_dfname[PAR_NAMELEN + 1];
int nv_dfset = 0, nv_df1 = 0;
std::FILE* nv_dffp = nullptr;
std::string nv_keeptxt, nv_droptxt;
int nv_nmatch = 0;
// Pair k matches the new variable nv_matchnew[k] with the existing variable nv_matchold[k]. The
// keys array in nv_read has the same limit of five.
int nv_matchnew[5], nv_matchold[5];
int nv_dblock = -1;
std::vector<FfmtItem> nv_ffmt;
char nv_sepc = ' ';
int nv_l0 = 0;
int nv_reading = 0;   // records are read from data files
int nv_matching = 0;  // match= is in force
// Variables in output order for df=. A dropped one is overwritten with -1 and not removed, so that
// its index still agrees with nv_dffmt.
BookedVec<int> nv_dflist;
std::vector<std::string> nv_dffmt;
int nv_dflist_n = 0;
std::int64_t nv_written = 0;
int nv_nblocks = 0, nv_minblock = 0, nv_maxblock = 0;

// Puts parameters and counters back to their defaults, so that nothing from an earlier command
// shows through. nv_first becomes -1 here, hence nvar must choose the first slot afterwards. The
// compiled selections, the output list and the output file are not touched, since nvar releases
// those at the end of each command.
void state_reset() {
  nv_first = -1;
  nv_nnew = nv_nstr = 0;
  nv_noc = nv_bsize = 0;
  nv_fmtset = nv_fmtw = nv_fmtd = 0;
  nv_mmatch = -3.0;
  nv_arcdic = 0;
  nv_iseltxt.clear();
  nv_vseltxt.clear();
  nv_bseltxt.clear();
  nv_breaktxt.clear();
  nv_dfname[0] = '\0';
  nv_dfset = nv_df1 = 0;
  nv_keeptxt.clear();
  nv_droptxt.clear();
  nv_nmatch = 0;
  nv_dblock = -1;
  nv_ffmt.clear();
  nv_sepc = ' ';
  nv_l0 = 0;
  nv_reading = nv_matching = 0;
  nv_dflist_n = 0;
  nv_written = 0;
  nv_nblocks = nv_minblock = nv_maxblock = 0;
  nv_dfrows = 0;
  nv_readreset();
}

// Item helpers: the text [p, e) of one item.
bool item_is(const char* p, const char* e, const char* word) {
  std::size_t n = std::strlen(word);
  return static_cast<std::size_t>(e - p) == n && std::strncmp(p, word, n) == 0;
}
bool starts(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

// An integer after the prefix filling the item exactly.
bool int_item(const char* p, const char* e, const char* pre, int* out) {
  std::size_t n = std::strlen(pre);
  if (!starts(p, pre)) return false;
  const char* s = p + n;
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  // The number must use up the whole item: for noc=100 the parse stops at e and gives 100, while
  // for noc=10x it stops at x and the item is refused, leaving *out as it was.
  if (end == s || end != e || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}
bool dbl_item(const char* p, const char* e, const char* pre, double* out) {
  std::size_t n = std::strlen(pre);
  if (!starts(p, pre)) return false;
  const char* s = p + n;
  char* end = nullptr;
  double v = std::strtod(s, &end);
  if (end == s || end != e) return false;
  *out = v;
  return true;
}
// A file name after the prefix, up to the next ',' or ')'.
const char* name_item(const char* p, const char* pre, char* out) {
  const char* s = p + std::strlen(pre);
  const char* e = skip_item0(s);
  std::size_t len = static_cast<std::size_t>(e - s);
  // out must have room for PAR_NAMELEN + 1 characters. An empty or longer name gives null, which
  // the callers report as an error.
  if (len < 1 || len > PAR_NAMELEN) return nullptr;
  std::memcpy(out, s, len);
  out[len] = '\0';
  return e;
}

// The slot of the variable whose name is at p (exactly that name, followed
// by a non-name character), or -1; *len the name length.
int name_at(const char* p, int* len) {
  int n = vt_namelen(p);
  *len = n;
  if (n <= 0 || n > VT_NAMEMAX) return -1;
  return vt_lookup(p, n);
}

// One ffmt= item cK(a-b), cK(a,b) or cK(a); the position after it or null.
const char* ffmt_one(const char* p, FfmtItem* it) {
  // Examples: c3(5-8) and c3(5,8) both give col 3 with a = 5 and b = 8, and c3(5) gives a = b = 5.
  // Column and start must be positive and the end may not lie before the start. *it is written
  // only when the whole item is valid.
  if (*p != 'c') return nullptr;
  char* e = nullptr;
  long k = std::strtol(p + 1, &e, 10);
  if (e == p + 1 || k <= 0 || k > tc_colmax || *e != '(') return nullptr;
  const char* q = e + 1;
  long a = std::strtol(q, &e, 10);
  if (e == q || a <= 0 || a > INT32_MAX) return nullptr;
  long b = a;
  if (*e == '-' || *e == ',') {
    q = e + 1;
    b = std::strtol(q, &e, 10);
    if (e == q || b < a || b > INT32_MAX) return nullptr;
  }
  if (*e != ')') return nullptr;
  it->col = static_cast<int>(k);
  it->a = static_cast<int>(a);
  it->b = static_cast<int>(b);
  return e + 1;
}

// Walks the command text item by item. A branch that must find its own end sets next; the others
// leave it null and the item ends at e. A variable definition is entered in the table at once, so
// match= and dblock=, which look names up, can only refer to variables defined further to the left
// or already existing. Returns 0 at the closing bracket and -1 after an error.
int nv_params(const char* text) {
  const char* p = text;
  for (;;) {
    const char* e = skip_expr(p);  // end of an ordinary item
    // A comma after the last item is accepted before the closing ')'.
    if (e == p && *p == ')' && p > text && p[-1] == ',' && p[1] == '\0') return 0;
    const char* next = nullptr;     // position after the item when it is special
    int iv = 0;
    double dv = 0;
    if (int_item(p, e, "noc=", &iv) && iv > 0) nv_noc = iv;
    else if (int_item(p, e, "bsize=", &iv) && iv > 0) nv_bsize = iv;
    else if (int_item(p, e, "dreclen=", &iv) && iv > 0) nv_dreclen = iv;
    else if (int_item(p, e, "nmrec=", &iv) && iv > 0) nv_nmrec = iv;
    else if (starts(p, "fmt=") && std::sscanf(p + 4, "%d.%d", &nv_fmtw, &nv_fmtd) == 2 &&
             skip_item0(p) == e) nv_fmtset = 1;
    else if (dbl_item(p, e, "mstar=", &dv)) nv_mstar = dv;
    else if (dbl_item(p, e, "mpnt=", &dv)) nv_mpnt = dv;
    else if (dbl_item(p, e, "mblnk=", &dv)) nv_mblnk = dv;
    else if (dbl_item(p, e, "mgen=", &dv)) {
      nv_mgen = dv;
      nv_mgenset = 1;
    } else if (dbl_item(p, e, "mmatch=", &dv)) nv_mmatch = dv;
    else if (item_is(p, e, "arcdic")) nv_arcdic = 1;
    else if (starts(p, "dfile=")) {
      if (nv_nfiles >= NV_MAXFILES) {
        msg_print("Exceeded max number of data files.\n");
        return -1;
      }
      next = name_item(p, "dfile=", nv_dfile[nv_nfiles]);
      if (!next) {
        nv_synerr(p);
        return -1;
      }
      nv_nfiles++;
    } else if (starts(p, "isel=") || starts(p, "vsel=") || starts(p, "bsel=") ||
               starts(p, "break=")) {
      const char* s = std::strchr(p, '=') + 1;
      next = skip_value(s);
      std::string t(s, static_cast<std::size_t>(next - s));
      if (p[0] == 'i') nv_iseltxt = t;
      else if (p[0] == 'v') nv_vseltxt = t;
      else if (p[0] == 'b' && p[1] == 's') nv_bseltxt = t;
      else nv_breaktxt = t;
      if (t.empty()) {
        nv_synerr(p);
        return -1;
      }
    } else if (starts(p, "df=") || starts(p, "df1=")) {
      nv_df1 = p[2] == '1';
      next = name_item(p, nv_df1 ? "df1=" : "df=", nv_dfname);
      if (!next) {
        nv_synerr(p);
        return -1;
      }
      nv_dfset = 1;
    } else if (starts(p, "keep=") || starts(p, "drop=")) {
      bool keep = p[0] == 'k';
      const char* s = p + 5;
      int count = 0, ngroup = 0;
      std::int16_t dummy[1];
      // Only counts and delimits the list; its text is stored, and df_list resolves it once the
      // output file is open.
      next = vl_scan(s, &count, 0, dummy, &ngroup);
      if (count <= 0 || ngroup > 0 || next == s) {
        msg_print(keep ? "Error in keep expression.\n" : "Error in drop expression.\n");
        return -1;
      }
      (keep ? nv_keeptxt : nv_droptxt).assign(s, static_cast<std::size_t>(next - s));
    } else if (starts(p, "dnuq") || starts(p, "dspss")) {
      bool nuq = p[1] == 'n';
      int out = -1;
      next = par_outfile(nuq ? 10 : 11, p + (nuq ? 4 : 5), &out);
      if (out != 0) {
        nv_synerr(p);
        return -1;
      }
    } else if (starts(p, "match=")) {
      const char* q = p + 6;
      for (;;) {
        int la = 0, lb = 0;
        int a = name_at(q, &la);
        if (a < 0 || q[la] != ',') {
          nv_referr(p);
          return -1;
        }
        int b = name_at(q + la + 1, &lb);
        if (b < 0) {
          nv_referr(p);
          return -1;
        }
        nv_matchnew[nv_nmatch] = a;
        nv_matchold[nv_nmatch] = b;
        nv_nmatch++;
        q += la + 1 + lb;
        // A further pair: two names separated by ',' and ended by ',' or ')'.
        if (*q != ',' || nv_nmatch >= 5) break;
        // In match=NEW1,OLD1,NEW2,OLD2) the second pair is taken. In match=NEW1,OLD1,NEW2=c1) the
        // name NEW2 is followed by =, so the list ends, q stays on the comma before it, and the
        // parser goes on with NEW2 as a definition.
        const char* r = q + 1;
        int l1 = vt_namelen(r);
        if (l1 <= 0 || r[l1] != ',') break;
        int l2 = vt_namelen(r + l1 + 1);
        if (l2 <= 0) break;
        char after = r[l1 + 1 + l2];
        if (after != ',' && after != ')') break;
        q = r;
      }
      next = q;
    } else if (starts(p, "isc=") && p[4] != '\0' && (p[5] == ',' || p[5] == ')')) {
      // The separator may itself be a comma or a bracket, so the item ends by position, one
      // character after it, and not at the first comma. The letter t stands for a tab.
      nv_isc = p[4] == 't' ? '\t' : static_cast<unsigned char>(p[4]);
      next = p + 5;
    } else if (starts(p, "dblock=")) {
      int len = 0;
      nv_dblock = name_at(p + 7, &len);
      if (nv_dblock < 0 || (p[7 + len] != ',' && p[7 + len] != ')')) {
        nv_referr(p);
        return -1;
      }
      next = p + 7 + len;
    } else if (starts(p, "ffmt=c")) {
      const char* q = p + 5;
      for (;;) {
        FfmtItem it;
        const char* r = ffmt_one(q, &it);
        if (!r) {
          nv_synerr(q);
          return -1;
        }
        nv_ffmt.push_back(it);
        q = r;
        // Only a comma followed by c keeps the list going: in ffmt=c1(1-3),c2(5),noc=10 the n
        // after the second comma ends it, and q stays on that comma.
        if (*q == ',' && q[1] == 'c') q++;
        else break;
      }
      nv_ffmtset = 1;
      next = q;
    } else if (vt_namelen(p) > 0) {
      std::string def(p, static_cast<std::size_t>(e - p));
      // A range (NAME{3}, NAME{a,b}) defines several variables.
      const int before = vt_nvar;
      if (vt_define(def.c_str(), 0) != 0) return -1;
      nv_nnew += vt_nvar - before;
    } else if (item_is(p, e, "sepc=none")) nv_sepc = '\0';
    else if (starts(p, "sepc=") && p[5] != '\0' && (p[6] == ',' || p[6] == ')')) {
      nv_sepc = p[5] == 't' ? '\t' : p[5];
      next = p + 6;
    }
    else if (int_item(p, e, "l0=", &iv)) nv_l0 = iv;
    else {
      nv_synerr(p);
      return -1;
    }
    if (!next) next = e;
    if (*next == ')') {
      // The bracket that ends the last item must also be the last character of the command.
      if (next[1] != '\0') {
        nv_synerr(next + 1);
        return -1;
      }
      return 0;
    }
    if (*next != ',') {
      nv_synerr(next);
      return -1;
    }
    p = next + 1;
  }
}

// Compiles one selection expression into c; 0 or -1.
int compile_sel(const std::string& text, NvCode& c, const char* what) {
  int r = ex_compile(text.c_str(), 0);
  // A negative r is the compiler's error code. An expression that yields no code is refused as
  // well, since there would be nothing to evaluate.
  if (r < 0 || ex_ncode <= 0) {
    msg_print("Syntax or reference error (%d) in %s expression.\n", r, what);
    if (r < 0) ex_cerror(r);
    return -1;
  }
  int n = ex_ncode;
  if (!c.code.resize(n) || !c.idx.resize(n) || !c.val.resize(n)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  std::memcpy(c.code.data(), ex_code, sizeof(int) * n);
  std::memcpy(c.idx.data(), ex_index, sizeof(int) * n);
  std::memcpy(c.val.data(), ex_value, sizeof(double) * n);
  c.n = n;
  c.on = true;
  return 0;
}

// The new variables a compiled code refers to: the first of kind in the
// mask (bit k set for kind k), or -1; archive variables skipped with skiparc.
int refers_new(const NvCode& c, int kindmask, bool skiparc) {
  for (int i = 0; i < c.n; i++) {
    // A negated term has a negative code, hence the absolute value. With kindmask 0x30, that is
    // bits 4 and 5, a variable of kind 4 gives 0x30 >> 4 & 1 = 1 and is reported, while one of
    // kind 2 gives 0 and passes.
    int a = std::abs(c.code[i]);
    if (a >= tc_var && a < tc_column) {
      int v = a - tc_var;
      if (vt_inchain(v, nv_first) && (kindmask >> vt_kind[v] & 1) && !(skiparc && vt_isarc[v]))
        return v;
    }
  }
  return -1;
}

int kinds_bad(const NvCode& c, int* ncols) {
  int nv = 0, nc = 0, nb = 0, ne = 0;
  ex_kinds(c.n, c.code.data(), &nv, &nc, &nb, &ne, 0);
  if (ncols) *ncols = nc;
  return nb > 0 || ne > 0;
}

// Relies on nv_reading, so nvar_work sets it, if only provisionally, before the first call.
int nv_needinput() {
  if (nv_reading) return 0;
  msg_print("\nError: vsel, bsel and break can only be used when reading\n");
  msg_print("from a data file or archive.\n");
  return -1;
}

int nv_isel(int flag) {
  if (!flag) {
    nv_iselc.release();
    return 0;
  }
  msg_print("Input select (isel): %s\n", nv_iseltxt.c_str());
  if (compile_sel(nv_iseltxt, nv_iselc, "isel") < 0) return -1;
  if (kinds_bad(nv_iselc, nullptr)) {
    msg_print("Error: isel expressions may not contain type 2 and 3 operators.\n");
    return -1;
  }
  // isel is evaluated before convert_case, when the new variables have no values for the record
  // yet, so kinds 0 to 5 (0x3f) are all refused. Archive variables are let through because
  // arc_fields has already put their values in vt_curval.
  if (refers_new(nv_iselc, 0x3f, true) >= 0) {
    msg_print("Reference error in isel expression.\n");
    return -1;
  }
  return 0;
}

int nv_vsel(int flag) {
  if (!flag) {
    nv_vselc.release();
    return 0;
  }
  msg_print("Input select (vsel): %s\n", nv_vseltxt.c_str());
  if (compile_sel(nv_vseltxt, nv_vselc, "vsel") < 0) return -1;
  if (kinds_bad(nv_vselc, nullptr)) {
    msg_print("Error: vsel expressions may not contain type 2 and 3 operators.\n");
    return -1;
  }
  // Refuses kinds 4 and 5. vsel runs right after a case is converted, while block variables are
  // computed only when a block or the whole read is complete.
  if (refers_new(nv_vselc, 0x30, false) >= 0) {
    msg_print("Error: vsel expression may only refer to variables of type 1 - 3.\n");
    return -1;
  }
  return 0;
}

int nv_break(int flag) {
  if (!flag) {
    nv_breakc.release();
    return 0;
  }
  msg_print("Break expression: %s\n", nv_breaktxt.c_str());
  if (compile_sel(nv_breaktxt, nv_breakc, "break") < 0) return -1;
  if (kinds_bad(nv_breakc, nullptr)) {
    msg_print("Error: break expressions may not contain type 2 and 3 operators.\n");
    return -1;
  }
  if (refers_new(nv_breakc, 0x30, false) >= 0) {
    msg_print("Error: break expression may only refer to variables of type 1 - 3.\n");
    return -1;
  }
  return 0;
}

int nv_bsel(int flag) {
  if (!flag) {
    nv_bselc.release();
    return 0;
  }
  msg_print("Block select: %s\n", nv_bseltxt.c_str());
  if (compile_sel(nv_bseltxt, nv_bselc, "vsel") < 0) return -1;
  int ncols = 0;
  if (kinds_bad(nv_bselc, &ncols)) {
    msg_print("Error: bsel expressions may not contain type 2 and 3 operators.\n");
    return -1;
  }
  // Block selection looks back at cases whose records have gone by. The column values then belong
  // to a later record, so a c term would read the wrong data.
  if (ncols > 0) {
    msg_print("Error: bsel expressions must not refer to c terms.\n");
    return -1;
  }
  return 0;
}

// Highest column term of a compiled code; sets the needed flags when need.
int max_column(int n, const int* code, unsigned char* need) {
  int m = 0;
  // Code that refers to c2 and c7 gives 7 and sets need[2] and need[7]; code without c terms gives
  // 0.
  for (int i = 0; i < n; i++) {
    int a = std::abs(code[i]);
    if (a > tc_column && a < tc_colend) {
      int col = a - tc_column;
      if (col > m) m = col;
      if (need) need[col] = 1;
    }
  }
  return m;
}

// Works in two passes, because nv_need can be indexed only after nv_coltab has made the tables for
// the highest column found. The selections must have been compiled by then; an absent one has n =
// 0 and adds nothing. bsel is not among them, as it cannot hold c terms. With flag 0 the tables
// are released.
int nv_columns(int flag) {
  if (!flag) return nv_coltab(0, 0);
  int m = 0;
  for (int v = nv_first; v >= 0; v = vt_next[v]) m = std::max(m, max_column(vt_ncode[v], vt_code[v], nullptr));
  NvCode* sels[3] = {&nv_iselc, &nv_vselc, &nv_breakc};
  for (NvCode* c : sels) m = std::max(m, max_column(c->n, c->code.data(), nullptr));
  if (nv_coltab(m, 1) < 0) return -1;
  for (int v = nv_first; v >= 0; v = vt_next[v]) max_column(vt_ncode[v], vt_code[v], nv_need);
  for (NvCode* c : sels) max_column(c->n, c->code.data(), nv_need);
  return 0;
}

// Only columns in use need a position. They are all checked and listed before failure is returned,
// so that the user sees each missing one in a single run. Positions for columns beyond nv_ncol are
// ignored, as the tables are made for no more; for a column given twice the later item counts.
int nv_fftab() {
  for (const FfmtItem& it : nv_ffmt) {
    if (it.col > nv_ncol) continue;
    nv_fstart[it.col] = it.a;
    nv_fend[it.col] = it.b;
  }
  msg_print("\nUsing fixed format data\n");
  prt_nchar('-', 23, 1);
  bool bad = false;
  for (int k = 1; k <= nv_ncol; k++) {
    if (!nv_need[k]) continue;
    msg_print("c%-4d ", k);
    if (nv_fstart[k] <= 0) {
      msg_print("error, need column information\n");
      bad = true;
      continue;
    }
    msg_print("column%4d", nv_fstart[k]);
    if (nv_fend[k] > nv_fstart[k]) msg_print(" -%4d", nv_fend[k]);
    msg_print("\n");
  }
  return bad ? -1 : 0;
}

void nv_deffmt() {
  for (int v = nv_first; v >= 0; v = vt_next[v]) {
    // Width and decimals both 0 mean that no format was given. pf_build takes w and d by address,
    // so they are stored only after the call.
    if (vt_kind[v] == VK_STRING || vt_pwidth[v] != 0 || vt_pdec[v] != 0) continue;
    int w = nv_fmtw, d = nv_fmtd;
    std::string f;
    pf_build(&w, &d, f, 0, ' ', 0);
    vt_pwidth[v] = w;
    vt_pdec[v] = d;
    std::snprintf(vt_pfmt[v], VT_PFMTSIZE, "%s", f.c_str());
  }
}

// Archive variables without a print format take the width and decimals of
// their field in the variable description.
void nv_arcfmt(int member) {
  (void)member;
  for (int i = 0; i < av_count; i++) {
    int v = av_var[i];
    if (vt_kind[v] == VK_STRING || vt_pwidth[v] != 0 || vt_pdec[v] != 0) continue;
    vt_pwidth[v] = av_width[i];
    vt_pdec[v] = av_dec[i];
    vt_buildfmt(v);
  }
}

// Evaluation of one compiled code for a case (record 1: record mode).
int eval_code(int cs, const NvCode& c, double* out, int record) {
  return ex_eval(cs, c.n, c.code.data(), c.val.data(), const_cast<int*>(c.idx.data()), out,
                 record, 0, 0, 0, 0);
}
// Expression results are floating-point numbers, so a value closer to zero than mach_eps1000
// counts as false.
bool is_true(double x) { return std::fabs(x) >= mach_eps1000; }

// Moves the values of the new variables from one row to another. vt_stype holds the width of a
// string as a negative number, so -5 means five characters. Constants are skipped because they
// have one value for all cases.
void nv_copycase(int from, int to) {
  if (from == to) return;
  for (int v = nv_first; v >= 0; v = vt_next[v]) {
    if (vt_kind[v] == VK_STRING) {
      int w = -vt_stype[v];
      if (!vt_strbuf || w > vt_strbuflen) continue;
      dm_getstr(vt_strbuf, v, from);
      dm_setstr(vt_strbuf, w, v, to, 0);
    } else if (vt_kind[v] != VK_CONST) {
      dm_setval(dm_getval(v, from), v, to);
    }
  }
}

// Writes rows 0 to rows - 1. With df1= in block mode only the first row of a block goes out: a
// block of 4 adds 1 to nv_written but 4 to nv_dfrows. For numbers df_list has handed the separator
// to pf_build; strings get it here.
int nv_dfwrite(int rows) {
  int n = rows;
  if (nv_df1 && nv_dblock >= 0 && n > 1) n = 1;
  for (int r = 0; r < n; r++) {
    for (int i = 0; i < nv_dflist_n; i++) {
      int v = nv_dflist[i];
      if (v < 0) continue;
      if (vt_kind[v] == VK_STRING) {
        int w = -vt_stype[v];
        if (vt_strbuf && w <= vt_strbuflen) {
          dm_getstr(vt_strbuf, v, r);
          std::fputs(vt_strbuf, nv_dffp);
        }
        if (nv_sepc) std::fputc(nv_sepc, nv_dffp);
      } else {
        std::fprintf(nv_dffp, nv_dffmt[i].c_str(), dm_getval(v, r));
      }
    }
    std::fputc('\n', nv_dffp);
    nv_written++;
    prog_records(static_cast<long>(nv_written), 0, 1);
  }
  nv_dfrows += rows;
  // The error flag of a stream stays set, so one test per call covers all the writes above.
  if (std::ferror(nv_dffp)) {
    msg_print("Error: can't write to: %s\n", nv_dfname);
    return -1;
  }
  return 0;
}

// The sorted position of the first existing case whose match variables
// equal the keys, and their number; -1 when there is none.
int nv_match(const double* keys, int* count) {
  *count = 0;
  int n = dm_sortperm_n;
  if (n <= 0 || !dm_sortperm) return -1;
  const double eps = mach_eps1000;
  // Binary search for the first position whose first key is not below keys[0]. With sorted values
  // 1, 2, 2, 3 and key 2, hi drops to 2 and then 1, lo rises to 1, and the scan that follows takes
  // positions 1 and 2 and stops at 3.
  int lo = 0, hi = n;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (dm_getval(nv_matchold[0], dm_sortperm[mid]) < keys[0] - eps) lo = mid + 1;
    else hi = mid;
  }
  int first = -1;
  for (int j = lo; j < n; j++) {
    int cs = dm_sortperm[j];
    if (std::fabs(dm_getval(nv_matchold[0], cs) - keys[0]) > eps) break;
    bool all = true;
    for (int k = 1; k < nv_nmatch && all; k++)
      if (std::fabs(dm_getval(nv_matchold[k], cs) - keys[k]) > eps) all = false;
    if (all) {
      if (first < 0) first = j;
      (*count)++;
    }
  }
  return first;
}

// Moves the accepted cases together at the front of the block and returns their number. dst never
// passes cs, so no case is overwritten before it has been examined. For rows 10 to 13 with 11 and
// 13 accepted, 11 goes to 10, 13 goes to 11, and the result is 2.
int nv_bselect(int first, int end) {
  int dst = first;
  for (int cs = first; cs < end; cs++) {
    double x = 0;
    int r = eval_code(cs, nv_bselc, &x, 0);
    if (r != 0) {
      msg_print("Can't evaluate vsel expression in case %d.\n", cs + 1);
      ex_eerror(r);
      return -1;
    }
    if (is_true(x)) {
      nv_copycase(cs, dst);
      dst++;
    }
  }
  return dst - first;
}

// The numeric variables of a read when each of them is one input column
// (cN or -cN) or one field of an archive member: their slots, columns (-1
// for a member's field, whose value arc_fields leaves in vt_curval), signs
// and storage types, so that a record's values go straight into the data
// matrix.  on is false when some variable needs the evaluator (or is a
// constant or a string), and the variables are then converted one by one
// as their definitions say.
struct ColStore {
  int var, col, stype;
  bool neg;
};
struct ColPlan {
  bool on = false;
  std::vector<ColStore> items;
};
ColPlan col_plan;

// The input column that the definition of v is, as cN or -cN: its number
// (negative for -cN), or 0.
int simple_column(int v) {
  // A definition qualifies only when its code is a single entry. c3 is coded as tc_column + 3 and
  // gives 3, -c3 as the negative of that and gives -3. Columns count from 1, which leaves 0 free
  // to mean no.
  const int c0 = vt_ncode[v] == 1 ? vt_code[v][0] : 0;
  const int a0 = c0 < 0 ? -c0 : c0;
  if (!(a0 > tc_column && a0 < tc_branch && a0 - tc_column <= nv_ncol)) return 0;
  return c0 < 0 ? -(a0 - tc_column) : a0 - tc_column;
}

void col_plan_build() {
  // Must run after the archive lookup and nv_columns, whose results it reads. An early return
  // leaves on false with items perhaps partly filled, so on has to be tested before items is used.
  col_plan.on = false;
  col_plan.items.clear();
  if (!nv_reading) return;
  if (av_count > 0) {
    // The member's fields, in the order they are stored; nothing else may
    // need converting.
    if (nv_nstr > 0) return;
    for (int i = 0; i < av_count; i++) {
      const int v = av_var[i];
      if (vt_kind[v] != VK_ORDINARY) return;
      col_plan.items.push_back({v, -1, vt_stype[v], false});
    }
    for (int v = nv_first; v >= 0; v = vt_next[v]) {
      const int k = vt_kind[v];
      if (k == VK_CONST || (k == VK_ORDINARY && !vt_isarc[v])) return;
    }
    col_plan.on = true;
    return;
  }
  if (!nv_colval) return;
  for (int v = nv_first; v >= 0; v = vt_next[v]) {
    const int k = vt_kind[v];
    if (k == VK_CONST || (k == VK_ORDINARY && vt_isarc[v])) return;
    // Strings are stored separately in convert_case and block variables are computed later, so
    // neither stands in the way of the plan.
    if (k != VK_ORDINARY) continue;
    const int c = simple_column(v);
    if (c == 0) return;
    col_plan.items.push_back({v, c < 0 ? -c : c, vt_stype[v], c < 0});
  }
  col_plan.on = true;
}

// Stores the string fields and evaluates the definitions for case cs.
int convert_case(int cs, int u, int O, bool firstcycle, bool sorted) {
  if (nv_nstr > 0 && nv_reccopy) {
    for (int v = nv_first; v >= 0; v = vt_next[v]) {
      if (vt_kind[v] != VK_STRING || vt_isarc[v]) continue;
      std::int64_t off = vt_recoff[v];
      // A field that the record cuts short keeps what is there: with a record of 10 characters,
      // offset 7 and width 5, len is 3. At offset 10 or beyond, the string is stored as empty.
      if (off >= nv_reclen) {
        dm_setstr("", 0, v, cs, 1);
      } else {
        std::int64_t len = nv_reclen - off;
        int w = -vt_stype[v];
        if (len > w) len = w;
        dm_setstr(nv_reccopy + off, static_cast<int>(len), v, cs, 0);
      }
    }
  }
  // The plan covers each numeric variable that takes a value from the record, so the general path
  // below is not needed.
  if (col_plan.on) {
    const std::int64_t r = dm_row(cs);
    const double* const val = nv_colval;
    for (const ColStore& c : col_plan.items) {
      const double cv = c.col < 0 ? vt_curval[c.var] : val[c.col];
      dm_store(vt_col[c.var], c.stype, r, c.neg ? -cv : cv);
    }
    return 0;
  }
  // Archive fields: the string of the field or the value converted by
  // arc_fields.
  for (int i = 0; i < av_count; i++) {
    int v = av_var[i];
    if (vt_kind[v] == VK_STRING) {
      arc_strfield(vt_strbuf, i);
      dm_setstr(vt_strbuf, av_len[i], v, cs, 0);
    } else {
      dm_setval(vt_curval[v], v, cs);
    }
  }
  // The order matters: strings and archive values are in place, and each result is stored before
  // the next definition is evaluated, so that a definition can build on the ones before it.
  for (int v = nv_first; v >= 0; v = vt_next[v]) {
    int k = vt_kind[v];
    if (!(k == VK_ORDINARY || (k == VK_CONST && firstcycle)) || vt_isarc[v]) continue;
    double x = 0;
    int r = 0;
    // A definition that is one input column (cN, or -cN) is that column's
    // value, as the evaluator would give it; everything else is evaluated.
    const int c = nv_colval ? simple_column(v) : 0;
    if (c != 0) {
      const double cv = nv_colval[c < 0 ? -c : c];
      x = c < 0 ? -cv : cv;
    } else {
      r = ex_eval(cs, vt_ncode[v], vt_code[v], vt_const[v], vt_cidx[v], &x, 0, 0, 0, 0, 0);
    }
    if (r != 0) {
      if (sorted)
        msg_print("Can't evaluate variable %s for sorted case %d.\n", vt_name[v], cs + 1);
      else
        msg_print("Can't evaluate variable %s for case %d.\n", vt_name[v], u + 1);
      if (nv_reading) msg_print("Evaluation based on data file record %d.\n", O);
      ex_eerror(r);
      return -1;
    }
    dm_setval(x, v, cs);
  }
  return 0;
}

bool has_blockvars() {
  for (int v = nv_first; v >= 0; v = vt_next[v])
    if (vt_kind[v] == VK_BLOCK) return true;
  return false;
}

// Evaluates every new block variable (kind 4), in definition order, over
// the cases first ... end-1; blocks is the number of blocks completed so
// far (what bnum reports, minus 1).  0, or -1 after the message.
int nv_blockeval(int firstslot, int first, int end, int blocks) {
  if (end <= first) return 0;
  for (int v = firstslot; v >= 0; v = vt_next[v]) {
    if (vt_kind[v] != VK_BLOCK) continue;
    int r = v_eval2(v, vt_ncode[v], vt_code[v], vt_const[v], vt_cidx[v], nullptr, first, end, 0,
                    blocks);
    if (r != 0) {
      msg_print("\nCan't evaluate variable %s in block containing cases %d - %d.\n", vt_name[v],
                first + 1, end);
      ex_eerror(r);
      return -1;
    }
  }
  return 0;
}

// True when the columns of the new data matrix grow with the records read.
bool nv_growing(bool had_matrix) {
  return !had_matrix && !nv_dfset && nv_reading && av_count == 0 && nv_noc == 0;
}

void block_count(int size) {
  // The first block sets both limits; without that, nv_minblock would stay at its starting value
  // 0.
  if (nv_nblocks == 0 || size < nv_minblock) nv_minblock = size;
  if (nv_nblocks == 0 || size > nv_maxblock) nv_maxblock = size;
  nv_nblocks++;
}

// u is the row for the next case, O the number of records taken and bstart the first row of the
// open block. A refused record leaves u alone, so the next one overwrites its row. With df= the
// matrix serves as a buffer for one case or one block. Errors in the loop set rc and leave it, so
// that the buffers are still freed. Returns 0, -1 when buffers cannot be made, -2 when a new
// matrix got no case, and -3 after a failed read or write.
int nv_read(bool had_matrix) {
  const bool dfmode = nv_dfset;
  const bool block = nv_dblock >= 0;
  BookedVec<unsigned char> matched;
  double keys[5] = {};
  if (nv_matching && !matched.resize(static_cast<std::size_t>(dm_ncases) + 1)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  const int copy = nv_nstr > 0 ? 1 : 0;
  if (av_count > 0) {
    if (zoo_bufs(1) != 0) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    if (silent < 2) std::fprintf(stderr, "Reading archive file: %s\n", am_name[av_member]);
    for (int v = vt_head; v >= 0; v = vt_next[v]) vt_curval[v] = 0.0;
  } else if (nv_reading && nv_recbufs(1, copy) < 0) {
    return -1;
  }
  // A starting value that the first case is expected to differ from, so that this case opens the
  // first block. u equals bstart at that point, so there is no earlier block to close.
  double blockval = mach_xmax;
  bool firstcycle = true;
  bool notunique = false;
  bool anyrecord = false;
  bool full = false;
  int u = 0, O = 0, bstart = 0;
  long delivered = 0;
  int nmatched = 0;
  int rc = 0;
  std::vector<int> targets;
  // A new data matrix read from data files without noc= holds every
  // record: its columns grow while the records come.
  const bool grow = nv_growing(had_matrix);
  col_plan_build();

  for (;;) {
    // The first case of a new block is converted into row u before the block in front of it is
    // closed, so a free row is needed beyond the cases held.
    if (dfmode && u >= dm_nrows) {
      msg_print("Error: exceeded maximum block size.\n");
      rc = -1;
      break;
    }
    if (nv_reading) {
      int r = av_count > 0 ? arc_fields() : nv_getrec(copy, nv_first);
      if (r == 0) break;
      if (r < 0) {
        rc = -1;
        break;
      }
      prog_records(++delivered, 0, 0);
      O++;
      // Here O is one more than the records used; the count printed after the loop allows for that
      // by showing nv_noc instead.
      if (nv_noc > 0 && O > nv_noc) break;
    } else {
      O = u + 1;
    }
    if (nv_iselc.on) {
      double x = 0;
      int r = eval_code(u, nv_iselc, &x, 1);
      if (r != 0) {
        msg_print("Can't evaluate isel expression for record %d in case %d.\n", O, u + 1);
        ex_eerror(r);
        rc = -1;
        break;
      }
      if (!is_true(x)) continue;
    }
    targets.clear();
    if (nv_matching) {
      bool bad = false;
      // The keys are evaluated in record mode, from the record itself, because the rows to fill
      // are unknown until the match has been found.
      for (int k = 0; k < nv_nmatch; k++) {
        int v = nv_matchnew[k];
        int r = ex_eval(u, vt_ncode[v], vt_code[v], vt_const[v], vt_cidx[v], &keys[k], 1, 0, 0,
                        0, 0);
        if (r != 0) {
          msg_print("Can't evaluate variable %s for sorted case %d (record %d).\n", vt_name[v],
                    u + 1, O);
          ex_eerror(r);
          bad = true;
          break;
        }
      }
      if (bad) {
        rc = -1;
        break;
      }
      int count = 0;
      int pos = nv_match(keys, &count);
      if (pos < 0) continue;
      // One record can fill several existing cases with equal keys. A case already filled by an
      // earlier record keeps those values, and notunique leads to a warning at the end.
      for (int j = 0; j < count; j++) {
        // The matching positions are consecutive in the sorted order.
        int cs = dm_sortperm[pos + j];
        if (matched[cs])
          notunique = true;
        else
          targets.push_back(cs);
      }
      if (targets.empty()) continue;
    } else {
      targets.push_back(u);
    }
    anyrecord = true;
    bool bad = false;
    for (int cs : targets)
      if (convert_case(cs, u, O, firstcycle, nv_matching) < 0) {
        bad = true;
        break;
      }
    if (bad) {
      rc = -1;
      break;
    }
    firstcycle = false;

    bool skip_select = false;
    if (block) {
      // A change of the block value means that rows bstart to u - 1 form a finished block. With
      // values 1, 1, 2 in rows 0 to 2, the block of rows 0 and 1 is closed at u = 2; kept is 2, u
      // stays 2 and bstart becomes 2. If bsel keeps just one of them, row 2 moves to row 1, and u
      // and bstart both become 1.
      double x = dm_getval(nv_dblock, u);
      if (std::fabs(x - blockval) > mach_sqrteps) {
        if (u > bstart) {
          int kept = u - bstart;
          // Block variables are computed before the selection, which may refer to them, and over
          // the full block, not just the cases kept.
          if (nv_blockeval(nv_first, bstart, u, nv_nblocks) < 0) {
            rc = -1;
            break;
          }
          if (nv_bselc.on) {
            kept = nv_bselect(bstart, u);
            if (kept < 0) {
              rc = -1;
              break;
            }
          }
          // No case of the block was accepted, so the new block takes over its rows. bstart is
          // already right, and the empty block is not counted.
          if (kept == 0) {
            nv_copycase(u, bstart);
            u = bstart;
            blockval = x;
            skip_select = true;
          } else {
            block_count(kept);
            if (dfmode) {
              if (nv_dfwrite(kept) < 0) {
                rc = -1;
                break;
              }
              // The old block has been written, so the case that ended it becomes row 0 of the
              // buffer.
              nv_copycase(u, 0);
              u = 0;
              if (nv_noc > 0 && nv_written >= nv_noc) {
                u = -1;  // the case in row 0 belongs to no written block
                break;
              }
            } else {
              nv_copycase(u, bstart + kept);
              u = bstart + kept;
            }
          }
        }
        if (!skip_select) {
          blockval = x;
          bstart = u;
        }
      }
    } else {
      if (nv_vselc.on) {
        if (!nv_matching) {
          double x = 0;
          int r = eval_code(u, nv_vselc, &x, 0);
          if (r != 0) {
            msg_print("Can't evaluate vsel expression for record %d in case %d.\n", O, u + 1);
            ex_eerror(r);
            rc = -1;
            break;
          }
          if (!is_true(x)) continue;
        } else {
          for (int cs : targets) {
            double x = 0;
            int r = eval_code(cs, nv_vselc, &x, 0);
            if (r != 0) {
              msg_print("Can't evaluate vsel expression for record %d in case %d.\n", O, cs + 1);
              ex_eerror(r);
              bad = true;
              break;
            }
            if (is_true(x)) {
              // A case counts as matched only once vsel accepts it. A refused one can still be
              // filled by a later record; otherwise it ends with the missing value code.
              matched[cs] = 1;
              nmatched++;
            }
          }
          if (bad) {
            rc = -1;
            break;
          }
        }
      } else if (nv_matching) {
        for (int cs : targets) {
          matched[cs] = 1;
          nmatched++;
        }
      }
      if (nv_breakc.on) {
        double x = 0;
        int r = eval_code(u, nv_breakc, &x, 0);
        if (r != 0) {
          msg_print("Can't evaluate break expression for record %d in case %d.\n", O, u + 1);
          ex_eerror(r);
          rc = -1;
          break;
        }
        // Leaves before u is raised, so the case that makes the break expression true is not kept.
        if (is_true(x)) break;
      }
    }
    u++;
    if (dfmode) {
      if (!block) {
        if (nv_dfwrite(1) < 0) {
          rc = -1;
          break;
        }
        u = 0;
        if (nv_noc > 0 && nv_written >= nv_noc) break;
      }
      continue;
    }
    if (nv_matching) {
      // Each existing case has its values by now, so the remaining records need not be read.
      if (nmatched >= dm_ncases) break;
    } else if (u >= (had_matrix ? dm_ncases : dm_nrows)) {
      if (!grow || dm_nrows == INT32_MAX) {
        full = true;
        break;
      }
      // Doubling keeps the number of resizes small: 1000 rows become 2000, then 4000. Above half
      // of INT32_MAX the product would overflow, so the limit itself is used.
      int rows = dm_nrows <= INT32_MAX / 2 ? 2 * dm_nrows : INT32_MAX;
      if (vt_colresize(nv_first, rows) < 0) {
        err_report(ERR_NOMEM, 1);
        rc = -1;
        break;
      }
    }
    if (nv_noc > 0 && u >= nv_noc) break;
  }

  if (rc == 0) {
    // Records left over when the matrix is full are never dropped unseen.
    // noc= can only raise the capacity of a new matrix.
    if (full && nv_reading && av_count == 0 && !(nv_noc > 0 && O >= nv_noc) && nv_hasmore())
      msg_print("Warning: data matrix full (%d cases); further records not read%s.\n",
                dm_nrows < dm_ncases || !had_matrix ? dm_nrows : dm_ncases,
                had_matrix || grow ? "" : " (use noc=)");
    if (nv_reading) prog_records(delivered, 1, 0);
    // The end of the input closes no block inside the loop, so the last one is evaluated, selected
    // and written here. After a stop by noc= in block mode with df=, u is -1 and the test fails.
    if (u > bstart && u >= 0) {
      // Outside block mode the block variables cover all cases read, or
      // with matching all existing cases.
      int bend = u;
      // With matching, u counts the records that found a case, not rows, so it cannot serve as the
      // end of the range.
      if (!block && had_matrix) bend = nv_matching ? dm_ncases : std::min(u, dm_ncases);
      if (has_blockvars() && nv_blockeval(nv_first, bstart, bend, nv_nblocks) < 0) {
        rc = -1;
      } else if (block) {
        int kept = u - bstart;
        if (nv_bselc.on) kept = nv_bselect(bstart, u);
        if (kept < 0) {
          rc = -1;
        } else if (kept == 0) {
          u = bstart;
        } else {
          block_count(kept);
          if (dfmode) {
            if (nv_dfwrite(kept) < 0) rc = -1;
          } else {
            u = bstart + kept;
          }
        }
      }
    }
  }
  if (u < 0) u = 0;
  // A grown matrix keeps the rows of its cases only; a block that cannot
  // shrink stays as it is.
  if (rc == 0 && grow && u > 0 && u < dm_nrows) vt_colresize(nv_first, u);
  int nomatch = 0;
  if (rc == 0 && !dfmode) {
    if (!had_matrix) {
      dm_ncases = dm_noc = u;
    } else if (nv_matching || u < dm_ncases) {
      // Example without matching: 10 existing cases and 7 kept records leave rows 7 to 9, so
      // nomatch becomes 3. This comes after the block evaluation, so with matching the code also
      // replaces block results in unmatched cases. Constants keep their value unless no record was
      // converted at all.
      for (int cs = 0; cs < dm_ncases; cs++) {
        if (nv_matching ? matched[cs] != 0 : cs < u) continue;
        nomatch++;
        for (int v = nv_first; v >= 0; v = vt_next[v]) {
          if (vt_kind[v] == VK_STRING) dm_setstr("", 0, v, cs, 1);
          else if (vt_kind[v] != VK_CONST || !anyrecord) dm_setval(nv_mmatch, v, cs);
        }
      }
    }
  }
  if (rc == 0 && nv_reading) {
    msg_print("Read records: %d ", O > nv_noc && nv_noc > 0 ? nv_noc : O);
    if (nv_nmrec > 1) msg_print("(%lld physical records).", static_cast<long long>(nv_phystotal));
    msg_print("\n");
  }
  nv_recbufs(0, 0);
  matched.release();
  if (rc != 0) return -3;
  if (!dfmode && (nv_iselc.on || nv_vselc.on || nv_breakc.on || nv_bselc.on))
    msg_print("Selected for data matrix: %d records.\n", dm_ncases);
  if (dfmode) {
    // The records count as written only once they are out of the buffer.
    if (std::fflush(nv_dffp) != 0 || std::ferror(nv_dffp)) {
      msg_print("Error: can't write to: %s\n", nv_dfname);
      return -3;
    }
    msg_print("%lld records written to output file: %s\n", static_cast<long long>(nv_written),
              nv_dfname);
    if (block) {
      msg_print("Number of blocks: %d\n", nv_nblocks);
      msg_print("Min number of cases per block: %d\n", nv_minblock);
      msg_print("Max number of cases per block: %d\n", nv_maxblock);
    }
    return 0;
  }
  if (had_matrix) {
    msg_print("\nAdded %d variable(s) to existing data matrix.\n", nv_nnew);
    msg_print("Number of cases with no match: %d\n", nomatch);
    if (nomatch > 0) msg_print("Substituted missing value code: %g\n", nv_mmatch);
  } else {
    if (dm_ncases == 0) {
      msg_print("No data matrix created.\n");
      return -2;
    }
    msg_print("\nCreated a new data matrix.\n");
    msg_print("Number of cases: %d\n", dm_ncases);
    msg_print("Number of variables: %d\n", nv_nnew);
    // Set only here, after at least one case has been kept, so that a failed read leaves no matrix
    // marked as existing.
    dm_exists = 1;
  }
  if (notunique) {
    msg_print("Warning: values in variable(s) %s", vt_name[nv_matchnew[0]]);
    for (int k = 1; k < nv_nmatch; k++) msg_print(",%s", vt_name[nv_matchnew[k]]);
    msg_print(" are not unique.\n");
  }
  if (block) {
    msg_print("\nNumber of blocks: %d\n", nv_nblocks);
    msg_print("Min number of cases per block: %d\n", nv_minblock);
    msg_print("Max number of cases per block: %d\n", nv_maxblock);
  }
  return 0;
}

// The df= output list and its formats; 0 or -1.
int df_list() {
  // keep= takes precedence: drop= is looked at only when keep= is absent. The definitions are
  // complete by now, so both lists can be resolved. The formats are built here once, so that
  // nv_dfwrite need not build them for each record.
  nv_dflist.release();
  nv_dffmt.clear();
  int n = 0;
  if (!nv_keeptxt.empty()) {
    msg_print("Checking keep=%s\n", nv_keeptxt.c_str());
    int count = 0, ngroup = 0;
    vl_parse(nv_keeptxt.c_str(), &count, 1, &ngroup);
    if (ngroup > 0) {
      err_report(ERR_VARLIST_BRACKETS, 1);
      return -1;
    }
    if (count <= 0) return -1;
    if (!nv_dflist.resize(count)) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    for (int i = 0; i < count; i++) nv_dflist[i] = vl_buf[i];
    n = count;
  } else {
    for (int v = nv_first; v >= 0; v = vt_next[v]) n++;
    if (!nv_dflist.resize(n)) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    int i = 0;
    for (int v = nv_first; v >= 0; v = vt_next[v]) nv_dflist[i++] = v;
    if (!nv_droptxt.empty()) {
      msg_print("Checking drop=%s\n", nv_droptxt.c_str());
      int count = 0, ngroup = 0;
      vl_parse(nv_droptxt.c_str(), &count, 1, &ngroup);
      if (ngroup > 0) {
        err_report(ERR_VARLIST_BRACKETS, 1);
        return -1;
      }
      if (count <= 0) return -1;
      int left = 0;
      for (int j = 0; j < n; j++) {
        for (int k = 0; k < count; k++)
          if (vl_buf[k] == nv_dflist[j]) nv_dflist[j] = -1;
        if (nv_dflist[j] >= 0) left++;
      }
      if (left == 0) {
        msg_print("Error: all variables dropped.\n");
        return -1;
      }
    }
  }
  nv_dflist_n = n;
  nv_dffmt.resize(n);
  for (int i = 0; i < n; i++) {
    int v = nv_dflist[i];
    if (v < 0 || vt_kind[v] == VK_STRING) continue;
    int w = vt_pwidth[v], d = vt_pdec[v];
    pf_build(&w, &d, nv_dffmt[i], 0, nv_sepc, nv_l0 ? -1 : 0);
  }
  return 0;
}

// Writes one description file and closes it; 0 or -1 after its message.
int write_desc(std::FILE** fp, const char* name, int bad, bool nuq) {
  // The caller's pointer becomes null on both paths, here or in nv_fileclose, so the file cannot
  // be closed a second time through it.
  if (bad) {
    std::fclose(*fp);
    *fp = nullptr;
    msg_print("Error: can't write to: %s\n", name);
    return -1;
  }
  if (nv_fileclose(fp, name) != 0) return -1;
  if (nuq) msg_print("NUQ description written to: %s\n", name);
  else msg_print("SPSS description written to: %s\n", name);
  return 0;
}

int nv_dfcompanions() {
  // Dropped variables are left out, so the descriptions list the variables as they stand in the
  // data file.
  std::vector<int> list;
  for (int i = 0; i < nv_dflist_n; i++)
    if (nv_dflist[i] >= 0) list.push_back(nv_dflist[i]);
  int n = static_cast<int>(list.size());
  int rc = 0;
  msg_print("\n");
  if (par.dnuq && par.dnuq_fp) {
    int bad = nv_descwrite(par.dnuq_fp, nv_dfname, nv_written, n, list.data(), 1);
    if (write_desc(&par.dnuq_fp, par.dnuq_name, bad, true) < 0)
      rc = -1;
    par.dnuq = 0;
  }
  if (par.dspss && par.dspss_fp) {
    int bad = spss_descwrite(par.dspss_fp, nv_dfname, n, list.data(), 1);
    if (write_desc(&par.dspss_fp, par.dspss_name, bad, false) < 0)
      rc = -1;
    par.dspss = 0;
  }
  msg_print("\n");
  return rc;
}

// The set-up and the reading; 0 done, negative after a message.  *created
// is set when the new variables are to stay.
int nvar_work(bool had_matrix) {
  // cmdbuf + 5 is the text behind nvar(. The steps that follow depend on one another: definitions
  // come before the archive lookup, selections before the column tables, and dm_nrows before the
  // columns are allocated. A failure simply returns, as nvar does the cleaning up.
  if (nv_params(cmdbuf + 5) != 0) return -1;
  if (nv_nnew == 0) {
    msg_print("No variables defined.\n");
    return -1;
  }
  msg_print("\n");
  if (vt_labelw >= 1 && vt_labelw <= 7) vt_labelw = 8;
  for (int v = nv_first; v >= 0; v = vt_next[v])
    if (vt_kind[v] == VK_STRING && !vt_isarc[v]) nv_nstr++;
  if (nv_narc > 0) {
    msg_print("Number of archive variables: %d\n", nv_narc);
    if (!arc_on) {
      err_report(ERR_NO_ARCHIVE, 1);
      return -1;
    }
    msg_print("Searching for these variables in archive: %s\n", arc_zooname);
    if (arc_vars(nv_first, nv_narc, 1) < 0) return -1;
    if (arc_findvars(nv_narc, nv_arcdic) < 0) return -1;
    // Comes before nv_deffmt, which fills only variables still without a format, so the archive's
    // own widths win over fmt=.
    nv_arcfmt(av_member);
    msg_print("\n");
  }
  if (nv_fmtset) nv_deffmt();
  vt_list(nv_first);

  if (had_matrix) {
    if (nv_dfset) {
      msg_print("\nError: df parameter cannot be used if a data matrix exists.\n");
      return -1;
    }
  } else {
    // With df= the rows are a buffer sized by bsize=, otherwise noc= gives the number. When that
    // parameter is absent the value is 0 and is replaced by 1000, or by the member's capacity when
    // an archive fills a new matrix.
    dm_nrows = nv_dfset ? nv_bsize : nv_noc;
    // Without noc= an archive member gives its declared records, at most
    // what its size can hold.
    if (dm_nrows == 0)
      dm_nrows = (nv_dfset || av_count == 0) ? 1000 : static_cast<int>(arc_capacity(av_member));
    if (nv_dfset) {
      msg_print("\nData will be directly written to: %s\n", nv_dfname);
      msg_print("Will not add variables to data matrix.\n");
      // Mode w empties an existing file at once, ahead of the checks further down. If one of them
      // fails, nvar closes the file.
      nv_dffp = std::fopen(nv_dfname, "w");
      if (!nv_dffp) {
        msg_print("Error: can't open: %s\n", nv_dfname);
        return -1;
      }
      if (df_list() < 0) return -1;
    } else {
      msg_print("\nCreating a new data matrix.\n");
      // Read from data files without noc=, the matrix has no maximum.
      if (!(nv_noc == 0 && av_count == 0 && nv_nfiles > 0))
        msg_print("Maximum number of cases: %d\n", dm_nrows);
    }
  }

  // Records are read when columns or string fields are referred to.
  int maxcol = 0;
  for (int v = nv_first; v >= 0; v = vt_next[v]) maxcol = std::max(maxcol, max_column(vt_ncode[v], vt_code[v], nullptr));
  // A first answer, needed because nv_needinput is asked before the column tables exist. An isel
  // expression with c terms can still turn it on, and the final value is set once nv_ncol is
  // known.
  nv_reading = (maxcol > 0 || nv_nstr > 0) && nv_nfiles > 0;

  if (!nv_iseltxt.empty() && nv_isel(1) < 0) return -1;
  if (!nv_iseltxt.empty()) {
    int m = max_column(nv_iselc.n, nv_iselc.code.data(), nullptr);
    if (m > 0 && nv_nfiles > 0) nv_reading = 1;
  }
  if (!nv_vseltxt.empty()) {
    if (nv_needinput() < 0) return -1;
    if (nv_dblock >= 0) msg_print("Block mode: vsel will be ignored.\n");
    else if (nv_vsel(1) < 0) return -1;
  }
  if (!nv_breaktxt.empty()) {
    if (nv_needinput() < 0) return -1;
    if (nv_dblock >= 0) msg_print("Block mode: break will be ignored.\n");
    else if (nv_break(1) < 0) return -1;
  }
  if (nv_columns(1) < 0) return -1;

  if ((nv_ncol > 0 || nv_nstr > 0) && av_count > 0) {
    msg_print("Error: referring to a data file with c terms or string\n");
    msg_print("variables is not compatible with using archive variables.\n");
    return -1;
  }
  if (av_count > 0) {
    nv_reading = 1;
    if (nv_nfiles > 0) msg_print("\nWarning: dfile parameter(s) will be ignored.\n");
  } else if (nv_ncol > 0 || nv_nstr > 0) {
    if (nv_nfiles == 0) {
      msg_print("\nError: need a data file.\n");
      return -1;
    }
    nv_reading = 1;
    msg_print("\nUsing data file(s): %s", nv_dfile[0]);
    for (int i = 1; i < nv_nfiles; i++) msg_print(",%s", nv_dfile[i]);
    msg_print("\n");
    if (nv_dreclen > 0) msg_print("Fixed record length: %d\n", nv_dreclen);
    if (nv_nmrec > 1) msg_print("Logical records consist of %d physical records.\n", nv_nmrec);
    if (!nv_ffmtset) {
      msg_print("Free format. Separation character(s): ");
      if (nv_isc) msg_print("%04x [hex]\n", nv_isc);
      else msg_print("default.\n");
    } else if (nv_fftab() < 0) {
      return -1;
    }
    if (nv_noc > 0) msg_print("Reading maximal %d records.\n", nv_noc);
  } else {
    nv_reading = 0;
    if (nv_nfiles > 0) msg_print("\nWarning: dfile parameter(s) will be ignored.\n");
  }

  if (had_matrix) {
    msg_print("\nNew variables will be added to existing data matrix.\n");
    // In trivial matching the first kept record goes to the first case, the second to the second,
    // and so on; nv_matching stays 0.
    if (nv_nmatch == 0) {
      msg_print("Trivial matching.\n");
    } else if (!nv_reading) {
      msg_print("Always trivial matching without data files.\n");
    } else {
      msg_print("\nMatching:\nNew variable    Existing variable\n");
      prt_nchar('-', 33, 1);
      for (int k = 0; k < nv_nmatch; k++) {
        int a = nv_matchnew[k], b = nv_matchold[k];
        msg_print("%-16s%s\n", vt_name[a], vt_name[b]);
        // The new variable must be one that can be evaluated from a single record. The existing
        // one needs stored numeric values, because nv_match compares numbers.
        if (!vt_inchain(a, nv_first) || (vt_kind[a] != VK_CONST && vt_kind[a] != VK_ORDINARY)) {
          msg_print("\nError: %s is not of type 2 or 3.\n", vt_name[a]);
          return -1;
        }
        if (vt_inchain(b, nv_first)) {
          msg_print("\nError: %s is not an existing variable.\n", vt_name[b]);
          return -1;
        }
        if (vt_kind[b] == VK_STRING) {
          msg_print("\nError: %s must not be of type 1 (string variable).\n", vt_name[b]);
          return -1;
        }
      }
      msg_print("\n");
      if (nv_dblock >= 0) {
        msg_print("Error: dblock and match not compatible.\n");
        return -1;
      }
      if (nv_breakc.on) {
        msg_print("Break will be ignored.\n");
        nv_break(0);
      }
      // Builds the sorted order of the existing cases that nv_match searches. nv_matching is set
      // only after the sort has succeeded.
      if (sort_data(nv_nmatch, nv_matchold, 1, 0, 0) != 0) return -1;
      nv_matching = 1;
    }
  } else if (nv_nmatch > 0) {
    msg_print("Match command will be ignored.\n");
  }
  if (nv_dblock >= 0) {
    msg_print("\nBlock mode defined by variable: %s\n", vt_name[nv_dblock]);
    // The block value is compared as soon as a case is converted. A new variable must have its
    // value by then, which a block variable would not.
    if (vt_inchain(nv_dblock, nv_first) && vt_kind[nv_dblock] != VK_CONST &&
        vt_kind[nv_dblock] != VK_ORDINARY) {
      msg_print("Error: type of block mode variable must be 2 or 3.\n");
      return -1;
    }
    if (nv_dfset) msg_print("Maximum block size: %d\n", dm_nrows);
    if (!nv_bseltxt.empty()) {
      if (nv_needinput() < 0) return -1;
      if (nv_bsel(1) < 0) return -1;
    }
  } else if (!nv_bseltxt.empty()) {
    msg_print("Block select ignored.\n");
  }
  // Without blocks a case is written as soon as it is converted, before a variable that needs
  // several cases could be computed.
  if (nv_dfset && nv_dblock < 0) {
    for (int v = nv_first; v >= 0; v = vt_next[v])
      if (vt_kind[v] > VK_ORDINARY) {
        msg_print("Error: if not in block mode, df option allows only variable types 1,2,3.\n");
        return -1;
      }
  }
  if (nv_reading) msg_print("\n");
  if (vt_colalloc(nv_first, 1) != 0) {
    msg_print("Insufficient memory for new variables.\n");
    return -1;
  }
  int r = nv_read(had_matrix);
  if (r != 0) return r;
  if (nv_reading) {
    if (av_count > 0) arc_missreport();
    else nv_missreport();
  }
  if (nv_dfset) {
    // nv_fileclose sets nv_dffp to null, so the cleanup in nvar does not close it again. The
    // descriptions are written only if the data file was closed without error.
    if (nv_fileclose(&nv_dffp, nv_dfname) < 0) return -1;
    if ((par.dnuq || par.dspss) && nv_dfcompanions() < 0) return -1;
  }
  return 0;
}

}  // namespace

int vt_inchain(int v, int first) {
  if (v < 0 || first < 0) return 0;
  for (int s = first; s >= 0; s = vt_next[s])
    if (s == v) return 1;
  return 0;
}

void nv_synerr(const char* text) {
  msg_print("Syntax error: ");
  // Shows at most the first 20 characters. An empty text means that the parser reached the end of
  // the command, so a hint is printed instead.
  std::size_t n = std::strlen(text);
  if (n == 0) {
    msg_print("check brackets and semicolon.\n");
    return;
  }
  msg_print("%.20s%s\n", text, n > 20 ? " ..." : "");
}

void nv_referr(const char* text) {
  std::size_t n = std::strlen(text);
  msg_print("Syntax error or undefined variable: %.30s%s\n", text, n > 30 ? " ..." : "");
}

int nv_fileclose(std::FILE** fp, const char* name) {
  // A file already closed counts as success. Buffered data can fail to reach the disk as late as
  // the flush or the close, so all three results are combined; the pointer is null afterwards in
  // either case.
  if (!*fp) return 0;
  bool bad = std::ferror(*fp) != 0;
  if (std::fflush(*fp) != 0) bad = true;
  if (std::fclose(*fp) != 0) bad = true;
  *fp = nullptr;
  if (bad) {
    msg_print("Error: can't write to: %s\n", name);
    return -1;
  }
  return 0;
}

int nvar() {
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  msg_print("Creating new variables. ");
  mem_print();
  tsel_off(1);
  const bool had_matrix = dm_exists != 0;
  state_reset();
  rn_mvnok = 0;
  // Definitions are evaluated outside any episode: the episode terms read 0.
  CurrentEpisode = EpisodeView{};
  nv_narc = 0;
  arc_vars(0, 0, 0);
  nv_first = vt_freeslot();
  // The chain of new variables starts at the first one defined: the lowest
  // free slot, unless the table is full.
  // A replicate selection stays on, but new columns are read and computed
  // row by stored row: it is suspended while the command works.
  const bool repsel_was = repsel_on != 0;
  const int repsel_visible = dm_noc;
  if (repsel_was) {
    // While the selection is suspended, dm_noc is the full number of cases; the visible number has
    // been saved above and is put back below.
    repsel_on = 0;
    dm_noc = repsel_noc;
  }
  int r = nv_first < 0 ? (msg_print("Error: exceeded max number of variables (%d).\n", maxnv), -1)
                       : nvar_work(had_matrix);
  if (repsel_was) {
    // The old replicate selection still fits only if the matrix exists with the same number of
    // cases as before; otherwise it is given up.
    if (dm_exists && dm_ncases == repsel_noc && dm_noc == repsel_noc) {
      repsel_on = 1;
      dm_noc = repsel_visible;
    } else {
      repsel_alloc(0);
    }
  }
  // End, always: release everything the command held.
  if (nv_dffp) {
    std::fclose(nv_dffp);
    nv_dffp = nullptr;
  }
  nv_dflist.release();
  nv_dffmt.clear();
  arc_vars(0, 0, 0);
  nv_iselc.release();
  nv_vselc.release();
  nv_bselc.release();
  nv_breakc.release();
  nv_columns(0);
  nv_recbufs(0, 0);
  vl_alloc(0);
  sort_data(0, static_cast<const int*>(nullptr), 0, 0, 0);
  // With df= the variables served only to write the file, so they are removed even after success.
  bool keep = r == 0 && !nv_dfset;
  if (!keep) {
    // Until something has been defined, nv_first is just a free slot outside the chain. After an
    // early syntax error there is nothing to delete, hence the test.
    if (nv_first >= 0 && vt_inchain(nv_first, vt_head)) vt_deletefrom(nv_first);
    if (r == -3 && !nv_dfset) {
      if (had_matrix) msg_print("Nothing added to current data matrix.\n");
      else msg_print("No data matrix created.\n");
    }
    // dm_nrows and the case counts may have been set before the failure, so they go back to 0 when
    // there was no matrix to begin with.
    if (!had_matrix) {
      dm_ncases = dm_noc = 0;
      dm_nrows = 0;
      dm_exists = 0;
    }
    msg_print("No new variables created. ");
  } else {
    msg_print("\nEnd of creating new variables. ");
    if (!had_matrix) {
      cwt_reset();
      cwt_sum = dm_ncases;
    }
  }
  mem_print();
  cmd_reset();
  return keep || (r == 0 && nv_dfset) ? 0 : -1;
}
