// Data archives: the archive description file (arcd=), the member table,
// the record reader over a member's decoded bytes, and the archive
// variables of nvar(: their lookup in the variable description member and
// the conversion of their fields record by record.
#include "data/exchange/archive.h"
#include "core/cmd.h"
#include "core/infile.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/scan.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "data/nvread.h"
#include "data/vartab.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

int arc_on = 0;
int arc_fileopen = 0;
int arc_nmem = 0;
char arc_descname[121] = {};
char arc_zooname[121] = {};
std::FILE* arc_fp = nullptr;
int arc_namemax = 0;
// Two readers size their work by this length: zoo_bufs gives arc_recbuf arc_recmax + 4 bytes, and
// arc_findvars refuses a field that ends beyond it. It must therefore be final before the buffers
// are allocated; read_description settles it while arcd still has the archive off.
int arc_recmax = 20000;
int arc_vdfmember = -1;
char* arc_recbuf = nullptr;

// The am_ columns are bare views of the vectors further down. arc_tables sets and clears them all
// together, so a pointer saved across a call of it no longer leads to valid memory.
char (*am_name)[120] = nullptr;
std::int16_t* am_fileid = nullptr;
std::int16_t* am_type = nullptr;
std::int16_t* am_reclen = nullptr;
std::int32_t* am_nrec = nullptr;
std::int16_t* am_nvar = nullptr;
std::uint32_t* am_offset = nullptr;
std::uint8_t* am_method = nullptr;
std::uint32_t* am_size = nullptr;
std::uint16_t* am_crc = nullptr;

int av_count = 0;
int av_member = -1;
std::int16_t* av_var = nullptr;
std::int16_t* av_offset = nullptr;
std::int16_t* av_len = nullptr;
std::int16_t* av_width = nullptr;
std::int16_t* av_dec = nullptr;
std::int32_t* av_nblank = nullptr;
std::int32_t* av_nstar = nullptr;
std::int32_t* av_npoint = nullptr;
std::int32_t* av_ngen = nullptr;

