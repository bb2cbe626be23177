// Recoding and dummy variables: the commands recode and ndvar.
// recode gives existing variables new values computed from an expression
// over the visible cases, optionally block by block; ndvar creates one 0/1
// dummy variable per value of a variable (dum() and products of dummies
// (dmul()), each set collected in a new namelist.
#pragma once
#include <cstdint>

// The handler of recode(item,...); 0 done, -1 error.
int recode();
// The handler of ndvar(item,...); 0 done, -1 error, -2 syntax error.
int ndvar();
// Creates the interaction variables name a_b of every pair a of list1 and
// b of list2 (list1 outermost) and the namelist name of them; 0 or -1 (the
// variables of this call are then deleted again).
int ndvar_dmul(const char* name, int n1, const std::int16_t* list1, int n2,
               const std::int16_t* list2);
// 1 when value, written to a column of storage type stype, reads back as
// itself (for 4-byte floats: when it stays inside the float range).
int dm_fits(double value, int stype);
