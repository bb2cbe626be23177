// Axes of the current coordinate system (plxa, plya): the axis line, major
// and minor tick marks and numeric labels, written as an axis block.
#include "plot/axis.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "plot/ps.h"
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Draws one axis from the command's parameters or the coordinate system: its line, ticks and
// labels as PostScript. plxa fills an AxisSpec and runs walk_ticks over it twice, first with empty
// callbacks to learn before ps_begin whether the ticks stay within these two limits, then with
// callbacks that draw. The drawing pass also records the longest label, from which the reserved
// extent follows. An internal call parses nothing, so the shared par must already hold the wanted
// settings.
constexpr long max_major = 10000, max_ticks = 100000;

// End points are in user coordinates, t and fs in millimetres, and w counts label sizes. On a
// logarithmic axis sc is the factor between major ticks and m a fraction of the current major
// value, not a distance.
struct AxisSpec {
  int axis;         // 0 x, 1 y
  bool log;         // the axis's own scale is logarithmic
  double x1, y1, x2, y2;
  double sc;        // major step
  int n;            // minor intervals
  double m;         // minor step
  double t;         // tick offset (mm, signed)
  double w;         // label offset factor
  double fs;        // label size (mm)
};

// Walks the major and minor ticks; with emit unset it only counts them and
// returns false when there would be too many.
template <class Major, class Minor>
bool walk_ticks(const AxisSpec& a, Major major, Minor minor) {
  const double eps = mach_sqrteps;
  double v = a.axis == 0 ? a.x1 : a.y1;
  const double end = (a.axis == 0 ? a.x2 : a.y2) + eps;
  long nmaj = 0, ntot = 0;
  while (v <= end) {
    // Repeated addition can leave a tiny remainder where zero is meant, and that remainder would
    // be printed as the label.
    if (std::fabs(v) <= eps) v = 0;
    // The limit also ends the loop when the step is too small to change v in double arithmetic.
    if (++nmaj > max_major || ++ntot > max_ticks) return false;
    major(v);
    for (int i = 1; i <= a.n - 1; i++) {
      // With sc = 10 and n = 9 on a logarithmic axis m is 1, so after v = 10 the minor ticks fall
      // at 20, 30 up to 90. A linear sc = 1 with n = 5 puts them 0.2 apart.
      double u = a.log ? v + i * v * a.m : v + i * a.m;
      if (!(u < end)) break;
      if (++ntot > max_ticks) return false;
      minor(u);
    }
    v = a.log ? v * a.sc : v + a.sc;
  }
  return true;
}

}  // namespace

