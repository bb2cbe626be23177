// The command seqmd: risk sets and events per period of one move a -> b in
// a sequence data structure, and the person-period records for
// discrete-time models, with period dummies, covariates and event variables
// (time since a date, earlier moves in other sequences with lag dummies).
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "ehist/seq/seq.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The exits of seqmd go through here, so cmd_reset runs after success and failure alike while the
// caller's code is handed back unchanged.
int done(int r) {
  cmd_reset();
  return r;
}

// One event variable: kind -1 a duration since the date in variable a;
// otherwise the slot of a structure with the move c -> d and lags 0 ... L.
struct XeItem {
  // For a duration c and d are 0 and L is -1. For a move a is -1 and kind is the zero-based slot,
  // so the sign of kind alone tells the two apart.
  int kind, a, c, d, L;
};

// The name characters of a variable name.
inline bool name_char(char ch) {
  // The cast matters: isalnum is undefined for a negative char value other than EOF.
  return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
}

int xe_syntax() {
  msg_print("Syntax error in definition of event variables.\n");
  return -1;
}

// Reads the xe= items into wk_i6 (four integers each) and prints the table
// of event variables; 0, or -1 after its message.
int seqmd_events(int count) {
  const char* text = par.par_text.data();
  msg_print("p:%s:\n", text);
  msg_print("\nDefinition       Variables\n");
  prt_nchar('-', 26, 1);
  if (wk_i6_alloc(4 * static_cast<std::int64_t>(count)) != 0) return -1;
  const char* p = text;
  for (int k = 0; k < count; k++) {
    // Four integers per item: {-1, variable} for a duration, {slot, c, d, L} for a move. xe_item
    // decodes this layout, so both must change together.
    std::int32_t* it = wk_i6.data() + 4 * k;
    if (*p != '[') {
      msg_print("1p:%s:\n", p);
      return xe_syntax();
    }
    const char* close = std::strchr(p, ']');
    if (!close) {
      msg_print("2p:%s:\n", p);
      return xe_syntax();
    }
    std::string item(p, static_cast<std::size_t>(close - p + 1));
    msg_print("%-17s", item.c_str());
    const char* q = p + 1;
    std::size_t nlen = 0;
    // The name has to start with a letter, and the scan stops at the closing bracket at the
    // latest. Below, a one-letter name such as [x] is not accepted as a variable and goes on to
    // the number form, where it ends as a syntax error.
    if (std::isalpha(static_cast<unsigned char>(q[0])))
      while (name_char(q[nlen])) nlen++;
    if (nlen >= 2 && q + nlen == close) {
      std::string name(q, nlen);
      int v = par_hooks.varfind(name.c_str());
      if (v < 0) {
        msg_print("error: variable does not exist.\n");
        return -1;
      }
      it[0] = -1;
      it[1] = v;
      msg_print("%s_D\n", name.c_str());
    } else {
      int s2, c, d, L, used = 0;
      // %n is reached only after the closing bracket has matched, and it does not add to the
      // result of sscanf. For "[2,0,1,3]" used becomes 9, the item's length; for "[2,0,1,3 x]"
      // four numbers are read but used stays 0, so the item is refused.
      if (std::sscanf(item.c_str(), "[%d,%d,%d,%d]%n", &s2, &c, &d, &L, &used) != 4 ||
          used != static_cast<int>(item.size()) || L < 0)
        return xe_syntax();
      // Users number sequences from 1, the table from 0. The range is tested before the type is
      // read, so a bad number does not index the table.
      int slot = s2 >= 1 && s2 <= SEQ_MAX && seq_tab.type[s2 - 1] != 0 ? s2 - 1 : -1;
      if (slot < 0) {
        msg_print("error: sequence %d not defined.\n", s2);
        return -1;
      }
      int msize = static_cast<int>(seq_tab.space[slot].map.size());
      if (c < 0 || d < 0 || c >= msize || d >= msize) {
        msg_print("error: event [%d,%d] not defined.\n", c, d);
        return -1;
      }
      it[0] = slot;
      it[1] = c;
      it[2] = d;
      it[3] = L;
      msg_print("E_%d_%d  ED_%d_%d  ", c, d, c, d);
      for (int l = 0; l <= L; l++) msg_print("E%d_%d_%d  ", l, c, d);
      msg_print("\n");
    }
    if (close[1] == '\0') {
      // p now rests on the terminating null, so if count asks for a further item the test for '['
      // fails instead of reading past the text.
      p = close + 1;
    } else {
      p = close + 2;  // past the separating comma
    }
  }
  return 0;
}

inline XeItem xe_item(int k) {
  const std::int32_t* it = wk_i6.data() + 4 * k;
  // The third and fourth integers are not set for a duration and are therefore not read. L = -1
  // would make a loop over lags 0 ... L run zero times.
  if (it[0] < 0) return {-1, it[1], 0, 0, -1};
  return {it[0], -1, it[1], it[2], it[3]};
}

