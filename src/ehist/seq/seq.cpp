// Sequence data structures: the table of structures, its accessors, the
// sub-dispatcher of the sequence commands, the commands seqdef, seqdel and
// seq, and the small routines every sequence command shares.
#include "ehist/seq/seq.h"
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Holds up to 100 sequence definitions in one global table and derives from it the count, the
// highest slot and the common time axis. seqdef checks its parameters, empties the slot and lets
// seqdef_build fill it; seq_summary must follow a change to a slot, since seq_index refuses slots
// above seq_maxslot. Commands that write records start with seq_begin, which parses the
// parameters, picks the slot and fills the mask wk_c1 that seq_sel, seq_nocases and the transition
// counters read. seq_close and seq_descclose then end the output file and its description.
SequenceStructure seq_tab;
int seq_count = 0;
int seq_maxslot = 0;
int seq_tmin = INT_MAX;
int seq_tmax = 0;

namespace {

// Each return of seqdef, seqdel and seq_cmd passes through here, so cmd_reset runs after failures
// as well as after success.
int done(int r) {
  cmd_reset();
  return r;
}

// A type-2 time value of a case (checked at definition to fit 32 bits).
inline int pair_time(const BookedVec<std::int16_t>& v, int j, int cs) {
  // Pairs lie flat as state, time, state, time: pair 2 has its state at position 4 and its time at
  // position 5.
  return dm_toint32(dm_getval(v[2 * static_cast<std::size_t>(j) + 1], cs));
}

}  // namespace

// A case is defined from its first time up to and including its last. With times 0, 5 and 9, time
// 6 gives pair 1, time 9 gives pair 2, and time 10 gives -1. This relies on the strictly ascending
// times that seqdef_build enforces for each case.
int seq_pair(int cs, int t, int slot) {
  const BookedVec<std::int16_t>& v = seq_tab.var[slot];
  int k = static_cast<int>(v.size() / 2);
  if (k == 0 || t < pair_time(v, 0, cs)) return -1;
  int tk = pair_time(v, k - 1, cs);
  if (t == tk) return k - 1;
  if (t > tk) return -1;
  // The first pair j >= 1 whose time is above t; the state is that of the
  // pair before it.  The times ascend, so a binary search finds it.
  int lo = 1, hi = k - 1;
  // Here k is at least 2 and the last time is above t, so a hit exists. For times 0, 5, 9 and t =
  // 6, mid is 1, 5 is not above 6, lo becomes 2 and the result is 1.
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (pair_time(v, mid, cs) > t) hi = mid;
    else lo = mid + 1;
  }
  return lo - 1;
}

int seq_select(int number, int print) {
  int slot = -1;
  if (seq_count == 0) {
    if (print) err_report(ERR_NO_SEQ, 1);
    return -1;
  }
  // With structures 3 and 7 defined, a number below 1 yields slot 2. The table is not empty at
  // this point, so the scan finds a slot.
  if (number < 1) {
    for (int i = 0; i <= seq_maxslot; i++)
      if (seq_tab.type[i] != 0) {
        slot = i;
        break;
      }
  } else if (number <= SEQ_MAX && seq_tab.type[number - 1] != 0) {
    slot = number - 1;
  }
  if (print) {
    if (slot >= 0) msg_print("Using sequence data structure %d.\n", slot + 1);
    else msg_print("Error: sequence data structure %d not defined.\n", number);
  }
  return slot;
}

// Both lists ascend without duplicates, so comparing position by position compares the sets, and
// on a match an index stands for the same state in both slots. Zero means equal.
int seq_samespace(int a, int b) {
  const BookedVec<std::int16_t>& la = seq_tab.space[a].list;
  const BookedVec<std::int16_t>& lb = seq_tab.space[b].list;
  if (la.size() != lb.size()) return -1;
  for (std::size_t i = 0; i < la.size(); i++)
    if (la[i] != lb[i]) return -1;
  return 0;
}

// The time variables of a type-2 structure count as used too, since var holds both halves of each
// pair.
int seq_usesvar(int var) {
  if (seq_count == 0) return 0;
  for (int i = 0; i <= seq_maxslot; i++) {
    if (seq_tab.type[i] == 0) continue;
    for (std::int16_t v : seq_tab.var[i])
      if (v == var) return 1;
  }
  return 0;
}

