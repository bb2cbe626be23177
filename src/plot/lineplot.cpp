// Point and line plots: plotp (pairs on the command), plot (two variables
// over the selected cases) and plotm (one polyline per case).  All three
// draw a gray area down to the lower edge, the polyline with optional steps,
// needles and an arrow head, and plot symbols, in that order.
#include "plot/lineplot.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "plot/ps.h"
#include <cmath>

namespace {

inline bool finite2(double x, double y) { return ps_onpage(x, y); }

// The arrow head at the end of the current path, pointing from the page
// point (px0, py0) to (px1, py1).
void arrow_head(double px0, double py0, double px1, double py1, double a1, double a2) {
  double dx = px1 - px0, dy = py1 - py0;
  // "0.00 0.00 atan" is an error in PostScript: no head on a segment of no
  // length on the page.
  if (std::fabs(dx) < 0.005 && std::fabs(dy) < 0.005) return;
  ps_out("gsave\ncurrentpoint\nstroke m\n");
  ps_push();
  ps_markstroke();
  ps_out("%5.2lf %5.2lf\natan\nrotate\n", dy, dx);
  ps_out("%5.2lf %5.2lf scale\n", a1, a2);
  ps_out("-7 2 rl\n1 -2 rl\n-1 -2 rl\nclosepath\nfill\ngrestore\n");
  ps_markround(px1, py1, 7.3 * dmax(a1, a2));
  ps_pop();
}

}  // namespace

void lp_draw(const double* ux, const double* uy, int n, int always_stroke) {
  const bool gray = par.gs_set && par.gs >= 0 && par.gs <= 1;
  const int dir = par.dir;
  long bad = 0;
  for (int i = 0; i < n; i++) {
    if (!finite2(ps_xpage(ux[i]), ps_ypage(uy[i]))) {
      bad++;
      continue;
    }
    ps_widen(ux[i], uy[i]);
  }
  ps_skipn(bad);
  // The step part before the point (px, py) after the point (qx, qy).
  auto step = [dir](double qx, double qy, double px, double py) {
    if (dir == 1) ps_plineto(px, qy);
    else if (dir == 2) ps_plineto(qx, py);
  };
  if (gray) {
    ps_linewidth(0);
    bool first = true;
    double qx = 0, qy = 0;
    for (int i = 0; i < n; i++) {
      double px = ps_xpage(ux[i]), py = ps_ypage(uy[i]);
      if (!finite2(px, py)) continue;
      if (first) {
        ps_pmoveto(px, 0);
        first = false;
      } else {
        step(qx, qy, px, py);
      }
      ps_plineto(px, py);
      qx = px;
      qy = py;
    }
    if (!first) {
      ps_plineto(qx, 0);
      ps_gsave();
      ps_grayfill(par.gs);
      ps_grestore();
      ps_newpath();
    }
  }
  if (par.lw > 0) ps_linewidth(par.lw);
  if (par.lw > 0 && par.lt > 0) {
    ps_dash(par.lt);
    int drawn = 0;
    bool brk = true;
    double qx = 0, qy = 0, rx = 0, ry = 0;
    for (int i = 0; i < n; i++) {
      double px = ps_xpage(ux[i]), py = ps_ypage(uy[i]);
      if (!finite2(px, py)) {
        brk = true;
        continue;
      }
      if (brk) {
        ps_pmoveto(px, py);
        brk = false;
      } else {
        step(qx, qy, px, py);
        ps_plineto(px, py);
      }
      if (par.r != 0) {
        ps_out("0 %5.2lf rl 0 %5.2lf rl\n", -py, py);
        ps_tline(px, 0);
        ps_tline(px, py);
      }
      rx = qx;
      ry = qy;
      qx = px;
      qy = py;
      drawn++;
    }
    if (drawn >= 2 && par.a_set && par.a > 0 && par.a2 > 0) arrow_head(rx, ry, qx, qy, par.a, par.a2);
    if (drawn > 0 || always_stroke) ps_stroke();
  }
  if (par.s >= 1 && par.s <= 17 && par.fs > 0) {
    double size = 0.5 * par.fs * ps_mm;
    ps_ssiz(size);
    for (int i = 0; i < n; i++) {
      double px = ps_xpage(ux[i]), py = ps_ypage(uy[i]);
      if (finite2(px, py)) ps_symbol(par.s, px, py, size);
    }
  }
}

int plotp(int mode) {
  const int keylen = mode == 0 ? 5 : 4;
  if (ps_cmdstart(1) != 0) return ps_cmdend(-1);
  if (mode == 1 && !dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  if (par_parse(cmdbuf + keylen, mode == 0 ? RHS_LIST : RHS_VLIST, 1) != 0) return ps_cmdend(-1);
  int n = 0;
  if (mode == 0) {
    if (par.rhs_list_n < 4 || par.rhs_list_n % 2 != 0) {
      err_report(ERR_EVEN_POINTS, 1);
      return ps_cmdend(-1);
    }
    n = par.rhs_list_n / 2;
    if (wk_d1_alloc(n) != 0 || wk_d2_alloc(n) != 0) return ps_cmdend(-1);
    for (int i = 0; i < n; i++) {
      wk_d1[i] = par.rhs_list[2 * i];
      wk_d2[i] = par.rhs_list[2 * i + 1];
    }
  } else {
    if (par.v_n != 2) {
      err_report(ERR_SYNTAX, 1);
      return ps_cmdend(-1);
    }
    if (dm_noc < 2) {
      msg_print("Error: need at least two cases.\n");
      return ps_cmdend(-1);
    }
    if (wk_d1_alloc(dm_noc) != 0 || wk_d2_alloc(dm_noc) != 0) return ps_cmdend(-1);
    for (int i = 0; i < dm_noc; i++) {
      if (!sel_case(i)) continue;
      wk_d1[n] = dm_getval(par.v[0], i);
      wk_d2[n] = dm_getval(par.v[1], i);
      n++;
    }
  }
  ps_objstart();
  lp_draw(wk_d1.data(), wk_d2.data(), n, 0);
  ps_grestore();
  return ps_cmdend(0);
}

int plotm() {
  if (ps_cmdstart(1) != 0) return ps_cmdend(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  if (par_parse(cmdbuf + 5, RHS_VLIST, 1) != 0) return ps_cmdend(-1);
  if (par.v_n < 2 || par.v_n % 2 != 0) {
    err_report(ERR_SYNTAX, 1);
    return ps_cmdend(-1);
  }
  const int k = par.v_n / 2;
  if (wk_d1_alloc(k) != 0 || wk_d2_alloc(k) != 0) return ps_cmdend(-1);
  ps_begin();
  for (int cs = 0; cs < dm_noc; cs++) {
    for (int j = 0; j < k; j++) {
      wk_d1[j] = dm_getval(par.v[2 * j], cs);
      wk_d2[j] = dm_getval(par.v[2 * j + 1], cs);
    }
    ps_out_state.ps_nobj++;
    ps_out("\n%%#%d: %s [case %d]\n", ps_out_state.ps_nobj, cmdbuf, cs + 1);
    ps_gsave();
    if (par.nc != 1) ps_clip();
    lp_draw(wk_d1.data(), wk_d2.data(), k, 1);
    ps_grestore();
  }
  return ps_cmdend(0);
}
