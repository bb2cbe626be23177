// Graph data: the one GraphData structure built by gdd and its access layer.
#pragma once

// Frees the graph data (message 1: "Removed graph data." when there were
// any).  Never fails.
void gdd_free(int message);

extern int GD_PERM;  // 1 when the graph data were built with copied edges
extern int GD_NP;    // number of nodes
// 1 when graph data exist (not copied with perm=1) and use the variable in
// that slot as a node or edge-value variable.
int gdd_usesvar(int slot);
