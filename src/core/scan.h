// Text scanners of the command parameter parser: positions in command text
// past blanks, words, numbers, values, bracket groups and parameter items,
// the 120-character name copy and the content tests of text-file lines.
// All take a position in a NUL-terminated text and return a position in it.
#pragma once

// First character that is neither blank nor tab.
const char* skip_blanks(const char* p);
// Next blank, tab or the end.
const char* skip_toblank(const char* p);
// Past the current word and the blanks and tabs after it.
const char* skip_word(const char* p);
// Past an optional sign and the decimal digits after it.
const char* skip_int(const char* p);
// Past every character that is a digit, '.', '+', '-', 'e' or 'E'.
const char* skip_num(const char* p);
// The first ',' at depth 0 of (), [] and <>, an unmatched ')', ']' or '>',
// or the end; braces are not counted.
const char* skip_value(const char* p);
// At an opener ( [ { or <: the position after its matching closer (all four
// kinds nest, each closer lowers only its own kind's depth); the end of the
// text when there is none.  Any other character is returned unchanged.
const char* skip_group(const char* p);
// The same; *closed is set to 1 when the group found its matching closer,
// 0 when the text ended first.
const char* skip_group_closed(const char* p, int* closed);
// True when the group opened at p is closed by its own kind of closer.
bool group_closed(const char* p);
// The next ',' or ')' outside bracket groups (groups skipped by skip_group).
const char* skip_item(const char* p);
// The next ',', ')' or the end, without nesting.
const char* skip_item0(const char* p);
// The next ',' or ')' outside ( [ { groups; '<' and '>' are operators here,
// so expression values such as sel=A<3 end where the user expects.
const char* skip_expr(const char* p);
// At an item xx(...)=...: past the bracket group; then behind '=' past a
// lone 1, or past a run of variable names each after one separator
// character, stopping before a separator that no name follows.
const char* skip_defitem(const char* p);
// Copies at most 120 characters of a name into buf (121 bytes); 0 for an
// empty name, else 1.
int copy_name120(char* buf, const char* name);
// Skips leading blanks (not tabs); nullptr when the rest is empty or begins
// with '#', '*', ';', LF or CR, else the first non-blank.
const char* line_content(const char* p);
// 1 when the line, after leading blanks, is neither empty nor begins with
// '#', LF or CR; else 0.
int line_hascontent(const char* p);
