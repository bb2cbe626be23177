// Item parsers of the command parameters: number lists with ranges, integer
// lists, index sets, patterns, variable lists, starting values, boxes,
// merge files, model strings, result-matrix names, column formats and the
// file parameters, with the free routines of their lists.
// Each parser takes the position behind its keyword (at "=" for par_fname),
// sets *out to 0 when it accepted the value (anything else is a failure
// that par_parse reports) and returns the position after what it read.
#pragma once
#include <cstdint>

// Reads an integer (optional sign, digits; 32-bit) at p; false when there
// is none or it is out of range.  *end is past the digits.
bool par_readint(const char* p, long long* v, const char** end);
// Reads a number at p as "%lf" does (it must begin with a digit, '.', '+'
// or '-'); *end is where the conversion stopped.
bool par_readnum(const char* p, double* v, const char** end);

// Number list of t=, tp=, qt= (mode 1), x= (0), gss= (2), qo= (3).
const char* par_numlist(const char* text, int* out, int mode);
const char* par_cn(const char* text, int* out);
// dm= kind 1, sm= kind 2, tst= kind 3, sk= kind 4.
const char* par_idxset(const char* text, int* out, int kind);
const char* par_ps(const char* text, int* out);
// At "=": the name up to the next ',' or ')' (1 ... 120 characters).
const char* par_fname(const char* text, char* path, int* out);
const char* par_vlist(const char* text, int* out);
const char* par_grp(const char* text, int* out);
const char* par_mpgradv(const char* text, int* out);
const char* par_mpresv(const char* text, int* out);
const char* par_xp(const char* text, int* out);
// File parameters: 1 df, 2 pcov, 3 pres, 4 ppar, 5 prot, 6 pcf, 7 pfn,
// 8 ptab, 9 ptab1, 10 dnuq, 11 dspss, 12 dvar, 13 arcd, 14 if1, 15 if2.
const char* par_outfile(int code, const char* text, int* out);
// if=, if(keep)=, if(drop)=: the text behind "if".
const char* par_iffile(const char* text, int* out);
// Opens the right-hand-side file of kind 1, 2, 10 or 13; false after
// "Error: can't open: %s".
bool par_rhsopen(const char* path, int kind);
const char* par_box(const char* text, int* out);
const char* par_mf(const char* text, int* out);
// Result matrices: text at the item, length of the keyword, the state and
// the name buffer (17 bytes) of mpcov, mppar, mplog, mpgrad or mpres.
const char* par_mp(const char* text, int length, int* state, char* name, int* out);
const char* par_mod(const char* text, int* out);
const char* par_fmtk(int k, const char* text, int* out);

// Free routines of the lists (par_t_alloc and par_ps_alloc also allocate:
// n above 0 elements, or pattern index >= 0).
int par_t_alloc(int n);
void par_cn_free();
int par_ps_alloc(int idx, int n);
void par_xp_free();
void par_box_free();
void par_mod_free();
int par_fmtk_free(int k, int n);
