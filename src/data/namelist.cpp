// Namelists.  No namelist command is built yet, so the table is empty.
#include "data/namelist.h"

int nl_find(const char*) { return -1; }
int nl_count(int) { return 0; }
const std::int16_t* nl_members(int) { return nullptr; }
