// Random numbers (see random.h).
#include "expr/random.h"
#include <cmath>
#include <new>
#include "core/mem.h"
#include "numeric/chol.h"

// Draws uniform, normal, multivariate normal and Poisson numbers, all from the one shared
// rn_state. Normal deviates consume the main stream through rn_unif1 and Poisson counts the
// separate one through rn_unif3, so neither shifts the other's sequence. rn_rdmn sets up the
// multivariate generator when rn_mvnok is 0, then rn_mvn fills a whole vector from which single
// components are read. rn_mvnok is raised only after the arrays and the factor are complete.
RandomState rn_state;
std::int32_t rn_mvnok = 0;

namespace {

// Interval widths of the table method: D[k] = q(k) - q(k-1), q(0) = 0, with
// q(k) the point beyond which a standard normal lies in absolute value with
// probability 2^-k; nine decimal places.  D[0] is not used.
const double rn_tabd[61] = {
    0.0,
    0.67448975, 0.47585963, 0.383771164, 0.328611323, 0.291142827,
    0.263684322, 0.242508452, 0.225567444, 0.211634166, 0.199924267,
    0.189910758, 0.181225181, 0.1736014, 0.166841909, 0.160796729,
    0.155349717, 0.150409384, 0.145902577, 0.141770033, 0.137963174,
    0.134441762, 0.13117215, 0.128125965, 0.12527909, 0.122610883,
    0.12010356, 0.117741707, 0.115511892, 0.113402349, 0.11140272,
    0.109503852, 0.107697617, 0.105976772, 0.104334841, 0.102766012,
    0.101265052, 0.099827234, 0.098448282, 0.097124309, 0.095851778,
    0.094627461, 0.093448407, 0.092311909, 0.091215482, 0.090156838,
    0.089133867, 0.088144619, 0.087187293, 0.086260215, 0.085361834,
    0.084490706, 0.083645487, 0.082824924, 0.082027847, 0.081253162,
    0.080499844, 0.079766932, 0.079053527, 0.078358781, 0.077681899,
    };

constexpr std::int64_t two26 = 67108864;

// One step of a uniform stream: state = 3125 state mod 2^26.
inline double unif_step(std::int32_t& state, std::int32_t& first, std::int32_t seed) {
  // The 64-bit product is needed because state * 3125 can reach about 2 * 10^11. The first call
  // steps twice: seed 13421773 gives 625, then 1953125, so the first value is about 0.0291. An odd
  // state stays odd under an odd factor, so with an odd seed the value 0 cannot occur.
  if (first) {
    state = static_cast<std::int32_t>((static_cast<std::int64_t>(seed) * 3125) % two26);
    first = 0;
  }
  state = static_cast<std::int32_t>((static_cast<std::int64_t>(state) * 3125) % two26);
  return state * 1.4901161193847656e-08;
}

template <class T>
void release(T*& p, std::int64_t& n) {
  if (p) {
    delete[] p;
    mem_account(-n, static_cast<std::int64_t>(sizeof(T)));
  }
  p = nullptr;
  n = 0;
}

template <class T>
bool obtain(T*& p, std::int64_t& n, std::int64_t count) {
  p = new (std::nothrow) T[count]();
  if (!p) return false;
  n = count;
  mem_account(n, static_cast<std::int64_t>(sizeof(T)));
  return true;
}

}  // namespace

double rn_unif1() {
  rn_state.draws1++;
  return unif_step(rn_state.state1, rn_state.first1, rn_state.seed1);
}

double rn_unif3() { return unif_step(rn_state.state3, rn_state.first3, rn_state.seed3); }

double rn_norm() {
  if (rn_state.pair) {
    rn_state.pair = 0;
    return rn_state.held;
  }
  double u, v, s;
  do {
    u = rn_unif1();
    v = 2.0 * rn_unif1() - 1.0;
    s = u * u + v * v;
  } while (s > 1.0);
  // The accepted point fixes only a direction: doubling its angle gives the cosine (u^2 - v^2)/s
  // and the sine 2uv/s without trigonometric calls, and a fresh uniform gives the radius.
  double w = rn_unif1();
  double f = std::sqrt(-2.0 * std::log(w)) / s;
  rn_state.held = 2.0 * u * v * f;
  rn_state.pair = 1;
  return (u * u - v * v) * f;
}

