// Matrix definition, input and output commands.
#include "matrix/mxdef.h"
#include "core/cmd.h"
#include "core/infile.h"
#include "core/items.h"
#include "core/matwrite.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/scan.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/vartab.h"
#include "graph/gdata.h"
#include "matrix/mxtab.h"
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads whole lines of any length up to FILE_MAXLINE.
class LineReader {
 public:
  // The reader does not own f: whoever opened the file closes it, and can rewind it and start a
  // second reader.
  explicit LineReader(std::FILE* f) : f_(f) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  // The next line without its line end, nullptr at the end of the file, at
  // a line beginning with Ctrl-Z, after a read error or at a line that is
  // too long.
  const char* next() {
    status_ = file_getline(f_, buf_);
    if (status_ != 1) return nullptr;
    // Counts lines that were read successfully. A line that is too long is not counted, so its
    // number is lineno() + 1.
    lineno_++;
    while (!buf_.empty() && buf_.back() == '\r') buf_.pop_back();
    // status_ is still 1 here, so failed() is false and callers treat Ctrl-Z like a normal end of
    // the file.
    if (!buf_.empty() && buf_[0] == 26) return nullptr;
    // The pointer refers to buf_ and is good until the next call.
    return buf_.c_str();
  }
  // The last next() ended at a read error or a line that is too long, not
  // at the end of the file.
  bool failed() const { return status_ < 0; }
  bool toolong() const { return status_ == -2; }
  std::int64_t lineno() const { return lineno_; }

 private:
  std::FILE* f_;
  std::string buf_;
  int status_ = 0;
  std::int64_t lineno_ = 0;
};

// A run of these characters acts as one separator, so "1,,2" holds two fields and there are no
// empty ones.
bool is_sep(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }

// Reads the number at the start of the next field of a file line; the rest
// of the field is skipped.  false when there is no field or no number.
bool next_field(const char*& p, double* v) {
  while (*p && is_sep(*p)) p++;
  if (!*p) return false;
  char* e = nullptr;
  *v = std::strtod(p, &e);
  // "12abc" gives 12 and true, "abc" gives false. Either way p moves behind the whole field.
  bool ok = e != p;
  while (*p && !is_sep(*p)) p++;
  return ok;
}

// Blank lines and lines whose first visible character is # are not data. Every file reader here
// must use this same test so that row counts agree.
bool content(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') p++;
  return *p != '\0' && *p != '#';
}

// The data matrix counts as present with a variable, a case and the matrix.
bool dm_present() { return vt_count() >= 1 && dm_noc >= 1 && dm_exists; }