namespace {

constexpr int ARC_LINEBUF = 20000;
// Upper bound of everything kept in the 16-bit columns. The range tests against it come before the
// narrowing casts; without them 40000 would be stored as a negative number.
constexpr long ARC_MAX16 = 32767;

BookedVec<char> name_v;
BookedVec<std::int16_t> fileid_v, type_v, reclen_v, nvar_v;
BookedVec<std::int32_t> nrec_v;
BookedVec<std::uint32_t> offset_v, size_v;
BookedVec<std::uint8_t> method_v;
BookedVec<std::uint16_t> crc_v;

BookedVec<std::int16_t> avvar_v, avoff_v, avlen_v, avwid_v, avdec_v;
BookedVec<std::int32_t> avblank_v, avstar_v, avpoint_v, avgen_v;

// arc_strfield reads the text fields through this pair, so it has to run before the next
// arc_fields. The pointer may lead straight into the decoder's block rather than to a copy.
int arc_curlen = 0;               // length of the current record of arc_fields
const char* arc_currec = nullptr;  // and where it stands

// Removes trailing CR and LF.
void cut_end(char* s) {
  std::size_t n = std::strlen(s);
  while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r')) s[--n] = '\0';
}

// Reads a whole number field at *p (after blanks): false when there is
// none or it does not fit 32 bits.
bool read_long(const char** p, long* out) {
  const char* s = *p;
  while (*s == ' ' || *s == '\t') s++;
  if (!*s) return false;
  // strtol reports overflow only through errno and does not clear it, hence the reset. The
  // explicit 32-bit test is needed as well because long may be 64 bits wide.
  errno = 0;
  char* e = nullptr;
  long v = std::strtol(s, &e, 10);
  if (e == s || errno != 0 || v > INT32_MAX || v < INT32_MIN) return false;
  // The number must end at a blank or at the end of the text, so "12x" and "8.2" are refused. *p
  // moves only on success, which lets a caller go back to the text it had.
  if (*e && *e != ' ' && *e != '\t') return false;
  *out = v;
  *p = e;
  return true;
}

// The next word at *p (after blanks) into buf; its length (0 none).
int read_word(const char** p, char* buf, int cap) {
  const char* s = *p;
  while (*s == ' ' || *s == '\t') s++;
  int n = 0;
  while (s[n] && s[n] != ' ' && s[n] != '\t' && s[n] != '\r' && s[n] != '\n') n++;
  // A word needs room for its NUL: with cap 120 up to 119 characters fit. A longer one gives -1,
  // and *p still moves behind it.
  if (n == 0 || n >= cap) {
    *p = s + n;
    return n == 0 ? 0 : -1;
  }
  std::memcpy(buf, s, static_cast<std::size_t>(n));
  buf[n] = '\0';
  *p = s + n;
  return n;
}

// One member line into row r; false when it breaks a rule.
bool parse_member(const char* line, int r) {
  // The fields are file ID, name, type, record length, records and variables, as in "3 survey.dat
  // 1 80 500 12". Text behind the sixth field is ignored. A record length of 0 declares records
  // that end with a line end, which arc_getrec reads in another way.
  const char* p = line;
  long id, type, reclen, nrec, nvar;
  if (!read_long(&p, &id) || id < 0 || id > ARC_MAX16) return false;
  // The name goes straight into the table, so row r must be allocated already. After a refusal the
  // row stays half filled; arcd then frees the whole table.
  int n = read_word(&p, am_name[r], 120);
  if (n <= 0) return false;
  if (!read_long(&p, &type) || (type != 1 && type != 2)) return false;
  if (!read_long(&p, &reclen) || reclen < 0 || reclen > ARC_MAX16) return false;
  if (!read_long(&p, &nrec) || nrec < 1) return false;
  if (!read_long(&p, &nvar) || nvar < 0 || nvar > ARC_MAX16) return false;
  am_fileid[r] = static_cast<std::int16_t>(id);
  am_type[r] = static_cast<std::int16_t>(type);
  am_reclen[r] = static_cast<std::int16_t>(reclen);
  am_nrec[r] = static_cast<std::int32_t>(nrec);
  am_nvar[r] = static_cast<std::int16_t>(nvar);
  // Both maxima grow only from accepted lines. The name length sets the column widths of the
  // printed tables, the record length the size of the record buffer.
  if (n > arc_namemax) arc_namemax = n;
  if (reclen > arc_recmax) arc_recmax = static_cast<int>(reclen);
  return true;
}

// The next line of the description file whole in s: 1, 0 at the end of
// the file, -1 after the message of a read error or of a line that is too
// long (lineno its number).
int desc_line(std::FILE* fp, std::string& s, std::int64_t lineno) {
  int r = file_getline(fp, s);
  if (r == -1) msg_print("Error: read error in file %s.\n", arc_descname);
  if (r == -2) file_toolong(lineno, arc_descname);
  return r < 0 ? -1 : r;
}

// Reads the description file: 0, -1 (a message printed), or -2 with *line
// the record that broke a rule (0 when the message is printed already).
int read_description(std::FILE* fp, int* line) {
  // The file is read twice: the first pass counts the lines with content to size the tables, the
  // second fills them.
  int count = 0, rd;
  std::string text;
  file_skipbom(fp);
  for (std::int64_t n = 1; (rd = desc_line(fp, text, n)) == 1; n++) {
    char* buf = text.data();
    cut_end(buf);
    if (line_content(buf)) count++;
  }
  if (rd < 0) return -1;
  // The first line with content names the archive itself and is no member: four such lines give
  // three members.
  arc_nmem = count - 1;
  if (arc_nmem < 1) {
    msg_print("Error: no definition of files in: %s\n", arc_descname);
    arc_nmem = 0;
    return -1;
  }
  if (arc_tables(1) != 0) {
    msg_print("Insufficient memory for archive data structures.\n");
    arc_nmem = 0;
    return -1;
  }
  // Back at the start the byte order mark is in the way again and has to be skipped a second time,
  // or it would become part of the archive name.
  std::rewind(fp);
  file_skipbom(fp);
  // Starting again from the floor keeps a long record length of an earlier archive from being
  // carried over to this one.
  arc_recmax = ARC_LINEBUF;
  arc_namemax = 0;
  // Row -1 stands for the archive name; from then on row is the index in the member table. ln
  // counts every line, blank ones too, so that an error message gives the line as an editor shows
  // it.
  int row = -1, ln = 0;
  while ((rd = desc_line(fp, text, ln + 1)) == 1) {
    char* buf = text.data();
    ln++;
    cut_end(buf);
    const char* c = line_content(buf);
    if (!c) continue;
    // The test of row against arc_nmem in the second branch keeps parse_member inside the tables,
    // even if this pass meets more lines than the first one counted.
    if (row < 0) {
      const char* p = buf;
      if (read_word(&p, arc_zooname, 120) <= 0) {
        *line = ln;
        return -2;
      }
    } else if (row >= arc_nmem || !parse_member(buf, row)) {
      *line = ln;
      return -2;
    }
    row++;
  }
  return rd < 0 ? -1 : 0;
}

void pad(int n) {
  for (int i = 0; i < n; i++) msg_print(" ");
}

}  // namespace

