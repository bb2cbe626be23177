// Opening and reading input files: the one gate every reader of a named
// input file goes through, so that a directory or another kind of file
// that cannot be read as a stream is refused at once instead of reading as
// an empty file, and the line reader with the bound every reader of text
// lines keeps, so that a file without line ends (or /dev/zero) ends with a
// message instead of taking all memory or running for ever.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Opens path for reading (mode "r" or "rb"); nullptr when it cannot be
// opened or is neither a regular file nor a pipe or character device
// (a terminal, /dev/null, ...).
std::FILE* file_openin(const char* path, const char* mode);

// Passes over a UTF-8 byte-order mark at the current position of a text
// file (some editors write one at the start); anything else stays to be
// read.  Called right after opening or rewinding the file.
void file_skipbom(std::FILE* f);
// The longest line that is read whole (bytes, without its '\n').
constexpr std::int64_t FILE_MAXLINE = std::int64_t{64} << 20;
// Reads the next line of fp whole into line, without its '\n' (a last line
// without one counts): 1 a line, 0 the end of the file, -1 a read error,
// -2 a line longer than FILE_MAXLINE (the rest of it is not read).
int file_getline(std::FILE* fp, std::string& line);
// The error of a line longer than FILE_MAXLINE: "Error: line %lld of %s is
// longer than %lld bytes."
void file_toolong(std::int64_t line, const char* name);
