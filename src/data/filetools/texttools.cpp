// Text-file inspection tools: ccnt= (byte-value counts), lcnt (line-length
// table), dump (hexadecimal dump), dsplit (pieces of equal length) and
// eskip (copy without some column ranges).
#include "data/filetools/filetools.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "core/tuple.h"
#include <sys/types.h>
#include <cstring>
#include <string>

namespace {

// The handlers of this file leave through here on success and on failure, so that cmd_reset is not
// missed.
int done(int r) {
  cmd_reset();
  return r;
}

// The head of a command: echo and parse; 0, or -1 after the message.
int head(int echo, const char* text, int rhs, int required) {
  if (cmd_echo(echo) != 0) return -1;
  if (par_parse(text, rhs, required) != 0) return -1;
  return 0;
}

}  // namespace

int ccnt() {
  if (head(1, cmdbuf + 4, RHS_RAWIN, 1) != 0) return done(-1);
  std::FILE* fp = par.rhs_fp;
  msg_print("Frequency distribution of characters in file: %s\n", par.rhs_name);
  BookedVec<char> buf;
  if (!buf.resize(20001)) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  std::int64_t count[256] = {};
  std::int64_t sum = 0;
  for (;;) {
    // Fewer than 20000 bytes means the end of the file or a read error, and ferror after the loop
    // tells which. A file of exactly 20000 bytes takes a second read that returns 0.
    std::size_t n = std::fread(buf.data(), 1, 20000, fp);
    // The cast is needed where char is signed: byte E9 would otherwise become the index -23.
    for (std::size_t i = 0; i < n; i++) count[static_cast<unsigned char>(buf[i])]++;
    sum += static_cast<std::int64_t>(n);
    if (n < 20000) break;
  }
  if (std::ferror(fp)) {
    ft_readerr(par.rhs_name);
    return done(-1);
  }
  msg_print("\nCharacter   Hexadecimal      Count\n");
  prt_nchar('-', 34, 1);
  for (int c = 0; c < 256; c++) {
    if (count[c] == 0) continue;
    if (c >= 32 && c <= 126) msg_print("    %c", c);
    else msg_print("     ");
    msg_print("            %02X     %10lld\n", c, static_cast<long long>(count[c]));
  }
  prt_nchar('-', 34, 1);
  msg_print("Sum                     %10lld\n", static_cast<long long>(sum));
  return done(0);
}

// Keeps one length per line for up to noc lines, then has tab_tuples group them, so the table has
// one row per distinct length.
int lcnt() {
  if (head(1, cmdbuf + 4, RHS_INFILE, 1) != 0) return done(-1);
  const int noc = par.noc;
  msg_print("Frequency distribution of record lengths (without EOL) in file: %s\n", par.rhs_name);
  msg_print("Max number of records: %d\n", noc);
  BookedVec<char> line;
  BookedVec<int> len;  // 1-based lengths of the lines counted
  if (!len.resize(static_cast<std::size_t>(noc) + 1)) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  int n = 0;
  bool more = false;
  for (;;) {
    std::int64_t r = ft_readline(par.rhs_fp, line, par.rhs_name, n + 1);
    if (r < 0) return done(-1);
    if (r == 0) break;
    // The line after the noc-th is read only to learn that it exists; it is not counted, and the
    // table covers the first noc lines.
    if (n >= noc) {
      more = true;
      break;
    }
    // Trailing CR and LF characters are all dropped, so "ab\r\n" and "ab\n" both count as length
    // 2.
    std::int64_t l = ft_textlen(line.data(), r);
    len[++n] = l > INT32_MAX ? INT32_MAX : static_cast<int>(l);
  }
  msg_print("Read %d records\n", n);
  if (more) msg_print("Warning: file has more than %d records\n", noc);
  // An empty file has no table to print and ends with -1, after the message of 0 records.
  if (n == 0) return done(-1);
  BookedVec<int> tuples, counts, order;
  if (!tuples.resize(static_cast<std::size_t>(n) + 1) || !counts.resize(static_cast<std::size_t>(n) + 1) ||
      !order.resize(static_cast<std::size_t>(n) + 1)) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  int d = tab_tuples(1, n, len.data(), n, tuples.data(), counts.data(), order.data(), 0, nullptr,
                     nullptr);
  if (d <= 0) {
    msg_print("Error: can't sort length of records.\n");
    return done(-1);
  }
  msg_print("Index  Length  Frequency\n");
  // d is the number of rows, and order[i] gives the position in tuples and counts of the row
  // printed at place i.
  for (int i = 1; i <= d; i++) {
    int t = order[i];
    msg_print("%5d %7d %10d\n", i, tuples[t], counts[t]);
  }
  return done(0);
}