int arc_tables(int flag) {
  // The old columns go first, whatever the flag, so a call with flag 1 never keeps earlier rows.
  // The pointers are cleared with them and stay null if an allocation fails.
  name_v.release();
  fileid_v.release();
  type_v.release();
  reclen_v.release();
  nvar_v.release();
  nrec_v.release();
  offset_v.release();
  size_v.release();
  method_v.release();
  crc_v.release();
  am_name = nullptr;
  am_fileid = am_type = am_reclen = am_nvar = nullptr;
  am_nrec = nullptr;
  am_offset = am_size = nullptr;
  am_method = nullptr;
  am_crc = nullptr;
  if (flag == 0 || arc_nmem <= 0) return flag == 0 ? 0 : -1;
  std::size_t n = static_cast<std::size_t>(arc_nmem);
  if (!name_v.resize(n * 120) || !fileid_v.resize(n) || !type_v.resize(n) || !reclen_v.resize(n) ||
      !nvar_v.resize(n) || !nrec_v.resize(n) || !offset_v.resize(n) || !size_v.resize(n) ||
      !method_v.resize(n) || !crc_v.resize(n)) {
    // The chain above stops at the first column that fails; calling itself with 0 releases those
    // that were already sized.
    arc_tables(0);
    return -1;
  }
  // The names lie in one flat block of 120 characters per row, so the name of row 2 starts at
  // character 240.
  am_name = reinterpret_cast<char(*)[120]>(name_v.data());
  am_fileid = fileid_v.data();
  am_type = type_v.data();
  am_reclen = reclen_v.data();
  am_nvar = nvar_v.data();
  am_nrec = nrec_v.data();
  am_offset = offset_v.data();
  am_size = size_v.data();
  am_method = method_v.data();
  am_crc = crc_v.data();
  return 0;
}

void arc_close() {
  // The tables and the file are tested separately, each by its own flag, and both flags are
  // cleared. A second call therefore finds nothing to do.
  if (arc_on) {
    zoo_bufs(0);
    arc_tables(0);
    arc_on = 0;
    arc_nmem = 0;
  }
  if (arc_fileopen && arc_fp) std::fclose(arc_fp);
  arc_fp = nullptr;
  arc_fileopen = 0;
}

void arc_listmembers() {
  msg_print("\nFN  Type  RLen  Records  NVar    Size    M  Name\n");
  prt_nchar('-', 48, 1);
  for (int i = 0; i < arc_nmem; i++) {
    msg_print("%3d %3d %6d %8d %5d ", am_fileid[i], am_type[i], am_reclen[i], am_nrec[i], am_nvar[i]);
    msg_print("%9u %2d  %s\n", am_size[i], am_method[i], am_name[i]);
  }
  msg_print("\n");
}

int arcd() {
  if (cmd_echo(1) != 0) {
    cmd_reset();
    return -1;
  }
  // This has to be read before arc_close clears arc_on; the message for arcd=off depends on it.
  const bool was_on = arc_on != 0;
  char oldname[121];
  std::memcpy(oldname, arc_zooname, sizeof oldname);
  // Every arcd command closes the archive in use before it looks at the new one. If the new
  // description fails, no archive is left on.
  arc_close();
  if (std::strcmp(cmdbuf, "arcd=off") == 0) {
    if (was_on) {
      msg_print("Access to data archive %s turned off.\n", oldname);
      mem_print();
    } else {
      msg_print("No data archive defined (command ignored).\n");
    }
    cmd_reset();
    return 0;
  }
  // Five characters are skipped: the "arcd=" in front of the file name.
  copy_name120(arc_descname, cmdbuf + 5);
  std::FILE* fp = std::fopen(arc_descname, "r");
  if (!fp) {
    msg_print("Can't open archive description file: %s\n", arc_descname);
    cmd_reset();
    return -1;
  }
  msg_print("Reading archive description file: %s\n", arc_descname);
  int line = 0;
  int rc = read_description(fp, &line);
  std::fclose(fp);
  if (rc == 0) {
    msg_print("ZOO data archive: %s\n", arc_zooname);
    arc_fp = std::fopen(arc_zooname, "rb");
    if (!arc_fp) {
      msg_print("Can't open this file.\n");
      rc = -2;
    } else {
      arc_fileopen = 1;
      // Offset 0 means "not found". It is set before zoo_dir walks the directory and tested
      // afterwards, so a member that is declared but absent shows up in the check below.
      for (int i = 0; i < arc_nmem; i++) am_offset[i] = 0;
      if (zoo_dir() != 0) rc = -2;
    }
  }
  if (rc == 0) {
    msg_print("Checking definition of files in archive.\n");
    int same = 0, ntype2 = 0;
    // The loop does not stop at the first problem, so that one run reports them all.
    for (int i = 0; i < arc_nmem; i++) {
      if (am_offset[i] == 0) {
        msg_print("Can't find file %s in the archive.\n", am_name[i]);
        rc = -1;
      } else if (am_method[i] != 1 && am_method[i] != 2) {
        msg_print("File %s has unknown packing method.\n", am_name[i]);
        rc = -1;
      }
      // This counts pairs, not members: three members with one ID add 3. Only zero or not zero
      // matters.
      for (int j = i + 1; j < arc_nmem; j++)
        if (am_fileid[i] == am_fileid[j]) same++;
      if (am_type[i] == 2) {
        ntype2++;
        // With several type 2 members the last one would stay here, but then the count test below
        // refuses the archive. Once arc_on is 1 the row is the only one of its type.
        arc_vdfmember = i;
      }
    }
    if (same > 0) {
      msg_print("Logical file ID numbers are not unique.\n");
      rc = -1;
    }
    if (ntype2 == 0) {
      msg_print("Can't find a variable description file (type 2).\n");
      rc = -1;
    } else if (ntype2 > 1) {
      msg_print("Found more than one variable description file (type 2).\n");
      rc = -1;
    }
    // The table is printed before the verdict, so it can also be seen when a check has failed.
    arc_listmembers();
    if (rc == 0) arc_on = 1;
  }
  if (rc != 0) {
    if (rc == -2 && line > 0) msg_print("Error in record %d of archive description file.\n", line);
    // arc_close would not free the tables here, because arc_on is still 0 on this path. They are
    // released directly.
    arc_tables(0);
    arc_nmem = 0;
    // No archive is usable after a failure: the file is closed as well.
    if (arc_fp) std::fclose(arc_fp);
    arc_fp = nullptr;
    arc_fileopen = 0;
  }
  cmd_reset();
  return rc;
}

