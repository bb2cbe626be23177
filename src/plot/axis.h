// Axes of the current coordinate system (plxa, plya).
#pragma once

// Draws an axis: axis 0 x, 1 y; internal 1 for the x-plot family (no echo,
// parse or reset); fixed 1 takes line type and width from lt and lw
// instead of the lt= and lw= parameters.  0, or -1 after a message.
int plxa(int axis, int internal, int fixed, int lt, double lw);
