// Least-squares regression with censored data (lsreg1).
#include "ehist/lsreg1.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "ehist/gdf.h"
#include "numeric/minimize.h"
#include "numeric/svd.h"

namespace {

// The regressors of case i (1 for the intercept first) into x[0..p-1].
void lsreg1_row(int i, bool icpt, double* x) {
  // With an intercept and two variables x gets 1, v[0], v[1]. X'X, X'y, the coefficients and the
  // written columns all rely on this order, and x needs room for p values.
  int k = 0;
  if (icpt) x[k++] = 1.0;
  for (int j = 0; j < par.v_n; j++) x[k++] = dm_getval(par.v[j], i);
}

// Expected residuals beyond the observed ones of the right-censored cases
// by the Kaplan-Meier estimate of the residuals, into e (0 for exact
// cases, interval-censored cases keep theirs).
void lsreg1_km(int n, double* e, std::vector<int>& ord, std::vector<int>& ev, std::vector<double>& mass) {
  const GdfView& g = gdf_view;
  for (int i = 0; i < n; i++) {
    ord[i] = i;
    ev[i] = g.type[i] == 3 ? 0 : 1;
  }
  // At equal residuals the uncensored cases sort first. The walk from the back therefore meets a
  // tied censored case before them, and their mass stays out of its tail.
  std::stable_sort(ord.begin(), ord.end(), [e, &ev](int a, int b) {
    if (e[a] != e[b]) return e[a] < e[b];
    return ev[a] > ev[b];
  });
  gdf_kmmass(n, ord.data(), ev.data(), mass.data());
  // S and W are the mass-weighted sum and the mass of the residuals already passed, so S / W is
  // the mean residual of the tail. Tail residuals 2 and 5 with mass 0.25 each give (0.5 + 1.25) /
  // 0.5 = 3.5.
  double S = 0, W = 0;
  for (int q = n - 1; q >= 0; q--) {
    const int c = ord[q];
    const int t = g.type[c];
    // The case with the largest residual enters the tail whatever its type. If it is
    // right-censored it keeps its own residual, because nothing lies beyond it.
    if (t == 1 || q == n - 1) {
      S += mass[q] * e[c];
      W += mass[q];
      // The slot is cleared only after S has taken the residual; e serves as input and output in
      // the same pass.
      if (t == 1) e[c] = 0;
    } else if (t == 3) {
      // Without mass in the tail the case keeps its observed residual, which avoids a division by
      // zero.
      if (W > 0) e[c] = S / W;
    }
  }
}

}  // namespace

