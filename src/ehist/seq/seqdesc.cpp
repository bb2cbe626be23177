// The descriptive sequence commands: seqlg (length and gaps per case), seqgc
// (durations and episodes per case), seqsd (state distribution per time
// point), seqen (entropy per time point), seqtp (transition shares per time
// point) and seqsi (state indicator matrix per case), with the nvar(
// description writer seq_desc.
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/vartab.h"
#include "ehist/seq/seq.h"
#include "expr/specfn.h"
#include <cstdio>
#include <string>

namespace {

// Turns one sequence structure into a text table, with one record per case or per time point, in
// six commands of the same shape. Each starts with seq_begin, directly or through per_time_begin,
// which opens the way to par.rhs_fp and sets the selection mask that seq_sel reads. It then takes
// states from seq_index, where -1 means missing, and ends in seq_nsel and finish. finish closes
// the table before seq_desc describes its columns. Most counting happens in the shared scratch
// array wk_i5, which each command sizes for itself, and each command returns through this function
// so that cmd_reset runs.
int done(int r) {
  cmd_reset();
  return r;
}

// Closes the output file, reports the cases and the records and writes the
// description of the given kind when dnuq= asks for it.
int finish(int kind, int slot, long records) {
  // The table must close without error before its description is written, and a table with no
  // records gets none. The name is kept because the description quotes it as dfile.
  std::string name = par.rhs_name;
  if (seq_close(records, kind == 6) != 0) return -1;
  if (par.dnuq && par.dnuq_fp && records > 0) return seq_desc(kind, slot, name.c_str(), records);
  return 0;
}

// The selected cases by their state index at time t; cnt[n] the missing.
void count_at(int slot, int t, int n, std::int32_t* cnt) {
  // cnt needs n + 1 entries. Each selected case lands in exactly one of them, so they add up to
  // the number of selected cases; with n = 3 the missing ones are in cnt[3].
  for (int i = 0; i <= n; i++) cnt[i] = 0;
  for (int cs = 0; cs < dm_noc; cs++) {
    if (!seq_sel(cs)) continue;
    int i = seq_index(cs, t, slot);
    cnt[i < 0 ? n : i]++;
  }
}

// The start of the commands with one record per time point: the common
// start, fmt= with its default (reals), and the number of selected cases.
int per_time_begin(const char* title, bool reals, int* slot, int* nsel) {
  if (seq_begin(5, title, 1, true, slot) != 0) return -1;
  // The default 10.4 also replaces an fmt= of width 0. It has to be set before any output, as
  // put_real prints with this format and seq_desc repeats its width and decimals.
  if (reals && (!par.fmtset || par.fmtw == 0)) pf_default(10, 4);
  *nsel = seq_nocases();
  return *nsel < 1 ? -1 : 0;
}

// A share in the fmt= format.
inline void put_real(std::FILE* fp, double x) { std::fprintf(fp, par.fmtstr.c_str(), x); }

}  // namespace

