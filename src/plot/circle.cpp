// Circles and sectors (ploto), ellipses (plote) and polylines whose last
// segment is bent into an arc ending in an arrow head (plotk).
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "plot/hullplot.h"
#include "plot/ps.h"
#include <cmath>

namespace {

// Draws circles, sectors, ellipses and bent arrows as PostScript objects. ploto and plotk parse
// into the shared par and reject bad input before obj_open, which starts the output and leaves a
// graphics state saved; from there each runs through to its closing ps_grestore and ps_cmdend.
// PostScript written directly with ps_out is accompanied by ps_t and ps_mark calls that report the
// same geometry to the plotting layer, so the two must be changed together.
constexpr double pi = 3.14159265358979323846;

// A gray value outside 0 to 1 counts as not given, so the shape is left unfilled rather than
// reported as an error.
bool gray_given() { return par.gs_set && par.gs >= 0 && par.gs <= 1; }

int syntax_error() {
  err_report(ERR_SYNTAX, 1);
  return ps_cmdend(-1);
}

// Callers must restore the state saved here. nc = 1 turns clipping off; in ploto nc = 0 also keeps
// the shape out of the bounding box.
void obj_open() {
  ps_begin();
  ps_objline(cmdbuf);
  ps_gsave();
  ps_dash(par.lt);
  ps_linewidth(par.lw);
  if (par.nc != 1) ps_clip();
}

}  // namespace

int ploto(int mode) {
  if (ps_cmdstart(1) != 0 || par_parse(cmdbuf + 5, RHS_LIST, 1) != 0) return ps_cmdend(-1);
  if (!par.ab_set) return syntax_error();
  const int n = par.rhs_list_n;
  const double* v = par.rhs_list.data();
  double r = 0, a1 = 0, a2 = 360, rx = 0, ry = 0, rot = 0;
  if (mode == 0) {
    if (n != 1 && n != 3) return syntax_error();
    r = v[0];
    if (n == 3) {
      a1 = v[1];
      a2 = v[2];
    }
    // The negated form also rejects NaN. A sector across zero, such as 350 to 10, is refused
    // because a1 must be below a2.
    if (!(r > 0 && a1 >= 0 && a1 < a2 && a2 <= 360)) return syntax_error();
  } else {
    if (n != 2 && n != 3) return syntax_error();
    rx = v[0];
    ry = v[1];
    if (n == 3) rot = v[2];
    if (!(rx > 0 && ry > 0 && rot >= -360 && rot < 360)) return syntax_error();
  }
  const double px = ps_xpage(par.ab), py = ps_ypage(par.ab2);
  double hx, hy;
  if (mode == 0) {
    // The radius is converted on the x scale alone, so the circle stays round when the y scale
    // differs.
    hx = hy = ps_xpage(r) - ps_xpage(0);
  } else {
    hx = ps_xpage(rx) - ps_xpage(0);
    hy = ps_ypage(ry) - ps_ypage(0);
  }
  if (!ps_onpage(px, py) || !ps_onpage(hx, hy)) {
    ps_skip();
    return ps_cmdend(0);
  }
  obj_open();
  if (mode == 0) {
    // The stroke clears the path; with a current point left, arc would add a line from the centre
    // to its start.
    ps_out("%5.2lf %5.2lf m\nstroke\n", px, py);
    ps_tmove(px, py);
    ps_markstroke();
    ps_out("%5.2lf %5.2lf %5.2lf %5.2lf %5.2lf arc\n", px, py, hx, a1, a2);
    ps_tarc(px, py, hx, a1, a2);
    if (gray_given()) {
      // A partial arc is closed through the centre to fill a sector; a full circle needs no radii.
      if (a1 > 0 || a2 < 360) {
        ps_out("%5.2lf %5.2lf l\n", px, py);
        ps_tline(px, py);
        ps_closepath();
      }
      // Filling consumes the path, so it is done on a saved state and the outline remains for
      // ps_stroke.
      ps_gsave();
      ps_grayfill(par.gs);
      ps_grestore();
    }
  } else {
    ps_translate(px, py);
    ps_out("%5.2lf rotate\n", rot);
    ps_rotate(rot);
    // The ellipse: the circle of radius hx scaled by hy / hx in y.
    if (hx != 0) ps_out(" 1.00 %5.2lf scale\n", hy / hx);
    ps_out("0 0 %5.2lf 0 360 arc\n", hx);
    // The larger half axis gives a circle that encloses the ellipse at any rotation.
    const double R = dmax(std::fabs(hx), std::fabs(hy));
    ps_tarc(0, 0, R, 0, 360);
    // The scale widens the stroke by the same factor in y.
    ps_markround(0, 0, R + par.lw * ps_mm * dmax(1.0, hx != 0 ? std::fabs(hy / hx) : 1.0));
    if (gray_given()) {
      ps_gsave();
      ps_grayfill(par.gs);
      ps_grestore();
    }
  }
  ps_stroke();
  ps_grestore();
  if (par.nc != 0) {
    ps_bbpoint(1, px - hx, py);
    ps_bbpoint(1, px + hx, py);
    ps_bbpoint(1, px, py - hy);
    ps_bbpoint(1, px, py + hy);
  }
  return ps_cmdend(0);
}

