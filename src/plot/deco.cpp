// Decorations of the current coordinate system: grid lines (plxgrid,
// plygrid), title and axis labels (plabel, pxlabel, pylabel), texts
// (pltext), the frame of the plot area (plframe) and rectangles (plrec).
#include "plot/deco.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "plot/ps.h"
#include <cmath>

namespace {

int fail_reset() {
  ps_discard();
  cmd_reset();
  return -1;
}

// The start of every command here: echo, file with coordinates, parameters.
int deco_start(int keylen, int rhs, int required) {
  // keylen skips the command word in cmdbuf, so it has to equal the length of that word: 5 for
  // plrec, 6 for pltext, 7 for plframe.
  if (ps_cmdstart(1) != 0 || par_parse(cmdbuf + keylen, rhs, required) != 0) return -1;
  return 0;
}

// A gs outside 0 to 1 counts as not given, and so does a NaN, which fails both comparisons.
bool gray_given() { return par.gs_set && par.gs >= 0 && par.gs <= 1; }

}  // namespace

// Mode 0 draws horizontal lines at y values, mode 1 vertical lines at x values; both command words
// have 7 letters, hence the fixed length.
int plxgrid(int mode) {
  if (deco_start(7, RHS_LIST, 1) != 0) return fail_reset();
  if (par.rhs_list_n == 0) {
    cmd_reset();
    return 0;
  }
  const PsCoordSystem& c = ps_cs;
  int lt = par.lt_set ? par.lt : 3;
  double lw = par.lw_set ? par.lw : 0.05;
  ps_begin();
  ps_objline(cmdbuf);
  ps_dash(lt);
  ps_linewidth(lw);
  for (int i = 0; i < par.rhs_list_n; i++) {
    double v = par.rhs_list[i];
    if (mode == 0) {
      // The negated test also drops a NaN. The limits themselves pass: on a y axis from 0 to 10,
      // the values 0 and 10 give lines and 10.5 none.
      if (!(v >= c.ps_ymin && v <= c.ps_ymax)) continue;
      ps_point(c.ps_xmin, v, 0);
      ps_point(c.ps_xmax, v, 1);
    } else {
      if (!(v >= c.ps_xmin && v <= c.ps_xmax)) continue;
      ps_point(v, c.ps_ymin, 0);
      ps_point(v, c.ps_ymax, 1);
    }
    ps_stroke();
  }
  return ps_cmdend(0);
}

int plabel(int mode) {
  if (deco_start(mode == 0 ? 6 : 7, RHS_TEXT, 1) != 0) return fail_reset();
  const PsCoordSystem& c = ps_cs;
  const char* text = par.par_text.size() ? par.par_text.data() : "";
  double fs = par.fs_set ? par.fs : (mode == 0 ? 3.0 : 2.4);
  double F = 1.5 * fs * ps_mm;
  double W = c.ps_plotw, H = c.ps_ploth;
  ps_begin();
  ps_objline(cmdbuf);
  if (mode == 0) {
    double d = (par.sc + 3.0) * ps_mm;
    ps_text(W / 2, H + d, text, F, 1, 0, 1);
    ps_bbpoint(1, W / 2, H + d + F);
  } else if (mode == 1) {
    // The distance grows with the font size to make room for larger letters: with sc 0 and the
    // default fs of 2.4 it is 4.8 + 3.84 = 8.64 times ps_mm.
    double d = (par.sc + 4.8 + 1.6 * fs) * ps_mm;
    ps_text(W / 2, -d, text, F, 1, 0, 1);
    ps_bbpoint(1, W / 2, -d - 0.5 * fs * ps_mm);
  } else {
    double d = (par.sc + 7.0) * ps_mm;
    ps_text(-d, H / 2, text, F, 1, 90, 1);
    ps_bbpoint(1, -d - F, H / 2);
  }
  return ps_cmdend(0);
}

