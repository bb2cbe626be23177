// Convex hulls and smooth curves of points, and circles, ellipses and bent
// arrows.
#pragma once

int plotch();
// plotsp (mode 0) and plots (mode 1).
int plotsp(int mode);
// ploto (mode 0) and plote (mode 1).
int ploto(int mode);
int plotk();
