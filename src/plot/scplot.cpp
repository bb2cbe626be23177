// Scatterplots of two variables over the selected cases (scplot): plot
// symbols, a sunflower plot, a LOWESS curve or a midmeans curve with its
// band, as one plot object.
#include "plot/scplot.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "core/sort.h"
#include "data/datamatrix.h"
#include "plot/ps.h"
#include "stats/lowess.h"
#include "stats/smooth.h"
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Passes rc through ps_cmdend, so the failure exits that use it end the command with the same call
// as a successful plot.
int sc_fail(int rc) { return ps_cmdend(rc); }

// The cell of a value along one axis: clamped to 0 ... n-1 before the
// conversion, so a value far outside never overflows.
int cell(double v, double lo, double w, int n) {
  double c = std::floor((v - lo) / w);
  // Written as a negated test so that a NaN also lands in cell 0; converting it to int would be
  // undefined.
  if (!(c >= 0)) return 0;
  // The upper end of the axis belongs to the last cell: with lo = 0, w = 2.5 and n = 4, v = 10
  // gives floor 4, which becomes 3.
  if (c > n - 1) return n - 1;
  return static_cast<int>(c);
}

// Joins the points in array order, so callers pass them sorted by x; y needs at least as many
// elements as x.
void polyline(const std::vector<double>& x, const std::vector<double>& y) {
  for (std::size_t i = 0; i < x.size(); i++) ps_point(x[i], y[i], i == 0 ? 0 : 1);
  ps_stroke();
}

}  // namespace