// The column numbers must follow the order in which seqmd writes a record. With h = 3 periods and
// two covariates the dummies take c4 to c6, the covariates c7 and c8, and the first event variable
// starts at c9.
int seqmd_desc(const char* datafile, long records, int h) {
  std::FILE* fp = par.dnuq_fp;
  seq_deschead(fp, datafile, records);
  std::fputs("  ID   <5>[6.0] = c1 , # ID\n"
             "  TIME <5>[4.0] = c2 , # time\n"
             "  Z    <1>[1.0] = c3 , # target event\n",
             fp);
  int col = 4;
  for (int p = 0; p < h; p++) {
    std::fprintf(fp, "  P%-4d<1>[1.0] = c%d , # period %d\n", wk_i1[p], col, wk_i1[p]);
    col++;
  }
  seq_descv(fp, col, "%d");
  col += par.v_n;
  for (int k = 0; k < par.xe_n; k++) {
    XeItem x = xe_item(k);
    if (x.kind < 0) {
      std::fprintf(fp, "  %s_D <5>[4.0] = c%d,\n", vt_name[x.a], col++);
      continue;
    }
    std::fprintf(fp, "  E_%d_%d  <2>[4.0] = c%d,\n", x.c, x.d, col);
    std::fprintf(fp, "  ED_%d_%d <5>[4.0] = c%d,\n", x.c, x.d, col + 1);
    // A move takes two columns, the count and the time of the last move, followed by L + 1 lag
    // dummies.
    col += 2;
    for (int l = 0; l <= x.L; l++) std::fprintf(fp, "  E%d_%d_%d <2>[4.0] = c%d,\n", l, x.c, x.d, col++);
  }
  std::fputs(");\n", fp);
  return seq_descclose();
}

}  // namespace

