// Graph data: the one GraphData structure built by gdd and its access layer.
#pragma once

// Frees the graph data (message 1: "Removed graph data." when there were
// any).  Never fails.
void gdd_free(int message);
