// Matrix table and matrix command interpreter.
// Owns the MatrixTable of maxmat named matrices.
#pragma once

// Allocates the table at start-up; 0 or -1.
int mx_tabinit();
// Frees the storage of every matrix in use.
void mx_tabfree();
// The matrix commands: every command beginning with "m" that the main table
// does not take.  The command's result, or 1 when no matrix keyword matches.
int mx_dispatch();

// Slot of the matrix called name visible at the current macro level, or -1
// (report 1: "%s not defined." first).
int mx_find(const char* name, int report);
// 1 when name is declared local at the current macro level.
int mx_islocal(const char* name);
// Rows, columns, name and data (row by row, elements from index 1) of the
// matrix in slot k.
int mx_rows(int k);
int mx_cols(int k);
const char* mx_name(int k);
const double* mx_data(int k);
// 0 when the text begins with a valid name for a new matrix (1 to 16
// characters of the variable-name alphabet, not the name of a variable or
// namelist), else -1 (report 1: "Error in matrix name.").
int mx_checkname(const char* text, int report);
