// SPSS files: rspss reads a portable file into a new data matrix, wspss
// writes the data matrix as a portable file.
#pragma once
#include <string>
#include <vector>

int rspss();
int wspss();
int rspss1();
int wspss1();

// The start the foreign-file readers share: echo, parse (the input file as
// right-hand side), "Reading %s file: %s" and the refusals (convert: the
// reader takes df=, dvar and arcd); 0 or -1.
int imp_start(const char* keyword, const char* title, bool convert);
// The end of a failed reader: the variables from first on and the new data
// matrix are removed (a partly written df= file is not kept: the command
// fails), then cmd_reset; returns -1.
int imp_abort(int first);
// Appends x in exactly w columns and a blank to out (kind 0 fixed with d
// decimals, 1 exponent, 2 the shortest exact form, 4 that of a 4-byte
// float); false when it does not fit.
bool imp_field(std::string& out, double x, int w, int d, int kind);
// The part length of a long string variable in the description (type 1
// string parts, 2 numeric parts), from the dvar options; 0 none.
int imp_outtype(int* type, const char* name);
// Appends the archive entries of a converted file to the arcd file.
void imp_arcentry(int fid, const char* dfname, int linelen, int records, int nvars, int desclines);
// Storage type and print format of a numeric variable read from a foreign
// file, from its range and integrality (fmt= for values that are not
// whole numbers).
void imp_numtype(int v, bool integral, double lo, double hi);
// The start the writers of the data matrix share: echo, parse (rhs the
// kind of output file), "Writing %s file: %s", the keep=/drop= choice into
// list and the sort= order; 0 or -1 after the message.
int exp_start(const char* keyword, int rhs, const char* title, std::vector<int>& list);

// A compiled vsel= expression of a reader, evaluated on the case just
// stored in the data matrix.
struct ImpSel {
  std::vector<int> code, idx;
  std::vector<double> val;
  int n = 0;
  bool on = false;
};
// The expression of vsel=.
const char* imp_seltext();
// Compiles the vsel= text; 0, or -1 after "Syntax error (%d) in vsel
// expression.".
int imp_selcompile(ImpSel& s);
// 1 when case cs is selected, 0 when not, -1 after "Can't evaluate vsel
// expression in record %d.".
int imp_select(ImpSel& s, int cs, int rec);
// The names a writer gives the variables of list: 8 characters ($ and @
// replaced with nosymbols), a cut name made unique by a number at its end,
// each change reported with "Warning: variable %s written as %s.".
std::vector<std::string> exp_names(const std::vector<int>& list, bool nosymbols);