// Reads a positive integer; false when there is none or it exceeds int.
bool read_dim(const char*& p, int* out) {
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  long long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    // Once v is above INT_MAX it stops growing, which keeps it well inside long long. The digits
    // are still consumed, so p ends behind the number.
    if (v <= INT_MAX) v = v * 10 + (*p - '0');
    p++;
  }
  if (v < 1 || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

// The operand must have been filled by mx_args before this is asked.
bool scalar(int slot) { return mx_oprows[slot] == 1 && mx_opcols[slot] == 1; }

// mdef( from a list of numbers separated by single commas.
int def_numbers(int k, const char* p) {
  // The matrix must already exist with its final shape. The list fills it row by row, and the
  // shape decides how many numbers are read.
  const int c = mx_cols(k);
  const std::int64_t n = static_cast<std::int64_t>(mx_rows(k)) * c;
  double* d = mx_data(k);
  for (std::int64_t i = 0; i < n; i++) {
    char* e = nullptr;
    double v = std::strtod(p, &e);
    // strtod would skip leading white space, so that is refused explicitly. An empty entry as in
    // "1,,2" fails because strtod does not move.
    if (e == p || std::isspace(static_cast<unsigned char>(*p))) {
      mx_errcmd();
      // Turns the running index into row and column: with 3 columns, i = 4 is entry (2,2).
      msg_print("Error: can't read entry (%lld,%lld).\n", static_cast<long long>(i / c + 1),
                static_cast<long long>(i % c + 1));
      return -1;
    }
    d[i + 1] = v;
    p = e;
    // No comma is looked for after the last entry. Whatever follows it is handled by the warning
    // below.
    if (i + 1 < n) {
      if (*p != ',') {
        mx_errcmd();
        msg_print("Syntax error in entry (%lld,%lld).\n", static_cast<long long>((i + 1) / c + 1),
                  static_cast<long long>((i + 1) % c + 1));
        return -1;
      }
      p++;
    }
  }
  if (*p) msg_print("Warning: data list contains more than %lld entries.\n", static_cast<long long>(n));
  return 0;
}

// Closes f after a read error or a line that is too long and reports it;
// -1.
int read_failed(std::FILE* f, const char* path, const LineReader& in) {
  // The reader keeps its status and line number apart from the file, so both can be asked after
  // the file is closed.
  std::fclose(f);
  mx_errcmd();
  if (in.toolong()) file_toolong(in.lineno() + 1, path);
  else msg_print("Error: read error in file %s.\n", path);
  return -1;
}

// mdef( from a matrix text file.
int def_file(int k, const char* path) {
  std::FILE* f = file_openin(path, "r");
  if (!f) {
    mx_errcmd();
    msg_print("Error: can't open data file: %s\n", path);
    return -1;
  }
  const int r = mx_rows(k), c = mx_cols(k);
  double* d = mx_data(k);
  LineReader in(f);
  int row = 0;
  const char* line;
  // row < r is tested first, so nothing is read beyond the last row needed and further lines in
  // the file are ignored.
  while (row < r && (line = in.next())) {
    if (!content(line)) continue;
    const char* p = line;
    for (int j = 0; j < c; j++) {
      double v;
      // A line with too few numbers is an error, while fields beyond column c are ignored.
      if (!next_field(p, &v)) {
        std::fclose(f);
        mx_errcmd();
        msg_print("Error: can't read entry (%d,%d).\n", row + 1, j + 1);
        return -1;
      }
      d[static_cast<std::int64_t>(row) * c + j + 1] = v;
    }
    row++;
  }
  // next() returns nullptr for a failure as well as for the end of the file. Without this test a
  // read error would pass as a short file, which is only worth a warning.
  if (in.failed()) return read_failed(f, path, in);
  std::fclose(f);
  if (row < r) msg_print("Warning: %s contains only %d data records.\n", path, row);
  return 0;
}

}  // namespace

int mdef_list() {
  bool any = false;
  for (int k = 0; k < maxmat; k++)
    if (mx_inuse(k)) any = true;
  // Looked up before printing, so that an empty table gives one message and no heading.
  if (!any) {
    msg_print("mdef: no matrices defined.\n");
    return 0;
  }
  msg_print("mdef\nmatrix            loc  rows  columns  definition\n");
  prt_nchar('-', 48, 1);
  for (int k = 0; k < maxmat; k++) {
    if (!mx_inuse(k)) continue;
    msg_print("%-16s  %3d %5d %6d    %s\n", mx_name(k), mx_owner(k), mx_rows(k), mx_cols(k),
              mx_getdef(k));
  }
  return 0;
}

int mfree(const char* text) {
  // The bare command releases the whole table. Every other form must name one matrix in brackets.
  if (std::strcmp(text, "mfree") == 0) {
    mx_tabfree();
    return 0;
  }
  if (text[5] != '(' || text[6] == '\0' || text[6] == ')') {
    mx_error(0);
    return -1;
  }
  char name[17];
  const char* q = mx_parsename(text + 6, name, 1);
  if (!q) return -1;
  if (q[0] != ')' || q[1] != '\0') {
    mx_error(0);
    return -1;
  }
  int k = mx_find(name, 0);
  if (k < 0) {
    mx_errcmd();
    msg_print("%s not defined.\n", name);
    return -1;
  }
  return mat_alloc(k, 0);
}

