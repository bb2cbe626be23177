// Machine constants: probes of the double-precision arithmetic and the
// report of the command `mach`.
#include "core/mach.h"
#include "core/msg.h"
#include "core/shared.h"
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

int mach_maxint = 1;
double mach_eps = 1;
double mach_sqrteps = 1;
double mach_eps1000 = 1;
double mach_xmax = 1;
double mach_safemin = 1;

double mach_add(double a, double b) {
  volatile double s = a + b;
  return s;
}

int mach_eq(double a, double b) {
  volatile double x = a, y = b;
  return x == y;
}

double mach_itod(int i) { return static_cast<double>(i); }

void mach_radix(int* beta, int* t, int* rnd, int* ieee1) {
  const double one = 1.0;
  // a = 2^m with fl(a + 1) - a != 1.
  double a = 1.0, c = 1.0;
  while (mach_eq(c, one)) {
    a = mach_add(a, a);
    c = mach_add(a, one);
    c = mach_add(c, -a);
  }
  double b = 1.0;
  c = mach_add(a, b);
  while (mach_eq(c, a)) {
    b = mach_add(b, b);
    c = mach_add(a, b);
  }
  double qtr = one / 4;
  double savec = c;
  c = mach_add(c, -a);
  int lbeta = static_cast<int>(c + qtr);
  double dbeta = lbeta;
  // Rounding or chopping.
  b = dbeta;
  double f = mach_add(b / 2, -b / 100);
  c = mach_add(f, a);
  int lrnd = mach_eq(c, a) ? 1 : 0;
  f = mach_add(b / 2, b / 100);
  c = mach_add(f, a);
  if (lrnd && mach_eq(c, a)) lrnd = 0;
  // IEEE round to nearest: ties go to even.
  double t1 = mach_add(b / 2, a);
  double t2 = mach_add(b / 2, savec);
  int lieee1 = (mach_eq(t1, a) && t2 > savec && lrnd) ? 1 : 0;
  // Mantissa digits.
  int lt = 0;
  a = 1.0;
  c = 1.0;
  while (mach_eq(c, one)) {
    lt++;
    a = a * dbeta;
    c = mach_add(a, one);
    c = mach_add(c, -a);
  }
  *beta = lbeta;
  *t = lt;
  *rnd = lrnd;
  *ieee1 = lieee1;
}

// The largest 32-bit integer that converts to double and back unchanged.
// Probing by doubling would convert 2^31 to int, which is undefined, so the
// value is taken from the integer type itself.
static int probe_maxint() { return std::numeric_limits<std::int32_t>::max(); }

int mach(int mode) {
  if (mode == 1 && cmd_echo(1) != 0) return -1;
  int beta = 0, t = 0, rnd = 0, ieee1 = 0;
  mach_radix(&beta, &t, &rnd, &ieee1);
  int maxint = probe_maxint();
  double eps = std::pow(static_cast<double>(beta), 1 - t);
  double epsr = rnd ? eps / 2 : eps;
  // Exponent range and thresholds come from the platform's description of
  // doubles, which for IEEE arithmetic equals what the underflow probes give.
  bool ieee = std::numeric_limits<double>::is_iec559;
  bool gradual = std::numeric_limits<double>::has_denorm == std::denorm_present;
  int emin = std::numeric_limits<double>::min_exponent;   // -1021
  int emax = std::numeric_limits<double>::max_exponent;   // 1024
  double rmin = std::numeric_limits<double>::min();
  double rmax = std::numeric_limits<double>::max();
  double safemin = rmin;
  double small = 1.0 / rmax;
  if (small >= safemin) safemin = small * (1.0 + eps);

  if (mode == 0) {
    mach_maxint = maxint;
    mach_eps = eps;
    mach_sqrteps = std::sqrt(eps);
    mach_eps1000 = 1000 * eps;
    mach_xmax = rmax;
    mach_safemin = safemin;
    return 0;
  }
  msg_print("Some parameters of the current machine:\n");
  msg_print("Base of the machine: %d\n", beta);
  msg_print("Largest integer: %d\n", maxint);
  msg_print(rnd ? "Rounding seems proper\n" : "Rounding seems to be by chopping\n");
  msg_print(ieee1 ? "Seems to be: IEEE 'round to nearest' style\n"
                  : "Seems to be: NOT IEEE 'round to nearest' style\n");
  msg_print("Bits used for the mantissa: %d\n", t);
  msg_print("Machine epsilon: %20.15e\n", eps);
  msg_print("Machine epsilon (rounded): %20.15e\n", epsr);
  // IEEE doubles use a sign bit and gradual underflow.
  msg_print(gradual ? "Not a twos-complement machine, with gradual underflow.\n"
                    : "Not a twos-complement machine, no gradual underflow.\n");
  msg_print(ieee ? "Seems to be the IEEE standard.\n" : "Seems NOT to be the IEEE standard.\n");
  msg_print("Minimum exponent before underflow: %d\n", emin);
  msg_print("Smallest normalized number: %20.15e\n", rmin);
  msg_print("Maximum exponent before overflow: %d\n", emax);
  msg_print("Largest normalized number: %20.15e\n", rmax);
  msg_print("Safe minimum: %20.15e\n", safemin);
  return 0;
}