int plxa(int axis, int internal, int fixed, int flt, double flw) {
  const int cmdlen = 4;
  if (!internal) {
    if (ps_cmdstart(1) != 0 || par_parse(cmdbuf + cmdlen, RHS_LIST, 0) != 0) {
      cmd_reset();
      return -1;
    }
    if (par.rhs_list_n != 0 && par.rhs_list_n != 4) {
      err_report(ERR_SYNTAX, 1);
      cmd_reset();
      return -1;
    }
  } else if (ps_needcoord() != 0) {
    return -1;
  }
  const PsCoordSystem& c = ps_cs;
  AxisSpec a{};
  a.axis = axis;
  if (!internal && par.rhs_list_n == 4) {
    a.x1 = par.rhs_list[0];
    a.y1 = par.rhs_list[1];
    a.x2 = par.rhs_list[2];
    a.y2 = par.rhs_list[3];
  } else {
    a.x1 = c.ps_xmin;
    a.y1 = c.ps_ymin;
    a.x2 = axis == 0 ? c.ps_xmax : c.ps_xmin;
    a.y2 = axis == 0 ? c.ps_ymin : c.ps_ymax;
  }
  a.log = (axis == 0 ? c.ps_xlog : c.ps_ylog) == 1;
  auto fail = [internal](int rc) {
    ps_discard();
    if (!internal) cmd_reset();
    return rc;
  };
  if (a.log && (axis == 0 ? (a.x1 <= 0 || a.x2 <= 0) : (a.y1 <= 0 || a.y2 <= 0))) {
    msg_print("Error: logarithmic axis needs positive end points.\n");
    return fail(-1);
  }
  a.sc = par.sc;
  // A logarithmic step multiplies, so a factor of 1 or less would never advance. Without a usable
  // step the axis line is still drawn, but no ticks or labels.
  bool ticks = a.log ? a.sc > 1 : a.sc > 0;
  a.n = 0;
  if (par.ic >= 1) a.n = par.ic >= INT_MAX ? INT_MAX : static_cast<int>(par.ic);
  if (a.n > 0) a.m = a.log ? (a.sc - 1) / a.n : a.sc / a.n;
  double tl = par.tl > 0 ? par.tl : 1.8;
  a.t = par.dir != 0 ? tl : -tl;
  a.w = axis == 0 ? (par.dir != 0 ? 0.5 : -1.5) : (par.dir != 0 ? 0.6 : -0.5);
  a.fs = par.fs;
  if (ticks && !walk_ticks(a, [](double) {}, [](double) {})) {
    msg_print("Error: too many tick marks.\n");
    return fail(-1);
  }

  ps_begin();
  ps_out("\n%%#%c-axis\n", axis == 0 ? 'x' : 'y');
  const double F = 1.5 * a.fs * ps_mm;
  std::string lf, plain;
  if (a.fs > 0) {
    ps_out("/fsiz %5.2f def FT\n", F);
    // pf_build takes width and precision by address, so both are reloaded before the second build.
    // lf makes the string written to the output, plain the text handed to ps_showbox.
    int w = par.fmtw, p = par.fmtp;
    pf_build(&w, &p, lf, 0, par.fmtsep, 1);
    w = par.fmtw;
    p = par.fmtp;
    pf_build(&w, &p, plain, 0, '\0', 0);
    if (axis == 1) {
      ps_out("/lpt %5.2f def\n", F);
      ps_out("/xmin 0 def\n");
    }
  }
  int lt = fixed ? flt : par.lt;
  double lw = fixed ? flw : par.lw;
  ps_dash(lt);
  ps_linewidth(lw);
  ps_point(a.x1, a.y1, 0);
  ps_point(a.x2, a.y2, 1);
  ps_stroke();

  int L = 1;
  if (ticks) {
    const double tp = a.t * ps_mm, wf = a.w * a.fs * ps_mm;
    const char* rl = axis == 0 ? "0 %5.2lf rl\n" : "%5.2lf 0 rl\n";
    char lab[128], txt[128];
    auto major = [&](double v) {
      if (axis == 0) ps_point(v, a.y1, 0);
      else ps_point(a.x1, v, 0);
      if (axis == 0) ps_rlineto(0, tp, rl);
      else ps_rlineto(tp, 0, rl);
      ps_out("%%#stroke\n");
      if (a.fs > 0) {
        std::snprintf(lab, sizeof lab, lf.c_str(), v);
        std::snprintf(txt, sizeof txt, plain.c_str(), v);
        if (axis == 0) {
          // The label lies beyond the tick end: for dir 0, fs = 4 and tl = 1.8 the offset is -1.5
          // * 4 - 1.8 = -7.8 mm from the axis.
          ps_out("%%#text: %5.2lf %5.2lf %5.2lf 1 0 %lg\n", ps_xpage(v),
                 ps_ypage(a.y1) + (a.w * a.fs + a.t) * ps_mm, F, v);
          // The tick is still an unpainted path here. Saving the state lets the label move the
          // current point, and the restore brings the tick back for the ps_stroke below.
          ps_gsave();
          ps_out("0 %5.2lf rm\n", wf);
          ps_rmoveto(0, wf);
          ps_out("%s", lab);
          ps_out("center\nshow\n");
          ps_showbox(txt, F, 1, 0);
          ps_grestore();
        } else {
          double rx = ps_xpage(a.x1) + (a.w * a.fs + a.t) * ps_mm;
          double ry = ps_ypage(v) - 0.3 * a.fs * ps_mm;
          // With dir set, tick and offset are positive and the text starts to the right of the
          // axis; otherwise both are negative and the label lies on the left.
          if (par.dir != 0) {
            ps_out("%%#text: %5.2lf %5.2lf %5.2lf 0 0 %lg\n", rx, ry, F, v);
            ps_gsave();
            ps_out("%5.2lf %5.2lf rm\n", wf, -0.4 * a.fs * ps_mm);
            ps_rmoveto(wf, -0.4 * a.fs * ps_mm);
            ps_out("%s", lab);
            ps_out("show\n");
            ps_showbox(txt, F, 0, 0);
          } else {
            ps_out("%%#text: %5.2lf %5.2lf %5.2lf 2 0 %lg\n", rx, ry, F, v);
            ps_gsave();
            ps_out("%5.2lf 0 rm\n", wf);
            ps_rmoveto(wf, 0);
            ps_out("%s", lab);
            ps_out("adjust\n");
            ps_out("show\n");
            ps_showbox(txt, F, 2, F / 3);
          }
          ps_grestore();
        }
        int len = static_cast<int>(std::strlen(lab));
        if (len > L) L = len;
      }
      ps_stroke();
    };
    auto minor = [&](double u) {
      if (axis == 0) ps_point(u, a.y1, 0);
      else ps_point(a.x1, u, 0);
      if (axis == 0) ps_rlineto(0, 0.7 * tp, rl);
      else ps_rlineto(0.7 * tp, 0, rl);
      ps_stroke();
    };
    walk_ticks(a, major, minor);

    // The extent of ticks and labels as the axis reserves it.
    const double t2 = 2 * tp, fsp = a.fs * ps_mm;
    if (axis == 0) {
      double X1 = ps_xpage(a.x1), X2 = ps_xpage(a.x2);
      // The label band starts two tick lengths out. For dir 0 w is -1.5, so it spans -3 to -1
      // label sizes beyond that; with dir set w is 0.5 and it spans 1 to 3.
      double yb = ps_ypage(a.y1) + t2 + (a.fs > 0 ? 2 * a.w * fsp : 0);
      double yt = ps_ypage(a.y2) + t2 + (a.fs > 0 ? 2 * (1 + a.w) * fsp : 0);
      ps_bbpoint(1, X1, yb);
      ps_bbpoint(1, X1, yt);
      if (a.fs > 0) {
        // Half the label length, rounded up, so that labels centred on the end ticks fit: L = 8
        // gives 5, then h = 3, and 6 label sizes are reserved on each side.
        int h = (imax(L - 3, 1) + 1) / 2;
        ps_bbpoint(1, X1 - 2 * h * fsp, yt);
        ps_bbpoint(1, X2 + 2 * h * fsp, yt);
      }
    } else {
      double g1 = 0, g2 = 0;
      if (a.fs > 0) {
        // L = 9 gives L1 = 6 and L2 = 3. For dir 0 (w = -0.5) g1 is then -13 and g2 -7 label
        // sizes.
        int L1 = imax(L - 3, 1), L2 = imax(L1 - 3, 1);
        double sgn = par.dir != 0 ? 1 : -1;
        g1 = 2 * a.w * fsp + sgn * 2 * L1 * fsp;
        g2 = 2 * a.w * fsp + sgn * 2 * L2 * fsp;
      }
      double Y1 = ps_ypage(a.y1);
      double xs = ps_xpage(a.x2) + t2 + g2;
      ps_bbpoint(1, ps_xpage(a.x1) + t2 + g1, Y1);
      ps_bbpoint(1, xs, Y1);
      if (a.fs > 0) {
        ps_bbpoint(1, xs, Y1 - 2 * fsp);
        ps_bbpoint(1, xs, ps_ypage(a.y2) + 2 * fsp);
      }
    }
  }
  int rc = internal ? ps_commit() : ps_cmdend(0);
  // Keeps the widest line among the axes written successfully; a failed one leaves it alone.
  if (rc == 0 && lw > ps_out_state.ps_axislw) ps_out_state.ps_axislw = lw;
  return rc;
}
