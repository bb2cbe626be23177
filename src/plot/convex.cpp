// The planar convex hull: the points are split by chords between corners
// already found, and the point of each part farthest outside its chord
// becomes the next corner.  Offsets from a chord are measured by the cross
// product in double precision; the sets of pending chords share one work
// array, so nothing is allocated after the start.
#include "plot/hull.h"
#include <new>
#include <vector>

namespace {

struct Chord {
  int p, q;      // positions of the chord's corners in hull
  int b, k;      // its point set: pool[b .. b+k)
};

// Offset of point i outside the chord from (xp, yp) to (xq, yq): positive
// on the right-hand side of the chord traversed from p to q.
inline double outside(const double* x, const double* y, double xp, double yp, double xq,
                      double yq, int i) {
  return (yq - yp) * (x[i] - xp) - (xq - xp) * (y[i] - yp);
}

}  // namespace

int convex(const double* x, const double* y, int m, int* sub, int* hull, int* next) {
  if (m < 1) return 0;
  if (m == 1) {
    hull[1] = sub[1];
    next[1] = 1;
    return 1;
  }
  if (m == 2) {
    hull[1] = sub[2];
    hull[2] = sub[1];
    next[1] = 2;
    next[2] = 1;
    return x[sub[1]] == x[sub[2]] && y[sub[1]] == y[sub[2]] ? 1 : 2;
  }
  int ix = 1, in = 1;
  for (int i = 2; i <= m; i++) {
    if (x[sub[i]] > x[sub[ix]]) ix = i;
    if (x[sub[i]] < x[sub[in]]) in = i;
  }
  if (ix == in) {
    // All points on one vertical line: the topmost and the bottommost.
    int it = 1, ib = 1;
    for (int i = 2; i <= m; i++) {
      if (y[sub[i]] > y[sub[it]]) it = i;
      if (y[sub[i]] < y[sub[ib]]) ib = i;
    }
    if (it == ib) {
      hull[1] = sub[1];
      next[1] = 1;
      return 1;
    }
    hull[1] = sub[it];
    hull[2] = sub[ib];
    next[1] = 2;
    next[2] = 1;
    return 2;
  }
  // Shared extreme x: the highest of the rightmost, the lowest of the
  // leftmost (the first in sub order among equal y).
  const double xr = x[sub[ix]], xl = x[sub[in]];
  for (int i = 1; i <= m; i++) {
    int k = sub[i];
    if (x[k] == xr && y[k] > y[sub[ix]]) ix = i;
    if (x[k] == xl && y[k] < y[sub[in]]) in = i;
  }
  const int kx = sub[ix], kn = sub[in];
  hull[1] = kx;
  hull[2] = kn;
  next[1] = 2;
  next[2] = 1;
  int nh = 2;
  // kx and kn to the end of sub; the other points stay in front.
  std::swap(sub[ix], sub[m]);
  if (in == m) in = ix;
  std::swap(sub[in], sub[m - 1]);

  std::vector<int> pool, tmp;
  std::vector<Chord> stack;
  try {
    pool.resize(static_cast<std::size_t>(m) + 1);
    tmp.resize(static_cast<std::size_t>(m) + 1);
    stack.reserve(static_cast<std::size_t>(m) + 2);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Upper set (outside the chord kx to kn) and lower set (outside kn to kx).
  int nu = 0, nl = 0;
  {
    const double xa = x[kx], ya = y[kx], xb = x[kn], yb = y[kn];
    for (int i = 1; i <= m - 2; i++) {
      double d = outside(x, y, xa, ya, xb, yb, sub[i]);
      if (d > 0) pool[nu++] = sub[i];
      else if (d < 0) tmp[nl++] = sub[i];
    }
    for (int i = 0; i < nl; i++) pool[nu + i] = tmp[i];
  }
  if (nl > 0) stack.push_back({2, 1, nu, nl});
  if (nu > 0) stack.push_back({1, 2, 0, nu});
  while (!stack.empty()) {
    Chord c = stack.back();
    stack.pop_back();
    const int P = hull[c.p], Q = hull[c.q];
    const double xp = x[P], yp = y[P], xq = x[Q], yq = y[Q];
    // The farthest point (the last among equal offsets) becomes a corner.
    int jf = c.b;
    double best = outside(x, y, xp, yp, xq, yq, pool[c.b]);
    for (int j = c.b + 1; j < c.b + c.k; j++) {
      double d = outside(x, y, xp, yp, xq, yq, pool[j]);
      if (d >= best) {
        best = d;
        jf = j;
      }
    }
    const int F = pool[jf];
    const int t = ++nh;
    hull[t] = F;
    next[t] = next[c.p];
    next[c.p] = t;
    // Outside P to F, then, of the rest, outside F to Q.
    const double xf = x[F], yf = y[F];
    int na = 0, nb = 0;
    for (int j = c.b; j < c.b + c.k; j++) {
      if (j == jf) continue;
      int i = pool[j];
      if (outside(x, y, xp, yp, xf, yf, i) > 0) pool[c.b + na++] = i;
      else if (outside(x, y, xf, yf, xq, yq, i) > 0) tmp[nb++] = i;
    }
    for (int j = 0; j < nb; j++) pool[c.b + na + j] = tmp[j];
    if (nb > 0) stack.push_back({t, c.q, c.b + na, nb});
    if (na > 0) stack.push_back({c.p, t, c.b, na});
  }
  return nh;
}
