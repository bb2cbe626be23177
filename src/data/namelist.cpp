// Namelists.
#include "data/namelist.h"

int nl_n = 0;
int nl_find(const char*) { return -1; }
int nl_count(int) { return 0; }
const std::int16_t* nl_members(int) { return nullptr; }
const char* nl_getname(int) { return ""; }
void nl_delete(int) {}
int nl_create(const char*, int, const std::int16_t*) { return -1; }
int nlist() { return -1; }
int clearnl() { return -1; }
