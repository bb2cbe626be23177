// Kernel weights, LOWESS and the midmean band (see lowess.h).
#include "stats/lowess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/mem.h"
#include "core/msg.h"
#include "stats/dstat.h"
#include "stats/smooth.h"

namespace {

inline double kernel_value(int code, double d, double x0, double xi) {
  const double h = d / 2, u = (x0 - xi) / h;
  switch (code) {
    case 1: return 1 / d;
    case 2: return (1 - std::fabs(x0 - xi) / h) / h;
    case 3: return 15 * (1 - u * u) * (1 - u * u) / (8 * d);
    case 4: return 3 * (1 - u * u) / (2 * d);
    default: return 0;
  }
}

// Mean of the sorted values v[0 .. n-1] that lie in [lo, hi] (0 for none).
double mean_between(int n, const double* v, double lo, double hi) {
  double s = 0;
  int c = 0;
  for (int i = 0; i < n; i++)
    if (v[i] >= lo && v[i] <= hi) {
      s += v[i];
      c++;
    }
  return c > 0 ? s / c : 0.0;
}

}  // namespace

double npreg_kernel(int code, int n, double d, double x0, const double* x, const double* y) {
  if (code < 2 || code > 4) return 0;
  double W = 0, S = 0;
  for (int i = 0; i < n; i++) {
    double k = kernel_value(code, d, x0, x[i]);
    W += k;
    S += k * y[i];
  }
  return W > 0 ? S / W : S;
}

double npreg_kernsum(int code, int n, double d, double x0, const double* x) {
  if (code < 1 || code > 4) return 0;
  double W = 0;
  for (int i = 0; i < n; i++) W += kernel_value(code, d, x0, x[i]);
  return W;
}

int lowest(const double* x, const double* y, int n, double xs, double* ys, int nleft, int nright,
           double* w, int userw, const double* rw) {
  // Positions count from 1 as the neighbourhood does; p = position - 1.
  const double range = x[n - 1] - x[0];
  const double h = std::max(xs - x[nleft - 1], x[nright - 1] - xs);
  const double h9 = 0.999 * h, h1 = 0.001 * h;
  // The points that can carry weight: from nleft up to the last x within
  // h9 to the right of xs (all ties on the right included); the walk
  // stops at the first point beyond that, so this is its end.
  const double* end = std::upper_bound(x + nleft - 1, x + n, xs + h9);
  const int pl = nleft - 1, pr = static_cast<int>(end - x);  // [pl, pr)
  // One pass: the weights (tricube in the distance, times the robustness
  // weights) and their sums around xs, from which the local line follows.
  // The points go two at a time through the vector unit.
  typedef double v2 __attribute__((vector_size(16)));
  const double hinv = h > 0 ? 1 / h : 0.0;  // h = 0: only ties, weight 1
  const v2 vxs = {xs, xs}, vh = {hinv, hinv}, one = {1, 1}, zero = {0, 0};
  const v2 v9 = {h9, h9}, v1 = {h1, h1};
  v2 sa = zero, s1v = zero, s2v = zero, syv = zero, sxyv = zero;
  auto pair = [&](int q0, v2& a0, v2& a1, v2& a2, v2& a3, v2& a4) {
    v2 xv, yv;
    std::memcpy(&xv, x + q0, sizeof xv);
    std::memcpy(&yv, y + q0, sizeof yv);
    const v2 dx = xv - vxs;
    const v2 r = dx < zero ? -dx : dx;
    v2 q = r * vh;
    q = one - q * q * q;
    v2 wv = r <= v9 ? q * q * q : zero;
    wv = r <= v1 ? one : wv;
    if (userw) {
      v2 rv;
      std::memcpy(&rv, rw + q0, sizeof rv);
      wv *= rv;
    }
    std::memcpy(w + q0, &wv, sizeof wv);
    const v2 wd = wv * dx;
    a0 += wv;
    a1 += wd;
    a2 += wd * dx;
    a3 += wv * yv;
    a4 += wd * yv;
  };
  int p = pl;
  {
    v2 ta = zero, t1 = zero, t2 = zero, ty = zero, txy = zero;
    for (; p + 4 <= pr; p += 4) {
      pair(p, sa, s1v, s2v, syv, sxyv);
      pair(p + 2, ta, t1, t2, ty, txy);
    }
    if (p + 2 <= pr) {
      pair(p, sa, s1v, s2v, syv, sxyv);
      p += 2;
    }
    sa += ta;
    s1v += t1;
    s2v += t2;
    syv += ty;
    sxyv += txy;
  }
  double a = sa[0] + sa[1], s1 = s1v[0] + s1v[1], s2 = s2v[0] + s2v[1];
  double sy = syv[0] + syv[1], sxy = sxyv[0] + sxyv[1];
  for (; p < pr; p++) {
    const double dx = x[p] - xs, r = std::fabs(dx);
    double q = r * hinv;
    q = 1 - q * q * q;
    double wj = r <= h1 ? 1.0 : (r <= h9 ? q * q * q : 0.0);
    if (userw) wj *= rw[p];
    w[p] = wj;
    a += wj;
    s1 += wj * dx;
    s2 += wj * dx * dx;
    sy += wj * y[p];
    sxy += wj * dx * y[p];
  }
  if (a <= 0) return 0;
  // Normalised: the weighted mean of x (as an offset from xs) and of y,
  // the weighted variance of x, and the slope term when x is spread.
  const double mx = s1 / a, my = sy / a;
  double fit = my;
  if (h > 0) {
    const double c = s2 / a - mx * mx;
    if (std::sqrt(c) > 0.001 * range) fit += (-mx / c) * (sxy / a - mx * my);
  }
  *ys = fit;
  return 1;
}

