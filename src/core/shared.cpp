// Shared command routines.
#include "core/shared.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/scan.h"
#include <cmath>
#include <cstring>

// Echoes commands, collects values of selected cases and prints the tables of panel models and
// parameter estimates. Settings come from the shared par structure; data values, variable names
// and expression results come through par_hooks. The collectors ask sel_case about one case after
// another and pack the accepted ones without gaps. For panel models wave_check must run before
// wave_table, since it sets the model_nz that decides whether z rows are printed.
int model_nx = 0;
int model_nz = 0;

int cmd_echo(int mode) {
  const char* c = cmdbuf;
  if (mode == 1) msg_print("%s", c);
  // The keyword: the text up to the first "(", "=" or the end.
  const char* p = c;
  while (*p && *p != '(' && *p != '=') p++;
  if (mode != 1) msg_print("%.*s", static_cast<int>(p - c), c);
  bool ok = true;
  if (*p == '(') {
    // skip_group returns the end of the text for an unclosed group, which the test further down
    // would accept as a complete command, so closure is checked first.
    if (!group_closed(p)) {
      ok = false;
    } else {
      if (mode != 1) msg_print("(...)");
      p = skip_group(p);
    }
  }
  if (ok) {
    // Only a non-empty right-hand side may follow: a bare "=" at the end, or other text after the
    // bracket group, is a syntax error.
    if (*p == '=' && p[1] != '\0') {
      if (mode == 0) msg_print("%s", p);
      else if (mode == 2) msg_print("=...");
    } else if (*p != '\0') {
      ok = false;
    }
  }
  msg_print("\n");
  if (!ok) {
    err_report(ERR_SYNTAX, 1);
    return -1;
  }
  return 0;
}

void sel_print() {
  if (par.sel && par.par_str[PS_SEL].size()) msg_print("Case selection: %s\n", par.par_str[PS_SEL].data());
}

int sel_case(int i) {
  if (!par.sel) return 1;
  double v = 0.0;
  int r = par_hooks.eval(i, par.sel_n, par.sel_code.data(), par.sel_val.data(),
                         par.sel_idx.data(), &v);
  if (r != 0) {
    msg_print("Error (%d): can't evaluate sel expression in case %d (ignored).\n", r, i + 1);
    return 0;
  }
  // Values within mach_sqrteps of zero count as false; NaN fails the comparison too and leaves the
  // case out.
  return std::fabs(v) > mach_sqrteps ? 1 : 0;
}

static void sel_report(int n) {
  if (par.sel) msg_print("Number of selected cases: %d\n", n);
  if (n == 0) err_report(ERR_ZERO_CASES, 1);
}

int sel_get1(double* x, int var, int cond, int report) {
  int noc = par_hooks.ncases();
  int n = 0;
  for (int i = 0; i < noc; i++) {
    if (!sel_case(i)) continue;
    // The negated >= also drops cases whose cond value is NaN, which a plain < would let through.
    if (cond >= 0 && !(std::fabs(par_hooks.getval(cond, i)) >= mach_sqrteps)) continue;
    x[n++] = par_hooks.getval(var, i);
  }
  if (report) sel_report(n);
  return n;
}

int sel_get2(double* x, double* y, int first, int second, int report) {
  int noc = par_hooks.ncases();
  int n = 0;
  for (int i = 0; i < noc; i++) {
    if (!sel_case(i)) continue;
    x[n] = par_hooks.getval(first, i);
    y[n] = par_hooks.getval(second, i);
    n++;
  }
  if (report) sel_report(n);
  return n;
}

int sel_getv(double* X, double* y, int columns, int no_intercept, int report) {
  int noc = par_hooks.ncases();
  int n = 0;
  for (int i = 0; i < noc; i++) {
    if (!sel_case(i)) continue;
    // Counting first makes y and the rows of X 1-based. With columns = 3 and an intercept, the
    // second selected case has row = X + 3 and fills X[4] with 1.0, X[5] from par.v[1] and X[6]
    // from par.v[2].
    n++;
    y[n] = par_hooks.getval(par.v[0], i);
    double* row = X + static_cast<std::int64_t>(columns) * (n - 1);
    int j = 1, k = 1;
    if (!no_intercept) row[j++] = 1.0;
    // Stops at the shorter of the row and the variable list; entries past the last variable keep
    // their old contents.
    for (; j <= columns && k < par.v_n; j++, k++) row[j] = par_hooks.getval(par.v[k], i);
  }
  if (report) sel_report(n);
  return n;
}

int wave_check(int with_z) {
  int nw = par.nw > 0 ? par.nw : 1;
  if (par.v_n % nw != 0) {
    msg_print("Error: number of variables/waves is inconsistent.\n");
    return 0;
  }
  // With 6 variables and nw=2 there are 3 per wave: the dependent one and model_nx = 2 others.
  // With nq=3 and 12 z-variables the unit is 6, so model_nz is 2.
  int per = par.v_n / nw;
  model_nx = per - 1;
  model_nz = 0;
  if (with_z && par.v_lagn > 0 && par.nq > 0) {
    int unit = par.nq * nw;
    if (par.v_lagn % unit != 0) {
      msg_print("Error: number of z-variables is inconsistent with nq=%d.\n", par.nq);
      return 0;
    }
    model_nz = par.v_lagn / unit;
  }
  return per;
}

static void names_row(const std::int16_t* list, int first, int stride, int waves, int width) {
  for (int w = 0; w < waves; w++)
    msg_print("%-*s ", width, par_hooks.varname(list[first + w * stride]));
  msg_print("\n");
}

