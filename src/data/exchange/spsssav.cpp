// SPSS system files: rspss1 reads a sav file (plain or compressed, low byte
// first) into a new data matrix in two passes; wspss1 writes the data
// matrix as a compressed sav file.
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
#include "data/nvar.h"
#include "data/pdata.h"
#include "data/vartab.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs cmd_reset as the last step and hands r through, so an exit can be a single return
// statement.
int done(int r) {
  cmd_reset();
  return r;
}

// Reads the input through a handle it borrows and does not close. Set size before calling left or
// skip, since both measure against it. Numbers are put together from the lowest byte up, so the
// result does not depend on the byte order of the machine.
struct SavIn {
  std::FILE* fp;
  std::int64_t size = 0;  // length of the file
  bool read_int(std::int32_t* x) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, fp) != 4) return false;
    *x = static_cast<std::int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    return true;
  }
  bool read_double(double* x) {
    unsigned char b[8];
    if (std::fread(b, 1, 8, fp) != 8) return false;
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; i--) u = u << 8 | b[i];
    std::memcpy(x, &u, 8);
    return true;
  }
  bool read_bytes(void* p, std::size_t n) { return n == 0 || std::fread(p, 1, n, fp) == n; }
  // Bytes between the current position and the end. A failed ftell counts as nothing left, so the
  // size checks built on this refuse the record.
  std::int64_t left() {
    long here = std::ftell(fp);
    return here < 0 ? 0 : size - here;
  }
  // The bound against left is needed because fseek can move past the end of a file without an
  // error; a truncated file would otherwise be noticed only by some later read.
  bool skip(std::int64_t n) { return n >= 0 && n <= left() && std::fseek(fp, static_cast<long>(n), SEEK_CUR) == 0; }
};

// One 8-byte unit of a case. A string wider than 8 bytes takes several in a row, all with the same
// var: a string of width 20 has three elements pointing at one SavVar.
struct Elem {
  int var = -1;    // index into the variables
  bool str = false;
};

// What is known of one variable: slot is its place in the vt_ tables, the rest is gathered while
// reading. lo and hi mean something only once seen is true. The first pass over the data settles
// integral, blank and sysmis, and the second pass relies on integral.
struct SavVar {
  int slot = -1;
  int width = 0;   // string length, 0 numeric
  int first = 0;   // first element
  double lo = 0, hi = 0;
  bool seen = false, integral = true;
  bool blank = false, sysmis = false;  // substitutes met
};

// The items of the data stream.
enum { IT_VALUE, IT_SYSMIS, IT_BLANK, IT_END, IT_ERROR };

// Decoder for the data part, giving one element per call. It carries position state (codes, next,
// ended), so each pass over the cases needs a new Stream and a file positioned at the first data
// byte. Starting next at 8 makes the first compressed call fetch a block of codes.
struct Stream {
  SavIn* in;
  bool compressed;
  unsigned char codes[8];
  int next = 8;
  bool ended = false;
  // One item: a number, or 8 string bytes into bytes.
  int item(bool str, double* x, unsigned char* bytes) {
    if (!compressed) {
      unsigned char b[8];
      std::size_t n = std::fread(b, 1, 8, in->fp);
      if (n == 0) return IT_END;
      // No bytes at all is a clean end of data, while 1 to 7 bytes mean that the file was cut
      // inside an element.
      if (n < 8) return IT_ERROR;
      if (str) {
        std::memcpy(bytes, b, 8);
        return IT_VALUE;
      }
      std::uint64_t u = 0;
      for (int i = 7; i >= 0; i--) u = u << 8 | b[i];
      std::memcpy(x, &u, 8);
      // System-missing is stored as the lowest double. At double precision the 100 is lost in
      // rounding, so the test matches -DBL_MAX and negative infinity, and ordinary large negative
      // values stay values.
      return *x <= -(DBL_MAX - 100) ? IT_SYSMIS : IT_VALUE;
    }
    for (;;) {
      if (ended) return IT_END;
      // Eight codes come first and the raw 8-byte items they call for follow directly, in code
      // order. The next block may therefore be fetched only when all eight codes are used up; by
      // then the file stands just behind the last raw item.
      if (next >= 8) {
        std::size_t n = std::fread(codes, 1, 8, in->fp);
        if (n == 0) {
          ended = true;
          return IT_END;
        }
        if (n < 8) return IT_ERROR;
        next = 0;
      }
      int c = codes[next++];
      switch (c) {
        // Code 0 is filler and yields no element; the continue belongs to the outer loop and goes
        // on to the next code, fetching a new block if needed.
        case 0: continue;
        // The flag keeps the end in force for later calls, so codes left in this block are not
        // decoded.
        case 252: ended = true; return IT_END;
        case 253:
          if (str) return in->read_bytes(bytes, 8) ? IT_VALUE : IT_ERROR;
          return in->read_double(x) ? IT_VALUE : IT_ERROR;
        // The same code serves both kinds: for a string it is eight spaces and counts as a value,
        // for a number it is a blank that the caller replaces by nv_mblnk.
        case 254:
          if (str) std::memset(bytes, ' ', 8);
          return str ? IT_VALUE : IT_BLANK;
        case 255: return IT_SYSMIS;
        default:
          if (str) return IT_ERROR;
          *x = c - 100.0;
          return IT_VALUE;
      }
    }
  }
};

