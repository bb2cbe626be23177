// Quick plots of the x-plot family and the current scatter plot.
#pragma once
#include "core/mem.h"

struct XPlotData {
  int count = 0;                   // points; 0 no current scatter plot
  BookedVec<double> x, y;
  BookedVec<int> group;            // group value of each point (runs: its run number)
  int groups[100] = {};            // the group values in the order found
  int ngroups = 0;
  int runs = 0;                    // 1: groups are runs of values (xplotf)
  double extents[4] = {0, 0, 0, 0};  // xmin, ymin, xmax, ymax
};
extern XPlotData xp_data;

// Frees the scatter plot and, for n > 0, makes room for n points: 0, or
// -1 after "Insufficient memory.".
int xp_alloc(int n);
// Creates "xplot.ps" with a system fitted to the ranges (flag 0 widens the
// axis ends, 1 does not) and both axes: 0, or -1 after a message.
int xp_newfile(double xmin, double xmax, double ymin, double ymax, int flag);

int xplot();
int xplotf();
int xf();
int xdens();
int xconh();
int xreg();
