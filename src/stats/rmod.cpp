// The Rasch model: rmod tabulates the dichotomous response patterns of its
// items and hands the joint log likelihood of item and pattern parameters
// to the minimiser as model 111.
#include "stats/rmod.h"

#include <cmath>
#include <cstdio>

#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "core/tuple.h"
#include "data/datamatrix.h"
#include "data/nvar.h"
#include "expr/specfn.h"
#include "numeric/minimize.h"

// Fits a Rasch model by maximising the joint likelihood of item and pattern parameters. rmod
// checks that the listed variables hold 0 or 1, pools equal rows into patterns with counts in
// rmod_data, and registers rmod_ll with the minimiser. rmod_ll gets no data through its argument:
// it reads rmod_data and the current point obj_x, so the patterns must be filled before min_run
// and stay unchanged until it returns.
RaschPatterns rmod_data;

int rmod_ll(int) {
  const RaschPatterns& r = rmod_data;
  const int k = r.rmod_nitem;
  const double* beta = obj_x;  // beta_j = obj_x[j], theta_i = obj_x[k + i]
  double ll = 0;
  for (int i = 1; i <= r.rmod_npat; i++) {
    const int ti = k + i;
    const double theta = obj_x[ti];
    const double c = r.rmod_cnt[static_cast<std::size_t>(i)];
    const std::int16_t* y = r.rmod_pat.data() + static_cast<std::int64_t>(i - 1) * k + 1;
    // obj_hlow holds the strict lower triangle by rows, 1-based, so base counts the entries before
    // row ti. With k = 3 and i = 1, ti is 4 and base is 3, which puts columns 1 to 3 at 4 to 6.
    const std::int64_t base = (static_cast<std::int64_t>(ti) - 2) * (ti - 1) / 2;
    double s = 0;
    for (int j = 1; j <= k; j++) {
      const double e = beta[j] + theta;
      s += y[j - 1] * e - sf_log(1 + sf_exp(e));
      if (obj_grad || obj_sec) {
        // P(y = 1) and its variance for the derivatives.
        const double pr = 1 / (1 + sf_exp(-e));
        if (obj_grad) {
          obj_g[j] += c * (y[j - 1] - pr);
          obj_g[ti] += c * (y[j - 1] - pr);
        }
        if (obj_sec) {
          // Item and pattern parameter enter only as a sum, so both diagonals and their cross term
          // get the same h. With e = 0 and c = 4, pr is 0.5 and h is -1. Pairs of two items or two
          // patterns have no cross term.
          const double h = -c * pr * (1 - pr);
          obj_hdiag[j] += h;
          obj_hdiag[ti] += h;
          obj_hlow[base + j] += h;
        }
      }
    }
    ll += c * s;
  }
  if (obj_func) obj_value += ll;
  min_clamp();
  return 0;
}

namespace {

bool setup_done = false;

// Exit path once parsing has begun, for success and failure alike. The minimiser setup is undone
// only if it succeeded, which setup_done records.
int finish(int rc) {
  rmod_data = RaschPatterns();
  if (setup_done) min_setup(0, 0, 0);
  setup_done = false;
  cmd_reset();
  return rc;
}

}  // namespace

int rmod() {
  if (cmd_echo(0) != 0) {
    cmd_reset();
    return -1;
  }
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    cmd_reset();
    return 0;
  }
  msg_print("Rasch models. ");
  mem_print();
  min_defaults();
  if (par_parse(cmdbuf + 4, RHS_VLIST, 1) != 0) return finish(-1);
  if (!par.fmtset) pf_default(10, 4);
  if (!par.maxcat_set) par.maxcat = 100;
  RaschPatterns& r = rmod_data;
  const int k = par.v_n, n = dm_noc, cap = par.maxcat;
  r.rmod_nitem = k;
  msg_print("Number of variables: %d\n", k);
  // The 0/1 rows of the cases and the tabulation arrays are scratch.
  if (wk_i1_alloc(static_cast<std::int64_t>(n) * k + 1) != 0 ||
      wk_i2_alloc(static_cast<std::int64_t>(cap) * k + 1) != 0 || wk_i3_alloc(cap + 1) != 0 ||
      wk_i4_alloc(cap + 1) != 0)
    return finish(-1);
  for (int cs = 0; cs < n; cs++)
    for (int j = 0; j < k; j++) {
      // Truncation comes before the test, so 1.9 counts as 1 and -0.5 as 0, while 2 ends the
      // command.
      const double v = std::trunc(dm_getval(par.v[static_cast<std::size_t>(j)], cs));
      if (v != 0 && v != 1) {
        msg_print("Error: all values must be 0 or 1.\n");
        return finish(-1);
      }
      wk_i1[static_cast<std::int64_t>(cs) * k + j + 1] = static_cast<int>(v);
    }
  const int D = tab_tuples(k, n, wk_i1.data(), cap, wk_i2.data(), wk_i3.data(), wk_i4.data(), 0,
                           nullptr, nullptr);
  if (D <= 0) {
    msg_print("Can't create distribution of categories of variables.\n");
    msg_print("Possibly too many categories, current maximum is %d.\n", cap);
    return finish(-1);
  }
  msg_print("Number of patterns: %d\n\n", D);
  r.rmod_npat = D;
  if (!r.rmod_pat.resize(static_cast<std::size_t>(D) * k + 1) ||
      !r.rmod_cnt.resize(static_cast<std::size_t>(D) + 1)) {
    err_report(ERR_NOMEM, 1);
    return finish(-1);
  }
  for (int i = 1; i <= D; i++) {
    // wk_i4 gives the output order: position i takes tuple t, and its categories and count must
    // both be read at t.
    const int t = wk_i4[i];
    for (int j = 1; j <= k; j++)
      r.rmod_pat[static_cast<std::size_t>(i - 1) * k + j] =
          static_cast<std::int16_t>(wk_i2[static_cast<std::int64_t>(t - 1) * k + j]);
    r.rmod_cnt[static_cast<std::size_t>(i)] = wk_i3[t];
  }
  if (par.df_fp) {
    for (int i = 1; i <= D; i++) {
      for (int j = 1; j <= k; j++)
        std::fprintf(par.df_fp, "%d ", r.rmod_pat[static_cast<std::size_t>(i - 1) * k + j]);
      std::fprintf(par.df_fp, "%6d\n", r.rmod_cnt[static_cast<std::size_t>(i)]);
    }
    if (nv_fileclose(&par.df_fp, par.df_name) != 0) return finish(-1);
  }
  min_npar = k + D;
  // Patterns and counts are now copied into rmod_data, so the scratch arrays can go before the
  // minimiser starts.
  wk_i1_alloc(0);
  wk_i2_alloc(0);
  wk_i3_alloc(0);
  wk_i4_alloc(0);
  par.dopt = 0;
  int& mina = min_settings.mina;
  // mina is a reference into min_settings, so the remapping must precede min_adjust and min_setup.
  // Codes 5 and 6 become 4; 7 and those above 8 become 8.
  if (mina == 5 || mina == 6) mina = 4;
  if (mina == 7 || mina > 8) mina = 8;
  min_adjust();
  if (min_setup(1, 0, 0) != 0) return finish(-1);
  setup_done = true;
  if (min_start(min_npar, min_x, 0, nullptr, nullptr) != 0) return finish(-1);
  prot_header(2, 111, 0);
  min_setmodelfn(111, rmod_ll);
  if (min_run(111, 0) != 0) return finish(-1);
  min_convreport(0);
  if (min_status >= 0) min_fvalreport(0);
  return finish(0);
}
