// SPSS portable files: rspss reads one (80-column lines, base-30 numbers)
// into a new data matrix in two passes, the first for the narrowest
// storage type of every variable; wspss writes the data matrix as one.
#include "data/exchange/spss.h"
#include "core/cmd.h"
#include "core/infile.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "expr/compile.h"
#include "data/datamatrix.h"
#include "data/datasort.h"
#include "data/dmcmd.h"
#include "data/pdata.h"
#include "data/vartab.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Clears the command state and hands r back, so an exit can be written as one return statement.
int done(int r) {
  cmd_reset();
  return r;
}

// The character stream of a portable file: lines cut at their first CR,
// LF or NUL and filled with blanks to 80 characters (or fixed records of
// len bytes); NUL past the end.
struct PorIn {
  std::FILE* fp = nullptr;
  // Record length in bytes, 0 for lines that end with a newline. rspss sets it to 80, 81 or 82,
  // which fits the 84-byte buffer in refill.
  int fixed = 0;
  char line[84] = {};
  // Starts at 80, "line used up", so the first get or peek loads a line.
  int col = 80;
  // File offset at which the current line begins. Since the line is buffered, ftell gives no
  // position inside it; linepos together with col does.
  long linepos = 0;
  // Counts the refills that found no more input. Up to 80 of them hand out lines of NUL, so a
  // parser that reads on gets NULs, and ended() turns true at the 81st.
  int pastend = 0;
  const char* name = "";
  std::int64_t phys = 0;     // characters of the physical line read so far
  std::int64_t lineno = 1;   // its number
  bool toolong = false;      // a line longer than FILE_MAXLINE ended the file
  std::int64_t startphys = 0, startline = 1;  // phys and lineno at linepos

  // Loads the next 80 columns. The blank fill matters because string lengths count columns: an
  // editor may have stripped blanks at a line end, and a string running over that end still needs
  // them.
  void refill() {
    col = 0;
    linepos = std::ftell(fp);
    startphys = phys;
    startline = lineno;
    std::memset(line, ' ', 80);
    int n = 0;
    if (fixed > 0) {
      char buf[84];
      n = static_cast<int>(std::fread(buf, 1, static_cast<std::size_t>(fixed), fp));
      int k = 0;
      while (k < n && k < 80 && buf[k] != '\r' && buf[k] != '\n' && buf[k] != '\0') {
        line[k] = buf[k];
        k++;
      }
    } else if (!toolong) {
      int c, k = 0;
      bool cut = false;
      bool ended = false;
      // The limit of 82 leaves room for 80 characters and a CR, with the LF read next; stopping at
      // 80 would leave the line end behind as an extra blank line.
      while (k < 82 && (c = std::fgetc(fp)) != EOF) {
        n++;
        if (c == '\n') {
          ended = true;
          break;
        }
        if (c == '\r' || c == '\0') cut = true;
        if (!cut && k < 80) line[k] = static_cast<char>(c);
        k++;
      }
      // phys is added up in the else condition, over the pieces of one physical line, and starts
      // again at 0 after a newline. Both counters must stay right for the length check and its
      // message.
      if (ended) {
        phys = 0;
        lineno++;
      } else if ((phys += n) > FILE_MAXLINE) {
        // A line without end (as of /dev/zero) ends the file with an error.
        file_toolong(lineno, name);
        toolong = true;
        n = 0;
        // With the increment below this makes 81, so ended() is true at once and the callers'
        // loops stop.
        pastend = 80;
      }
    }
    if (n == 0) {
      std::memset(line, 0, 80);
      pastend++;
    }
  }
  bool ended() const { return pastend > 80; }
  // Returns 0 to 255, so high characters don't come out negative and 0 can stand for the end of
  // input.
  int get() {
    if (col >= 80) refill();
    return static_cast<unsigned char>(line[col++]);
  }
  // Looks at the next character without consuming it, though it may load a new line and so move
  // linepos.
  int peek() {
    if (col >= 80) refill();
    return static_cast<unsigned char>(line[col]);
  }
  // Takes up to 40 characters off the stream for an error message. They are consumed, so parsing
  // can't go on from there.
  std::string next40() {
    std::string s;
    for (int i = 0; i < 40 && !ended(); i++) {
      int c = get();
      s += c ? static_cast<char>(c) : ' ';
    }
    return s;
  }
};

// Value of a base-30 digit, A to T being 10 to 29, or -1. Number parsers use the -1 to find the
// end of a digit run; lower-case letters are not digits.
int digit30(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'T') return c - 'A' + 10;
  return -1;
}

// NUL is not a blank, so this also stops on the NUL lines past the end.
void skip_blanks(PorIn& in) {
  while (!in.ended() && in.peek() == ' ') in.get();
}

// An integer ended by "/"; false when none stands there.
bool read_int(PorIn& in, long long* out) {
  skip_blanks(in);
  bool neg = false;
  if (in.peek() == '-') {
    neg = true;
    in.get();
  }
  long long v = 0;
  int nd = 0;
  bool big = false;
  while (digit30(in.peek()) >= 0) {
    // A value past the 64-bit range is checked before it is formed.
    if (v > (LLONG_MAX - 29) / 30) big = true;
    // Once the value is too big its remaining digits are still consumed and counted, and the entry
    // is refused below.
    if (big) in.get();
    else v = v * 30 + digit30(in.get());
    nd++;
  }
  if (nd == 0 || big) return false;
  if (nd > 8) msg_print("Warning: found integer entry with %2d (base-30) digits.\n", nd);
  // An exponent is a power of 30 in base-30 digits: "1+2/" is 1 * 30 * 30 = 900. A sign without a
  // digit after it is refused.
  if (in.peek() == '+' || in.peek() == '-') {
    bool eneg = in.get() == '-';
    long long e = 0;
    int ne = 0;
    while (digit30(in.peek()) >= 0) {
      if (ne < 4) e = e * 30 + digit30(in.get());
      else in.get();
      ne++;
    }
    if (ne == 0) return false;
    for (long long k = 0; k < e && v != 0; k++) {
      if (eneg) v /= 30;
      else if (v < (1LL << 50)) v *= 30;
    }
  }
  // The "/" is consumed, so the stream then stands on the next item.
  if (in.get() != '/') return false;
  *out = neg ? -v : v;
  return true;
}

