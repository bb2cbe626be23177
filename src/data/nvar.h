// The nvar( command: creating variables and the data matrix from data
// files or expressions, or writing them straight to a df= file.
// Owns the NvarState of one nvar( command: its parameters, the compiled
// isel/vsel/bsel/break expressions, the input columns of the current record
// (read by the column terms of the expression language), the missing-value
// substitute of empty fields, the match pairs, the block state and the df=
// output list.  The data-file reader itself is in nvread.h.
#pragma once
#include <cstdint>
#include <cstdio>

extern double* nv_colval;  // values of the columns c1 ... c<nv_ncol> (1-based)
extern int nv_ncol;        // highest input column referred to
extern double nv_mblnk;    // value of an empty field (mblnk=)
extern int nv_dfrows;      // rows already written to the df= file

// The command handler of nvar(.
int nvar();
// 1 when slot v is on the definition-order chain from slot first to the tail.
int vt_inchain(int v, int first);
// "Syntax error: " with up to 20 characters of the text (or the bracket hint).
void nv_synerr(const char* text);
// "Syntax error or undefined variable: " with up to 30 characters.
void nv_referr(const char* text);

// Writes the nvar( description of a data file of records records holding
// the n listed variables, q cases per record, to fp.  0, or -1 when a write
// failed (nothing printed: the caller reports the file).  With stroff, the
// string variables are described by their fields str(a,b) starting at
// stroff[(case - 1) * n + i] of the record, the numeric columns counted
// without them.
int nv_descwrite(std::FILE* fp, const char* datafile, std::int64_t records, int n,
                 const int* slots, int q, const int* stroff = nullptr);
// Writes the SPSS syntax description of the same data file; 0 or -1.
int spss_descwrite(std::FILE* fp, const char* datafile, int n, const int* slots, int q);
// The label of v as a description file writes it: quoted when it holds a
// blank, tab, ';' or '#' (backquotes when it holds '"'); characters that no
// quoting protects become '_' and *changed is set.  out holds 256 bytes.
void nv_desclabel(const char* label, char* out, int* changed);
// Flushes and closes *fp (set to nullptr); -1 after "Error: can't write to:
// %s" when a write, the flush or the close failed.
int nv_fileclose(std::FILE** fp, const char* name);
