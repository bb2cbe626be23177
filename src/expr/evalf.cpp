// The commands evalf[1|2](...)=definition and evalfi[1](...)=definition.
#include "expr/evalf.h"
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/scan.h"
#include "core/shared.h"
#include "expr/compile.h"
#include "expr/deriv.h"
#include "expr/integ.h"
#include "expr/interval.h"
#include "expr/ufunc.h"
#include <cstdio>
#include <cstring>

namespace {

// The end of the command: derivative stacks and the command's state freed.
int evalf_end(int rc) {
  // Also reached from failures that come before the derivative stacks are set up, so this call
  // with zero sizes must work when there is nothing to release.
  dv_alloc(0, 0, 0, 0, 0);
  cmd_reset();
  return rc;
}

// Reads the argument list starting at its "(" up to its matching ")".
// 0, or -1 after "Error in scanning function arguments: %s".
int evalf_list(const char* p, int iv, double* lo, double* hi) {
  // Each pass starts with p on the opening "(" or on a comma and consumes one item: for
  // "(x=1,y=2)" the first pass stops at the comma, the second at ")".
  for (;;) {
    if (*p == '\0') return 0;
    p++;  // the "(" or the separator
    // An empty list "()" and a trailing comma as in "(x=1,)" are accepted.
    if (*p == '\0' || *p == ')') return 0;
    const char* item = p;
    int w = 0, d = 0;
    int nread = 0;
    // %n isn't counted in the result, so 2 means both numbers were read. "fmt=3" fails at the
    // point and is then tried as an ordinary argument name.
    if (std::sscanf(p, "fmt=%d.%d%n", &w, &d, &nread) == 2 && nread > 0) {
      pf_default(w, d);
      p += nread;
    } else {
      int found = -1;
      // k counts alphabetical positions and uf_argsort maps them to uf_argname, so lo and hi are
      // filled in alphabetical order.
      for (int k = 0; k < uf_nargs && found < 0; k++) {
        const char* name = uf_argname[uf_argsort[k]];
        std::size_t len = std::strlen(name);
        // The "=" test after the name keeps argument x from matching "x1=2".
        if (std::strncmp(p, name, len) == 0 && p[len] == '=') found = k;
      }
      double v = 0.0;
      if (found >= 0) {
        const char* q = p + std::strlen(uf_argname[uf_argsort[found]]);
        if (std::sscanf(q, "=%lf", &v) == 1) {
          q = skip_num(q + 1);
          // The upper bound defaults to the lower one, so x=1 gives [1,1] and x=1,2 gives [1,2].
          // In "x=1,y=2" no number follows the comma, so p stays there for the next item.
          double u = v;
          if (iv && *q == ',' && std::sscanf(q, ",%lf", &u) == 1) q = skip_num(q + 1);
          lo[found] = v;
          hi[found] = u;
          p = q;
        } else {
          found = -1;
        }
      }
      if (found < 0) {
        const char* e = skip_item(item);
        msg_print("Error in scanning function arguments: %.*s\n", static_cast<int>(e - item), item);
        return -1;
      }
    }
    if (*p == ')') return 0;
    if (*p != ',') {
      const char* e = skip_item(item);
      msg_print("Error in scanning function arguments: %.*s\n", static_cast<int>(e - item), item);
      return -1;
    }
  }
}

}  // namespace

