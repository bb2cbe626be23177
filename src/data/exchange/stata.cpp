// Stata files of the fixed-layout releases: rstata reads one (0x66/0x68,
// 0x69, 0x6c, either byte order) into a new data matrix, wstata writes the
// data matrix as a release 4 (0x69) or 6 (0x6c) file, low byte first.
#include "data/exchange/stata.h"
#include "data/exchange/spss.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/datasort.h"
#include "data/dmcmd.h"
#include "data/pdata.h"
#include "data/vartab.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Gives rstata and wstata one expression for leaving: the command state is reset and the result
// passes through unchanged.
int done(int r) {
  cmd_reset();
  return r;
}

// One row per release code. rest counts the header bytes behind the first ten, fmtlen and lablen
// are the bytes each variable has in the format and label tables; a wrong width shifts whatever is
// read after it.
struct Release {
  int code, version, rest, fmtlen, lablen;
};
// In each row rest is at least the data label that rstata prints: 32 bytes for versions 3 and 4,
// 81 for version 6. The other 18 bytes of versions 4 and 6 are read but not used.
constexpr Release releases[] = {
    {0x66, 3, 32, 7, 32}, {0x68, 3, 32, 7, 32}, {0x69, 4, 50, 12, 32}, {0x6c, 6, 99, 12, 81}};

// Numbers in the file's byte order.
struct Order {
  bool big = false;  // high byte first
  // Collects n bytes, the most significant first in either order, so the result does not depend on
  // the machine. With the bytes 01 02 the low-byte-first order picks index 1, then 0, and gives
  // 0x0201; high byte first gives 0x0102.
  std::uint64_t get(const unsigned char* p, int n) const {
    std::uint64_t x = 0;
    for (int i = 0; i < n; i++) {
      int k = big ? i : n - 1 - i;
      x = x << 8 | p[k];
    }
    return x;
  }
  // The cast restores the sign: FF FF becomes -1. Callers that need an unsigned count mask the
  // result with 0xFFFF.
  int i16(const unsigned char* p) const { return static_cast<std::int16_t>(get(p, 2)); }
  std::int32_t i32(const unsigned char* p) const { return static_cast<std::int32_t>(get(p, 4)); }
  // The bits are copied rather than converted, then widened to double, which is exact; the
  // comparison with the missing code in rstata relies on that.
  double f32(const unsigned char* p) const {
    std::uint32_t u = static_cast<std::uint32_t>(get(p, 4));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  double f64(const unsigned char* p) const {
    std::uint64_t u = get(p, 8);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
};

// Bytes one value takes in a record, or 0 for an unknown type, which rstata rejects. String types
// carry their length: 128 is one byte, 255 is 128 bytes. The letter codes lie below 127, so the
// two groups cannot collide.
int field_size(int t) {
  switch (t) {
    case 'b': return 1;
    case 'i': return 2;
    case 'l': return 4;
    case 'f': return 4;
    case 'd': return 8;
    default: return t > 127 ? t - 127 : 0;
  }
}

// False on a short read too, so callers need not tell the end of the file from an error. A request
// for nothing succeeds without touching the file.
bool read_all(std::FILE* fp, unsigned char* buf, std::size_t n) {
  return n == 0 || std::fread(buf, 1, n, fp) == n;
}

// A text that fills its field has no NUL, so the search stops after n bytes at the latest.
std::string cut_text(const unsigned char* p, int n) {
  int k = 0;
  while (k < n && p[k]) k++;
  return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(k));
}

}  // namespace

