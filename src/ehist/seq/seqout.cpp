// Sequence output and event counts: seqrd (random sequences), seqpe
// (sequences from episode records), seqpd (the defined sequences in four
// layouts), seqev (events over all time points) and seqevd (events per
// time point).
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "ehist/seq/seq.h"
#include "expr/random.h"
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The five commands below leave through this function, so the command state is reset on each path
// and the result code is passed on.
int done(int r) {
  cmd_reset();
  return r;
}

}  // namespace

// ---------------------------------------------------------------- seqrd

int seqrd() {
  int slot;
  if (seq_begin(5, "Creating random sequences.\n", 1, false, &slot) != 0) return done(-1);
  // Missing or non-positive settings fall back to two states and a length of one.
  const int ns = par.ns < 1 ? 2 : par.ns;
  const int len = par.len < 1 ? 1 : par.len;
  msg_print("Sequence length: %d, number of states: %d\n", len, ns);
  std::FILE* fp = par.rhs_fp;
  for (int i = 1; i <= par.noc; i++) {
    std::fprintf(fp, "%6d ", i);
    for (int k = 0; k < len; k++) {
      // The states are numbered 1 to ns. A draw of 0.62 with ns = 4 gives floor(2.48) + 1 = 3. The
      // check on the next line keeps a draw of exactly 1 from producing state ns + 1.
      int s = static_cast<int>(std::floor(rn_unif1() * ns)) + 1;
      std::fprintf(fp, "%2d ", s > ns ? ns : s);
    }
    std::fputc('\n', fp);
  }
  std::string name = par.rhs_name;
  int rc = nv_fileclose(&par.rhs_fp, par.rhs_name);
  par.rhs_open = 0;
  if (rc == 0) msg_print("%d sequences written to output file: %s\n", par.noc, name.c_str());
  return done(rc);
}

// ---------------------------------------------------------------- seqpe

int seqpe() {
  if (cmd_echo(0) != 0) return done(-1);
  msg_print("Creating sequences from episodes.\n");
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return done(0);
  }
  if (par_parse(cmdbuf + 5, RHS_OUTFILE, 1) != 0) return done(-1);
  // A negative index means that the variable was not given. The four episode variables and at
  // least one time point are required, as the width of the output record is the number of time
  // points.
  if (par.id < 0 || par.org < 0 || par.ts < 0 || par.tf < 0 || par.t_n < 1) {
    err_report(ERR_UNDEF_VAR, 1);
    return done(-1);
  }
  const int nt = par.t_n;
  if (wk_i5_alloc(2 * static_cast<std::int64_t>(nt)) != 0) return done(-1);
  // One work array holds both halves: the requested time points, then the state of the current
  // unit at each of them.
  std::int32_t* tp = wk_i5.data();
  std::int32_t* seq = tp + nt;
  for (int k = 0; k < nt; k++) tp[k] = dm_toint32(par.t[static_cast<std::size_t>(k)]);
  // -1 stands for no state and remains wherever no episode covers the time point.
  for (int k = 0; k < nt; k++) seq[k] = -1;
  std::FILE* fp = par.rhs_fp;
  long records = 0;
  int first = 0;  // first case of the current unit
  // Writes the collected unit under a running number, not its id, with the covariates of its first
  // case, and clears seq for the next unit. It reads first, so it must be called before first is
  // moved on.
  auto write_unit = [&]() {
    std::fprintf(fp, "%6ld ", records + 1);
    for (int k = 0; k < nt; k++) std::fprintf(fp, "%2d ", seq[k]);
    seq_putv(fp, first);
    std::fputc('\n', fp);
    records++;
    for (int k = 0; k < nt; k++) seq[k] = -1;
  };
  int previd = 0;
  for (int cs = 0; cs < dm_noc; cs++) {
    int id = dm_toint32(dm_getval(par.id, cs));
    // The first case only sets the id to compare with; otherwise an empty unit could be written
    // before any episode is read.
    if (cs == 0) {
      previd = id;
    } else if (id != previd) {
      // A unit is a run of neighbouring cases with the same id. The ids 1 1 2 1 give three
      // records, so the episodes of a unit must stand together in the data.
      write_unit();
      first = cs;
      previd = id;
    }
    int org = dm_toint32(dm_getval(par.org, cs));
    int ts = dm_toint32(dm_getval(par.ts, cs));
    int tf = dm_toint32(dm_getval(par.tf, cs));
    // An episode without positive length fills nothing, but its case still counts for the change
    // of id above.
    if (ts >= tf) continue;
    // Episodes include the start and exclude the end: ts = 2 and tf = 5 cover the times 2, 3 and
    // 4. Where episodes of a unit overlap, the later case overwrites the earlier one.
    for (int k = 0; k < nt; k++)
      if (ts <= tp[k] && tp[k] < tf) seq[k] = org;
  }
  // No change of id follows the last unit, so it is written here. The test avoids a record when
  // there are no cases.
  if (dm_noc > 0) write_unit();
  return done(seq_close(records, true));
}

