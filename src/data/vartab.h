// Variable table and definition compiler.
// Owns the VariableTable (maxnv slots), the namelists and the string work
// buffer.
#pragma once
#include <cstdint>

extern double* vt_curval;  // current value of each slot while a record is converted

// The variable being defined while its definition is compiled (name and
// slot), nullptr and -1 otherwise; pre( may refer to it.
extern const char* vt_defname;
extern int vt_defidx;
// The string work buffer (vt_strbuflen + 2 characters), nullptr when none.
extern char* vt_strbuf;
extern int vt_strbuflen;

// Narrow read access for the expression language: the first variable in
// definition order and the one after v (-1 at the end), a slot's name, kind
// (0 for a free slot or a slot outside the table), storage type, and the
// number of variables defined.
int vt_first();
int vt_nextvar(int v);
const char* vt_getname(int v);
int vt_getkind(int v);
int vt_getstype(int v);
int vt_count();

// Copies the name at text into name (at most 16 characters, stopping at NUL,
// '(', ',', '<', '=', '[' or '{') and returns the slot of that variable, or -1.
int vt_find(const char* text, char* name);
// The same, also stopping at ')', ':' and ']'.
int vt_findref(const char* text, char* name);
// True for the characters that may begin a name: 'A'-'Z', '$', '@', '_'.
int vt_namestart(int c);
// Length of the name at text (0 unless it begins with a name-start character).
int vt_namelen(const char* text);

// Builds the table for maxnv slots at start-up and asks the expression
// compiler for its buffers; 0, or -1 after "Insufficient memory.".
int vt_alloc();
// Deletes every namelist and variable.
void vt_clearall();
// Sizes the string work buffer (0 frees it); 0 or -1.
int vt_strbufalloc(std::int64_t n);
