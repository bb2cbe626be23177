// Quick plots: xplot (two variables, optional groups), xplotf (columns of a
// text file), xf (a function) and xdens (frequencies of integer values),
// and what adds to a scatter plot: hulls (xconh) and regression lines or
// LOWESS curves (xreg) per group.
// Without a file with coordinates they create "xplot.ps" with a system
// fitted to the data and both axes.  Owns XPlotData, the current scatter
// plot of xplot and xplotf.
#include "plot/xplot.h"
#include "core/cmd.h"
#include "core/infile.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/scan.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/nvread.h"
#include "data/vartab.h"
#include "expr/compile.h"
#include "expr/integ.h"
#include "expr/ufunc.h"
#include "plot/axis.h"
#include "plot/hull.h"
#include "plot/lineplot.h"
#include "plot/ps.h"
#include "numeric/lsei.h"
#include "core/sort.h"
#include "stats/lowess.h"
#include "stats/lsreg.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Filled by xplot and xplotf and read again by later xconh and xreg commands, which take count 0
// to mean that there is no plot. The array group holds an id per point: the group value itself
// while runs is 0, the 1-based run number while runs is 1.
XPlotData xp_data;

// Empties the current scatter plot, then makes room for n points. With n <= 0 it just clears,
// which callers use to drop a plot that failed. count stays 0 until the caller has filled the
// arrays and sets it; groups and extents keep old values, so they mean nothing while count is 0.
int xp_alloc(int n) {
  XPlotData& d = xp_data;
  d.x.release();
  d.y.release();
  d.group.release();
  d.count = 0;
  d.ngroups = 0;
  d.runs = 0;
  if (n <= 0) return 0;
  if (!d.x.resize(static_cast<std::size_t>(n)) || !d.y.resize(static_cast<std::size_t>(n)) ||
      !d.group.resize(static_cast<std::size_t>(n))) {
    // One of the arrays may already have its new size, so all three are released to match count =
    // 0.
    d.x.release();
    d.y.release();
    d.group.release();
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  return 0;
}

namespace {

// Holds each symbol number from 1 to 17 once. Group index k takes entry k % 17, so the 18th group
// gets symbol 11 again, like the first.
const int symbol_cycle[17] = {11, 13, 12, 10, 9, 1, 2, 16, 3, 6, 8, 17, 14, 4, 5, 7, 15};

// Widens lo..hi to multiples of a power of ten and returns its exponent k, chosen so that a fifth
// of the range lies between 10^k and 10^(k+1). Example: 2.3..47 gives r = 8.94, k = 0 and unit 1,
// so the axis runs 2..47 with flag 1, but 2..48 with flag 0, because 47 would fall on the end of
// the axis.
int xp_niceaxis(double lo, double hi, int flag, double* olo, double* ohi) {
  const double eps = mach_sqrteps;
  double r = (hi - lo) / 5;
  // xp_newfile lets through ranges down to mach_sqrteps, whose fifth is smaller still; the floor
  // keeps the decade search off tiny values.
  if (r < eps) r = eps;
  int k = -10;
  while (k <= 10 && !(std::pow(10.0, k) <= r && r <= std::pow(10.0, k + 1))) k++;
  const double u = std::pow(10.0, k);
  double a = (lo >= 0 && lo <= eps) ? 0 : u * std::floor(lo / u);
  // With flag 0 an edge that coincides with the smallest value moves out by one unit, so that
  // symbols there are not cut in half by the clipping in xp_points. A minimum of 0 with unit 1
  // starts the axis at -1.
  if (flag == 0 && std::fabs(a - lo) <= eps) a -= u;
  double b = (hi >= -eps && hi <= 0) ? 0 : u * std::ceil(hi / u);
  if (flag == 0 && std::fabs(b - hi) <= eps) b += u;
  *olo = a;
  *ohi = b;
  return k;
}

// Draws one axis, 0 for X and 1 for Y, with a step of 10^k. More than 20 steps would crowd it, so
// the step becomes ten times larger and par.ic is set to 10: 2..48 with k = 0 has 46 steps and
// gets par.sc = 10. Overwrites par.ic and par.sc; xp_newfile puts them back.
int xp_axis(int axis, int k, double lo, double hi) {
  par.ic = 0;
  par.sc = std::pow(10.0, k);
  if ((hi - lo) / par.sc > 20) {
    par.sc = std::pow(10.0, k + 1);
    par.ic = 10;
  }
  return plxa(axis, 1, 1, 1, 0.2);
}

// Works on a copy of ps_cs, so fields not set here keep their values, and installs it before
// ps_coordblock(), which is not handed a system of its own. Both axes are linear here.
int xp_coordsys(double xmin, double xmax, double ymin, double ymax) {
  PsCoordSystem c = ps_cs;
  c.ps_xlog = c.ps_ylog = 0;
  c.ps_xorg = 150;
  c.ps_yorg = 460;
  c.ps_sfx = c.ps_sfy = 1;
  c.ps_rf = 0;
  // Lengths are in mm; a value that is not positive or exceeds 10000 falls back to 120 by 80.
  c.ps_pxlen = par.pxlen > 0 && par.pxlen <= 10000 ? par.pxlen : 120;
  c.ps_pylen = par.pylen > 0 && par.pylen <= 10000 ? par.pylen : 80;
  c.ps_xmin = xmin;
  c.ps_xmax = xmax;
  c.ps_ymin = ymin;
  c.ps_ymax = ymax;
  c.ps_xrange = xmax - xmin;
  c.ps_yrange = ymax - ymin;
  c.ps_plotw = ps_mm * c.ps_pxlen;
  c.ps_ploth = ps_mm * c.ps_pylen;
  // Rounded to whole units for the message below; the system itself keeps the unrounded sizes.
  long long w = static_cast<long long>(c.ps_plotw + 0.5), h = static_cast<long long>(c.ps_ploth + 0.5);
  msg_print("Size (width x height in mm): %g x %g\n", c.ps_pxlen, c.ps_pylen);
  msg_print("PostScript coordinates. X-axis: %d,%lld  Y-axis: %d,%lld\n", c.ps_xorg, c.ps_xorg + w,
            c.ps_yorg, c.ps_yorg + h);
  msg_print("Origin (PostScript x and y coordinates): %d,%d\n", c.ps_xorg, c.ps_yorg);
  ps_cs = c;
  ps_begin();
  ps_coordblock();
  if (ps_commit() != 0) return -1;
  msg_print("User coordinates X axis: %lg,%lg\n", xmin, xmax);
  msg_print("User coordinates Y axis: %lg,%lg\n", ymin, ymax);
  // State 2 marks a file that has coordinates, which xp_draw and xf test before reusing it. It is
  // set after the commit succeeded, so a failed write does not leave a file that looks ready.
  ps_out_state.ps_state = 2;
  return 0;
}

// Writes one group of the scatter plot as an object into the buffer.
// Points are matched by id (the group value, or the run number of xplotf);
// the object line names the group value.
void xp_points(int g, int style, int mode, const char* text, int id) {
  const XPlotData& d = xp_data;
  ps_out_state.ps_nobj++;
  ps_out("\n%%#%d: %s [group %d]\n", ps_out_state.ps_nobj, text, g);
  ps_gsave();
  ps_clip();
  ps_linewidth(par.lw);
  // style is a line type in mode 1 but a symbol number in mode 0, where the dash pattern is
  // therefore fixed at 1.
  ps_dash(mode == 1 ? style : 1);
  if (mode == 0) {
    ps_gsave();
    // Half of fs, converted from mm to page units.
    double size = 0.5 * par.fs * ps_mm;
    ps_ssiz(size);
    for (int i = 0; i < d.count; i++)
      if (d.group[i] == id) ps_symbol(style, ps_xpage(d.x[i]), ps_ypage(d.y[i]), size);
    ps_grestore();
  } else {
    // The first point of the group starts the path and the others extend it, in stored order: x is
    // not sorted, so the line may run back and forth.
    bool first = true;
    for (int i = 0; i < d.count; i++)
      if (d.group[i] == id) {
        ps_point(d.x[i], d.y[i], first ? 0 : 1);
        first = false;
      }
    ps_stroke();
  }
  ps_grestore();
}

// After xplotf a value can appear more than once, since each run is a group of its own.
void print_groups() {
  const XPlotData& d = xp_data;
  msg_print("Number of groups: %d  [", d.ngroups);
  for (int k = 0; k < d.ngroups; k++) msg_print(" %d", d.groups[k]);
  msg_print("]\n");
}

// Stores the extents in the order x min, y min, x max, y max, which differs from the argument
// order of xp_newfile. The first point replaces whatever an earlier plot left there, so callers
// make sure that count is above 0.
void extents() {
  XPlotData& d = xp_data;
  for (int i = 0; i < d.count; i++) {
    if (i == 0 || d.x[i] < d.extents[0]) d.extents[0] = d.x[i];
    if (i == 0 || d.y[i] < d.extents[1]) d.extents[1] = d.y[i];
    if (i == 0 || d.x[i] > d.extents[2]) d.extents[2] = d.x[i];
    if (i == 0 || d.y[i] > d.extents[3]) d.extents[3] = d.y[i];
  }
  msg_print("X Min %lg  Max %lg\n", d.extents[0], d.extents[2]);
  msg_print("Y Min %lg  Max %lg\n", d.extents[1], d.extents[3]);
}

// Common error exit of the commands. It does not touch xp_data, so a caller that has already
// allocated points calls xp_alloc(0) first.
int xp_fail(int rc) {
  ps_discard();
  cmd_reset();
  return rc;
}

// Steps shared by xplot and xplotf once the points are in place: the file
// (the current one or a new "xplot.ps") and one object per group.
int xp_draw(int mode, int flag) {
  XPlotData& d = xp_data;
  const PsOutput& o = ps_out_state;
  if (o.ps_state == 2) {
    const PsCoordSystem& c = ps_cs;
    msg_print("Using current plot file: %s\n", o.ps_filename);
    msg_print("X axis: %lg,%lg  Y axis: %lg,%lg\n", c.ps_xmin, c.ps_xmax, c.ps_ymin, c.ps_ymax);
    // Touching an edge counts as outside: with an X axis of 0..10, points from x = 10 upwards draw
    // nothing. This is not treated as an error, and the points stay current.
    if (d.extents[0] >= c.ps_xmax || d.extents[2] <= c.ps_xmin || d.extents[1] >= c.ps_ymax ||
        d.extents[3] <= c.ps_ymin) {
      msg_print("Empty intersection with current coordinates.\n");
      cmd_reset();
      return 0;
    }
  } else if (xp_newfile(d.extents[0], d.extents[2], d.extents[1], d.extents[3], flag) != 0) {
    // Without a file for them the points are dropped, so that a following xconh or xreg reports
    // that there is no scatter plot.
    xp_alloc(0);
    cmd_reset();
    return -1;
  }
  ps_begin();
  if (mode == 1) {
    int lt = par.lt >= 1 && par.lt <= 9 ? par.lt : 1;
    for (int k = 0; k < d.ngroups; k++) {
      xp_points(d.groups[k], lt, 1, cmdbuf, d.runs ? k + 1 : d.groups[k]);
      // Line types go round from 9 to 1: starting with 8, three groups get 8, 9 and 1.
      lt = lt == 9 ? 1 : lt + 1;
    }
  } else {
    // Comes after xp_newfile, which draws the axes with the fs in force before this default for
    // symbols replaces it.
    if (!par.fs_set) par.fs = 1.3;
    for (int k = 0; k < d.ngroups; k++) {
      // The user's s= applies to a single group; with several groups the cycle tells them apart.
      int s = d.ngroups == 1 ? (par.s >= 1 && par.s <= 17 ? par.s : 1) : symbol_cycle[k % 17];
      xp_points(d.groups[k], s, 0, cmdbuf, d.runs ? k + 1 : d.groups[k]);
    }
  }
  return ps_cmdend(0);
}

}  // namespace

// Creates the file, its coordinate system and both axes, and on success leaves ps_state at 2.
// Callers arrive without a file in state 2: xp_draw and xf draw into such a file instead, and
// xdens closes it first. With flag 0 the axes extend beyond values that fall on their ends.
int xp_newfile(double xmin, double xmax, double ymin, double ymax, int flag) {
  // Checked before anything is closed or created, so data without spread in x or y, such as a
  // constant function, leaves the open file as it was.
  if (std::fabs(xmax - xmin) < mach_sqrteps || std::fabs(ymax - ymin) < mach_sqrteps) {
    msg_print("\nError: can't create a coordinate system.\n");
    return -1;
  }
  double x0, x1, y0, y1;
  int kx = xp_niceaxis(xmin, xmax, flag, &x0, &x1);
  int ky = xp_niceaxis(ymin, ymax, flag, &y0, &y1);
  if (ps_out_state.ps_state == 1) psclose(0, 0, 0);
  msg_print("\n");
  if (ps_create("xplot.ps") != 0) return -1;
  msg_print("New PostScript file: %s\n", "xplot.ps");
  if (xp_coordsys(x0, x1, y0, y1) != 0) return -1;
  // The axes take the running command's fs=, tl=, dir= and fmt=.
  double ic = par.ic, sc = par.sc;
  int rc = xp_axis(0, kx, x0, x1);
  if (rc == 0) rc = xp_axis(1, ky, y0, y1);
  par.ic = ic;
  par.sc = sc;
  return rc;
}

int xplot() {
  if (cmd_echo(1) != 0) return xp_fail(-1);
  msg_print("XPlot. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  if (par_parse(cmdbuf + 5, RHS_VLIST, 1) != 0) return xp_fail(-1);
  // opt=2 joins the points by lines; other values give symbols.
  const int mode = par.opt == 2 ? 1 : 0;
  if (par.v_n != 2 && par.v_n != 3) {
    msg_print("Error: need two or three variables.\n");
    return xp_fail(-1);
  }
  msg_print("Scatterplot with: %s, %s\n", vt_name[par.v[0]], vt_name[par.v[1]]);
  const int gv = par.v_n == 3 ? par.v[2] : -1;
  if (gv >= 0) msg_print("Grouping with: %s\n", vt_name[gv]);
  // The number of cases is an upper bound. Skipped cases leave unused room at the end, so loops
  // over the points go by count, not by array size.
  if (xp_alloc(dm_noc) != 0) return xp_fail(-1);
  XPlotData& d = xp_data;
  // The points whose coordinates (and group value) are numbers.
  long bad = 0;
  int n = 0;
  for (int i = 0; i < dm_noc; i++) {
    double x = dm_getval(par.v[0], i), y = dm_getval(par.v[1], i);
    int g = 1;
    if (!std::isfinite(x) || !std::isfinite(y) || (gv >= 0 && !trunc_i32(dm_getval(gv, i), &g))) {
      bad++;
      continue;
    }
    d.x[n] = x;
    d.y[n] = y;
    d.group[n] = g;
    n++;
  }
  d.count = n;
  ps_skipn(bad);
  if (n == 0) {
    err_report(ERR_ZERO_CASES, 1);
    xp_alloc(0);
    return xp_fail(-1);
  }
  if (gv < 0) {
    d.ngroups = 1;
    d.groups[0] = 1;
  } else {
    // Copies the n stored points, not the whole array. Sorting and removing repeats gives
    // ascending distinct values: 3, 1, 3, 2 becomes 1, 2, 3.
    std::vector<int> v(d.group.begin(), d.group.begin() + n);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    if (v.size() > 100) {
      msg_print("Warning: exceeded max number of groups.\n");
      // The 100 smallest values remain. Points of other groups still count in the extents but get
      // no object.
      v.resize(100);
    }
    d.ngroups = static_cast<int>(v.size());
    std::copy(v.begin(), v.end(), d.groups);
    print_groups();
  }
  extents();
  return xp_draw(mode, 0);
}

int xplotf() {
  if (cmd_echo(1) != 0) return xp_fail(-1);
  msg_print("XPLOTF. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  if (par_parse(cmdbuf + 6, RHS_INFILE, 1) != 0) return xp_fail(-1);
  const int mode = par.opt == 2 ? 1 : 0;
  msg_print(mode == 1 ? "Line plot. " : "Scatterplot. ");
  msg_print("File: %s  ", par.rhs_name);
  msg_print("Columns:");
  std::vector<int> cols;
  // Without cn= the first column is X and the second is Y.
  if (par.cn_n == 0) {
    cols = {1, 2};
    msg_print(" 1 2\n");
  } else {
    for (int k = 0; k < par.cn_n; k++) {
      cols.push_back(par.cn[k]);
      msg_print(" %d", par.cn[k]);
    }
    msg_print("\n");
  }
  if (cols.size() < 2) {
    msg_print("Error: need at least two columns.\n");
    return xp_fail(-1);
  }
  // Column numbers start at 1 and are used below as index c - 1.
  for (int c : cols)
    if (c < 1) {
      err_report(ERR_SYNTAX, 1);
      return xp_fail(-1);
    }
  // With a group column there is one X and one Y column. Without it, each column after the first
  // is plotted against the first as a group of its own.
  const int gn = par.gn;
  if (gn > 0) {
    msg_print("Group definition by column %d\n", gn);
    if (cols.size() > 2) {
      msg_print("Error: cn must provide exactly two columns.\n");
      return xp_fail(-1);
    }
  }
  // Fields are read from the first up to this one, so columns in between must be numbers too:
  // cn=1,4 also needs numbers in columns 2 and 3.
  int maxcol = gn;
  for (int c : cols) maxcol = imax(maxcol, c);
  // Every record whole: its fields 1 ... maxcol as numbers.
  std::vector<std::vector<double>> recs;
  {
    std::string line;
    int lineno = 0;
    for (;;) {
      int r = file_getline(par.rhs_fp, line);
      if (r == 0) break;
      if (r == -1) {
        err_report(ERR_INPUT_FILE, 1);
        return xp_fail(-1);
      }
      // lineno counts lines read successfully, so the overlong one is lineno + 1.
      if (r == -2) {
        file_toolong(lineno + 1, par.rhs_name);
        return xp_fail(-1);
      }
      // Counted before blank lines are skipped, so that messages give the position in the file.
      lineno++;
      if (!line_hascontent(line.c_str())) continue;
      std::vector<double> f(static_cast<std::size_t>(maxcol));
      const char* p = line.c_str();
      for (int k = 1; k <= maxcol; k++) {
        p = nv_skipsep(p);
        char* e = nullptr;
        double v = std::strtod(p, &e);
        const char* fe = nv_skipfield(p);
        // The number must fill its field: "12abc" fails because strtod stops early, and a missing
        // field because it reads nothing. strtod accepts "nan" and "inf"; such points are skipped
        // further down.
        if (e == p || e != fe) {
          msg_print("Error: can't read c%d in record %d.\n", k, lineno);
          return xp_fail(-1);
        }
        f[k - 1] = v;
        p = fe;
      }
      recs.push_back(std::move(f));
    }
  }
  if (recs.empty()) {
    msg_print("Error: file contains no data records.\n");
    return xp_fail(-1);
  }
  const int nr = static_cast<int>(recs.size());
  const int ny = gn > 0 ? 1 : static_cast<int>(cols.size()) - 1;
  if (xp_alloc(nr * ny) != 0) return xp_fail(-1);
  XPlotData& d = xp_data;
  long bad = 0;
  int n = 0, last = 0, ng = 0;
  bool started = false;
  // Columns form the outer loop, which keeps the points of each Y column together. With three
  // columns and 10 records, points 1 to 10 form group 1 and points 11 to 20 group 2.
  for (int j = 0; j < ny; j++)
    for (int r = 0; r < nr; r++) {
      double x = recs[r][cols[0] - 1], y = recs[r][cols[1 + j] - 1];
      int g = j + 1;
      // Unlike in xplot, a group value that does not convert to an integer puts the point into
      // group 0 instead of dropping it.
      if (gn > 0 && !trunc_i32(recs[r][gn - 1], &g)) g = 0;
      if (!std::isfinite(x) || !std::isfinite(y)) {
        bad++;
        continue;
      }
      // Groups are the runs of equal values in point order.
      if (!started || g != last) {
        // Tested before the new entry is written to groups; here the limit stops the command,
        // while xplot cuts the list.
        if (ng == 100) {
          msg_print("Error: exceeded max number of groups.\n");
          xp_alloc(0);
          return xp_fail(-1);
        }
        d.groups[ng++] = g;
        started = true;
        last = g;
      }
      d.x[n] = x;
      d.y[n] = y;
      d.group[n] = ng;  // the run's number identifies the points of a group
      n++;
    }
  d.count = n;
  d.ngroups = ng;
  ps_skipn(bad);
  if (n == 0) {
    msg_print("Error: file contains no data records.\n");
    xp_alloc(0);
    return xp_fail(-1);
  }
  // xp_alloc has reset this to 0. It makes xp_draw, xconh and xreg match points by run number,
  // without which the two runs of 5 would merge.
  d.runs = 1;
  print_groups();
  extents();
  // Lines may end on the edge of the plot, symbols need the margin, so the mode serves as the
  // flag.
  return xp_draw(mode, mode);
}

// Takes the x range from the current coordinates, else from rx=, else 1..10, and computes the
// whole curve before it writes. A failing evaluation therefore ends the command before a new file
// is made.
int xf() {
  if (cmd_echo(1) != 0) return xp_fail(-1);
  msg_print("XF. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  if (par_parse(cmdbuf + 2, RHS_FUNC, 1) != 0) return xp_fail(-1);
  int lt = par.lt >= 1 && par.lt <= 9 ? par.lt : 1;
  if (ps_funccheck(1, 1) != 0) return xp_fail(-1);
  const bool current = ps_out_state.ps_state == 2;
  // The default step fits the default N: (10 - 1) / 200 = 0.045.
  float start = 1, end = 10, step = 0.045f;
  int N = 200;
  if (current) {
    start = static_cast<float>(ps_cs.ps_xmin);
    end = static_cast<float>(ps_cs.ps_xmax);
    step = (end - start) / 200;
  } else if (par.rx_set) {
    start = par.rx;
    step = par.rx_step;
    end = par.rx_end;
    // The small addend keeps rounding from losing the last point when the value is cut to an
    // integer: 0..2 in steps of 0.5 gives just over 4, so N = 4 and five points.
    double nn = (static_cast<double>(end) - start + mach_sqrteps) / step;
    // Written as negations so that NaN is refused as well. The upper limit is tested before the
    // conversion to int.
    if (!(step > 0) || !(nn <= 1000000)) {
      msg_print(step > 0 ? "Error: too many points.\n" : "Syntax error.\n");
      return xp_fail(-1);
    }
    N = static_cast<int>(nn);
  }
  std::vector<double> xs(static_cast<std::size_t>(N) + 1), ys(static_cast<std::size_t>(N) + 1);
  // Reset so that ni_report() below runs only if evaluating the function has set it.
  ni_used = -1;
  double ymin = 0, ymax = 0;
  for (int i = 0; i <= N; i++) {
    // Computed from the index, not by repeated addition, so rounding errors do not pile up along
    // the curve.
    double x = static_cast<float>(start + static_cast<float>(i) * step), f = 0;
    int rc = uf_eval(&f, 1, &x, 0, 1, nullptr, nullptr, nullptr);
    if (rc != 0) {
      msg_print("Can't evaluate function for x=%lg.\n", x);
      ex_eerror(rc);
      return xp_fail(-1);
    }
    xs[i] = x;
    ys[i] = f;
    if (i == 0 || f < ymin) ymin = f;
    if (i == 0 || f > ymax) ymax = f;
  }
  if (ni_used >= 0) ni_report();
  msg_print("\nX Min %lg  Max %lg\n", static_cast<double>(start), static_cast<double>(end));
  msg_print("Y Min %lg  Max %lg\n", ymin, ymax);
  if (!current) {
    if (!std::isfinite(ymin) || !std::isfinite(ymax) ||
        xp_newfile(start, end, ymin, ymax, 1) != 0)
      return xp_fail(-1);
  } else {
    msg_print("\nUsing current PostScript file: %s\n", ps_out_state.ps_filename);
  }
  ps_begin();
  ps_objline(cmdbuf);
  ps_gsave();
  if (par.nc != 1) ps_clip();
  ps_linewidth(par.lw);
  ps_dash(lt);
  bool first = true;
  for (int i = 0; i <= N; i++) {
    // The path starts at the first point that ps_point accepts with 0; until then each point is
    // tried as a start.
    if (ps_point(xs[i], ys[i], first ? 0 : 1) == 0) first = false;
  }
  ps_stroke();
  ps_grestore();
  return ps_cmdend(0);
}

int xdens() {
  if (cmd_echo(1) != 0) return xp_fail(-1);
  msg_print("XDens. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  if (par_parse(cmdbuf + 5, RHS_VLIST, 1) != 0) return xp_fail(-1);
  const bool counts = par.opt == 2;
  int lt = par.lt >= 1 && par.lt <= 9 ? par.lt : 1;
  // Every value must be a whole number before anything is closed.
  double vmin = 0, vmax = 0;
  for (int k = 0; k < par.v_n; k++)
    for (int i = 0; i < dm_noc; i++) {
      double v = dm_getval(par.v[k], i);
      // Besides fractions this refuses missing or infinite values and magnitudes beyond the 32-bit
      // range.
      if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 2147483647.0) {
        msg_print("Error: %s has values that are not whole numbers.\n", vt_name[par.v[k]]);
        return xp_fail(-1);
      }
      if ((k == 0 && i == 0) || v < vmin) vmin = v;
      if ((k == 0 && i == 0) || v > vmax) vmax = v;
    }
  // Frequencies need axes of their own, so an open file is closed even if it has coordinates.
  if (ps_out_state.ps_state != 0) psclose(0, 0, 0);
  msg_print("Frequency plot of variable(s): %s", vt_name[par.v[0]]);
  for (int k = 1; k < par.v_n; k++) msg_print(",%s", vt_name[par.v[k]]);
  msg_print("\n");
  if (!par.lw_set) par.lw = 0.8;
  // The frequency table of each variable: its distinct values and counts.
  std::vector<std::vector<std::pair<double, double>>> tabs(static_cast<std::size_t>(par.v_n));
  double top = 0;
  for (int k = 0; k < par.v_n; k++) {
    std::vector<double> v(static_cast<std::size_t>(dm_noc));
    for (int i = 0; i < dm_noc; i++) v[i] = dm_getval(par.v[k], i);
    std::sort(v.begin(), v.end());
    // Each pass takes one run of equal sorted values: 2, 2, 5 gives the pairs (2, 2) and (5, 1).
    for (std::size_t i = 0; i < v.size();) {
      std::size_t j = i;
      while (j < v.size() && v[j] == v[i]) j++;
      tabs[k].push_back({v[i], static_cast<double>(j - i)});
      top = dmax(top, static_cast<double>(j - i));
      i = j;
    }
    if (tabs[k].empty()) {
      msg_print("Error: can't create frequency distribution.\n");
      return xp_fail(-1);
    }
  }
  // Relative frequencies unless opt=2: with 10 cases a highest count of 4 becomes 0.4. The bars
  // below are divided in the same way and so fit the axis.
  if (!counts) top /= dm_noc;
  // One unit on either side keeps the outer bars off the edges and gives a usable x range even if
  // there is just one distinct value.
  if (xp_newfile(vmin - 1, vmax + 1, 0, top, 1) != 0) return xp_fail(-1);
  // Two line widths, converted from mm to x units, so that bars of different variables at the same
  // value stand side by side. With lw 0.8, a range of 12 and 120 mm this is 0.16. It needs the
  // system that xp_newfile has just set.
  const double off = 2 * par.lw * ps_cs.ps_xrange / ps_cs.ps_pxlen;
  ps_begin();
  for (int k = 0; k < par.v_n; k++) {
    ps_out_state.ps_nobj++;
    ps_out("\n%%#%d: %s [%s]\n", ps_out_state.ps_nobj, cmdbuf, vt_name[par.v[k]]);
    ps_gsave();
    ps_linewidth(par.lw);
    ps_dash(lt);
    for (const auto& hc : tabs[k]) {
      double c = counts ? hc.second : hc.second / dm_noc;
      ps_point(hc.first + k * off, 0, 0);
      ps_point(hc.first + k * off, c, 1);
      ps_stroke();
    }
    ps_grestore();
    lt = lt == 9 ? 1 : lt + 1;
  }
  return ps_cmdend(0);
}

// ---------------------------------------------------------------------------
// xconh

namespace {

// The hull of the points of one group (matched by id) as an object.
int xp_hull(int g, int id, int lt, const char* text) {
  const XPlotData& d = xp_data;
  int m = 0;
  for (int i = 0; i < d.count; i++)
    if (d.group[i] == id) m++;
  if (m < 1) return -1;
  // convex() gets arrays used from index 1, hence the extra element; sub lists the points 1..m to
  // consider.
  std::vector<double> x(static_cast<std::size_t>(m) + 1), y(static_cast<std::size_t>(m) + 1);
  std::vector<int> sub(static_cast<std::size_t>(m) + 1), hull(static_cast<std::size_t>(m) + 1),
      next(static_cast<std::size_t>(m) + 1);
  int k = 0;
  for (int i = 0; i < d.count; i++)
    if (d.group[i] == id) {
      k++;
      x[k] = d.x[i];
      y[k] = d.y[i];
      sub[k] = k;
    }
  int nh = convex(x.data(), y.data(), m, sub.data(), hull.data(), next.data());
  if (nh < 0) err_report(ERR_NOMEM, 1);
  if (nh <= 0) return -1;
  ps_out_state.ps_nobj++;
  ps_out("\n%%#%d: %s [group %d]\n", ps_out_state.ps_nobj, text, g);
  ps_gsave();
  ps_linewidth(par.lw);
  ps_dash(lt);
  // hull holds point numbers and next links its entries in order around the hull, so the walk
  // follows next for nh steps. The extra point afterwards returns to the start and closes the
  // outline.
  int j = next[1];
  for (int c = 0; c < nh; c++, j = next[j]) ps_point(x[hull[j]], y[hull[j]], c == 0 ? 0 : 1);
  ps_point(x[hull[next[1]]], y[hull[next[1]]], 1);
  ps_stroke();
  ps_grestore();
  return 0;
}

}  // namespace

int xconh() {
  if (cmd_echo(1) != 0) return xp_fail(-1);
  msg_print("XConh. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  XPlotData& d = xp_data;
  if (d.count == 0) {
    msg_print("Error: no current scatter plot.\n");
    return xp_fail(-1);
  }
  if (par_parse(cmdbuf + 5, RHS_INT, 0) != 0) return xp_fail(-1);
  // The scatter plot may have outlived its file.
  if (ps_needcoord() != 0) return xp_fail(-1);
  msg_print("Adding %d convex hull(s).\n", d.ngroups);
  int lt = par.lt >= 1 && par.lt <= 9 ? par.lt : 1;
  ps_begin();
  for (int k = 0; k < d.ngroups; k++) {
    // A group that fails is reported and the others still get their hulls. After xplotf, two runs
    // with the same value get one hull each.
    if (xp_hull(d.groups[k], d.runs ? k + 1 : d.groups[k], lt, cmdbuf) != 0)
      msg_print("Error in group %d\n", d.groups[k]);
    // An explicit lt= applies to every hull; otherwise the type changes from group to group.
    if (!par.lt_set) lt = lt == 9 ? 1 : lt + 1;
  }
  return ps_cmdend(0);
}

// ---------------------------------------------------------------------------
// xreg

int xreg() {
  if (cmd_echo(1) != 0) return xp_fail(-1);
  msg_print("XREG. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  XPlotData& d = xp_data;
  if (d.count == 0) {
    msg_print("Error: no current scatter plot.\n");
    return xp_fail(-1);
  }
  if (par_parse(cmdbuf + 4, RHS_INT, 0) != 0) return xp_fail(-1);
  if (ps_needcoord() != 0) return xp_fail(-1);
  // 2 and 3 select the straight-line fits; a missing or different value means LOWESS.
  const int method = par.rhs_set && (par.rhs_int == 2 || par.rhs_int == 3) ? par.rhs_int : 1;
  msg_print(method == 2 ? "Least squares regression.\n"
                        : (method == 3 ? "L1 norm regression.\n" : "Lowess.\n"));
  // The smoothing value must lie strictly between 0 and 1, otherwise 0.5 is used.
  const double sig = par.sig > 0 && par.sig < 1 ? par.sig : 0.5;
  int lt = par.lt >= 1 && par.lt <= 9 ? par.lt : 1;
  std::vector<double> x, y, w, f, rw, res;
  ps_begin();
  for (int k = 0; k < d.ngroups; k++) {
    const int id = d.runs ? k + 1 : d.groups[k];
    // The group is copied out, so sorting it for LOWESS does not disturb the order of the points
    // in xp_data.
    x.clear();
    y.clear();
    for (int i = 0; i < d.count; i++)
      if (d.group[i] == id) {
        x.push_back(d.x[i]);
        y.push_back(d.y[i]);
      }
    const int m = static_cast<int>(x.size());
    if (m < 2) continue;
    const double a = *std::min_element(x.begin(), x.end()), b = *std::max_element(x.begin(), x.end());
    // Without spread in x no slope can be determined, so such a group is passed over without a
    // message, like one with fewer than two points.
    if (!(a + mach_sqrteps <= b)) continue;
    msg_print("Group %3d : ", d.groups[k]);
    double alpha = 0, beta = 0;
    bool ok = false;
    if (method == 2) {
      // Rows [1 x y] of the unconstrained problem.
      w.assign(static_cast<std::size_t>(m) * 3, 0);
      for (int i = 0; i < m; i++) {
        w[3 * i] = 1;
        w[3 * i + 1] = x[i];
        w[3 * i + 2] = y[i];
      }
      double coef[3] = {0, 0, 0}, rnorme = 0, rnorml = 0;
      int lsirank = 0, kranke = 0;
      // The solution goes to coef + 1, so that intercept and slope end up in coef[1] and coef[2],
      // as with l1fit below.
      if (lsei(w.data(), 0, m, 0, 2, coef + 1, 0, &rnorme, &rnorml, &lsirank, &kranke) == 0) {
        alpha = coef[1];
        beta = coef[2];
        msg_print("rank=%d  alpha=%lg  beta=%lg  norm of residuals=%lg\n", lsirank, alpha, beta, rnorml);
        ok = true;
      }
    } else if (method == 3) {
      // l1fit gets 1-based arrays with the rows [1 x] one after another: the first observation is
      // in w[1], w[2] and f[1], the second in w[3], w[4] and f[2].
      w.assign(static_cast<std::size_t>(2 * m + 1), 0);
      f.assign(static_cast<std::size_t>(m + 1), 0);
      for (int i = 1; i <= m; i++) {
        w[1 + 2 * (i - 1)] = 1;
        w[2 + 2 * (i - 1)] = x[i - 1];
        f[i] = y[i - 1];
      }
      double coef[3] = {0, 0, 0}, sum = 0;
      int rank = 0;
      if (l1fit(m, 2, w.data(), f.data(), coef, &sum, &rank) == 0) {
        alpha = coef[1];
        beta = coef[2];
        msg_print("rank=%d  alpha=%lg  beta=%lg  sum of residuals=%lg\n", rank, alpha, beta, sum);
        ok = true;
      }
    } else {
      f.assign(static_cast<std::size_t>(m), 0);
      rw.assign(static_cast<std::size_t>(m), 0);
      res.assign(static_cast<std::size_t>(m), 0);
      // The points must be in ascending x before smoothing. y is moved along with x, and f[i] then
      // belongs to the sorted x[i], which lets the curve be drawn from left to right.
      if (sort_d1(m, x.data(), y.data()) == 0 &&
          lowess(x.data(), y.data(), m, sig, 2, 0, f.data(), rw.data(), res.data()) == 0) {
        msg_print("sigma=%lg\n", sig);
        ok = true;
      }
    }
    if (!ok) {
      msg_print("error.\n");
      continue;
    }
    ps_out_state.ps_nobj++;
    ps_out("\n%%#%d: %s [group %d]\n", ps_out_state.ps_nobj, cmdbuf, d.groups[k]);
    ps_gsave();
    ps_linewidth(par.lw);
    ps_dash(lt);
    if (method == 2 || method == 3) {
      // Two points suffice for a straight line, which spans the x range of its own group and not
      // the whole axis.
      ps_point(a, alpha + beta * a, 0);
      ps_point(b, alpha + beta * b, 1);
    } else {
      for (int i = 0; i < m; i++) ps_point(x[i], f[i], i == 0 ? 0 : 1);
    }
    ps_stroke();
    ps_grestore();
    // Not reached by groups that were skipped or failed, so they use up no line type.
    if (!par.lt_set) lt = lt == 9 ? 1 : lt + 1;
  }
  return ps_cmdend(0);
}