// ---------------------------------------------------------------- seqpd

namespace {

// Describes the columns in the order seqpd writes them for the same layout; a change to one needs
// the same change in the other.
int seqpd_desc(int layout, const char* datafile, long records) {
  std::FILE* fp = par.dnuq_fp;
  seq_deschead(fp, datafile, records);
  std::fputs("  CASE <5>[6.0] = c1 , # case number\n", fp);
  int col = 2;
  switch (layout) {
    case 2:
      std::fprintf(fp, "  SN   <2>[2.0] = c%-2d, # sequence number\n", col++);
      // One column per time point of the common axis. For times 0 to 4 these are c3 to c7, after
      // the case and sequence numbers.
      for (int t = seq_tmin; t <= seq_tmax; t++)
        std::fprintf(fp, "  Y%-3d <2>[2.0] = c%-2d, # state at time %d\n", t, col++, t);
      break;
    case 3:
      std::fprintf(fp, "  TIME <5>[4.0] = c%-2d, # time\n", col++);
      for (int i = 0; i <= seq_maxslot; i++)
        if (seq_tab.type[i] != 0)
          std::fprintf(fp, "  Y%-3d <2>[2.0] = c%-2d, # state in seq %d\n", i, col++, i + 1);
      break;
    case 4:
      std::fprintf(fp, "  SN   <2>[2.0] = c%-2d, # spell number\n", col++);
      std::fprintf(fp, "  ORG  <5>[2.0] = c%-2d, # origin state\n", col++);
      std::fprintf(fp, "  DES  <5>[2.0] = c%-2d, # destination state\n", col++);
      std::fprintf(fp, "  TS   <5>[4.0] = c%-2d, # starting time\n", col++);
      std::fprintf(fp, "  TF   <5>[4.0] = c%-2d, # ending time\n", col++);
      break;
    default:
      // Structures form the outer loop and times the inner one, as in the records. Two structures
      // over the times 0 to 2 take c2 to c4 and c5 to c7.
      for (int i = 0; i <= seq_maxslot; i++) {
        if (seq_tab.type[i] == 0) continue;
        for (int t = seq_tmin; t <= seq_tmax; t++)
          std::fprintf(fp, "  Y%d_%d <2>[2.0] = c%-2d, # state in seq %d, time %d\n", i, t,
                       col++, i + 1, t);
      }
      break;
  }
  seq_descv(fp, col, "%-2d");
  std::fputs(");\n", fp);
  return seq_descclose();
}

}  // namespace

int seqpd() {
  int slot;
  if (seq_begin(5, "Printing sequence data.\n", 1, false, &slot) != 0) return done(-1);
  // Every structure is written; layout 4 takes the first defined one.
  if (seq_count == 0) {
    err_report(ERR_NO_SEQ, 1);
    return done(-1);
  }
  slot = seq_select(0, 0);
  // Values outside 2 to 4, including a missing one, select layout 1, with one record per case.
  int layout = par.m >= 2 && par.m <= 4 ? par.m : 1;
  std::FILE* fp = par.rhs_fp;
  long records = 0;
  // The states of structure i over the common axis; the end of a record.
  auto states = [&](int cs, int i) {
    for (int t = seq_tmin; t <= seq_tmax; t++) std::fprintf(fp, "%2d ", seq_state(cs, t, i));
  };
  auto end_record = [&](int cs) {
    seq_putv(fp, cs);
    std::fputc('\n', fp);
    records++;
  };
  for (int cs = 0; cs < dm_noc; cs++) {
    if (!seq_sel(cs)) continue;
    switch (layout) {
      case 2:
        // Slots up to seq_maxslot may be empty, so the type is tested for each one.
        for (int i = 0; i <= seq_maxslot; i++) {
          if (seq_tab.type[i] == 0) continue;
          std::fprintf(fp, "%6d %2d ", cs + 1, i + 1);
          states(cs, i);
          end_record(cs);
        }
        break;
      case 3:
        for (int t = seq_tmin; t <= seq_tmax; t++) {
          std::fprintf(fp, "%6d %4d ", cs + 1, t);
          for (int i = 0; i <= seq_maxslot; i++)
            if (seq_tab.type[i] != 0) std::fprintf(fp, "%2d ", seq_state(cs, t, i));
          end_record(cs);
        }
        break;
      case 4: {
        // Every change of state closes a spell; the last ends at the maximum.
        const int tmin = seq_tab.tmin[slot], tmax = seq_tab.tmax[slot];
        // c is the state of the open spell, d its starting time and e its number within the case.
        int c = seq_state(cs, tmin, slot), d = tmin, e = 1;
        for (int k = tmin + 1; k <= tmax; k++) {
          int f = seq_state(cs, k, slot);
          // The last time point always closes a spell, even without a change, and then destination
          // equals origin. The states 1 1 2 2 at times 0 to 3 give spell 1 from 1 to 2 over 0 to
          // 2, and spell 2 from 2 to 2 over 2 to 3.
          if (f == c && k != tmax) continue;
          std::fprintf(fp, "%6d %2d %2d %2d %4d %4d ", cs + 1, e, c, f, d, k);
          end_record(cs);
          // The next spell starts at the time the last one ended, so consecutive spells leave no
          // gap.
          d = k;
          e++;
          c = f;
        }
        break;
      }
      default:
        std::fprintf(fp, "%6d ", cs + 1);
        for (int i = 0; i <= seq_maxslot; i++)
          if (seq_tab.type[i] != 0) states(cs, i);
        end_record(cs);
        break;
    }
  }
  seq_nsel(static_cast<int>(records));
  std::string name = par.rhs_name;
  if (seq_close(records, true) != 0) return done(-1);
  if (par.dnuq && par.dnuq_fp && records > 0) return done(seqpd_desc(layout, name.c_str(), records));
  return done(0);
}