int lsreg1() {
  if (cmd_echo(1) != 0) {
    cmd_reset();
    return -1;
  }
  msg_print("Regression with censored data. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  min_defaults();
  min_settings.mxitl = 10;
  min_settings.tolp = 0.001;
  min_settings.tolf = 0.001;
  // The offset 6 skips the command name. The settings above are assigned before parsing, and the
  // limits below 1 are raised after it.
  if (par_parse(cmdbuf + 6, RHS_VLIST, 0) != 0) {
    cmd_reset();
    return -1;
  }
  // From here on the exits also release the case data through gdf_free; the earlier ones only
  // reset the command.
  auto done = [](int r) {
    gdf_free();
    cmd_reset();
    return r;
  };
  gdf_settings();
  if (min_settings.mxit < 1) min_settings.mxit = 1;
  if (min_settings.mxitl < 1) min_settings.mxitl = 1;
  msg_print("\n");
  const bool icpt = par.ni == 0;
  if (!icpt && par.v_n <= 0) {
    msg_print("Error: need intercept or independent variables.\n");
    return done(-1);
  }
  if (par.yl < 0 || par.cen < 0) {
    msg_print("Error: need both, yl and cen parameters.\n");
    return done(-1);
  }
  if (gdf_read() != 0) return done(-1);
  if (par.v_n > 0) {
    msg_print("Indep. variables: %s", vt_name[par.v[0]]);
    for (int j = 1; j < par.v_n; j++) msg_print(",%s", vt_name[par.v[j]]);
    msg_print("\n");
  } else {
    msg_print("No independent variables.\n");
  }
  msg_print("\n");
  if (gdf_units() != 0) return done(-1);
  if (par.opt == 1)
    msg_print("Option 1: marginal estimation");
  else
    msg_print("Option %d: joint estimation (method %d)", par.opt, par.opt - 1);
  msg_print(" of conditional expectations.\n");
  if (par.opt > 1 && par.grp_n < 2) {
    msg_print("Error: grp parameter required.\n");
    return done(-1);
  }
  msg_print("Max number of iterations: %d\n", min_settings.mxit);
  msg_print("Tolerance for convergence: %lg\n", min_settings.tolp);

  const GdfView& g = gdf_view;
  const int n = g.n;
  const int p = (icpt ? 1 : 0) + par.v_n;
  const std::size_t pp = static_cast<std::size_t>(p);
  // G, b and bn are 1-based for the matrix routine, hence the extra element, while x and xy are
  // 0-based. For p = 2, G[1..4] holds (0,0), (0,1), (1,0), (1,1).
  std::vector<double> G(pp * pp + 1, 0.0), x(pp), b(pp + 1), bn(pp + 1), xy(pp);
  std::vector<double> y(static_cast<std::size_t>(n)), e(static_cast<std::size_t>(n));
  std::vector<int> ord(static_cast<std::size_t>(n)), ev(static_cast<std::size_t>(n));
  std::vector<double> mass(static_cast<std::size_t>(n));
  // X'X (1-based, row by row) and its generalised inverse.
  for (int i = 0; i < n; i++) {
    lsreg1_row(i, icpt, x.data());
    for (int r = 0; r < p; r++)
      for (int c = 0; c < p; c++) G[static_cast<std::size_t>(r) * p + c + 1] += x[r] * x[c];
  }
  // G is inverted in place and only once: the regressors stay fixed over the iterations, and just
  // the response changes. A negative rank reports lack of memory.
  const int rank = la_ginv(p, p, G.data());
  if (rank < 0) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  if (rank < p) {
    msg_print("Error: X matrix is rank deficient, rank = %d\n", rank);
    return done(-1);
  }
  // b = G X'y.
  auto solve = [&](double* out) {
    std::fill(xy.begin(), xy.end(), 0.0);
    for (int i = 0; i < n; i++) {
      lsreg1_row(i, icpt, x.data());
      for (int r = 0; r < p; r++) xy[r] += x[r] * y[i];
    }
    for (int r = 0; r < p; r++) {
      double s = 0;
      for (int c = 0; c < p; c++) s += G[static_cast<std::size_t>(r) * p + c + 1] * xy[c];
      out[r + 1] = s;
    }
  };
  // Leaves the fit in y and observed minus fitted in e, both from the current b. The update of y
  // in the loop needs that fit, so nothing may overwrite y in between.
  auto residuals = [&]() {
    for (int i = 0; i < n; i++) {
      lsreg1_row(i, icpt, x.data());
      double f = 0;
      for (int r = 0; r < p; r++) f += x[r] * b[r + 1];
      y[i] = f;  // fitted value for now
      e[i] = g.y[i] - f;
    }
  };
  // The starting coefficients come from a plain regression that takes the censored responses as if
  // they were exact.
  for (int i = 0; i < n; i++) y[i] = g.y[i];
  solve(b.data());
  if (par.prot_fp) {
    std::fprintf(par.prot_fp, "Regression with censored data.\n");
    prot_vec("Initial parameters", p, b.data());
  }
  int it = 0;
  double crit = 0;
  for (it = 1;; it++) {
    residuals();
    if (par.opt == 1)
      lsreg1_km(n, e.data(), ord, ev, mass);
    else if (gdf_jointexp(par.opt, e.data()) != 0)
      return done(-1);
    // A right-censored response becomes fit plus expected residual, for example 10 + 3.5 = 13.5.
    // The other types go back to their observed value, replacing the fit stored there.
    for (int i = 0; i < n; i++) y[i] = g.type[i] == 3 ? y[i] + e[i] : g.y[i];
    solve(bn.data());
    crit = 0;
    for (int r = 1; r <= p; r++) {
      // The change relative to the coefficient's size, whatever its sign.
      const double c = std::fabs(bn[r] - b[r]) / std::max(std::fabs(bn[r]), 1.0);
      if (c > crit) crit = c;
      b[r] = bn[r];
    }
    if (par.prot_fp) {
      std::fprintf(par.prot_fp, "\nIteration: %d\n", it);
      prot_vec("Current parameters", p, b.data());
      prot_scalar("Criterion", crit);
    }
    if (silent < 2) {
      // Flushing stdout before writing to stderr keeps the two streams in order when both go to
      // one terminal.
      std::fflush(stdout);
      std::fprintf(stderr, "Iteration%3d  Crit: %20.13e\n", it, crit);
      std::fflush(stderr);
    }
    // The test stands at the end, so at least one iteration runs, and leaving before the increment
    // makes it the number of iterations done.
    if (crit < min_settings.tolp || it >= min_settings.mxit) break;
  }
  msg_print("\nFinished after %d iterations.\n", it);
  msg_print("Final maximal parameter change: %lg\n\n", crit);
  if (par.ppar_fp) {
    for (int r = 1; r <= p; r++) {
      std::fprintf(par.ppar_fp, par.tfmt_str.c_str(), b[r]);
      std::fprintf(par.ppar_fp, "\n");
    }
    if (nv_fileclose(&par.ppar_fp, par.ppar_name) != 0) return done(-1);
    par.ppar = 0;
    msg_print("Parameter estimates written to: %s\n", par.ppar_name);
  }
  if (par.pres_fp) {
    const char* f = par.fmtstr.c_str();
    std::FILE* fp = par.pres_fp;
    // The fit is formed again from the final b, since y now holds the responses used in the last
    // regression. The residual written is that of the observed response, also for censored cases.
    for (int i = 0; i < n; i++) {
      lsreg1_row(i, icpt, x.data());
      double fit = 0;
      for (int r = 0; r < p; r++) fit += x[r] * b[r + 1];
      std::fprintf(fp, "%6d ", i + 1);
      std::fprintf(fp, f, g.y[i]);
      if (par.yh >= 0) std::fprintf(fp, f, dm_getval(par.yh, i));
      std::fprintf(fp, f, dm_getval(par.cen, i));
      std::fprintf(fp, f, fit);
      std::fprintf(fp, f, g.y[i] - fit);
      for (int r = 0; r < p; r++) std::fprintf(fp, f, x[r]);
      std::fprintf(fp, "\n");
    }
    if (nv_fileclose(&par.pres_fp, par.pres_name) != 0) return done(-1);
    par.pres = 0;
    msg_print("Data and residuals written to: %s\n", par.pres_name);
    if (par.dnuq_fp) {
      std::FILE* d = par.dnuq_fp;
      const int w = par.fmtw, dp = par.fmtp;
      // The column numbers must follow the order in which the loop above writes the values: CEN is
      // column 3 without yh and column 4 with it. A column added there needs its line here.
      int col = 1;
      std::fprintf(d, "# data written by lsreg1 command.\n");
      std::fprintf(d, "nvar(\n");
      std::fprintf(d, "  dfile = %s,\n", par.pres_name);
      std::fprintf(d, "  noc = %d,\n", n);
      std::fprintf(d, "  CASE [6.0] = c%-2d,\n", col++);
      std::fprintf(d, "  YL   [%d.%d] = c%-2d,\n", w, dp, col++);
      if (par.yh >= 0) std::fprintf(d, "  YH   [%d.%d] = c%-2d,\n", w, dp, col++);
      std::fprintf(d, "  CEN  [%d.%d] = c%-2d,\n", w, dp, col++);
      std::fprintf(d, "  YPRED[%d.%d] = c%-2d,\n", w, dp, col++);
      std::fprintf(d, "  RES  [%d.%d] = c%-2d,\n", w, dp, col++);
      if (icpt) std::fprintf(d, "  INT  [%d.%d] = c%-2d,\n", w, dp, col++);
      for (int j = 0; j < par.v_n; j++) std::fprintf(d, "  %s [%d.%d] = c%-2d,\n", vt_name[par.v[j]], w, dp, col++);
      std::fprintf(d, ");\n");
      if (nv_fileclose(&par.dnuq_fp, par.dnuq_name) != 0) return done(-1);
      par.dnuq = 0;
      msg_print("NUQ description written to: %s\n", par.dnuq_name);
    }
  }
  return done(0);
}
