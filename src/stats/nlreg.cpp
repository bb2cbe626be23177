// The nlreg command: nonlinear regression by ordinary least squares or
// orthogonal distance regression through the solver odr_drive, with the
// censored-case cycles, the parameter table and the result files, and the
// model callbacks odr_fcn and odr_jac.
#include "stats/nlreg.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "expr/compile.h"
#include "expr/deriv.h"
#include "expr/distfn.h"
#include "expr/optab.h"
#include "expr/ufunc.h"
#include "numeric/minimize.h"
#include "numeric/odr.h"
#include "stats/fml.h"

namespace {

// The model of the running command.
struct NlregModel {
  bool user = false;      // user-defined function, else the linear predictor
  bool intercept = true;  // linear predictor with intercept
  int m = 0;              // explanatory variables
  // Points at the second entry of par.v, because par.v[0] is the response; xvar[0] to xvar[m - 1]
  // are valid as long as par.v keeps its storage.
  const std::int16_t* xvar = nullptr;  // their slots
  // Variables the function reads besides the explanatory ones: their case
  // values go into the record override with the moved inputs.
  BookedVec<int> other;
  int nother = 0;
};
// The solver's callbacks have no context argument, so the model reaches them through this object.
// run fills it before odr_drive is called, and nlreg releases the variable list afterwards.
NlregModel nm;

// Returns -1 in each case, so that a callback can report and leave in one statement. i is the case
// number counted from 1, although uf_evalcase is given i - 1.
int eval_error(int rc, int i, const char* what) {
  msg_print("Error (%d): can't evaluate %s for case %d.\n", rc, what, i);
  ex_eerror(rc);
  return -1;
}

// The data-matrix variables a compiled expression reads.
void collect_vars(const UfExpr& e, std::vector<int>& out) {
  for (int i = 0; i < e.n; i++) {
    // The sign of a code is dropped before the range test: tc_var + 7 and -(tc_var + 7) both stand
    // for slot 7.
    int a = e.code[i] < 0 ? -e.code[i] : e.code[i];
    if (a >= tc_var && a < tc_column) {
      int v = a - tc_var;
      bool known = false;
      // Explanatory variables must stay out of the list. odr_fcn stores the listed variables after
      // the moved inputs, so a duplicate would overwrite a moved input with its data-matrix value.
      for (int k = 0; k < nm.m && !known; k++) known = nm.xvar[k] == v;
      for (int w : out) known = known || w == v;
      if (!known) out.push_back(v);
    }
  }
}

}  // namespace

// Computes f[1..n] from the linear predictor or the user function. The first case that cannot be
// evaluated ends the call with -1, and the later elements of f are then left unset.
int odr_fcn(int n, int np, int m, const double* beta, const double* xd, double* f) {
  if (!uf_defined) {
    for (int i = 1; i <= n; i++) {
      // The shifted pointer makes x[1..m] the inputs of case i. With m = 3, case 2 starts at xd +
      // 3, so x[1] is xd[4].
      const double* x = xd + static_cast<std::int64_t>(i - 1) * m;
      double s = nm.intercept ? beta[1] : 0.0;
      // Lines the slopes up with the inputs: b[1] is beta[2] when beta[1] is the intercept, and
      // beta[1] otherwise.
      const double* b = nm.intercept ? beta + 1 : beta;
      for (int k = 1; k <= m; k++) s += b[k] * x[k];
      f[i] = s;
    }
    return 0;
  }
  for (int k = 0; k < np && k < uf_nargs; k++) uf_x[k] = beta[k + 1];
  const bool moved = odr_mode == 1;
  for (int i = 1; i <= n; i++) {
    // In orthogonal-distance mode the inputs are the solver's current xd, not the recorded values,
    // so they are placed in vt_curval before the evaluation. In least-squares mode the case number
    // is enough.
    if (moved) {
      const double* x = xd + static_cast<std::int64_t>(i - 1) * m;
      for (int k = 0; k < m; k++) vt_curval[nm.xvar[k]] = x[k + 1];
      // These variables are not moved by the solver, but their entries must be refreshed for each
      // case, or the function would combine the inputs of case i with values left from another
      // case.
      for (int k = 0; k < nm.nother; k++) vt_curval[nm.other[k]] = dm_getval(nm.other[k], i - 1);
    }
    int rc = uf_evalcase(i - 1, &f[i], 0, moved ? 1 : 0);
    if (rc != 0) return eval_error(rc, i, "function");
  }
  return 0;
}

