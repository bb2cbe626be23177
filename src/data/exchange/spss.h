// SPSS files: rspss reads a portable file into a new data matrix, wspss
// writes the data matrix as a portable file.
#pragma once

int rspss();
int wspss();

// The start the foreign-file readers share: echo, parse (the input file as
// right-hand side), "Reading %s file: %s" and the refusals; 0 or -1.
int imp_start(const char* keyword, const char* title);
