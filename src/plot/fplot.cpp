// Function graphs (plotf, plotf1, plotf2): a user function of one argument
// or its first or second derivative over an interval of the x axis.  Every
// point is evaluated before anything is drawn, so a failed evaluation
// leaves the file as it was.
#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "data/datamatrix.h"
#include "expr/compile.h"
#include "expr/deriv.h"
#include "expr/integ.h"
#include "expr/ufunc.h"
#include "plot/lineplot.h"
#include "plot/ps.h"
#include <cmath>

namespace {

constexpr long max_points = 1000000;

// Exit once parsing has begun; the all-zero dv_alloc call is the counterpart of the one made for
// plotf1 and plotf2, and is made after failures too.
int plotf_end(int rc) {
  dv_alloc(0, 0, 0, 0, 0);
  return ps_cmdend(rc);
}

}  // namespace

int ps_funccheck(int nargs, int have) {
  if (!uf_defined || !have) {
    err_report(ERR_SYNTAX, 1);
    return -1;
  }
  if (uf_nargs != nargs) {
    msg_print(nargs == 1 ? "Error: there must be exactly one function argument.\n"
                         : "Error: there must be exactly two function arguments.\n");
    return -1;
  }
  if (par.fn_type5 > 0) {
    err_report(ERR_TYPE5, 1);
    return -1;
  }
  if (uf_state != 0) msg_print("Sum over %d data matrix cases.\n", dm_noc);
  return 0;
}

int plotf() {
  if (ps_cmdstart(1) != 0) return ps_cmdend(-1);
  int order = 0, keylen = 5;
  if (cmdbuf[5] == '1' || cmdbuf[5] == '2') {
    order = cmdbuf[5] - '0';
    keylen = 6;
  }
  if (par_parse(cmdbuf + keylen, RHS_FUNC, 1) != 0) return plotf_end(-1);
  if (ps_funccheck(1, 1) != 0) return plotf_end(-1);
  double g[2] = {0, 0}, H[2] = {0, 0};
  if (order > 0 && dv_alloc(1, order, 1, uf_ninterm, 0) != 0) return plotf_end(-1);
  // The mark -1 is still there at the end unless an evaluation has changed it; ni_report runs just
  // when it has become 0 or more.
  ni_used = -1;
  const PsCoordSystem& c = ps_cs;
  float start, step, end;
  if (par.rx_set) {
    start = par.rx;
    step = par.rx_step;
    end = par.rx_end;
  } else {
    start = static_cast<float>(c.ps_xmin);
    end = static_cast<float>(c.ps_xmax);
    step = static_cast<float>((c.ps_xmax - c.ps_xmin) / 100);
  }
  // With a zero step the points would never pass the end; the negated test rejects a NaN as well.
  if (!(step > 0)) {
    err_report(ERR_SYNTAX, 1);
    return plotf_end(-1);
  }
  // The points start + i * step, the one that passes the end moved onto it.
  long n = 0;
  // One step beyond the end is allowed so that the last point can be moved onto it. From 0 to 1 by
  // 0.3 the loop meets 0, 0.3, 0.6, 0.9 and 1.2, which becomes 1: n is 5. By 0.25 it stops on 1
  // itself, again with 5.
  const float limit = end + step;
  for (long i = 0;; i++) {
    float t = start + static_cast<float>(i) * step;
    if (!(t <= limit)) break;
    if (++n > max_points) {
      msg_print("Error: too many points.\n");
      return plotf_end(-1);
    }
    if (t > end) t = end;
    if (std::fabs(static_cast<double>(t) - end) <= mach_eps) break;
  }
  if (wk_d1_alloc(n) != 0 || wk_d2_alloc(n) != 0) return plotf_end(-1);
  for (long i = 0; i < n; i++) {
    // The same float expression as in the counting loop, so that the n points are the ones counted
    // there.
    float t = start + static_cast<float>(i) * step;
    if (t > end) t = end;
    double x = t, f = 0;
    int rc = uf_eval(&f, 1, &x, order, 1, g, H, H);
    if (rc != 0) {
      msg_print("Can't evaluate function or derivatives.\n");
      ex_eerror(rc);
      return plotf_end(-1);
    }
    wk_d1[i] = x;
    // The derivatives by the first argument stand at index 1, not 0.
    wk_d2[i] = order == 0 ? f : (order == 1 ? g[1] : H[1]);
  }
  ps_begin();
  ps_objline(cmdbuf);
  ps_gsave();
  ps_dash(par.lt);
  ps_linewidth(par.lw);
  if (par.nc != 1) ps_clip();
  long bad = 0;
  bool first = true;
  for (long i = 0; i < n; i++) {
    double x = wk_d1[i], y = wk_d2[i];
    // A point off the page is left out and the line joins its neighbours directly; first stays
    // true until a point has been drawn.
    if (!ps_onpage(ps_xpage(x), ps_ypage(y))) {
      bad++;
      continue;
    }
    if (first) ps_point(x, y, 0);
    ps_point(x, y, 1);
    first = false;
    ps_widen(x, y);
  }
  ps_skipn(bad);
  if (par.gs_set && par.gs >= 0 && par.gs <= 1 && !first) {
    // The lines down to ps_ymin belong to the saved state, so the stroke after ps_grestore draws
    // the curve alone.
    ps_gsave();
    ps_point(end, c.ps_ymin, 1);
    ps_point(start, c.ps_ymin, 1);
    ps_point(start, wk_d2[0], 1);
    ps_linewidth(0);
    ps_grayfill(par.gs);
    ps_grestore();
  }
  ps_stroke();
  ps_grestore();
  if (ni_used >= 0) ni_report();
  return plotf_end(0);
}