// Takes mdef(A,r,c) or mdef(A), either alone or followed by = and a source. The source is a
// variable list, a list of numbers or a file path.
int mdef(const char* text) {
  const bool present = dm_present();
  char name[17];
  if (text[4] != '(') {
    mx_error(0);
    return -1;
  }
  const char* q = mx_parsename(text + 5, name, 1);
  if (!q) return -1;
  int r = 0, c = 0;
  if (*q == ',') {
    q++;
    if (!read_dim(q, &r) || *q != ',') {
      mx_error(0);
      return -1;
    }
    q++;
    if (!read_dim(q, &c) || *q != ')') {
      mx_error(0);
      return -1;
    }
  } else if (*q == ')') {
    if (!present) {
      mx_errcmd();
      msg_print("Error: no data matrix.\n");
      return -1;
    }
    // Without dimensions there is a row for each case. c = 0 marks the columns as open until the
    // source is known.
    r = dm_noc;
    c = 0;
  } else {
    mx_error(0);
    return -1;
  }
  const char* s = q + 1;
  if (*s == '=') {
    const char* t = s + 1;
    if (*t == '\0') {
      mx_error(0);
      return -1;
    }
    // The first character decides. With a data matrix present, a source that begins like a
    // variable name is a variable list; without one the same text is taken as a file path.
    if (vt_namestart(static_cast<unsigned char>(*t)) && present) {
      // A variable list.
      // A bad list is reported after the line naming the command.
      int cnt = 0, ng = 0;
      // First parsed silently to learn whether the list is usable; the second call, with 1, prints
      // the message once mx_errcmd has named the command.
      vl_parse(t, &cnt, 0, &ng);
      if (cnt <= 0) {
        mx_errcmd();
        vl_parse(t, &cnt, 1, &ng);
        return -1;
      }
      int ok = -1;
      par_vlist(t, &ok);
      if (ok != 0 || par.v_n <= 0) return -1;
      if (c == 0) c = par.v_n;
      int k = mx_create(name, r, c);
      if (k < 0) return -1;
      double* d = mx_data(k);
      // Only the overlap is copied. A 10 by 3 matrix from 5 cases and 2 variables gets its upper
      // left 5 by 2 part, and the other elements stay as mx_create left them.
      int nr = r < dm_noc ? r : dm_noc, nc = c < par.v_n ? c : par.v_n;
      for (int i = 0; i < nr; i++)
        for (int j = 0; j < nc; j++)
          d[static_cast<std::int64_t>(i) * c + j + 1] = dm_getval(par.v[j], i);
      mx_setdef(k, text);
      return 0;
    }
    // Numbers and files need the columns from the command.
    if (c == 0) {
      mx_error(2);
      return -1;
    }
    int k = mx_create(name, r, c);
    if (k < 0) return -1;
    bool number = std::isdigit(static_cast<unsigned char>(*t)) || *t == '.' || *t == '-' ||
                  *t == '+';
    // The definition text is set only after the data have been read in full.
    if ((number ? def_numbers(k, t) : def_file(k, t)) != 0) return -1;
    mx_setdef(k, text);
    return 0;
  }
  // The variables of the data matrix in definition order.
  const int nvar = present ? vt_count() : 0;
  // c can be 0 here only when a data matrix is present, as mdef(A) was refused above otherwise, so
  // nvar is then at least 1.
  if (c == 0) c = nvar;
  int k = mx_create(name, r, c);
  if (k < 0) return -1;
  if (present) {
    double* d = mx_data(k);
    int nr = r < dm_noc ? r : dm_noc;
    int j = 0;
    for (int v = vt_first(); v >= 0 && j < c; v = vt_nextvar(v), j++)
      for (int i = 0; i < nr; i++) d[static_cast<std::int64_t>(i) * c + j + 1] = dm_getval(v, i);
  }
  mx_setdef(k, text);
  return 0;
}