// Works in two ways. With a declared length it collects that many bytes across block borders; with
// length 0 it collects up to a line end. In the second case buf needs maxlen + 2 bytes, for the
// added "\n" and the NUL; arc_recbuf has them. zoo_bufs(1) must have started the member, since
// reading goes on from zd_cur.
int arc_getrec(int member, char* buf, int maxlen) {
  int reclen = am_reclen[member];
  if (reclen > 0) {
    // If maxlen is the smaller one, the rest of the record is not skipped and the next call starts
    // in its middle. Callers pass arc_recmax, which is at least every declared length.
    int want = std::min(maxlen, reclen);
    int n = 0;
    while (n < want) {
      if (zd_avail == 0) {
        if (arc_refill(member) < 0) return -1;
        // A refill that succeeds but brings nothing marks the end of the member. What has been
        // gathered is returned, so a cut last record comes back shorter than declared, and 0 means
        // that nothing was left.
        if (zd_avail == 0) break;
      }
      // A record of 80 bytes with 30 left in the block is put together from a copy of 30 and,
      // after a refill, one of 50.
      int k = std::min(zd_avail, want - n);
      std::memcpy(buf + n, zd_cur, static_cast<std::size_t>(k));
      zd_cur += k;
      zd_avail -= k;
      n += k;
    }
    buf[n] = '\0';
    return n;
  }
  if (maxlen <= 0) return 0;
  int n = 0;
  for (;;) {
    if (zd_avail == 0) {
      if (arc_refill(member) < 0) return -1;
      if (zd_avail == 0) {
        if (n == 0) return 0;
        msg_print("\nError in retrieving file: %s\n", am_name[member]);
        msg_print("Can't find an end-of-record character.\n");
        msg_print("Remaining characters: %d\nFound:", n);
        for (int i = 0; i < n; i++) msg_print(" %02x", static_cast<unsigned char>(buf[i]));
        msg_print("\n\n");
        // A single byte 26, the Ctrl-Z that ends some DOS text files, counts as the end of the
        // member. Any other remainder without a line end is an error.
        if (n == 1 && buf[0] == 26) return 0;
        return -1;
      }
    }
    // Copy up to the next line end within the decoded block.
    const unsigned char* p = zd_cur;
    const unsigned char* e = zd_cur + zd_avail;
    // The first line end: the next "\n", or a "\r" before it.
    if (const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(e - p))) e = static_cast<const unsigned char*>(nl);
    if (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(e - p))) e = static_cast<const unsigned char*>(cr);
    // From here p is the line end found and e the end of the block. If the two are equal there was
    // no line end: the whole block is taken and the loop refills.
    p = e;
    e = zd_cur + zd_avail;
    int k = static_cast<int>(p - zd_cur);
    // Tested before the copy, so that at most maxlen characters ever reach buf.
    if (n + k > maxlen) {
      msg_print("\nError in retrieving file: %s\n", am_name[member]);
      msg_print("Can't find an end-of-record character.\n");
      msg_print("Exceeded max record length: %d characters.\n", maxlen);
      return -1;
    }
    std::memcpy(buf + n, zd_cur, static_cast<std::size_t>(k));
    n += k;
    zd_cur += k;
    zd_avail -= k;
    if (p == e) continue;
    int c = *zd_cur++;
    zd_avail--;
    if (c == '\r') {
      // When "\r" is the last byte of a block, its "\n" may open the next one. Without this refill
      // the "\n" would be read as an additional empty record.
      if (zd_avail == 0 && arc_refill(member) < 0) return -1;
      if (zd_avail > 0 && *zd_cur == '\n') {
        zd_cur++;
        zd_avail--;
      }
    }
    // "\r", "\n" and "\r\n" all become one "\n": "abc\r\n" gives "abc\n" and 4. An empty line
    // gives 1, which leaves 0 free to mean the end.
    buf[n] = '\n';
    buf[n + 1] = '\0';
    return n + 1;
  }
}