// A number: *miss set for the system-missing "*.".
bool read_num(PorIn& in, double* out, bool* miss) {
  skip_blanks(in);
  *miss = false;
  if (in.peek() == '*') {
    // The two calls take "*" and the character after it. No "/" follows a missing value, so
    // reading one here would eat the start of the next value. The 0 stored below is a placeholder;
    // pass puts msys in its place.
    in.get();
    in.get();
    *miss = true;
    *out = 0;
    return true;
  }
  bool neg = false;
  if (in.peek() == '-') {
    neg = true;
    in.get();
  }
  double v = 0;
  int nd = 0, nfrac = 0;
  bool point = false;
  // Digits before and behind the point go into one whole number, and nfrac remembers how many were
  // behind it. "1.F/" gives v = 1 * 30 + 15 = 45 with nfrac = 1, so the result is 45 / 30 = 1.5. A
  // second point ends the loop and the entry then fails at the "/" test.
  for (;;) {
    int c = in.peek();
    if (c == '.' && !point) {
      point = true;
      in.get();
      continue;
    }
    int d = digit30(c);
    if (d < 0) break;
    in.get();
    v = v * 30 + d;
    nd++;
    if (point) nfrac++;
  }
  if (nd == 0) return false;
  if (nd > 13) msg_print("Warning: found entry with %2d (base-30) digits.\n", nd);
  int e = 0;
  if (in.peek() == '+' || in.peek() == '-') {
    bool eneg = in.get() == '-';
    int ne = 0;
    while (digit30(in.peek()) >= 0) {
      // Keeps e below 3,000,000, so a long exponent can't overflow the int.
      if (e < 100000) e = e * 30 + digit30(in.get());
      else in.get();
      ne++;
    }
    if (ne == 0) return false;
    if (eneg) e = -e;
  }
  if (in.get() != '/') return false;
  e -= nfrac;
  // Negative powers divide by 30^n instead of multiplying by 30^-n, which binary floating point
  // can't hold exactly; 45 / 30 gives exactly 1.5.
  double x = e == 0 ? v : e > 0 ? v * std::pow(30.0, e) : v / std::pow(30.0, -e);
  *out = neg ? -x : x;
  return true;
}

// A string is its length as an integer and then that many characters with no end mark: "5/HELLO".
// "0/" is a valid empty string. The length limit keeps a damaged file from asking for a huge
// string, and input that ends inside the string is a failure.
bool read_str(PorIn& in, std::string* out) {
  long long n;
  if (!read_int(in, &n) || n < 0 || n > 1000000) return false;
  out->clear();
  for (long long i = 0; i < n; i++) {
    if (in.ended()) return false;
    int c = in.get();
    out->push_back(c ? static_cast<char>(c) : ' ');
  }
  return true;
}

// Shows the text from the point where the failed read stopped, which is at or behind the offending
// character.
void bad_value(PorIn& in) {
  msg_print("\nError: can't read a numerical value.");
  msg_print("\nFound: %s\n", in.next40().c_str());
}

struct VarInfo {
  // Also decides how the values are parsed, with read_str for a width above 0 and read_num for 0.
  int width = 0;  // string width, 0 numeric
  int slot = -1;
  // Valid once seen is true. System-missing values don't enter here; rspss merges msys into the
  // range after the first pass.
  double lo = 0, hi = 0;
  bool seen = false, integral = true;
  bool missing = false;  // a system-missing value was met
  // Value label sections refer to variables by this spelling, while the name in the variable table
  // may have been changed or cut.
  std::string raw;       // the name as the file gives it
  std::vector<std::pair<double, std::string>> labels;  // value labels
};

}  // namespace

// For whole numbers -5 to 250 the largest magnitude is 250, so the type is 2. The width grows from
// 2 until -5 > -10^(w-1) and 250 < 10^w, which holds at w = 3; the lower bound has one power less
// because the minus sign takes a column.
void imp_numtype(int v, bool integral, double lo, double hi) {
  if (integral) {
    double m = std::max(std::fabs(std::trunc(lo)), std::fabs(std::trunc(hi)));
    vt_stype[v] = m < 128 ? 1 : m < 32000 ? 2 : m < 2147483648.0 ? 5 : 8;
  } else {
    vt_stype[v] = 8;
    // Only the digits before the point count for the width here; the decimals are added further
    // down.
    lo = std::ceil(lo);
    hi = std::floor(hi);
  }
  // Whole numbers get the columns their digits need; other values that
  // need more than 12 columns the exponent form of 17 digits.
  int w = 2;
  const int wmax = integral ? 20 : 12;
  while (w < wmax && !(lo > -std::pow(10.0, w - 1) && hi < std::pow(10.0, w))) w++;
  int d = 0;
  if (!integral && !(lo > -std::pow(10.0, w - 1) && hi < std::pow(10.0, w))) {
    // A negative width stands for the exponent form, which pass tests for. 23 columns hold sign,
    // digit, point, 16 decimals and "e+08".
    w = -23;
    d = 16;
  } else if (!integral) {
    if (par.fmtset) {
      w = par.fmtw;
      d = par.fmtp;
    } else {
      d = 6;
      // Seven more columns for the point and six decimals: values from 0.5 to 123.25 need w = 3
      // before the point and get 10 columns with 6 decimals.
      w += 7;
    }
  }
  vt_pwidth[v] = w;
  vt_pdec[v] = d;
  vt_buildfmt(v);
}

// The result runs parallel to list, which wspss relies on when it indexes both with k.
std::vector<std::string> exp_names(const std::vector<int>& list, bool nosymbols) {
  std::vector<std::string> names;
  for (int v : list) {
    std::string nm(vt_name[v]);
    std::string c = nm.substr(0, 8);
    if (nosymbols)
      for (char& ch : c)
        if (ch == '$' || ch == '@') ch = '_';
    // Names are checked against those already given out, so the first variable keeps the cut form.
    // INCOME1998 becomes INCOME19; INCOME1999 is cut to the same text and becomes INCOME11, its
    // first seven characters plus the number 1. The base shrinks as the number grows, so 8
    // characters are not exceeded.
    if (std::find(names.begin(), names.end(), c) != names.end()) {
      const std::string base = c;
      for (int k = 1;; k++) {
        std::string num = std::to_string(k);
        std::string cand = base.substr(0, 8 - std::min<std::size_t>(8, num.size())) + num;
        if (std::find(names.begin(), names.end(), cand) == names.end()) {
          c = cand;
          break;
        }
      }
    }
    if (c != nm) msg_print("Warning: variable %s written as %s.\n", nm.c_str(), c.c_str());
    names.push_back(c);
  }
  return names;
}