int mdefb(const char* text) {
  // Block mode: variables, cases, a data matrix and the block numbers of
  // dblock for the cases in view.
  if (!dm_present() || bnoc < 1 || !dblock_num || dblock_size != dm_noc) {
    mx_error(12);
    return -1;
  }
  char name[17];
  const char* q = mx_parsename(text + 6, name, 1);
  if (!q) return -1;
  if (*q != ',') {
    mx_error(0);
    return -1;
  }
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(q + 1, 1, 0, &rows, &cols, &iv);
  if (!p) return -1;
  if (!scalar(0)) {
    mx_error(8);
    return -1;
  }
  int b = 0;
  // Users count blocks from 1 but dblock_num counts from 0, hence the comparisons with b - 1
  // below.
  if (!trunc_i32(mx_opdata[0][1], &b) || b < 1 || b > bnoc) {
    mx_error(13);
    return -1;
  }
  if (!mx_rparen(p, 0)) return -1;
  // The consecutive run of cases with block number b, from its first case.
  int first = -1;
  for (int i = 0; i < dm_noc; i++)
    if (dblock_num[i] == b - 1) {
      first = i;
      break;
    }
  int last = first;
  while (last + 1 < dm_noc && dblock_num[last + 1] == b - 1) last++;
  // With block numbers 0,1,1,1,2 and b = 2, first is 1 and last is 3, which gives 3 rows.
  const int r = last - first + 1;
  const int c = vt_count();
  int k = mx_create(name, r, c);
  if (k < 0) return -1;
  double* d = mx_data(k);
  int j = 0;
  for (int v = vt_first(); v >= 0 && j < c; v = vt_nextvar(v), j++)
    for (int i = 0; i < r; i++) d[static_cast<std::int64_t>(i) * c + j + 1] = dm_getval(v, first + i);
  mx_setdef(k, text);
  return 0;
}

// Takes no dimensions, so the file is read twice: once to find the shape and once to store the
// numbers.
int mdeff(const char* text) {
  char name[17];
  const char* q = mx_parsename(text + 6, name, 1);
  if (!q) return -1;
  if (q[0] != ')' || q[1] != '=' || q[2] == '\0') {
    mx_error(0);
    return -1;
  }
  const char* path = q + 2;
  std::FILE* f = file_openin(path, "r");
  if (!f) {
    mx_errcmd();
    msg_print("Error: can't open data file: %s\n", path);
    return -1;
  }
  // First pass: the rows are the lines with content, the columns the
  // numbers on the first of them.
  std::int64_t rows = 0;
  int cols = 0;
  {
    LineReader in(f);
    const char* line;
    while ((line = in.next())) {
      if (!content(line)) continue;
      if (rows == 0) {
        const char* p = line;
        double v;
        while (next_field(p, &v)) cols++;
      }
      rows++;
    }
    if (in.failed()) return read_failed(f, path, in);
  }
  if (rows == 0 || cols == 0) {
    std::fclose(f);
    mx_errcmd();
    msg_print("Error: file %s does not contain readable data.\n", path);
    return -1;
  }
  // Rows are counted in 64 bits so that this comparison works before the cast to int for
  // mx_create.
  if (rows > INT_MAX) {
    std::fclose(f);
    mx_error(2);
    return -1;
  }
  int k = mx_create(name, static_cast<int>(rows), cols);
  if (k < 0) {
    std::fclose(f);
    return -1;
  }
  mx_setdef(k, text);
  // The second pass starts at the top with a new reader, so its line numbers begin again at 1. It
  // must skip the same lines as the first pass for row to match rows.
  std::rewind(f);
  LineReader in(f);
  double* d = mx_data(k);
  std::int64_t row = 0;
  const char* line;
  while (row < rows && (line = in.next())) {
    if (!content(line)) continue;
    const char* p = line;
    for (int j = 0; j < cols; j++) {
      double v;
      // The first data line sets the width. A later line with fewer numbers is an error, and extra
      // fields are ignored.
      if (!next_field(p, &v)) {
        std::fclose(f);
        mx_errcmd();
        msg_print("Error: can't read entry (%lld,%d).\n", static_cast<long long>(row + 1), j + 1);
        return -1;
      }
      // row is 64 bits wide, so the product cannot overflow int in a large matrix.
      d[row * cols + j + 1] = v;
    }
    row++;
  }
  if (in.failed()) return read_failed(f, path, in);
  std::fclose(f);
  return 0;
}