// Fills fjb as n rows of np derivatives by the parameters and, for the linear predictor in
// orthogonal-distance mode, fjd as n rows of m derivatives by the inputs.
int odr_jac(int n, int np, int m, const double* beta, const double* xd, double* fjb,
            double* fjd) {
  if (!uf_defined) {
    for (int i = 1; i <= n; i++) {
      const double* x = xd + static_cast<std::int64_t>(i - 1) * m;
      double* row = fjb + static_cast<std::int64_t>(i - 1) * np;
      // j runs on across both statements, so the inputs follow the intercept column when there is
      // one. With m = 2 the row is 1, x[1], x[2], in the order of beta.
      int j = 1;
      if (nm.intercept) row[j++] = 1.0;
      for (int k = 1; k <= m; k++) row[j++] = x[k];
      if (odr_mode == 1) {
        const double* b = nm.intercept ? beta + 1 : beta;
        // The derivative of a linear predictor by its input k is the slope b[k], the same for each
        // case.
        for (int k = 1; k <= m; k++) fjd[static_cast<std::int64_t>(i - 1) * m + k] = b[k];
      }
    }
    return 0;
  }
  // Analytical derivatives of a user function exist by the parameters only.
  if (odr_mode == 1) {
    msg_print("Error in odr_jac!\n");
    return -1;
  }
  for (int k = 0; k < np && k < uf_nargs; k++) uf_x[k] = beta[k + 1];
  for (int i = 1; i <= n; i++) {
    // Only receives the function value, which is not used here; the derivatives are taken from
    // dv_grad, for which run has called dv_alloc with p parameters.
    double v = 0.0;
    int rc = uf_evalcase(i - 1, &v, 1, 0);
    if (rc != 0) return eval_error(rc, i, "derivatives");
    double* row = fjb + static_cast<std::int64_t>(i - 1) * np;
    // A result flagged as constant has zero derivatives, and dv_grad is not read for it. dv_grad
    // counts parameters from 0, the row from 1.
    for (int j = 1; j <= np; j++) row[j] = dv_resconst ? 0.0 : dv_grad[0][j - 1];
  }
  return 0;
}