int evalf(int iv) {
  if (cmd_echo(2) != 0) return -1;
  msg_print("Function evaluation. Current memory: %d bytes.\n", static_cast<int>(mem_current));
  if (iv) msg_print("Calculating an inclusion function.\n");
  // Skips the command word: five characters for evalf, six for evalfi.
  const char* p = cmdbuf + (iv ? 6 : 5);
  int order = 0;
  if (*p == '1' || *p == '2') order = *p++ - '0';
  if (iv && order == 2) {
    msg_print("Error: cannot calculate inclusion functions for second derivatives.\n");
    cmd_reset();
    return -1;
  }
  const char* list = nullptr;
  if (*p == '(') {
    list = p;
    // The list is only skipped here, because its names can't be matched until uf_define has set up
    // the arguments.
    p = skip_group(p);
  }
  if (*p != '=' || p[1] == '\0') {
    err_report(ERR_SYNTAX, 1);
    return evalf_end(-1);
  }
  int ntype5 = 0;
  if (uf_define(p + 1, 1, &ntype5, iv) != 0) return evalf_end(-1);
  if (ntype5 > 0) {
    err_report(ERR_TYPE5, 1);
    return evalf_end(-1);
  }
  const int n = uf_nargs;
  for (int k = 0; k < n; k++) uf_x[k] = 0.0;
  if (iv)
    for (int k = 0; k < n; k++) uf_xhi[k] = 0.0;
  // Must precede evalf_list, so that a fmt= item overrides this default.
  pf_default(12, 4);
  // The lower and upper argument values, in alphabetical order.
  if (wk_d3_alloc(n + 1) != 0 || wk_d4_alloc(n + 1) != 0) return evalf_end(-1);
  double* lo = wk_d3.data();
  double* hi = wk_d4.data();
  if (list && evalf_list(list, iv, lo, hi) != 0) return evalf_end(-1);

  if (n == 0) {
    msg_print("\nFunction without arguments.");
    // With no arguments there is nothing to differentiate; order 0 bypasses the gradient arrays
    // and output below.
    order = 0;
  } else {
    msg_print("\nArguments:");
    bool bad = false;
    for (int k = 0; k < n; k++) {
      const char* name = uf_argname[uf_argsort[k]];
      if (iv) {
        msg_print(" %s=[%lg,%lg]", name, lo[k], hi[k]);
        // Only flagged here, so that the complete argument line is printed before the command
        // stops. Equal bounds are allowed.
        if (hi[k] < lo[k]) bad = true;
      } else {
        msg_print(" %s=%lg", name, lo[k]);
      }
    }
    msg_print("\n");
    if (bad) {
      msg_print("Error in argument intervals.\n");
      return evalf_end(-1);
    }
    if (order >= 1 && dv_alloc(1, order, n, uf_ninterm, iv) != 0) return evalf_end(-1);
  }
  msg_print("\n");
  uf_report();
  double* g = nullptr;
  double* H = nullptr;
  if (order >= 1) {
    // The extra element makes room for indices starting at 1; the cast comes first so that n*n is
    // computed in 64 bits.
    if (wk_d1_alloc(n + 1) != 0 || wk_d2_alloc(static_cast<std::int64_t>(n) * n + 1) != 0)
      return evalf_end(-1);
    g = wk_d1.data();
    H = wk_d2.data();
  }
  // Reset before evaluating, so that a value of 0 or more afterwards comes from this evaluation
  // and triggers ni_report.
  ni_used = -1;
  double f = 0.0, fhi = 0.0;
  // In interval mode g and H receive the lower and upper gradient bounds, so H is no Hessian
  // there.
  int rc = iv ? uf_ieval(&f, &fhi, n, lo, hi, order, g, H)
              : uf_eval(&f, n, lo, order, 1, g, H, H);
  if (rc != 0) {
    msg_print("Can't evaluate function or derivatives.\n");
    ex_eerror(rc);
    return evalf_end(-1);
  }
  if (ni_used >= 0) ni_report();
  msg_print("\n");
  const char* fmt = par.fmtstr.c_str();
  auto num = [fmt](double v) { msg_print(fmt, v); };
  if (iv) {
    msg_print("[");
    num(f);
    msg_print(",");
    num(fhi);
    msg_print("]");
  } else {
    num(f);
  }
  msg_print("   function value\n");
  if (order >= 1)
    for (int k = 0; k < n; k++) {
      const char* name = uf_argname[uf_argsort[k]];
      if (iv) {
        // uf_ieval leaves the gradient bounds 0-based.
        msg_print("[");
        num(g[k]);
        msg_print(",");
        num(H[k]);
        msg_print("]");
      } else {
        num(g[k + 1]);
      }
      msg_print("   gradient %s\n", name);
    }
  if (order == 2 && !iv)
    for (int i = 1; i <= n; i++)
      for (int k = 1; k <= i; k++) {
        // Rows are stored one after another from index 1: with n=3, row 2 column 1 is H[4] and the
        // last element is H[9]. Only the lower triangle is printed, as the matrix is symmetric.
        num(H[(i - 1) * n + k]);
        msg_print("   hessian  %s %s\n", uf_argname[uf_argsort[i - 1]], uf_argname[uf_argsort[k - 1]]);
      }
  return evalf_end(0);
}
