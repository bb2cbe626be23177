// Variable table and definition compiler.
// Owns the VariableTable: maxnv slots held in parallel arrays (name,
// definition, label, kind, storage type, print format, compiled definition,
// data column, definition-order chain), the name hash behind vt_find, the
// string work buffer and the variable-list buffer vl_buf.  Slot numbers are
// stable for the life of a variable: compiled code refers to them.
#pragma once
#include <cstdint>

// VarSlotState: 0 free, 1 defined without data column, 2 column allocated.
enum VarSlotState { VS_FREE = 0, VS_DEFINED = 1, VS_COLUMN = 2 };
// VarKind: 1 string, 2 constant, 3 ordinary, 4 block, 5 episode (0 free).
enum VarKind { VK_NONE = 0, VK_STRING = 1, VK_CONST = 2, VK_ORDINARY = 3, VK_BLOCK = 4,
               VK_EPISODE = 5 };

constexpr int VT_NAMEMAX = 16;    // longest variable name
constexpr int VT_LABELMAX = 120;  // longest label
constexpr int VT_PFMTSIZE = 16;   // room of a print-format buffer

// Slot arrays, maxnv entries each, built once by vt_alloc.
extern char** vt_def;            // stored definition text (nullptr when free)
extern char** vt_name;           // name (nullptr when free)
extern char** vt_label;          // label, nullptr when none
extern unsigned char** vt_col;   // data column (slot state 2 only)
extern std::int32_t* vt_recoff;  // record offset of a str( field
extern std::int8_t* vt_state;    // VarSlotState
extern std::int8_t* vt_kind;     // VarKind
extern std::int8_t* vt_isarc;    // 1 for an archive variable
extern std::int32_t* vt_stype;   // StorageType (default 4)
extern std::int32_t* vt_pwidth;  // print width
extern std::int32_t* vt_pdec;    // print decimals
extern char (*vt_pfmt)[VT_PFMTSIZE];  // printf format of a value, blank separated
extern std::int32_t* vt_next;    // next slot in definition order, -1 at the end
extern std::int32_t* vt_ncode;   // items of the compiled definition
extern int** vt_code;            // token codes of the compiled definition
extern double** vt_const;        // token values
extern int** vt_cidx;            // index items
extern double* vt_curval;        // current value of each slot while a record is converted

// Table-wide values.
extern int vt_nvar;    // defined variables
extern int vt_head;    // first slot in definition order, -1 when empty
extern int vt_tail;    // last slot in definition order, -1 when empty
extern int vt_namew;   // longest name ever defined (at least 8)
extern int vt_labelw;  // longest label (0: no labels)
extern int nv_narc;    // archive variables defined by the current nvar(

// The variable being defined while its definition is compiled (name and
// slot), nullptr and -1 otherwise; pre( may refer to it.
extern const char* vt_defname;
extern int vt_defidx;
// The string work buffer (vt_strbuflen + 2 characters), nullptr when none.
extern char* vt_strbuf;
extern int vt_strbuflen;
extern std::int64_t vt_strbufsize;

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
// Slot of the variable whose name is the len characters at name, or -1
// (hashed; no copy).
int vt_lookup(const char* name, int len);
// True for the characters that may begin a name: 'A'-'Z', '$', '@', '_'.
int vt_namestart(int c);
// Length of the name at text (0 unless it begins with a name-start character).
int vt_namelen(const char* text);
// c when it may stand inside a name, else '_'.
int vt_namechar(int c);
// Longest name among n listed slots.
int vt_maxnamelen(int n, const std::int16_t* list);
int vt_maxnamelen(int n, const int* list);

// Builds the table for maxnv slots at start-up and asks the expression
// compiler for its buffers; 0, or -1 after "Insufficient memory.".
int vt_alloc();
// Lowest free slot, or -1.
int vt_freeslot();
// Compiles one definition NAME{a,b}<t>[w.d](label)=definition (epflag 1: the
// definition may depend on the current episode).  0 done, 1 table full, -1
// syntax error / name in use / compile error, -2 kind conflict, -3 no memory.
int vt_define(const char* text, int epflag);
// Rewrites if-then-else text into if( calls; returns the length written.
// out must hold 2 * strlen(text) + 1 characters.
int vt_ifrewrite(const char* text, char* out);
// Removal: unlink from the chain (slot state 1), free the texts and code,
// delete one variable, delete from the tail back to and including v, and
// delete every namelist and variable.
void vt_unlink(int v);
void vt_freestr(int v);
void vt_delete(int v);
void vt_deletefrom(int v);
void vt_clearall();
// Puts a listed variable aside: out of the definition order and the name
// lookup, its slot, texts and column kept.  Returns its predecessor, which
// vt_unhide takes to put it back in its place; variables put aside
// together go back in the reverse order.
int vt_hide(int v);
void vt_unhide(int v, int prev);
// Rebuilds the print format of slot v from its width and decimals (blank
// separated); the width and decimals are updated as pf_build gives them.
void vt_buildfmt(int v);
// Lists the variables from slot v to the end of the chain (all when v < 0).
void vt_list(int v);
// Padded name ("%s " to vt_namew + 1) and label (to vt_labelw + 1; nothing
// when no variable has a label), and the headings of those columns.
void vt_prname(int v);
void vt_prlabel(int v);
void vt_prnamehdr();
void vt_prlabelhdr();
// Sizes the string work buffer to n + 2 characters (n <= 0 frees it); 0 or
// -1 after "Insufficient memory.".
int vt_strbufalloc(std::int64_t n);

// Variable lists.  vl_parse reads a list into vl_buf (group members stored
// complemented, -slot - 1) and returns the position after it; *count is the
// number of entries (-1 bad or empty, -2 no memory), *ngroup the number of
// group members; with msg 1 a bad list prints "Syntax error or undefined
// variables.".
extern std::int16_t* vl_buf;
extern int vl_bufsize;
const char* vl_parse(const char* text, int* count, int msg, int* ngroup);
// Scans one list, storing at most cap entries into out but counting all;
// *count -1 on an error.  Returns the position after the list.
const char* vl_scan(const char* text, int* count, int cap, std::int16_t* out, int* ngroup);
// Reallocates vl_buf for n entries (0 frees it); 0 or -1.
int vl_alloc(int n);
// The longest name among the n listed slots.
int vl_namewidth(int n, const std::int16_t* list);
// VarKind of a slot (1 string, 2 constant, 3 ordinary, 4 block, 5 episode;
// 0 free) and its name ("" when free).
int vt_varkind(int slot);
const char* vt_varname(int slot);