// Works strictly forward through the file: header, variable tables, expansion fields, records,
// value labels. The variables are defined in both modes. With a data file the records become text
// lines and the variables are deleted at the end; otherwise the values go into newly allocated
// columns.
int rstata() {
  // Nothing has been defined yet, so this exit does not go through imp_abort as the later ones do.
  if (imp_start("rstata", "Stata", true) != 0) return done(-1);
  const bool dfmode = par.df != 0;
  const bool entries = par.dvar && par.arcd && dfmode;
  std::FILE* fp = par.rhs_fp;
  // 0 stands for no limit on the number of cases.
  const int noc = par.noc_set ? par.noc : 0;
  if (noc > 0) msg_print("Maximum number of cases: %d\n", noc);
  const bool vsel = par.par_text_len > 0 && !dfmode;
  if (vsel) msg_print("Record selection (vsel): %s\n", imp_seltext());
  const double msys = par.msys;
  // Marks where the variables of this import begin. Listing, column allocation, deletion and the
  // abort path all start from this slot, so it must be taken before the first vt_define.
  int first = vt_freeslot();
  auto fail = [&]() { return imp_abort(first); };
  unsigned char h[10];
  // Bytes used from here: 0 the release code, 1 the byte order, 2 the file type, 4 and 5 the
  // number of variables, 6 to 9 the number of cases.
  if (!read_all(fp, h, 10)) {
    err_report(ERR_INPUT_FILE, 1);
    return fail();
  }
  msg_print("Release: 0x%02x ", h[0]);
  const Release* rel = nullptr;
  for (const Release& r : releases)
    if (r.code == h[0]) rel = &r;
  if (!rel) {
    msg_print("Can't identify version.\n");
    return fail();
  }
  msg_print("[version %d]\n", rel->version);
  if (h[1] != 1 && h[1] != 2) {
    msg_print("Can't identify HiLo indicator. Found: 0x%02x\n", h[1]);
    return fail();
  }
  if (h[2] != 1) {
    msg_print("Probably not a stata data file (found: 0x%02x)\n", h[2]);
    return fail();
  }
  Order ord;
  ord.big = h[1] == 1;
  // Without the mask a count of 40000 would come out of i16 as -25536.
  const int nvar = ord.i16(h + 4) & 0xFFFF;
  // Stays signed: a count with its top bit set turns negative and is refused by the test for less
  // than 1 below.
  const std::int64_t ncases = ord.i32(h + 6);
  msg_print("Number of variables: %d\n", nvar);
  msg_print("Number of cases: %lld\n", static_cast<long long>(ncases));
  if (nvar < 1 || ncases < 1) {
    msg_print("Probably an error.\n");
    return fail();
  }
  // Must come before the tables are sized, since their lengths are multiples of nvar.
  if (nvar > maxnv) {
    msg_print("Error: exceeded max number of variables.\n");
    return fail();
  }
  std::vector<unsigned char> rest(static_cast<std::size_t>(rel->rest));
  if (!read_all(fp, rest.data(), rest.size())) {
    err_report(ERR_INPUT_FILE, 1);
    return fail();
  }
  const int labelbytes = rel->version == 6 ? 81 : 32;
  msg_print("Data label: %s\n\n", cut_text(rest.data(), labelbytes).c_str());
  const std::size_t nv = static_cast<std::size_t>(nvar);
  std::vector<unsigned char> types(nv), names(9 * nv), sortl(2 * nv + 2),
      fmts(static_cast<std::size_t>(rel->fmtlen) * nv), lblnames(9 * nv),
      labels(static_cast<std::size_t>(rel->lablen) * nv);
  // The tables lie one behind the other in the file and the || chain reads them in that order;
  // changing the order would fill them with each other's bytes.
  if (!read_all(fp, types.data(), nv) || !read_all(fp, names.data(), names.size()) ||
      !read_all(fp, sortl.data(), sortl.size()) || !read_all(fp, fmts.data(), fmts.size()) ||
      !read_all(fp, lblnames.data(), lblnames.size()) || !read_all(fp, labels.data(), labels.size())) {
    err_report(ERR_INPUT_FILE, 1);
    return fail();
  }
  std::int64_t reclen = 0;
  std::vector<int> slot(nv), offs(nv);
  // Fields of a converted file: width, decimals and kind (0 fixed, 1
  // exponent, 2 shortest exact form, 3 string, 4 shortest form of a
  // float), names and labels.
  std::vector<int> fw(nv), fd(nv), fk(nv);
  std::vector<std::string> names_k(nv), labels_k(nv);
  for (std::size_t k = 0; k < nv; k++) {
    int t = types[k];
    int size = field_size(t);
    if (size == 0) {
      msg_print("Error: unknown storage type %d of variable %d.\n", t, static_cast<int>(k) + 1);
      return fail();
    }
    // Builds a name from the 9-byte entry: a leading letter is made upper case, anything else gets
    // "_" in front. So "age" becomes "Age", "2x" becomes "_2x" and an empty entry becomes "_".
    std::string name = cut_text(&names[9 * k], 9);
    if (!name.empty() && std::isalpha(static_cast<unsigned char>(name[0])))
      name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    else
      name = "_" + name;
    for (std::size_t i = 1; i < name.size(); i++)
      name[i] = static_cast<char>(vt_namechar(static_cast<unsigned char>(name[i])));
    // The storage type of the variable table. wstata maps the same numbers back to the letters;
    // strings are the negative of their length.
    int st;
    switch (t) {
      case 'b': st = 1; break;
      case 'i': st = 2; break;
      case 'l': st = 5; break;
      case 'f': st = 4; break;
      case 'd': st = 8; break;
      default: st = -size; break;
    }
    // The offset is taken before the field's own size is added: for types b, d, i the offsets are
    // 0, 1, 9 and the record length ends at 11.
    offs[k] = static_cast<int>(reclen);
    reclen += size;
    int w = 0, d = 0;
    if (t <= 127) {
      // Takes width and decimals out of the display format. "%10.2f" gives 10 and 2, "%10.3e"
      // gives -10 and 3, the minus marking the exponent form. A format without two numbers, such
      // as a date format, leaves both at 0.
      std::string f = cut_text(&fmts[static_cast<std::size_t>(rel->fmtlen) * k], rel->fmtlen);
      const char* p = f.c_str();
      if (*p == '%') p++;
      if (*p == '-') p++;
      int n = 0;
      // The %n position is not counted in the result of sscanf, so 2 means that both numbers were
      // found; p[n] is then the conversion letter.
      if (std::sscanf(p, "%d.%d%n", &w, &d, &n) == 2) {
        char c = p[n];
        if (c == 'e') {
          w = -w;
        } else if (c == 'g') {
          // The general format: the shortest exact form for floating-point
          // values, whole numbers in the columns of their type.
          d = 0;
          // A width of 0 selects the shortest form further down. Whole numbers get at least the
          // columns of their widest value with sign: -127 needs 4, -32767 needs 6, -2147483647
          // needs 11.
          if (t == 'f' || t == 'd') w = 0;
          else w = std::max(w, t == 'b' ? 4 : t == 'i' ? 6 : 11);
        }
      } else {
        w = d = 0;
      }
      if (w > 99 || w < -99 || d < 0 || d > 99) w = d = 0;
    }
    std::string label = cut_text(&labels[static_cast<std::size_t>(rel->lablen) * k], rel->lablen);
    // The label is put between parentheses in the definition text, so its own parentheses are
    // turned into brackets.
    for (char& c : label) {
      if (c == '(') c = '[';
      if (c == ')') c = ']';
    }
    char buf[64];
    std::string def = name;
    // A byte variable Age with format %8.0g and label Years is defined as
    // Age<1>[8.0](Years)=stata(b); a ten-byte string gets <-10>[0.0] and =stata(10).
    std::snprintf(buf, sizeof buf, "<%d>[%d.%d]", st, t <= 127 ? w : 0, t <= 127 ? d : 0);
    def += buf;
    if (!label.empty()) def += "(" + label + ")";
    if (t <= 127) std::snprintf(buf, sizeof buf, "=stata(%c)", t);
    else std::snprintf(buf, sizeof buf, "=stata(%d)", size);
    def += buf;
    int v = vt_freeslot();
    if (v < 0 || vt_define(def.c_str(), 0) != 0) {
      msg_print("\nError: can't save variable definitions.\n");
      return fail();
    }
    slot[k] = v;
    names_k[k] = name;
    labels_k[k] = label;
    // Chooses the text field for a converted file. Without a usable width a float gets 15 columns
    // and other numbers 24; a positive width keeps the kind 0 that fk starts with.
    if (t > 127) {
      fk[k] = 3;
      fw[k] = size;
    } else if (w < 0) {
      fk[k] = 1;
      fw[k] = -w;
      fd[k] = d;
    } else if (w == 0) {
      fk[k] = t == 'f' ? 4 : 2;
      fw[k] = t == 'f' ? 15 : 24;
    } else {
      fw[k] = w;
      fd[k] = d;
    }
  }
  vt_list(first);
  ImpSel sel;
  if (vsel && imp_selcompile(sel) != 0) return fail();
  // Version 4 and later have expansion fields before the records: a type byte, a two-byte length
  // and that many bytes. They are skipped up to the entry whose type and length are both 0.
  // Version 3 goes straight to the records.
  if (rel->version >= 4) {
    for (;;) {
      unsigned char e[3];
      if (!read_all(fp, e, 3)) {
        err_report(ERR_INPUT_FILE, 1);
        return fail();
      }
      int len = ord.i16(e + 1) & 0xFFFF;
      if (e[0] == 0 && len == 0) break;
      // Seeking beyond the end of the file can succeed; the next three-byte read then fails and
      // ends the loop.
      if (std::fseek(fp, len, SEEK_CUR) != 0) {
        err_report(ERR_INPUT_FILE, 1);
        return fail();
      }
    }
  }
  // Guards the division by reclen below.
  if (reclen <= 0) {
    msg_print("Error in record length.\n");
    return fail();
  }
  // The cases the file can hold: a header must not book more than that.
  long here = std::ftell(fp);
  // Measures the rest of the file and returns to the first record. With 1050 bytes left and
  // 100-byte records held is 10. fend is used again to bound the value label tables.
  std::fseek(fp, 0, SEEK_END);
  long fend = std::ftell(fp);
  std::fseek(fp, here, SEEK_SET);
  std::int64_t held = here >= 0 && fend >= here ? (fend - here) / reclen : 0;
  std::int64_t want = ncases;
  // Lowered before the comparison with held, so a case limit needs just the records it will read
  // to be present.
  if (noc > 0 && noc < want) want = noc;
  if (held < want) {
    msg_print("Error: file holds %lld of the %lld records its header declares.\n",
              static_cast<long long>(held), static_cast<long long>(ncases));
    return fail();
  }
  // The record and case counters and dm_nrows are int.
  if (want > INT32_MAX) want = INT32_MAX;
  if (dfmode) {
    msg_print("Data will be directly written to output file: %s\n", par.df_name);
  } else {
    msg_print("Reading data to create internal data matrix.\n");
    msg_print("Maximum number of cases: %lld\n", static_cast<long long>(want));
    msg_print("Record length: %lld\n", static_cast<long long>(reclen));
    // Has to be set before vt_colalloc, which allocates the columns for this number of rows.
    dm_nrows = static_cast<int>(want);
    const std::int64_t mem0 = mem_current;
    if (vt_colalloc(first, 1) != 0) {
      msg_print("Error: insufficient memory for data matrix (%lld cases).\n", static_cast<long long>(want));
      return fail();
    }
    msg_print("Allocated %lld bytes for data matrix.\n\n", static_cast<long long>(mem_current - mem0));
  }
  std::string line;
  if (silent < 2) std::fprintf(stderr, "Reading: %s\n", par.rhs_name);
  std::vector<unsigned char> rec(static_cast<std::size_t>(reclen));
  std::vector<char> sbuf;
  std::int64_t nmiss = 0;
  // The codes for missing floats and doubles. Both are powers of two and so exact, which makes the
  // comparison by equality valid.
  const double fmiss = std::ldexp(1.0, 127), dmiss = std::ldexp(1.0, 1023);
  // nread counts records taken from the file, u the cases kept. They differ only when a selection
  // rejects records.
  int u = 0, nread = 0;
  for (; nread < want; nread++) {
    line.clear();
    if (!read_all(fp, rec.data(), rec.size())) {
      msg_print("Error: file holds %d of the %lld records its header declares.\n", nread,
                static_cast<long long>(ncases));
      return fail();
    }
    for (std::size_t k = 0; k < nv; k++) {
      const unsigned char* p = rec.data() + offs[k];
      int t = types[k];
      int v = slot[k];
      double x;
      bool miss = false;
      switch (t) {
        case 'b': {
          // The sign has to be restored before the test: byte FF is -1, and 7F is the missing code
          // 127.
          int b = static_cast<signed char>(p[0]);
          miss = b == 127;
          x = b;
          break;
        }
        case 'i': x = ord.i16(p); miss = x == 32767; break;
        case 'l': x = ord.i32(p); miss = x == 2147483647.0; break;
        case 'f': x = ord.f32(p); miss = x == fmiss; break;
        case 'd': x = ord.f64(p); miss = x == dmiss; break;
        default: {
          int n = t - 127, m = 0;
          while (m < n && p[m]) m++;
          // Pads the text to its field plus the separating blank: "ab" in a five-byte field gets
          // four blanks and takes 6 columns, the fw + 1 that the description file counts.
          if (dfmode) {
            line.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(m));
            line.append(static_cast<std::size_t>(n - m) + 1, ' ');
          } else {
            dm_setstr(reinterpret_cast<const char*>(p), m, v, u, 0);
          }
          // Leaves the switch and goes on to the next variable, since x is not set for a string.
          continue;
        }
      }
      // From here on a missing value is an ordinary number, msys, in both modes, so a converted
      // file must have room for msys in its field too.
      if (miss) {
        x = msys;
        nmiss++;
      }
      if (!dfmode) {
        dm_setval(x, v, u);
      } else if (!imp_field(line, x, fw[k], fd[k], fk[k])) {
        // Every field keeps its width: a value that does not fit fails the
        // conversion rather than shifting the record.
        msg_print("Error: value %.17g of %s in record %d does not fit its field.\n", x, names_k[k].c_str(), u + 1);
        return fail();
      }
    }
    if (dfmode) {
      line += "\r\n";
      if (std::fwrite(line.data(), 1, line.size(), par.df_fp) != line.size()) {
        msg_print("Error: can't write to: %s\n", par.df_name);
        return fail();
      }
    }
    prog_records(nread + 1, 0, 0);
    // The record is already stored as case u when it is tested. If the second of three records is
    // rejected, u stays 1, the third record overwrites it and u ends at 2. The missing values of a
    // rejected record remain in nmiss.
    if (vsel) {
      int k = imp_select(sel, u, nread + 1);
      if (k < 0) return fail();
      if (k == 0) continue;  // the next record takes this case
    }
    u++;
  }
  prog_records(nread, 1, 0);
  msg_print("Read %d records. ", nread);
  if (vsel) msg_print("Selected: %d.", u);
  msg_print("\n");
  // Value labels (with dvar, the whole file read): the tables behind the
  // cases, each belonging to the variable of its name.
  std::vector<std::vector<std::pair<std::int32_t, std::string>>> vlab(nv);
  // The label tables follow the last record, so they can be reached only when no case limit
  // stopped the reading earlier.
  if (par.dvar && noc == 0 && rel->version >= 4) {
    std::vector<bool> has(nv, false);
    // Ends quietly when nothing is left to read. A damaged table is reported and ends the loop,
    // but the import goes on with the labels found so far.
    for (;;) {
      unsigned char hd[16];
      std::size_t n = std::fread(hd, 1, 16, fp);
      if (n == 0) break;
      long here2 = std::ftell(fp);
      // An incomplete table header gets length -1 and so fails the same test as a bad length. The
      // length is also held against the bytes left in the file before memory is taken for it.
      std::int64_t len = n == 16 ? ord.i32(hd) : -1;
      if (len <= 8 || here2 < 0 || len > fend - here2) {
        err_report(ERR_VALUE_LABELS, 1);
        break;
      }
      std::vector<unsigned char> tb(static_cast<std::size_t>(len));
      if (!read_all(fp, tb.data(), tb.size())) {
        err_report(ERR_VALUE_LABELS, 1);
        break;
      }
      std::int64_t ne = ord.i32(tb.data()), tl = ord.i32(tb.data() + 4);
      // A table is two counts, ne text offsets, ne values and tl bytes of text: 2 entries with 10
      // bytes of text need 8 + 16 + 10 = 34 bytes. The sum is formed in 64 bits, so large counts
      // cannot wrap past the test.
      if (ne <= 0 || tl <= 0 || 8 + 8 * ne + tl > len) {
        err_report(ERR_VALUE_LABELS, 1);
        break;
      }
      // The first letter is raised as it was for the variable names; otherwise the comparison
      // below would miss them.
      std::string tname = cut_text(hd + 4, 12);
      if (!tname.empty() && std::isalpha(static_cast<unsigned char>(tname[0])))
        tname[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(tname[0])));
      for (std::size_t k = 0; k < nv; k++) {
        // A table goes to the first variable of its name that has none yet, so a later table of
        // the same name does not add to the first.
        if (has[k] || names_k[k] != tname) continue;
        has[k] = true;
        const unsigned char* txt = tb.data() + 8 + 8 * ne;
        for (std::int64_t j = 0; j < ne; j++) {
          std::int64_t off = ord.i32(tb.data() + 8 + 4 * j);
          std::int32_t val = ord.i32(tb.data() + 8 + 4 * ne + 4 * j);
          // An offset outside the text keeps the value with an empty label; a valid one is read up
          // to its NUL or the end of the text.
          std::string text = off >= 0 && off < tl ? cut_text(txt + off, static_cast<int>(tl - off)) : "";
          vlab[k].emplace_back(val, text);
        }
        break;
      }
    }
  }
  // The variable description: one line per variable at its offset in the
  // converted records (fields separated by one blank), parts of long
  // strings as the dvar options ask.
  int lines = 0, linelen = 0;
  const int fid = par.dvar_fn > 0 ? par.dvar_fn : 1;
  if (par.dvar) {
    std::FILE* dv = par.dvar_fp;
    std::fprintf(dv, "# Variable description file based on: %s\n", par.rhs_name);
    // Counts the lines written, this heading included, because imp_arcentry is given the total.
    lines = 1;
    int off = 0;
    for (std::size_t k = 0; k < nv; k++) {
      const char* nm = names_k[k].c_str();
      int n = std::fprintf(dv, "%s ", nm);
      // fprintf returned the characters written, so short names are filled to 12 columns and
      // longer ones push the rest of the line to the right.
      for (; n < 12; n++) std::fputc(' ', dv);
      std::fprintf(dv, "%3d %5d ", fid, off);
      // A negative width marks a string field.
      if (fk[k] == 3) std::fprintf(dv, "%4d     ", -fw[k]);
      else std::fprintf(dv, "%4d.%-2d  ", fw[k], fd[k]);
      std::fprintf(dv, "%s\n", labels_k[k].c_str());
      lines++;
      for (const auto& e : vlab[k]) {
        std::fprintf(dv, " %6d  %s\n", e.first, e.second.c_str());
        lines++;
      }
      int ptype = 0;
      int pl = fk[k] == 3 ? imp_outtype(&ptype, nm) : 0;
      // A part length beyond the field is cut to the field for ptype 2, which then still gets one
      // part; for other types a part must be shorter than the field.
      if (ptype == 2 && pl >= fw[k]) pl = fw[k];
      if (pl >= 1 && (ptype == 2 || pl < fw[k])) {
        // Parts overlay the field itself: 25 bytes in parts of 10 start at 0, 10 and 20 with
        // lengths 10, 10 and 5.
        for (int a = 0, part = 0; a < fw[k]; a += pl, part++) {
          int m = std::fprintf(dv, "%s%02d ", nm, part);
          for (; m < 10; m++) std::fputc(' ', dv);
          int len = std::min(pl, fw[k] - a);
          std::fprintf(dv, "%3d %5d %4d     ", fid, off + a, ptype == 1 ? -len : len);
          if (!labels_k[k].empty()) std::fprintf(dv, "%s, part %02d", labels_k[k].c_str(), part);
          std::fprintf(dv, "\n");
          lines++;
        }
      }
      // Fields of 8 and 24 columns start at 0 and 9 and give a line length of 34. The line end is
      // not included.
      off += fw[k] + 1;
    }
    linelen = off;
    // Flushing first brings out errors of data still held in the buffer.
    if (std::fflush(dv) != 0 || std::ferror(dv)) {
      msg_print("Error: can't write to: %s\n", par.dvar_name);
      return fail();
    }
    msg_print("Variable description file written to: %s\n", par.dvar_name);
  }
  if (dfmode) {
    if (u == 0) {
      msg_print("Error: no records written.\n");
      return fail();
    }
    msg_print("%d records written to: %s\n", u, par.df_name);
    if (u < ncases) msg_print("Warning: file contains more than %d records.\n", u);
    msg_print("Number of system missing values (substituted by %lg): %lld\n", msys, static_cast<long long>(nmiss));
    // nvar, lines and linelen describe the files just written, so the entry does not depend on the
    // variables deleted next.
    if (entries) imp_arcentry(fid, par.df_name, linelen, u, nvar, lines);
    // A conversion leaves no variables behind.
    vt_deletefrom(first);
    dm_noc = dm_ncases = dm_nrows = 0;
    return done(0);
  }
  dm_noc = dm_ncases = u;
  dm_exists = 1;
  cwt_reset();
  // Set after cwt_reset, so that the new number of cases is what remains.
  cwt_sum = dm_ncases;
  // Possible when the selection rejected each record read.
  if (u == 0) {
    msg_print("Error: no data matrix created.\n");
    return fail();
  }
  msg_print("Created a data matrix with %d variables and %d cases.\n", nvar, u);
  // Compares the records read, not the cases kept: a rejected record is no sign that the file
  // holds more.
  if (nread < ncases) msg_print("Warning: file contains more than %d records.\n", nread);
  msg_print("Number of system missing values (substituted by %lg): %lld\n", msys, static_cast<long long>(nmiss));
  return done(0);
}