int imp_abort(int first) {
  // Nothing is deleted when there was no free slot (first negative) or when the reader failed
  // before it defined a variable.
  if (first >= 0 && vt_state[first] != VS_FREE) vt_deletefrom(first);
  dm_noc = dm_ncases = dm_nrows = 0;
  dm_exists = 0;
  cmd_reset();
  return -1;
}

// On failure nothing is cleaned up here, so the caller has to reset the command itself. It must
// not use imp_abort for that: one of the refusals is an existing data matrix, which imp_abort
// would clear.
int imp_start(const char* keyword, const char* title, bool convert) {
  if (cmd_echo(0) != 0) return -1;
  if (par_parse(cmdbuf + std::strlen(keyword), RHS_RAWIN, 1) != 0) return -1;
  msg_print("Reading %s file: %s\n", title, par.rhs_name);
  if (dm_exists) {
    msg_print("Error: a data matrix already exists.\n");
    return -1;
  }
  if (!convert && (par.df || par.dvar || par.arcd || par.par_text_len > 0)) {
    msg_print("Error: %s reads into the data matrix only (no df=, dvar, arcd or vsel=).\n", keyword);
    return -1;
  }
  return 0;
}

// Returns a pointer into par.par_text, not a copy, so it holds only as long as that text is
// unchanged.
const char* imp_seltext() {
  const char* t = par.par_text.data();
  return std::strncmp(t, "vsel=", 5) == 0 ? t + 5 : t;
}

int imp_selcompile(ImpSel& s) {
  s.on = false;
  int r = ex_compile(imp_seltext(), 0);
  // A result that is not negative but has no code, as of an empty expression, is refused too;
  // ex_cerror is called just for the negative codes.
  if (r < 0 || ex_ncode <= 0) {
    msg_print("Syntax error (%d) in vsel expression.\n", r);
    if (r < 0) ex_cerror(r);
    return -1;
  }
  s.n = ex_ncode;
  // The compiler leaves its result in shared arrays that the next compilation would overwrite, so
  // the code is copied and then run once per record from s.
  s.code.assign(ex_code, ex_code + s.n);
  s.idx.assign(ex_index, ex_index + s.n);
  s.val.assign(ex_value, ex_value + s.n);
  s.on = true;
  return 0;
}

// Case cs must already be stored, since the expression reads its values from there; rec serves the
// message.
int imp_select(ImpSel& s, int cs, int rec) {
  double x = 0;
  int r = ex_eval(cs, s.n, s.code.data(), s.val.data(), s.idx.data(), &x, 0, 0, 0, 0, 0);
  if (r != 0) {
    msg_print("Can't evaluate vsel expression in record %d.\n", rec);
    ex_eerror(r);
    return -1;
  }
  // The expression counts as true when its value is not zero within rounding: a comparison result
  // of 1 selects, and a difference of 1e-17 doesn't.
  return std::fabs(x) >= mach_eps1000 ? 1 : 0;
}

// On false nothing has been appended, so out still ends with the previous field. On success it
// grows by exactly w + 1 characters, which the offsets in the dvar file depend on.
bool imp_field(std::string& out, double x, int w, int d, int kind) {
  char buf[64];
  std::string num;
  int n;
  if (kind == 2 || kind == 4) {
    // The shortest form that reads back as the same number (kind 4: the
    // same 4-byte float).
    for (int p = 6; p <= 17; p++) {
      // Precision rises until the text reads back equal: 1234567 fails with 6 digits (1.23457e+06)
      // and is found with 7. With 17 digits a finite double reads back exactly, so the loop needs
      // no further step.
      std::snprintf(buf, sizeof buf, "%.*g", p, x);
      double y = std::strtod(buf, nullptr);
      if (kind == 4 ? static_cast<float>(y) == static_cast<float>(x) : y == x) break;
    }
    num = buf;
  }
  // A field wider than the buffer (a wide fmt=) is formatted again at its
  // full length.
  auto put = [&](char* b, std::size_t size) {
    if (kind == 2 || kind == 4) return std::snprintf(b, size, "%*s", w, num.c_str());
    if (kind == 1) return std::snprintf(b, size, "%*.*e", w, d, x);
    return std::snprintf(b, size, "%*.*f", w, d, x);
  };
  n = put(buf, sizeof buf);
  // snprintf returns the length the full text needs even when it was cut to the buffer, so this
  // test is right for wide fields as well.
  if (n < 0 || n > w) return false;
  if (static_cast<std::size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<std::size_t>(n));
  } else {
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    put(big.data(), big.size());
    out.append(big.data(), static_cast<std::size_t>(n));
  }
  out.push_back(' ');
  return true;
}

// A length given for all strings wins over the list by name, and string parts win over numeric
// parts.
int imp_outtype(int* type, const char* name) {
  *type = 0;
  if (par.dvar_p > 0) {
    *type = 1;
    return par.dvar_p;
  }
  if (par.dvar_pn > 0) {
    *type = 2;
    return par.dvar_pn;
  }
  // Names sit in slots of 17 bytes, 16 characters and the NUL. Kind 2 of the list becomes type 1,
  // other kinds type 2.
  for (int i = 0; i < par.dvar_plist_n; i++)
    if (std::strcmp(&par.dvar_pname[17 * static_cast<std::size_t>(i)], name) == 0) {
      *type = par.dvar_pkind[static_cast<std::size_t>(i)] == 2 ? 1 : 2;
      return par.dvar_pnum[static_cast<std::size_t>(i)];
    }
  return 0;
}

void imp_arcentry(int fid, const char* dfname, int linelen, int records, int nvars, int desclines) {
  std::FILE* fp = par.arcd_fp;
  if (par.arcd_zoo_set) std::fprintf(fp, "%s\n", par.arcd_zoo);
  int n = std::fprintf(fp, "%3d %s ", fid, dfname);
  // Fills up to column 25: 3 for the number, a blank, 20 for the name and a blank. A longer name
  // gets no fill, just the blank from the format.
  for (int k = n; k < 4 + 20 + 1; k++) std::fputc(' ', fp);
  // The record length counts the CR and LF that pass writes, so a line of 40 characters is entered
  // as 42.
  std::fprintf(fp, "1 %6d %8d %6d\n", linelen + 2, records, nvars);
  if (par.arcd_vdf_set) {
    n = std::fprintf(fp, "999 %s ", par.arcd_vdf);
    for (int k = n; k < 4 + 20 + 1; k++) std::fputc(' ', fp);
    std::fprintf(fp, "2 %6d %8d %6d\n", 0, desclines, 0);
  }
  msg_print("Added info to archive description file: %s\n", par.arcd_name);
}