int arc_nextrec(int member, char* buf, int maxlen) {
  for (;;) {
    int r = arc_getrec(member, buf, maxlen);
    // End and error pass through unchanged. A record made only of line end characters shrinks to
    // nothing below and the loop reads the next; the length returned no longer counts the line
    // end.
    if (r <= 0) return r;
    while (r > 0 && (buf[r - 1] == '\n' || buf[r - 1] == '\r')) buf[--r] = '\0';
    if (r > 0) return r;
  }
}

int arc_vars(int first, int count, int flag) {
  // As in arc_tables the old columns are dropped first. Flag 0 also clears av_count and av_member,
  // so that nothing refers to the released rows.
  avvar_v.release();
  avoff_v.release();
  avlen_v.release();
  avwid_v.release();
  avdec_v.release();
  avblank_v.release();
  avstar_v.release();
  avpoint_v.release();
  avgen_v.release();
  av_var = av_offset = av_len = av_width = av_dec = nullptr;
  av_nblank = av_nstar = av_npoint = av_ngen = nullptr;
  if (flag == 0) {
    av_count = 0;
    av_member = -1;
    return 0;
  }
  if (count <= 0) return 0;
  std::size_t n = static_cast<std::size_t>(count);
  if (!avvar_v.resize(n) || !avoff_v.resize(n) || !avlen_v.resize(n) || !avwid_v.resize(n) ||
      !avdec_v.resize(n) || !avblank_v.resize(n) || !avstar_v.resize(n) || !avpoint_v.resize(n) ||
      !avgen_v.resize(n)) {
    arc_vars(0, 0, 0);
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  av_var = avvar_v.data();
  av_offset = avoff_v.data();
  av_len = avlen_v.data();
  av_width = avwid_v.data();
  av_dec = avdec_v.data();
  av_nblank = avblank_v.data();
  av_nstar = avstar_v.data();
  av_npoint = avpoint_v.data();
  av_ngen = avgen_v.data();
  int k = 0;
  for (int v = first; v >= 0; v = vt_next[v]) {
    if (!vt_isarc[v]) continue;
    if (k >= count) fatal(46);
    // The name is the text behind the first two characters of the definition; arc_findvars and
    // arc_missreport take it from the same place.
    int len = static_cast<int>(std::strlen(vt_def[v] + 2));
    if (len < 1) fatal(40);
    av_var[k] = static_cast<std::int16_t>(v);
    // A negative width marks a variable that is still to be found: a name of 5 characters gives
    // -5. arc_findvars replaces it by a width of 0 or more. The test for an empty name above keeps
    // the mark from being 0, and the limit keeps it within 16 bits.
    av_width[k] = static_cast<std::int16_t>(-std::min(len, 32767));
    k++;
  }
  // Together with the test inside the loop this demands exactly count archive variables in the
  // chain; fewer would leave rows that were not filled.
  if (k != count) fatal(46);
  av_count = count;
  return 0;
}

// The type follows from the field width, the print width is widened afterwards. Width 4 without
// decimals gives type 2, width 6 with 2 decimals type 4. Width 3 with 2 decimals gives type 4 and
// print width 5, enough for "-0.25". Widths below 2 are raised to 2 first.
int arc_stype(int* width, int dec) {
  int w = *width < 2 ? 2 : *width;
  int t;
  if (dec == 0) t = w <= 2 ? 1 : w <= 4 ? 2 : w <= 9 ? 5 : 8;
  else t = w <= 7 ? 4 : 8;
  if (dec > 0 && w < dec + 3) w = dec + 3;
  *width = w;
  return t;
}

int arc_findvars(int count, int arcdic) {
  if (count <= 0) return 0;
  int W = 8;
  // The name column is at least as wide as its heading "Variable", 8 characters, and as wide as
  // the longest name.
  for (int i = 0; i < count; i++) W = std::max(W, static_cast<int>(std::strlen(vt_def[av_var[i]] + 2)));
  msg_print("\nVariable  ");
  pad(W - 8);
  msg_print("File  ");
  pad(arc_namemax - 4);
  msg_print("FN  Off  Len  Format  Label\n");
  prt_nchar('-', W + arc_namemax + 32, 1);
  if (zoo_bufs(1) != 0) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  int resolved = 0, datafid = -1, datamem = -1;
  bool badentry = false, nomember = false, mixed = false, listing = false;
  const int vdf = arc_vdfmember;
  // Taken only after zoo_bufs(1), because arc_recbuf is allocated together with the decoder
  // buffers. That call has also set the reader to the start of the member.
  char* rec = arc_recbuf;
  for (;;) {
    // Once all variables are found reading stops, unless the lines below the last one are still to
    // be listed.
    if (resolved >= count && !listing) break;
    int r = arc_getrec(vdf, rec, arc_recmax);
    if (r <= 0) break;
    const char* c = line_content(rec);
    if (!c) continue;
    // A record that starts with a blank continues the variable above it. It defines nothing and is
    // printed only when that variable was a wanted one.
    if (rec[0] == ' ') {
      if (listing) {
        char* s = rec;
        while (*s == ' ') s++;
        cut_end(s);
        std::size_t n = std::strlen(s);
        while (n > 0 && s[n - 1] == ' ') s[--n] = '\0';
        msg_print(" %s\n", s);
      }
      continue;
    }
    listing = false;
    // Reached after the listing of the last variable: this record starts another variable, so
    // nothing more is needed.
    if (resolved >= count) break;
    int hit = -1;
    for (int i = 0; i < count && hit < 0; i++) {
      // Rows already found are passed over, so the first record with a name decides and a later
      // one does not overwrite it.
      if (av_width[i] >= 0) continue;
      const char* nm = vt_def[av_var[i]] + 2;
      std::size_t n = std::strlen(nm);
      // The blank behind the name is part of the match; without it "age" would also be found in
      // the record of "age2".
      if (std::strncmp(rec, nm, n) == 0 && rec[n] == ' ') hit = i;
    }
    if (hit < 0) continue;
    const char* nm = vt_def[av_var[hit]] + 2;
    int nlen = static_cast<int>(std::strlen(nm));
    msg_print("%s  ", nm);
    pad(W - nlen);
    cut_end(rec);
    {
      std::size_t n = std::strlen(rec);
      while (n > 0 && rec[n - 1] == ' ') rec[--n] = '\0';
    }
    const char* p = rec + nlen;
    long fid = -1, off = 0, wid = 0, dec = 0;
    bool fieldsok = true;
    {
      // Parsing runs on a copy. If the file ID or the offset cannot be read, p stays behind the
      // name and the rest of the record is printed as it stands.
      const char* q = p;
      if (read_long(&q, &fid) && read_long(&q, &off)) {
        // The width, optionally followed by "." and the decimals.
        while (*q == ' ' || *q == '\t') q++;
        errno = 0;
        char* e = nullptr;
        // read_long does not fit here because it refuses a number followed by a point. "8.2" gives
        // width 8 and 2 decimals, "5" no decimals, "-12" a string of 12 characters; "8." is
        // refused.
        wid = std::strtol(q, &e, 10);
        if (e == q || errno != 0) {
          fieldsok = false;
        } else {
          if (*e == '.') {
            const char* d = e + 1;
            char* e2 = nullptr;
            dec = std::strtol(d, &e2, 10);
            if (e2 == d) fieldsok = false;
            e = e2;
          }
          if (fieldsok && *e && *e != ' ' && *e != '\t') fieldsok = false;
          q = e;
        }
        p = q;
      } else {
        fieldsok = false;
      }
    }
    if (!fieldsok) {
      msg_print(" cannot get information about variable\n");
      // ID -1 fails the range test below and sets badentry. The variable counts as found and its
      // row is printed, but the command ends with an error.
      fid = -1;
      off = wid = dec = 0;
    }
    int mem = -1;
    if (fid >= 0) {
      if (datafid >= 0 && fid == datafid) {
        mem = datamem;
      } else {
        for (int i = 0; i < arc_nmem; i++)
          if (am_fileid[i] == fid) {
            mem = i;
            break;
          }
        // The first variable whose file is known settles the data member. Later ones are compared
        // with it, and one from another file sets mixed.
        if (datafid < 0 && mem >= 0) {
          datafid = static_cast<int>(fid);
          datamem = mem;
        }
      }
    }
    if (mem < 0) {
      msg_print("???? ");
      pad(arc_namemax - 4);
      nomember = true;
    } else {
      msg_print("%s ", am_name[mem]);
      pad(arc_namemax - static_cast<int>(std::strlen(am_name[mem])));
      if (fid != datafid) mixed = true;
    }
    // A negative width declares a string, its size is the field length. Offsets count from 0, as
    // arc_fields adds them to the start of the record. As dec must stay below len, a width of 5
    // allows at most 4 decimals.
    long len = wid < 0 ? -wid : wid;
    // Offsets and widths are 16-bit, and a field must lie within the
    // longest record.
    if (fid < 0 || off < 0 || len < 1 || dec < 0 || dec >= len || fid > ARC_MAX16 ||
        off > ARC_MAX16 || len > ARC_MAX16 || off + len > arc_recmax) {
      // badentry already decides the result. The values are only brought into the range of the
      // 16-bit columns so that the row can be printed and stored.
      badentry = true;
      if (off < 0 || off > ARC_MAX16) off = 0;
      if (len < 0 || len > ARC_MAX16) len = 0;
      if (dec < 0 || dec > ARC_MAX16) dec = 0;
      if (wid < -ARC_MAX16 || wid > ARC_MAX16) wid = 0;
    }
    int v = av_var[hit];
    int w = static_cast<int>(wid), d = static_cast<int>(dec);
    if (wid < 0) {
      // A string of 12 characters gets storage type -12 and the format 0.0. For numbers the print
      // width may become larger than the field; av_len keeps the true field length for reading.
      vt_kind[v] = VK_STRING;
      vt_stype[v] = w;
      w = d = 0;
      // One buffer serves all string variables, so it has to hold the longest.
      if (len > vt_strbuflen && vt_strbufalloc(len) != 0) return -1;
    } else {
      vt_kind[v] = VK_ORDINARY;
      vt_stype[v] = arc_stype(&w, d);
    }
    msg_print("%3ld %5ld %4ld %4d.%-3d ", fid, off, len, w, d);
    while (*p == ' ' || *p == '\t') p++;
    if (*p) msg_print("%s\n", p);
    else msg_print("\n");
    av_offset[hit] = static_cast<std::int16_t>(off);
    av_len[hit] = static_cast<std::int16_t>(len);
    av_width[hit] = static_cast<std::int16_t>(w);
    av_dec[hit] = static_cast<std::int16_t>(d);
    resolved++;
    listing = arcdic != 0;
  }
  // The errors are judged only after the table is complete, so that the user sees every row first.
  // Names still missing are recognised by their negative width.
  if (resolved < count) {
    for (int i = 0; i < count; i++) {
      if (av_width[i] >= 0) continue;
      const char* nm = vt_def[av_var[i]] + 2;
      msg_print("%s  ", nm);
      pad(W - static_cast<int>(std::strlen(nm)));
      msg_print("can't find this variable.\n");
    }
    return -1;
  }
  if (badentry) {
    msg_print("\nIncorrect entries for at least one variable.\n");
    return -1;
  }
  if (nomember || datamem < 0) {
    msg_print("\nError: there are unkown data files.\n");
    return -1;
  }
  if (mixed) {
    msg_print("\nError: variables do not belong to the same data file.\n");
    return -1;
  }
  msg_print("\nUsing archive data file: %s\n", am_name[datamem]);
  msg_print("Number of records: %d. Record length: %d", am_nrec[datamem], am_reclen[datamem]);
  if (am_reclen[datamem] == 0) msg_print(" (variable)");
  msg_print(".\n");
  // Set only when all checks have passed; arc_fields reads from this member.
  av_member = datamem;
  return datamem;
}

namespace {

// The next record of the member as arc_nextrec gives it (its length, 0 at
// the end, -1 on an error), *rec where it stands: a line that ends within
// the decoded block is taken where it stands there, anything else (a line
// that runs on into the next block or is too long, the end of the member,
// fixed-length records) through arc_nextrec into arc_recbuf.
int next_record(int member, const char** rec) {
  if (am_reclen[member] == 0) {
    while (zd_avail > 0) {
      const unsigned char* p = zd_cur;
      const std::size_t avail = static_cast<std::size_t>(zd_avail);
      // The first line end: the next "\n", or a "\r" before it.
      const unsigned char* e = p + avail;
      if (const void* nl = std::memchr(p, '\n', avail)) e = static_cast<const unsigned char*>(nl);
      if (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(e - p))) e = static_cast<const unsigned char*>(cr);
      const std::size_t k = static_cast<std::size_t>(e - p);
      // A "\r" that ends the block may have its "\n" in the next one.
      if (k >= avail || (*e == '\r' && k + 1 == avail) || k > static_cast<std::size_t>(arc_recmax)) break;
      // e[1] below can be read because a "\r" in the last byte of the block has left the loop
      // already. "ab\r\n" uses 4 bytes and returns length 2.
      std::size_t used = k + 1;
      if (*e == '\r' && e[1] == '\n') used++;
      // The position moves on before the return, but the bytes stay where they are. The record is
      // valid until the block is replaced, which a later refill may do.
      zd_cur += used;
      zd_avail -= static_cast<int>(used);
      if (k == 0) continue;  // an empty record
      *rec = reinterpret_cast<const char*>(p);
      return static_cast<int>(k);
    }
  }
  *rec = arc_recbuf;
  // The fast way left without taking anything from this record, so arc_nextrec reads it from its
  // start. A line that is too long gets its error message there.
  return arc_nextrec(member, arc_recbuf, arc_recmax);
}

}  // namespace

