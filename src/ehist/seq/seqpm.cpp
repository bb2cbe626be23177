// The command seqpm: per case, the number of occurrences of up to 20
// patterns of states and wildcards in the case's sequence, found by a small
// automaton over a 0/1 matrix of pattern positions by sequence positions.
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "ehist/seq/seq.h"
#include "ehist/seq/seqm.h"
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Wildcard codes of a pattern element.
constexpr int PM_ANY = -1, PM_REPEAT = -2, PM_RUN = -3, PM_STAR = -4;

int done(int r) {
  seqm_costs(0);
  cmd_reset();
  return r;
}

char wildcard(int code) {
  switch (code) {
    case PM_ANY: return '?';
    case PM_REPEAT: return '+';
    case PM_RUN: return '-';
    default: return '*';
  }
}

// The pattern's elements separated by ",".
void seqpm_parse(int i) {
  // The elements have been read before; this prints them, a value of 0 or more as a state and a
  // negative one as its wildcard sign, for example 1,?,2.
  for (int r = 0; r < par.ps_len[i]; r++) {
    int f = par.ps[i][static_cast<std::size_t>(r)];
    if (r > 0) msg_print(",");
    if (f >= 0) msg_print("%d", f);
    else msg_print("%c", wildcard(f));
  }
  msg_print("\n");
}

// The match matrix: (P + 1) rows of W = L + 1 columns.
struct MatchMatrix {
  BookedVec<unsigned char> cell;
  // The row stride used by at(), so it must be set before a cell is addressed.
  int W = 0;
  unsigned char& at(int r, int c) { return cell[static_cast<std::size_t>(r) * W + c]; }
};

// Number of non-overlapping leftmost-longest occurrences of pattern i in
// x[0 ... m-1] (state values).
int seqpm_echo(int i, const int* x, int m, MatchMatrix& M, std::FILE* df) {
  const std::int16_t* p = par.ps[i].data();
  const int P = par.ps_len[i];
  if (df) {
    std::fputs("Pattern:", df);
    for (int r = 0; r < P; r++) {
      if (p[r] >= 0) std::fprintf(df, " %d", p[r]);
      else std::fprintf(df, " %c", wildcard(p[r]));
    }
    std::fputs("\n", df);
  }
  std::fill(M.cell.begin(), M.cell.end(), 0);
  // Cell (r, c) is 1 when the first r elements can account for the positions of the current
  // attempt up to c. Column 0 is the state before an attempt, and (0, 0) is its starting point.
  M.at(0, 0) = 1;
  // Leading '-' and '*' may match nothing, so the elements after them are open from the start. For
  // the pattern *,3 this sets (1, 0), and a 3 in the first position can match at once.
  for (int r = 0; r < P && M.at(r, 0) && (p[r] == PM_RUN || p[r] == PM_STAR); r++) M.at(r + 1, 0) = 1;
  int count = 0, s = 0;
  while (s < m) {
    // active counts the positions at which some part of the pattern was still alive, end is the
    // last position that completed the whole pattern.
    int active = 0, end = -1;
    for (int k = s; k < m; k++) {
      // Position k fills column k + 1. The first position of an attempt continues from column 0,
      // the later ones from the column before; row 0 is cleared there, so no second attempt starts
      // halfway.
      const int c = k + 1, cp = k == s ? 0 : k;
      const int e = x[k], prev = k > 0 ? x[k - 1] : 0;
      for (int r = 0; r <= P; r++) M.at(r, c) = 0;  // never reads an earlier attempt
      bool any = false;
      for (int r = 0; r < P; r++) {
        const int f = p[r];
        bool set = false;
        // '-' and '*' may be passed without using a position. This reads row r of the column being
        // filled, so r must run upwards.
        if (M.at(r, c) && (f == PM_RUN || f == PM_STAR)) set = true;
        else if (M.at(r, cp) && (f == e || f == PM_ANY || f == PM_RUN || f == PM_STAR ||
                                 (f == PM_REPEAT && e == prev)))
          set = true;
        else if (M.at(r + 1, cp) && (f == PM_STAR || ((f == PM_REPEAT || f == PM_RUN) && e == prev)))
          set = true;
        if (set) {
          M.at(r + 1, c) = 1;
          any = true;
        }
      }
      if (!any) break;
      active++;
      // The scan goes on after a full match, so end moves to the longest one. Pattern 1,+ on 1 1
      // 2: position 0 sets (1, 1), position 1 sets (2, 2) and end = 1, position 2 sets nothing and
      // stops the scan. The count is 1.
      if (M.at(P, c)) end = k;
    }
    if (end < 0) {
      // Without a full match the next attempt starts one position further on.
      s++;
      continue;
    }
    count++;
    if (df) {
      std::fputs("  Match:", df);
      for (int k = s; k <= end; k++) std::fprintf(df, " %d", x[k]);
      std::fputs("\n", df);
    }
    s += active;
  }
  return count;
}

// Prints what seqpm_echo left in M, so it must run directly after that call for the same pattern;
// the next pattern clears the matrix.
void seqpm_pmat(int i, const int* x, int m, MatchMatrix& M, std::FILE* df) {
  const std::int16_t* p = par.ps[i].data();
  const int P = par.ps_len[i];
  std::fputs("\nD Matrix\n         ", df);
  for (int k = 0; k < m; k++) std::fprintf(df, "%3d ", x[k]);
  std::fputs("\n    ", df);
  // Four characters for each of the m + 1 columns: 24 dashes for m = 5.
  fprt_nchar(df, '-', 4 * m + 4, 1);
  for (int r = 0; r <= P; r++) {
    if (r == 0) std::fputs("    |", df);
    else if (p[r - 1] < 0) std::fprintf(df, "  %c |", wildcard(p[r - 1]));
    else std::fprintf(df, "%3d |", p[r - 1]);
    for (int c = 0; c <= m; c++) std::fprintf(df, "%3d ", M.at(r, c));
    std::fputs("\n", df);
  }
  std::fputs("\n", df);
}