int dump() {
  if (head(1, cmdbuf + 4, RHS_RAWIN, 1) != 0) return done(-1);
  std::FILE* fp = par.rhs_fp;
  std::int64_t off = par.s < 0 ? 0 : par.s;
  msg_print("Hex dump of file: %s [offset=%lld]\n", par.rhs_name, static_cast<long long>(off));
  if (off > 0 && fseeko(fp, static_cast<off_t>(off), SEEK_SET) != 0) {
    msg_print("Can't seek to offset %lld.\n", static_cast<long long>(off));
    return done(-1);
  }
  BookedVec<unsigned char> buf;
  if (!buf.resize(32002)) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  // -1 stands for no limit: the loop then never brings left to 0 and stops at the short read. With
  // nc = 40000 the reads are 32000 and 8000 bytes, after which left is 0.
  std::int64_t left = par.nc > 0 ? par.nc : -1;
  while (left != 0) {
    std::size_t want = 32000;
    // 32000 is a multiple of 16, so a full block ends on a complete row and the next one continues
    // the 16-byte rows without a gap.
    if (left > 0 && left < 32000) want = static_cast<std::size_t>(left);
    std::size_t n = std::fread(buf.data(), 1, want, fp);
    for (std::size_t i = 0; i < n; i += 16) {
      // off is the file position of buf[0]; it moves on only after the whole block is printed, so
      // off + i is the position of the row.
      msg_print("\n%08llx : ", static_cast<unsigned long long>(off + static_cast<std::int64_t>(i)));
      // Missing bytes of a short last row are printed as three blanks each, which keeps the text
      // column aligned: 5 bytes leave 11 such gaps.
      for (std::size_t j = i; j < i + 16; j++) {
        if (j < n) msg_print("%02x ", buf[j]);
        else msg_print("   ");
      }
      msg_print("  ");
      for (std::size_t j = i; j < i + 16 && j < n; j++)
        msg_print("%c", buf[j] >= 32 && buf[j] <= 126 ? buf[j] : '.');
    }
    off += static_cast<std::int64_t>(n);
    if (left > 0) left -= static_cast<std::int64_t>(n);
    if (n < want) break;
  }
  msg_print("\n");
  if (std::ferror(fp)) {
    ft_readerr(par.rhs_name);
    return done(-1);
  }
  return done(0);
}

namespace {

// The name of the next piece: the last letter of the suffix steps on, and
// after z a new letter a is appended.
void next_suffix(std::string& suffix) {
  // The names run a to z, then za to zz, then zza, so the 27th piece ends in .za. Since "z" sorts
  // before "za", listing the pieces by name gives them in file order.
  if (suffix.back() < 'z') suffix.back()++;
  else suffix += 'a';
}

}  // namespace

// Writes each block of len bytes to its own file, named after the input with a suffix. Bytes are
// copied as they are, so a piece may end in the middle of a line.
int dsplit() {
  if (head(1, cmdbuf + 6, RHS_RAWIN, 1) != 0) return done(-1);
  std::FILE* fp = par.rhs_fp;
  int len = par.len <= 0 ? 1000 : par.len;
  msg_print("Split file %s into parts of length %d.\n", par.rhs_name, len);
  BookedVec<char> buf;
  if (!buf.resize(static_cast<std::size_t>(len) + 2)) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  std::string suffix = "a";
  std::int64_t total = 0;
  int rc = 0;
  for (;;) {
    std::size_t n = std::fread(buf.data(), 1, static_cast<std::size_t>(len), fp);
    // Reached when the file length is a multiple of len, so no empty piece is created: 2000 bytes
    // with len = 1000 give two files. An empty input gives none.
    if (n == 0) break;
    total += static_cast<std::int64_t>(n);
    std::string name = std::string(par.rhs_name) + "." + suffix;
    msg_print("%s -- ", name.c_str());
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (!out) {
      msg_print("can't create this output file\n");
      rc = -1;
      break;
    }
    bool bad = std::fwrite(buf.data(), 1, n, out) != n;
    // Buffered data may be written only at fclose, so its failure counts as a write error too.
    if (std::fclose(out) != 0) bad = true;
    if (bad) {
      msg_print("write error\n");
      rc = -1;
      break;
    }
    msg_print("written %d bytes\n", static_cast<int>(n));
    next_suffix(suffix);
    if (n < static_cast<std::size_t>(len)) break;
  }
  if (std::ferror(fp)) {
    ft_readerr(par.rhs_name);
    return done(-1);
  }
  msg_print("\nRead from input file %s: %lld bytes.\n", par.rhs_name, static_cast<long long>(total));
  return done(rc);
}

