// Text-file tools: commands that inspect, cut, sort, select, merge and join
// text files without the data matrix.  Each is a dispatcher handler.
//   ccnt=   byte-value counts of a file
//   lcnt    line-length table of a text file
//   dump    hexadecimal dump
//   dsplit  cut a file into pieces of equal length
//   eskip   copy a text file without some column ranges
//   esort   sort a record file by fixed-column keys (run files and a merge)
//   eselect keep the lines whose key occurs in a key file
//   emerge  append the matching lines of sorted files to a sorted file
//   ejoin   join two event files unit by unit on a common time axis
#pragma once
#include <cstdint>
#include <cstdio>
#include "core/mem.h"

int ccnt();
int lcnt();
int dump();
int dsplit();
int eskip();
int esort();
int eselect();
int emerge();
int ejoin();

// Shared by the tools.

// Reads one line whole into buf (NUL-terminated, its '\n' kept when it has
// one); its length with the '\n', 0 at the end of the file, -1 after a read
// error, -2 when memory runs out, -3 for a line longer than FILE_MAXLINE
// (read no further).
std::int64_t ft_getline(std::FILE* fp, BookedVec<char>& buf);
// ft_getline with its errors reported (line: the number of the line read,
// for the message of a line that is too long): the length, 0 at the end of
// the file, -1 after the message.
std::int64_t ft_readline(std::FILE* fp, BookedVec<char>& buf, const char* name, std::int64_t line);
// Length of a line without its trailing CR and LF characters.
std::int64_t ft_textlen(const char* s, std::int64_t n);
// The "record too long" error of commands with a longest line (len=).
void ft_toolong(std::int64_t rec, const char* name, int len);
// The read error of a file.
void ft_readerr(const char* name);
// Refuses a command whose output file (df=, or the right-hand side when
// rhs_out) is also one of its input files (the right-hand side, if=, if1=,
// if2=, the mf= files): 0, or -1 after "Error: output file %s is also an
// input file.".  text is the command text behind its keyword, checked
// before the parameters are parsed, so nothing has been opened yet.
int ft_outnotin(const char* text, bool rhs_out);
