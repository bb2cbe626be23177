// Macros, loops and conditionals.  Until the loop, if and macro commands
// are built, no loop, branch or macro can be open, so every hook lets the
// command pass to the keyword table.
#include "core/control.h"

int replev = -1;
int brk_flag = 0;
int currmac = -1;

int rep_record(const char*) { return 0; }
void rep_notexec(const char*) {}
void rep_dropall() { replev = -1; }
int if_cmd(const char*) { return 1; }
int break_cmd(const char*) { return 1; }
int mac_expand(char*) { return 1; }
int macroclear() { return 0; }