// ---------------------------------------------------------------- seqev, seqevd

int seqev() {
  int slot;
  if (seq_begin(5, "Counting events.\n", 0, true, &slot) != 0) return done(-1);
  const int n = seq_nstates(slot);
  if (wk_i5_alloc(static_cast<std::int64_t>(n) * n) != 0) return done(-1);
  std::int32_t* tab = wk_i5.data();
  if (seq_trcount(slot, n, tab) == 0) {
    msg_print("Error: number of cases is zero.\n");
    return done(-1);
  }
  // The rows and columns of the table are positions in this list, which gives the state values to
  // print.
  const BookedVec<std::int16_t>& list = seq_tab.space[slot].list;
  std::FILE* fp = par.rhs_fp;
  if (!fp) {
    msg_print("\nEvent type    Number\n");
    prt_nchar('-', 20, 1);
  }
  long lines = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      std::int32_t c = tab[static_cast<std::int64_t>(i) * n + j];
      // The diagonal counts staying in a state, which is not an event.
      if (i == j || c <= 0) continue;
      if (fp) std::fprintf(fp, "%4d %4d %10d\n", list[i], list[j], c);
      else msg_print("%4d %4d %10d\n", list[i], list[j], c);
      lines++;
    }
  return done(seq_close(lines, false));
}

int seqevd() {
  int slot;
  if (seq_begin(6, "Counting events separately for each time point.\n", 1, true, &slot) != 0)
    return done(-1);
  const int n = seq_nstates(slot);
  const std::int64_t nn = static_cast<std::int64_t>(n) * n;
  if (wk_i5_alloc(2 * nn) != 0) return done(-1);
  // tot covers the whole axis and decides which events get a column; cur is refilled for each time
  // point.
  std::int32_t* tot = wk_i5.data();
  std::int32_t* cur = tot + nn;
  if (seq_trcount(slot, n, tot) == 0) {
    msg_print("Error: number of cases is zero.\n");
    return done(-1);
  }
  const BookedVec<std::int16_t>& list = seq_tab.space[slot].list;
  std::FILE* fp = par.rhs_fp;
  long records = 0;
  // A move from t to t + 1 is reported under t + 1, so the loop stops one short of the maximum. An
  // axis 0 ... 5 gives rows for the times 1 to 5.
  for (int t = seq_tab.tmin[slot]; t < seq_tab.tmax[slot]; t++) {
    // The table is reused, so the counts of the previous time point have to be cleared.
    for (std::int64_t k = 0; k < nn; k++) cur[k] = 0;
    long N = seq_trcount_at(slot, t, n, cur);
    std::fprintf(fp, "%6d %6ld ", t + 1, N);
    long sum = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        std::int64_t k = static_cast<std::int64_t>(i) * n + j;
        // The test uses tot, not cur: an event that does not occur at this time is written as 0,
        // and the rows keep the same number of columns.
        if (i == j || tot[k] <= 0) continue;
        std::fprintf(fp, "%4d ", cur[k]);
        sum += cur[k];
      }
    std::fprintf(fp, "%6ld\n", sum);
    records++;
  }
  std::string name = par.rhs_name;
  if (seq_close(records, false) != 0) return done(-1);
  if (!(par.dnuq && par.dnuq_fp && records > 0)) return done(0);
  std::FILE* df = par.dnuq_fp;
  seq_deschead(df, name.c_str(), records);
  std::fputs("  TIME <5>[6.0] = c1 , # time\n  NCAS <5>[6.0] = c2 , # number of cases\n", df);
  int col = 3;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      // The same loop order and condition as for the data rows, which keeps names and columns in
      // step. With three types of event they take c3 to c5 and the total c6.
      if (i == j || tot[static_cast<std::int64_t>(i) * n + j] <= 0) continue;
      std::fprintf(df, "  EV%d_%d <5>[4.0] = c%d , # number of events (%d,%d)\n", list[i],
                   list[j], col++, list[i], list[j]);
    }
  std::fprintf(df, "  NEV <5>[6.0] = c%d , # total number of events\n);\n", col);
  return done(seq_descclose());
}