int arc_fields() {
  const char* rec = nullptr;
  int r = next_record(av_member, &rec);
  if (r <= 0) return r;
  arc_curlen = r;
  arc_currec = rec;
  for (int i = 0; i < av_count; i++) {
    int v = av_var[i];
    if (vt_kind[v] == VK_STRING) {
      // The text of a string is not converted here; arc_strfield fetches it from the same record.
      // The value 0 only fills the place.
      vt_curval[v] = 0.0;
      continue;
    }
    int off = av_offset[i], len = av_len[i];
    double x;
    // A number that reaches beyond the record counts as blank as a whole: with 12 characters,
    // offset 10 and length 5 the two digits present are not used. This can happen with line
    // records of differing length.
    if (off + len > r) {
      x = nv_mblnk;
      av_nblank[i]++;
    } else {
      const char* p = rec + off;
      const char* e = p + len;
      while (p < e && *p == ' ') p++;
      if (p == e) {
        x = nv_mblnk;
        av_nblank[i]++;
      } else {
        int st = 0;
        // nv_number delivers the value to be stored, a substitute for a missing one included. The
        // status only selects the counter for arc_missreport.
        x = nv_number(p, static_cast<int>(e - p), &st);
        switch (st) {
          case NF_NUMBER: break;
          case NF_BLANK: av_nblank[i]++; break;
          case NF_STAR: av_nstar[i]++; break;
          case NF_POINT: av_npoint[i]++; break;
          default: av_ngen[i]++; break;
        }
      }
    }
    vt_curval[v] = x;
  }
  return 1;
}

