// Stata files: rstata reads a file of the releases 0x66/0x68, 0x69 or 0x6c
// into a new data matrix; wstata writes the data matrix as a release 4 or
// 6 file.
#pragma once

int rstata();
int wstata();
