// System file: wsys and rsys.
#include "data/sysfile.h"
#include "core/infile.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/vartab.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>

namespace {

// Saves the data matrix to one file and loads such a file into an empty table. wsys walks the
// vt_next list three times, for names, types and columns, and skips episode variables on each
// walk. rsys reads the sections in the same order, so list position is what ties a name line to
// its type line and its column. It first makes slots through vt_define, then overwrites their
// texts, types and formats, and allocates columns once the remaining file size has been checked.
// Refusals during reading go through one lambda that clears the table again.
constexpr double sys_version = 6.3;
constexpr const char* sys_default = "nuq.sys";
constexpr int sys_linemax = 20000;

// The file name in use points into cmdbuf, so the handlers print their last message before they
// return through here.
int done(int r) {
  cmd_reset();
  return r;
}

// The file name of "wsys" / "wsys=file" (the same for rsys); nullptr after
// "Syntax error.".
const char* sys_name() {
  // Index 4 is the place behind the four-letter command word. "wsys=a.sys" has '=' there and its
  // name starts at index 5, while "wsys=" is refused because index 5 already holds the terminator.
  if (cmdbuf[4] == '\0') return sys_default;
  if (cmdbuf[4] != '=' || cmdbuf[5] == '\0') {
    msg_print("Syntax error.\n");
    return nullptr;
  }
  return cmdbuf + 5;
}

// A file closed when it goes out of scope (errors of a deliberate close are
// checked by the caller).
struct File {
  std::FILE* fp = nullptr;
  ~File() {
    if (fp) std::fclose(fp);
  }
  // Needs an open file. Setting fp to null keeps the destructor from closing the same stream a
  // second time.
  int close() {
    int r = std::fclose(fp);
    fp = nullptr;
    return r;
  }
};

// Reads one line (without its line feed) into buf (sys_linemax + 1
// characters); false at the end of the file, for a line that does not end
// with a line feed, or for a line that is too long.
bool read_line(std::FILE* fp, char* buf) {
  int n = 0;
  for (;;) {
    int c = std::fgetc(fp);
    if (c == EOF) return false;
    if (c == '\n') break;
    // The test comes after the line feed test, so a line of exactly sys_linemax characters still
    // passes and its terminator takes the extra byte of the buffer.
    if (n >= sys_linemax) return false;
    buf[n++] = static_cast<char>(c);
  }
  buf[n] = '\0';
  return true;
}

// A decimal integer at *p that fits an int; *p moves behind it.
bool read_int(const char** p, int* out) {
  const char* s = *p;
  bool neg = false;
  if (*s == '-') {
    neg = true;
    s++;
  }
  if (*s < '0' || *s > '9') return false;
  long long v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s - '0');
    // The bound lets one more than INT_MAX through so that "-2147483648" can be negated into
    // range. The same digits without a sign are refused by the range test below. On failure
    // neither *p nor *out has changed.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
    s++;
  }
  if (neg) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  *out = static_cast<int>(v);
  *p = s;
  return true;
}

// Reads n blank-separated integers that make up the whole line.
bool read_ints(const char* line, int n, int* out) {
  // With n = 2, "120 8" is accepted. "120  8" fails because read_int meets the second blank, and
  // "120 8 " fails at the final test for the end of the line.
  const char* p = line;
  for (int i = 0; i < n; i++) {
    if (i > 0) {
      if (*p != ' ') return false;
      p++;
    }
    if (!read_int(&p, &out[i])) return false;
  }
  return *p == '\0';
}

// Negative values are string widths. INT_MIN passes here and is refused separately in rsys, which
// negates the width.
bool stype_ok(int t) { return t < 0 || t == 0 || t == 1 || t == 2 || t == 4 || t == 5 || t == 8; }

}  // namespace

// ---------------------------------------------------------------- wsys