// The column numbers follow the order in which each command prints its values, so a change to a
// command's record needs the matching change in its case here. State names use the values in list,
// not the indices.
int seq_desc(int kind, int slot, const char* datafile, long records) {
  std::FILE* fp = par.dnuq_fp;
  const BookedVec<std::int16_t>& list = seq_tab.space[slot].list;
  const int n = static_cast<int>(list.size());
  seq_deschead(fp, datafile, records);
  switch (kind) {
    case 1:
      std::fputs("  CASE <5>[6.0] = c1, # case number\n"
                 "  TS   <5>[6.0] = c2, # starting time\n"
                 "  TF   <5>[6.0] = c3, # ending time\n"
                 "  SLEN <5>[6.0] = c4, # sequence length\n"
                 "  GLEN <5>[6.0] = c5, # total gap length\n"
                 "  GMIN <5>[6.0] = c6, # minimum gap length\n"
                 "  GMAX <5>[6.0] = c7, # maximum gap length\n"
                 "  NGAP <5>[6.0] = c8, # number of gaps\n",
                 fp);
      seq_descv(fp, 9, "%d");
      break;
    case 2:
      std::fputs("  CASE <5>[8.0] = c1 , # case number\n"
                 "  SLEN <5>[4.0] = c2 , # sequence length\n"
                 "  NDS  <2>[4.0] = c3 , # number of different states\n"
                 "  NEV  <2>[4.0] = c4 , # number state changes\n",
                 fp);
      // With three states the durations are c5 to c7 and c8 for missing (n + 5), the episodes c9
      // to c11 and c12 for missing (2n + 6), and the v= variables start at c13 (2n + 7).
      for (int i = 0; i < n; i++)
        std::fprintf(fp, "  DUR%-2d<5>[4.0] = c%-2d, # duration in state %d\n", list[i], 5 + i,
                     list[i]);
      std::fprintf(fp, "  DURM <5>[4.0] = c%-2d, # duration in missing state\n", n + 5);
      for (int i = 0; i < n; i++)
        std::fprintf(fp, "  NEP%-2d<2>[4.0] = c%-2d, # number of episodes in state %d\n", list[i],
                     n + 6 + i, list[i]);
      std::fprintf(fp, "  NEPM <2>[4.0] = c%-2d, # number of episodes in missing state\n",
                   2 * n + 6);
      seq_descv(fp, 2 * n + 7, "%d");
      break;
    case 3:
      std::fputs("  TIME  <5>[6.0] = c1, # time\n", fp);
      // With three states the counts are c2 to c4, followed by the valid, missing and total
      // columns c5, c6 and c7.
      for (int i = 0; i < n; i++)
        std::fprintf(fp, "  NST%-2d <5>[6.0] = c%d, # cases in state %d\n", list[i], 2 + i,
                     list[i]);
      std::fprintf(fp,
                   "  VALID <5>[6.0] = c%d, # cases in valid states\n"
                   "  NMISS <5>[6.0] = c%d, # cases in missing state\n"
                   "  TOTAL <5>[6.0] = c%d, # total number of cases\n",
                   n + 2, n + 3, n + 4);
      break;
    case 4:
      std::fprintf(fp,
                   "  TIME <5>[ 6.0] = c1, # time\n"
                   "  N    <5>[ 6.0] = c2, # number of cases\n"
                   "  ENT  <4>[%d.%d] = c3, # entropy\n",
                   par.fmtw, par.fmtp);
      break;
    case 5: {
      std::fputs("  TIME  <5>[ 6.0] = c1 , # time\n"
                 "  N     <5>[ 6.0] = c2 , # number of cases\n",
                 fp);
      // Each starting state takes n + 1 columns, its n targets and then missing. With two states
      // the first has c3 to c5 and the second c6 to c8.
      int col = 3;
      for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++)
          std::fprintf(fp, "  TP%d_%d <4>[%d.%d] = c%-2d, # transition %d - %d\n", list[i],
                       list[j], par.fmtw, par.fmtp, col++, list[i], list[j]);
        std::fprintf(fp, "  TP%d_M <4>[%d.%d] = c%-2d, # transition %d - missing\n", list[i],
                     par.fmtw, par.fmtp, col++, list[i]);
      }
      break;
    }
    case 6: {
      std::fputs("  Case <2>[6.0] = c1 , # case number\n", fp);
      // The columns run through the states of the first time point, then those of the next. Two
      // time points and three states fill c2 to c7, and the v= variables start at c8.
      int col = 2;
      for (int k = 0; k < par.t_n; k++) {
        int t = 0;
        trunc_i32(par.t[static_cast<std::size_t>(k)], &t);
        for (int i = 0; i < n; i++)
          std::fprintf(fp, "  S%d_%d <2>[2.0] = c%-2d, # state %d, time %d\n", list[i], t, col++,
                       list[i], t);
      }
      seq_descv(fp, col, "%d");
      break;
    }
    default:
      break;
  }
  std::fputs(");\n", fp);
  return seq_descclose();
}

// ---------------------------------------------------------------- seqlg

