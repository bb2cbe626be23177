// Decorations of the current coordinate system: grids, titles, texts,
// frames and rectangles.
#pragma once

// plxgrid (mode 0) and plygrid (mode 1).
int plxgrid(int mode);
// plabel (mode 0, title), pxlabel (1), pylabel (2).
int plabel(int mode);
int pltext();
int plframe();
int plrec();