int mdefc(const char* text) {
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(text + 6, 3, 0, &rows, &cols, &iv);
  if (!p) return -1;
  if (!scalar(0) || !scalar(1) || !scalar(2)) {
    mx_error(8);
    return -1;
  }
  int r = 0, c = 0;
  // The sizes are checked after truncation, so 0.5 becomes 0 and is refused.
  if (!trunc_i32(mx_opdata[0][1], &r) || !trunc_i32(mx_opdata[1][1], &c) || r < 1 || c < 1) {
    mx_error(2);
    return -1;
  }
  // Copied out before mx_result creates the matrix, so the fill does not depend on the operand's
  // storage afterwards.
  const double x = mx_opdata[2][1];
  p = mx_comma(p);
  if (!p) return -1;
  int k = -1;
  if (!mx_result(p, r, c, &k, text, 1)) return -1;
  double* d = mx_data(k);
  const std::int64_t n = static_cast<std::int64_t>(r) * c;
  for (std::int64_t i = 1; i <= n; i++) d[i] = x;
  return 0;
}

int mdefi(const char* text) {
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(text + 6, 2, 0, &rows, &cols, &iv);
  if (!p) return -1;
  if (!scalar(0) || !scalar(1)) {
    mx_error(8);
    return -1;
  }
  int r = 0, c = 0;
  if (!trunc_i32(mx_opdata[0][1], &r) || !trunc_i32(mx_opdata[1][1], &c) || r < 1 || c < 1) {
    mx_error(2);
    return -1;
  }
  p = mx_comma(p);
  if (!p) return -1;
  int k = -1;
  if (!mx_result(p, r, c, &k, text, 1)) return -1;
  double* d = mx_data(k);
  // The matrix need not be square: for 2 by 3, elements 1 and 5 become 1.
  const int m = r < c ? r : c;
  // Only the diagonal is written. The zeros elsewhere have to come from mx_result, which must
  // deliver a cleared matrix.
  for (int i = 0; i < m; i++) d[static_cast<std::int64_t>(i) * c + i + 1] = 1.0;
  return 0;
}