void arc_strfield(char* buf, int i) {
  int off = av_offset[i], len = av_len[i];
  // Unlike numbers, a string cut off by the end of the record keeps what is there: 12 characters,
  // offset 10 and length 5 give two characters and three blanks. buf needs av_len + 1 bytes.
  for (int k = 0; k < len; k++) buf[k] = off + k < arc_curlen ? arc_currec[off + k] : ' ';
  buf[len] = '\0';
}

void arc_missreport() {
  msg_print("\nMissing values in numerical variables");
  int w = 8;
  bool any = false;
  // A first pass finds the column width and whether there is anything to report; the table then
  // shows only variables with a count. Strings have none, since arc_fields passes over them.
  for (int i = 0; i < av_count; i++) {
    w = std::max(w, static_cast<int>(std::strlen(vt_def[av_var[i]] + 2)));
    if (av_nblank[i] || av_nstar[i] || av_npoint[i] || av_ngen[i]) any = true;
  }
  if (!any) {
    msg_print(" (blank,star,point,general): none\n");
    return;
  }
  msg_print("\nVariable  ");
  pad(w - 8);
  msg_print("Blanks  Stars  Points  General\n");
  prt_nchar('-', w + 32, 1);
  for (int i = 0; i < av_count; i++) {
    if (!(av_nblank[i] || av_nstar[i] || av_npoint[i] || av_ngen[i])) continue;
    const char* nm = vt_def[av_var[i]] + 2;
    msg_print("%s  ", nm);
    pad(w - static_cast<int>(std::strlen(nm)));
    msg_print("%6d ", av_nblank[i]);
    msg_print("%6d ", av_nstar[i]);
    msg_print("%7d ", av_npoint[i]);
    msg_print("%8d\n", av_ngen[i]);
  }
  msg_print("\nSubstitution: MBlnk=%g MPnt=%g MStar=%g MGen=%g\n", nv_mblnk, nv_mpnt, nv_mstar, nv_mgen);
}

std::int64_t arc_capacity(int member) {
  std::int64_t n = am_nrec[member];
  // A line record that counts takes at least two bytes, one character and its line end. With 80
  // records declared and a size of 100 bytes the result is 50, so an overstated declaration does
  // not lead to a large allocation. The result is at least 1.
  std::int64_t per = am_reclen[member] > 0 ? am_reclen[member] : 2;
  std::int64_t fit = static_cast<std::int64_t>(am_size[member]) / per;
  if (fit < n) n = fit;
  return n < 1 ? 1 : n;
}
