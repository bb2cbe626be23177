// Sequence data structures and the sequence commands.
// Owns the SequenceStructure table (100 numbered views over data-matrix
// variables that give each case a state per point of a discrete time axis),
// the module summary (count, highest slot, common time axis) and the
// sub-dispatcher of every command beginning with "seq".  The sequences are
// never copied: every command reads them through seq_state / seq_index.
#pragma once
#include "core/mem.h"
#include "data/datamatrix.h"
#include <cstdint>
#include <cstdio>

constexpr int SEQ_MAX = 100;         // structures, numbered 1 ... SEQ_MAX
constexpr int SEQ_MAXSTATE = 32767;  // largest state value the tables hold
constexpr int SEQ_RCOFF = 9;
constexpr int SEQ_MAXTIME = 2147483646;  // largest type-2 time         // recode table entry of raw x at x + 9

// The state space of one structure: state-to-index map (one entry per state
// 0 ... S, -1 for a state that never occurs) and the states that occur, in
// ascending order.
struct SeqStateSpace {
  BookedVec<std::int16_t> map;
  BookedVec<std::int16_t> list;
};

// The table of structures, in parallel arrays indexed by slot (number - 1).
struct SequenceStructure {
  std::int8_t type[SEQ_MAX] = {};  // 0 empty, 1 one variable per time, 2 (state, time) pairs
  BookedVec<std::int16_t> var[SEQ_MAX];  // data-matrix variables in the order given
  BookedVec<std::int16_t> rc[SEQ_MAX];   // recode table of raw -9 ... R (empty: none)
  SeqStateSpace space[SEQ_MAX];
  std::int32_t tmin[SEQ_MAX] = {}, tmax[SEQ_MAX] = {};  // time axis
};
extern SequenceStructure seq_tab;

extern int seq_count;    // number of defined sequence data structures
extern int seq_maxslot;  // highest slot index in use (0 when none)
extern int seq_tmin;     // common time axis over the defined structures
extern int seq_tmax;

// A raw state value: the variable's value in the case truncated toward
// zero, recoded when the slot has a recode table.  A value beyond the
// recode table, or outside the 32-bit range, is -1 (undefined).
inline int seq_raw(int var, int cs, int slot) {
  int x = dm_toint32(dm_getval(var, cs));
  const BookedVec<std::int16_t>& rc = seq_tab.rc[slot];
  if (!rc.empty() && x >= -SEQ_RCOFF) {
    std::size_t k = static_cast<std::size_t>(x) + SEQ_RCOFF;
    return k < rc.size() ? rc[k] : -1;
  }
  return x;
}

// The position of the (state, time) pair whose state holds at time t in a
// type-2 case, or -1.
int seq_pair(int cs, int t, int slot);

// The index in the state list of a raw value, -1 when it has none.
inline int seq_vindex(int x, int slot) {
  const BookedVec<std::int16_t>& map = seq_tab.space[slot].map;
  if (x < 0 || static_cast<std::size_t>(x) >= map.size()) return -1;
  return map[static_cast<std::size_t>(x)];
}

// The state index of case cs at time t, or -1 (undefined, or a value that
// has no index in the structure's state list).
inline int seq_index(int cs, int t, int slot) {
  if (slot < 0 || slot > seq_maxslot) return -1;
  int type = seq_tab.type[slot];
  if (type == 1) {
    if (t < 0 || t >= static_cast<int>(seq_tab.var[slot].size())) return -1;
    return seq_vindex(seq_raw(seq_tab.var[slot][static_cast<std::size_t>(t)], cs, slot), slot);
  }
  if (type != 2) return -1;
  int j = seq_pair(cs, t, slot);
  if (j < 0) return -1;
  return seq_vindex(seq_raw(seq_tab.var[slot][2 * static_cast<std::size_t>(j)], cs, slot), slot);
}

// The state of case cs at time t, or -1.
inline int seq_state(int cs, int t, int slot) {
  int i = seq_index(cs, t, slot);
  return i < 0 ? -1 : seq_tab.space[slot].list[static_cast<std::size_t>(i)];
}

// Number of states of a slot.
inline int seq_nstates(int slot) { return static_cast<int>(seq_tab.space[slot].list.size()); }

// The slot of structure number (below 1: the first defined), or -1; with
// print set the choice or the error is printed.
int seq_select(int number, int print);
// 0 when both slots have the same state list, else -1.
int seq_samespace(int a, int b);
// Frees one slot and updates the summary.
void seq_free(int slot);
// Frees every sequence data structure.  Never fails.
void seq_freeall(int message);
// Recomputes seq_count, seq_maxslot and the common time axis.
void seq_summary();
// Prints the listing of the defined structures.
void seq_list();
// 1 when a sequence data structure uses the variable in that slot.
int seq_usesvar(int slot);
// Every command beginning with "seq": the command's result, or 1 when no
// sequence command matches.
int seq_dispatch();

// Shared by the sequence commands.

// Prints "Number of selected cases: %d" when sel= was given.
void seq_nsel(int count);
// The number of cases to use: dm_noc, or with sel= the selected ones
// ("Error: no cases selected." when there are none).
int seq_nocases();
// Evaluates sel= once per case into the scratch array wk_c1 (1 selected);
// the number of selected cases, or -1 after "Insufficient memory.".
int seq_selmask();
inline bool seq_sel(int cs) { return wk_c1[cs] != 0; }
// Writes the v= values of case cs, each in its print format.
void seq_putv(std::FILE* fp, int cs);
// Writes the value of variable v in case cs in its print format.
void seq_putval(std::FILE* fp, int v, int cs);
// Adds the moves (t, t + 1) of every selected case to the n x n table
// (state indices, row-major, zero when handed in); the number counted.
// Needs seq_selmask.
long seq_trcount(int slot, int n, std::int32_t* table);
// The same for the moves (t, t + 1) of one time point t.
long seq_trcount_at(int slot, int t, int n, std::int32_t* table);

// The start of a sequence command: echo, title, parameters (right-hand
// side an output file), with need_seq the structure of sn= (its slot in
// *slot), and the case selection.  0, or -1 after its message.
int seq_begin(int kwlen, const char* title, int rhs_required, bool need_seq, int* slot);
// Closes the right-hand-side output file and prints "%d records written
// to: %s" ("... to output file: %s" with outfile_word); 0, or -1 when the
// file could not be written.
int seq_close(long records, bool outfile_word);
// The head of an nvar( description: "nvar(", dfile= and noc=.
void seq_deschead(std::FILE* fp, const char* datafile, long records);
// The lines of the v= variables from column col on, the column number
// written with colfmt ("%d" or "%-2d").
void seq_descv(std::FILE* fp, int col, const char* colfmt);
// Closes the description (");" written by the caller): 0, or -1 after
// its message.  Prints "NUQ description written to: %s".
int seq_descclose();
// Writes the description of a descriptive command (kind 1 seqlg ... 6
// seqsi) and closes it; 0 or -1.
int seq_desc(int kind, int slot, const char* datafile, long records);

// The commands.
int seqdef();
int seqdel();
int seq_cmd();
int seqlg();
int seqgc();
int seqsd();
int seqen();
int seqtp();
int seqsi();
int seqrd();
int seqpe();
int seqpd();
int seqev();
int seqevd();
int seqmd();
int seqm_cmd();
int seqpm();
