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

// Variable lists.  vl_parse reads a list into vl_buf (group members stored
// complemented, -slot - 1) and returns the position after it; *count is the
// number of entries (-1 bad or empty, -2 no memory), *ngroup the number of
// group members; with msg 1 a bad list prints "Syntax error or undefined
// variables.".
extern std::int16_t* vl_buf;
const char* vl_parse(const char* text, int* count, int msg, int* ngroup);
// Reallocates vl_buf for n entries (0 frees it); 0 or -1.
int vl_alloc(int n);
// The longest name among the n listed slots.
int vl_namewidth(int n, const std::int16_t* list);
// VarKind of a slot (1 string, 2 constant, 3 ordinary, 4 block, 5 episode;
// 0 free) and its name ("" when free).
int vt_varkind(int slot);
const char* vt_varname(int slot);
