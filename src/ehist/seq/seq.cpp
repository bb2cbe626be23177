// Sequence data structures.
#include "ehist/seq/seq.h"
#include "core/msg.h"

int seq_count = 0;

void seq_freeall(int message) {
  if (message && seq_count > 0)
    msg_print("Deallocated %d sequence data structure(s).\n", seq_count);
  seq_count = 0;
}

int seq_dispatch() { return 1; }

int seq_usesvar(int) { return 0; }
