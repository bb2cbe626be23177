// Censored-data distributions: the command gdf and the censored-data view
// of the data matrix that gdf and lsreg1 share.  The view holds every
// visible case's value (yl=) and type (1 exact, 2 interval censored, 3
// right censored), the units (runs of equal grp= identifier in the order
// of the data-matrix sort by the grp= variables), their dimensions (the
// distinct levels) and marginal patterns.  The estimators for one
// dimension: the empirical distribution of exact values and the
// Kaplan-Meier estimate by redistribution to the right.
// Owns the view for one command; gdf_free releases it and the grp= sort.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/mem.h"

struct GdfView {
  int n = 0;                      // cases
  BookedVec<double> y;            // yl= values
  BookedVec<std::int16_t> type;   // 1 exact, 2 interval, 3 right censored
  int nexact = 0, ninterval = 0, nright = 0;
  // Units and dimensions.
  int nunits = 0, ndim = 0, npat = 0;
  BookedVec<int> ufirst, usize;   // first sorted position and size of each unit
  BookedVec<int> order;           // case of each sorted position
  BookedVec<int> level;           // level of dimension d (ascending)
  BookedVec<int> dimobs, dimint, dimright;
  BookedVec<int> caselevel;       // level of each case (1 without grp=)
  BookedVec<int> patlevels;       // npat x ndim, 0 beyond the pattern's k
  BookedVec<int> patk, patunits, pattype;
  BookedVec<int> upat;            // pattern of each unit
};
extern GdfView gdf_view;

// The commands.
int gdf();

// The view: reads yl=, yh=, cen= (0 or -1 after its message), builds units,
// dimensions and patterns with the report (0 or -1), releases everything.
int gdf_read();
// The shared settings after the parse: opt= into 1 ... 3, mxit= 20 unless
// given, d= into (0, 1] (0.1 for 0 or less), n= 100 below 1, fmt= 10.4.
void gdf_settings();
int gdf_units();
void gdf_free();

// Empirical distribution of n exact values: rows (x[r], f[r]); mode 0
// distribution, 1 survivor function, 2 the values themselves in order.
// Returns the number of rows.  x and f hold n entries.
int gdf_edf(int n, const double* v, double* x, double* f, int mode);
// Kaplan-Meier by redistribution to the right of n values with event
// flags (1 event, 0 right censored): modes as gdf_edf; mode 2 gives each
// value its conditional expectation (rows in input order).
int gdf_km(int n, const double* v, const int* ev, double* x, double* f, int mode);
// "Marginal calculation:" (method 1) or "Joint calculation (method 1|2):"
// with " distribution functions.", " survivor functions." or " expected
// values." (output 0, 1, 2).
void gdf_title(int method, int output);
// The joint calculation (method 2: iterative on a grid, 3: local
// redistribution) for every pattern, writing mode's records to fp; the
// number of records, or -1 after its message.
int gdf_joint(int method, int mode, std::FILE* fp);
// The joint expected values of the censored units of every pattern with
// censoring (method 2 or 3) for the values v (one per case), which they
// replace; 0 or -1.
int gdf_jointexp(int method, double* v);

// The masses of the redistribution for the n values in the order ord
// (ascending, events first at equal values): mass[i] of ord[i].
void gdf_kmmass(int n, const int* ord, const int* ev, double* mass);
