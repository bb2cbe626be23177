// Matrix table and matrix command interpreter.
// Owns the MatrixTable of maxmat named matrices, the macro-local name lists
// of local(, the four operand slots every matrix command evaluates its
// arguments into, the matrix print format and the command copy quoted by
// matrix error messages.
#pragma once
#include <cstdint>
#include <string>

// Allocates the table at start-up; 0 or -1.
int mx_tabinit();
// Frees the storage of every matrix in use.
void mx_tabfree();
// The matrix commands: every command beginning with "m" that the main table
// does not take.  The command's result, or 1 when no matrix keyword matches.
int mx_dispatch();
// Handler of local(: text is what follows "local(".
int local(const char* text);

// Slot of the matrix called name visible at the current macro level, or -1
// (report 1: "%s not defined." first).
int mx_find(const char* name, int report);
// 1 when name is declared local at the current macro level.
int mx_islocal(const char* name);
// Rows, columns, name, owning macro level and data (row by row, elements
// from index 1: element (i,j) at (i-1)*cols+j) of the matrix in slot k.
int mx_rows(int k);
int mx_cols(int k);
const char* mx_name(int k);
int mx_owner(int k);
double* mx_data(int k);
// 1 while slot k holds a matrix.
int mx_inuse(int k);
// 0 when the text begins with a valid name for a new matrix (1 to 16
// characters of the variable-name alphabet), else -1 (report 1: "Error in
// matrix name.").
int mx_checkname(const char* text, int report);
// Copies a name (at most 16 characters, ending at the end of the text or at
// "(", ")", ",", "[" or "]") from src into dst (17 bytes) and checks it.
// The position behind the name, or nullptr (a name longer than 16
// characters is error 0).
const char* mx_parsename(const char* src, char* dst, int report);

// First free slot with name, rows and cols set, after the name-clash
// checks; -1 after a message.
int mx_reserve(const char* name, int rows, int cols);
// flag 1: allocate the zeroed data of a reserved slot; flag 0: free the
// matrix in the slot.  0 or -1.
int mat_alloc(int k, int flag);
// Frees any visible matrix of that name, reserves a slot and allocates it:
// the slot (definition text empty) or -1 after a message.
int mx_create(const char* name, int rows, int cols);
// Sets the definition text of slot k to the first 48 characters of text.
void mx_setdef(int k, const char* text);
const char* mx_getdef(int k);
// Frees the matrices of the current macro level and its local list; called
// by the macro layer before a level ends.
void mx_freelocal();
// The current macro level is mac_level of the macro layer (core/macro.h).

// "Error in command: %s" with the command copy (silent level >= 0).
void mx_errcmd();
// mx_errcmd, then the message of matrix error code (0 ... 14).
void mx_error(int code);

// The operand slots 0 ... 3.
constexpr int MX_NOP = 4;
extern int mx_oprows[MX_NOP], mx_opcols[MX_NOP], mx_opiv[MX_NOP];
extern double* mx_opdata[MX_NOP];
extern double* mx_ophi[MX_NOP];
extern char mx_optext[61];
// Parses and evaluates n comma-separated matrix expressions into slots
// first ... first+n-1; rows/cols get the largest shapes (at least 1); iv on
// entry allows intervals, on return tells whether any argument is one.
// The position behind the last argument, or nullptr (all slots freed).
// The matrix commands free the slots when they end; other callers free
// them with mx_argsfree after reading them.
const char* mx_args(const char* text, int n, int first, int* rows, int* cols, int* iv);
// (Re)allocates the data (mxalloc) or upper-bound (mx1alloc) array of slot.
int mxalloc(int slot, int rows, int cols);
int mx1alloc(int slot, int rows, int cols);
void mx_argsfree();
// Element (i,j), 1-based, of an operand, with wrap-around.
double mx_elem(int slot, int i, int j);
void mx_copy(double* dst, const double* src, std::int64_t n);
// p at "," with more text behind: the position behind it, else nullptr
// after error 0.
const char* mx_comma(const char* p);
// p at ")" (with atend: the last character): behind it, else error 0.
const char* mx_rparen(const char* p, int atend);
// Parses a result name at p and creates it rows x cols with the first 48
// characters of cmdtext as definition; close 1: ")" must end the command.
const char* mx_result(const char* p, int rows, int cols, int* slot, const char* cmdtext,
                      int close);

// Matrix print format (printf format of one double and its separator).
extern std::string mx_fmt;
extern int mx_fmtw, mx_fmtp;
