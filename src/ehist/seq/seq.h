// Sequence data structures and the sequence commands.
#pragma once

extern int seq_count;  // number of defined sequence data structures

// Frees every sequence data structure.  Never fails.
void seq_freeall(int message);
// 1 when a sequence data structure uses the variable in that slot.
int seq_usesvar(int slot);
// Every command beginning with "seq": the command's result, or 1 when no
// sequence command matches.
int seq_dispatch();
