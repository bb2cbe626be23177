// The pdata command: writes variables of the data matrix to a text file
// (case by case, transposed, or as a triangle or square of one variable)
// with, on request, its nvar( and SPSS description files (the writers are
// declared in nvar.h and shared with nvar( df= and other commands).
#pragma once
#include <vector>

// The variables a writer of the data matrix takes: those of keep=, else
// every variable in definition order without those of drop=.
std::vector<int> pd_varlist();

int pdata();
