// PostScript output: the one current plot file and its state.
#pragma once

// Finishes the current plot file (trailer, bounding box) and, unless keep
// is set, resets the output state; nothing when no file is open.
int psclose(int message, int freexp, int keep);
