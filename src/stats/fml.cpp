// The commands fml, fmin, freg and frml: a user-defined function handed to
// the minimiser, and the table of its estimates.
#include "stats/fml.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/scan.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "ehist/episode.h"
#include "expr/deriv.h"
#include "expr/distfn.h"
#include "expr/ufunc.h"
#include "numeric/minimize.h"

namespace {

// The number of (sub-)episodes the iterator delivers: one walk from the
// start, so that no earlier, interrupted walk can leave a wrong count.
int ep_count() {
  int cs, sn, org, des, piece, npieces;
  double ts, tf;
  ep_next(1, &cs, &sn, &org, &des, &ts, &tf, &piece, &npieces);
  while (ep_next(0, &cs, &sn, &org, &des, &ts, &tf, &piece, &npieces)) {
  }
  return ep_delivered;
}

}  // namespace

void fml_tablehead() {
  const int L = uf_namew > 9 ? uf_namew : 9;
  const int w = par.tfmt_w;
  msg_print("Idx  Parameter ");
  prt_blanks(L - 9);
  prt_blanks(w - 4);
  msg_print("Value");
  prt_blanks(w - 4);
  msg_print("Error");
  prt_blanks(w - 6);
  msg_print("Value/E  Signif\n");
  prt_nchar('-', L + 3 * w + 17, 1);
}

void fml_table(int n, int errors) {
  int L = uf_namew > 9 ? uf_namew : 9;
  const int w = par.tfmt_w;
  const char* f = par.tfmt_str.c_str();
  fml_tablehead();
  for (int i = 1; i <= n; i++) {
    const char* name = uf_argname[uf_argsort[i - 1]];
    msg_print("%3d  %s  ", i, name);
    prt_blanks(L - static_cast<int>(std::strlen(name)));
    msg_print(f, min_x[i]);
    if (errors) {
      double v = obj_hdiag[i];
      if (!(v > 0)) {
        prt_blanks(w - 3);
        msg_print("--- ");
        prt_blanks(w - 3);
        msg_print("---     ---");
      } else {
        double e = std::sqrt(v);
        double t = min_x[i] / e;
        msg_print(f, e);
        msg_print(f, t);
        msg_print("%7.4lf", 2.0 * cdnf(std::fabs(t)) - 1.0);
      }
    }
    msg_print("\n");
  }
}

int fml(int mode) {
  static const char* const titles[4] = {
      "ML estimation of user-defined model. ", "Function minimization. ",
      "Nonlinear regression. ", "ML estimation of user-defined rate model. "};
  if (cmd_echo(2) != 0) return -1;
  msg_print("%sCurrent memory: %d bytes.\n", titles[mode], static_cast<int>(mem_current));
  if (mode == 3 && !ep_defined) {
    err_report(ERR_NO_EPISODES, 1);
    cmd_reset();
    return -1;
  }
  const int kind = mode == 0 || mode == 3 ? 0 : mode;
  const char* args = cmdbuf + (mode == 0 ? 3 : 4);
  bool state_set = false, setup = false;
  int result = -1;
  // The con= items belong to the parameter list, not to the function.
  std::string plist;
  if (*args == '(') plist.assign(args, static_cast<std::size_t>(skip_group(args) - args));

  min_defaults();
  if (par_parse(args, RHS_FUNC, 1) != 0) {
    cmd_reset();
    return -1;
  }
  if (!par.fmtset) pf_default(12, 4);
  msg_print("\n");
  do {
    if (uf_nargs < 1) {
      msg_print("Error: function should contain at least one argument.\n");
      break;
    }
    // Episode terms and episode variables only have values while the
    // episodes are walked, which frml alone does.
    if (mode != 3 && par.fn_type5 > 0) {
      err_report(ERR_TYPE5, 1);
      break;
    }
    if (mode == 3) {
      // Level sums run over data-matrix cases, not over episodes: a
      // multilevel function would be summed wrongly here.
      if (uf_nlevel > 0) {
        msg_print("Error: multilevel function not available with episode data.\n");
        break;
      }
      uf_state = 2;
    }
    if (uf_state != 0) {
      state_set = true;
      uf_report();
      if (mode == 3) {
        msg_print("Using episode data");
        if (ep_nsplit > 0) msg_print(" (%d episode splits)", ep_count());
        msg_print(".\n");
      }
      msg_print("\n");
    }
    if (par.dopt < 0) par.dopt = 2;
    msg_print("\n");
    min_adjust();
    min_npar = uf_nargs;
    const bool errors = uf_state != 0 && min_npar < dm_noc;
    if (!errors) min_settings.ccov = 0;
    if (min_setup(1, kind, 0) != 0) break;
    setup = true;
    if (min_start(min_npar, min_x, 0, nullptr, nullptr) != 0) break;
    if (uf_partab(min_npar, min_x, 0, nullptr, nullptr, 0) != 0) break;
    if (dv_alloc(1, 2, min_npar, uf_ninterm, 0) != 0) break;
    prot_header(mode + 3, 999, 0);
    if (par.con_n > 0) {
      msg_print("\n");
      if (con_check(plist.c_str()) != 0) break;
    }
    if (min_run(999, kind) != 0) break;
    min_convreport(kind);
    fml_table(min_npar, errors && min_status >= 0);
    if (min_status >= 0) {
      msg_print("\n");
      min_fvalreport(kind);
      if (par.pres && uf_state != 0) uf_resid(min_npar, min_x);
    }
    result = 0;
  } while (false);
  if (state_set) uf_state = 1;
  con_free();
  if (setup) min_setup(0, kind, 0);
  dv_alloc(0, 0, 0, 0, 0);
  cmd_reset();
  return result;
}
