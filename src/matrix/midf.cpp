// The interval-data matrix commands midf(, midf1(, midf2(, midf3( and the
// Procrustes fit mproc.
#include "matrix/midf.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/sort.h"
#include "matrix/mxfunc.h"
#include "matrix/mxtab.h"
#include "numeric/svd.h"

namespace {

// The text after the command's "(", or the empty end of a text without one
// (which the argument reader then refuses).
const char* args_of(const char* text) {
  const char* p = std::strchr(text, '(');
  return p ? p + 1 : text + std::strlen(text);
}

// The pair of column operands l, u: n (the larger row count), or 0 after
// error 7 or a syntax error.  *p is set behind the comma after them.
int interval_args(const char* text, const char** p) {
  int rows = 0, cols = 0, iv = 0;
  const char* q = mx_args(args_of(text), 2, 0, &rows, &cols, &iv);
  if (!q) return 0;
  q = mx_comma(q);
  if (!q) return 0;
  if (cols != 1) {
    mx_error(7);
    return 0;
  }
  *p = q;
  return rows;
}

// Creates n results (the last closes the command).
bool make_results(const char* p, MxOut* o, int n, int rows, const char* text) {
  const char* args_end = p;
  for (int k = 0; k < n; k++) {
    p = mx_out(p, o[k], rows, 1, text, args_end, k == n - 1);
    if (!p) return false;
    if (k < n - 1 && !(p = mx_comma(p))) return false;
  }
  return true;
}

int store_results(MxOut* o, int n, const char* text, bool success) {
  int rc = 0;
  for (int k = 0; k < n; k++)
    if (mx_outstore(o[k], text, success) != 0) rc = -1;
  return success ? rc : -1;
}

// Share below x of the interval [l, u] spread uniformly, for l < x; an
// interval of width 0 lies wholly below.
inline double share(double l, double u, double x) {
  if (u == l) return 1.0;
  return ((u < x ? u : x) - l) / (u - l);
}

// The sorted distinct end points of the n intervals.
void end_points(const std::vector<double>& l, const std::vector<double>& u,
                std::vector<double>& pts) {
  pts.assign(l.begin(), l.end());
  pts.insert(pts.end(), u.begin(), u.end());
  sort_d(static_cast<int>(pts.size()), pts.data(), 0);
  std::vector<double> tmp;
  tmp.swap(pts);
  for (double v : tmp)
    if (pts.empty() || v != pts.back()) pts.push_back(v);
}

// The intervals in the order of their lower bounds.
void by_lower(std::vector<double>& l, std::vector<double>& u) {
  const int n = static_cast<int>(l.size());
  std::vector<int> perm(n);
  sort_idx_d(n, l.data(), perm.data());
  std::vector<double> l2(n), u2(n);
  for (int i = 0; i < n; i++) {
    l2[i] = l[perm[i]];
    u2[i] = u[perm[i]];
  }
  l.swap(l2);
  u.swap(u2);
}

// The uniform-spread distribution function at x of intervals sorted by
// their lower bounds; with f1, f2 also the shares lying wholly below and
// begun.
double spread_df(const std::vector<double>& l, const std::vector<double>& u, double x,
                 double* f1, double* f2) {
  double c1 = 0, c2 = 0, c3 = 0;
  for (std::size_t i = 0; i < l.size() && !(l[i] > x); i++) {
    if (u[i] <= x) c1 += 1;
    c2 += 1;
    if (l[i] < x) c3 += share(l[i], u[i], x);
  }
  if (f1) *f1 = c1;
  if (f2) *f2 = c2;
  return c3;
}

// The n bounds of the operands.  check 1: an interval of width not above
// sqrteps is error 11 and a reversed one is turned round; check 2: every
// interval must be wider than sqrteps as given (error 11); check 0: as
// given.  false after the error.
bool read_bounds(int n, std::vector<double>& l, std::vector<double>& u, int check) {
  l.resize(n);
  u.resize(n);
  for (int i = 0; i < n; i++) {
    l[i] = mx_elem(0, i + 1, 1);
    u[i] = mx_elem(1, i + 1, 1);
    const bool bad = check == 1 ? std::fabs(l[i] - u[i]) <= mach_sqrteps
                                : check == 2 && !(u[i] - mach_sqrteps > l[i]);
    if (bad) {
      mx_error(11);
      return false;
    }
    if (check == 1 && l[i] > u[i]) std::swap(l[i], u[i]);
  }
  return true;
}

}  // namespace