// Reads the dictionary, defines the variables with a provisional type, and measures the data in a
// first pass. Then it returns to the first case and either writes the records to the df= file or
// fills the matrix. Sections begin with a one-character tag, and tag holds the next one, already
// consumed.
int rspss() {
  // Taken before a variable is defined, so that a failure or the end of a df= conversion can
  // remove the new ones from here on.
  int first = vt_freeslot();
  // Leaves through done, not fail, because a data matrix that was there before the command must
  // survive.
  if (imp_start("rspss", "SPSS export", true) != 0) return done(-1);
  const bool dfmode = par.df != 0;
  const bool entries = par.dvar && par.arcd && dfmode;
  auto fail = [&]() { return imp_abort(first); };
  PorIn in;
  in.fp = par.rhs_fp;
  in.name = par.rhs_name;
  if (par.len >= 80 && par.len <= 82) {
    in.fixed = par.len;
    msg_print("Assuming fixed record length: %d bytes.\n", par.len);
  }
  const int noc = par.noc_set ? par.noc : 0;
  if (noc > 0) msg_print("Maximum number of cases: %d\n", noc);
  const bool vsel = par.par_text_len > 0 && !dfmode;
  if (vsel) msg_print("Record selection (vsel): %s\n", imp_seltext());
  ImpSel sel;
  int nrecs = 0;  // records of the second pass, selected or not
  const double msys = par.msys;

  msg_print("\nHeader: ");
  // Five texts of 40 characters, shown with unprintable ones as "?".
  for (int k = 0; k < 5; k++) {
    std::string s;
    for (int i = 0; i < 40; i++) {
      int c = in.get();
      s += (c < 32 || c > 122) ? '?' : static_cast<char>(c);
    }
    msg_print("%s\n        ", s.c_str());
  }
  // Steps over the 256-character table without using it; the text that follows is taken as it
  // stands.
  for (int i = 0; i < 256; i++) in.get();
  {
    char tag[9] = {};
    for (int i = 0; i < 8; i++) tag[i] = static_cast<char>(in.get());
    // A missing tag gives a warning and reading goes on; a file that is something else fails at
    // one of the later tags.
    if (std::strcmp(tag, "SPSSPORT") != 0) msg_print("\nWarning: can't locate SPSSPORT string.\n");
  }
  int vc = in.get();
  msg_print("\nFile-format version code: %c <%02x>", vc, vc);
  std::string s;
  if (!read_str(in, &s)) {
    bad_value(in);
    return fail();
  }
  msg_print("\nCreation date: %s", s.c_str());
  if (!read_str(in, &s)) {
    bad_value(in);
    return fail();
  }
  msg_print("\nCreation time: %s", s.c_str());
  int tag = in.get();
  const char* heads[] = {"\nSoftware: ", "\nInstallation: ", "\nLabel: "};
  while (tag == '1' || tag == '2' || tag == '3') {
    if (!read_str(in, &s)) {
      bad_value(in);
      return fail();
    }
    // The loop condition limits tag to 1, 2 or 3, so the index stays within heads.
    msg_print("%s%s", heads[tag - '1'], s.c_str());
    tag = in.get();
  }
  long long nv = 0;
  if (tag != '4') {
    msg_print("\nError: can't find number of variables.\n");
    return fail();
  }
  if (!read_int(in, &nv)) {
    bad_value(in);
    return fail();
  }
  msg_print("\nNumber of variables: %lld", nv);
  if (nv < 1) {
    msg_print("\nError in number of variables.\n");
    return fail();
  }
  // Checked before vars is sized, so a damaged count can't ask for a huge vector.
  if (nv > maxnv) {
    msg_print("\nError: exceeded max number of variables.\n");
    return fail();
  }
  tag = in.get();
  if (tag == '5') {
    long long prec;
    if (!read_int(in, &prec)) {
      bad_value(in);
      return fail();
    }
    msg_print("\nPrecison (base-30 digits): %lld", prec);
    tag = in.get();
  }
  msg_print("\nCase-weight variable: ");
  if (tag == '6') {
    // The weight variable is reported but not applied; the new matrix starts with weights reset.
    if (!read_str(in, &s)) {
      bad_value(in);
      return fail();
    }
    msg_print("%s", s.c_str());
    tag = in.get();
  } else {
    msg_print("not defined.");
  }
  std::vector<VarInfo> vars(static_cast<std::size_t>(nv));
  int nstr = 0, unknown = 0;
  for (long long k = 0; k < nv; k++) {
    if (tag != '7') {
      msg_print("\nError: can't find description of variable %d.\nFound: ", static_cast<int>(k) + 1);
      msg_print("%s", in.next40().c_str());
      return fail();
    }
    long long width, f[6];
    std::string name;
    if (!read_int(in, &width) || width < 0 || width > 32767 || !read_str(in, &name)) {
      bad_value(in);
      return fail();
    }
    // Two formats of three integers, the same layout wspss writes. They are not kept, since
    // imp_numtype derives the format from the data; f[3], the type of the second, is tested just
    // for the count of unknown formats.
    for (long long& x : f)
      if (!read_int(in, &x)) {
        bad_value(in);
        return fail();
      }
    if (f[3] != 1 && f[3] != 5) unknown++;
    const std::string rawname = name;
    if (name.size() > 16) name.resize(16);
    for (char& c : name) {
      bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                c == '@' || c == '$';
      if (!ok) c = '_';
    }
    if (name.empty() || !vt_namestart(static_cast<unsigned char>(name[0]))) {
      // A lower-case first letter that vt_namestart refuses is raised to upper case; for other
      // characters a "_" goes in front, with the name cut to 15 so the result stays within 16.
      if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
      else name = "_" + name.substr(0, 15);
    }
    tag = in.get();
    // Declared missing values are parsed only to get past them. Tag B carries two values, the
    // other three carry one.
    for (int m = 0; m < 3 && (tag == '8' || tag == '9' || tag == 'A' || tag == 'B'); m++) {
      int nvals = tag == 'B' ? 2 : 1;
      for (int j = 0; j < nvals; j++) {
        double x;
        bool miss;
        bool ok = width > 0 ? read_str(in, &s) : read_num(in, &x, &miss);
        if (!ok) {
          bad_value(in);
          return fail();
        }
      }
      tag = in.get();
    }
    std::string label;
    if (tag == 'C') {
      if (!read_str(in, &label)) {
        bad_value(in);
        return fail();
      }
      if (label.size() > 120) label.resize(120);
      // The label is put in parentheses in the definition below, so its own are turned into
      // brackets: "Age (years)" for AGE gives AGE<4>[0.0](Age [years])=spss(0).
      for (char& c : label) {
        if (c == '(') c = '[';
        if (c == ')') c = ']';
      }
      tag = in.get();
    }
    std::string def = name + "<4>[0.0]";
    if (!label.empty()) def += "(" + label + ")";
    def += "=spss(" + std::to_string(width) + ")";
    // The slot is asked for before vt_define fills it, as this is how the variable is found again
    // later.
    int v = vt_freeslot();
    if (v < 0 || vt_define(def.c_str(), 0) != 0) {
      msg_print("\nError: can't save variable definitions.\n");
      return fail();
    }
    vars[static_cast<std::size_t>(k)].width = static_cast<int>(width);
    vars[static_cast<std::size_t>(k)].raw = rawname;
    vars[static_cast<std::size_t>(k)].slot = v;
    if (width > 0) nstr++;
  }
  msg_print("\nNumber of string variables: %d", nstr);
  msg_print("\nNumber of variables with unknown format: %d\n", unknown);
  if (tag == 'D') msg_print("\nReading value labels.\n");
  // A section has a list of variable names followed by pairs of value and text, and one section
  // can serve several variables. The first variable found decides whether the values are read as
  // strings or numbers. Labels of strings are read to keep the position but not stored.
  while (tag == 'D') {
    long long nn, nl;
    if (!read_int(in, &nn) || nn < 0) {
      bad_value(in);
      return fail();
    }
    int w = 0;
    std::vector<std::size_t> named;  // the variables the labels belong to
    for (long long i = 0; i < nn; i++) {
      if (!read_str(in, &s)) {
        bad_value(in);
        return fail();
      }
      for (std::size_t j = 0; j < vars.size(); j++)
        if (vars[j].raw == s) {
          if (named.empty()) w = vars[j].width;
          named.push_back(j);
        }
    }
    if (!read_int(in, &nl) || nl < 0) {
      bad_value(in);
      return fail();
    }
    for (long long i = 0; i < nl; i++) {
      double x = 0;
      bool miss;
      bool ok = w > 0 ? read_str(in, &s) : read_num(in, &x, &miss);
      std::string text;
      if (!ok || !read_str(in, &text)) {
        bad_value(in);
        return fail();
      }
      if (w == 0)
        for (std::size_t j : named)
          if (vars[j].width == 0) vars[j].labels.emplace_back(x, text);
    }
    tag = in.get();
  }
  if (tag == 'E') {
    msg_print("\nFile documentation\n");
    long long n;
    if (!read_int(in, &n) || n < 0) {
      bad_value(in);
      return fail();
    }
    for (long long i = 0; i < n; i++) {
      if (!read_str(in, &s)) {
        bad_value(in);
        return fail();
      }
      msg_print("%s\n", s.c_str());
    }
    tag = in.get();
  }
  if (tag != 'F') {
    msg_print("Error: can't find data stream.\n");
    return fail();
  }
  // Line offset, column and line counters together mark the first case, just behind the tag F;
  // to_data restores them for the second pass.
  const long datapos = in.linepos;
  const int datacol = in.col;
  const std::int64_t dataphys = in.startphys, dataline = in.startline;

  // One pass over the cases: 0 done, -1 a damaged value.  store: keep the
  // values in the data matrix.
  std::int64_t nmiss = 0;
  bool zend = false;
  // The first pass (store false) finds range, integrality and damaged values, the second writes or
  // stores. Both must stop at the same record, because the matrix gets as many rows as the first
  // pass counted. Shared counters are reset at the start.
  auto pass = [&](bool store, int cap, int* nread) {
    int u = 0;
    nmiss = 0;
    zend = false;
    std::string str, line;
    const bool write = store && dfmode;
    for (;;) {
      line.clear();
      if (cap > 0 && u >= cap) break;
      // With vsel u counts selected cases, so it can stay below cap for the whole file; nrecs
      // counts the records read and gives the real limit.
      if (store && sel.on && nrecs >= cap) break;  // no more records than the first pass read
      skip_blanks(in);
      if (in.ended() || in.peek() == 0) break;
      // Z can't begin a value, as it is no base-30 digit, sign, point or "*", so one character is
      // enough to tell the end from another case.
      if (in.peek() == 'Z') {
        zend = true;
        break;
      }
      for (std::size_t k = 0; k < vars.size(); k++) {
        VarInfo& vi = vars[k];
        if (vi.width > 0) {
          if (!read_str(in, &str)) {
            bad_value(in);
            return -1;
          }
          if (static_cast<int>(str.size()) > vi.width) {
            // Warned about in the first pass alone; otherwise the message would come twice for the
            // same record.
            if (!store)
              msg_print("Warning: variable %d in record %d (type=%d fnd=%d).\n", static_cast<int>(k) + 1, u + 1,
                        vi.width, static_cast<int>(str.size()));
            str.resize(static_cast<std::size_t>(vi.width));
          }
          if (write) {
            line += str;
            // Fills to the width and adds the separating blank: "abc" with width 8 gets 6 blanks,
            // 9 characters in all.
            line.append(static_cast<std::size_t>(vi.width) - str.size() + 1, ' ');
          } else if (store) {
            dm_setstr(str.data(), static_cast<int>(str.size()), vi.slot, u, 0);
          }
          continue;
        }
        double x;
        bool miss;
        if (!read_num(in, &x, &miss)) {
          bad_value(in);
          return -1;
        }
        if (miss) {
          nmiss++;
          vi.missing = true;
          x = msys;
        } else if (vi.integral && store) {
          // Drops the tiny remainder that the integrality test of the first pass let through.
          x = std::trunc(x);
        }
        if (write) {
          int w = vt_pwidth[vi.slot], d = vt_pdec[vi.slot];
          bool expo = w < 0 || std::strchr(vt_pfmt[vi.slot], 'e') != nullptr;
          if (!imp_field(line, x, std::abs(w), d, expo ? 1 : 0)) {
            msg_print("Error: value %.17g of %s in record %d does not fit its field.\n", x, vt_name[vi.slot], u + 1);
            return -1;
          }
        } else if (store) {
          dm_setval(x, vi.slot, u);
        } else if (!miss) {
          if (!vi.seen || x < vi.lo) vi.lo = x;
          if (!vi.seen || x > vi.hi) vi.hi = x;
          vi.seen = true;
          // Truncation, not rounding, is compared: 3 + 1e-13 still counts as whole while 3 - 1e-13
          // doesn't, so the truncation in the second pass can't turn a near 3 into 2.
          if (std::fabs(x - std::trunc(x)) > 10000 * mach_eps) vi.integral = false;
        }
      }
      if (write) {
        line += "\r\n";
        if (std::fwrite(line.data(), 1, line.size(), par.df_fp) != line.size()) {
          msg_print("Error: can't write to: %s\n", par.df_name);
          return -1;
        }
      }
      // Counted before the selection, so that messages name the position in the file and not the
      // row.
      if (store) nrecs++;
      if (store && sel.on) {
        // A case that vsel drops is overwritten by the next record.
        int k = imp_select(sel, u, nrecs);
        if (k < 0) return -1;
        if (k == 0) continue;
      }
      u++;
      prog_records(u, 0, 0);
    }
    prog_records(u, 1, 0);
    // An overlong line looks like the normal end of input to the loop above, so it has to be
    // turned into a failure here.
    if (in.toolong) return -1;
    *nread = u;
    return 0;
  };
  msg_print("Reading data to check variables.\n");
  if (silent < 2) std::fprintf(stderr, "Reading: %s\n", par.rhs_name);
  int nrec = 0;
  if (pass(false, noc, &nrec) != 0) return fail();
  msg_print("Read %d records.\n", nrec);
  if (nrec > 0) {
    if (!zend) msg_print("Warning: can't find end of file character (Z).\n");
    msg_print("Number of system missing values: %lld\n\n", static_cast<long long>(nmiss));
  }
  // Saved because the second pass sets nmiss to 0, and the message is wanted before that pass.
  const std::int64_t sysmiss = nmiss;
  for (VarInfo& vi : vars) {
    if (vi.width > 0) {
      vt_pwidth[vi.slot] = vt_pdec[vi.slot] = 0;
      continue;
    }
    // The substitute of system-missing values is a value of the column:
    // it counts for the storage type and the field width.
    double lo = vi.seen ? vi.lo : msys, hi = vi.seen ? vi.hi : msys;
    if (vi.missing) {
      lo = std::min(lo, msys);
      hi = std::max(hi, msys);
    }
    imp_numtype(vi.slot, vi.integral, lo, hi);
  }
  vt_list(first);
  if (par.par_text_len > 0 && dfmode) msg_print("Warning: vsel option will be ignored.\n");
  // Compiled after the variables are defined and typed, since the expression is about them, and
  // before the second pass, which runs it.
  if (vsel && imp_selcompile(sel) != 0) return fail();
  // Back to the first case of the data stream.
  auto to_data = [&]() {
    if (std::fseek(in.fp, datapos, SEEK_SET) != 0) {
      err_report(ERR_INPUT_FILE, 1);
      return false;
    }
    // The first pass may have run past the end of the file, and ended() would then stop the second
    // one at once.
    in.pastend = 0;
    in.phys = dataphys;
    in.lineno = dataline;
    // The counters are set before this call because refill copies them, and the column after it
    // because refill sets it to 0.
    in.refill();
    in.col = datacol;
    return true;
  };
  // The variable description of the converted records.
  int dlines = 0, linelen = 0;
  const int fid = par.dvar_fn > 0 ? par.dvar_fn : 1;
  if (par.dvar) {
    std::FILE* dv = par.dvar_fp;
    msg_print("Creating variable description file: %s\n", par.dvar_name);
    std::fprintf(dv, "# variable description file based on: %s\n", par.rhs_name);
    int maxn = 0;
    for (const VarInfo& vi : vars) maxn = std::max(maxn, static_cast<int>(std::strlen(vt_name[vi.slot])));
    // Offset of the field in the output record. Fields of 3 and 10 columns start at 0 and 4 and
    // make a length of 15, the blank behind each field included.
    int off = 0;
    for (const VarInfo& vi : vars) {
      const char* nm = vt_name[vi.slot];
      const char* lab = vt_label[vi.slot] ? vt_label[vi.slot] : "";
      int n = std::fprintf(dv, "%s ", nm);
      for (; n < maxn + 1; n++) std::fputc(' ', dv);
      std::fprintf(dv, " %3d %4d ", fid, off);
      int fw = vi.width > 0 ? vi.width : std::abs(vt_pwidth[vi.slot]);
      if (vi.width > 0) {
        // A negative width marks a string in the description.
        std::fprintf(dv, "%4d    ", -vi.width);
      } else {
        std::fprintf(dv, "%4d", fw);
        if (vt_pdec[vi.slot] > 0) std::fprintf(dv, ".%-2d ", vt_pdec[vi.slot]);
        else std::fprintf(dv, "    ");
      }
      std::fprintf(dv, "%s\n", lab);
      dlines++;
      // Value labels of a numeric variable, the value in its shortest exact
      // form.
      for (const auto& e : vi.labels) {
        char num[64];
        for (int p = 6; p <= 17; p++) {
          std::snprintf(num, sizeof num, "%.*g", p, e.first);
          if (std::strtod(num, nullptr) == e.first) break;
        }
        std::fprintf(dv, " %4s %s\n", num, e.second.c_str());
        dlines++;
      }
      int ptype = 0;
      int pl = vi.width > 0 ? imp_outtype(&ptype, nm) : 0;
      // Numeric parts may cover the string as a single part, whereas string parts are listed just
      // when shorter than the variable, which already has its own line.
      if (ptype == 2 && pl >= vi.width) pl = vi.width;
      if (pl >= 1 && (ptype == 2 || pl < vi.width)) {
        // A string of 20 with parts of 8 gives three lines at 0, 8 and 16 with lengths 8, 8 and 4.
        // The parts overlay the string, so off doesn't move here.
        for (int a = 0, part = 0; a < vi.width; a += pl, part++) {
          int m = std::fprintf(dv, "%s%02d ", nm, part);
          for (; m < maxn - 1; m++) std::fputc(' ', dv);
          int len = std::min(pl, vi.width - a);
          std::fprintf(dv, " %3d %4d %4d    ", fid, off + a, ptype == 1 ? -len : len);
          if (*lab) std::fprintf(dv, "%s, part %02d", lab, part);
          std::fprintf(dv, "\n");
          dlines++;
        }
      }
      off += fw + 1;
    }
    linelen = off;
    // Output is buffered, so a full disk may show up only at the flush.
    if (std::fflush(dv) != 0 || std::ferror(dv)) {
      msg_print("Error: can't write to: %s\n", par.dvar_name);
      return fail();
    }
    msg_print("%d records (%d variables) written to: %s\n\n", dlines + 1, static_cast<int>(vars.size()),
              par.dvar_name);
  }
  if (dfmode) {
    msg_print("Data will be directly written to output file: %s\n", par.df_name);
    if (sysmiss > 0) msg_print("System missing values will be substituted by: %lg\n", msys);
    if (!to_data()) return fail();
    int written = 0;
    if (pass(true, noc > 0 ? noc : 0, &written) != 0) return fail();
    msg_print("Read %d records. \n", written);
    if (written == 0) return fail();
    msg_print("%d records written to: %s\n", written, par.df_name);
    if (par.dvar) msg_print("Record length without EOL characters: %d bytes.\n", linelen);
    msg_print("Number of system missing values: %lld\n", static_cast<long long>(nmiss));
    if (entries) imp_arcentry(fid, par.df_name, linelen, written, static_cast<int>(vars.size()), dlines + 1);
    // In this mode the variables served for the formats and the description alone; no matrix is
    // left behind.
    vt_deletefrom(first);
    dm_noc = dm_ncases = dm_nrows = 0;
    return done(0);
  }
  msg_print("Reading data again to create internal data matrix.\n");
  msg_print("Maximum number of cases: %d\n", nrec);
  if (sysmiss > 0) msg_print("System missing values will be substituted by: %lg\n", msys);
  if (nrec < 1) {
    msg_print("Error: no data matrix created.\n");
    return fail();
  }
  if (!to_data()) return fail();
  // Set before the columns are allocated, as vt_colalloc is not passed a row count.
  dm_nrows = nrec;
  const std::int64_t mem0 = mem_current;
  if (vt_colalloc(first, 1) != 0) {
    msg_print("Error: insufficient memory for data matrix (%d cases).\n", nrec);
    return fail();
  }
  msg_print("Allocated %lld bytes for data matrix.\n\n", static_cast<long long>(mem_current - mem0));
  int kept = 0;
  // The cap equals the number of allocated rows, so u can't run past them. With vsel fewer cases
  // may be kept, and dm_noc below then lies under dm_nrows.
  if (pass(true, nrec, &kept) != 0) return fail();
  msg_print("Read %d records. ", vsel ? nrecs : kept);
  if (vsel) msg_print("Selected: %d", kept);
  msg_print("\n");
  if (kept == 0) {
    msg_print("Error: no data matrix created.\n");
    return fail();
  }
  dm_noc = dm_ncases = kept;
  dm_exists = 1;
  cwt_reset();
  // Without weights the sum of weights is the number of cases.
  cwt_sum = dm_ncases;
  msg_print("Created a data matrix with %d variables and %d cases.\n", static_cast<int>(nv), kept);
  msg_print("Number of system missing values: %lld\n", static_cast<long long>(nmiss));
  return done(0);
}