// Also clears up after a failed seqdef_build, whose slot may be partly filled. Type 0 is what
// marks the slot as empty for the other routines.
void seq_free(int slot) {
  seq_tab.var[slot].release();
  seq_tab.rc[slot].release();
  seq_tab.space[slot].map.release();
  seq_tab.space[slot].list.release();
  seq_tab.type[slot] = 0;
  seq_tab.tmin[slot] = seq_tab.tmax[slot] = 0;
  seq_summary();
}

void seq_freeall(int message) {
  int n = 0;
  for (int i = 0; i < SEQ_MAX; i++) {
    if (seq_tab.type[i] == 0) continue;
    seq_free(i);
    n++;
  }
  if (message && n > 0) msg_print("Deallocated %d sequence data structure(s).\n", n);
}

// With nothing defined the axis stays INT_MAX to 0 and seq_maxslot stays 0. Loops up to
// seq_maxslot inclusive then still visit slot 0, which is why they test its type.
void seq_summary() {
  seq_count = 0;
  seq_maxslot = 0;
  seq_tmin = INT_MAX;
  seq_tmax = 0;
  for (int i = 0; i < SEQ_MAX; i++) {
    if (seq_tab.type[i] == 0) continue;
    seq_count++;
    seq_maxslot = i;
    if (seq_tab.tmin[i] < seq_tmin) seq_tmin = seq_tab.tmin[i];
    if (seq_tab.tmax[i] > seq_tmax) seq_tmax = seq_tab.tmax[i];
  }
}

void seq_list() {
  if (seq_count == 0) {
    msg_print("No sequences defined.\n");
    return;
  }
  msg_print("Currently defined sequences:\n\n");
  msg_print("Sequence          State       Time axis       Number\n");
  msg_print("Structure Type  Variables  Minimum  Maximum  of States  States\n");
  prt_nchar('-', 62, 1);
  for (int i = 0; i <= seq_maxslot; i++) {
    int type = seq_tab.type[i];
    if (type == 0) continue;
    const BookedVec<std::int16_t>& list = seq_tab.space[i].list;
    const BookedVec<std::int16_t>& rc = seq_tab.rc[i];
    // The variable count divided by the type gives the states per case: 5 variables of type 1 are
    // 5 states, 6 of type 2 are 3 pairs.
    msg_print("%6d    %3d   %7d  %9d %8d  %8d   ", i + 1, type,
              static_cast<int>(seq_tab.var[i].size()) / type, seq_tab.tmin[i], seq_tab.tmax[i],
              static_cast<int>(list.size()));
    for (std::int16_t s : list) {
      msg_print(" %d", s);
      bool first = true;
      // Searches backwards for the raw values that the recoding sends to s, leaving out s itself.
      // After rc=1[2,3] state 1 prints as 1[2,3]; these values come from the table and need not
      // occur in the data.
      for (std::size_t k = 0; k < rc.size(); k++) {
        int raw = static_cast<int>(k) - SEQ_RCOFF;
        if (rc[k] != s || raw == s) continue;
        msg_print(first ? "[%d" : ",%d", raw);
        first = false;
      }
      if (!first) msg_print("]");
    }
    msg_print("\n");
  }
  msg_print("\nRange of common time axis: %d to %d.\n", seq_tmin, seq_tmax);
}

// ---------------------------------------------------------------- shared

void seq_nsel(int count) {
  if (par.sel) msg_print("Number of selected cases: %d\n", count);
}

int seq_selmask() {
  if (wk_c1_alloc(dm_noc > 0 ? dm_noc : 1) != 0) return -1;
  int n = 0;
  for (int i = 0; i < dm_noc; i++) {
    wk_c1[i] = static_cast<char>(sel_case(i));
    n += wk_c1[i];
  }
  return n;
}

int seq_nocases() {
  // Without sel= the result is dm_noc, even when that is 0, and nothing is printed. With sel= the
  // mask is read, so seq_selmask has to run first.
  if (!par.sel) return dm_noc;
  int n = 0;
  for (int i = 0; i < dm_noc; i++) n += seq_sel(i) ? 1 : 0;
  if (n == 0) msg_print("Error: no cases selected.\n");
  return n;
}