int midf(const char* text) {
  const char* p = nullptr;
  const int n = interval_args(text, &p);
  if (n < 1) return -1;
  std::vector<double> l, u, pts;
  if (!read_bounds(n, l, u, 1)) return -1;
  end_points(l, u, pts);
  const int k = static_cast<int>(pts.size());
  MxOut o[4];
  if (!make_results(p, o, 4, k, text)) return -1;
  by_lower(l, u);
  for (int j = 1; j <= k; j++) {
    double f1 = 0, f2 = 0;
    const double f3 = spread_df(l, u, pts[j - 1], &f1, &f2);
    o[0].v()[j] = pts[j - 1];
    o[1].v()[j] = f1 / n;
    o[2].v()[j] = f2 / n;
    o[3].v()[j] = f3 / n;
  }
  return store_results(o, 4, text, true);
}

int midf1(const char* text) {
  const char* p = nullptr;
  const int n = interval_args(text, &p);
  if (n < 1) return -1;
  MxOut o[1];
  if (!make_results(p, o, 1, n, text)) return -1;
  std::vector<double> l, u;
  read_bounds(n, l, u, 0);
  std::vector<int> perm(n);
  sort_idx_d(n, l.data(), perm.data());
  double* R = o[0].v();
  for (int i = 0; i < n; i++) {
    const double x = l[i];
    double s = 0.0;
    for (int m = 0; m < n && l[perm[m]] < x; m++) s += share(l[perm[m]], u[perm[m]], x);
    R[i + 1] = s / n;
  }
  return store_results(o, 1, text, true);
}

int midf2(const char* text) {
  const char* p = nullptr;
  const int n = interval_args(text, &p);
  if (n < 1) return -1;
  std::vector<double> l, u, pts;
  if (!read_bounds(n, l, u, 2)) return -1;
  MxOut o[1];
  if (!make_results(p, o, 1, n, text)) return -1;
  end_points(l, u, pts);
  const int k = static_cast<int>(pts.size());
  if (k < 2) return store_results(o, 1, text, false);
  std::vector<double> ls(l), us(u), F(k);
  by_lower(ls, us);
  for (int j = 0; j < k; j++) F[j] = spread_df(ls, us, pts[j], nullptr, nullptr) / n;
  double* R = o[0].v();
  for (int i = 0; i < n; i++) {
    int j = 0;
    while (j < k && !(std::fabs(l[i] - pts[j]) < mach_sqrteps)) j++;
    if (j == k || !(1.0 - F[j] > mach_eps)) return store_results(o, 1, text, false);
    double M = 0.0;
    for (int m = j; m + 1 < k; m++)
      M += 0.5 * (pts[m + 1] * pts[m + 1] - pts[m] * pts[m]) * (F[m + 1] - F[m]) /
           (pts[m + 1] - pts[m]);
    R[i + 1] = M / (1.0 - F[j]);
  }
  return store_results(o, 1, text, true);
}

int midf3(const char* text) {
  const char* p = nullptr;
  const int n = interval_args(text, &p);
  if (n < 1) return -1;
  MxOut o[2];
  if (!make_results(p, o, 2, n, text)) return -1;
  double* A = o[0].v();
  double* B = o[1].v();
  for (int i = 1; i <= n; i++) {
    const double li = mx_elem(0, i, 1), ui = mx_elem(1, i, 1);
    double sl = 0, su = 0;
    int nl = 0, nu = 0;
    for (int m = 1; m <= n; m++) {
      const double lm = mx_elem(0, m, 1), um = mx_elem(1, m, 1);
      if (lm >= li && lm <= ui) {
        sl += lm;
        nl++;
      }
      if (um >= li && um <= ui) {
        su += um;
        nu++;
      }
    }
    A[i] = nl > 0 ? sl / nl : 0.0;
    B[i] = nu > 0 ? su / nu : 0.0;
  }
  return store_results(o, 2, text, true);
}