double rn_normt() {
  double& F = rn_state.frac;
  double q = 0.0;
  int i = 0;
  F += F;
  // Each leading 1 bit of the carried fraction moves one interval outwards; stopping at 59 keeps
  // rn_tabd[i + 1] within the 61 entries.
  while (F >= 1.0 && i < 59) {
    F -= 1.0;
    i++;
    q += rn_tabd[i];
    F += F;
  }
  for (;;) {
    double w = rn_tabd[i + 1] * F;
    double p = w * (0.5 * w + q);
    for (;;) {
      F = rn_unif1();
      if (p <= F) {
        F = 2.0 * (F - p) / (1.0 - p);
        if (F < 1.0) return -(q + w);
        F -= 1.0;
        return q + w;
      }
      double E = rn_unif1();
      if (F > E) {
        p = E;
        continue;
      }
      // The chain stopped decreasing at an even position: reject w and
      // reuse what is left of the uniform for a new one.
      F = (E - F) / (1.0 - F);
      break;
    }
  }
}

void rn_mvnfree() {
  release(rn_state.factor, rn_state.nfactor);
  release(rn_state.vec, rn_state.nvec);
  release(rn_state.dev, rn_state.ndev);
  rn_mvnok = 0;
}

int rn_mvninit(int d, const double* M) {
  rn_mvnfree();
  if (d < 1) return -1;
  rn_state.dim = d;
  std::int64_t dd = d;
  if (!obtain(rn_state.factor, rn_state.nfactor, dd * (dd + 1) / 2 + 1) ||
      !obtain(rn_state.vec, rn_state.nvec, dd + 1) || !obtain(rn_state.dev, rn_state.ndev, dd + 1)) {
    rn_mvnfree();
    return -1;
  }
  double* L = rn_state.factor;
  // The packed position of (i, j) is i(i-1)/2 + j, so element (3, 2) goes to position 5.
  for (std::int64_t i = 1; i <= dd; i++)
    for (std::int64_t j = 1; j <= i; j++) L[i * (i - 1) / 2 + j] = M[(i - 1) * dd + j];
  int r = la_pchol(d, L);
  if (r != 0) {
    rn_mvnfree();
    return r;
  }
  rn_mvnok = 1;
  return 0;
}

void rn_mvn() {
  std::int64_t d = rn_state.dim;
  const double* L = rn_state.factor;
  double* z = rn_state.dev;
  double* x = rn_state.vec;
  for (std::int64_t i = 1; i <= d; i++) {
    z[i] = rn_normt();
    const double* row = L + i * (i - 1) / 2;
    double s = 0.0;
    for (std::int64_t j = 1; j <= i; j++) s += row[j] * z[j];
    x[i] = s;
  }
}

int rn_poisson(double mu) {
  // Written as a negation so that a NaN mean is refused too.
  if (!(mu > 0.0 && mu <= 350.0)) return -1;
  double L = std::exp(-mu);
  double p = rn_unif3();
  int k = 0;
  while (p > L) {
    k++;
    p *= rn_unif3();
  }
  return k;
}

int rn_rdmn(double i, int rows, int cols, const double* M, double* out) {
  if (rows != cols) return 35;
  if (!rn_mvnok && rn_mvninit(rows, M) != 0) return 35;
  if (!(i >= 1.0 && i < rn_state.dim + 1.0)) return 36;
  int k = static_cast<int>(i);
  // Only component 1 draws, so it must be asked for first; the others read the same vector. i is
  // truncated, so 2.7 reads component 2.
  if (k == 1) rn_mvn();
  *out = rn_state.vec[k];
  return 0;
}

void rn_reset() {
  // Freed first, since the assignment below overwrites the pointers and counts that release needs.
  rn_mvnfree();
  rn_state = RandomState();
}