void wave_table(int type) {
  int waves = type == 2 ? 1 : (par.nw > 0 ? par.nw : 1);
  int per = par.v_n / waves;
  int width = par.v_namew;
  bool zrows = type == 1 && par.v_lagn > 0 && par.nq > 0 && model_nz > 0;
  const char* pad = zrows ? "    " : "";
  msg_print("Variables");
  if (waves >= 2) msg_print(" (%d waves)", waves);
  else if (type == 0 || type == 1) msg_print(" (cross-section)");
  msg_print("\n");
  if (type == 2)
    msg_print("\n");
  else
    prt_nchar('-', (zrows ? 10 : 6) + waves * (width + 1), 1);
  if (per <= 0) return;
  // Variable j of wave w: qreg (type 1) reads the dependent variable of
  // every wave first, then each covariate wave by wave (j * waves + w); the
  // others read the variables of one wave after another (w * per + j).
  const bool bywave = type == 1;
  // With 6 variables in 2 waves, the row for j = 1 names entries 2 and 3 for type 1, but entries 1
  // and 4 for type 0.
  auto first = [&](int j) { return bywave ? j * waves : j; };
  const int stride = bywave ? 1 : per;
  msg_print("%s%s: ", type == 2 ? "YL  " : "Y   ", pad);
  names_row(par.v.data(), first(0), stride, waves, width);
  int x = 1;
  for (int j = 1; j < per; j++) {
    if (type == 2 && j == 1)
      msg_print("YH  %s: ", pad);
    else
      msg_print("X%-3d%s: ", x++, pad);
    names_row(par.v.data(), first(j), stride, waves, width);
  }
  if (zrows) {
    // qreg reads z-variable z, wave w, category c at (z * waves + w) * nq + c.
    for (int z = 0; z < model_nz; z++)
      for (int cat = 1; cat <= par.nq; cat++) {
        if (cat == 1)
          msg_print("Z%-3d %2d : ", z + 1, cat);
        else
          msg_print("   %4d : ", cat);
        // With 2 waves and nq = 3, z = 1 and cat = 2 start at entry 1 * 2 * 3 + 1 = 7, and the
        // stride of 3 gives entry 10 for the second wave.
        names_row(par.v_lag.data(), z * waves * par.nq + cat - 1, par.nq, waves, width);
      }
  }
}

int par_table(int count, const double* coef, const double* var, int intercept, int df,
              const std::int16_t* names, int take_root) {
  int nwid = par.v_namew > 9 ? par.v_namew : 9;  // room for "Intercept"
  int tw = par.tfmt_w > 0 ? par.tfmt_w : 0;
  int waves = par.nw > 0 ? par.nw : 1;
  int per = par.v_n / waves;
  const char* tf = par.tfmt_str.c_str();
  msg_print("\nIdx  Wave  %-*s %*s %*s %*s  Signif\n", nwid, "Variable", tw, "Coeff", tw, "Error",
            tw, "Coeff/E");
  prt_nchar('-', 11 + nwid + 1 + 3 * (tw + 1) + 7, 1);
  for (int k = 1; k <= count; k++) {
    // names[0] is skipped either way. An intercept argument of 0 means that row 1 is the
    // intercept, so row 2 maps to names[1]; otherwise row 1 does.
    int j = intercept == 0 ? k - 1 : k;  // position of the variable in a wave
    if (intercept == 0 && k == 1)
      msg_print("%3d     -  %-*s ", k, nwid, "Intercept");
    else
      msg_print("%3d     1  %-*s ", k, nwid, names ? par_hooks.varname(names[j]) : "");
    msg_print(tf, coef[k]);
    // Without a df of at least 1 and a positive var entry (NaN fails this too) there is no error
    // to divide by, so dashes fill the columns.
    if (df < 1 || !(var[k] > 0.0)) {
      msg_print("%*s %*s %7s\n", tw, "---", tw, "---", "---");
    } else {
      double e = take_root ? std::sqrt(var[k]) : var[k];
      double ratio = coef[k] / e;
      double sig = 2.0 * par_hooks.tdist(std::fabs(ratio), df) - 1.0;
      msg_print(tf, e);
      msg_print(tf, ratio);
      msg_print("%7.4lf\n", sig);
    }
    if (names && !(intercept == 0 && k == 1))
      for (int w = 2; w <= waves; w++) {
        int idx = (w - 1) * per + j;
        if (idx < par.v_n)
          msg_print("      %3d  %-*s\n", w, nwid, par_hooks.varname(names[idx]));
      }
  }
  if (par.ppar && par.ppar_fp) {
    const char* pf = par.pfmt_str.c_str();
    for (int k = 1; k <= count; k++) {
      std::fprintf(par.ppar_fp, pf, coef[k]);
      if (df >= 1 && var[k] > 0.0) {
        double e = take_root ? std::sqrt(var[k]) : var[k];
        std::fprintf(par.ppar_fp, pf, e);
      }
      std::fputc('\n', par.ppar_fp);
    }
    // A failed write leaves the stream's error flag set.
    if (par_filecheck(par.ppar_fp) != 0) return -1;
    // Reached only after the check has passed, so ppar_done stays as it was when writing fails.
    par.ppar_done = 1;
    msg_print("\nParameter estimates written to: %s\n", par.ppar_name);
  }
  return 0;
}

void wgt_print() {
  int w = par_hooks.wgtvar();
  if (w >= 0) msg_print("Using case weights defined by: %s\n", par_hooks.varname(w));
}
