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
  // 1-based views of the arrays, as the neighbourhood is counted.
  auto X = [x](int i) { return x[i - 1]; };
  const double range = X(n) - X(1);
  const double h = std::max(xs - X(nleft), X(nright) - xs);
  const double h9 = 0.999 * h, h1 = 0.001 * h;
  double a = 0;
  int j = nleft;
  for (; j <= n; j++) {
    double& wj = w[j - 1];
    wj = 0;
    double r = std::fabs(X(j) - xs);
    if (r <= h9) {
      if (r <= h1) {
        wj = 1;
      } else {
        double q = r / h;
        q = 1 - q * q * q;
        wj = q * q * q;
      }
      if (userw) wj *= rw[j - 1];
      a += wj;
    } else if (X(j) > xs) {
      break;
    }
  }
  const int nrt = j - 1;  // the rightmost point, beyond nright with ties
  if (a <= 0) return 0;
  for (j = nleft; j <= nrt; j++) w[j - 1] /= a;
  if (h > 0) {
    a = 0;
    for (j = nleft; j <= nrt; j++) a += w[j - 1] * X(j);
    double b = xs - a, c = 0;
    for (j = nleft; j <= nrt; j++) c += w[j - 1] * (X(j) - a) * (X(j) - a);
    if (std::sqrt(c) > 0.001 * range) {
      b /= c;
      for (j = nleft; j <= nrt; j++) w[j - 1] *= b * (X(j) - a) + 1;
    }
  }
  double s = 0;
  for (j = nleft; j <= nrt; j++) s += w[j - 1] * y[j - 1];
  *ys = s;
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
  for (int iter = 1; iter <= nsteps + 1; iter++) {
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
    std::sort(rw, rw + n);
    const int m1 = n / 2 + 1, m2 = n - m1 + 1;
    const double cmad = 3 * (rw[m1 - 1] + rw[m2 - 1]);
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