// Draws straight segments up to the last but one point, then an arc that leaves the chord to the
// last point at sc degrees; the sign picks the side. If no arc can be formed, the straight part is
// still drawn.
int plotk() {
  if (ps_cmdstart(1) != 0 || par_parse(cmdbuf + 5, RHS_LIST, 1) != 0) return ps_cmdend(-1);
  const double sc = par.sc;
  if (!(sc < 180 && sc > -180)) return syntax_error();
  const int cnt = par.rhs_list_n;
  if (cnt < 4 || cnt % 2 != 0) {
    err_report(ERR_EVEN_POINTS, 1);
    return ps_cmdend(-1);
  }
  const double eps = mach_sqrteps;
  const bool bend = std::fabs(sc) > eps;
  const int k = cnt / 2;
  const double* v = par.rhs_list.data();
  obj_open();
  const int last = bend ? k - 1 : k;
  for (int i = 0; i < last; i++) {
    ps_point(v[2 * i], v[2 * i + 1], i == 0 ? 0 : 1);
    ps_widen(v[2 * i], v[2 * i + 1]);
  }
  if (bend) {
    const double Px = ps_xpage(v[2 * k - 4]), Py = ps_ypage(v[2 * k - 3]);
    const double Qx = ps_xpage(v[2 * k - 2]), Qy = ps_ypage(v[2 * k - 1]);
    ps_widen(v[2 * k - 2], v[2 * k - 1]);
    const double dx = Qx - Px, dy = Qy - Py;
    bool ok = std::isfinite(dx) && std::isfinite(dy) && !(std::fabs(dx) <= eps && std::fabs(dy) <= eps);
    if (!ps_onpage(Px, Py) || !ps_onpage(Qx, Qy)) {
      ps_skip();
      ok = false;
    }
    double rho = 0, cx = 0, cy = 0, A1 = 0, A2 = 0, D = 0;
    if (ok) {
      // K is the chord's slope angle, and G and Hh are the arc's ends seen from its centre. From
      // (0,0) to (100,0) with sc = 30: F = 90, G = 60, Hh = 120 degrees, rho = 100, centre (50,
      // -86.6) and arrow angle D = -30.
      const double K = std::fabs(dx) > eps ? std::atan(dy / dx) : pi / 2;
      const double s = std::fabs(sc);
      D = K * 180 / pi - s;
      double F;
      if (dx > 0 || (dx == 0 && dy > 0)) {
        F = K + pi / 2;
      } else {
        F = K + 3 * pi / 2;
        D += 180;
      }
      const double G = F - s * pi / 180, Hh = F + s * pi / 180;
      // A vertical chord makes the cosines equal, so the radius then comes from the sines.
      if (std::fabs(std::cos(G) - std::cos(Hh)) > eps) rho = dx / (std::cos(G) - std::cos(Hh));
      if (std::fabs(rho) <= eps && std::fabs(std::sin(G) - std::sin(Hh)) > eps)
        rho = dy / (std::sin(G) - std::sin(Hh));
      if (std::fabs(rho) <= eps) {
        ok = false;
      } else {
        rho = std::fabs(rho);
        cx = Qx - rho * std::cos(G);
        cy = Qy - rho * std::sin(G);
        A1 = G * 180 / pi;
        A2 = Hh * 180 / pi;
        // A negative sc mirrors the centre through the chord's midpoint: the example with -30 gets
        // centre (50, 86.6), angles 240 to 300 and D = 30.
        if (sc < 0) {
          cx = Qx + Px - cx;
          cy = Qy + Py - cy;
          A1 += 180;
          A2 += 180;
          D += 2 * s;
        }
        // An arc so flat that its centre lies off any page is left out.
        if (!ps_onpage(cx, cy) || !ps_onpage(rho)) {
          ps_skip();
          ok = false;
        }
      }
    }
    if (ok) {
      // Painting the segments first clears the current point, which arc would otherwise join to
      // its start by a straight line.
      ps_stroke();
      ps_out("%5.2lf %5.2lf ", cx, cy);
      ps_out("%5.2lf %5.2lf %5.2lf arc\n", rho, A1, A2);
      ps_tarc(cx, cy, rho, A1, A2);
      if (par.a_set && par.a > 0 && par.a2 > 0) {
        // The end point is kept on the stack while the arc is stroked, then set again, so the head
        // is turned and scaled about it.
        ps_out("%5.2lf %5.2lf m\ncurrentpoint\nstroke\nm\n", Qx, Qy);
        ps_markstroke();
        ps_tmove(Qx, Qy);
        ps_out("%5.2lf rotate\n%5.2lf %5.2lf scale\n", D, par.a, par.a2);
        ps_out("-7 2 rl\n1 -2 rl\n-1 -2 rl\n");
        ps_out("closepath\nfill\n");
        // The head's farthest corner is (-7, 2), about 7.28 units from the tip, hence 7.3 times
        // the larger scale.
        ps_markround(Qx, Qy, 7.3 * dmax(par.a, par.a2));
      }
    }
  }
  ps_stroke();
  ps_grestore();
  return ps_cmdend(0);
}