int seqlg() {
  int slot;
  if (seq_begin(5, "Sequence length and gaps.\n", 1, true, &slot) != 0) return done(-1);
  std::FILE* fp = par.rhs_fp;
  std::fputs("#       starting  ending  sequence     gap  min gap  max gap   number\n"
             "# Case      time    time    length  length   length   length  of gaps\n",
             fp);
  const int tmin = seq_tab.tmin[slot], tmax = seq_tab.tmax[slot];
  long records = 0;
  for (int cs = 0; cs < dm_noc; cs++) {
    if (!seq_sel(cs)) continue;
    // A selected case without any state still gets a record, with -1 for both times and zeros for
    // the lengths.
    int first = -1, last = -1, prev = 0;
    int glen = 0, gmin = 0, gmax = 0, ngap = 0;
    bool any = false;
    for (int t = tmin; t <= tmax; t++) {
      if (seq_index(cs, t, slot) < 0) continue;
      if (!any) {
        first = t;
        any = true;
      } else if (t - prev > 1) {
        // Gaps are undefined stretches between two defined points; those before the first or after
        // the last do not count. With states at times 2, 3, 6 and 8 the gaps are 6 - 3 - 1 = 2 and
        // 8 - 6 - 1 = 1, so the sequence length is 7, the gap length 3, the minimum 1, the maximum
        // 2 and the number 2.
        int g = t - prev - 1;
        glen += g;
        // The first gap sets the minimum, since the starting value 0 would otherwise win each
        // comparison.
        gmin = ngap == 0 ? g : imin(gmin, g);
        gmax = imax(gmax, g);
        ngap++;
      }
      prev = last = t;
    }
    std::fprintf(fp, "%8d %7d %7d %9d %7d %8d %8d %8d ", cs + 1, first, last,
                 any ? last - first + 1 : 0, glen, gmin, gmax, ngap);
    seq_putv(fp, cs);
    std::fputc('\n', fp);
    records++;
  }
  seq_nsel(static_cast<int>(records));
  return done(finish(1, slot, records));
}

// ---------------------------------------------------------------- seqgc

int seqgc() {
  int slot;
  if (seq_begin(5, "Sequence characteristics.\n", 1, true, &slot) != 0) return done(-1);
  std::FILE* fp = par.rhs_fp;
  const int n = seq_nstates(slot);
  const int tmin = seq_tab.tmin[slot], tmax = seq_tab.tmax[slot];
  // The state indices of one case over the axis, then its durations (n
  // states and missing) and its episodes.
  const std::int64_t len = static_cast<std::int64_t>(tmax) - tmin + 1;
  // One block holds three arrays. With an axis 0 to 9 and three states, st has entries 0 to 9, dur
  // 10 to 13 and eps 14 to 17, 18 in all.
  if (wk_i5_alloc(len + 2 * (static_cast<std::int64_t>(n) + 1)) != 0) return done(-1);
  std::int32_t* st = wk_i5.data();
  std::int32_t* dur = st + len;
  std::int32_t* eps = dur + n + 1;
  long records = 0;
  for (int cs = 0; cs < dm_noc; cs++) {
    if (!seq_sel(cs)) continue;
    std::int64_t first = -1, last = -1;
    for (std::int64_t k = 0; k < len; k++) {
      st[k] = seq_index(cs, tmin + static_cast<int>(k), slot);
      if (st[k] < 0) continue;
      if (first < 0) first = k;
      last = k;
    }
    // Unlike in seqlg, a case without any state writes no record.
    if (first < 0) continue;
    for (int i = 0; i <= n; i++) dur[i] = eps[i] = 0;
    // No index equals -2, so the first stretch opens an episode without counting as a change.
    int changes = 0, prev = -2;
    for (std::int64_t k = first; k <= last; k++) {
      // Missing points between the first and last state act as a state of their own at index n.
      // For the indices 0, 0, missing, 1 with n = 2, dur is 2, 1, 1, eps is 1, 1, 1 and changes is
      // 2.
      int c = st[k] < 0 ? n : st[k];
      dur[c]++;
      if (c != prev) {
        eps[c]++;
        if (prev != -2) changes++;
      }
      prev = c;
    }
    int nds = 0;
    // Stops before n, so a missing stretch is not counted among the different states.
    for (int i = 0; i < n; i++) nds += dur[i] > 0 ? 1 : 0;
    std::fprintf(fp, "%6d %4d %4d %4d ", cs + 1, static_cast<int>(last - first + 1), nds, changes);
    for (int i = 0; i <= n; i++) std::fprintf(fp, "%4d ", dur[i]);
    for (int i = 0; i <= n; i++) std::fprintf(fp, "%4d ", eps[i]);
    seq_putv(fp, cs);
    std::fputc('\n', fp);
    records++;
  }
  seq_nsel(static_cast<int>(records));
  return done(finish(2, slot, records));
}

