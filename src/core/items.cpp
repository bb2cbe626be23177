// Item parsers of the command parameters.
#include "core/items.h"
#include "core/infile.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/outfile.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/scan.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Reads an optional sign and decimal digits into a value that fits an int. A failure leaves *v and
// *end as they were, so callers may keep defaults there. The text after the digits is not looked
// at; the caller decides whether it may follow.
bool par_readint(const char* p, long long* v, const char** end) {
  const char* q = p;
  bool neg = false;
  if (*q == '+' || *q == '-') neg = *q++ == '-';
  if (*q < '0' || *q > '9') return false;
  long long x = 0;
  bool over = false;
  while (*q >= '0' && *q <= '9') {
    // Adding stops once x passes 2147483648, so a digit string of any length cannot overflow x,
    // while q still runs to its end. The bound is one above INT_MAX because the sign comes later:
    // -2147483648 is accepted, 2147483648 fails the range test below.
    if (!over) {
      x = x * 10 + (*q - '0');
      if (x > 2147483648LL) over = true;
    }
    q++;
  }
  if (neg) x = -x;
  if (over || x > INT_MAX || x < INT_MIN) return false;
  *v = x;
  if (end) *end = q;
  return true;
}

// Reads a floating-point number by strtod. The test of the first character turns away text that
// starts with a space or a letter, although strtod would skip the space.
bool par_readnum(const char* p, double* v, const char** end) {
  char c = *p;
  if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-')) return false;
  char* e = nullptr;
  errno = 0;
  double x = std::strtod(p, &e);
  // A lone '.' or '+' passes the first test, but strtod then uses no character and leaves e at p.
  if (e == p) return false;
  *v = x;
  if (end) *end = e;
  return true;
}

// Looks at the sign and first digit alone, without a range test: a number too large for an int
// still counts as a start, and par_readint refuses it afterwards.
static bool int_start(const char* p) {
  if (*p == '+' || *p == '-') p++;
  return *p >= '0' && *p <= '9';
}

// Tells whether a number can be read at p; the value is thrown away.
static bool num_start(const char* p) {
  double v;
  return par_readnum(p, &v, nullptr);
}

// ---------------------------------------------------------------- lists

