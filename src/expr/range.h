// Range evaluator: evaluates a compiled expression for every case of a
// range of the data matrix, one value per case.  Expressions without block
// operators go case by case through ex_eval; expressions with block
// operators (sums, lags, ranks, groups, smoothers, ...) are evaluated as a
// whole on the nine vector registers, one entry per case of the range.
// Owns the VectorRegisters (kept between calls and reused; booked with
// mem_account at each call and unbooked at its end), the sort work arrays
// of the block sort operators and the option reader of sma[...]/smd[...].
#pragma once
#include <cstdint>

constexpr int ex_nregs = 9;  // vector registers of a block evaluation

// Evaluates items 0 ... count-1 of (code, value, index) for the cases
// first ... end-1.  target: a variable slot that receives the results
// (dm_setval), or -1: the results go to out[0 ... end-first-1].  column:
// the column used for matrix terms and row vectors (the matrix-expression
// evaluator works column by column; others pass 0).  block: the number of
// the block being evaluated, counted from 0 (bnum reports block + 1).
// Returns 0 or an evaluation error (ex_eerror prints its text); a block
// evaluation that fails stores nothing.
int v_eval2(int target, int count, const int* code, const double* value, int* index, double* out,
            int first, int end, int column = 0, int block = 0);

// 1 when the items hold a block operator that needs a block evaluation
// (absolute codes 1500 ... 1899 other than suc and pre), else 0.
int ex_hasblock(int count, const int* code);

// Sort work arrays of the block sort operators (n entries each, booked
// while an operator uses them) and the string column compared by
// ex_cmpstr: ex_strw bytes per case, case p of the range at ex_strcol +
// p * ex_strw.
extern int* ex_sortidx;
extern float* ex_sortkey;
extern int ex_strw;
extern const char* ex_strcol;
// Comparators over two positions (-1, 0, 1; ascending): the keys of
// ex_sortkey, and the strings of ex_strcol as unsigned bytes.
int ex_cmpkey(int a, int b);
int ex_cmpstr(int a, int b);

// Runs sma (op 1700) or smd (op 1701) on the top register reg (n entries)
// with the options in the first [...] group of the definition text of
// variable target.  0, 26 (no target or no option group) or 25 (unreadable
// options, or the smoother is not available / failed).
int ex_smopt(int op, int target, int n, double* reg);

// The options of sma[...]/smd[...] as read by the small option reader:
// t= weights (number-list syntax), r= passes, opt= end rule, sm= the text
// that describes the smoother.  Returns 0, or 25 when the text (without the brackets)
// cannot be read.  Nothing of the running command's parameters is touched.
struct SmOptions {
  double t[64];
  int t_n = 0;
  int r = 1;
  int opt = 0;  // 0: not given
  char sm[64] = {};
};
int ex_smread(const char* text, int len, SmOptions* o);

// Releases the vector registers' storage (at program end); the books are
// already balanced after every call.
void ex_regfree();