int seqmd() {
  if (cmd_echo(0) != 0) return done(-1);
  msg_print("Creating data for model estimation. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  if (par_parse(cmdbuf + 5, RHS_OUTFILE, 0) != 0) return done(-1);
  if (par.ev < 1 || par.ev2 < 0 || par.ev3 < 0) {
    msg_print("Error: need the definition of an event.\n");
    return done(-1);
  }
  const int a = par.ev2, b = par.ev3;
  msg_print("Selected target event: [%d,%d,%d]\n", par.ev, a, b);
  const int slot = seq_select(par.ev, 1);
  if (slot < 0) return done(-1);
  if (a == b) {
    msg_print("Error: not an event.\n");
    return done(-1);
  }
  const int S = static_cast<int>(seq_tab.space[slot].map.size()) - 1;
  if (a > S || b > S) {
    msg_print("Error: maximal state number is %d.\n", S);
    return done(-1);
  }
  // The transition table is indexed by position in the list of states, not by state number, so
  // both states are translated first; a negative index means the state is not in the structure.
  const int ia = seq_vindex(a, slot), ib = seq_vindex(b, slot);
  if (ia < 0 || ib < 0) {
    msg_print("Error: event does not occur in the selected sequence data structure.\n");
    return done(-1);
  }
  if (seq_selmask() < 0) return done(-1);
  const int n = seq_nstates(slot);
  if (wk_i5_alloc(static_cast<std::int64_t>(n) * n) != 0) return done(-1);
  if (seq_trcount(slot, n, wk_i5.data()) == 0) {
    msg_print("Error: number of selected cases is zero.\n");
    return done(-1);
  }
  // Row is the origin, column the destination. Stopping here avoids a table and a data file
  // without one target event.
  if (wk_i5[static_cast<std::int64_t>(ia) * n + ib] == 0) {
    msg_print("Error: number of events is zero.\n");
    return done(-1);
  }
  // The periods: event time, risk set and events.
  const int tmin = seq_tab.tmin[slot], tmax = seq_tab.tmax[slot];
  // Without a list of times the periods run from tmin + 1 to tmax, since a move at t needs a state
  // at t - 1. An axis 0 ... 5 gives h = 5 and the times 1 to 5.
  const int h = par.t_n > 0 ? par.t_n : tmax - tmin;
  if (h < 1) {
    msg_print("Error: cannot use this time axis. Max range is: %d -- %d\n", tmin + 1, tmax);
    return done(-1);
  }
  if (wk_i1_alloc(h) != 0 || wk_i2_alloc(h) != 0 || wk_i3_alloc(h) != 0) return done(-1);
  for (int p = 0; p < h; p++) {
    int t = tmin + 1 + p;
    // INT32_MIN marks a time that cannot be converted to an integer; at_risk rejects it.
    if (par.t_n > 0 && !trunc_i32(par.t[static_cast<std::size_t>(p)], &t)) t = INT32_MIN;
    wk_i1[p] = t;
  }
  const int tfirst = wk_i1[0], tlast = wk_i1[h - 1];
  msg_print("Selected time axis for events: %d -- %d\n", tfirst, tlast);
  if (tfirst <= tmin || tlast > tmax || tlast < tfirst) {
    msg_print("Error: cannot use this time axis. Max range is: %d -- %d\n", tmin + 1, tmax);
    return done(-1);
  }
  // A case is at risk in the period of event time t when it is in state a
  // at t - 1 and in a valid state at t.
  auto at_risk = [&](int cs, int t, bool* event) {
    // The marker is tested first, as t - 1 would overflow for it. On this return *event is not
    // set, so callers must look at the result before they use the flag.
    if (t == INT32_MIN || seq_state(cs, t - 1, slot) != a) return false;
    int s = seq_state(cs, t, slot);
    *event = s == b;
    return s >= 0;
  };
  // Example for the move 0 -> 1 and the states 0 0 1 0 1 at times 0 to 4: the case is at risk at
  // 1, 2 and 4 with events at 2 and 4, which gives three records but one unit.
  long records = 0, units = 0;
  for (int cs = 0; cs < dm_noc; cs++) {
    if (!seq_sel(cs)) continue;
    bool unit = false;
    for (int p = 0; p < h; p++) {
      bool ev;
      if (!at_risk(cs, wk_i1[p], &ev)) continue;
      wk_i2[p]++;
      if (ev) wk_i3[p]++;
      records++;
      unit = true;
    }
    if (unit) units++;
  }
  msg_print("\nTime  Risk Set  Events\n");
  prt_nchar('-', 22, 1);
  for (int p = 0; p < h; p++) msg_print("%4d  %8d %7d\n", wk_i1[p], wk_i2[p], wk_i3[p]);
  // Without an output file the printed table is the whole result.
  if (!par.rhs_fp) return done(0);

  msg_print("\nCreating data matrix: %ld records, %ld units.\n", records, units);
  msg_print("Number of time-independent covariates: %d\n", par.v_n);
  msg_print("Number of event variables: %d\n", par.xe_n);
  const int nxe = par.xe_n;
  if (nxe > 0 && seqmd_events(nxe) != 0) return done(-1);
  // Running state of the sequence-event items: moves counted, next time
  // point to examine, time of the last move.
  if (nxe > 0 && (wk_i7_alloc(nxe) != 0 || wk_i8_alloc(nxe) != 0 || wk_i9_alloc(nxe) != 0))
    return done(-1);
  std::FILE* fp = par.rhs_fp;
  long written = 0;
  for (int cs = 0; cs < dm_noc; cs++) {
    if (!seq_sel(cs)) continue;
    for (int k = 0; k < nxe; k++) {
      XeItem x = xe_item(k);
      wk_i7[k] = 0;
      // The search starts at tmin + 1 because a move at kk also reads the state at kk - 1. These
      // three values must be reset per case, or moves of the previous case would be carried over.
      wk_i8[k] = x.kind < 0 ? 0 : seq_tab.tmin[x.kind] + 1;
      wk_i9[k] = -1;
    }
    for (int p = 0; p < h; p++) {
      const int t = wk_i1[p];
      bool ev;
      if (!at_risk(cs, t, &ev)) continue;
      std::fprintf(fp, "%6d %4d %d ", cs + 1, t, ev ? 1 : 0);
      for (int q = 0; q < h; q++) std::fprintf(fp, "%d ", q == p ? 1 : 0);
      seq_putv(fp, cs);
      for (int k = 0; k < nxe; k++) {
        XeItem x = xe_item(k);
        if (x.kind < 0) {
          std::fprintf(fp, "%4d ", t - dm_toint32(dm_getval(x.a, cs)));
          continue;
        }
        const int s2 = x.kind;
        // Moves are looked up to t - 1, so a move in the record's own period does not enter its
        // count. A move at 4 is first seen by the record for t = 5. The scan resumes at wk_i8[k]
        // and does not start over for each period.
        const int end = imin(t - 1, seq_tab.tmax[s2]);
        for (int kk = wk_i8[k]; kk <= end; kk++) {
          if (seq_state(cs, kk - 1, s2) == x.c && seq_state(cs, kk, s2) == x.d) {
            wk_i7[k]++;
            wk_i9[k] = kk;
          }
        }
        // Periods given out of order never count a move twice.
        if (end + 1 > wk_i8[k]) wk_i8[k] = end + 1;
        const int last = wk_i9[k];
        std::fprintf(fp, "%4d %4d ", wk_i7[k], last);
        // With last = 4 and t = 6 the dummy for lag 2 is 1. The test last >= 0 is needed because
        // -1 stands for no move yet: at t = 3 lag 4 would otherwise match, as -1 + 4 is 3.
        for (int l = 0; l <= x.L; l++) std::fprintf(fp, "%d ", last >= 0 && t == last + l ? 1 : 0);
      }
      std::fputc('\n', fp);
      written++;
    }
  }
  // Copied before the file is closed, so the description below does not depend on what closing
  // leaves in par.rhs_name.
  std::string name = par.rhs_name;
  if (seq_close(written, false) != 0) return done(-1);
  if (par.dnuq && par.dnuq_fp && written > 0) return done(seqmd_desc(name.c_str(), written, h));
  return done(0);
}