void seq_putval(std::FILE* fp, int v, int cs) {
  if (vt_kind[v] == VK_STRING) {
    // Strings are short: a buffer on the stack unless the field is wide.
    std::size_t w = static_cast<std::size_t>(-vt_stype[v]) + 1;
    // A string's vt_stype is minus its width, and one byte is added for the terminator. Width 20
    // needs 21 bytes and uses small; width 256 needs 257 and goes to big.
    char small[256];
    std::vector<char> big(w > sizeof small ? w : 0);
    char* buf = w > sizeof small ? big.data() : small;
    dm_getstr(buf, v, cs);
    std::fprintf(fp, "%s ", buf);
  } else {
    std::fprintf(fp, vt_pfmt[v], dm_getval(v, cs));
  }
}

void seq_putv(std::FILE* fp, int cs) {
  for (int i = 0; i < par.v_n; i++) seq_putval(fp, par.v[static_cast<std::size_t>(i)], cs);
}

// The order matters: par_parse sets par.sn for seq_select and the selection for seq_selmask. kwlen
// is the length of the keyword to skip in cmdbuf.
int seq_begin(int kwlen, const char* title, int rhs_required, bool need_seq, int* slot) {
  if (cmd_echo(0) != 0) return -1;
  msg_print("%s", title);
  if (par_parse(cmdbuf + kwlen, RHS_OUTFILE, rhs_required) != 0) return -1;
  *slot = -1;
  if (need_seq && (*slot = seq_select(par.sn, 1)) < 0) return -1;
  return seq_selmask() < 0 ? -1 : 0;
}

int seq_close(long records, bool outfile_word) {
  if (!par.rhs_fp) return 0;
  int rc = nv_fileclose(&par.rhs_fp, par.rhs_name);
  // Cleared before the result is tested, so a failed close does not leave the file marked as open.
  par.rhs_open = 0;
  if (rc != 0) return -1;
  msg_print("%ld records written to%s: %s\n", records, outfile_word ? " output file" : "",
            par.rhs_name);
  return 0;
}

void seq_deschead(std::FILE* fp, const char* datafile, long records) {
  std::fprintf(fp, "nvar(\n  dfile = %s,\n  noc = %ld,\n", datafile, records);
}

void seq_descv(std::FILE* fp, int col, const char* colfmt) {
  char tail[32];
  // Formats in two steps: colfmt is itself a format, so %d turns tail into a format with one open
  // column number, which the loop fills with col + i.
  std::snprintf(tail, sizeof tail, " = c%s,\n", colfmt);
  for (int i = 0; i < par.v_n; i++) {
    int v = par.v[static_cast<std::size_t>(i)];
    std::fprintf(fp, "  %s <%d>[%d.%d]", vt_name[v], vt_stype[v], vt_pwidth[v], vt_pdec[v]);
    if (vt_label[v]) std::fprintf(fp, "(%s)", vt_label[v]);
    std::fprintf(fp, tail, col + i);
  }
}

int seq_descclose() {
  int rc = nv_fileclose(&par.dnuq_fp, par.dnuq_name);
  par.dnuq = 0;
  if (rc != 0) return -1;
  msg_print("NUQ description written to: %s\n", par.dnuq_name);
  return 0;
}

// A move counts when the case has a state at both t and t + 1. With n = 3 a move from index 2 to
// index 1 raises entry 2 * 3 + 1 = 7. Counts are added to what the table holds, so time points can
// be summed.
long seq_trcount_at(int slot, int t, int n, std::int32_t* table) {
  long count = 0;
  for (int cs = 0; cs < dm_noc; cs++) {
    if (!seq_sel(cs)) continue;
    int i = seq_index(cs, t, slot);
    if (i < 0) continue;
    int j = seq_index(cs, t + 1, slot);
    if (j < 0) continue;
    table[static_cast<std::int64_t>(i) * n + j]++;
    count++;
  }
  return count;
}

long seq_trcount(int slot, int n, std::int32_t* table) {
  long count = 0;
  // Stops before tmax because each step also reads t + 1: an axis 0 to 4 has moves starting at 0,
  // 1, 2 and 3.
  for (int t = seq_tab.tmin[slot]; t < seq_tab.tmax[slot]; t++)
    count += seq_trcount_at(slot, t, n, table);
  return count;
}