// The columns follow the records of seqpm: case number, length, one count per pattern, covariates.
// With four patterns the counts take c3 to c6 and the covariates start at c7.
int seqpm_desc(const char* datafile, long records) {
  std::FILE* fp = par.dnuq_fp;
  const int w = par.nfmt;
  seq_deschead(fp, datafile, records);
  std::fprintf(fp, "  SID  <5>[%d.0] = c1  , # sequence case number\n", w);
  std::fprintf(fp, "  SLEN <5>[%d.0] = c2  , # sequence length\n", w);
  int col = 3;
  for (int j = 1; j <= par.ps_n; j++)
    std::fprintf(fp, "  SM%-2d <5>[%d.0] = c%-3d, # number of matches, pattern %d\n", j, w, col++, j);
  seq_descv(fp, col, "%-3d");
  std::fputs(");\n", fp);
  return seq_descclose();
}

}  // namespace

int seqpm() {
  if (cmd_echo(0) != 0) return done(-1);
  msg_print("Sequence pattern matching. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  if (par_parse(cmdbuf + 5, RHS_OUTFILE, 1) != 0) return done(-1);
  if (seqm_smcheck() != 0) return done(-1);
  SeqmState& s = seqm;
  s.slot = seq_select(par.sn, 1);
  if (s.slot < 0) return done(-1);
  s.t0 = seq_tab.tmin[s.slot];
  s.t1 = seq_tab.tmax[s.slot];
  // Both ends of the axis count: 0 to 9 gives L = 10.
  s.L = s.t1 - s.t0 + 1;
  if (s.L > INT_MAX - 2) {  // the matrices have L + 1 columns
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  s.ns = seq_nstates(s.slot);
  s.skip_gaps = par.sm[1] != 0;
  s.skip_same = par.sm[2] != 0;
  msg_print("Number of states: %d. Max sequence length: %d\n", s.ns, s.L);
  msg_print("\nSearching for patterns.\n");
  if (par.ps_n <= 0) {
    err_report(ERR_NO_PATTERNS, 1);
    return done(-1);
  }
  int pmax = 0;
  for (int i = 0; i < par.ps_n; i++) {
    msg_print("Pattern%2d: ", i + 1);
    seqpm_parse(i);
    // The matrix is allocated once for the longest pattern; shorter ones use its first rows.
    pmax = imax(pmax, par.ps_len[i]);
  }
  MatchMatrix M;
  BookedVec<int> x;
  M.W = s.L + 1;
  if (!s.A.resize(static_cast<std::size_t>(s.L)) || !x.resize(static_cast<std::size_t>(s.L)) ||
      !M.cell.resize(static_cast<std::size_t>(pmax + 1) * M.W)) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  std::FILE* df = par.df_fp;
  if (df) std::fputs("Pattern search test output\n\n", df);
  const BookedVec<std::int16_t>& list = seq_tab.space[s.slot].list;
  std::FILE* fp = par.rhs_fp;
  const char* nf = par.nfmt_str.c_str();
  long records = 0, progress = 0;
  int skipped = 0;
  for (int cs = 0; cs < dm_noc; cs++) {
    int m = seqm_getseq(cs, s.slot, s.A.data());
    // Such a case gets no record and is only counted for the message at the end, so the file can
    // hold fewer records than there are cases.
    if (m <= 0) {
      skipped++;
      continue;
    }
    // s.A holds positions in the list of states, but the patterns are written in state values, so
    // the sequence is translated before matching.
    for (int k = 0; k < m; k++) x[static_cast<std::size_t>(k)] = list[static_cast<std::size_t>(s.A[static_cast<std::size_t>(k)])];
    std::fprintf(fp, nf, cs + 1);
    std::fprintf(fp, nf, m);
    if (df) {
      std::fprintf(df, "Sequence A (case number %d)\n", cs + 1);
      for (int k = 0; k < m; k++) std::fprintf(df, " %2d", x[static_cast<std::size_t>(k)]);
      std::fputs("\n\n", df);
    }
    for (int i = 0; i < par.ps_n; i++) {
      std::fprintf(fp, nf, seqpm_echo(i, x.data(), m, M, df));
      if (df) seqpm_pmat(i, x.data(), m, M, df);
    }
    progress++;
    if (silent < 2 && progress % 100 == 0) std::fprintf(stderr, "Done: %7ld     %c", progress, '\r');
    seq_putv(fp, cs);
    std::fputc('\n', fp);
    records++;
  }
  msg_print("\nNumber of sequences (cases): %d\n", dm_noc);
  msg_print("Sequences with zero length or internal gaps: %d\n", skipped);
  std::string name = par.rhs_name;
  if (seq_close(records, true) != 0) return done(-1);
  int rc = 0;
  // The result is kept instead of returned, so the test output below is still closed and reported
  // when the description fails.
  if (par.dnuq && par.dnuq_fp && records > 0) rc = seqpm_desc(name.c_str(), records);
  if (df) {
    if (nv_fileclose(&par.df_fp, par.df_name) != 0) return done(-1);
    msg_print("Test output written to: %s\n", par.df_name);
  }
  return done(rc);
}
