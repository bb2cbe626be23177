// Namelists: up to 50 named lists of variables.
// Owns the NamelistTable (names, member lists and member counts) and the
// commands nlist and clearnl.
#pragma once
#include <cstdint>

constexpr int NL_MAX = 50;
extern int nl_n;  // namelists defined

// Slot of the namelist called name, or -1.
int nl_find(const char* name);
// Number of members of namelist k (0 for a free slot).
int nl_count(int k);
// The member slots of namelist k (nl_count(k) of them).
const std::int16_t* nl_members(int k);
// Name of namelist k ("" for a free slot).
const char* nl_getname(int k);
// Frees namelist n (0 ... 49); n = 50 deletes all.
void nl_delete(int n);
// Makes a namelist from count slots; 0, or -1 after its message.
int nl_create(const char* name, int count, const std::int16_t* list);
// The command handlers.
int nlist();
int clearnl();