// Marks the unwanted columns once in a table and then copies each line character by character past
// it, so the cost per line does not depend on the number of ranges.
int eskip() {
  if (cmd_echo(0) != 0) return done(-1);
  if (ft_outnotin(cmdbuf + 5, false) != 0) return done(-1);
  if (par_parse(cmdbuf + 5, RHS_INFILE, 1) != 0) return done(-1);
  msg_print("Skip columns. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  msg_print("Inputfile: %s\nOutputfile: ", par.rhs_name);
  if (!par.df) {
    msg_print("need output file.\n");
    return done(-1);
  }
  msg_print("%s\n", par.df_name);
  msg_print("Column ranges:");
  int b[5], e[5];
  int nr = 0;
  for (int k = 1; k <= 9; k += 2) {
    int x = par.sk[k], y = par.sk[k + 1];
    if (x <= 0 || y <= 0) continue;
    if (y < x) {
      msg_print("error in sk definition.\n");
      return done(-1);
    }
    msg_print(" [%d,%d]", x, y);
    b[nr] = x;
    e[nr] = y;
    nr++;
  }
  if (nr == 0) {
    msg_print(" need a valid definition with sk parameter.\n");
    return done(-1);
  }
  msg_print("\n");
  int len = par.len < 1 ? 1000 : par.len;
  msg_print("Max record length: %d\n", len);
  int maxend = 0;
  for (int i = 0; i < nr; i++) maxend = std::max(maxend, e[i]);
  // This check also bounds the marking below: no index into skip exceeds len.
  if (len < maxend) {
    msg_print("Inconsistent with sk definition.\n");
    return done(-1);
  }
  BookedVec<char> skip, line, out;
  if (!skip.resize(static_cast<std::size_t>(len) + 2) || !out.resize(static_cast<std::size_t>(len) + 2)) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  // Overlapping ranges just set the same mark again. The copy loop counts on unmarked columns
  // being 0.
  for (int i = 0; i < nr; i++)
    for (int c = b[i]; c <= e[i]; c++) skip[c] = 1;
  std::int64_t rec = 0;
  std::FILE* df = par.df_fp;
  for (;;) {
    std::int64_t r = ft_readline(par.rhs_fp, line, par.rhs_name, rec + 1);
    if (r < 0) return done(-1);
    if (r == 0) break;
    rec++;
    // r is at least 1 here, so line[r - 1] exists. Only the '\n' is taken off; a CR counts as a
    // column and can be skipped like one.
    std::int64_t l = line[r - 1] == '\n' ? r - 1 : r;
    if (l > len) {
      ft_toolong(rec, par.rhs_name, len);
      return done(-1);
    }
    std::size_t k = 0;
    // c counts from 0 but skip from 1, hence the + 1. With the range [2,3] the line "abcdef"
    // becomes "adef".
    for (std::int64_t c = 0; c < l; c++)
      if (!skip[static_cast<std::size_t>(c) + 1]) out[k++] = line[static_cast<std::size_t>(c)];
    // The newline is always added, so a last line without one gets it in the copy. A line of len
    // characters with nothing skipped needs len + 1 bytes, which out can hold.
    out[k++] = '\n';
    std::fwrite(out.data(), 1, k, df);
  }
  if (par_filecheck(df) != 0) return done(-1);
  msg_print("%lld records written to: %s\n", static_cast<long long>(rec), par.df_name);
  return done(0);
}