// Changes one element of an existing matrix, as in msetv(x,A(i,j)). No matrix is created and the
// definition text stays as it was.
int msetv(const char* text) {
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(text + 6, 1, 0, &rows, &cols, &iv);
  if (!p) return -1;
  if (!scalar(0)) {
    mx_error(8);
    return -1;
  }
  // Saved now, before the index expressions are evaluated by another mx_args call.
  const double x = mx_opdata[0][1];
  p = mx_comma(p);
  if (!p) return -1;
  char name[17];
  const char* q = mx_parsename(p, name, 1);
  if (!q) return -1;
  int k = mx_find(name, 0);
  if (k < 0) {
    mx_errcmd();
    msg_print("%s not defined.\n", name);
    return -1;
  }
  if (*q != '(') {
    mx_error(0);
    return -1;
  }
  q++;
  // Two literal integers, else two matrix expressions.
  int i = 0, j = 0;
  const char* lit = q;
  char* e = nullptr;
  long li = std::strtol(lit, &e, 10);
  bool literal = false;
  // "2,3)" is accepted as literals. In "1+1,3)" strtol stops at the plus sign, so literal stays
  // false and the expression reader starts again from q.
  if (e != lit && *e == ',') {
    const char* s2 = e + 1;
    char* e2 = nullptr;
    long lj = std::strtol(s2, &e2, 10);
    if (e2 != s2 && *e2 == ')' && li >= INT_MIN && li <= INT_MAX && lj >= INT_MIN &&
        lj <= INT_MAX) {
      i = static_cast<int>(li);
      j = static_cast<int>(lj);
      // Leaves q at the closing bracket, where the expression path must leave it too, so that one
      // check serves both.
      q = e2;
      literal = true;
    }
  }
  if (!literal) {
    // The 1 places the index operands in positions 1 and 2, which is why those are tested below
    // and not 0 and 1.
    q = mx_args(q, 2, 1, &rows, &cols, &iv);
    if (!q) return -1;
    if (!scalar(1) || !scalar(2)) {
      mx_error(8);
      return -1;
    }
    if (!trunc_i32(mx_opdata[1][1], &i) || !trunc_i32(mx_opdata[2][1], &j)) {
      mx_error(10);
      return -1;
    }
  }
  // The first bracket closes the index pair and the second closes the command. Nothing may follow.
  if (q[0] != ')' || q[1] != ')' || q[2] != '\0') {
    mx_error(0);
    return -1;
  }
  // The index expressions may have used the matrix table; look again.
  k = mx_find(name, 0);
  if (k < 0 || i < 1 || i > mx_rows(k) || j < 1 || j > mx_cols(k)) {
    mx_error(10);
    return -1;
  }
  // Row by row and 1-based: with 4 columns, element (2,3) is at 1 * 4 + 3 = 7.
  mx_data(k)[static_cast<std::int64_t>(i - 1) * mx_cols(k) + j] = x;
  return 0;
}

int mpr(const char* text) {
  const char* p = text + 3;
  int pairs = 0, append = 0;
  // The letters have a fixed order: mpr, mpr1, mpra and mpr1a are accepted, mpra1 is not.
  if (*p == '1') {
    pairs = 1;
    p++;
  }
  if (*p == 'a') {
    append = 1;
    p++;
  }
  int closed = 0;
  if (*p != '(') {
    mx_error(0);
    return -1;
  }
  const char* end = skip_group_closed(p, &closed);
  // From here on end points just behind the closing bracket, so end - 1 is the bracket itself. The
  // heading and path are measured from it.
  if (!closed || end[-1] != ')') {
    mx_error(0);
    return -1;
  }
  int rows = 0, cols = 0, iv = 1;
  const char* q = mx_args(p + 1, 1, 0, &rows, &cols, &iv);
  if (!q) return -1;
  std::string heading;
  if (*q == ',') {
    // All text from the comma to the bracket is the heading, further commas included. An empty one
    // is passed on as no heading.
    if (q + 1 < end - 1) heading.assign(q + 1, static_cast<std::size_t>(end - 1 - (q + 1)));
  } else if (q != end - 1) {
    mx_error(0);
    return -1;
  }
  const char* path = nullptr;
  if (*end == '=') {
    if (end[1] == '\0') {
      mx_error(0);
      return -1;
    }
    path = end + 1;
  }
  // The 1 of mpr1 has an effect only when mx_opiv[0] is set; otherwise the mode is 0 with or
  // without it.
  const int mode = mx_opiv[0] ? (pairs ? 2 : 1) : 0;
  int rc = mat_write(mx_oprows[0], mx_opcols[0], mx_opdata[0], mode, mx_ophi[0], mx_fmt.c_str(),
                     path, heading.empty() ? nullptr : heading.c_str(), append);
  return rc == 0 ? 0 : -1;
}

