// Expression-layer services used by the command parameters, until the
// expression subsystem provides them.
#include "expr/pending_hooks.h"
#include "core/msg.h"
#include <cmath>
#include <cstdio>

// Turns down each user-defined function definition with a syntax error and leaves uf_defined at 0,
// prints one fixed text for a compile error, and sums Student's t distribution from finite series.
int uf_defined = 0;

// No user-defined functions can be compiled yet.
int uf_define(const char* text, int flag, int* out_ntype5, int) {
  uf_defined = 0;
  if (out_ntype5) *out_ntype5 = 0;
  if (flag == 0) return 0;
  (void)text;
  err_report(ERR_FN_SYNTAX, 1);
  return -1;
}

void ex_cerror(int) { msg_print("Error type: unspecified.\n"); }

void rn_mvnfree() {}

double cdtf(double t, int df) {
  if (df < 1) {
    std::fprintf(stderr, "Error in cdtf: %d degrees of freedom not possible.\n", df);
    fatal(29);
  }
  // With c = 1 / (1 + t^2/df), the two-sided tail q is a finite sum: one series for even df,
  // another starting from an arctangent for odd df.
  double a = std::fabs(t) / std::sqrt(static_cast<double>(df));
  double c = 1.0 / (1.0 + a * a);
  double q;
  if (df % 2 == 0) {
    double term = a * std::sqrt(c);
    q = 1.0 - term;
    for (int i = 1; i <= (df - 2) / 2; i++) {
      term = term * c * (2.0 * i - 1.0) / (2.0 * i);
      q -= term;
    }
  } else {
    const double two_pi = 2.0 / 3.14159265358979323846;
    q = 1.0 - two_pi * std::atan(a);
    if (df > 1) {
      double term = two_pi * a * c;
      q -= term;
      for (int i = 1; i <= (df - 3) / 2; i++) {
        term = term * c * (2.0 * i) / (2.0 * i + 1.0);
        q -= term;
      }
    }
  }
  if (q <= 0.0) return 1.0;
  // Half of q lies on each side: t = 0 gives q = 1 and returns 0.5.
  return t >= 0.0 ? 1.0 - q / 2.0 : q / 2.0;
}
