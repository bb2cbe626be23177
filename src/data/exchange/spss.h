// SPSS files: rspss reads a portable file into a new data matrix, wspss
// writes the data matrix as a portable file.
#pragma once
#include <vector>

int rspss();
int wspss();
int rspss1();
int wspss1();

// The start the foreign-file readers share: echo, parse (the input file as
// right-hand side), "Reading %s file: %s" and the refusals; 0 or -1.
int imp_start(const char* keyword, const char* title);
// Storage type and print format of a numeric variable read from a foreign
// file, from its range and integrality (fmt= for values that are not
// whole numbers).
void imp_numtype(int v, bool integral, double lo, double hi);
// The start the writers of the data matrix share: echo, parse (rhs the
// kind of output file), "Writing %s file: %s", the keep=/drop= choice into
// list and the sort= order; 0 or -1 after the message.
int exp_start(const char* keyword, int rhs, const char* title, std::vector<int>& list);
