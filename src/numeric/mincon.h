// Linear parameter constraints.
// Owns ParameterConstraints: the con= equality constraints R b = D on the
// model parameters b1, b2, ... of the maximum-likelihood commands, their
// particular solution con_x0 and the projection matrix con_Z through which
// the minimiser works on min_nfree = n - k free parameters
// (b = con_x0 + Z f), and the parser of the lsecon/lsicon rows of the
// least-squares commands.  Vectors are 1-based (element 0 unused).
#pragma once
#include "core/mem.h"

// Number of constraints accepted (k), 0 without constraints.
extern int con_nind;
// Number of constraint rows parsed.
extern int con_nrow;
// R: con_nrow rows of min_npar, element (i,j) at (i-1)*min_npar + j.
extern BookedVec<double> con_R;
// Right-hand sides 1..con_nrow.
extern BookedVec<double> con_D;
// Particular solution of R b = D, 1..min_npar.
extern BookedVec<double> con_x0;
// Projection matrix: min_npar rows of min_nfree, row r, column j at
// (r-1)*min_nfree + j, rows in the order of the parameter interchange.
extern BookedVec<double> con_Z;
// For each model parameter i (1..min_npar) its row in con_Z.
extern BookedVec<int> con_perm;
// Model parameters computed from the free ones, 1..min_npar.
extern BookedVec<double> con_xmodel;

// Z(i, j): the element of column j in the row of model parameter i.
inline double con_zel(int i, int j, int nfree) {
  return con_Z[static_cast<std::size_t>(con_perm[i] - 1) * nfree + j];
}

// Checks and installs the con= constraints of the command text after the
// starting values are set: 0 (constraints in force, free parameters 0) or
// -1 (message printed, state freed).
int con_check(const char* text);
// Fills R and D from every con= item: 0, -1 (memory), -2 (syntax/index).
int con_parse(const char* text);
// Builds con_Z and con_perm: 0, or nonzero after a message.
int con_project();
// Frees every constraint array; min_nfree and min_nftri return to the
// unconstrained counts.
void con_free();
// Parses the lsecon (equality rows from the top) and lsicon (inequality
// rows from the bottom) items of text into mat (rows of rowlen, 1-based
// element (row, index) at (row-1)*rowlen + index, right side in column
// rowlen).  Indices between first and last.  0, -1 syntax, -2 index error.
int con_lsparse(const char* text, int first, int last, int nrows, int rowlen, double* mat,
                int* neq, int* nineq);
