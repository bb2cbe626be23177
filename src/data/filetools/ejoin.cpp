// ejoin: joins two event files unit by unit on a common time axis.  Each
// file holds blocks of records of one unit (field 1), each record an
// interval from its starting (field 4) to its ending time (field 5) with a
// value (field 6) and further variables; for every unit the time axis is
// cut at every time of either block and one output record is written per
// elementary interval and level, with the values of the records of both
// files that cover it (-3 for a side without one).
#include "data/filetools/filetools.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/scan.h"
#include "core/shared.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int done(int r) {
  cmd_reset();
  return r;
}

constexpr int MISSING = -3;

// One input file with its current block.
struct EventFile {
  std::FILE* fp = nullptr;
  const char* name = nullptr;
  int which = 0;        // 1 or 2
  int nx = 0;           // further variables
  BookedVec<char> line;
  std::int64_t lines = 0;   // lines read
  std::int64_t blocks = 0;
  std::int64_t cut = 0;     // non-integral fields cut to integers
  bool pending = false;     // a parsed record waits as the next block's first
  bool exhausted = false;
  std::int64_t pend_line = 0;
  // The waiting record: id, start, end, value and further variables.
  int p_id = 0, p_ts = 0, p_tf = 0, p_val = 0;
  std::vector<double> p_x;
  // The current block: n records.
  int n = 0;
  int id = 0;
  bool have_prev = false;
  int prev_id = 0;
  BookedVec<int> ts, tf, val, order;
  BookedVec<double> x;  // nx per record
  int levels = 0;
};

int g_len = 1000, g_max = 1000, g_nw = 1;

// A field as an integer: false after the range error.
bool int_field(EventFile& f, double v, int* out) {
  if (!(v >= static_cast<double>(INT_MIN) && v < static_cast<double>(INT_MAX) + 1.0)) {
    msg_print("Error: value out of range in record %lld of %s.\n", static_cast<long long>(f.lines),
              f.name);
    return false;
  }
  double t = std::trunc(v);
  if (t != v) f.cut++;
  *out = static_cast<int>(t);
  return true;
}

// The numbers of a line into v; their count.
int numbers(const char* s, std::vector<double>& v) {
  v.clear();
  const char* p = s;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ',') p++;
    if (!*p) break;
    char* e = nullptr;
    double d = std::strtod(p, &e);
    if (e == p) break;
    v.push_back(d);
    p = e;
  }
  return static_cast<int>(v.size());
}

// Reads the next record with content into the waiting record: 1, 0 at the
// end of the file, -1 after an error (reported).
int next_record(EventFile& f, std::vector<double>& v) {
  for (;;) {
    std::int64_t r = ft_readline(f.fp, f.line, f.name, f.lines + 1);
    if (r <= 0) return static_cast<int>(r);
    f.lines++;
    std::int64_t l = r;
    if (l > 0 && f.line[static_cast<std::size_t>(l) - 1] == '\n') l--;
    if (l > g_len) {
      ft_toolong(f.lines, f.name, g_len);
      return -1;
    }
    if (!line_hascontent(f.line.data())) continue;
    int cnt = numbers(f.line.data(), v);
    if (cnt < 6 + f.nx) {
      msg_print("Error: found less than %d variables in file %s.\n", 6 + f.nx, f.name);
      return -1;
    }
    if (!int_field(f, v[0], &f.p_id) || !int_field(f, v[3], &f.p_ts) || !int_field(f, v[4], &f.p_tf) ||
        !int_field(f, v[5], &f.p_val))
      return -1;
    if (f.p_tf < f.p_ts) {
      msg_print("Error: record %lld of %s ends before it starts.\n", static_cast<long long>(f.lines),
                f.name);
      return -1;
    }
    f.p_x.assign(v.begin() + 6, v.begin() + 6 + f.nx);
    f.pend_line = f.lines;
    return 1;
  }
}