// Fixes the type of each column first, builds the whole header in memory, then writes one record
// per case. The header sections must stay in the order in which rstata reads them.
int wstata() {
  // The common exit, used for success as well, with r = 0.
  auto fail = [](int r) {
    sort_data(0, static_cast<const int*>(nullptr), 0, 0, 0);
    return done(r);
  };
  std::vector<int> list;
  if (exp_start("wstata", RHS_RAWOUT, "Stata", list) != 0) return fail(-1);
  const int release = par.ptyp == 4 ? 4 : 6;
  msg_print("For Stata release: %d\n", release);
  const int ncases = dm_noc;
  // Types: a whole-number column that holds a value its type reads back
  // as missing gets the next wider type.
  std::vector<int> type;
  for (int v : list) {
    int st = vt_stype[v];
    int t;
    if (st < 0) {
      // A string type is stored as 127 plus the length in one byte, so 128 bytes give 255, the
      // largest code.
      if (-st > 128) {
        msg_print("Error: exceeded max string length (128 bytes).\n");
        return fail(-1);
      }
      t = 127 - st;
    } else if (st == 4) {
      t = 'f';
    } else if (st == 8) {
      t = 'd';
    } else {
      t = st == 5 ? 'l' : st == 2 ? 'i' : 'b';
      // Widening goes b, i, l, d and never back. A byte column holding 127 becomes i; one holding
      // 40000 passes i and becomes l. Values are truncated as they are when written, so 126.9
      // still fits b.
      for (int cs = 0; cs < ncases; cs++) {
        double x = std::trunc(dm_getval(v, cs));
        while ((t == 'b' && (x >= 127 || x <= -128)) || (t == 'i' && (x >= 32767 || x <= -32768)) ||
               (t == 'l' && (x >= 2147483647.0 || x <= -2147483648.0)))
          t = t == 'b' ? 'i' : t == 'i' ? 'l' : 'd';
        // Nothing wider follows, so the remaining cases need no look.
        if (t == 'd') break;
      }
    }
    type.push_back(t);
  }
  const int nvar = static_cast<int>(list.size());
  std::vector<unsigned char> out;
  // Appends the low n bytes of x, lowest first: put(258, 2) adds 02 01.
  auto put = [&](std::uint64_t x, int n) {
    for (int i = 0; i < n; i++) out.push_back(static_cast<unsigned char>(x >> (8 * i)));
  };
  auto zeros = [&](std::size_t n) { out.insert(out.end(), n, 0); };
  // Cuts or fills with zero bytes to exactly n. A text of n or more characters leaves no NUL in
  // its field.
  auto text = [&](const std::string& s, std::size_t n) {
    std::size_t k = std::min(s.size(), n);
    out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(k));
    zeros(n - k);
  };
  // The codes 0x69 and 0x6c, then 2 for low byte first and 1 for the file type, the values rstata
  // tests for.
  out.push_back(release == 4 ? 105 : 108);
  out.push_back(2);
  out.push_back(1);
  out.push_back(0);
  put(static_cast<std::uint64_t>(nvar), 2);
  put(static_cast<std::uint64_t>(static_cast<std::uint32_t>(ncases)), 4);
  zeros(release == 4 ? 50 : 99);
  for (int t : type) out.push_back(static_cast<unsigned char>(t));
  // Names: 8 characters of letters, digits and "_"; a name that had to be
  // cut or changed is made unique by a number at its end.
  for (const std::string& c : exp_names(list, true)) text(c, 9);
  zeros(2 * static_cast<std::size_t>(nvar) + 2);
  for (std::size_t k = 0; k < list.size(); k++) {
    int v = list[k];
    char f[32];
    // The formats are built so that rstata reads the same width and decimals back: -10 and 3 give
    // "%10.3e", 10 and 2 give "%10.2f", and no width gives "%8.0g".
    int w = vt_pwidth[v], d = vt_pdec[v];
    // The exponent form keeps its sign only in the format text.
    bool expo = w < 0 || (w != 0 && std::strchr(vt_pfmt[v], 'e') != nullptr);
    if (type[k] > 127) std::snprintf(f, sizeof f, "%%%ds", type[k] - 127);
    else if (expo) std::snprintf(f, sizeof f, "%%%d.%de", std::abs(w), d);
    else if (w > 0) std::snprintf(f, sizeof f, "%%%d.%df", w, d);
    else std::snprintf(f, sizeof f, "%%8.0g");
    text(f, 12);
  }
  zeros(9 * static_cast<std::size_t>(nvar));
  const std::size_t lab = release == 4 ? 32 : 81;
  // One byte less than the field, then a zero, so that even a label that was cut ends with a NUL.
  for (int v : list) text(vt_label[v] ? vt_label[v] : "", lab - 1), zeros(1);
  // The empty expansion field, type 0 and length 0, at which a reader stops skipping.
  zeros(3);
  std::FILE* fp = par.rhs_fp;
  bool ok = std::fwrite(out.data(), 1, out.size(), fp) == out.size();
  if (silent < 2) std::fprintf(stderr, "Writing: %s\n", par.rhs_name);
  std::vector<char> sbuf(static_cast<std::size_t>(vt_strbuflen) + 260);
  for (int cs = 0; cs < ncases && ok; cs++) {
    out.clear();
    // With groups the cases go out in sorted order. The type scan above ran in storage order,
    // which makes no difference because it looked at the same cases.
    int c = dm_sortperm && par.grp_n > 0 ? dm_sortperm[cs] : cs;
    for (std::size_t k = 0; k < list.size(); k++) {
      int v = list[k];
      int t = type[k];
      if (t > 127) {
        // Stata strings end at the first NUL: the blanks that pad the
        // field are not written.
        dm_getstr(sbuf.data(), v, c);
        std::size_t n = std::strlen(sbuf.data());
        while (n > 0 && sbuf[n - 1] == ' ') n--;
        sbuf[n] = '\0';
        text(sbuf.data(), static_cast<std::size_t>(t - 127));
        continue;
      }
      double x = dm_getval(v, c);
      switch (t) {
        // The scan above has already moved columns with values outside the range to a wider type,
        // so the conversions to int here stay in range.
        case 'b': out.push_back(static_cast<unsigned char>(static_cast<int>(std::trunc(x)))); break;
        case 'i': put(static_cast<std::uint16_t>(static_cast<int>(std::trunc(x))), 2); break;
        case 'l': put(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(x))), 4); break;
        case 'f': {
          float f = static_cast<float>(x);
          std::uint32_t u;
          std::memcpy(&u, &f, 4);
          put(u, 4);
          break;
        }
        // Type d. Whole-number columns widened to d come here too and are written as stored,
        // without truncation.
        default: {
          std::uint64_t u;
          std::memcpy(&u, &x, 8);
          put(u, 8);
          break;
        }
      }
    }
    // A failed write ends the loop through ok and is reported once, after it.
    ok = std::fwrite(out.data(), 1, out.size(), fp) == out.size();
    prog_records(cs + 1, 0, 1);
  }
  prog_records(ncases, 1, 1);
  if (!ok || std::fflush(fp) != 0 || std::ferror(fp)) {
    msg_print("Error: can't write to: %s\n", par.rhs_name);
    return fail(-1);
  }
  msg_print("%d records with %d variables written to: %s\n", ncases, nvar, par.rhs_name);
  return fail(0);
}
