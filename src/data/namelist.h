// Namelists: up to 50 named lists of variables.
// Owns the NamelistTable (names, member lists and member counts).
#pragma once
#include <cstdint>

// Slot of the namelist called name, or -1.
int nl_find(const char* name);
// Number of members of namelist k (0 for a free slot).
int nl_count(int k);
// The member slots of namelist k (nl_count(k) of them).
const std::int16_t* nl_members(int k);