int par_t_alloc(int n) {
  // Drops the old list together with qo and qt before anything else, so a failed allocation leaves
  // an empty list. t_n stays 0 even on success: the caller sets it once the values are in place.
  par.t.release();
  par.t_n = 0;
  par.qo = 0;
  par.qt = 0;
  if (n <= 0) return 0;
  if (!par.t.resize(static_cast<std::size_t>(n))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  return 0;
}

void par_cn_free() {
  par.cn.release();
  par.cn_n = 0;
}

// With idx below 0 clears every list and the count; otherwise gives list idx room for n codes.
// ps_n is not raised here, as par_ps counts a list when all of its codes have been read.
int par_ps_alloc(int idx, int n) {
  if (idx < 0) {
    for (int i = 0; i < PAR_MAXPS; i++) {
      par.ps[i].release();
      par.ps_len[i] = 0;
    }
    par.ps_n = 0;
    return 0;
  }
  par.ps[idx].release();
  par.ps_len[idx] = 0;
  if (n <= 0) return 0;
  if (!par.ps[idx].resize(static_cast<std::size_t>(n))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  par.ps_len[idx] = n;
  return 0;
}

// The count goes to 0 together with the three arrays, which are indexed in parallel.
void par_xp_free() {
  par.xp_val.release();
  par.xp_lo.release();
  par.xp_hi.release();
  par.xp = 0;
}

void par_box_free() {
  par.box_lo.release();
  par.box_hi.release();
  par.box_n = 0;
}

void par_mod_free() {
  for (int i = 0; i < PAR_MAXMOD; i++) {
    par.mod_str[i].release();
    par.mod_len[i] = 0;
  }
  par.mod_n = 0;
}

// Empties column-format list k and, for n above 0, allocates it anew with n elements. The three
// arrays succeed or fail together, so fmtk_n[k] is nonzero only when widths, decimals and format
// strings all have room for that many.
int par_fmtk_free(int k, int n) {
  par.fmtk_w[k].release();
  par.fmtk_p[k].release();
  par.fmtk_fmt[k].release();
  par.fmtk_n[k] = 0;
  if (n <= 0) return 0;
  if (!par.fmtk_w[k].resize(n) || !par.fmtk_p[k].resize(n) || !par.fmtk_fmt[k].resize(n)) {
    par.fmtk_w[k].release();
    par.fmtk_p[k].release();
    par.fmtk_fmt[k].release();
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  par.fmtk_n[k] = n;
  return 0;
}

// ---------------------------------------------------------------- numbers

// One pass over a number list: counts (store null) or stores the values.
// Returns the position where the list ended, or nullptr on a failure.
static const char* numlist_pass(const char* text, int mode, double* store, int* count,
                                bool report) {
  // The tolerance for all comparisons of range ends and steps below, since values built from
  // decimal steps are rarely exact.
  const double eps = mach_sqrteps;
  const char* q = text;
  int n = 0;
  double prev = 0.0;
  // Takes one value under the rule of mode. Mode 1 wants a first value of at least 0 and then
  // strictly rising ones; mode 3 wants a first value below 1 and then falling ones above 0; mode 2
  // tests the first value for a negative sign. Other modes take any value. The negated comparisons
  // make a NaN fail too.
  auto take = [&](double x) -> bool {
    if (n == 0) {
      if ((mode == 1 || mode == 2) && x < 0.0) return false;
      if (mode == 3 && !(x < 1.0)) return false;
    } else {
      if (mode == 1 && !(x > prev)) return false;
      if (mode == 3 && !(x < prev && x > 0.0)) return false;
    }
    if (store) store[n] = x;
    n++;
    prev = x;
    return true;
  };
  for (;;) {
    double start;
    if (!par_readnum(q, &start, nullptr)) {
      if (n == 0) return nullptr;
      q--;  // back at the ',' before the element that is not a number
      break;
    }
    q = skip_num(q);
    // A range start(step)end. For example 0(0.25)1 gives 0, 0.25, 0.5, 0.75 and 1.
    if (*q == '(') {
      double step, end;
      const char* r = q + 1;
      if (!par_readnum(r, &step, nullptr)) return nullptr;
      r = skip_num(r);
      if (*r != ')') return nullptr;
      r++;
      if (!par_readnum(r, &end, nullptr)) return nullptr;
      q = skip_num(r);
      if (mode == 1 && !(end > start + eps)) return nullptr;
      if (mode == 2 && end > 1.0) return nullptr;
      if (mode == 3 && !(end < start - eps && end >= eps)) return nullptr;
      // The step is given without direction and must be positive. Equal ends are refused, since
      // they leave no distance to divide.
      if (!(step > eps) || !(std::fabs(end - start) > eps)) return nullptr;
      // The direction comes from the ends: 1(0.5)0 counts down as 1, 0.5, 0.
      double dir = end >= start ? 1.0 : -1.0;
      double nsteps = std::fabs(end - start) / step;
      // A ratio that rounding left just under 1 would be floored to 0 and refused, so a value
      // within eps of 1 counts as one step.
      double k = std::fabs(nsteps - 1.0) <= eps ? 1.0 : std::floor(nsteps);
      // A step longer than the whole distance gives k = 0 and ends here as well. The upper limit
      // also has to come before the cast to int, which is undefined for a value out of range.
      if (!(k > 0.0) || k > 100000.0) {
        if (report)
          msg_print("Error: exceeded limits of t/tp/x/gss/qo/qt parameter\n"
                    "or there might be an error in the increment.\n");
        return nullptr;
      }
      int kk = static_cast<int>(k);
      for (int j = 0; j <= kk; j++)
        if (!take(start + dir * j * step)) return nullptr;
      // With 0(0.4)1 there are 2.5 steps, so k is 2 and the loop gives 0, 0.4 and 0.8; the end 1
      // is then added as a fourth value.
      double last = start + dir * kk * step;
      // The end itself when the steps fall short of it (in either direction).
      if ((dir > 0 && last < end - eps) || (dir < 0 && last > end + eps))
        if (!take(end)) return nullptr;
    } else {
      if (!take(start)) return nullptr;
    }
    if (*q != ',') break;
    q++;
    // A ',' followed by something other than a number separates this list from the next parameter,
    // so q goes back to it and the caller finds it there.
    if (!num_start(q)) {
      q--;
      break;
    }
  }
  *count = n;
  return q;
}

// Runs numlist_pass twice over the same text, first to count and then to store, so that par.t is
// allocated once at its exact size. On failure text is returned, *out is -1 and the list is empty.
const char* par_numlist(const char* text, int* out, int mode) {
  *out = -1;
  par_t_alloc(0);
  int n1 = 0;
  const char* e1 = numlist_pass(text, mode, nullptr, &n1, true);
  if (!e1 || n1 == 0) return text;
  if (par_t_alloc(n1) != 0) return text;
  int n2 = 0;
  // The second pass does not report, as the first one has already printed what there was to say.
  const char* e2 = numlist_pass(text, mode, par.t.data(), &n2, false);
  // Both passes apply the same rules to the same text, so a different count or end means an
  // internal error rather than bad input.
  if (!e2 || n2 != n1 || e2 != e1) fatal(61);
  par.t_n = n1;
  *out = 0;
  return e1;
}

// Integers separated by ','; the list ends before the first element that
// is not an integer.  keep: how many to store (the rest are read and
// dropped); check: the range every value must meet.
template <class Store>
static const char* intlist(const char* text, int* count, Store store) {
  // Walks the list once, handing each position (from 0) and value to store. A caller that needs
  // the count before it can allocate runs it twice.
  const char* q = text;
  int n = 0;
  for (;;) {
    long long v;
    if (!par_readint(q, &v, nullptr)) {
      if (n == 0) return nullptr;
      // Reached by an element that begins like an integer but is out of range: 1,99999999999 ends
      // after the 1, with q at the ','.
      q--;
      break;
    }
    // A false from store fails the whole list. What store has written up to then stays, and
    // clearing it is left to the caller.
    if (!store(n, static_cast<int>(v))) return nullptr;
    n++;
    q = skip_int(q);
    if (*q != ',') break;
    q++;
    if (!int_start(q)) {
      q--;
      break;
    }
  }
  *count = n;
  return q;
}

// Counts with a store that accepts everything, allocates, then reads the same text again to fill
// par.cn. cn_n is set last, so a failure leaves the count at 0.
const char* par_cn(const char* text, int* out) {
  *out = -1;
  par_cn_free();
  int n = 0;
  const char* e = intlist(text, &n, [](int, int) { return true; });
  if (!e) return text;
  if (!par.cn.resize(n)) {
    err_report(ERR_NOMEM, 1);
    return text;
  }
  intlist(text, &n, [](int i, int v) {
    par.cn[i] = v;
    return true;
  });
  par.cn_n = n;
  *out = 0;
  return e;
}

const char* par_idxset(const char* text, int* out, int kind) {
  *out = -1;
  // Each array has 11 elements, with 1 to 10 for the numbers and 0 kept apart. Kinds 1 to 3 set
  // flags, so 3,7 sets elements 3 and 7 to 1 and a repeated number changes nothing. Kind 4 keeps
  // the values in order, so 3,7 puts 3 in element 1 and 7 in element 2.
  int* set = kind == 1 ? par.dm : kind == 2 ? par.sm : kind == 3 ? par.tst : par.sk;
  for (int i = 0; i < 11; i++) set[i] = 0;
  int n = 0;
  const char* e = intlist(text, &n, [&](int i, int v) {
    if (kind == 4) {
      // Values after the tenth are read, so that the list ends where it should, but not stored.
      if (i < 10) set[i + 1] = v;
      return true;
    }
    // sm= takes the flags 1 and 2 only; any other number is kept in
    // element 0 for the command to refuse with its own message.
    if (kind == 2 && (v < 1 || v > 10)) {
      set[0] = 1;
      return true;
    }
    if (v < 1 || v > 10) return false;
    set[v] = 1;
    return true;
  });
  if (!e) {
    // A bad number may come after good ones, whose flags are already set; they are taken back.
    for (int i = 0; i < 11; i++) set[i] = 0;
    return text;
  }
  *out = 0;
  return e;
}

// Reads one or more bracketed lists, as in [*,1],[2,3], into par.ps. Each list is counted,
// allocated and then filled. A failure at a later list returns text with *out at -1, while the
// lists finished before it remain counted until the next par_ps_alloc(-1, 0).
const char* par_ps(const char* text, int* out) {
  *out = -1;
  par_ps_alloc(-1, 0);
  const char* q = text;
  for (;;) {
    if (*q != '[') return text;
    if (par.ps_n >= PAR_MAXPS) return text;
    const char* close = skip_group(q);
    if (close == q || close[-1] != ']' || !group_closed(q)) return text;
    // Count the elements: commas plus one.
    int n = 1;
    for (const char* r = q + 1; r < close - 1; r++)
      if (*r == ',') n++;
    int idx = par.ps_n;
    if (par_ps_alloc(idx, n) != 0) return text;
    const char* r = q + 1;
    for (int i = 0; i < n; i++) {
      int code;
      // A sign stands for itself only when ',' or ']' follows; otherwise it belongs to a number,
      // so +5 is read as 5 and -5 is refused as negative.
      if ((*r == '*' || *r == '+' || *r == '-' || *r == '?') && (r[1] == ',' || r[1] == ']')) {
        // The symbols get negative codes, which cannot collide with numbers, as those are limited
        // to 0 to 32767. That range also makes the cast to 16 bits exact.
        code = *r == '*' ? -4 : *r == '+' ? -2 : *r == '-' ? -3 : -1;
        r++;
      } else {
        long long v;
        if (!par_readint(r, &v, nullptr) || v < 0 || v > 32767) return text;
        code = static_cast<int>(v);
        r = skip_int(r);
      }
      par.ps[idx][i] = static_cast<std::int16_t>(code);
      // A ',' must follow each element but the last, and ']' the last. This holds the elements
      // read to the number allocated from the count of commas; [] counts as one element and fails
      // when that is read.
      if (*r != (i + 1 < n ? ',' : ']')) return text;
      r++;
    }
    par.ps_n++;
    q = close;
    // The ',' is passed over only when another '[' follows it; otherwise it belongs to the next
    // parameter and stays.
    if (q[0] == ',' && q[1] == '[') {
      q++;
      continue;
    }
    break;
  }
  *out = 0;
  return q;
}

// Copies the name behind '=' into path, which must have room for PAR_NAMELEN + 1 bytes. An empty
// or longer name is refused and leaves path untouched.
const char* par_fname(const char* text, char* path, int* out) {
  *out = -1;
  if (*text != '=') return text;
  const char* s = text + 1;
  const char* e = skip_item0(s);
  std::size_t len = static_cast<std::size_t>(e - s);
  if (len < 1 || len > PAR_NAMELEN) return text;
  std::memcpy(path, s, len);
  path[len] = '\0';
  *out = 0;
  return e;
}

// ---------------------------------------------------------------- variable lists

// Reads a list through the variable-list parser into a (plain entries) and,
// when b is given, b (bracketed entries); without b a bracketed entry is an
// error.
static const char* read_vlist(const char* text, int* out, BookedVec<std::int16_t>& a, int& an,
                              BookedVec<std::int16_t>* b, int* bn) {
  *out = -1;
  int count = 0, ngroup = 0;
  const std::int16_t* ent = nullptr;
  const char* e = par_hooks.vlparse(text, &count, 1, &ngroup, &ent);
  if (count <= 0 || !ent) return text;
  if (!b && ngroup > 0) {
    err_report(ERR_VARLIST_BRACKETS, 1);
    return text;
  }
  int nb = 0;
  // The parser marks a bracketed entry by a negative number, so the sizes of both lists are known
  // before either is allocated.
  for (int i = 0; i < count; i++)
    if (ent[i] < 0) nb++;
  int na = count - nb;
  // The old lists are dropped only now, after the new text has been accepted; a list that does not
  // parse leaves the former one in place.
  a.release();
  an = 0;
  if (b) {
    b->release();
    *bn = 0;
  }
  if ((na > 0 && !a.resize(na)) || (b && nb > 0 && !b->resize(nb))) {
    err_report(ERR_NOMEM, 1);
    return text;
  }
  bool type5 = false;
  for (int i = 0; i < count; i++) {
    // A bracketed slot s is stored as -s - 1, which gives slot 0 a negative form too: -1 is slot 0
    // and -4 is slot 3.
    int slot = ent[i] < 0 ? -ent[i] - 1 : ent[i];
    if (par_hooks.varkind(slot) == 5) type5 = true;
    if (ent[i] < 0)
      (*b)[(*bn)++] = static_cast<std::int16_t>(slot);
    else
      a[an++] = static_cast<std::int16_t>(slot);
  }
  // Warned about once for the list, however many variables of kind 5 it holds.
  if (type5) warn_report(-3, 1);
  *out = 0;
  return e;
}

// The only one of these four lists that takes bracketed entries; they go to v_lag, apart from the
// plain ones.
const char* par_vlist(const char* text, int* out) {
  return read_vlist(text, out, par.v, par.v_n, &par.v_lag, &par.v_lagn);
}
const char* par_grp(const char* text, int* out) {
  return read_vlist(text, out, par.grp, par.grp_n, nullptr, nullptr);
}
const char* par_mpgradv(const char* text, int* out) {
  return read_vlist(text, out, par.mpgrad_v, par.mpgrad_vn, nullptr, nullptr);
}
const char* par_mpresv(const char* text, int* out) {
  return read_vlist(text, out, par.mpres_v, par.mpres_vn, nullptr, nullptr);
}

// ---------------------------------------------------------------- xp=, box=

// One element of xp=: v or v[lo,hi]; nullptr when it does not scan.
static const char* xp_elem(const char* q, double* v, double* lo, double* hi) {
  // Without brackets the bounds are one unit to either side: 10 gives 9 and 11, while 10[5,20]
  // gives 5 and 20.
  if (!par_readnum(q, v, nullptr)) return nullptr;
  q = skip_num(q);
  if (*q == '[') {
    const char* r = q + 1;
    if (!par_readnum(r, lo, nullptr)) return nullptr;
    r = skip_num(r);
    if (*r != ',') return nullptr;
    r++;
    if (!par_readnum(r, hi, nullptr)) return nullptr;
    r = skip_num(r);
    if (*r != ']') return nullptr;
    return r + 1;
  }
  *lo = *v - 1.0;
  *hi = *v + 1.0;
  return q;
}

// Pass 0 counts the elements and allocates, pass 1 stores them. par.xp is set after the last value
// is stored, so a nonzero count means filled arrays.
const char* par_xp(const char* text, int* out) {
  *out = -1;
  par_xp_free();
  for (int pass = 0; pass < 2; pass++) {
    const char* q = text;
    int n = 0;
    for (;;) {
      double v, lo, hi;
      const char* e = xp_elem(q, &v, &lo, &hi);
      if (!e) {
        if (n == 0) return text;
        // An element that does not scan ends the list once there is at least one good one. q goes
        // back to the ',' before it, so in 1,2,n=5 the text from ",n=5" is left to the caller.
        q--;
        break;
      }
      if (pass == 1) {
        par.xp_val[n] = v;
        par.xp_lo[n] = lo;
        par.xp_hi[n] = hi;
      }
      n++;
      q = e;
      if (*q != ',') break;
      q++;
    }
    if (pass == 0) {
      if (!par.xp_val.resize(n) || !par.xp_lo.resize(n) || !par.xp_hi.resize(n)) {
        par_xp_free();
        err_report(ERR_NOMEM, 1);
        return text;
      }
    } else {
      par.xp = n;
      *out = 0;
      return q;
    }
  }
  return text;
}

// Reads two numbers separated by ','. A number without its partner gives nullptr, even though the
// first was read.
static const char* box_pair(const char* q, double* a, double* b) {
  if (!par_readnum(q, a, nullptr)) return nullptr;
  q = skip_num(q);
  if (*q != ',') return nullptr;
  q++;
  if (!par_readnum(q, b, nullptr)) return nullptr;
  return skip_num(q);
}

// Takes the numbers in pairs, so 0,1,2,3 means the intervals 0 to 1 and 2 to 3. Like par_xp it
// counts in one pass and stores in the next.
const char* par_box(const char* text, int* out) {
  *out = -1;
  par_box_free();
  for (int pass = 0; pass < 2; pass++) {
    const char* q = text;
    int n = 0;
    for (;;) {
      double a, b;
      const char* e = box_pair(q, &a, &b);
      if (!e) {
        if (n == 0) return text;
        // An incomplete pair is left unread as a whole: 0,1,2 gives one interval, with q at the
        // ',' before the 2.
        q--;
        break;
      }
      // Unlike text that does not scan, a pair out of order or with equal ends fails the whole
      // list.
      if (!(a < b)) {
        par_box_free();
        return text;
      }
      if (pass == 1) {
        par.box_lo[n] = a;
        par.box_hi[n] = b;
      }
      n++;
      q = e;
      if (*q != ',') break;
      q++;
    }
    if (pass == 0) {
      if (!par.box_lo.resize(n) || !par.box_hi.resize(n)) {
        par_box_free();
        err_report(ERR_NOMEM, 1);
        return text;
      }
    } else {
      par.box_n = n;
      *out = 0;
      return q;
    }
  }
  return text;
}

// ---------------------------------------------------------------- files

namespace {
// Pointers to the stream, open flag and name of one file parameter, which let one set of functions
// open, check and close all of them. A nonzero flag marks the slot as open; its value can also
// carry the level chosen in par_outfile.
struct FileSlot {
  std::FILE** fp;
  int* flag;
  char* name;
};
}  // namespace

int par_wfail = 0;

// Per slot: opened for writing, and its write failure already reported.
static bool slot_out[17] = {};
static bool slot_reported[17] = {};

// The slot of a file parameter code (0 the right-hand side, 16 if=).
static FileSlot file_slot(int code) {
  // Any code not listed falls to the right-hand-side file, but slot_out and slot_reported are
  // indexed by the code itself, so it has to lie in 0 to 16.
  switch (code) {
    case 1: return {&par.df_fp, &par.df, par.df_name};
    case 2: return {&par.pcov_fp, &par.pcov, par.pcov_name};
    case 3: return {&par.pres_fp, &par.pres, par.pres_name};
    case 4: return {&par.ppar_fp, &par.ppar, par.ppar_name};
    case 5: return {&par.prot_fp, &par.prot, par.prot_name};
    case 6: return {&par.pcf_fp, &par.pcf, par.pcf_name};
    case 7: return {&par.pfn_fp, &par.pfn, par.pfn_name};
    case 8: return {&par.ptab_fp, &par.ptab, par.ptab_name};
    case 9: return {&par.ptab1_fp, &par.ptab1, par.ptab1_name};
    case 10: return {&par.dnuq_fp, &par.dnuq, par.dnuq_name};
    case 11: return {&par.dspss_fp, &par.dspss, par.dspss_name};
    case 12: return {&par.dvar_fp, &par.dvar, par.dvar_name};
    case 13: return {&par.arcd_fp, &par.arcd, par.arcd_name};
    case 14: return {&par.if1_fp, &par.if1, par.if1_name};
    case 15: return {&par.if2_fp, &par.if2, par.if2_name};
    case 16: return {&par.if_fp, &par.if_set, par.if_name};
    default: return {&par.rhs_fp, &par.rhs_open, par.rhs_name};
  }
}

// Reports a failed write of the file of slot code once.
static void slot_failed(int code) {
  // The mark keeps a full disk from printing the same message at every check; slot_close clears it
  // for the next file of the slot.
  if (slot_reported[code]) return;
  slot_reported[code] = true;
  msg_print("Error: can't write output file: %s\n", file_slot(code).name);
  par_wfail = 1;
}

// Closes the file of a slot; a file written to is checked, so that data
// lost in a full file system (or any failed write) fail the command.
static void slot_close(int code) {
  FileSlot s = file_slot(code);
  if (*s.flag) {
    if (*s.fp) {
      // The error state has to be read before fclose, after which the stream no longer exists.
      // fclose writes out what is still buffered, so its own failure counts as lost data too.
      bool bad = slot_out[code] && std::ferror(*s.fp) != 0;
      if (std::fclose(*s.fp) != 0 && slot_out[code]) bad = true;
      if (bad) slot_failed(code);
    }
    *s.fp = nullptr;
    *s.flag = 0;
  }
  slot_out[code] = false;
  slot_reported[code] = false;
}

// Finds the slot that holds fp and tells whether its output is intact so far: 0 when it is, -1
// when a write failed. A stream of no slot, or one opened for reading, gives 0.
int par_filecheck(std::FILE* fp) {
  for (int code = 0; code <= 16; code++) {
    FileSlot s = file_slot(code);
    if (!*s.flag || *s.fp != fp || !fp) continue;
    if (!slot_out[code]) return 0;
    // Buffered text may not have met the disk yet; flushing makes a full file system show now
    // rather than at the close.
    if (std::fflush(fp) != 0 || std::ferror(fp)) {
      slot_failed(code);
      return -1;
    }
    return slot_reported[code] ? -1 : 0;
  }
  return 0;
}

void par_closefiles() {
  for (int code = 0; code <= 16; code++) {
    slot_close(code);
    // Cleared after the close, because slot_failed prints the name.
    file_slot(code).name[0] = '\0';
  }
  par.if_par = 0;
  par.pcov_done = 0;
  par.ppar_done = 0;
  par.dvar_fn = par.dvar_pn = par.dvar_p = par.dvar_plist_n = 0;
  par.dvar_pname.release();
  par.dvar_pnum.release();
  par.dvar_pkind.release();
  par.arcd_zoo_set = par.arcd_vdf_set = 0;
  par.arcd_zoo[0] = par.arcd_vdf[0] = '\0';
  // Merge files are outside the slots and are opened for reading, so they are closed without a
  // check for lost data.
  for (int i = 0; i < par.mf_n; i++) {
    if (par.mf_fp[i]) std::fclose(par.mf_fp[i]);
    par.mf_fp[i] = nullptr;
    par.mf_name[i][0] = '\0';
  }
  par.mf_n = 0;
  // Without a command handler around (the parser used on its own), the
  // files take their names when they are closed.
  if (par_outdepth == 0) par_outcommit(0, true);
}

// Output files written by the running commands under a temporary name
// beside their own; they take their own name when the command succeeds and
// are removed when it fails, so a failing command leaves an earlier file of
// that name as it was.  An appended file is written to a temporary file as
// well, and its text is added at the end of the file (held open from the
// start, fd) only when the command succeeds.  A protocol file (always) is
// kept whatever the command's result: it tells why a command failed.
namespace {
struct PendingOut {
  std::string tmp, path;
  int fd = -1;  // the appended file, or -1: tmp is renamed over path
  bool always = false;
};
}  // namespace
static std::vector<PendingOut> out_pending;
int par_outdepth = 0;

// A file that may be replaced is written under a temporary name; an
// existing regular file opened for appending gets its text at the end when
// the command succeeds.  nullptr: the file is opened directly (a device, a
// pipe, a linked or protected file; an appended file that cannot be opened
// is refused there).
static std::FILE* open_pending(const char* path, const char* mode, bool always) {
  // An appended file that does not exist yet takes the same way as a new one: fd stays -1 and the
  // temporary file is later renamed.
  const bool append = mode[0] == 'a';
  OutTarget t = out_target(path);
  int fd = -1;
  if (append && t.exists) {
    if (!t.regular) return nullptr;
    // Opened at once rather than at the commit, so that a file without write permission is found
    // out before the command does its work.
    fd = open(t.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return nullptr;
  } else if (!t.replace) {
    return nullptr;
  }
  std::string tmp;
  std::FILE* f = out_tempfile(t, tmp, append ? "w" : mode);
  if (!f) {
    if (fd >= 0) close(fd);
    return nullptr;
  }
  // The entry takes over fd, which par_outcommit or par_dropfile closes; the stream goes to the
  // caller.
  out_pending.push_back({tmp, t.path, fd, always});
  return f;
}

// Adds the text of the temporary file e.tmp at the end of the appended
// file; on a failed write the file is cut back to its former length.
static bool append_pending(const PendingOut& e) {
  struct stat st;
  // The size is taken before the first write, as it is the length to go back to on a failure.
  if (fstat(e.fd, &st) != 0) return false;
  std::FILE* in = std::fopen(e.tmp.c_str(), "rb");
  if (!in) return false;
  bool ok = true;
  char buf[1 << 16];
  std::size_t n;
  while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    std::size_t off = 0;
    // write may take fewer bytes than asked for, so the rest is offered again from off; an
    // interrupted call is simply repeated.
    while (off < n) {
      ssize_t w = write(e.fd, buf + off, n - off);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      off += static_cast<std::size_t>(w);
    }
  }
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (!ok && S_ISREG(st.st_mode) && ftruncate(e.fd, st.st_size) != 0) ok = false;
  return ok;
}

// The mark is the number of files pending now. Handing it to par_outcommit later settles just
// those added since: with a mark of 2 and 5 pending, entries 2, 3 and 4 are settled and the first
// two stay.
std::size_t par_outmark() { return out_pending.size(); }

// Settles the pending files from mark on, giving them their own names or removing them. Their
// streams must be closed before this, since buffered text would otherwise be missing from the
// temporary files.
int par_outcommit(std::size_t mark, bool keep) {
  if (out_pending.size() <= mark) return 0;
  int rc = 0;
  for (std::size_t i = mark; i < out_pending.size(); i++) {
    const PendingOut& e = out_pending[i];
    bool ok = true;
    // A failed command's protocol is kept when it says something: one
    // that failed before writing to it leaves an earlier file as it was.
    struct stat st;
    bool take = keep || (e.always && stat(e.tmp.c_str(), &st) == 0 && st.st_size > 0);
    if (take) {
      if (e.fd >= 0) ok = append_pending(e);
      else ok = std::rename(e.tmp.c_str(), e.path.c_str()) == 0;
    }
    if (e.fd >= 0 && close(e.fd) != 0 && take) ok = false;
    // A successful rename has already used up the temporary name. In the other cases the file is
    // still there: its text was copied to the appended file, it is not wanted, or the rename
    // failed.
    if (e.fd >= 0 || !ok || !take) unlink(e.tmp.c_str());
    if (!ok) {
      msg_print("Error: can't write output file: %s\n", e.path.c_str());
      // Failing to keep the protocol of a command that has failed anyway is reported, but does not
      // change the return value.
      if (keep) rc = -1;
    }
  }
  out_pending.resize(mark);
  return rc;
}

// Withdraws the newest pending entry for path, so that a later commit does not create the file.
// The path goes through out_target first because the entries hold names in that form.
void par_dropfile(const char* path) {
  OutTarget t = out_target(path);
  for (std::size_t i = out_pending.size(); i-- > 0;)
    if (out_pending[i].path == t.path) {
      unlink(out_pending[i].tmp.c_str());
      if (out_pending[i].fd >= 0) close(out_pending[i].fd);
      out_pending.erase(out_pending.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// Opens path into the slot; "Error: can't open: %s" on failure.
static bool slot_open(int code, const char* path, const char* mode, int flag) {
  // The file held so far is closed first, even if the new one then cannot be opened.
  slot_close(code);
  FileSlot s = file_slot(code);
  std::FILE* f = nullptr;
  if (std::strcmp(mode, "w") == 0 || std::strcmp(mode, "wb") == 0 || std::strcmp(mode, "a") == 0)
    f = open_pending(path, mode, code == 5);
  // Reached for reading, for modes such as "wb+", and when open_pending declined; the last two
  // write straight to path.
  if (!f) f = mode[0] == 'r' ? file_openin(path, mode) : std::fopen(path, mode);
  if (!f) {
    msg_print("Error: can't open: %s\n", path);
    return false;
  }
  *s.fp = f;
  *s.flag = flag;
  slot_out[code] = mode[0] != 'r';
  std::strcpy(s.name, path);
  return true;
}

// dvar(fn=%d,pn=%d,p=%d,p(name)=%d,pn(name)=%d): q at "(", the position
// after ")" or nullptr.
static const char* dvar_options(const char* q) {
  // The options may come in any order. A key whose number is missing or below 1 matches no branch
  // and ends in nullptr.
  q++;
  bool plain_p = false, plain_pn = false, named = false;
  for (;;) {
    long long v;
    const char* e;
    if (std::strncmp(q, "fn=", 3) == 0 && par_readint(q + 3, &v, &e) && v > 0) {
      par.dvar_fn = static_cast<int>(v);
      q = skip_int(q + 3);
    } else if (std::strncmp(q, "pn=", 3) == 0 && par_readint(q + 3, &v, &e) && v > 0) {
      par.dvar_pn = static_cast<int>(v);
      plain_pn = true;
      q = skip_int(q + 3);
    } else if (std::strncmp(q, "p=", 2) == 0 && par_readint(q + 2, &v, &e) && v > 0) {
      par.dvar_p = static_cast<int>(v);
      plain_p = true;
      q = skip_int(q + 2);
    } else if (std::strncmp(q, "p(", 2) == 0 || std::strncmp(q, "pn(", 3) == 0) {
      // p(name) is kind 2 and pn(name) kind 1, so pn(abc)=3 stores the name abc, the number 3 and
      // kind 1.
      int kind = q[1] == '(' ? 2 : 1;
      const char* nm = q + (kind == 2 ? 2 : 3);
      int len = 0;
      while (nm[len] && nm[len] != ')' && nm[len] != ',' && nm[len] != '=') len++;
      if (len < 1 || len > 16 || nm[len] != ')' || nm[len + 1] != '=') return nullptr;
      if (!par_readint(nm + len + 2, &v, &e) || v < 1) return nullptr;
      int i = par.dvar_plist_n;
      // Names lie in cells of 17 bytes, 16 characters and the NUL, so name i starts at 17 * i. The
      // arrays grow by one entry at a time, which relies on resize keeping the earlier ones.
      if (!par.dvar_pname.resize(17 * (i + 1)) || !par.dvar_pnum.resize(i + 1) ||
          !par.dvar_pkind.resize(i + 1))
        return nullptr;
      std::memcpy(&par.dvar_pname[17 * i], nm, len);
      par.dvar_pname[17 * i + len] = '\0';
      par.dvar_pnum[i] = static_cast<int>(v);
      par.dvar_pkind[i] = kind;
      par.dvar_plist_n = i + 1;
      named = true;
      q = skip_int(nm + len + 2);
    } else {
      return nullptr;
    }
    if (*q == ',') {
      q++;
      continue;
    }
    if (*q != ')') return nullptr;
    q++;
    break;
  }
  // p= and pn= exclude each other, and the named forms exclude both; fn= goes with any of them.
  if (plain_p && plain_pn) return nullptr;
  if (named && (plain_p || plain_pn)) return nullptr;
  return q;
}

// arcd(zoo=name,vdf=name): q at "(", the position after ")" or nullptr.
static const char* arcd_options(const char* q) {
  q++;
  for (;;) {
    char* dst;
    int* set;
    if (std::strncmp(q, "zoo=", 4) == 0) {
      dst = par.arcd_zoo;
      set = &par.arcd_zoo_set;
    } else if (std::strncmp(q, "vdf=", 4) == 0) {
      dst = par.arcd_vdf;
      set = &par.arcd_vdf_set;
    } else {
      return nullptr;
    }
    // Both keys are four characters long. A key given twice keeps the later name.
    q += 4;
    const char* e = skip_item0(q);
    std::size_t len = static_cast<std::size_t>(e - q);
    if (len < 1 || len > PAR_NAMELEN) return nullptr;
    std::memcpy(dst, q, len);
    dst[len] = '\0';
    *set = 1;
    q = e;
    if (*q == ',') {
      q++;
      continue;
    }
    if (*q != ')') return nullptr;
    return q + 1;
  }
}

// Reads what stands between the parameter name and '=', then the file name, and opens the slot.
// Options are stored before the file is opened, so they stay set when the opening fails.
const char* par_outfile(int code, const char* text, int* out) {
  *out = -1;
  const char* q = text;
  bool append = false;
  int level = 1;
  if (*q == 'a') {
    append = true;
    q++;
  }
  // For these two codes a digit raises the level kept in the flag: none gives 1, '1' gives 2 and
  // '2' gives 3. The 'a' may stand on either side of it, so a1= and 1a= mean the same.
  if (code == 1 || code == 5) {
    if (*q == '1') {
      level = 2;
      q++;
    } else if (*q == '2') {
      level = 3;
      q++;
    }
    if (*q == 'a') {
      append = true;
      q++;
    }
  }
  // Here the text in parentheses is required. Its length leaves out both parentheses: (abc) spans
  // 5 characters and stores 3, and () is refused.
  if (code == 7) {
    if (*q != '(' || !group_closed(q)) return text;
    const char* e = skip_group(q);
    int len = static_cast<int>(e - q) - 2;
    if (len < 1) return text;
    if (par_text_alloc(len + 1) != 0) return text;
    std::memcpy(par.par_text.data(), q + 1, len);
    par.par_text[len] = '\0';
    par.par_text_len = len;
    q = e;
    level = 2;
  }
  if (code == 12 && *q == '(') {
    // Options of an earlier use are cleared first, since dvar_options sets only those it finds and
    // adds names to the existing list.
    par.dvar_fn = par.dvar_pn = par.dvar_p = par.dvar_plist_n = 0;
    par.dvar_pname.release();
    par.dvar_pnum.release();
    par.dvar_pkind.release();
    q = dvar_options(q);
    if (!q) return text;
  }
  if (code == 13 && *q == '(') {
    par.arcd_zoo_set = par.arcd_vdf_set = 0;
    q = arcd_options(q);
    if (!q) return text;
  }
  char path[PAR_NAMELEN + 1];
  int ok = -1;
  const char* e = par_fname(q, path, &ok);
  if (ok != 0) return text;
  // Codes 14 and 15 are input files, for which an 'a' has no effect.
  const char* mode = (code == 14 || code == 15) ? "r" : (append ? "a" : "w");
  if (!slot_open(code, path, mode, level)) return text;
  *out = 0;
  return e;
}

// if=, if(keep)=, if(drop)=: text behind "if".
const char* par_iffile(const char* text, int* out) {
  *out = -1;
  const char* q = text;
  int kind = 0;
  if (std::strncmp(q, "(keep)", 6) == 0) {
    kind = 1;
    q += 6;
  } else if (std::strncmp(q, "(drop)", 6) == 0) {
    kind = 2;
    q += 6;
  }
  char path[PAR_NAMELEN + 1];
  int ok = -1;
  const char* e = par_fname(q, path, &ok);
  if (ok != 0) return text;
  if (!slot_open(16, path, "r", 1)) return text;
  // Set after the file is open: 0 for plain if=, 1 for keep and 2 for drop.
  par.if_par = kind;
  *out = 0;
  return e;
}

// Right-hand-side files: kinds 1, 2, 10, 13.
bool par_rhsopen(const char* path, int kind) {
  // Kind 1 appends when par.ap is set. The mode "wb+" of the last case is none that slot_open
  // writes under a temporary name, so that file is opened directly.
  const char* mode = kind == 1 ? (par.ap ? "a" : "w") : kind == 2 ? "r" : kind == 10 ? "rb" : "wb+";
  return slot_open(0, path, mode, 1);
}

// Reads elements of the form name[i,i,i,i] and opens each file as it goes. Files are added behind
// those already in par.mf, and on a failure the ones opened before it stay open until
// par_closefiles.
const char* par_mf(const char* text, int* out) {
  *out = -1;
  const char* q = text;
  for (;;) {
    const char* br = q;
    while (*br && *br != '[' && *br != ',' && *br != ')') br++;
    if (*br != '[') return text;
    std::size_t len = static_cast<std::size_t>(br - q);
    if (len < 1 || len > PAR_NAMELEN) return text;
    long long k[4];
    const char* r = br + 1;
    for (int i = 0; i < 4; i++) {
      if (!par_readint(r, &k[i], nullptr)) return text;
      r = skip_int(r);
      if (*r != (i < 3 ? ',' : ']')) return text;
      r++;
    }
    if (par.mf_n >= PAR_MAXMF) {
      msg_print("Error: exceeded max number of merge files.\n");
      return text;
    }
    int i = par.mf_n;
    std::memcpy(par.mf_name[i], q, len);
    par.mf_name[i][len] = '\0';
    std::FILE* f = file_openin(par.mf_name[i], "r");
    if (!f) {
      msg_print("Error: can't open: %s\n", par.mf_name[i]);
      par.mf_name[i][0] = '\0';
      return text;
    }
    par.mf_fp[i] = f;
    par.mf_i1[i] = static_cast<int>(k[0]);
    par.mf_i2[i] = static_cast<int>(k[1]);
    par.mf_i3[i] = static_cast<int>(k[2]);
    par.mf_i4[i] = static_cast<int>(k[3]);
    // Counted only when the file is open and its four numbers are stored, as par_closefiles goes
    // by this count.
    par.mf_n++;
    q = r;
    // Another merge file follows when the next element holds a '[' before
    // any ',', ')' or '='.
    if (*q == ',') {
      const char* s = q + 1;
      while (*s && *s != '[' && *s != ',' && *s != ')' && *s != '=') s++;
      // The second test asks for at least one character of a name before the '['.
      if (*s == '[' && s > q + 1) {
        q++;
        continue;
      }
    }
    break;
  }
  *out = 0;
  return q;
}

// text is at the parameter word and length is the number of its characters. name needs room for 17
// bytes and is written only after mxcheck has accepted the matrix name.
const char* par_mp(const char* text, int length, int* state, char* name, int* out) {
  *out = -1;
  const char* q = text + length;
  bool with_v = std::strncmp(text, "mpgrad", 6) == 0 || std::strncmp(text, "mpres", 5) == 0;
  if (with_v && std::strncmp(q, "(v=", 3) == 0) {
    int ok = -1;
    // The third letter tells the two words apart: 'g' in mpgrad, 'r' in mpres.
    const char* e = text[2] == 'g' ? par_mpgradv(q + 3, &ok) : par_mpresv(q + 3, &ok);
    if (ok != 0) return text;
    if (*e != ')') return text;
    q = e + 1;
  }
  bool good = false;
  const char* e = q;
  if (*q == '=') {
    e = skip_item0(q + 1);
    std::size_t len = static_cast<std::size_t>(e - q - 1);
    if (len >= 1 && len <= 16) {
      char buf[17];
      std::memcpy(buf, q + 1, len);
      buf[len] = '\0';
      if (par_hooks.mxcheck(buf, 0) == 0) {
        std::strcpy(name, buf);
        good = true;
      }
    }
  }
  if (!good) {
    const char* end = skip_item(text);
    msg_print("Error: %.*s\nNo valid matrix name.\n", static_cast<int>(end - text), text);
    return text;
  }
  *state = 1;
  *out = 0;
  return e;
}

// Adds the text up to the next ',' or the end as one more string. An empty text is accepted and
// stored with length 0.
const char* par_mod(const char* text, int* out) {
  *out = -1;
  const char* e = text;
  while (*e && *e != ',') e++;
  if (par.mod_n >= PAR_MAXMOD) {
    msg_print("Error: exceeded max number of mod strings.\n");
    return text;
  }
  int len = static_cast<int>(e - text);
  int i = par.mod_n;
  if (!par.mod_str[i].resize(len + 1)) {
    err_report(ERR_NOMEM, 1);
    return text;
  }
  std::memcpy(par.mod_str[i].data(), text, len);
  par.mod_str[i][len] = '\0';
  par.mod_len[i] = len;
  par.mod_n++;
  *out = 0;
  return e;
}

// One element of a column-format list: w or w.p.
static const char* fmtk_elem(const char* q, int* w, int* p) {
  long long a, b = 0;
  if (!par_readint(q, &a, nullptr)) return nullptr;
  q = skip_int(q);
  // The '.' is taken only with an integer behind it: 8.3 gives width 8 and 3 decimals, while 8.
  // gives width 8, no decimals, and leaves the '.' unread.
  if (*q == '.' && int_start(q + 1)) {
    if (!par_readint(q + 1, &b, nullptr)) return nullptr;
    q = skip_int(q + 1);
  }
  if (!pf_widthok(a)) return nullptr;
  *w = static_cast<int>(a);
  *p = static_cast<int>(b);
  return q;
}

// The first pass counts the elements and fixes the end of the list, the second stores them and
// builds a format string for each.
const char* par_fmtk(int k, const char* text, int* out) {
  *out = -1;
  par_fmtk_free(k, 0);
  int n = 0;
  const char* end = text;
  for (int pass = 0; pass < 2; pass++) {
    const char* q = text;
    int i = 0;
    for (;;) {
      int w, p;
      const char* e = fmtk_elem(q, &w, &p);
      if (!e) {
        if (i == 0) return text;
        // An element that starts like an integer can still be refused for its width; the list then
        // ends at the ',' before it.
        q--;
        break;
      }
      if (pass == 1) {
        par.fmtk_w[k][i] = w;
        par.fmtk_p[k][i] = p;
        pf_build(&par.fmtk_w[k][i], &par.fmtk_p[k][i], par.fmtk_fmt[k][i], 0, par.fmtsep, 0);
      }
      i++;
      q = e;
      if (*q != ',') break;
      q++;
      if (!int_start(q)) {
        q--;
        break;
      }
    }
    if (pass == 0) {
      n = i;
      end = q;
      // This call allocates and also sets fmtk_n[k], before the second pass fills the elements.
      if (par_fmtk_free(k, n) != 0) return text;
    }
  }
  *out = 0;
  return end;
}