// ---------------------------------------------------------------- seqsd

int seqsd() {
  int slot, nsel;
  if (per_time_begin("State distributions.\n", false, &slot, &nsel) != 0) return done(-1);
  std::FILE* fp = par.rhs_fp;
  const int n = seq_nstates(slot);
  if (wk_i5_alloc(n + 1) != 0) return done(-1);
  std::int32_t* cnt = wk_i5.data();
  long records = 0;
  for (int t = seq_tab.tmin[slot]; t <= seq_tab.tmax[slot]; t++) {
    count_at(slot, t, n, cnt);
    std::fprintf(fp, "%6d ", t);
    int valid = 0;
    for (int i = 0; i < n; i++) {
      std::fprintf(fp, "%6d ", cnt[i]);
      valid += cnt[i];
    }
    // valid and cnt[n] add up to nsel at each time point.
    std::fprintf(fp, "%6d %6d %6d\n", valid, cnt[n], nsel);
    records++;
  }
  seq_nsel(nsel);
  return done(finish(3, slot, records));
}

// ---------------------------------------------------------------- seqen

int seqen() {
  int slot, nsel;
  if (per_time_begin("Entropy measures.\n", true, &slot, &nsel) != 0) return done(-1);
  std::FILE* fp = par.rhs_fp;
  const int n = seq_nstates(slot);
  if (wk_i5_alloc(n + 1) != 0) return done(-1);
  std::int32_t* cnt = wk_i5.data();
  std::fputs("# Time      N    Entropy\n", fp);
  long records = 0;
  for (int t = seq_tab.tmin[slot]; t <= seq_tab.tmax[slot]; t++) {
    count_at(slot, t, n, cnt);
    int N = 0;
    for (int i = 0; i < n; i++) N += cnt[i];
    double ent = 0;
    // Missing cases are outside N: counts 3 and 1 with four cases missing give N = 4 and shares
    // 0.75 and 0.25. With N = 0 the loop does not run and the entropy is written as 0.
    for (int i = 0; i < n && N > 0; i++) {
      // An empty state adds nothing to the sum, and skipping it avoids the logarithm of 0.
      if (cnt[i] <= 0) continue;
      double p = static_cast<double>(cnt[i]) / N;
      ent -= p * sf_log(p);
    }
    std::fprintf(fp, "%6d %6d ", t, N);
    put_real(fp, ent);
    std::fputc('\n', fp);
    records++;
  }
  seq_nsel(nsel);
  return done(finish(4, slot, records));
}

// ---------------------------------------------------------------- seqtp

