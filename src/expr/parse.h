// Expression scanner and recursive-descent parser.
// Owns the compiler state of one compilation: the scan position, the
// current token, the first compile error and the flags that the scanner and
// the parser levels share.  Items go to the code buffers of compile.h.
#pragma once

// Token kinds besides single characters (0 is the end of the text).
constexpr int tk_number = 257;
constexpr int tk_var = 258;       // variable or column term
constexpr int tk_matrix = 259;
constexpr int tk_call = 260;      // operator that takes an argument list
constexpr int tk_name = 261;      // name used without argument list
constexpr int tk_namelist = 262;

extern const char* ex_cur;  // scan position
extern int ex_tok;          // current token
extern double ex_tokval;    // number, or the (signed) code of a name
extern int ex_toknargs;     // argument count of the operator just scanned
extern int ex_err;          // 0, or the first compile error
extern int ex_unary;        // a minus read now is unary
extern int ex_neg;          // a unary minus is pending for the next term
extern int ex_pendminus;    // the scanner owes a minus token
extern int ex_varseen;      // a data-matrix variable was scanned
extern int ex_ivseen;       // an interval was parsed
extern int ex_ifdepth;      // nesting depth of if( calls
extern int ex_rcflag;       // the argument of row( or col( is being parsed
extern int ex_mxmode;       // matrix mode: matrices, namelists and vectors allowed
extern int ex_nrows, ex_ncols;  // dimension estimate in matrix mode

int ex_scan();
void ex_expect(int t);
// Position after a well-formed number at p (optional sign, digits with at
// most one point, optional exponent), or nullptr.
const char* ex_numend(const char* p);
// Slot of the variable whose name stands at p (its length in *len), or -1.
int ex_varlookup(const char* p, int* len);
void ex_sum();
void ex_prod();
void ex_power();
void ex_primary();
// The index pair after a term in matrix mode; 1 for the single-index form.
int ex_mxindex(int term);

// Prints "Error type: " and the text of a compile error.
void ex_cerror(int code);
