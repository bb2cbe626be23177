// Episode data: the episode definition (edef), the transition table, the
// episode iterator with splitting, the episode sort index and the episode
// output commands epdat and epsdat.
// Owns the EpisodeDefinition (compiled org, des, ts, tf, id and sn, the
// split variables, the episode variables of kind 5), the TransitionTable
// (rows, transitions, TranPtr), the iterator state, CurrentEpisode, the
// EpisodeSortIndex and the parameter-layout arrays that the rate command
// fills (VTNum, PIdxPtr, PIdx, PIdxM).
#pragma once
#include <cstdint>
#include "core/mem.h"

extern int ep_defined;  // 1 while episode data exist

// The (sub-)episode being visited, read by the episode terms of the
// expression language.
struct EpisodeView {
  double sn = 0, org = 0, des = 0;  // spell number, origin, destination
  double ts = 0, tf = 0, time = 0;  // starting, ending and current time
};
extern EpisodeView CurrentEpisode;

// One compiled expression of the definition: its own copy of the code,
// value and index items, and a fast path: -1 a single constant (value[0]),
// a slot >= 0 a single data-matrix variable, -2 evaluate the code.
struct EpExpr {
  BookedVec<int> code;
  BookedVec<double> value;
  BookedVec<int> index;
  int ncode = 0;
  int fast = -2;
};
// Which expression: origin, destination, start, end, id, spell number.
enum EpExprId { EP_ORG = 0, EP_DES = 1, EP_TS = 2, EP_TF = 3, EP_ID = 4, EP_SN = 5, EP_NEXPR = 6 };

constexpr int EP_MAXSPLIT = 100;

struct EpisodeDefinition {
  int multi = 0;       // 1: id and sn given
  int maxtran = 100;   // capacity of the transition check
  std::int16_t split[EP_MAXSPLIT] = {};
  int ntype5 = 0;      // episode variables defined by this edef
  EpExpr e[EP_NEXPR];
};
extern EpisodeDefinition ep_def;
extern int ep_nsplit;  // number of split variables

// The transition table.  Rows in ascending (spell, origin, destination).
extern int ep_maxsn, ep_maxorg, ep_norg, ep_maxdes, ep_ndes, ep_nrows, ep_ntrans;
extern BookedVec<std::int32_t> ep_rsn, ep_rorg, ep_rdes, ep_rcnt;
extern BookedVec<float> ep_rwgt, ep_rdur, ep_rtsmin, ep_rtfmax;
// Transitions k = 0 ... ep_ntrans-1 (the three key arrays end with -1),
// weighted events E and weighted times at risk T.
extern BookedVec<std::int32_t> SnTran1, OrgTran1, DesTran1;
extern BookedVec<float> ep_E, ep_T;
// First transition of (spell s, origin o) at (s-1)*ep_norg + o, -1 for none.
extern BookedVec<std::int32_t> TranPtr;
// The rate command's parameter layout (filled by rate, released by ep_free).
extern BookedVec<std::int16_t> VTNum, PIdxPtr, PIdx;
extern BookedVec<std::int8_t> PIdxM;
extern int VTNumMax;

// The episode sort index: cases ordered by starting and by ending time.
extern int ep_sorted;
extern BookedVec<std::int32_t> ep_sortts, ep_sorttf;

// Iterator counters since the last reset: pieces delivered, failed
// evaluations of episode variables.
extern int ep_delivered;
extern int ep_nerr5;

// The commands.
int edef();
int epdat();
int epsdat();

// Releases the episode data (message 1: "Deallocated episode data
// structures." when there were any).  Never fails.
void ep_free(int message);
// 1 when episode data exist and the variable in that slot is read by the
// definition (any of its expressions, a split variable, or the definition
// of an episode variable), else 0.
int ep_usesvar(int slot);

// flag 1 compiles the remembered texts (0 or -1 after its message); flag 0
// frees the compiled definition.
int ep_compile(int flag);
// The case check and the table build; 0 or a negative status.
int ep_check();
// Fills the weighted counts, mean durations, time ranges and the
// transitions' E and T from the cases under the case weights in force;
// rate calls it again so that weights set after edef count.  0, or a
// negative status after its message (the table is then freed).
int ep_tally();
// flag 1 allocates the table for the counters found (0, or -2 after the
// message); flag 0 frees it.
int ep_tralloc(int flag);
void ep_trprint();

// One case as an episode; 0, or -1 when an evaluation failed.
int ep_get(int cs, int* sn, int* org, int* des, double* ts, double* tf);
// The id of the case (case + 1 for single-episode data); *err gets the
// evaluation error (0 when none).
int ep_id(int cs, int* err);
// flag 1 resets and returns 0; flag 0 delivers the next piece and returns
// 1, or 0 when all cases are done.
int ep_next(int flag, int* cs, int* sn, int* org, int* des, double* ts, double* tf, int* piece,
            int* npieces);
// flag 1 builds the sort index (0, or -1 after "Insufficient memory."),
// flag 0 frees it.
int ep_sort(int flag);

// "Syntax error: " with up to 20 characters of the text.
void ep_synerr(const char* text);