namespace {

int mproc_fit() {
  int rows = 0, cols = 0, iv = 0;
  const char* text = cmdbuf;
  const char* p = mx_args(args_of(text), 2, 0, &rows, &cols, &iv);
  if (!p || !(p = mx_comma(p))) return -1;
  const int n = mx_oprows[0], d = mx_opcols[0];
  if (mx_oprows[1] != n || mx_opcols[1] != d) {
    mx_error(2);
    return -1;
  }
  MxOut o;
  if (!mx_out(p, o, n, d, text, p, 1)) return -1;
  // Centred configurations: target A, fitted B.
  auto A = [&](int i, int j) { return mx_opdata[0][static_cast<std::int64_t>(i - 1) * d + j]; };
  auto B = [&](int i, int j) { return mx_opdata[1][static_cast<std::int64_t>(i - 1) * d + j]; };
  std::vector<double> a(d + 1, 0.0), b(d + 1, 0.0);
  for (int j = 1; j <= d; j++) {
    for (int i = 1; i <= n; i++) {
      a[j] += A(i, j);
      b[j] += B(i, j);
    }
    a[j] /= n;
    b[j] /= n;
  }
  const std::size_t dd = static_cast<std::size_t>(d) * d + 1;
  std::vector<double> M(dd, 0.0), U(dd), V(dd), w(d + 1), T(dd, 0.0);
  double q = 0.0;
  for (int k = 1; k <= n; k++)
    for (int i = 1; i <= d; i++) {
      const double bi = B(k, i) - b[i];
      q += bi * bi;
      for (int j = 1; j <= d; j++) M[(i - 1) * d + j] += bi * (A(k, j) - a[j]);
    }
  if (la_svd(d, d, M.data(), w.data(), U.data(), V.data(), 3) != 0) {
    err_report(ERR_NOMEM, 1);
    mx_outstore(o, text, false);
    return -1;
  }
  double sw = 0.0;
  for (int i = 1; i <= d; i++) sw += w[i];
  const double s = (q <= 0.0 || std::fabs(q - sw) <= mach_sqrteps) ? 1.0 : sw / q;
  for (int i = 1; i <= d; i++)
    for (int j = 1; j <= d; j++)
      for (int k = 1; k <= d; k++) T[(i - 1) * d + j] += U[(i - 1) * d + k] * V[(j - 1) * d + k];
  std::vector<double> t(d + 1);
  for (int j = 1; j <= d; j++) {
    double bt = 0.0;
    for (int k = 1; k <= d; k++) bt += b[k] * T[(k - 1) * d + j];
    t[j] = a[j] - s * bt;
  }
  double* R = o.v();
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= d; j++) {
      double v = 0.0;
      for (int k = 1; k <= d; k++) v += B(i, k) * T[(k - 1) * d + j];
      R[static_cast<std::int64_t>(i - 1) * d + j] = s * v + t[j];
    }
  const char* f = mx_fmt.c_str();
  msg_trace("Scaling factor: ");
  msg_trace(f, s);
  msg_trace("\nRotation matrix\n");
  for (int i = 1; i <= d; i++) {
    for (int j = 1; j <= d; j++) msg_trace(f, T[(i - 1) * d + j]);
    msg_trace("\n");
  }
  msg_trace("Translation vector\n");
  for (int j = 1; j <= d; j++) msg_trace(f, t[j]);
  msg_trace("\n");
  return mx_outstore(o, text, true);
}

}  // namespace

int mproc() {
  // The matrices come in brackets: mproc(A,B,C).
  if (cmdbuf[5] != '(') {
    err_report(ERR_SYNTAX, 1);
    cmd_reset();
    return -1;
  }
  int rc = mproc_fit();
  mx_argsfree();
  cmd_reset();
  return rc;
}