int lowess(const double* x, const double* y, int n, double f, int nsteps, double delta, double* ys,
           double* rw, double* res) {
  if (n < 1) return 0;
  if (n < 2) {
    ys[0] = y[0];
    return 0;
  }
  auto X = [x](int i) { return x[i - 1]; };
  auto Y = [ys](int i) -> double& { return ys[i - 1]; };
  const double fn = std::trunc(f * n);
  int ns = fn >= n ? n : static_cast<int>(fn);
  if (ns < 2) ns = 2;
  for (long long iter = 1; iter <= static_cast<long long>(nsteps) + 1; iter++) {
    int nleft = 1, nright = ns, last = 0, i = 1;
    for (;;) {
      while (nright < n && X(nright + 1) - X(i) < X(i) - X(nleft)) {
        nleft++;
        nright++;
      }
      if (!lowest(x, y, n, X(i), &Y(i), nleft, nright, res, iter > 1, rw)) Y(i) = y[i - 1];
      if (last < i - 1) {
        const double denom = X(i) - X(last);
        for (int j = last + 1; j < i; j++) {
          double alpha = (X(j) - X(last)) / denom;
          Y(j) = alpha * Y(i) + (1 - alpha) * Y(last);
        }
      }
      last = i;
      const double cut = X(last) + delta;
      for (i = last + 1; i <= n; i++) {
        if (X(i) > cut) break;
        if (X(i) == X(last)) {
          Y(i) = Y(last);
          last = i;
        }
      }
      i = std::max(last + 1, i - 1);
      if (last >= n) break;
    }
    for (int j = 0; j < n; j++) res[j] = y[j] - ys[j];
    if (iter > nsteps) break;
    for (int j = 0; j < n; j++) rw[j] = std::fabs(res[j]);
    // Six times the median absolute residual: the two middle order
    // statistics are all that is needed of the sorted residuals.
    const int m1 = n / 2 + 1, m2 = n - m1 + 1;
    std::nth_element(rw, rw + (m1 - 1), rw + n);
    const double r1 = rw[m1 - 1];
    double r2 = r1;
    if (m2 < m1) {
      std::nth_element(rw, rw + (m2 - 1), rw + (m1 - 1));
      r2 = rw[m2 - 1];
    }
    const double cmad = 3 * (r1 + r2);
    const double c9 = 0.999 * cmad, c1 = 0.001 * cmad;
    for (int j = 0; j < n; j++) {
      double r = std::fabs(res[j]);
      if (r <= c1) {
        rw[j] = 1;
      } else if (r > c9) {
        rw[j] = 0;
      } else {
        double q = r / cmad;
        q = 1 - q * q;
        rw[j] = q * q;
      }
    }
  }
  return 0;
}

double npreg_midmean(int n, double* v, int sort, int* err) {
  *err = 0;
  if (sort) std::sort(v, v + n);
  return mean_between(n, v, ds_quantile(n, v, 0.25), ds_quantile(n, v, 0.75));
}

int npreg_band(int n, double* v, double* lower, double* upper) {
  std::sort(v, v + n);
  *lower = mean_between(n, v, ds_quantile(n, v, 0.125), ds_quantile(n, v, 0.375));
  *upper = mean_between(n, v, ds_quantile(n, v, 0.625), ds_quantile(n, v, 0.875));
  return 0;
}

int npreg_midband(int n, const double* x, const double* y, int r, double* xm, double* ym,
                  float* lower, float* upper) {
  // A scratch copy of its own: the caller may hold the command's arrays.
  BookedVec<double> buf;
  if (r < 1) r = 1;
  if (r > n) r = n;
  if (n < 1) return 0;
  if (!buf.resize(static_cast<std::size_t>(r))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  int err = 0;
  for (int p = 0; p < n; p++) {
    int lo, hi;
    sm_nnwin(n, x, r, p, &lo, &hi);
    // x is sorted, so the window's copy needs no sort.
    std::memcpy(buf.data(), x + lo, sizeof(double) * static_cast<std::size_t>(r));
    xm[p] = npreg_midmean(r, buf.data(), 0, &err);
    std::memcpy(buf.data(), y + lo, sizeof(double) * static_cast<std::size_t>(r));
    const double m = npreg_midmean(r, buf.data(), 1, &err);
    ym[p] = m;
    for (int k = 0; k < r; k++) buf[static_cast<std::size_t>(k)] = y[lo + k] - m;
    double bl, bu;
    npreg_band(r, buf.data(), &bl, &bu);
    lower[p] = static_cast<float>(bl + m);
    upper[p] = static_cast<float>(bu + m);
  }
  return 0;
}
