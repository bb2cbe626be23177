// Combinatorial patterns: com and its step routines (see com.h).
#include "stats/com.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/nvar.h"
#include <charconv>
#include <cstdio>
#include <cstring>

// Steps through combinatorial patterns in place and writes them as numbered records to a file. com
// parses the command, sizes the arrays and calls one step routine per record, first with init set
// and then without, until it returns 0. The pattern array, for permutations together with c and o,
// carries the whole state between calls, so nothing else may change it in between.
int com_mtuple(int n, int m, std::int32_t* a, int init) {
  if (init) {
    for (int i = 0; i < m; i++) a[i] = 0;
    return 1;
  }
  for (int i = 0; i < m; i++) {
    if (a[i] < n - 1) {
      a[i]++;
      for (int k = 0; k < i; k++) a[k] = 0;
      return 1;
    }
  }
  return 0;
}

int com_ntuple(int n, std::int32_t* a, int init) { return com_mtuple(n, n, a, init); }

int com_mset(int n, int m, std::int32_t* a, int init) {
  if (!init) {
    for (int i = 1; i <= m; i++) {
      // Position j can hold at most n - i, since i - 1 larger symbols must follow it. With n=5 and
      // the set 0 3 4, positions 2 and 1 are at their limits, so position 0 rises to 1 and the
      // rest restart right behind it: 1 2 3.
      const int j = m - i;
      if (a[j] < n - i) {
        a[j]++;
        for (int k = j + 1; k < m; k++) a[k] = a[k - 1] + 1;
        return 1;
      }
    }
  }
  for (int i = 0; i < m; i++) a[i] = i;
  return init ? 1 : 0;
}

int com_nextperm(int n, std::int32_t* a, std::int32_t* c, std::int32_t* o, int init) {
  if (init) {
    for (int i = 0; i < n; i++) {
      a[i] = i;
      c[i] = 0;
      o[i] = 1;
    }
    return 1;
  }
  // Plain changes: position j moves its element one step in its direction;
  // at either end the direction turns and the next lower position moves.
  int j = n - 1, s = 0;
  for (;;) {
    const int q = c[j] + o[j];
    c[j] = q;
    if (q == j + 1 || q == 0) {
      if (q == j + 1) {
        o[j] = -1;
      } else {
        o[j] = 1;
        // An element resting at the left end pushes the block of the lower positions one place to
        // the right; s adds that offset to the swap indices below.
        s++;
      }
      // Nothing below position 1 can move, so a turn here ends the sequence. For n=3 the patterns
      // are 012, 102, 120, 210, 201, 021.
      if (j <= 1) return 0;
      j--;
      continue;
    }
    std::int32_t t = a[s + q - 1];
    a[s + q - 1] = a[s + q];
    a[s + q] = t;
    return 1;
  }
}

namespace {

// Appends v right-aligned in width w and the separator to line.
char* put_int(char* out, long long v, int w, char sep) {
  char num[24];
  auto r = std::to_chars(num, num + sizeof num, v);
  const int len = static_cast<int>(r.ptr - num);
  // A number longer than w is written in full, not cut.
  for (int k = len; k < w; k++) *out++ = ' ';
  std::memcpy(out, num, static_cast<std::size_t>(len));
  out += len;
  if (sep) *out++ = sep;
  return out;
}

}  // namespace

int com() {
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  msg_print("Combinatorial patterns. ");
  mem_print();
  if (par_parse(cmdbuf + 3, RHS_OUTFILE, 1) != 0) {
    cmd_reset();
    return -1;
  }
  const int n = par.n < 1 ? 1 : par.n;
  int m = par.m < 1 ? 1 : par.m;
  const int opt = par.opt > 4 ? 3 : par.opt;
  // The m-tuples of option 3 have m positions, which may be more than n.
  BookedVec<std::int32_t> a, c, o;
  const std::size_t len = static_cast<std::size_t>(n > m ? n : m) + 1;
  if (!a.resize(len) || (opt == 4 && (!c.resize(len) || !o.resize(len)))) {
    err_report(ERR_NOMEM, 1);
    cmd_reset();
    return -1;
  }
  switch (opt) {
    case 1: out_direct("Option 1: all n-tuples (n=%d).\n", n); break;
    case 2:
      out_direct("Option 2: all m-sets (n=%d, m=%d).\n", n, m);
      // com_mset needs m <= n; the arrays were sized from the larger value, so the lowered m still
      // fits.
      if (m > n) m = n;
      break;
    case 3: out_direct("Option 3: all m-tuples (n=%d, m=%d).\n", n, m); break;
    default: out_direct("Option 4: all permutations (n=%d).\n", n); break;
  }
  const int L = opt == 1 || opt == 4 ? n : m;
  const int w = par.nfmt;
  const char sep = par.fmtsep;
  // One record: its number and L symbols, each in at most 21 characters
  // beside the width.
  BookedVec<char> line;
  if (!line.resize((static_cast<std::size_t>(L) + 1) * (static_cast<std::size_t>(w) + 22) + 2)) {
    err_report(ERR_NOMEM, 1);
    cmd_reset();
    return -1;
  }
  std::FILE* fp = par.rhs_fp;
  long long records = 0;
  // Only the first pass sets init, so the starting pattern takes the same path to the file as the
  // others. Option 3 with n=2, m=2 writes 00, 10, 01, 11.
  for (int init = 1;; init = 0) {
    int more = 0;
    switch (opt) {
      case 1: more = com_ntuple(n, a.data(), init); break;
      case 2: more = com_mset(n, m, a.data(), init); break;
      case 3: more = com_mtuple(n, m, a.data(), init); break;
      default: more = com_nextperm(n, a.data(), c.data(), o.data(), init); break;
    }
    if (!more) break;
    records++;
    char* p = put_int(line.data(), records, w, sep);
    for (int i = 0; i < L; i++) p = put_int(p, a[i], w, sep);
    *p++ = '\n';
    if (std::fwrite(line.data(), 1, static_cast<std::size_t>(p - line.data()), fp) !=
        static_cast<std::size_t>(p - line.data()))
      break;
  }
  int rc = nv_fileclose(&par.rhs_fp, par.rhs_name);
  par.rhs_open = 0;
  if (rc == 0) msg_print("%lld records written to: %s\n", records, par.rhs_name);
  cmd_reset();
  return rc == 0 ? 0 : -1;
}