int pltext() {
  if (deco_start(6, RHS_TEXT, 1) != 0) return fail_reset();
  if (!par.ab_set) {
    err_report(ERR_SYNTAX, 1);
    return fail_reset();
  }
  const char* text = par.par_text.size() ? par.par_text.data() : "";
  int r = par.r, a = 0;
  // sc sets the alignment of unrotated text; with a rotation, or when trunc_i32 rejects sc, a is
  // 0.
  if (r == 0 && !trunc_i32(par.sc, &a)) a = 0;
  double fsp = par.fs * ps_mm;
  double px = ps_xpage(par.ab), py = ps_ypage(par.ab2);
  ps_begin();
  ps_objline(cmdbuf);
  if (par.s != 0) {
    // Text beside a symbol ignores sc and the rotation; the symbol goes 1.5 fsp to the left of the
    // given position.
    a = 0;
    r = 0;
    ps_ssiz(0.5 * fsp);
    ps_symbol(par.s, px - 1.5 * fsp, py + 0.5 * fsp, 0.5 * fsp);
  }
  ps_text(par.ab, par.ab2, text, 1.5 * fsp, a, r, 0);
  ps_bbpoint(1, px, py);
  ps_bbpoint(1, px, py + 1.3 * fsp);
  ps_bbpoint(1, px, py - 0.5 * fsp);
  if (r > 0) ps_bbpoint(1, px - 1.3 * fsp, py);
  if (r < 0) ps_bbpoint(1, px + 1.3 * fsp, py);
  return ps_cmdend(0);
}

namespace {

// The outline of the plot area as plframe writes it.
void frame_path(double W, double H) {
  // What ps_out writes as text is repeated through ps_tmove and ps_tline with the same
  // coordinates, so a changed corner has to be changed in both.
  ps_out("0 0 m\n");
  ps_tmove(0, 0);
  ps_out("%5.2lf 0 l\n", W);
  ps_tline(W, 0);
  ps_out("%5.2lf %5.2lf l\n", W, H);
  ps_tline(W, H);
  ps_out("0 %5.2lf l\n", H);
  ps_tline(0, H);
  ps_out("0 0 l\n");
  ps_tline(0, 0);
}

}  // namespace

int plframe() {
  if (deco_start(7, RHS_NONE, 0) != 0) return fail_reset();
  const PsCoordSystem& c = ps_cs;
  double W = c.ps_plotw, H = c.ps_ploth;
  ps_begin();
  ps_objline(cmdbuf);
  ps_gsave();
  ps_dash(par.lt);
  ps_linewidth(par.lw);
  if (gray_given()) {
    ps_out("gsave %4.2lf setgray\n", par.gs);
    // The gsave was written as plain text, so ps_push has to follow to pair with the ps_grestore
    // below.
    ps_push();
    frame_path(W, H);
    ps_fill();
    ps_grestore();
  }
  if (par.lw > 0) {
    // The fill used up its own path, so the outline builds it again; with lw 0 or less there is no
    // outline.
    frame_path(W, H);
    ps_closepath();
    ps_stroke();
  }
  ps_grestore();
  return ps_cmdend(0);
}

int plrec() {
  if (deco_start(5, RHS_LIST, 1) != 0) return fail_reset();
  if (par.rhs_list_n != 4) {
    err_report(ERR_SYNTAX, 1);
    return fail_reset();
  }
  double x = par.rhs_list[0], y = par.rhs_list[1], w = par.rhs_list[2], h = par.rhs_list[3];
  double px = ps_xpage(x), py = ps_ypage(y);
  double qx = ps_xpage(x + w), qy = ps_ypage(y + h);
  ps_begin();
  if (!ps_onpage(px, py) || !ps_onpage(qx, qy)) {
    ps_skip();
    return ps_cmdend(0);
  }
  // The corners widen the bounding box before the size test, so a rectangle without width or
  // height still counts for the box though nothing is drawn.
  ps_bbpoint(1, px, py);
  ps_bbpoint(1, qx, qy);
  if (std::fabs(w) < mach_eps || std::fabs(h) < mach_eps) return ps_cmdend(0);
  ps_objline(cmdbuf);
  ps_gsave();
  ps_dash(par.lt);
  ps_linewidth(par.lw);
  // Moving the origin to the corner (x, y) first makes the rotation turn about that corner and
  // lets the path start at 0 0.
  ps_translate(px, py);
  int r = par.r;
  if (r != 0 && r > -360 && r < 360) {
    ps_out("%d rotate\n", r);
    ps_rotate(r);
  }
  double dx = qx - px, dy = qy - py;
  auto path = [dx, dy]() {
    ps_pmoveto(0, 0);
    ps_plineto(dx, 0);
    ps_plineto(dx, dy);
    ps_plineto(0, dy);
    ps_plineto(0, 0);
  };
  if (gray_given()) {
    ps_out("gsave\n%4.2lf setgray\n", par.gs);
    ps_push();
    path();
    ps_fill();
    ps_grestore();
  }
  if (par.lw > 0) {
    path();
    ps_closepath();
    ps_stroke();
  }
  ps_grestore();
  return ps_cmdend(0);
}