int wsys() {
  if (cmd_echo(0) != 0) return done(-1);
  if (!dm_exists) {
    msg_print("No data matrix (command ignored).\n");
    return done(0);
  }
  const char* name = sys_name();
  if (!name) return done(-1);
  // The count goes into the second line, ahead of the variables, so it must leave out the same
  // ones as the loops below: rsys reads exactly this many name lines and type lines.
  int nv = 0;
  for (int v = vt_head; v >= 0; v = vt_next[v])
    if (vt_kind[v] != VK_EPISODE) nv++;
  if (nv == 0) {
    msg_print("No variables (command ignored).\n");
    return done(0);
  }
  File f;
  // Binary mode keeps line feeds and column bytes untranslated. An existing file of this name is
  // emptied at once, before anything is written.
  f.fp = std::fopen(name, "w+b");
  if (!f.fp) {
    msg_print("Can't create: %s\n", name);
    return done(-1);
  }
  msg_print("Writing system file: %s\n", name);
  // Once a write fails, ok stays false: the loops test it before each round and the single writes
  // are guarded by it, so control falls through to the common close and error message.
  bool ok = std::fprintf(f.fp, "NUQ System File (%3.1lf). %s\n", sys_version, date_text()) > 0;
  ok = ok && std::fprintf(f.fp, "%d %d\n", dm_ncases, nv) > 0;
  for (int v = vt_head; ok && v >= 0; v = vt_next[v]) {
    if (vt_kind[v] == VK_EPISODE) continue;
    // The blank behind each field is the separator that rsys splits on, as in "AGE c3 Age ".
    ok = std::fprintf(f.fp, "%s %s ", vt_name[v], vt_def[v] ? vt_def[v] : "") > 0;
    if (ok && vt_label[v]) ok = std::fprintf(f.fp, "%s ", vt_label[v]) > 0;
    ok = ok && std::fputc('\n', f.fp) != EOF;
  }
  for (int v = vt_head; ok && v >= 0; v = vt_next[v]) {
    if (vt_kind[v] == VK_EPISODE) continue;
    // The exponent form is kept by a negative width.
    int w = vt_pwidth[v];
    if (w > 0 && std::strchr(vt_pfmt[v], 'e')) w = -w;
    ok = std::fprintf(f.fp, "%d %d %d %d\n", vt_kind[v], vt_stype[v], w, vt_pdec[v]) > 0;
  }
  for (int v = vt_head; ok && v >= 0; v = vt_next[v]) {
    if (vt_kind[v] == VK_EPISODE) continue;
    std::int64_t bytes = vt_colbytes(v, dm_ncases);
    if (bytes < 0 || !vt_col[v]) {
      ok = false;
      break;
    }
    ok = bytes == 0 ||
         std::fwrite(vt_col[v], 1, static_cast<std::size_t>(bytes), f.fp) == static_cast<std::size_t>(bytes);
  }
  // Buffered output may fail only when it is flushed or closed, so success is reported after both
  // have been checked. The close happens even when an earlier write has failed.
  if (ok) ok = std::fflush(f.fp) == 0;
  int cr = f.close();
  if (!ok || cr != 0) {
    msg_print("Error in writing system file %s\n", name);
    return done(-1);
  }
  msg_print("Data matrix (%d cases, %d variables) written to: %s\n", dm_ncases, nv, name);
  return done(0);
}

// ---------------------------------------------------------------- rsys