void damaged(const char* what) { msg_print("Error: damaged file (%s).\n", what); }

}  // namespace

int rspss1() {
  // Taken before anything is defined, this is the slot where the new variables begin. The abort
  // path, the listing, the column allocation and the cleanup after a df run all start from it.
  int first = vt_freeslot();
  if (imp_start("rspss1", "SPSS sav", true) != 0) return done(-1);
  const bool dfmode = par.df != 0;
  auto fail = [&]() { return imp_abort(first); };
  if (par.arcd || par.par_text_len > 0) {
    msg_print("Error: rspss1 takes no vsel= or arcd.\n");
    return fail();
  }
  const int noc = par.noc_set ? par.noc : 0;
  if (noc > 0) msg_print("Maximum number of cases: %d\n", noc);
  SavIn in{par.rhs_fp};
  std::fseek(in.fp, 0, SEEK_END);
  in.size = std::ftell(in.fp);
  std::fseek(in.fp, 0, SEEK_SET);
  char id[65] = {};
  if (!in.read_bytes(id, 64)) return fail();
  msg_print("Identification: %s\n", id);
  if (std::strncmp(id, "$FL2", 4) != 0) {
    msg_print("Probably not an SPSS sav file.\n");
    return fail();
  }
  // Of these header fields nelem and compress steer the reading; ncases is only printed. The
  // number of cases used later comes from counting them in the first pass.
  std::int32_t layout, nelem, compress, weight, ncases;
  double bias;
  // Each buffer is one byte longer than its field and zero-filled, so the text read into it is
  // terminated for printing.
  char date[10] = {}, time[9] = {}, label[68] = {};
  if (!in.read_int(&layout) || !in.read_int(&nelem) || !in.read_int(&compress) || !in.read_int(&weight) ||
      !in.read_int(&ncases)) {
    msg_print("Error: can't read next integer.\n");
    return fail();
  }
  if (!in.read_double(&bias)) {
    msg_print("Error (or eof): can't read next double.\n");
    return fail();
  }
  if (!in.read_bytes(date, 9) || !in.read_bytes(time, 8) || !in.read_bytes(label, 67)) {
    msg_print("Error in reading the input file.\n");
    return fail();
  }
  msg_print("File layout code: %d\n", layout);
  msg_print("Number of OBS elements per observation: %d\n", nelem);
  msg_print("Compression switch: %d\n", compress);
  msg_print("Index of case-weight variable: %d\n", weight);
  msg_print("Number of cases: %d\n", ncases);
  msg_print("Compression bias: %lg\n\n", bias);
  msg_print("Creation date: %s\n", date);
  msg_print("Creation time: %s\n", time);
  msg_print("File label: %s\n\n", label);
  if (nelem < 1) {
    msg_print("Error: need at least one variable description.\n");
    return fail();
  }
  // A dictionary entry takes at least 32 bytes: six integers and an 8-byte name. Checking this
  // before the vector is sized keeps a damaged count from asking for a huge allocation, and the
  // 64-bit product cannot overflow.
  if (static_cast<std::int64_t>(nelem) * 32 > in.left()) {
    damaged("number of elements");
    return fail();
  }
  std::vector<Elem> elems(static_cast<std::size_t>(nelem));
  std::vector<SavVar> vars;
  int cont = 0, nstr = 0, maxstr = 0;  // continuation elements still due
  for (int e = 0; e < nelem; e++) {
    std::int32_t rt, type, haslab, nmiss, pf, wf;
    if (!in.read_int(&rt) || rt != 2) {
      msg_print("Error: can't read next dictionary entry.\n");
      return fail();
    }
    if (!in.read_int(&type) || !in.read_int(&haslab) || !in.read_int(&nmiss) || !in.read_int(&pf) ||
        !in.read_int(&wf)) {
      msg_print("Error: can't read next integer.\n");
      return fail();
    }
    char nm[9] = {};
    if (!in.read_bytes(nm, 8)) {
      msg_print("Error: can't read variable name.\n");
      return fail();
    }
    std::string lab;
    if (haslab) {
      std::int32_t len;
      if (!in.read_int(&len)) {
        msg_print("Error: can't read next integer.\n");
        return fail();
      }
      if (len < 0 || len > 255) {
        msg_print("Error: exceeded max var label length.\n");
        return fail();
      }
      char buf[260] = {};
      // Labels are padded in the file to a multiple of 4: a length of 10 occupies 12 bytes. The
      // longest accepted, 255, occupies 256 and fits buf. The padding must be consumed too, or the
      // next entry would be read from the wrong place.
      if (!in.read_bytes(buf, static_cast<std::size_t>((len + 3) / 4 * 4))) {
        msg_print("Error: can't read variable label.\n");
        return fail();
      }
      lab.assign(buf, static_cast<std::size_t>(len));
      if (lab.size() > 120) lab.resize(120);
      // Round brackets enclose the label in the definition string built below, so those inside the
      // text are turned into square ones.
      for (char& c : lab) {
        if (c == '(') c = '[';
        if (c == ')') c = ']';
      }
    }
    if (nmiss < -3 || nmiss > 3) {
      damaged("count of missing values");
      return fail();
    }
    // Missing-value entries are passed over, not kept. The sign of nmiss does not change the
    // amount of data: both 2 and -2 stand before 16 bytes.
    if (!in.skip(8 * static_cast<std::int64_t>(nmiss < 0 ? -nmiss : nmiss))) {
      msg_print("Error (or eof): can't read next double.\n");
      return fail();
    }
    // A continuation entry defines no variable; it ties its element to the string defined last. It
    // is accepted only while that string still has elements due.
    if (type == -1) {
      if (cont == 0) {
        damaged("string continuation");
        return fail();
      }
      cont--;
      elems[static_cast<std::size_t>(e)] = {static_cast<int>(vars.size()) - 1, true};
      continue;
    }
    if (cont > 0 || type < 0 || type > 32767) {
      damaged(cont > 0 ? "string continuation" : "variable type");
      return fail();
    }
    // Names keep letters, digits, _, @ and $; any other character
    // becomes _.
    std::string name(nm);
    std::size_t b = name.find(' ');
    if (b != std::string::npos) name.resize(b);
    for (char& c : name)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '@' ||
            c == '$'))
        c = '_';
    // The first letter is made upper case, the others stay as they are: "age.yr" becomes "Age_yr".
    // A name that is empty or starts with a character vt_namestart refuses gets a leading
    // underscore.
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
    if (name.empty() || !vt_namestart(static_cast<unsigned char>(name[0]))) name = "_" + name;
    // A numeric variable Age labelled Years gives "Age<4>[0.0](Years)=spss(0)". The 4 and 0.0 are
    // provisional for numbers; imp_numtype is called with the real range after the first pass.
    std::string def = name + "<4>[0.0]";
    if (!lab.empty()) def += "(" + lab + ")";
    def += "=spss(" + std::to_string(type) + ")";
    // The slot is asked for before vt_define runs, because it is kept as the place of the variable
    // being defined.
    int v = vt_freeslot();
    if (v < 0 || vt_define(def.c_str(), 0) != 0) {
      msg_print("Error: can't save variable definitions.\n");
      return fail();
    }
    SavVar sv;
    sv.slot = v;
    sv.width = type;
    sv.first = e;
    vars.push_back(sv);
    elems[static_cast<std::size_t>(e)] = {static_cast<int>(vars.size()) - 1, type > 0};
    if (type > 0) {
      nstr++;
      maxstr = std::max(maxstr, type);
      // Elements still to come after this one: a width of 20 gives 27 / 8 - 1 = 2, a width of 8
      // gives 0.
      cont = (type + 7) / 8 - 1;
    }
  }
  if (cont > 0) {
    damaged("string continuation");
    return fail();
  }
  msg_print("Number of variables: %d\n", static_cast<int>(vars.size()));
  msg_print("Number of string variables: %d\n\n", nstr);
  long datapos = 0;
  int vlines = 0;  // lines of the value-label listing
  for (;;) {
    // Remembers the position before the record type is read, so that datapos later points at the
    // 999 tag itself and the second pass can check it again.
    long here = std::ftell(in.fp);
    std::int32_t rt;
    if (!in.read_int(&rt)) {
      msg_print("Error: can't find data stream.\n");
      return fail();
    }
    if (rt == 3) {
      std::int32_t n;
      // A label entry takes at least 16 bytes, 8 for the value and 8 for the length byte with its
      // text, so a count that cannot fit in the rest of the file is refused before the loop.
      if (!in.read_int(&n) || n < 0 || static_cast<std::int64_t>(n) * 16 > in.left()) {
        damaged("value labels");
        return fail();
      }
      std::FILE* dv = par.dvar ? par.dvar_fp : nullptr;
      if (dv && vlines == 0) {
        std::fprintf(dv, "Value labels found in: %s\n\n", par.rhs_name);
        vlines = 2;
      }
      for (std::int32_t k = 0; k < n; k++) {
        double x;
        unsigned char len;
        char text[264] = {};
        // The length byte and the text together fill a multiple of 8. A length of 5 leaves 7 bytes
        // to read, a length of 8 leaves 15, and the longest, 255, leaves 255, which fits text.
        if (!in.read_double(&x) || !in.read_bytes(&len, 1) ||
            !in.read_bytes(text, static_cast<std::size_t>((len + 8) / 8 * 8 - 1))) {
          damaged("value labels");
          return fail();
        }
        if (dv) {
          // The value exactly: a whole number as such, any other in its
          // shortest exact form.
          char num[64];
          if (x == std::trunc(x) && std::fabs(x) < 1e15) {
            std::snprintf(num, sizeof num, "%.0f", x);
          } else {
            // Tries more digits until the text reads back as the same double: 0.1 is done at 6
            // digits. Seventeen significant digits are enough for any finite double, so the loop
            // needs no further fallback.
            for (int p = 6; p <= 17; p++) {
              std::snprintf(num, sizeof num, "%.*g", p, x);
              if (std::strtod(num, nullptr) == x) break;
            }
          }
          text[len] = '\0';
          std::fprintf(dv, "%12s  %s\n", num, text);
          vlines++;
        }
      }
      // A label set must be followed at once by the type 4 record that names its variables; any
      // other type here ends the import.
      std::int32_t rt4, m;
      if (!in.read_int(&rt4) || rt4 != 4) {
        msg_print("Error: in reading value label entries.\n");
        return fail();
      }
      if (!in.read_int(&m) || m < 0 || static_cast<std::int64_t>(m) * 4 > in.left()) {
        damaged("value label variables");
        return fail();
      }
      for (std::int32_t k = 0; k < m; k++) {
        std::int32_t el;
        // Element numbers count from 1 and cover string continuations too, so they are looked up
        // through elems and not used as variable indexes.
        if (!in.read_int(&el) || el < 1 || el > nelem) {
          damaged("value label variables");
          return fail();
        }
        if (par.dvar) std::fprintf(par.dvar_fp, "%s ", vt_name[vars[static_cast<std::size_t>(elems[static_cast<std::size_t>(el - 1)].var)].slot]);
      }
      if (par.dvar) {
        std::fprintf(par.dvar_fp, "\n");
        for (int k = 0; k < 70; k++) std::fputc('-', par.dvar_fp);
        std::fprintf(par.dvar_fp, "\n");
        vlines += 2;
      }
    } else if (rt == 6) {
      std::int32_t n;
      msg_print("Reading document records (will be ignored).\n");
      if (!in.read_int(&n) || n < 0 || !in.skip(80 * static_cast<std::int64_t>(n))) {
        damaged("document records");
        return fail();
      }
    } else if (rt == 7) {
      std::int32_t sub, size, count;
      // The contents of extension records are not interpreted. Size times count is formed in 64
      // bits, so two large values cannot wrap into a small skip.
      if (!in.read_int(&sub) || !in.read_int(&size) || !in.read_int(&count) || size < 0 || count < 0 ||
          !in.skip(static_cast<std::int64_t>(size) * count)) {
        damaged("extension record");
        return fail();
      }
    } else if (rt == 999) {
      std::int32_t filler;
      if (!in.read_int(&filler)) {
        msg_print("Error: can't read next integer.\n");
        return fail();
      }
      datapos = here;
      if (par.dvar) {
        msg_print("Value labels: ");
        if (vlines > 0) msg_print("%d records written to: %s\n", vlines, par.dvar_name);
        else msg_print("not present.\n");
      }
      break;
    } else {
      msg_print("Error: can't find data stream.\n");
      return fail();
    }
  }
  const double msys = par.msys;
  std::int64_t nblank = 0, nsys = 0;
  // Holds the widest string rounded up to whole elements, since the data always arrive 8 bytes at
  // a time: for a width of 10 the two elements fill 16 bytes.
  std::vector<char> sbuf(static_cast<std::size_t>((maxstr + 7) / 8 * 8) + 8);
  // One pass over the cases; the number read, or -1 after the message.
  std::string line;
  // Used twice with the file at the first data byte. With store false it only counts cases and
  // gathers range, wholeness and missing kinds in vars; with store true it delivers the values, to
  // the df file or to the matrix. A cap of 0 means no limit.
  auto pass = [&](bool store, int cap) -> int {
    Stream st{&in, compress != 0, {}, 8, false};
    int u = 0;
    nblank = nsys = 0;
    const bool write = store && dfmode;
    for (;;) {
      line.clear();
      if (cap > 0 && u >= cap) break;
      int sfill = 0;
      for (int e = 0; e < nelem; e++) {
        const Elem& el = elems[static_cast<std::size_t>(e)];
        SavVar& sv = vars[static_cast<std::size_t>(el.var)];
        double x = 0;
        unsigned char bytes[8];
        int r = st.item(el.str, &x, bytes);
        // Data may end only between cases. An end at the first element finishes the pass normally;
        // at a later element it is an incomplete case and an error.
        if (r == IT_END && e == 0) return u;
        if (r == IT_END || r == IT_ERROR) {
          if (r == IT_ERROR && compress) msg_print("Error in reading data stream.\n");
          else if (compress) msg_print("Error: data stream ends with incomplete record.\n");
          else msg_print("Error (or eof): can't read next double.\n");
          return -1;
        }
        if (el.str) {
          if (e == sv.first) sfill = 0;
          std::memcpy(sbuf.data() + sfill, bytes, 8);
          sfill += 8;
          // True for exactly one element of a string, the one that completes its width. For a
          // width of 10, sfill is 8 after the first element, which is too little, and 16 after the
          // second, while 16 - 8 is still below 10, so the string is delivered then.
          if (sfill >= sv.width && sfill - 8 < sv.width) {
            if (write) {
              line.append(sbuf.data(), static_cast<std::size_t>(sv.width));
              line.push_back(' ');
            } else if (store) {
              dm_setstr(sbuf.data(), sv.width, sv.slot, u, 0);
            }
          }
          continue;
        }
        if (r == IT_BLANK) {
          nblank++;
          sv.blank = true;
          x = nv_mblnk;
        } else if (r == IT_SYSMIS) {
          nsys++;
          sv.sysmis = true;
          x = msys;
        } else if (!store) {
          // The range is taken from real values only; the substitutes for blank and system-missing
          // are flagged above and merged in after the pass. Rounding comes after this, so lo and
          // hi hold the values as read.
          if (!sv.seen || x < sv.lo) sv.lo = x;
          if (!sv.seen || x > sv.hi) sv.hi = x;
          sv.seen = true;
          // Tiny deviations, as left by earlier arithmetic, still count as whole. One value
          // outside the tolerance settles the matter for the whole variable.
          if (std::fabs(x - std::nearbyint(x)) > 10000 * mach_eps) sv.integral = false;
        }
        // A whole-number variable takes the nearest integer: a value just
        // below one is not cut to the one beneath.
        if (sv.integral && r == IT_VALUE) x = std::nearbyint(x);
        if (write) {
          int w = vt_pwidth[sv.slot], d = vt_pdec[sv.slot];
          // A negative width or an e in the format selects exponent notation; the sign is only a
          // marker, so the field gets the absolute width.
          bool expo = w < 0 || std::strchr(vt_pfmt[sv.slot], 'e') != nullptr;
          if (!imp_field(line, x, std::abs(w), d, expo ? 1 : 0)) {
            msg_print("Error: value %.17g of %s in record %d does not fit its field.\n", x, vt_name[sv.slot], u + 1);
            return -1;
          }
        } else if (store) {
          dm_setval(x, sv.slot, u);
        }
      }
      if (write) {
        line += "\r\n";
        if (std::fwrite(line.data(), 1, line.size(), par.df_fp) != line.size()) {
          msg_print("Error: can't write to: %s\n", par.df_name);
          return -1;
        }
      }
      u++;
      prog_records(u, 0, 0);
    }
    return u;
  };
  msg_print("Reading data to check variables.\n");
  if (silent < 2) std::fprintf(stderr, "Reading: %s\n", par.rhs_name);
  // This pass starts without a seek, because the 999 record and its filler have just been read and
  // the file stands at the first case.
  int nrec = pass(false, noc);
  if (nrec < 0) return fail();
  prog_records(nrec, 1, 0);
  msg_print("Read %d records.\n", nrec);
  if (nrec == 0) {
    msg_print("Error.\n");
    return fail();
  }
  msg_print("Number of blank-type missing values: %lld\n", static_cast<long long>(nblank));
  msg_print("Number of system-type missing values: %lld\n\n", static_cast<long long>(nsys));
  for (const SavVar& sv : vars) {
    if (sv.width > 0) {
      vt_pwidth[sv.slot] = vt_pdec[sv.slot] = 0;
      continue;
    }
    // The substitutes of blank and system-missing values are values of the
    // column: they count for its storage type and field width.
    double lo = sv.seen ? sv.lo : msys, hi = sv.seen ? sv.hi : msys;
    if (sv.sysmis) {
      lo = std::min(lo, msys);
      hi = std::max(hi, msys);
    }
    if (sv.blank) {
      lo = std::min(lo, nv_mblnk);
      hi = std::max(hi, nv_mblnk);
    }
    imp_numtype(sv.slot, sv.integral, lo, hi);
  }
  vt_list(first);
  std::int32_t again = 0, filler;
  auto to_data = [&]() {
    // Reading the tag and its filler again both checks the position and moves the file to the
    // first case.
    if (std::fseek(in.fp, datapos, SEEK_SET) != 0 || !in.read_int(&again) || again != 999 || !in.read_int(&filler)) {
      msg_print("Error: can't seek to data stream.\n");
      return false;
    }
    return true;
  };
  if (dfmode) {
    msg_print("Data will be directly written to output file: %s\n", par.df_name);
    if (!to_data()) return fail();
    int written = pass(true, noc > 0 ? noc : 0);
    if (written < 0) return fail();
    prog_records(written, 1, 0);
    msg_print("Read %d records.\n", written);
    msg_print("%d records written to: %s\n", written, par.df_name);
    // In df mode the variables served only to format the output, so they are removed again and no
    // matrix is left behind.
    vt_deletefrom(first);
    dm_noc = dm_ncases = dm_nrows = 0;
    return done(0);
  }
  msg_print("Reading data again to create internal data matrix.\n");
  msg_print("Maximum number of cases: %d\n", nrec);
  if (!to_data()) return fail();
  // The row count is set before the columns are allocated, and the storing pass below is capped at
  // the same nrec, so no case is stored beyond it.
  dm_nrows = nrec;
  const std::int64_t mem0 = mem_current;
  if (vt_colalloc(first, 1) != 0) {
    msg_print("Error: insufficient memory for data matrix (%d cases).\n", nrec);
    return fail();
  }
  msg_print("Allocated %lld bytes for data matrix.\n\n", static_cast<long long>(mem_current - mem0));
  int kept = pass(true, nrec);
  if (kept < 0) return fail();
  prog_records(kept, 1, 0);
  msg_print("Read %d records.\n", kept);
  dm_noc = dm_ncases = kept;
  dm_exists = 1;
  cwt_reset();
  cwt_sum = dm_ncases;
  msg_print("Created a data matrix with %d variables and %d cases.\n", static_cast<int>(vars.size()), kept);
  return done(0);
}