namespace {

// The character stream of a written portable file: lines of 80
// characters, each ended by a newline.
struct PorOut {
  std::FILE* fp;
  int col = 0;
  // Stays false after the first failed write, so wspss can test it in its loop and once more at
  // the end.
  bool ok = true;
  // The other methods write through here, which keeps col right and breaks lines even inside
  // numbers and strings; the reader joins them again.
  void put(char c) {
    if (std::fputc(c, fp) == EOF) ok = false;
    if (++col == 80) {
      if (std::fputc('\n', fp) == EOF) ok = false;
      col = 0;
    }
  }
  void text(const char* s) {
    while (*s) put(*s++);
  }
  // Digits come out lowest first and are written in reverse, 45 as "1F". The do loop runs once for
  // 0, giving "0".
  void b30(unsigned long long x) {
    char buf[32];
    int n = 0;
    do {
      int d = static_cast<int>(x % 30);
      buf[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
      x /= 30;
    } while (x > 0);
    while (n > 0) put(buf[--n]);
  }
  void integer(long long x) {
    if (x < 0) {
      put('-');
      x = -x;
    }
    b30(static_cast<unsigned long long>(x));
    put('/');
  }
  // Writes exactly n characters from s, blanks included, because the reader takes as many as the
  // length says.
  void string(const char* s, int n) {
    integer(n);
    for (int i = 0; i < n; i++) put(s[i]);
  }
  // Three forms, each readable by read_num: plain digits for whole numbers up to 2147483647, exact
  // digits with an exponent for whole numbers below 2^53, and for the rest a mantissa with up to
  // 10 places.
  void number(double x) {
    if (x < 0) {
      put('-');
      x = -x;
    }
    if (x == std::trunc(x) && x <= 2147483647.0) {
      b30(static_cast<unsigned long long>(x));
      put('/');
      return;
    }
    if (x == std::trunc(x) && x < 9007199254740992.0) {
      // A larger whole number: its base-30 digits are exact; the leading
      // one, the others behind ".", and the exponent.
      char buf[32];
      int n = 0;
      auto u = static_cast<unsigned long long>(x);
      // Digits are stored lowest first, so last skips the trailing zeros. 22599000000 = 30^7 +
      // 30^6 gives 8 digits and e = 7, with last = 6, and is written "1.1+7/".
      while (u > 0) {
        int d = static_cast<int>(u % 30);
        buf[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        u /= 30;
      }
      int e = n - 1, last = 0;
      while (last < n - 1 && buf[last] == '0') last++;
      put(buf[n - 1]);
      if (last < n - 1) {
        put('.');
        for (int k = n - 2; k >= last; k--) put(buf[k]);
      }
      put('+');
      b30(static_cast<unsigned long long>(e));
      put('/');
      return;
    }
    // For 0.5 the logarithm to base 30 is about -0.2, so e = -1 and m = 15, written "F-1/". Zero
    // is whole and has returned above, so log gets a positive number.
    int e = static_cast<int>(std::floor(std::log(x) / std::log(30.0)));
    double m = x / std::pow(30.0, e);
    // Rounding in the logarithm can put e one off near a power of 30; this brings m back to 1 up
    // to 30, so that the lead is a single digit.
    if (m >= 30) {
      m /= 30;
      e++;
    } else if (m < 1) {
      m *= 30;
      e--;
    }
    int lead = static_cast<int>(std::floor(m));
    if (lead < 0 || lead > 29) lead = lead < 0 ? 0 : 29;
    double rem = m - lead;
    put(static_cast<char>(lead < 10 ? '0' + lead : 'A' + lead - 10));
    std::string digits;
    // Each step moves the next base-30 digit before the point: 1.5 has rem = 0.5, which becomes
    // 15, so the text is "1.F". Digits beyond the tenth are cut, not rounded.
    for (int k = 0; k < 10 && rem > mach_eps; k++) {
      rem *= 30;
      int d = static_cast<int>(std::floor(rem));
      if (d > 29) d = 29;
      rem -= d;
      digits += static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (!digits.empty()) {
      put('.');
      text(digits.c_str());
    }
    if (e != 0) {
      put(e > 0 ? '+' : '-');
      b30(static_cast<unsigned long long>(e > 0 ? e : -e));
    }
    put('/');
  }
};

}  // namespace

// A sort made here stays in force after the return, and the caller has to undo it, as wspss does
// on its exits.
int exp_start(const char* keyword, int rhs, const char* title, std::vector<int>& list) {
  if (cmd_echo(0) != 0) return -1;
  if (par_parse(cmdbuf + std::strlen(keyword), rhs, 1) != 0) return -1;
  msg_print("Writing %s file: %s\n", title, par.rhs_name);
  if (par.keep && par.drop) {
    err_report(ERR_KEEP_DROP, 1);
    return -1;
  }
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return -1;
  }
  list = pd_varlist();
  if (list.empty()) {
    msg_print("No variables selected.\n");
    return -1;
  }
  if (par.grp_n > 0 && sort_data(par.grp_n, par.grp.data(), 1, 0, 0) != 0) return -1;
  return 0;
}

int wspss() {
  // The exit for success as well as failure: it takes back the sort order, then resets the command
  // and returns r.
  auto fail = [](int r) {
    sort_data(0, static_cast<const int*>(nullptr), 0, 0, 0);
    return done(r);
  };
  std::vector<int> list;
  if (exp_start("wspss", RHS_OUTFILE, "SPSS export", list) != 0) return fail(-1);
  PorOut out{par.rhs_fp};
  // These texts and the table after them have fixed lengths, since rspss finds the SPSSPORT tag by
  // counting characters.
  out.text("00000@0000@0000@0000@@@@@@@@@@@@@@@@@@@@");
  out.text("ASCII SPSS PORT FILE                    ");
  out.text("00000-0000-0000-0000--------------------");
  out.text("!3#))0303300/240&),%00000000000000000000");
  out.text("0200002'220'&)3000#000000000000000000000");
  char table[256];
  // Positions not assigned below keep '0'. The runs for digits and letters lie next to each other,
  // from 64 up to 125.
  std::memset(table, '0', sizeof table);
  for (int i = 0; i < 10; i++) table[64 + i] = static_cast<char>('0' + i);
  for (int i = 0; i < 26; i++) {
    table[74 + i] = static_cast<char>('A' + i);
    table[100 + i] = static_cast<char>('a' + i);
  }
  table[126] = ' ';
  const char* punct = ".<(+0&[]!$*);^-/|,%_>?`:#@'=\"";
  for (int i = 0; punct[i]; i++) table[127 + i] = punct[i];
  table[131] = '0';
  table[162] = '~';
  table[184] = '{';
  table[185] = '}';
  table[186] = '\\';
  for (char c : table) out.put(c);
  out.text("SPSSPORTA8/190000006/000000");
  // F is the base-30 length 15 of the text behind the slash, so the digit has to change with the
  // text.
  out.text("1F/NUQ Version 6.x");
  out.text("4");
  out.integer(static_cast<long long>(list.size()));
  out.text("5A/");
  std::vector<std::string> names = exp_names(list, false);
  for (std::size_t k = 0; k < list.size(); k++) {
    int v = list[k];
    int st = vt_stype[v];
    // A negative storage type is a string of that many characters; numeric variables get width 0.
    int width = st < 0 ? -st : 0;
    out.text("7");
    out.integer(width);
    out.string(names[k].c_str(), static_cast<int>(names[k].size()));
    // The print format goes out as a width and decimals. No format (0) becomes 10.4 and an
    // exponent format (negative) 12.4, as a negative width has no place in this layout.
    int w = vt_pwidth[v], d = vt_pdec[v];
    if (width > 0) {
      w = width;
      d = 0;
    } else if (w == 0) {
      w = 10;
      d = 4;
    } else if (w < 0) {
      w = 12;
      d = 4;
    }
    // The same triple is written twice, for the two formats rspss reads into f.
    for (int k = 0; k < 2; k++) {
      out.integer(width > 0 ? 1 : 5);
      out.integer(w);
      out.integer(d);
    }
    if (vt_labelw > 0 && vt_label[v]) {
      out.text("C");
      out.string(vt_label[v], static_cast<int>(std::min<std::size_t>(40, std::strlen(vt_label[v]))));
    }
  }
  out.text("F");
  if (silent < 2) std::fprintf(stderr, "Writing: %s\n", par.rhs_name);
  std::vector<char> sbuf(static_cast<std::size_t>(vt_strbuflen) + 260);
  int nonfinite = 0;
  // Ends at the first failed write; the error is reported after the loop.
  for (int cs = 0; cs < dm_noc && out.ok; cs++) {
    // cs is the position in the output and c the row in the matrix, which differ when sort= is
    // given.
    int c = par.grp_n > 0 && dm_sortperm ? dm_sortperm[cs] : cs;
    for (int v : list) {
      if (vt_stype[v] < 0) {
        dm_getstr(sbuf.data(), v, c);
        out.string(sbuf.data(), -vt_stype[v]);
        continue;
      }
      double x = dm_getval(v, c);
      // NaN and infinity have no digits to write, and number() would convert them to int. The "*."
      // takes no "/", matching read_num.
      if (!std::isfinite(x)) {
        out.text("*.");
        nonfinite++;
        continue;
      }
      out.number(x);
    }
    prog_records(cs + 1, 0, 1);
  }
  prog_records(dm_noc, 1, 1);
  // One Z is written in any case, also when the data ended exactly at a line end; more follow
  // until the line has its 80 characters and newline.
  out.put('Z');
  while (out.col != 0) out.put('Z');
  if (!out.ok || std::fflush(out.fp) != 0 || std::ferror(out.fp)) {
    msg_print("Error: can't write to: %s\n", par.rhs_name);
    return fail(-1);
  }
  if (nonfinite > 0) msg_print("Warning: %d non-finite value(s) written as system-missing.\n", nonfinite);
  msg_print("%d records with %d variables written to: %s\n", dm_noc, static_cast<int>(list.size()),
            par.rhs_name);
  return fail(0);
}