namespace {

// The parameter table of a user function.
void user_table(int p, const double* b, const double* sd, int df) {
  const int L = uf_namew > 9 ? uf_namew : 9;
  const int w = par.tfmt_w;
  const char* f = par.tfmt_str.c_str();
  msg_print("\n");
  fml_tablehead();
  for (int k = 1; k <= p; k++) {
    // uf_argsort leads from the parameter's position, counted from 0 here, to its entry in
    // uf_argname; the names must follow the same order as b.
    const char* name = uf_argname[uf_argsort[k - 1]];
    msg_print("%3d  %s  ", k, name);
    prt_blanks(L - static_cast<int>(std::strlen(name)));
    msg_print(f, b[k]);
    if (!sd || df < 1) {
      // w - 3 blanks and three dashes fill one number column of width w, for example 7 + 3 = 10.
      prt_blanks(w - 3);
      msg_print("--- ");
      prt_blanks(w - 3);
      msg_print("---     ---");
    } else {
      const double s = sd[k];
      msg_print(f, s);
      if (s > 0) {
        const double t = b[k] / s;
        msg_print(f, t);
        // Two-sided probability of a t value smaller in size than the one found, so values near 1
        // mark clear effects. With t = 2 and df = 10, cdtf gives about 0.9633 and the column shows
        // about 0.9266.
        msg_print("%7.4lf", 2.0 * cdtf(std::fabs(t), df) - 1.0);
      } else {
        prt_blanks(w - 3);
        msg_print("---     ---");
      }
    }
    msg_print("\n");
  }
  msg_print("\n");
}

// Estimates (and standard errors) of a user function into the ppar= file.
int user_ppar(int p, const double* b, const double* sd, int df) {
  if (!par.ppar || !par.ppar_fp) return 0;
  const char* f = par.tfmt_str.c_str();
  for (int k = 1; k <= p; k++) {
    std::fprintf(par.ppar_fp, f, b[k]);
    if (sd && df >= 1 && sd[k] > 0) std::fprintf(par.ppar_fp, f, sd[k]);
    std::fputc('\n', par.ppar_fp);
  }
  // The stream is checked before ppar_done is set and the message printed, so a failed write is
  // not announced as a written file.
  if (par_filecheck(par.ppar_fp) != 0) return -1;
  par.ppar_done = 1;
  msg_print("Parameter estimates written to: %s\n", par.ppar_name);
  return 0;
}

int write_cov(int np, const double* cov) {
  if (!par.pcov || !par.pcov_fp || !cov) return 0;
  const char* f = par.mfmt_str.c_str();
  for (int r = 1; r <= np; r++) {
    for (int c = 1; c <= np; c++) {
      // Only the upper triangle of cov is read and the lower one is mirrored from it: element (3,
      // 1) comes from row 1, column 3.
      const int a = r <= c ? r : c, b = r <= c ? c : r;
      std::fprintf(par.pcov_fp, f, cov[static_cast<std::int64_t>(a - 1) * np + b]);
    }
    std::fputc('\n', par.pcov_fp);
  }
  if (nv_fileclose(&par.pcov_fp, par.pcov_name) != 0) return -1;
  par.pcov = 0;
  par.pcov_done = 1;
  msg_written(2, par.pcov_name, 1);
  return 0;
}

// The data file of pres= and its description.
int write_pres(int n, int m, const double* work, int wvar, bool odr) {
  if (!par.pres || !par.pres_fp) return 0;
  std::FILE* fp = par.pres_fp;
  const char* f = par.mfmt_str.c_str();
  const int y = par.v[0];
  // An offset of 0 means that the solver left no such result, and -9.999 is written in its place.
  // k counts from 1, so offset 5 and k = 3 read work[8].
  auto val = [&](int off, std::int64_t k) { return off > 0 ? work[off + k] : -9.999; };
  for (int i = 1; i <= n; i++) {
    std::fprintf(fp, "%6d ", i);
    // Taken from the data matrix and not from run's Y, in which censored responses have been
    // replaced by fitted values.
    std::fprintf(fp, f, dm_getval(y, i - 1));
    std::fprintf(fp, f, val(odr_yhat, i));
    std::fprintf(fp, f, val(odr_eps, i));
    for (int k = 1; k <= m; k++) {
      std::fprintf(fp, f, dm_getval(par.v[k], i - 1));
      if (odr) std::fprintf(fp, f, val(odr_delta, static_cast<std::int64_t>(i - 1) * m + k));
    }
    if (wvar >= 0) std::fprintf(fp, f, dm_getval(wvar, i - 1));
    std::fputc('\n', fp);
  }
  if (nv_fileclose(&par.pres_fp, par.pres_name) != 0) return -1;
  par.pres = 0;
  msg_written(3, par.pres_name, 1);
  if (!par.dnuq || !par.dnuq_fp) return 0;
  std::FILE* df = par.dnuq_fp;
  int L = 0;
  for (int k = 0; k <= m; k++) L = imax(L, static_cast<int>(std::strlen(vt_name[par.v[k]])));
  if (wvar >= 0) L = imax(L, static_cast<int>(std::strlen(vt_name[wvar])));
  const int W = imax(4, L + 1);  // room for the "E" of the estimated columns
  const int fw = par.fmtw, fp2 = par.fmtp;
  // Column numbers are handed out as the lines are written, so the calls below must keep the order
  // of the data loop above. With one input, orthogonal mode and weights: Case c1, response c2 and
  // c3, EPS c4, input c5 and c6, weight c7.
  int col = 1;
  std::fprintf(df, "# data written by nlreg command.\nnvar(\n  dfile = %s,\n  noc = %d,\n",
               par.pres_name, n);
  std::fprintf(df, "  %-*s[6.0] = c%-2d,\n", W, "Case", col++);
  auto line = [&](const char* pre, const char* name, const char* tail) {
    std::string s = std::string(pre) + name;
    std::fprintf(df, "  %-*s[%d.%d] = c%-2d,%s\n", W, s.c_str(), fw, fp2, col++, tail);
  };
  line("", vt_name[y], "");
  line("E", vt_name[y], " # estimated");
  line("", "EPS", "");
  for (int k = 1; k <= m; k++) {
    line("", vt_name[par.v[k]], "");
    if (odr) line("E", vt_name[par.v[k]], " # estimated");
  }
  if (wvar >= 0) line("", vt_name[wvar], "");
  std::fprintf(df, ");\n");
  if (nv_fileclose(&par.dnuq_fp, par.dnuq_name) != 0) return -1;
  par.dnuq = 0;
  msg_print("NUQ description written to: %s\n", par.dnuq_name);
  return 0;
}

// Checks the settings, loads the data into arrays counted from 1, calls the solver once or in
// censoring cycles, then prints and writes the results. It has many early returns, so nlreg does
// the cleaning up after it.
int run(bool user) {
  if (par.nw != 1) {
    msg_print("Error: nlreg command requires cross-section data (nw=1).\n");
    return -1;
  }
  if (wave_check(0) < 2) {
    msg_print("Error: need at least two variables.\n");
    return -1;
  }
  // A negative value selects 20 cycles; 0 is kept and leaves only the initial fit.
  if (par.mxcyc < 0) par.mxcyc = 20;
  if (!par.fmtset) pf_default(10, 4);
  int ndigit = 0;
  if (par.ndigit_set) trunc_i32(par.ndigit, &ndigit);
  const bool odr = par.opt != 1;
  const int m = par.v_n - 1;
  nm.user = user;
  nm.intercept = par.ni != 1;
  nm.m = m;
  nm.xvar = par.v.data() + 1;
  nm.nother = 0;
  // odr_jac has no derivatives of a user function by its inputs, so this combination must use
  // numerical ones, whatever dopt was given.
  if (user && odr) par.dopt = 1;
  const bool numder = par.dopt == 1;
  msg_print("\nType: %s", odr ? "orthogonal distance regression.\n" : "ordinary least squares regression.\n");
  msg_print("Function: ");
  if (user)
    msg_print("user-defined.\n");
  else
    msg_print("linear predictor [%s intercept].\n", nm.intercept ? "including" : "without");
  msg_print("Derivatives: %s", numder ? "numerical approximation.\n\n" : "analytical.\n\n");
  wave_table(0);
  const int p = user ? uf_nargs : m + (nm.intercept ? 1 : 0);
  if (p < 1) {
    msg_print("Error: no parameters.\n");
    return -1;
  }
  const int n = dm_noc;
  const int maxit = min_settings.mxit_set ? min_settings.mxit : 50;
  msg_print("\nNumber of parameters:            %d\n", p);
  msg_print("Number of cases:                 %d\n", n);
  msg_print("Max number of iterations:        %d\n", maxit);
  msg_print("Tolerance squared convergence:   %lg\n", min_settings.tolsg);
  msg_print("Tolerance parameter convergence: %lg\n\n", min_settings.tolsp);

  if (user && !numder && dv_alloc(1, 1, p, uf_ninterm, 0) != 0) return -1;
  if (user && odr) {
    std::vector<int> others;
    collect_vars(uf_fn, others);
    for (int j = 0; j < uf_ninterm; j++) collect_vars(uf_int[j], others);
    if (!nm.other.resize(others.size())) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    for (std::size_t k = 0; k < others.size(); k++) nm.other[k] = others[k];
    nm.nother = static_cast<int>(others.size());
  }

  // Data: y, X (case by case), weights, censoring flags; all counted from 1.
  const std::int64_t lwork = odr_lwork(n, m, p);
  // Each array has one element more than its contents need because element 0 is left unused.
  BookedVec<double> Y, X, B, WE, work;
  BookedVec<int> iwork;
  BookedVec<std::int16_t> flag;
  if (!Y.resize(static_cast<std::size_t>(n) + 1) ||
      !X.resize(static_cast<std::size_t>(n) * m + 1) || !B.resize(static_cast<std::size_t>(p) + 1) ||
      !WE.resize(static_cast<std::size_t>(n) + 1) || !work.resize(static_cast<std::size_t>(lwork) + 1) ||
      !iwork.resize(static_cast<std::size_t>(odr_liwork(p)) + 1) ||
      !flag.resize(static_cast<std::size_t>(n) + 1)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  const int wvar = par_hooks.wgtvar();
  double wsum = 0.0;
  for (int i = 1; i <= n; i++) {
    Y[i] = dm_getval(par.v[0], i - 1);
    for (int k = 1; k <= m; k++) X[static_cast<std::size_t>(i - 1) * m + k] = dm_getval(par.v[k], i - 1);
    if (wvar >= 0) {
      WE[i] = dm_getval(wvar, i - 1);
      if (WE[i] < 0) {
        msg_print("Error: found negative weight in case %d.\n", i);
        return -1;
      }
      wsum += WE[i];
    }
    // A case counts as censored (flag 0) only when a yw variable is given and is exactly 0 there.
    flag[i] = par.yw >= 0 && dm_getval(par.yw, i - 1) == 0.0 ? 0 : 1;
  }
  if (wvar >= 0) {
    msg_print("Using weights defined by: %s\n", vt_name[wvar]);
    // Written as a negated comparison so that a NaN sum fails too: a NaN weight passes the test
    // for negative values above.
    if (!(wsum >= mach_sqrteps)) {
      msg_print("Error: sum of weights is almost zero.\n");
      return -1;
    }
  } else {
    // The loop above rejects negative weights, so -1 in the first element cannot be mistaken for a
    // real one.
    WE[1] = -1.0;
  }

  // B must hold the starting values before the protocol prints them and the solver begins from
  // them.
  if (min_start(p, B.data(), 0, nullptr, nullptr) != 0) return -1;
  if (user && uf_partab(p, B.data(), 0, nullptr, nullptr, 0) != 0) return -1;
  if (par.prot_fp) {
    msg_print("Protocol will be written to: %s\n", par.prot_name);
    prot_printf("Protocol: nonlinear regression.\n%s", odr ? "Orthogonal distance regression.\n"
                                                          : "Ordinary least squares regression.\n");
    prot_printf("Number of model parameters: %d\n\nStarting values.\n", p);
    for (int k = 1; k <= p; k++) prot_printf(par.pfmt_str.c_str(), B[k]);
    prot_printf("\n\n");
  }
  int ncens = 0;
  for (int i = 1; i <= n; i++) ncens += flag[i] == 0;
  const bool cycles = par.yw >= 0;
  if (cycles) {
    msg_print("Number of censored observations: %d [%lg pct]\n", ncens, 100.0 * ncens / n);
    msg_print("Will perform up to %d cycles to adjust for censored cases.\n", par.mxcyc);
    msg_print("Tolerance for y-convergence: %lg\n\n", min_settings.tolp);
  }

  odr_fcnp = odr_fcn;
  odr_jacp = odr_jac;
  odr_mode = odr ? 1 : 0;
  odr_anader = numder ? 0 : 1;
  odr_maxit = maxit;
  const double WD[2] = {0.0, -1.0};
  int code = 0;
  // Without censoring this makes a single fit. With it, cycle 0 is the initial fit and up to mxcyc
  // more follow, so 20 allows 21 fits. B is not reset, so each cycle starts from the estimates of
  // the one before.
  for (int c = 0; c <= (cycles ? par.mxcyc : 0); c++) {
    odr_clear();
    odr_cycle = c;
    code = odr_drive(n, m, p, X.data(), nullptr, 0, Y.data(), B.data(), nullptr, WD, 1, WE.data(),
                     ndigit, 0.0, min_settings.tolsg, min_settings.tolsp, work.data(), lwork,
                     iwork.data(), odr_liwork(p));
    if (!cycles) break;
    msg_print("Cycle%3d : ", c);
    if (code <= 0 || odr_yhat == 0) {
      msg_print("cannot find solution.\n");
      break;
    }
    // Largest relative change of a response; then the censored responses
    // take their fitted values.
    double ym = 0.0;
    const double* yhat = work.data() + odr_yhat;
    if (c > 0)
      for (int i = 1; i <= n; i++)
        ym = dmax(ym, std::fabs(yhat[i] - Y[i]) / dmax(1.0, std::fabs(yhat[i])));
    // Uncensored responses keep their recorded values; the next cycle is fitted to the changed Y.
    for (int i = 1; i <= n; i++)
      if (flag[i] == 0) Y[i] = yhat[i];
    if (c > 0) msg_print("%17.10lf", ym);
    msg_print("\n");
    if (c > 0 && ym <= min_settings.tolp) break;
  }
  msg_print("\nConvergence %sreached. Number of iterations: %d. Function calls: %d (%d)\n",
            code > 0 ? "" : "not ", odr_niter, odr_nfcn, odr_njac);
  if (code <= 0) {
    msg_print("Problem: ");
    switch (code) {
      case 0: msg_print("exceeded max number of iterations.\n"); break;
      case -5: msg_print("found negative weights.\n"); break;
      case -6: msg_print("cannot evaluate function.\n"); break;
      case -7: msg_print("cannot determine function accuracy.\n"); break;
      case -8: msg_print("step size search failed.\n"); break;
      case -9: msg_print("cannot evaluate function or derivatives.\n"); break;
      default: msg_print("not specified (%d).\n", code); break;
    }
    // Code 0, the iteration limit, goes on: the estimates reached are still printed and written.
    // Negative codes end the command here.
    if (code < 0) return -1;
  } else {
    msg_print("Type: %sconvergence.\n",
              code == 1 ? "squared " : (code == 2 ? "parameter " : "squared and parameter "));
    msg_print("\nRank deficiency: %d\n", odr_rankdef);
    if (odr_rankdef == 0) {
      msg_print("Degrees of freedom: %d\n", odr_df);
      msg_print("Sum of squared epsilon: %lg\n", odr_sums[0]);
      if (odr) msg_print("Sum of squared delta: %lg\n", odr_sums[1]);
      msg_print("Variance of residuals: %lg\n", odr_sums[2]);
    }
  }
  // Points into work, so work must stay alive until the tables are written. Null makes user_table
  // print dashes.
  const double* sd = odr_sd > 0 ? work.data() + odr_sd : nullptr;
  if (user) {
    user_table(p, B.data(), sd, odr_df);
    if (user_ppar(p, B.data(), sd, odr_df) != 0) return -1;
  } else {
    BookedVec<double> se;
    if (!se.resize(static_cast<std::size_t>(p) + 1)) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    // par_table is given zeros, not a null pointer, when the solver left no standard errors.
    for (int k = 1; k <= p; k++) se[k] = sd ? sd[k] : 0.0;
    if (par_table(p, B.data(), se.data(), par.ni, odr_df, par.v.data(), 0) != 0) return -1;
    msg_print("\n");
  }
  if (write_cov(p, odr_cov > 0 ? work.data() + odr_cov : nullptr) != 0) return -1;
  if (write_pres(n, m, work.data(), wvar, odr) != 0) return -1;
  return 0;
}

}  // namespace

// Each way out calls cmd_reset. A missing data matrix is reported but returns 0; a failed echo,
// parse or run returns -1.
int nlreg() {
  if (cmd_echo(2) != 0) {
    cmd_reset();
    return -1;
  }
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  msg_print("Nonlinear regression. Current memory: %d bytes.\n", static_cast<int>(mem_current));
  // The order matters: general defaults first, then this command's own tolerances, then par_parse,
  // so that settings read from the command are not overwritten.
  min_defaults();
  min_settings.tolsg = 1e-8;
  min_settings.tolsp = 1e-10;
  if (par_parse(cmdbuf + 5, RHS_FUNC, 0) != 0) {
    cmd_reset();
    return -1;
  }
  // Read only after par_parse, which handles the function definition of the command.
  const bool user = uf_defined != 0;
  int rc = run(user);
  // Done here so that the list and the derivative storage are given up whether run succeeded or
  // failed; nother goes to 0 with the list because odr_fcn uses it as the loop limit.
  nm.other.release();
  nm.nother = 0;
  dv_alloc(0, 0, 0, 0, 0);
  cmd_reset();
  return rc;
}