int scplot() {
  if (cmd_echo(1) != 0) return sc_fail(-1);
  msg_print("Scatterplot. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  if (ps_needcoord() != 0) return sc_fail(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  if (par_parse(cmdbuf + 6, RHS_VLIST, 1) != 0) return sc_fail(-1);
  if (dm_noc < 2) {
    msg_print("Error: need at least two cases.\n");
    return sc_fail(-1);
  }
  if (par.v_n != 2) {
    err_report(ERR_SYNTAX, 1);
    return sc_fail(-1);
  }
  const int opt = par.opt >= 1 && par.opt <= 4 ? par.opt : 1;
  if (!par.fmtset) pf_default(10, 4);
  std::vector<double> xs(static_cast<std::size_t>(dm_noc) + 1), ys(static_cast<std::size_t>(dm_noc) + 1);
  int got = sel_get2(xs.data(), ys.data(), par.v[0], par.v[1], 1);
  // Pairs that are not numbers are left out.
  int n = 0;
  // Compacts in place: n never exceeds i, so no pair is overwritten before it is read, and x and y
  // stay matched.
  for (int i = 0; i < got; i++)
    if (std::isfinite(xs[i]) && std::isfinite(ys[i])) {
      xs[n] = xs[i];
      ys[n] = ys[i];
      n++;
    }
  ps_skipn(got - n);
  if (n < 2) {
    err_report(ERR_TWO_POINTS, 1);
    return sc_fail(-1);
  }
  // polyline draws x.size() points, so the unused tail has to go.
  xs.resize(static_cast<std::size_t>(n));
  ys.resize(static_cast<std::size_t>(n));
  // The curve forms and the sunflower plot work on pairs ordered by x; form 1 keeps the order of
  // the cases.
  if (opt >= 2 && sort_d1(n, xs.data(), ys.data()) != 0) return sc_fail(-1);
  // Form-specific computations, all before anything is written.
  std::vector<double> fit, rw, res, xm, ym, lo2, hi2;
  int recs = 0;
  std::FILE* df = par.df_fp;
  const char* fmt = par.fmtstr.c_str();
  if (opt == 3) {
    // Values outside the open interval 0 to 1 fall back to 0.5, so sig = 1 does too. A negative ns
    // becomes 2 and a negative d becomes 0, while too large an ns is refused.
    const double sig = par.sig > 0 && par.sig < 1 ? par.sig : 0.5;
    const int ns = par.ns < 0 ? 2 : par.ns;
    const double d = par.d < 0 ? 0 : par.d;
    if (ns > LOWESS_MAXSTEPS) {
      msg_print("Error: ns= takes at most %d robustness steps.\n", LOWESS_MAXSTEPS);
      return sc_fail(-1);
    }
    msg_print("Lowess: sig=%lg ns=%d d=%lg\n", sig, ns, d);
    fit.assign(static_cast<std::size_t>(n), 0);
    rw.assign(static_cast<std::size_t>(n), 0);
    res.assign(static_cast<std::size_t>(n), 0);
    if (lowess(xs.data(), ys.data(), n, sig, ns, d, fit.data(), rw.data(), res.data()) != 0) {
      err_report(ERR_NOMEM, 1);
      return sc_fail(-1);
    }
    if (df)
      for (int i = 0; i < n; i++) {
        // The number is the position after sorting by x, not the case number in the data matrix.
        std::fprintf(df, "%6d ", i + 1);
        std::fprintf(df, fmt, xs[i]);
        std::fprintf(df, fmt, ys[i]);
        std::fprintf(df, fmt, fit[i]);
        std::fputc('\n', df);
        recs++;
      }
  } else if (opt == 4) {
    // Since r is at least 2 and must stay below n, this form needs three or more valid pairs.
    const int r = par.r < 2 ? 2 : par.r;
    msg_print("Midmeans: r = %d\n", r);
    if (r >= n) {
      msg_print("Error: r must be less than number of cases.\n");
      return sc_fail(-1);
    }
    xm.assign(static_cast<std::size_t>(n), 0);
    ym.assign(static_cast<std::size_t>(n), 0);
    std::vector<float> lo(static_cast<std::size_t>(n)), hi(static_cast<std::size_t>(n));
    if (npreg_midband(n, xs.data(), ys.data(), r, xm.data(), ym.data(), lo.data(), hi.data()) != 0) {
      err_report(ERR_NOMEM, 1);
      return sc_fail(-1);
    }
    // The band arrives in single precision and is widened because sm_nnmean and polyline take
    // doubles.
    lo2.assign(lo.begin(), lo.end());
    hi2.assign(hi.begin(), hi.end());
    if (df)
      for (int i = 0; i < n; i++) {
        std::fprintf(df, "%6d ", i + 1);
        for (double v : {xs[i], ys[i], xm[i], ym[i], lo2[i], hi2[i]}) std::fprintf(df, fmt, v);
        std::fputc('\n', df);
        recs++;
      }
    // Smooths the curve and both band limits, but not xm. The records are already written, so the
    // file holds the unsmoothed values. An ns outside 1 to n - 1 means no smoothing.
    if (par.ns >= 1 && par.ns <= n - 1)
      for (std::vector<double>* s : {&ym, &lo2, &hi2}) {
        std::vector<double> t(static_cast<std::size_t>(n));
        sm_nnmean(n, s->data(), t.data(), par.ns);
        *s = t;
      }
  }
  // Checked before ps_begin, so a write error seen here ends the command with nothing drawn.
  if (df && std::ferror(df)) {
    msg_print("Error: can't write to: %s\n", par.df_name);
    return sc_fail(-1);
  }
  ps_begin();
  ps_objline(cmdbuf);
  // Encloses the clipping, line width and dash settings, which the last ps_grestore undoes for
  // later objects.
  ps_gsave();
  if (par.nc != 1) ps_clip();
  ps_linewidth(par.lw);
  ps_dash(par.lt);
  // A symbol number outside 1 to 17 or a size of zero or less leaves the points out, so forms 3
  // and 4 can show their curves alone.
  if (opt != 2 && par.s >= 1 && par.s <= 17 && par.fs > 0) {
    ps_gsave();
    const double size = ps_mm * par.fs * 0.5;
    ps_ssiz(size);
    for (int i = 0; i < n; i++) ps_symbol(par.s, ps_xpage(xs[i]), ps_ypage(ys[i]), size);
    ps_grestore();
  }
  if (opt == 3) {
    polyline(xs, fit);
  } else if (opt == 4) {
    polyline(xm, ym);
    polyline(xm, lo2);
    polyline(xm, hi2);
  } else if (opt == 2) {
    const PsCoordSystem& c = ps_cs;
    const int nx = par.nn_set && par.nn >= 1 ? par.nn : 1, ny = par.nn_set && par.nn2 >= 1 ? par.nn2 : 1;
    const double dx = c.ps_xrange / nx, dy = c.ps_yrange / ny;
    msg_print("Sunflower plot: nx=%d [%lg] ny=%d [%lg]\n", nx, dx, ny, dy);
    // Cells are stored row by row, y choosing the row: with nx = 4, row 2 and column 1 give index
    // 9. The drawing loop must use the same layout.
    std::vector<int> count(static_cast<std::size_t>(nx) * ny, 0);
    for (int i = 0; i < n; i++)
      count[static_cast<std::size_t>(cell(ys[i], c.ps_ymin, dy, ny)) * nx +
            cell(xs[i], c.ps_xmin, dx, nx)]++;
    const double size = ps_mm * par.fs / 5;
    ps_ssiz(size);
    const double L = ps_mm * par.fss * 0.5;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < ny; i++)
      for (int j = 0; j < nx; j++) {
        const int m = count[static_cast<std::size_t>(i) * nx + j];
        if (m == 0) continue;
        ps_gsave();
        // The centre of the cell, half a width in from its edge; the symbol and petals below are
        // placed relative to it.
        ps_point(c.ps_xmin + (j + 0.5) * dx, c.ps_ymin + (i + 0.5) * dy, 2);
        if (m == 1) {
          ps_symbol(5, 0, 0, size);
        } else {
          for (int k = 0; k < m; k++) {
            // Petals are spread evenly from straight up: m = 4 gives 90, 180, 270 and 360 degrees.
            const double a = pi / 2 + k * 2 * pi / m;
            // The petal runs from its tip to the centre. The ps_tmove and ps_tline calls repeat
            // the same segment, so both must change together.
            ps_out("%6.2lf %6.2lf m\n0 0 l\nstroke\n", L * std::cos(a), L * std::sin(a));
            ps_tmove(L * std::cos(a), L * std::sin(a));
            ps_tline(0, 0);
            ps_markstroke();
          }
        }
        ps_grestore();
      }
  }
  ps_grestore();
  if (df && recs > 0) msg_print("%d records written to: %s\n", recs, par.df_name);
  return ps_cmdend(0);
}
