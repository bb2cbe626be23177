// The regularized lower incomplete gamma function of orders 2 and 3 that
// the sickle model's cumulative rate is made of, one argument at a time
// and eight at a time.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ehist/ratehaz.h"

namespace ratehz {

// P(n, x) = 1 - exp(-x)*sum_{k<n} x^k/k!, the regularized lower incomplete
// gamma function of integer order n, for n = 2 and 3 (p[0], p[1]); the
// series exp(-x)*sum_{k>=n} x^k/k! below x = 1 avoids the cancellation.
// Returns exp(-x).
inline double pgam23(double x, double p[2]) {
  const double ex = std::exp(-x);
  if (x < 1.0) {
    const double* inv = kRecip.v;
    double term = x * x * 0.5, sum3 = 0;  // x^k/k! from k = 2
    const double t2 = term;
    term *= x * inv[3];
    for (int k = 3; k < 60 && term > 1e-17 * t2; k++) {
      sum3 += term;
      term *= x * inv[k + 1];
    }
    p[1] = ex * sum3;
    p[0] = ex * (t2 + sum3);
    return ex;
  }
  p[0] = 1.0 - ex * (1.0 + x);
  p[1] = 1.0 - ex * (1.0 + x + x * x / 2.0);
  return ex;
}

// The number of arguments pgam23_lanes takes at once.
inline constexpr int kPg23Lanes = 8;

// pgam23 of the eight arguments x[i] with e[i] = exp(-x[i]) given: p0[i]
// and p1[i] as pgam23 puts them into p[0] and p[1], each formed with the
// operations of pgam23 in its order, in the lanes of vector registers
// (four doubles to a vector, two at a time where the machine has no wider
// ones) and without a branch by lane.  Returns a bit for each lane that
// is left to pgam23 itself: arguments below 1e-8 or not finite, and
// series that do not stop within pgam23's 60 terms.
//
// The series of the arguments in [1e-8, 1) run side by side.  A term is
// the one before times x/k < 1, rounded, so the terms never rise: the
// terms pgam23 adds, up to the first at or below its threshold, are all
// the terms above it, and a lane adds +0 in place of every term at or
// below it (the sum of positive terms from +0 stays as it is when +0 is
// added).  The loop may thus go on after a lane has stopped, and tests
// whether any lane goes on every third term only.  From 1e-8 up no term
// falls into the subnormal range before the longest series ends.
[[gnu::always_inline]] inline unsigned pg23_vec(const double* x, const double* e, double* p0,
                                                double* p1) {
  typedef double V4 __attribute__((vector_size(32)));
  typedef double V4u __attribute__((vector_size(32), aligned(8)));
  typedef std::int64_t M4 __attribute__((vector_size(32)));
  const V4 one = {1, 1, 1, 1}, two = {2, 2, 2, 2}, half = {0.5, 0.5, 0.5, 0.5};
  const V4 lo = {1e-8, 1e-8, 1e-8, 1e-8}, eps = {1e-17, 1e-17, 1e-17, 1e-17};
  const V4 big = {1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308,
                  1.7976931348623157e308};
  // Lanes 0 ... 3 in the a vectors, 4 ... 7 in the b vectors.
  const V4 xa = *reinterpret_cast<const V4u*>(x), xb = *reinterpret_cast<const V4u*>(x + 4);
  const M4 ina = (xa >= lo) & (xa < one), inb = (xb >= lo) & (xb < one);
  const V4 sa_x = (V4)((M4)xa & ina), sb_x = (V4)((M4)xb & inb);
  V4 ta = sa_x * sa_x * half, tb = sb_x * sb_x * half;
  const V4 t2a = ta, t2b = tb;
  const V4 ha = eps * t2a, hb = eps * t2b;
  V4 suma = {0, 0, 0, 0}, sumb = {0, 0, 0, 0};
  M4 la, lb;
  const double* inv = kRecip.v;
  // Terms k ... k + 2 (k + 2 < 60) per round.
  for (int k = 3;; k += 3) {
#pragma GCC unroll 3
    for (int j = k; j < k + 3; j++) {
      const double fj = inv[j];
      const V4 f = {fj, fj, fj, fj};
      ta *= sa_x * f;
      tb *= sb_x * f;
      la = ta > ha;
      lb = tb > hb;
      suma += (V4)((M4)ta & la);
      sumb += (V4)((M4)tb & lb);
    }
    const M4 g = la | lb;
    if ((g[0] | g[1] | g[2] | g[3]) == 0 || k + 5 >= 60) break;
  }
  const V4 ea = *reinterpret_cast<const V4u*>(e), eb = *reinterpret_cast<const V4u*>(e + 4);
  // The series where it applies, else the closed form.
  const V4 aa = one + xa, ab = one + xb;
  const V4 c0a = one - ea * aa, c0b = one - eb * ab;
  const V4 c1a = one - ea * (aa + xa * xa / two), c1b = one - eb * (ab + xb * xb / two);
  const V4 s0a = ea * (t2a + suma), s0b = eb * (t2b + sumb);
  const V4 s1a = ea * suma, s1b = eb * sumb;
  *reinterpret_cast<V4u*>(p0) = (V4)(((M4)s0a & ina) | ((M4)c0a & ~ina));
  *reinterpret_cast<V4u*>(p0 + 4) = (V4)(((M4)s0b & inb) | ((M4)c0b & ~inb));
  *reinterpret_cast<V4u*>(p1) = (V4)(((M4)s1a & ina) | ((M4)c1a & ~ina));
  *reinterpret_cast<V4u*>(p1 + 4) = (V4)(((M4)s1b & inb) | ((M4)c1b & ~inb));
  const M4 hia = (xa >= one) & (xa <= big), hib = (xb >= one) & (xb <= big);
  const M4 bada = ~(ina | hia) | (ina & la), badb = ~(inb | hib) | (inb & lb);
  const M4 bad = bada | badb;
  if ((bad[0] | bad[1] | bad[2] | bad[3]) == 0) return 0;
  std::int64_t b[8];
  std::memcpy(b, &bada, sizeof bada);
  std::memcpy(b + 4, &badb, sizeof badb);
  unsigned left = 0;
  for (int i = 0; i < 8; i++) left |= (b[i] != 0 ? 1u : 0u) << i;
  return left;
}

// The kernel for the machine's baseline and, on x86, for AVX, which holds
// four doubles to a register (the same operations, one vector at a time).
inline unsigned pg23_vec_base(const double* x, const double* e, double* p0, double* p1) {
  return pg23_vec(x, e, p0, p1);
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx")]] inline unsigned pg23_vec_avx(const double* x, const double* e, double* p0,
                                                    double* p1) {
  return pg23_vec(x, e, p0, p1);
}
inline bool pg23_avx() {
  static const bool avx = __builtin_cpu_supports("avx");
  return avx;
}
#else
inline unsigned pg23_vec_avx(const double* x, const double* e, double* p0, double* p1) {
  return pg23_vec(x, e, p0, p1);
}
inline bool pg23_avx() { return false; }
#endif

// pgam23 of kPg23Lanes arguments x[i] at once: ex[i], p0[i] and p1[i] are
// exactly what pgam23(x[i], p) returns and puts into p[0] and p[1].
inline void pgam23_lanes(const double* x, double* ex, double* p0, double* p1) {
  for (int i = 0; i < kPg23Lanes; i++) ex[i] = std::exp(-x[i]);
  unsigned left = pg23_avx() ? pg23_vec_avx(x, ex, p0, p1) : pg23_vec_base(x, ex, p0, p1);
  for (int i = 0; left; i++, left >>= 1) {
    if (!(left & 1)) continue;
    double p[2];
    ex[i] = pgam23(x[i], p);
    p0[i] = p[0];
    p1[i] = p[1];
  }
}

}  // namespace ratehz