int wspss1() {
  // Despite its name this is the exit for success as well: both ends call sort_data with empty
  // arguments before done.
  auto fail = [](int r) {
    sort_data(0, static_cast<const int*>(nullptr), 0, 0, 0);
    return done(r);
  };
  std::vector<int> list;
  if (exp_start("wspss1", RHS_RAWOUT, "SPSS sav", list) != 0) return fail(-1);
  std::vector<unsigned char> out;
  // Emits the low byte first. The cast to unsigned makes the shifts well defined for negative
  // numbers, so -1 comes out as four bytes of 255.
  auto i32 = [&](std::int32_t x) {
    for (int k = 0; k < 4; k++) out.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(x) >> (8 * k)));
  };
  auto f64 = [&](double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, 8);
    for (int k = 0; k < 8; k++) out.push_back(static_cast<unsigned char>(u >> (8 * k)));
  };
  // Writes exactly n bytes, cutting longer text and filling shorter text with spaces. The fixed
  // field lengths of the header and dictionary depend on this.
  auto text = [&](const char* s, std::size_t n) {
    std::size_t k = std::min(std::strlen(s), n);
    out.insert(out.end(), s, s + k);
    out.insert(out.end(), n - k, ' ');
  };
  int nelem = 0;
  // Counts elements, not variables: a number is one, a string of length 20 is three. The
  // dictionary loop below must write the same number of entries, as readers rely on this count.
  for (int v : list) nelem += vt_stype[v] < 0 ? (-vt_stype[v] + 7) / 8 : 1;
  text("$FL2@(#)SPSS DATA FILE. SAV FILE CREATED BY NUQ.", 64);
  i32(2);
  i32(nelem);
  i32(1);
  i32(0);
  i32(dm_noc);
  f64(100.0);
  // A fixed creation stamp in the format's own layout (readers check it),
  // then the file label and 3 bytes of padding.
  text("01 Jan 00", 9);
  text("00:00:00", 8);
  text("", 67);
  std::vector<std::string> names = exp_names(list, false);
  for (std::size_t k = 0; k < list.size(); k++) {
    int v = list[k];
    int len = vt_stype[v] < 0 ? -vt_stype[v] : 0;
    int n = len > 0 ? (len + 7) / 8 : 1;
    const char* lab = vt_label[v];
    for (int e = 0; e < n; e++) {
      i32(2);
      // The first entry of a string carries its length, the following ones -1, which is how rspss1
      // recognises continuations.
      i32(len > 0 ? (e == 0 ? len : -1) : 0);
      i32(lab ? 1 : 0);
      i32(0);
      std::int32_t fmt = len > 0 ? (e == 0 ? (1 << 16 | (len & 0xFF) << 8) : ((len & 0xFF) << 8)) : (5 << 16 | 10 << 8 | 4);
      i32(fmt);
      i32(fmt);
      text(names[k].c_str(), 8);
      if (lab) {
        int ll = static_cast<int>(std::min<std::size_t>(std::strlen(lab), 255));
        i32(ll);
        // The length written is the real one, at most 255, while the text is filled with spaces to
        // a multiple of 4: a label of 10 characters takes 12 bytes.
        text(lab, static_cast<std::size_t>((ll + 3) / 4 * 4));
      }
    }
  }
  i32(999);
  i32(0);
  std::FILE* fp = par.rhs_fp;
  bool ok = std::fwrite(out.data(), 1, out.size(), fp) == out.size();
  if (silent < 2) std::fprintf(stderr, "Writing: %s\n", par.rhs_name);
  // Compressed cases: blocks of 8 codes, each followed by its items.
  unsigned char codes[8];
  int nc = 0;
  std::vector<unsigned char> items;
  // Writes one block, the eight codes and then their raw items, which is the order Stream::item
  // expects. Once a write has failed, ok stays false and nothing more is written.
  auto flush = [&]() {
    ok = ok && std::fwrite(codes, 1, 8, fp) == 8;
    ok = ok && (items.empty() || std::fwrite(items.data(), 1, items.size(), fp) == items.size());
    items.clear();
    nc = 0;
  };
  auto code = [&](int c, const unsigned char* item) {
    codes[nc++] = static_cast<unsigned char>(c);
    // The item has to be queued before the count is tested, because the eighth code triggers the
    // flush and its item belongs to that same block.
    if (item) items.insert(items.end(), item, item + 8);
    if (nc == 8) flush();
  };
  std::vector<char> sbuf(static_cast<std::size_t>(vt_strbuflen) + 16);
  for (int cs = 0; cs < dm_noc && ok; cs++) {
    // With groups in use the cases are written in sorted order through dm_sortperm, otherwise in
    // matrix order.
    int c = par.grp_n > 0 && dm_sortperm ? dm_sortperm[cs] : cs;
    for (int v : list) {
      if (vt_stype[v] < 0) {
        int len = -vt_stype[v];
        dm_getstr(sbuf.data(), v, c);
        std::size_t have = std::strlen(sbuf.data());
        int n = (len + 7) / 8;
        // Fills up to whole elements with spaces, overwriting the terminating zero: "abc" in a
        // string of length 10 becomes 16 bytes, written as two items.
        for (std::size_t i = have; i < static_cast<std::size_t>(n) * 8; i++) sbuf[i] = ' ';
        for (int e = 0; e < n; e++) code(253, reinterpret_cast<unsigned char*>(sbuf.data()) + 8 * e);
        continue;
      }
      double x = dm_getval(v, c);
      // Small whole numbers fit in the code itself: 5 becomes 105, -99 becomes 1 and 151 becomes
      // 251. These limits keep clear of 0 and of 252 to 255, which have meanings of their own.
      // Everything else, fractions included, goes out as a raw double behind code 253.
      if (x == std::trunc(x) && x >= -99 && x <= 151) {
        code(static_cast<int>(x) + 100, nullptr);
      } else {
        unsigned char b[8];
        std::uint64_t u;
        std::memcpy(&u, &x, 8);
        for (int k = 0; k < 8; k++) b[k] = static_cast<unsigned char>(u >> (8 * k));
        code(253, b);
      }
    }
    prog_records(cs + 1, 0, 1);
  }
  prog_records(dm_noc, 1, 1);
  // A partly filled block is completed with the end code, since codes are read eight at a time. If
  // the last block was exactly full there is nothing to add, and the end of the file ends the
  // data.
  if (nc > 0) {
    while (nc < 8) codes[nc++] = 252;
    flush();
  }
  // Buffered output may fail only when it is flushed, so success is reported after fflush and not
  // after the last fwrite.
  if (!ok || std::fflush(fp) != 0 || std::ferror(fp)) {
    msg_print("Error: can't write to: %s\n", par.rhs_name);
    return fail(-1);
  }
  msg_print("%d records with %d variables written to: %s\n", dm_noc, static_cast<int>(list.size()), par.rhs_name);
  return fail(0);
}
