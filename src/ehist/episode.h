// Episode data: the episode definition, the transition table and the
// episode iterator.
#pragma once

extern int ep_defined;  // 1 while episode data exist

// Releases the episode data (message 1: "Deallocated episode data
// structures." when there were any).  Never fails.
void ep_free(int message);