// ---------------------------------------------------------------- seqdef

namespace {

// Applies the rc= text "new[old,...],new[...]" to the identity table of raw
// values -9 ... R; false on a syntax error, a raw value outside -9 ... R or
// a new value outside -9 ... 32767.
bool seq_rcbuild(const char* s, int R, BookedVec<std::int16_t>& rc) {
  // Raw values that the text does not name keep their value. Old values index the table directly,
  // so recodings do not chain: 1[2],2[3] turns raw 3 into 2, not into 1.
  for (int x = -SEQ_RCOFF; x <= R; x++) rc[static_cast<std::size_t>(x + SEQ_RCOFF)] = static_cast<std::int16_t>(x);
  const char* p = s;
  for (;;) {
    char* e;
    long nv = std::strtol(p, &e, 10);
    // strtol leaves e at p when it finds no number, which also rejects text ending in a comma. A
    // negative new value is accepted and makes the state undefined.
    if (e == p || *e != '[' || nv < -SEQ_RCOFF || nv > SEQ_MAXSTATE) return false;
    p = e + 1;
    for (;;) {
      long old = std::strtol(p, &e, 10);
      if (e == p || old < -SEQ_RCOFF || old > R) return false;
      // A raw value named twice takes the last new value. A later error leaves the table half
      // changed, and it is discarded with the slot.
      rc[static_cast<std::size_t>(old + SEQ_RCOFF)] = static_cast<std::int16_t>(nv);
      p = e;
      if (*p == ',') {
        p++;
        continue;
      }
      if (*p != ']') return false;
      p++;
      break;
    }
    if (*p == '\0') return true;
    if (*p != ',') return false;
    p++;
  }
}

// The definition after the slot was chosen and emptied: 0, or -1 after its
// message (the caller frees the slot).
int seqdef_build(int slot, int type) {
  const int nv = par.v_n;
  BookedVec<std::int16_t>& vars = seq_tab.var[slot];
  if (!vars.resize(static_cast<std::size_t>(nv))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  for (int i = 0; i < nv; i++) vars[static_cast<std::size_t>(i)] = par.v[static_cast<std::size_t>(i)];
  seq_tab.type[slot] = static_cast<std::int8_t>(type);

  // Largest state value, checked before it is stored in any table; type 2
  // also checks the times of every case.
  int R = -1;
  std::int64_t tlo = INT64_MAX, thi = INT64_MIN;
  // Covers each case of the data matrix whatever sel= says, so the state list fits later commands
  // with other selections. Stepping k by type lands on the state variables in both layouts.
  for (int cs = 0; cs < dm_noc; cs++) {
    double tprev = 0;
    for (int k = 0; k < nv; k += type) {
      double x = std::trunc(dm_getval(vars[static_cast<std::size_t>(k)], cs));
      // Compared as a double, before any narrowing. Fractions are cut first, so 3.7 is state 3;
      // negative values pass, as they stand for undefined states.
      if (x > SEQ_MAXSTATE) {
        msg_print("Error in case %d: state value %g out of range (0 ... %d).\n", cs + 1,
                  dm_getval(vars[static_cast<std::size_t>(k)], cs), SEQ_MAXSTATE);
        return -1;
      }
      if (x >= 0 && x > R) R = static_cast<int>(x);
      if (type == 2) {
        double raw = dm_getval(vars[static_cast<std::size_t>(k) + 1], cs);
        // The range test below is negated so that NaN, which fails both comparisons, is rejected
        // as well.
        double tv = std::trunc(raw);
        // The axis loops run up to the largest time inclusive: keep one
        // value below the 32-bit maximum free.
        if (!(tv >= -2147483648.0 && tv <= SEQ_MAXTIME)) {
          msg_print("Error in case %d: time value %g out of range (0 ... %d).\n", cs + 1, raw,
                    SEQ_MAXTIME);
          return -1;
        }
        // Times must rise strictly after truncation: 3.2 followed by 3.9 gives 3 and 3 and is
        // rejected. As the first time is at least 0, so are the later ones. The binary search in
        // seq_pair depends on this order.
        if ((k == 0 && tv < 0) || (k > 0 && !(tv > tprev))) {
          msg_print("Error in case %d: need ascending event times.\n", cs + 1);
          return -1;
        }
        tprev = tv;
        if (tv < tlo) tlo = static_cast<std::int64_t>(tv);
        if (tv > thi) thi = static_cast<std::int64_t>(tv);
      }
    }
  }
  if (R < 0) {
    msg_print("Error: cannot find any valid states.\n");
    return -1;
  }
  // The raw values -9 ... R that occur (position x + 9).
  const std::int64_t nraw = static_cast<std::int64_t>(R) + SEQ_RCOFF + 1;
  // With R = 3 there are 3 + 9 + 1 = 13 entries, raw -9 at position 0 and raw 3 at position 12.
  if (wk_i5_alloc(nraw) != 0) return -1;
  for (int cs = 0; cs < dm_noc; cs++)
    for (int k = 0; k < nv; k += type) {
      int x = dm_toint32(dm_getval(vars[static_cast<std::size_t>(k)], cs));
      // Marks that a value occurs, not how often. Values below -9 have no entry and stay
      // undefined; none exceeds R, the maximum over the same variables.
      if (x >= -SEQ_RCOFF) wk_i5[x + SEQ_RCOFF] = 1;
    }
  // Recoding can move the largest state either way: with R = 4, rc=20[4] gives S = 20 and
  // rc=1[2,3,4] gives S = 1.
  int S = R;
  BookedVec<std::int16_t>& rc = seq_tab.rc[slot];
  if (par.rc_len > 0) {
    if (!rc.resize(static_cast<std::size_t>(nraw))) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    if (!seq_rcbuild(par.par_str[PS_RC].data(), R, rc)) {
      msg_print("Syntax error or unknown states in recode option.\n");
      return -1;
    }
    S = -1;
    for (std::int16_t y : rc) S = imax(S, y);
    if (S < 0) {
      msg_print("Error: no valid states after recoding.\n");
      return -1;
    }
  }
  // The states 0 ... S that occur after recoding.
  std::vector<std::int64_t> cnt(static_cast<std::size_t>(S) + 1, 0);
  for (int x = -SEQ_RCOFF; x <= R; x++) {
    int y = rc.empty() ? x : rc[static_cast<std::size_t>(x + SEQ_RCOFF)];
    if (y >= 0) cnt[static_cast<std::size_t>(y)] += wk_i5[x + SEQ_RCOFF];
  }
  SeqStateSpace& sp = seq_tab.space[slot];
  if (!sp.map.resize(static_cast<std::size_t>(S) + 1)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  int n = 0;
  for (int s = 0; s <= S; s++) n += cnt[static_cast<std::size_t>(s)] > 0 ? 1 : 0;
  // The recoding may leave states in the table that no case has.
  if (n == 0) {
    msg_print("Error: no valid states after recoding.\n");
    return -1;
  }
  if (!sp.list.resize(static_cast<std::size_t>(n))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  n = 0;
  for (int s = 0; s <= S; s++) {
    sp.map[static_cast<std::size_t>(s)] = -1;
    if (cnt[static_cast<std::size_t>(s)] == 0) continue;
    // For occurring states 1, 4 and 6 map becomes -1, 0, -1, -1, 1, -1, 2 and list 1, 4, 6, so
    // list[map[s]] is s for each state that occurs.
    sp.map[static_cast<std::size_t>(s)] = static_cast<std::int16_t>(n);
    sp.list[static_cast<std::size_t>(n)] = static_cast<std::int16_t>(s);
    n++;
  }
  if (type == 1) {
    // In type 1 a variable's position is its time, so five variables give the axis 0 to 4. Type 2
    // spans the earliest to the latest time over the cases, and a single case may cover less.
    seq_tab.tmin[slot] = 0;
    seq_tab.tmax[slot] = nv - 1;
  } else {
    seq_tab.tmin[slot] = tlo == INT64_MAX ? 0 : static_cast<int>(tlo);
    seq_tab.tmax[slot] = thi == INT64_MIN ? 0 : static_cast<int>(thi);
  }
  return 0;
}

}  // namespace

int seqdef() {
  if (cmd_echo(0) != 0) return done(-1);
  msg_print("Creating a new sequence data structure. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return done(0);
  }
  if (par_parse(cmdbuf + 6, RHS_VLIST, 1) != 0) return done(-1);
  // A number below 1 means structure 1 here, while in seq_select it means the first defined one.
  int sn = par.sn < 1 ? 1 : par.sn;
  if (sn > SEQ_MAX) {
    msg_print("Error: range of sequence data structures is: 1 - %d\n", SEQ_MAX);
    return done(-1);
  }
  msg_print("Sequence structure number: %d\n", sn);
  msg_print("Sequence type: %d\n", par.m);
  if (par.m != 1 && par.m != 2) {
    msg_print("Error: only m = 1 or 2 is possible.\n");
    return done(-1);
  }
  // Zero is even and passes this test; the next check catches it.
  if (par.m == 2 && par.v_n % 2 != 0) {
    msg_print("Error: type 2 requires an even number of variables.\n");
    return done(-1);
  }
  if (par.v_n <= 0) {
    err_report(ERR_UNDEF_VAR, 1);
    return done(-1);
  }
  int slot = sn - 1;
  // The old structure goes before the new one is built, so a failure in seqdef_build leaves the
  // number empty. The parameter errors above return earlier and keep the old structure.
  if (seq_tab.type[slot] != 0) {
    seq_free(slot);
    msg_print("Previously defined sequence data structure %d will be deleted.\n", sn);
  }
  if (seqdef_build(slot, par.m) != 0) {
    seq_free(slot);
    return done(-1);
  }
  seq_summary();
  seq_list();
  return done(0);
}

// ---------------------------------------------------------------- seqdel, seq

int seqdel() {
  if (cmd_echo(1) != 0) return done(-1);
  const char* p = cmdbuf + 6;
  bool all = *p == '\0';
  long n = 0;
  if (!all) {
    char* e = nullptr;
    if (*p == '=') n = std::strtol(p + 1, &e, 10);
    // Without the equals sign e is still null, and the first condition ends the test before e is
    // read. The others reject a missing number and leftover text, as in seqdel=3x.
    if (*p != '=' || e == p + 1 || *e != '\0') {
      err_report(ERR_SYNTAX, 1);
      return done(-1);
    }
  }
  if (seq_count == 0) {
    msg_print("No sequences defined.\n");
    return done(0);
  }
  if (all) {
    seq_freeall(1);
    mem_print();
  } else if (n < 1 || n > SEQ_MAX || seq_tab.type[n - 1] == 0) {
    // An unknown number is reported but is no failure: the command still returns 0.
    msg_print("Error: there is no sequence data structure %ld (command ignored).\n", n);
  } else {
    seq_free(static_cast<int>(n) - 1);
    msg_print("Deallocated sequence data structure %ld. Current memory: %lld bytes.\n", n,
              static_cast<long long>(mem_current));
  }
  return done(0);
}

int seq_cmd() {
  if (cmd_echo(1) != 0) return done(-1);
  seq_list();
  return done(0);
}

// ---------------------------------------------------------------- dispatch

int seq_dispatch() {
  struct Entry {
    const char* keyword;
    int (*handler)();
  };
  // Prefixes in test order: seqevd before seqev, seqmd before seqm.
  static const Entry table[] = {
      {"seqdef", seqdef}, {"seqdel", seqdel}, {"seqlg", seqlg},   {"seqgc", seqgc},
      {"seqsd", seqsd},   {"seqen", seqen},   {"seqtp", seqtp},   {"seqrd", seqrd},
      {"seqsi", seqsi},   {"seqpe", seqpe},   {"seqpd", seqpd},   {"seqevd", seqevd},
      {"seqev", seqev},   {"seqmd", seqmd},   {"seqm", seqm_cmd}, {"seqpm", seqpm},
  };
  for (const Entry& e : table) {
    if (std::strncmp(cmdbuf, e.keyword, std::strlen(e.keyword)) != 0) continue;
    return e.handler ? e.handler() : 1;
  }
  // Tested for equality, because each keyword in the table begins with seq too; a text such as
  // seqxy falls through and returns 1.
  if (std::strcmp(cmdbuf, "seq") == 0) return seq_cmd();
  return 1;
}
