// Opening input files: the one gate every reader of a named input file goes
// through, so that a directory or another kind of file that cannot be read
// as a stream is refused at once instead of reading as an empty file.
#pragma once
#include <cstdio>

// Opens path for reading (mode "r" or "rb"); nullptr when it cannot be
// opened or is neither a regular file nor a pipe or character device
// (a terminal, /dev/null, ...).
std::FILE* file_openin(const char* path, const char* mode);

// Passes over a UTF-8 byte-order mark at the current position of a text
// file (some editors write one at the start); anything else stays to be
// read.  Called right after opening or rewinding the file.
void file_skipbom(std::FILE* f);