// Reads the next block (its first record is the waiting one): 1, 0 when
// the file is exhausted, -1 after an error.
int read_block(EventFile& f, std::vector<double>& v) {
  f.n = 0;
  if (!f.pending) {
    f.exhausted = true;
    return 0;
  }
  f.id = f.p_id;
  if (f.have_prev && f.id < f.prev_id) {
    msg_print("Error: %s not sorted in ascending order of identifiers (record %lld).\n", f.name,
              static_cast<long long>(f.pend_line));
    return -1;
  }
  f.have_prev = true;
  f.prev_id = f.id;
  for (;;) {
    if (f.n >= g_max) {
      msg_print("Error: exceeded max block size in file %s\n", f.name);
      return -1;
    }
    const std::size_t i = static_cast<std::size_t>(f.n);
    f.ts[i] = f.p_ts;
    f.tf[i] = f.p_tf;
    f.val[i] = f.p_val;
    for (int k = 0; k < f.nx; k++) f.x[i * static_cast<std::size_t>(f.nx) + static_cast<std::size_t>(k)] = f.p_x[static_cast<std::size_t>(k)];
    f.n++;
    int r = next_record(f, v);
    if (r < 0) return -1;
    if (r == 0) {
      f.pending = false;
      break;
    }
    if (f.p_id != f.id) break;
  }
  f.blocks++;
  // The records in ascending order of starting times (ties in input order).
  for (int i = 0; i < f.n; i++) f.order[static_cast<std::size_t>(i)] = i;
  std::stable_sort(f.order.begin(), f.order.begin() + f.n,
                   [&f](int a, int b) { return f.ts[static_cast<std::size_t>(a)] < f.ts[static_cast<std::size_t>(b)]; });
  // Levels: the records that follow record i and start before its end get
  // levels 1, 2, ...; the first that starts at or after it gets level 0.
  int top = 0;
  for (int i = 0; i < f.n; i++) {
    const int end = f.tf[static_cast<std::size_t>(f.order[static_cast<std::size_t>(i)])];
    int k = 1;
    for (int j = i + 1; j < f.n; j++) {
      if (f.ts[static_cast<std::size_t>(f.order[static_cast<std::size_t>(j)])] >= end) break;
      top = std::max(top, k);
      k++;
    }
  }
  f.levels = top + 1;
  if (f.levels > g_nw) {
    msg_print("Error: exceeded max number of levels in file %s.\n", f.name);
    return -1;
  }
  return 1;
}

// The records of f that cover [t, ...): record indices in start order.
void covering(const EventFile& f, int t, std::vector<int>& out) {
  out.clear();
  for (int i = 0; i < f.n; i++) {
    int r = f.order[static_cast<std::size_t>(i)];
    if (f.ts[static_cast<std::size_t>(r)] > t) break;
    if (f.tf[static_cast<std::size_t>(r)] > t) out.push_back(r);
  }
}

// Writes a number with the k-th format of list (the last one serving for
// later columns) or with the default.
void put_num(std::FILE* fp, int list, int k, double v, bool integral) {
  const int n = par.fmtk_n[list];
  if (n > 0) {
    std::fprintf(fp, par.fmtk_fmt[list][static_cast<std::size_t>(std::min(k, n - 1))].c_str(), v);
  } else if (integral) {
    std::fprintf(fp, "%d ", static_cast<int>(v));
  } else {
    std::fprintf(fp, "%lg ", v);
  }
}

struct Writer {
  std::FILE* out = nullptr;
  std::int64_t written = 0;
  std::vector<int> times, c1, c2;
  // Writes one unit from the blocks of the files given (a or b nullptr for
  // a side without a block); g1, g2 say which files the command has.
  void unit(int id, const EventFile* a, const EventFile* b, const EventFile* g1,
            const EventFile* g2) {
    times.clear();
    for (const EventFile* f : {a, b}) {
      if (!f) continue;
      for (int i = 0; i < f->n; i++) {
        times.push_back(f->ts[static_cast<std::size_t>(i)]);
        times.push_back(f->tf[static_cast<std::size_t>(i)]);
      }
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    const int m = static_cast<int>(times.size()) - 1;
    // The number of output records of the unit first.
    std::int64_t count = 0;
    for (int k = 0; k < m; k++) {
      std::size_t n1 = 0, n2 = 0;
      if (a) {
        covering(*a, times[static_cast<std::size_t>(k)], c1);
        n1 = c1.size();
      }
      if (b) {
        covering(*b, times[static_cast<std::size_t>(k)], c2);
        n2 = c2.size();
      }
      count += static_cast<std::int64_t>(std::max<std::size_t>({n1, n2, 1}));
    }
    for (int k = 0; k < m; k++) {
      c1.clear();
      c2.clear();
      if (a) covering(*a, times[static_cast<std::size_t>(k)], c1);
      if (b) covering(*b, times[static_cast<std::size_t>(k)], c2);
      const std::size_t nl = std::max<std::size_t>({c1.size(), c2.size(), 1});
      for (std::size_t lev = 0; lev < nl; lev++) {
        int col = 0;
        put_num(out, 0, col++, id, true);
        put_num(out, 0, col++, static_cast<double>(count), true);
        put_num(out, 0, col++, k + 1, true);
        put_num(out, 0, col++, static_cast<double>(lev), true);
        put_num(out, 0, col++, times[static_cast<std::size_t>(k)], true);
        put_num(out, 0, col++, times[static_cast<std::size_t>(k) + 1], true);
        int r1 = lev < c1.size() ? c1[lev] : -1;
        int r2 = lev < c2.size() ? c2[lev] : -1;
        if (g1) put_num(out, 0, col++, r1 >= 0 ? a->val[static_cast<std::size_t>(r1)] : MISSING, true);
        if (g2) put_num(out, 0, col++, r2 >= 0 ? b->val[static_cast<std::size_t>(r2)] : MISSING, true);
        if (g1)
          for (int j = 0; j < g1->nx; j++)
            put_num(out, 1, j, r1 >= 0 ? a->x[static_cast<std::size_t>(r1) * static_cast<std::size_t>(g1->nx) + static_cast<std::size_t>(j)] : MISSING, false);
        if (g2)
          for (int j = 0; j < g2->nx; j++)
            put_num(out, 2, j, r2 >= 0 ? b->x[static_cast<std::size_t>(r2) * static_cast<std::size_t>(g2->nx) + static_cast<std::size_t>(j)] : MISSING, false);
        std::fputc('\n', out);
        written++;
        prog_records(static_cast<long>(written), 0, 1);
      }
    }
  }
};

}  // namespace

