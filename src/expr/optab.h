// Token codes and the operator table of the expression language.
// Owns the OperatorTable: the built-in operator, function and constant
// names with their codes, name lengths and argument counts, in look-up
// order, and the look-up of a lower-case name.
#pragma once
#include <cstdint>

// Bases of the token-code ranges (tested on the absolute code).
constexpr int tc_block = 1500;      // block operators
constexpr int tc_const = 1900;      // case constants and episode terms
constexpr int tc_interm = 2000;     // intermediate parameters
constexpr int tc_arg = 3000;        // function arguments
constexpr int tc_namelist = 7000;   // namelists
constexpr int tc_matrix = 8000;     // matrices
constexpr int tc_var = 10000;       // data-matrix variables
constexpr int tc_column = 50000;    // input-column terms c<i>
constexpr int tc_colend = 60000;    // end of the counted column range
constexpr int tc_colmax = 20000;    // largest column number the text may name
constexpr int tc_branch = 150000;   // if-then-else branch markers

// Codes the parser emits besides the table's own.
constexpr int tc_sepcolon = 98;     // ':' in an index list
constexpr int tc_seprange = 99;     // ',,' in an index list
constexpr int tc_intstart = 184;    // first item of an integral
constexpr int tc_mxall = 196;       // (.,.)
constexpr int tc_mxcol = 197;       // (.,j)
constexpr int tc_mxrow = 198;       // (i,.)
constexpr int tc_mxelem = 199;      // (i,j)
constexpr int tc_idxlist = 400;     // index list in square brackets
constexpr int tc_rcstart = 417;     // start of the argument of row or col
constexpr int tc_single = 1697;     // single index (i)
constexpr int tc_rowvec = 1698;     // <...>'
constexpr int tc_colvec = 1699;     // <...>

struct OperatorEntry {
  const char* name;
  std::int16_t code;     // 0 ends the table
  std::int16_t namelen;  // -3: the name must be followed by an option list in [ ]
  std::int16_t nargs;    // n > 0 exactly n; 0 any number, or no list from 1890 on; -1 a range
};

extern const OperatorEntry ex_optab[];
constexpr int ex_noptab = 136;  // rows before the end row

// Looks up the run of lower-case letters and digits at p: the table, then
// the intermediate and argument names of the current user function.  Returns
// the code (or -1) with the row's name length and argument count.
int ex_oplookup(const char* p, int* len, int* nargs);
