// Command parameters: the ParamBlock, the common parameter parser and the
// end-of-command reset.
// Owns every command-parameter global, the parameter file slots and the
// per-command state that cmd_reset releases.
#pragma once

// Returns every parameter to its default and closes the parameter files.
void par_reset();
// The end-of-command reset: par_reset, then wk_freeall.  Returns 0.
int cmd_reset();
