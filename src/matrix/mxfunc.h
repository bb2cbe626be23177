// Structural and element-wise matrix commands: centring and standardising,
// cross products, double centring, row and column sums, diagonals,
// transposition, square roots of diagonals, sizes, norms and traces,
// sequences, weighted tail means, scaling, inverted diagonals, the
// Kronecker product, chained products and concatenations, row and column
// selection and sorting.  Also owns MxOut, the result matrix of a matrix
// command whose values are computed in scratch storage first (shared with
// the decomposition and solver commands).
#pragma once
#include "core/mem.h"

// One result of a matrix command.  A result whose name is a matrix that the
// command's arguments read is deferred: it is created only when the command
// succeeds, so that a failing command never destroys its own input.
struct MxOut {
  char name[17] = "";
  int rows = 0, cols = 0;
  int slot = -1;
  bool deferred = false;
  BookedVec<double> val;  // rows*cols+1 values, element 0 unused
  double* v() { return val.data(); }
};

// Parses the result name at p for a rows x cols result.  args is the
// command text before the result names (the text its arguments came from).
// Creates the matrix now (definition text from cmdtext) unless deferred,
// and allocates the scratch values.  close 1: ")" must end the command.
// The position behind the name (or ")"), or nullptr after a message.
const char* mx_out(const char* p, MxOut& o, int rows, int cols, const char* cmdtext,
                   const char* args_end, int close);
// Stores the scratch values into the result matrix.  With success false a
// deferred result is dropped (not created).  0, or -1 after a message.
int mx_outstore(MxOut& o, const char* cmdtext, bool success);

// Handlers: each takes the whole command text; 0 or -1.
int mcent(const char* text, int mode);   // 0 mcent(, 1 mstand(
int mdcent(const char* text);
int mcross(const char* text);
int mdrow(const char* text, int mode);   // 0 mdrow(, 1 mdcol(
int mdiag(const char* text, int mode);   // 0 mdiag(, 1 mdiagd(
int mtransp(const char* text);
int msqrtd(const char* text, int mode);  // 0 msqrtd(, 1 msqrti(
// 0 mnrow(, 1 mncol(, 2 mnorm(, 3 mnorm1(, 4 mnorm2(, 5 mtrace(
int mnrow(const char* text, int mode);
int mnum(const char* text);
int mwvec(const char* text);
int mwvec1(const char* text);
int mscal1(const char* text);
int minvd(const char* text);
int mkp(const char* text);
int mmul(const char* text);
int mcath(const char* text, int mode);  // 0 mcath(, 1 mcatv(, 2 mdsum(
int msrow(const char* text, int mode);  // 0 msrow(, 1 mscol(
int msort(const char* text, int mode);  // 0 msort(, 1 mrank(, 2 msort1(
