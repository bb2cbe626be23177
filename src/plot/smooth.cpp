// Curve interpolation of the plotted curves by local cubic pieces: the
// direction at each point comes from the five differences around it, so a
// point moves only the pieces next to it and the curve does not overshoot.
// Arrays are 1-based; the output may share storage with the input, since
// the points are first moved to their output positions from the last on.
#include "plot/hull.h"
#include <cmath>

namespace {

// The differences of the points at output positions 1, 1 + M, ...: index
// 1 ... L-1 the real ones, two extrapolated ones at each end.
struct Diffs {
  const double* u;
  const double* v;
  int L, M, type;
  double raw(int i, int which) const {
    const double* a = which == 0 ? u : v;
    double d = a[i * M + 1] - a[(i - 1) * M + 1];
    if (type == 1 && which == 1) d /= u[i * M + 1] - u[(i - 1) * M + 1];
    return d;
  }
  // which 0: x differences; 1: y differences (slopes for type 1).
  double at(int i, int which) const {
    if (L == 2) return raw(1, which);
    if (i >= 1 && i <= L - 1) return raw(i, which);
    if (i == 0) return 2 * raw(1, which) - raw(2, which);
    if (i == -1) return 2 * at(0, which) - raw(1, which);
    if (i == L) return 2 * raw(L - 1, which) - raw(L - 2, which);
    return 2 * at(L, which) - raw(L - 1, which);  // i == L + 1
  }
};

}  // namespace

int pl_smooth(int type, int L, const double* x, const double* y, int M, int N, double* u,
              double* v) {
  if ((type != 1 && type != 2) || L < 2 || M < 2) return -1;
  if (static_cast<long long>(L - 1) * M + 1 != N) return -1;
  if (type == 1) {
    double s = x[2] - x[1];
    if (s == 0) return -2;
    for (int i = 2; i < L; i++) {
      double d = x[i + 1] - x[i];
      if (!(s > 0 ? d > 0 : d < 0)) return -2;
    }
  } else {
    for (int i = 1; i < L; i++)
      if (x[i] == x[i + 1] && y[i] == y[i + 1]) return -3;
  }
  for (int i = L; i >= 1; i--) {
    u[(i - 1) * M + 1] = x[i];
    v[(i - 1) * M + 1] = y[i];
  }
  const Diffs D{u, v, L, M, type};
  // Direction at point i: slope t (type 1) or unit vector (c, s) (type 2).
  auto direction = [&](int i, double* c, double* s) {
    if (type == 1) {
      double m2 = D.at(i - 2, 1), m1 = D.at(i - 1, 1), m0 = D.at(i, 1), p1 = D.at(i + 1, 1);
      double w1 = std::fabs(p1 - m0), w2 = std::fabs(m1 - m2);
      if (w1 + w2 == 0) w1 = w2 = 0.5;
      *c = (w1 * m1 + w2 * m0) / (w1 + w2);
      *s = 0;
      return;
    }
    double a2 = D.at(i - 2, 0), b2 = D.at(i - 2, 1), a1 = D.at(i - 1, 0), b1 = D.at(i - 1, 1);
    double a0 = D.at(i, 0), b0 = D.at(i, 1), ap = D.at(i + 1, 0), bp = D.at(i + 1, 1);
    double w1 = std::fabs(a0 * bp - ap * b0), w2 = std::fabs(a2 * b1 - a1 * b2);
    if (w1 + w2 == 0) {
      w1 = std::hypot(a0, b0);
      w2 = std::hypot(a1, b1);
    }
    double cc = w1 * a1 + w2 * a0, ss = w1 * b1 + w2 * b0;
    double len = std::hypot(cc, ss);
    if (len != 0) {
      cc /= len;
      ss /= len;
    }
    *c = cc;
    *s = ss;
  };
  double c0, s0;
  direction(1, &c0, &s0);
  for (int i = 1; i < L; i++) {
    double c1, s1;
    direction(i + 1, &c1, &s1);
    const int o = (i - 1) * M + 1;
    const double xi = u[o], yi = v[o];
    const double ai = u[o + M] - xi, bi = v[o + M] - yi;
    if (type == 1) {
      const double mi = bi / ai;
      const double q2 = (3 * mi - 2 * c0 - c1) / ai;
      const double q3 = (c0 + c1 - 2 * mi) / (ai * ai);
      const double dz = ai / M;
      double z = 0;
      for (int j = 1; j < M; j++) {
        z += dz;
        u[o + j] = xi + z;
        v[o + j] = yi + z * (c0 + z * (q2 + z * q3));
      }
    } else {
      const double r = std::hypot(ai, bi);
      const double p1 = r * c0, p2 = 3 * ai - r * (2 * c0 + c1), p3 = ai - p1 - p2;
      const double q1 = r * s0, q2 = 3 * bi - r * (2 * s0 + s1), q3 = bi - q1 - q2;
      const double dz = 1.0 / M;
      double z = 0;
      for (int j = 1; j < M; j++) {
        z += dz;
        u[o + j] = xi + z * (p1 + z * (p2 + z * p3));
        v[o + j] = yi + z * (q1 + z * (q2 + z * q3));
      }
    }
    c0 = c1;
    s0 = s1;
  }
  return 0;
}