int rsys() {
  if (cmd_echo(0) != 0) return done(-1);
  // Variables without a matrix are refused too. The table is therefore empty from here on, and the
  // clearing in fail can remove only what this command has defined.
  if (dm_exists || vt_nvar > 0) {
    msg_print("Error: a data matrix already exists (command ignored).\n");
    return done(0);
  }
  const char* name = sys_name();
  if (!name) return done(-1);
  File f;
  f.fp = file_openin(name, "rb");
  if (!f.fp) {
    msg_print("Can't open: %s\n", name);
    return done(-1);
  }
  msg_print("Reading system file: %s\n", name);
  vt_labelw = 0;
  // The size matches what read_line may fill. line is a plain pointer into wk_c1, so that buffer
  // must stay in place until the last text line has been read.
  if (wk_c1_alloc(sys_linemax + 1) != 0) return done(-1);
  char* line = wk_c1.data();
  int err = 0;                // error number 1 ... 10
  int res = -1;               // result of a refused file
  std::int64_t errbytes = 0;  // column size and slot of error 10
  int errslot = -1;
  int ncases = 0, nvars = 0;

  // Callers set err just before the call, which works because the lambda captures by reference.
  // With err still 0 no number is printed, since the caller has already given its own message. The
  // file is closed by the destructor of f.
  auto fail = [&]() {
    if (err > 0) msg_print("Error (%d) in reading system file.\n", err);
    if (err == 10)
      msg_print("R=%d NOC=%d L=%lld J=%d\n", 0, ncases, static_cast<long long>(errbytes), errslot);
    vt_clearall();
    dm_noc = dm_ncases = dm_nrows = 0;
    dm_exists = 0;
    return done(res);
  };

  // Header and counts.
  if (!read_line(f.fp, line)) {
    err = 1;
    return fail();
  }
  // Only the first 15 characters are compared, so the version and date behind them may differ.
  if (std::strncmp(line, "NUQ System File", 15) != 0) {
    msg_print("Probably not a NUQ system file.\n");
    return fail();
  }
  msg_print("Identification: %s\n", line);
  if (!read_line(f.fp, line)) {
    err = 2;
    return fail();
  }
  int cnt[2];
  if (!read_ints(line, 2, cnt) || cnt[0] <= 0 || cnt[1] <= 0) {
    err = 3;
    return fail();
  }
  ncases = cnt[0];
  nvars = cnt[1];
  if (nvars > maxnv) {
    msg_print("Error: system file contains %d variables.\n", nvars);
    msg_print("More than the current maximum: %d.\n", maxnv);
    return fail();
  }
  dm_noc = dm_ncases = dm_nrows = ncases;

  // Name lines: name, definition, optional label, each ended by a blank.
  std::string def;
  for (int i = 0; i < nvars; i++) {
    if (!read_line(f.fp, line)) {
      err = 4;
      return fail();
    }
    const char* p = line;
    const char* b = std::strchr(p, ' ');
    int nlen = b ? static_cast<int>(b - p) : 0;
    // vt_namelen must cover exactly the text up to the blank, so a character that no name may hold
    // refuses the file. A name that is already in the table is refused as well.
    if (!b || nlen < 1 || nlen > VT_NAMEMAX || vt_namelen(p) != nlen || b[1] == '\0' ||
        vt_lookup(p, nlen) >= 0) {
      err = 5;
      return fail();
    }
    std::string vname(p, static_cast<std::size_t>(nlen));
    p = b + 1;
    b = std::strchr(p, ' ');
    if (!b || b == p) {
      err = 6;
      return fail();
    }
    def.assign(p, b);
    p = b + 1;
    std::string label;
    if (*p != '\0') {
      b = std::strchr(p, ' ');
      label.assign(p, b ? b : p + std::strlen(p));
      if (label.size() > static_cast<std::size_t>(VT_LABELMAX)) {
        err = 6;
        return fail();
      }
    }
    // The slot is made with a placeholder definition that compiles to a
    // single inert item; the stored text is then the file's.
    std::string text = vname + "=spss";
    // vt_freeslot only looks for a slot and does not reserve it. vt_define repeats the same search
    // with nothing defined in between, so v is the slot it fills.
    int v = vt_freeslot();
    if (v < 0 || vt_define(text.c_str(), 0) != 0) {
      err_report(ERR_NOMEM, 1);
      return fail();
    }
    char* d = static_cast<char*>(std::malloc(def.size() + 1));
    char* l = label.empty() ? nullptr : static_cast<char*>(std::malloc(label.size() + 1));
    // Both copies must exist before either is stored. The table then owns them and releases them
    // with std::free, hence malloc.
    if (!d || (!label.empty() && !l)) {
      std::free(d);
      std::free(l);
      err_report(ERR_NOMEM, 1);
      return fail();
    }
    std::memcpy(d, def.c_str(), def.size() + 1);
    std::free(vt_def[v]);
    vt_def[v] = d;
    if (l) {
      std::memcpy(l, label.c_str(), label.size() + 1);
      std::free(vt_label[v]);
      vt_label[v] = l;
      if (static_cast<int>(label.size()) > vt_labelw) vt_labelw = static_cast<int>(label.size());
    }
  }

  // Type lines: kind, storage type, width, decimals.
  int v = vt_head;
  int strw = 0;
  for (int i = 0; i < nvars; i++, v = vt_next[v]) {
    if (!read_line(f.fp, line)) {
      err = 7;
      return fail();
    }
    int t[4];
    if (!read_ints(line, 4, t)) {
      err = 8;
      return fail();
    }
    const int kind = t[0], st = t[1];
    bool ok = stype_ok(st) && (kind == VK_STRING ? st < 0
                                                 : kind >= VK_CONST && kind <= VK_BLOCK && st >= 0);
    if (!ok || st == INT_MIN || !pf_widthok(t[2])) {
      err = 9;
      return fail();
    }
    vt_kind[v] = static_cast<std::int8_t>(kind);
    vt_stype[v] = st;
    vt_isarc[v] = 0;
    int w = t[2], dec = t[3];
    std::string fmt;
    // pf_build receives the width and decimals by address, so the table takes them after the call.
    pf_build(&w, &dec, fmt, 0, ' ', 0);
    vt_pwidth[v] = w;
    vt_pdec[v] = dec;
    std::snprintf(vt_pfmt[v], VT_PFMTSIZE, "%s", fmt.c_str());
    if (st < 0 && -st > strw) strw = -st;
  }
  msg_print("\n");
  vt_list(-1);
  msg_print("\n");

  // The columns must fill the rest of the file exactly.
  std::int64_t need = 0;
  // Measures what is left and returns to the same place: at byte 900 of a 1700-byte file, left is
  // 800. If the file can't be measured, left stays -1, the size checks are skipped and a short
  // file shows up in fread instead.
  off_t here = ftello(f.fp);
  off_t left = -1;
  if (here >= 0 && fseeko(f.fp, 0, SEEK_END) == 0) {
    off_t end = ftello(f.fp);
    if (end >= here) left = end - here;
    if (fseeko(f.fp, here, SEEK_SET) != 0) left = -1;
  }
  for (int u = vt_head; u >= 0; u = vt_next[u]) {
    std::int64_t bytes = vt_colbytes(u, ncases);
    if (bytes < 0) {
      err = 3;
      return fail();
    }
    need += bytes;
    // With 800 bytes left and two columns of 480, the second raises need to 960 and is reported as
    // error 10 with its size and slot. Surplus bytes give error 3 after the loop.
    if (left >= 0 && need > left) {
      err = 10;
      errbytes = bytes;
      errslot = u;
      return fail();
    }
  }
  if (left >= 0 && need != left) {
    err = 3;
    return fail();
  }
  // vt_strbufalloc reports its own failure, so err stays 0.
  if (strw > vt_strbuflen && vt_strbufalloc(strw) != 0) return fail();
  if (vt_colalloc(vt_head, 1) != 0) {
    err_report(ERR_NOMEM, 1);
    return fail();
  }
  for (int u = vt_head; u >= 0; u = vt_next[u]) {
    std::int64_t bytes = vt_colbytes(u, ncases);
    if (bytes > 0 &&
        std::fread(vt_col[u], 1, static_cast<std::size_t>(bytes), f.fp) != static_cast<std::size_t>(bytes)) {
      err = 10;
      errbytes = bytes;
      errslot = u;
      return fail();
    }
  }
  // Set only after the last column has been read, so a refused file does not leave a matrix marked
  // as existing.
  dm_exists = 1;
  cwt_reset();
  cwt_sum = dm_ncases;
  msg_print("Created a data matrix with %d variables and %d cases.\n", nvars, ncases);
  return done(0);
}
