// Running smoothers and the commands sma and smd (see smooth.h).
#include "stats/smooth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "stats/descr.h"

// Smooths data series in place with symmetric moving averages or with a chain of running medians
// and related steps, and offers nearest-neighbour means for sorted values. The commands sma and
// smd share smooth_vars, which fetches one variable at a time, smooths a copy and writes raw and
// smoothed values side by side. For smd, smd_series reads the specification character by character
// and runs smd_step for each smoothing step. A pass reads the old series and writes to a second
// buffer, so new values do not leak into neighbouring windows.
int sma_series(int n, double* x, int m, const double* w, int passes, int rule) {
  if (n <= 0 || m <= 0) return 0;
  BookedVec<double> y;
  if (!y.resize(static_cast<std::size_t>(n))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  for (int pass = 0; pass < passes; pass++) {
    for (int j = 0; j < n; j++) {
      // Without rule 2, points lacking m - 1 neighbours on both sides are copied: with n = 10 and
      // m = 3, only 2 to 7 are averaged. Rule 2 clamps the indices below instead, which repeats
      // the end value.
      if (rule != 2 && (j < m - 1 || j > n - m)) {
        y[static_cast<std::size_t>(j)] = x[j];
        continue;
      }
      double s = w[0] * x[j];
      for (int k = 1; k < m; k++) s += w[k] * (x[std::min(j + k, n - 1)] + x[std::max(j - k, 0)]);
      y[static_cast<std::size_t>(j)] = s;
    }
    std::memcpy(x, y.data(), sizeof(double) * static_cast<std::size_t>(n));
  }
  return 0;
}

// The first two swaps move the largest value to c, the third orders the other two, so b is the
// median: 3, 1, 2 becomes 1, 2, 3.
double smd_med3(double a, double b, double c) {
  if (a > b) std::swap(a, b);
  if (b > c) std::swap(b, c);
  if (a > b) std::swap(a, b);
  return b;
}

double smd_med5(double a, double b, double c, double d, double e) {
  double v[5] = {a, b, c, d, e};
  std::sort(v, v + 5);
  return v[2];
}

double smd_mid4(double a, double b, double c, double d) {
  double v[4] = {a, b, c, d};
  std::sort(v, v + 4);
  return 0.5 * (v[1] + v[2]);
}

namespace {

// A two-flat at i, i+1 (0-based) that is a local peak or valley: a flat
// inside a monotone run is no place to split.
bool split_here(const double* x, int i) {
  // Reads x[i - 1] to x[i + 2], which the caller must keep in range. The values 1 3 3 1 qualify, 1
  // 3 3 5 do not, and a flat longer than two points fails as well.
  if (x[i] != x[i + 1]) return false;
  if (x[i - 1] <= x[i] && x[i + 1] <= x[i + 2]) return false;
  if (x[i - 1] >= x[i] && x[i + 1] >= x[i + 2]) return false;
  return true;
}

}  // namespace

// One smoothing step on x, with y as a work array of at least n values. With repeat set, the step
// is applied again until no value moves by more than eps; series of one or two points stay as they
// are.
void smd_step(int n, double* x, double* y, int kind, int rule, int repeat, int left) {
  if (n <= 2) return;
  const double eps = mach_sqrteps;
  for (;;) {
    // Starting from a copy keeps the old value wherever the chosen step sets none, such as at the
    // ends.
    std::memcpy(y, x, sizeof(double) * static_cast<std::size_t>(n));
    switch (kind) {
      case 0:
        for (int i = 1; i < n - 1; i++) y[i] = 0.25 * x[i - 1] + 0.5 * x[i] + 0.25 * x[i + 1];
        if (rule == 2) {
          // This is the interior formula with x[0] standing in for its missing left neighbour:
          // 0.25 + 0.5 gives the 0.75.
          y[0] = 0.75 * x[0] + 0.25 * x[1];
          y[n - 1] = 0.75 * x[n - 1] + 0.25 * x[n - 2];
        }
        break;
      case 1:
        for (int i = 2; i <= n - 4; i++)
          if (split_here(x, i)) {
            // 3 * x[i - 1] - 2 * x[i - 2] extends the line through the two points before the flat
            // by two steps. With 1, 2 before a flat of 5 it gives 4, and the median of 4, 2 and 5
            // is 4.
            y[i] = smd_med3(3 * x[i - 1] - 2 * x[i - 2], x[i - 1], x[i]);
            y[i + 1] = smd_med3(x[i + 1], x[i + 2], 3 * x[i + 2] - 2 * x[i + 3]);
          }
        break;
      case 2:
        // An average of two lies half a step off its index. A left step followed by a right one
        // cancels the shift and gives the interior weights 0.25, 0.5, 0.25 of kind 0.
        if (left)
          for (int i = 1; i < n; i++) y[i] = 0.5 * x[i] + 0.5 * x[i - 1];
        else
          for (int i = 0; i < n - 1; i++) y[i] = 0.5 * x[i] + 0.5 * x[i + 1];
        break;
      case 3:
        for (int i = 1; i < n - 1; i++) y[i] = smd_med3(x[i - 1], x[i], x[i + 1]);
        break;
      case 4:
        for (int i = 1; i < n - 1; i++) {
          if (left)
            y[i] = i == 1 ? smd_med3(x[0], x[1], x[2]) : smd_mid4(x[i - 2], x[i - 1], x[i], x[i + 1]);
          else
            y[i] = i == n - 2 ? smd_med3(x[n - 3], x[n - 2], x[n - 1])
                              : smd_mid4(x[i - 1], x[i], x[i + 1], x[i + 2]);
        }
        break;
      case 5:
        for (int i = 1; i < n - 1; i++) {
          if (i == 1 || i == n - 2)
            y[i] = smd_med3(x[i - 1], x[i], x[i + 1]);
          else
            y[i] = smd_med5(x[i - 2], x[i - 1], x[i], x[i + 1], x[i + 2]);
        }
        break;
      default:
        break;
    }
    if (rule == 3 && (kind == 3 || kind == 5)) {
      // The end is judged against neighbours that are already smoothed, so this must follow the
      // switch. With y[1] = 4, y[2] = 5 and x[0] = 10, the median of 2, 10 and 4 sets y[0] to 4.
      y[0] = smd_med3(3 * y[1] - 2 * y[2], x[0], y[1]);
      y[n - 1] = smd_med3(3 * y[n - 2] - 2 * y[n - 3], x[n - 1], y[n - 2]);
    }
    bool changed = false;
    for (int i = 0; i < n && !changed; i++)
      if (std::fabs(y[i] - x[i]) > eps) changed = true;
    std::memcpy(x, y, sizeof(double) * static_cast<std::size_t>(n));
    if (!repeat || !changed) return;
  }
}

// Returns -1 for a character it can't use and -2 when memory runs out; x may be partly smoothed
// after -1. A series of at most one value returns 0 before the specification is looked at.
int smd_series(const char* spec, int rule, int n, double* x) {
  if (n <= 1) return 0;
  BookedVec<double> c, y;
  if (!c.resize(static_cast<std::size_t>(n)) || !y.resize(static_cast<std::size_t>(n))) {
    err_report(ERR_NOMEM, 1);
    return -2;
  }
  std::memcpy(c.data(), x, sizeof(double) * static_cast<std::size_t>(n));
  for (int pass = 0; pass < 2; pass++) {
    int left = 1;
    for (const char* p = spec; *p; p++) {
      int kind = -1, repeat = 0;
      switch (*p) {
        case 'H': kind = 0; break;
        case 'S': kind = 1; break;
        case '2': kind = 2; break;
        case '3': kind = 3; break;
        case '4': kind = 4; break;
        case '5': kind = 5; break;
        case 't':
          // A t is accepted only as the last character, since it closes the pass.
          if (p[1] != '\0') return -1;
          if (pass == 0) {
            // The residuals of the first smooth, smoothed once more.
            for (int i = 0; i < n; i++) {
              double s = x[i];
              // x becomes the residuals and c keeps the first smooth, which the second pass adds
              // back. A raw 10 smoothed to 7 leaves 3; if that is smoothed to 1, the result is 8.
              x[i] = c[static_cast<std::size_t>(i)] - s;
              c[static_cast<std::size_t>(i)] = s;
            }
          } else {
            for (int i = 0; i < n; i++) x[i] += c[static_cast<std::size_t>(i)];
          }
          continue;
        default:
          return -1;
      }
      // R is taken only directly after 3 or 5. Anywhere else it reaches the default case and is a
      // syntax error.
      if ((kind == 3 || kind == 5) && p[1] == 'R') {
        repeat = 1;
        p++;
      }
      smd_step(n, x, y.data(), kind, rule, repeat, left);
      // Even-length steps alternate sides so that their half-step shifts cancel in pairs; each
      // pass starts on the left again.
      if (kind == 2 || kind == 4) left = !left;
    }
    if (pass == 0 && (spec[0] == '\0' || spec[std::strlen(spec) - 1] != 't')) break;
  }
  return 0;
}

// Grows a window of r points around i, taking the nearer outside neighbour each time. x must be in
// ascending order, because the distances are taken without absolute values.
void sm_nnwin(int n, const double* x, int r, int i, int* lo, int* hi) {
  if (r < 1) r = 1;
  if (r >= n) {
    *lo = 0;
    *hi = n - 1;
    return;
  }
  int a = i, b = i;
  for (int k = 1; k < r; k++) {
    if (a > 0 && b < n - 1) {
      // Equal distances go to the left: for 0, 1, 2 with i = 1 and r = 2 the window is 0 to 1.
      if (x[b + 1] - x[i] < x[i] - x[a - 1])
        b++;
      else
        a--;
    } else if (a == 0) {
      b++;
    } else {
      a--;
    }
  }
  *lo = a;
  *hi = b;
}

// out must not overlap x, as later windows still read the original values. When r reaches n, the
// values are copied and not averaged.
void sm_nnmean(int n, const double* x, double* out, int r) {
  if (r < 1) r = 1;
  for (int i = 0; i < n; i++) {
    if (r >= n) {
      out[i] = x[i];
      continue;
    }
    int lo, hi;
    sm_nnwin(n, x, r, i, &lo, &hi);
    double s = 0;
    for (int j = lo; j <= hi; j++) s += x[j];
    out[i] = s / (hi - lo + 1);
  }
}

namespace {

int fail(int rc) {
  cmd_reset();
  return rc;
}

// The records of one smoothed variable: the counter of variables with
// cases, the running number, the value and its smooth, to the df= file or
// to the protocol.
void smooth_records(int var_no, int n, const double* raw, const double* sm, long* records) {
  const char* f = par.fmtstr.c_str();
  std::FILE* df = par.df_fp;
  for (int i = 0; i < n; i++) {
    if (df) {
      std::fprintf(df, "%3d %6d ", var_no, i + 1);
      std::fprintf(df, f, raw[i]);
      std::fprintf(df, f, sm[i]);
      std::fputc('\n', df);
    } else {
      msg_print("%3d %6d ", var_no, i + 1);
      msg_print(f, raw[i]);
      msg_print(f, sm[i]);
      msg_print("\n");
    }
  }
  *records += n;
}

// Both commands: every listed variable in the selected cases, smoothed by
// smooth(n, values); 0, or the failure of the smoother.
template <class Smooth>
int smooth_vars(Smooth smooth, long* records) {
  if (wk_d1_alloc(dm_noc + 1) != 0 || wk_d2_alloc(dm_noc + 1) != 0) return -2;
  int counted = 0;
  for (int j = 0; j < par.v_n; j++) {
    int v = par.v[static_cast<std::size_t>(j)];
    if (par.df_fp)
      std::fprintf(par.df_fp, "# Var: %s\n", vt_name[v]);
    else
      msg_print("\nVariable: %s\n", vt_name[v]);
    int n = sel_get1(wk_d1.data(), v, -1, 0);
    if (n == 0) continue;
    // The smoother overwrites its input, and the records need the raw values too.
    std::memcpy(wk_d2.data(), wk_d1.data(), sizeof(double) * static_cast<std::size_t>(n));
    int rc = smooth(n, wk_d2.data());
    if (rc != 0) return rc;
    smooth_records(counted, n, wk_d1.data(), wk_d2.data(), records);
    counted++;
  }
  return 0;
}

}  // namespace

int sma() {
  if (cmd_echo(1) != 0) return fail(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return fail(0);
  }
  msg_print("Moving averages. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  if (par_parse(cmdbuf + 3, RHS_VLIST, 1) != 0) return fail(-1);
  const int m = par.t_n;
  if (m < 2) {
    msg_print("Error: gss parameter must specify at least two weights.\n");
    return fail(-1);
  }
  const double* w = par.t.data();
  const int passes = par.r < 1 ? 1 : par.r;
  const int rule = par.opt == 2 ? 2 : 1;
  if (!par.fmtset) pf_default(10, 4);
  msg_print("Weights:");
  // The weights are given from the centre outwards, so 0.5 and 0.25 print as 0.25 0.5 0.25.
  for (int k = m - 1; k > 0; k--) msg_print(" %lg", w[k]);
  for (int k = 0; k < m; k++) msg_print(" %lg", w[k]);
  msg_print("\n");
  double sum = w[0];
  for (int k = 1; k < m; k++) {
    if (w[k] < 0) {
      msg_print("Error: negative weights are not allowed.\n");
      return fail(-1);
    }
    // Side weights apply on both sides and count twice. The sum is only reported: sma_series does
    // not divide by it, so a sum other than 1 rescales the series on every pass.
    sum += 2 * w[k];
  }
  msg_print("Sum of weights: %lg\n", sum);
  msg_print("Using: %s", rule == 2 ? "replicate end-value rule.\n" : "copy-on end-value rule.\n");
  msg_print("Repeat factor: %d\n", passes);
  long records = 0;
  int rc = smooth_vars([&](int n, double* x) { return sma_series(n, x, m, w, passes, rule); }, &records);
  if (rc == 0) rc = par.df_fp ? st_dfrecords(records) : 0;
  return fail(rc == 0 ? 0 : -1);
}

int smd() {
  if (cmd_echo(1) != 0) return fail(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return fail(0);
  }
  msg_print("Running Median Smoother. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  if (par_parse(cmdbuf + 3, RHS_VLIST, 1) != 0) return fail(-1);
  if (par.par_text_len <= 0 || par.opt < 1 || par.opt > 3) {
    err_report(ERR_SYNTAX, 1);
    return fail(-1);
  }
  // The text comes with a length, while smd_series walks to a terminating null, which the string
  // supplies.
  const std::string spec(par.par_text.data(), static_cast<std::size_t>(par.par_text_len));
  const int rule = par.opt;
  if (!par.fmtset) pf_default(10, 4);
  msg_print("Using: sm=[%s]\nUsing: ", spec.c_str());
  msg_print("%s", rule == 1   ? "copy-on end-value rule.\n"
                  : rule == 2 ? "replicate end-value rule.\n"
                              : "end-value smoothing.\n");
  if (par.df_fp) std::fprintf(par.df_fp, "# Running medians [%s]\n", spec.c_str());
  long records = 0;
  int rc = smooth_vars([&](int n, double* x) { return smd_series(spec.c_str(), rule, n, x); }, &records);
  // Only -1 means a bad specification; -2 is a memory failure. The specification is first read
  // while a variable is being smoothed, so this message follows that variable's heading.
  if (rc == -1) msg_print("Syntax error: [%s]\n", spec.c_str());
  if (rc == 0) rc = par.df_fp ? st_dfrecords(records) : 0;
  return fail(rc == 0 ? 0 : -1);
}