int seqtp() {
  int slot, nsel;
  if (per_time_begin("Transition probabilities.\n", true, &slot, &nsel) != 0) return done(-1);
  std::FILE* fp = par.rhs_fp;
  const int n = seq_nstates(slot);
  const std::int64_t w = n + 2;  // n states, missing, row total
  if (wk_i5_alloc(n * w) != 0) return done(-1);
  std::int32_t* tab = wk_i5.data();
  long records = 0;
  // Each record describes the step from t to t + 1, so the last time point starts none, and an
  // axis of one point writes no records.
  for (int t = seq_tab.tmin[slot]; t < seq_tab.tmax[slot]; t++) {
    // The same block serves each time point, so the counts of the previous one must be cleared.
    for (std::int64_t k = 0; k < n * w; k++) tab[k] = 0;
    int N = 0, changes = 0;
    for (int cs = 0; cs < dm_noc; cs++) {
      if (!seq_sel(cs)) continue;
      int i = seq_index(cs, t, slot);
      if (i < 0) continue;
      int j = seq_index(cs, t + 1, slot);
      // A case missing at t is left out, but one that becomes missing at t + 1 is counted in
      // column n. With two states a row has w = 4 entries, so index 1 going to missing raises
      // tab[1 * 4 + 2] and the row total tab[1 * 4 + 3].
      if (j < 0) j = n;
      tab[i * w + j]++;
      tab[i * w + n + 1]++;
      N++;
      if (j != i) changes++;
    }
    std::fprintf(fp, "%6d %6d ", t, N);
    for (int i = 0; i < n; i++) {
      // Shares are taken within the row. With two states, four cases in index 0 of which three
      // stay and one goes missing give 0.75, 0 and 0.25. A state that no case holds at t has total
      // 0 and prints zeros, which avoids a division by zero.
      int tot = tab[i * w + n + 1];
      for (int k = 0; k <= n; k++)
        put_real(fp, tot == 0 ? 0.0 : static_cast<double>(tab[i * w + k]) / tot);
    }
    // The share of the N cases that leave their state; going to missing counts as leaving, since n
    // differs from each state index.
    put_real(fp, N == 0 ? 0.0 : static_cast<double>(changes) / N);
    std::fputc('\n', fp);
    records++;
  }
  seq_nsel(nsel);
  return done(finish(5, slot, records));
}

// ---------------------------------------------------------------- seqsi

int seqsi() {
  int slot;
  if (seq_begin(5, "Printing state indicator matrix.\n", 1, true, &slot) != 0) return done(-1);
  if (par.t_n < 1) {
    err_report(ERR_NEED_TIMES, 1);
    return done(-1);
  }
  std::FILE* fp = par.rhs_fp;
  const int n = seq_nstates(slot);
  const int nt = par.t_n;
  // With m=2 a case is written when it has a state at each requested time point; otherwise a
  // missing point shows as a row of zeros.
  const bool complete = par.m == 2;
  // The truncated time points, then the indicator matrix of one case.
  if (wk_i5_alloc(nt + static_cast<std::int64_t>(nt) * n) != 0) return done(-1);
  std::int32_t* tp = wk_i5.data();
  std::int32_t* mat = tp + nt;
  for (int k = 0; k < nt; k++) {
    int t;
    // A time that does not convert becomes -1, which has no state in either type: type 1 rejects
    // negative times, and type-2 times start at 0 or later.
    tp[k] = trunc_i32(par.t[static_cast<std::size_t>(k)], &t) ? t : -1;
  }
  long records = 0;
  for (int cs = 0; cs < dm_noc; cs++) {
    if (!seq_sel(cs)) continue;
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(nt) * n; k++) mat[k] = 0;
    bool drop = false;
    for (int k = 0; k < nt && !drop; k++) {
      int i = seq_index(cs, tp[k], slot);
      // One row of n flags per time point: with three states, index 2 at the second time point
      // sets mat[1 * 3 + 2], which is entry 5.
      if (i >= 0) mat[static_cast<std::int64_t>(k) * n + i] = 1;
      else if (complete) drop = true;
    }
    // The whole matrix is filled before anything is printed, so a dropped case leaves no partial
    // record.
    if (drop) continue;
    std::fprintf(fp, "%6d ", cs + 1);
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(nt) * n; k++)
      std::fprintf(fp, "%1d ", mat[k]);
    seq_putv(fp, cs);
    std::fputc('\n', fp);
    records++;
  }
  seq_nsel(static_cast<int>(records));
  return done(finish(6, slot, records));
}
