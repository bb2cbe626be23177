// Macros: named command sequences with numbered arguments $1 ... $100.
// Owns the MacroTable (names, bodies and highest argument numbers of at
// most 100 macros), the argument table shared by all call levels, the
// current macro level (the scope of local( matrices) and the slot of the
// macro being executed.
#pragma once

constexpr int MAC_MAX = 100;       // macros in the table
constexpr int MAC_MAXARG = 100;    // arguments $1 ... $100
constexpr int MAC_MAXLEVEL = 100;  // nested macro calls

extern int mac_n;                // macros defined, in slots 0 ... mac_n-1
extern int mac_namemax;          // length of the longest name
extern int mac_level;            // current macro execution level, 0 outside
extern int currmac;              // slot of the macro being executed, -1 outside

// The command macrodef(NAME)={body}; 0 or -1.
int macrodef();
// The command macrolist; 0.
int macrolist();
// Deletes all macros (the command macroclear, and at shutdown); 0.
int macroclear();
// A macro call (or an expansion request "expand:NAME..."): 1 when the
// keyword names no macro, else 0, the first nonzero result of a body
// command, or -1 after an error of the call itself.
int mac_expand(char* text);
// Slot of the macro whose name is exactly the len characters at name, or -1.
int mac_find(const char* name, int len);
// kind 0: too many arguments; 1: "Syntax error: "; 2: "Error in macro
// definition: " with the first 30 characters of text.
void mac_error(const char* text, int kind);
// Name, body and highest argument number of slot k (tests and listings).
const char* mac_name(int k);
const char* mac_body(int k);
int mac_nargs(int k);
