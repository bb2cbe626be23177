// On-line help: the help file nuq.hlp, its index of key words and the pager.
// Owns the HelpIndex and the open help file.
#pragma once

// The commands help and help=: shows the entry of a key (wildcards * and ?).
// 0, or -1 when the help file cannot be used.
int help(const char* key);
// 1: open and index the help file (0 or -1); 0: close it and free the index.
int hlp_open(int mode);
// 1: allocate the key tables; 0: free them with all key texts.
int hlp_tables(int mode);
// The number of keys that match the pattern; lists them when more than one.
int hlp_match(const char* pattern);
// 1 when the whole key matches the pattern ("*" any run, "?" one character).
int hlp_wild(const char* pattern, const char* key);
// Normalises a key in place (blanks folded and trimmed, lower case, ends at
// CR or LF).
void hlp_normkey(char* key);
// Reads one answer of the pager: 1 Enter, -1 "-", 0 "q" (and end of input),
// 2 any other character.
int hlp_pagekey();
