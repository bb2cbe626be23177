// Weighted moments and quantiles of data-matrix variables and of plain
// arrays (see dstat.h).
#include "stats/dstat.h"

#include <cmath>

#include "data/datamatrix.h"

namespace {

inline double case_weight(int i) {
  return cwt_var >= 0 ? dm_getval(cwt_var, i) * cwt_factor : 1.0;
}

// Sum over all cases of w (x_j - m_j)(x_k - m_k).
double cross_sum(int vj, double mj, int vk, double mk) {
  double s = 0;
  if (cwt_var >= 0) {
    for (int i = 0; i < dm_noc; i++)
      s += case_weight(i) * (dm_getval(vj, i) - mj) * (dm_getval(vk, i) - mk);
  } else {
    for (int i = 0; i < dm_noc; i++) s += (dm_getval(vj, i) - mj) * (dm_getval(vk, i) - mk);
  }
  return s;
}

}  // namespace

int ds_colmeans(int n, const std::int16_t* vars, double* means) {
  for (int j = 0; j < n; j++) means[j] = 0;
  double W = cwt_var >= 0 ? 0.0 : dm_noc;
  for (int i = 0; i < dm_noc; i++) {
    if (cwt_var >= 0) {
      double w = case_weight(i);
      W += w;
      for (int j = 0; j < n; j++) means[j] += dm_getval(vars[j], i) * w;
    } else {
      for (int j = 0; j < n; j++) means[j] += dm_getval(vars[j], i);
    }
  }
  for (int j = 0; j < n; j++) means[j] = W > 0 ? means[j] / W : 0.0;
  return 0;
}

int ds_colsd(int n, const std::int16_t* vars, double* means, double* roots) {
  ds_colmeans(n, vars, means);
  // A root is the scale of a correlation, which does not depend on the
  // scale of the weights: only fewer than two cases with a positive weight
  // leave nothing to correlate.
  int npos = 0;
  if (cwt_var >= 0) {
    for (int i = 0; i < dm_noc && npos < 2; i++)
      if (case_weight(i) > 0) npos++;
  } else {
    npos = dm_noc;
  }
  for (int j = 0; j < n; j++) {
    if (npos < 2) {
      roots[j] = 0;
      continue;
    }
    double s = cross_sum(vars[j], means[j], vars[j], means[j]);
    roots[j] = s > 0 ? std::sqrt(s) : s;
  }
  return 0;
}

int ds_corr(int n, const std::int16_t* vars, double* means, double* roots, double* packed) {
  ds_colsd(n, vars, means, roots);
  for (int j = 0; j < n; j++) {
    double* row = packed + static_cast<std::int64_t>(j) * (j + 1) / 2;
    for (int k = 0; k < j; k++) {
      double d = roots[j] * roots[k];
      row[k] = d > 0 ? cross_sum(vars[j], means[j], vars[k], means[k]) / d : -2.0;
    }
    row[j] = 1.0;
  }
  return 0;
}

int ds_cov(int n, const std::int16_t* vars, double* means, double* packed) {
  ds_colmeans(n, vars, means);
  // Case weights are frequency weights: the divisor is their sum less one,
  // so that the diagonal agrees with dstat's standard deviation.
  double D;
  if (cwt_var >= 0) {
    double W = 0;
    for (int i = 0; i < dm_noc; i++) W += case_weight(i);
    D = W > 1 ? W - 1 : 1.0;
  } else {
    D = dm_noc == 1 ? 1.0 : dm_noc - 1.0;
  }
  for (int j = 0; j < n; j++) {
    double* row = packed + static_cast<std::int64_t>(j) * (j + 1) / 2;
    for (int k = 0; k <= j; k++) {
      double c = cross_sum(vars[j], means[j], vars[k], means[k]);
      row[k] = c == 0 ? 0.0 : c / D;  // an empty sum stays +0
    }
  }
  return 0;
}

double ds_wmean(int n, const double* x, const double* w) {
  double s = 0, W = 0;
  for (int i = 0; i < n; i++) {
    double wi = w ? w[i] : 1.0;
    s += wi * x[i];
    W += wi;
  }
  return W > 0 ? s / W : 0.0;
}

double ds_wmeansd(int n, const double* x, const double* w, double* sd) {
  double s = 0, W = 0;
  for (int i = 0; i < n; i++) {
    double wi = w ? w[i] : 1.0;
    s += wi * x[i];
    W += wi;
  }
  if (!(W > 0)) {
    *sd = 0;
    return 0;
  }
  double m = s / W, ss = 0;
  for (int i = 0; i < n; i++) {
    double d = x[i] - m;
    ss += (w ? w[i] : 1.0) * d * d;
  }
  if (W > 1) ss /= W - 1;
  *sd = ss > 0 ? std::sqrt(ss) : ss;
  return m;
}

double ds_quantile(int n, const double* x, double p) {
  if (n < 1) return 0;
  if (n == 1) return x[0];
  double h = (n - 1) * p;
  double kf = std::floor(h);
  if (!(kf >= 0)) return x[0];
  if (kf >= n - 1) return x[n - 1];
  int k = static_cast<int>(kf);
  double f = h - kf;
  return (1 - f) * x[k] + f * x[k + 1];
}