int ejoin() {
  if (cmd_echo(0) != 0) return done(-1);
  if (ft_outnotin(cmdbuf + 5, true) != 0) return done(-1);
  if (par_parse(cmdbuf + 5, RHS_OUTFILE, 1) != 0) return done(-1);
  g_max = par.max_par <= 0 ? 1000 : par.max_par;
  g_nw = par.nw;
  g_len = par.len <= 0 ? 1000 : par.len;
  msg_print("Join two event data files. Current memory: %lld bytes.\n\n",
            static_cast<long long>(mem_current));
  msg_print("Outputfile : %s\n", par.rhs_name);
  msg_print("Max block size: %d\n", g_max);
  msg_print("Max number of levels: %d\n", g_nw);
  msg_print("Max record length: %d\n", g_len);
  EventFile f1, f2;
  f1.fp = par.if1 ? par.if1_fp : nullptr;
  f1.name = par.if1_name;
  f1.which = 1;
  f2.fp = par.if2 ? par.if2_fp : nullptr;
  f2.name = par.if2_name;
  f2.which = 2;
  if (!f1.fp && !f2.fp) {
    msg_print("Error: need at least one input file (if1= or if2=).\n");
    return done(-1);
  }
  std::vector<double> v;
  for (EventFile* f : {&f1, &f2}) {
    if (!f->fp) continue;
    // The first record tells the number of further variables.
    f->nx = 0;
    std::int64_t before = f->lines;
    int cnt = 0;
    for (;;) {
      std::int64_t r = ft_readline(f->fp, f->line, f->name, f->lines + 1);
      if (r < 0) return done(-1);
      if (r == 0) break;
      f->lines++;
      if (line_hascontent(f->line.data())) {
        cnt = numbers(f->line.data(), v);
        break;
      }
    }
    msg_print("Inputfile %d: %s  (%d variables)\n", f->which, f->name, cnt);
    if (cnt < 6) {
      msg_print("Error: need at least 6 variables.\n");
      return done(-1);
    }
    f->nx = cnt - 6;
    if (!f->ts.resize(static_cast<std::size_t>(g_max)) || !f->tf.resize(static_cast<std::size_t>(g_max)) ||
        !f->val.resize(static_cast<std::size_t>(g_max)) || !f->order.resize(static_cast<std::size_t>(g_max)) ||
        !f->x.resize(static_cast<std::size_t>(g_max) * static_cast<std::size_t>(f->nx) + 1)) {
      err_report(ERR_NOMEM, 1);
      return done(-1);
    }
    // Read the first record again as a record of the file.
    std::rewind(f->fp);
    f->lines = before;
    int r = next_record(*f, v);
    if (r < 0) return done(-1);
    f->pending = r > 0;
  }
  Writer w;
  w.out = par.rhs_fp;
  const EventFile* g1 = f1.fp ? &f1 : nullptr;
  const EventFile* g2 = f2.fp ? &f2 : nullptr;
  std::int64_t common = 0;
  int r1 = g1 ? read_block(f1, v) : 0;
  int r2 = g2 ? read_block(f2, v) : 0;
  if (r1 < 0 || r2 < 0) return done(-1);
  while (r1 > 0 || r2 > 0) {
    if (r1 > 0 && (r2 <= 0 || f1.id < f2.id)) {
      w.unit(f1.id, &f1, nullptr, g1, g2);
      r1 = read_block(f1, v);
    } else if (r2 > 0 && (r1 <= 0 || f2.id < f1.id)) {
      w.unit(f2.id, nullptr, &f2, g1, g2);
      r2 = read_block(f2, v);
    } else {
      w.unit(f1.id, &f1, &f2, g1, g2);
      common++;
      r1 = read_block(f1, v);
      r2 = read_block(f2, v);
    }
    if (r1 < 0 || r2 < 0) return done(-1);
    if (par.noc_set && std::max(f1.lines, f2.lines) >= par.noc) break;
  }
  prog_records(static_cast<long>(w.written), 1, 1);
  if (par_filecheck(w.out) != 0) return done(-1);
  msg_print("\n");
  for (const EventFile* f : {g1, g2}) {
    if (!f) continue;
    msg_print("Read %lld records (%lld blocks) from: %s\n", static_cast<long long>(f->lines),
              static_cast<long long>(f->blocks), f->name);
    if (f->cut > 0)
      msg_print("Warning: %lld non-integral time(s) or value(s) in %s cut to integers.\n",
                static_cast<long long>(f->cut), f->name);
  }
  if (g1 && g2) msg_print("Number of common blocks: %lld\n", static_cast<long long>(common));
  msg_print("%lld records written to %s\n", static_cast<long long>(w.written), par.rhs_name);
  return done(0);
}
