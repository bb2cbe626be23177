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