int mnvar(const char* text) {
  // Refusing here also means that the clean-up below cannot wipe a data matrix that was there
  // before the command.
  if (dm_exists) {
    mx_errcmd();
    msg_print("Error: a data matrix already exists.\n");
    return -1;
  }
  int rows = 0, cols = 0, iv = 0;
  const char* p = mx_args(text + 6, 1, 0, &rows, &cols, &iv);
  if (!p) return -1;
  if (!mx_rparen(p, 0)) return -1;
  if (cols > maxnv) {
    mx_errcmd();
    msg_print("Error: %d variables exceeds current maximum.\n", cols);
    return -1;
  }
  // Undo everything on a failure: no half-built data matrix stays behind.
  auto fail = [] {
    vt_clearall();
    dm_ncases = 0;
    dm_noc = 0;
    dm_nrows = 0;
    dm_exists = 0;
    return -1;
  };
  // Keeps the variable slot of each column, since the values are stored only after all variables
  // are defined.
  std::vector<int> slots(static_cast<std::size_t>(cols));
  for (int k = 1; k <= cols; k++) {
    char def[160];
    // For the second column of A with width 10 and 4 decimals this gives V2<8>[10.4]=M:A2.
    std::snprintf(def, sizeof def, "V%d<8>[%d.%d]=M:%s%d", k, par.mfmt_w, par.mfmt_p, mx_optext, k);
    if (vt_define(def, 0) != 0) {
      mx_errcmd();
      msg_print("Error: can't save variable definitions.\n");
      return fail();
    }
    // vt_tail is read straight after the definition, while it still refers to the variable just
    // added.
    slots[static_cast<std::size_t>(k - 1)] = vt_tail;
  }
  dm_nrows = rows;
  dm_ncases = rows;
  dm_noc = rows;
  if (vt_colalloc(slots[0], 1) != 0) {
    mx_errcmd();
    err_report(ERR_NOMEM, 1);
    return fail();
  }
  // mx_elem counts rows and columns from 1 but cases count from 0, hence j - 1.
  for (int k = 1; k <= cols; k++)
    for (int j = 1; j <= rows; j++) dm_setval(mx_elem(0, j, k), slots[static_cast<std::size_t>(k - 1)], j - 1);
  // Set last, so the data matrix does not count as existing until every value is stored.
  dm_exists = 1;
  msg_trace("Created data matrix with %d variables and %d cases.\n", cols, rows);
  return 0;
}

// Accepts mdefg=A as well as mdefg(gn=2,sc=0)=A. Without options the graph number is 1 and a
// missing edge becomes -1.
int mdefg(const char* text) {
  // Options: gn= (graph number, at least 0) and sc= (the value of a
  // missing edge), in any order.
  const char* q = text + 5;
  int gn = 1;
  double sc = -1;
  if (*q == '(') {
    q++;
    while (*q != ')') {
      int len = 0;
      // %n stores the length matched and does not count in the result of sscanf. A negative gn
      // fails this test, matches no other option and ends as a syntax error.
      if (std::sscanf(q, "gn=%d%n", &gn, &len) == 1 && len > 0 && gn >= 0) {
        q += len;
      } else if (std::sscanf(q, "sc=%lg%n", &sc, &len) == 1 && len > 0) {
        q += len;
      } else {
        mx_error(0);
        return -1;
      }
      // Skipping the comma leads back to the loop test. The end of the text matches no option, so
      // an unclosed bracket ends in the error branch.
      if (*q == ',') q++;
      else if (*q != ')') {
        mx_error(0);
        return -1;
      }
    }
    q++;
  }
  if (*q != '=') {
    mx_error(0);
    return -1;
  }
  char name[17];
  const char* e = mx_parsename(q + 1, name, 1);
  if (!e) return -1;
  if (*e != '\0') {
    mx_error(0);
    return -1;
  }
  if (gdd_select(gn, 0) != 0) return -1;
  // The number is taken back from par after the selection, and GD_NP is read only then, so both
  // belong to the selected graph.
  gn = par.gn;
  const int n = GD_NP;
  int k = mx_create(name, n, n);
  if (k < 0) return -1;
  mx_setdef(k, text);
  double* d = mx_data(k);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      // A negative value stands for a missing edge. With sc=0 a value of -1 is stored as 0, while
      // 2.5 is stored unchanged.
      double v = gdd_edge(i, j, gn);
      d[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j) + 1] =
          v < 0 ? sc : v;
    }
  return 0;
}
