// The commands ineq and segr (see ineq.h).
#include "stats/ineq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "core/tuple.h"
#include "data/datamatrix.h"
#include "matrix/mpres.h"
#include "stats/descr.h"
#include "stats/dstat.h"

namespace {

// Serves successful endings too, as fail(0): it resets the command state and hands the code
// through.
int fail(int rc) {
  cmd_reset();
  return rc;
}

// Sum over pairs of different items (sorted ascending by v) of
// t_i t_j |v_i - v_j|: each value against the weights and weighted values
// below it.
double pair_spread(std::size_t n, const std::pair<double, double>* vt) {
  // Ascending order makes v at least as large as all earlier values, so the absolute value falls
  // away and one pass replaces the double loop. Values 1, 2, 4 with weight 1 add 0, 2*1 - 1 = 1
  // and 4*2 - 3 = 5, which is 6 = 1 + 3 + 2.
  double below = 0, below_v = 0, a = 0;
  for (std::size_t i = 0; i < n; i++) {
    const double v = vt[i].first, t = vt[i].second;
    a += t * (v * below - below_v);
    below += t;
    below_v += t * v;
  }
  return a;
}

}  // namespace

// Relates the mean absolute difference over pairs of different items to twice the mean. A null w
// means unit weights. The caller's x and w come back sorted by value, with each weight still
// beside its value. On lack of memory *ok is false and the result -1.
double ineq_gini(int n, double* x, double* w, bool* ok) {
  *ok = true;
  if (n <= 1) return 0;
  BookedVec<std::pair<double, double>> p;
  if (!p.resize(static_cast<std::size_t>(n))) {
    err_report(ERR_NOMEM, 1);
    *ok = false;
    return -1;
  }
  double W = 0, S = 0, W2 = 0;
  for (int i = 0; i < n; i++) {
    const double wi = w ? w[i] : 1.0;
    p[static_cast<std::size_t>(i)] = {x[i], wi};
    W += wi;
    S += wi * x[i];
    W2 += wi * wi;
  }
  std::sort(p.begin(), p.end());
  for (int i = 0; i < n; i++) {
    x[i] = p[static_cast<std::size_t>(i)].first;
    if (w) w[i] = p[static_cast<std::size_t>(i)].second;
  }
  // The sum of t_i t_j over unordered pairs; three unit weights give (9 - 3) / 2 = 3. It is 0 when
  // a single item carries all the weight, and then there is nothing to compare.
  const double B = (W * W - W2) / 2;
  if (W <= 0 || B <= 0) return 0;
  const double A = pair_spread(p.size(), p.data());
  // Twice the mean times the pair weight. For 1, 2, 4 this is 7 * 2 * 3 / 3 = 14, and the index is
  // 6 / 14 = 0.429. It becomes 0 when the values are all 0, which is caught below.
  const double E = S * 2 * B / W;
  return E != 0 ? A / E : 0.0;
}

int ineq() {
  if (cmd_echo(1) != 0) return fail(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return fail(0);
  }
  msg_print("Inequality measures. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  if (par_parse(cmdbuf + 4, RHS_VLIST, 1) != 0) return fail(-1);
  wgt_print();
  if (!par.fmtset) pf_default(10, 4);
  const int nv = par.v_n, fw = par.fmtw;
  const bool weighted = cwt_var >= 0;
  BookedVec<double> res;
  // The work arrays are sized once for the full data matrix and refilled for each variable. The
  // result matrix has one extra element because its rows start at index 1.
  if (wk_d1_alloc(dm_noc + 1) != 0 || (weighted && wk_d2_alloc(dm_noc + 1) != 0) ||
      !res.resize(static_cast<std::size_t>(nv) * 7 + 1)) {
    err_report(ERR_NOMEM, 1);
    return fail(-1);
  }
  const char* f = par.fmtstr.c_str();
  msg_print("\n");
  vt_prnamehdr();
  vt_prlabelhdr();
  msg_print("  Cases ");
  static const struct {
    int pad;
    const char* text;
  } heads[6] = {{8, " Minimum"}, {8, "  Maximum"}, {8, "     Mean"}, {6, " StdDev"}, {6, " VCoeff"}, {4, " Gini"}};
  // Each pad is the text length less 1, except in the first column, whose separating blank already
  // ends the Cases heading. With width 10 the first column takes 10 characters and the others 11.
  for (const auto& h : heads) {
    st_blanks(fw - h.pad);
    msg_print("%s", h.text);
  }
  msg_print("\n");
  prt_nchar('-', vt_namew + 1 + (vt_labelw > 0 ? vt_labelw + 1 : 0) + 8 + 6 * (fw + 1) - 1, 1);
  std::FILE* df = par.df_fp;
  for (int j = 0; j < nv; j++) {
    const int v = par.v[static_cast<std::size_t>(j)];
    vt_prname(v);
    vt_prlabel(v);
    double* x = wk_d1.data();
    double* w = weighted ? wk_d2.data() : nullptr;
    int n = 0;
    double mn = 0, mx = 0;
    for (int i = 0; i < dm_noc; i++) {
      const double xi = dm_getval(v, i);
      // Skips negative values and, through the negated test, NaN. x and w are packed together, so
      // n can be smaller than the number of cases.
      if (!(xi >= 0)) continue;
      if (n == 0 || xi < mn) mn = xi;
      if (n == 0 || xi > mx) mx = xi;
      x[n] = xi;
      if (w) w[n] = dm_getval(cwt_var, i);
      n++;
    }
    double mean = 0, sd = 0, cv = 0, gini = 0;
    // Without a usable value the row is still printed and stored, with zeros.
    if (n > 0) {
      mean = ds_wmeansd(n, x, w, &sd);
      cv = mean > 0 ? sd / mean : 0.0;
      bool ok = true;
      // Sorts the work arrays as a side effect, which is harmless here as they are filled anew for
      // the next variable.
      gini = ineq_gini(n, x, w, &ok);
      if (!ok) return fail(-1);
    }
    const double vals[6] = {mn, mx, mean, sd, cv, gini};
    msg_print("%7d ", n);
    for (double q : vals) msg_print(f, q);
    msg_print("\n");
    if (df) {
      std::fprintf(df, "%5d %7d ", j + 1, n);
      for (double q : vals) std::fprintf(df, f, q);
      std::fputc('\n', df);
    }
    // Row j begins at j * 7 + 1, so the second variable starts at element 8; the case count comes
    // first, then the six measures.
    double* r = &res[static_cast<std::size_t>(j) * 7 + 1];
    r[0] = n;
    for (int k = 0; k < 6; k++) r[k + 1] = vals[k];
  }
  if (df) {
    if (st_dfcheck() != 0) return fail(-1);
    msg_print("\nData written to: %s\n", par.df_name);
  }
  if (par.mppar_set) {
    mp_putparm(nv, 7, res.data());
    msg_print("\n");
    mp_report();
  }
  return fail(0);
}

namespace {

// One counted case of the current variable. The order looks at the class alone, so cases within a
// class stand in no fixed order, which the sums don't depend on.
struct SegCase {
  int cls;
  int group;
  double w;
  bool operator<(const SegCase& o) const { return cls < o.cls; }
};

}  // namespace

int segr() {
  if (cmd_echo(1) != 0) return fail(-1);
  if (!dm_exists) {
    err_report(ERR_NO_DATA, 1);
    return fail(0);
  }
  msg_print("Segregation measures. Current memory: %lld bytes.\n", static_cast<long long>(mem_current));
  if (par_parse(cmdbuf + 4, RHS_VLIST, 1) != 0) return fail(-1);
  if (par.g < 0) {
    msg_print("Error: no grouping variable.\n");
    return fail(-1);
  }
  const int gv = par.g;
  msg_print("Grouping variable: %s\n", vt_name[gv]);
  wgt_print();
  if (!par.fmtset) pf_default(10, 4);
  if (!par.tfmt_set) pf_tdefault(10, 4);
  const int fw = par.fmtw;
  const char* f = par.fmtstr.c_str();
  BookedVec<SegCase> cs;
  // Per class: cases, the weight sums of both groups, and (class share,
  // class total) for the Gini index.
  BookedVec<double> t0, t1;
  BookedVec<std::pair<double, double>> pt;
  // Sized once for all cases and reused; for each variable just the first n entries are valid, and
  // the rest may be left from the variable before.
  if (!cs.resize(static_cast<std::size_t>(dm_noc))) {
    err_report(ERR_NOMEM, 1);
    return fail(-1);
  }
  msg_print("\n");
  vt_prnamehdr();
  vt_prlabelhdr();
  msg_print(" Classes      Cases    Group_0    Group_1");
  st_blanks(fw - 6);
  msg_print("D-Index");
  st_blanks(fw - 6);
  msg_print("V-Ratio");
  st_blanks(fw - 3);
  msg_print("Gini\n");
  prt_nchar('-', vt_namew + 1 + (vt_labelw > 0 ? vt_labelw + 1 : 0) + 41 + 3 * (fw + 1), 1);
  std::FILE* df = par.df_fp;
  std::FILE* pf = par.ptab_fp;
  for (int j = 0; j < par.v_n; j++) {
    const int v = par.v[static_cast<std::size_t>(j)];
    vt_prname(v);
    vt_prlabel(v);
    // A case counts when its group and class values are not negative
    // (tested before the class value is truncated).
    std::size_t n = 0;
    for (int i = 0; i < dm_noc; i++) {
      const double g = dm_getval(gv, i), c = dm_getval(v, i);
      if (!(g >= 0) || !(c >= 0)) continue;
      // Group 1 is any value above 0, tested without truncation, so 0.4 belongs to it as well.
      cs[n++] = {tab_key(c), g > 0 ? 1 : 0, cwt_var >= 0 ? dm_getval(cwt_var, i) : 1.0};
    }
    // Such a variable gets no record in the output file, so the leading number in the records can
    // skip.
    if (n == 0) {
      msg_print("number of cases is zero.\n");
      continue;
    }
    std::sort(cs.begin(), cs.begin() + n);
    // After sorting, equal classes are neighbours, so the number of classes is one more than the
    // number of changes.
    std::size_t nc = 1;
    for (std::size_t i = 1; i < n; i++)
      if (cs[i].cls != cs[i - 1].cls) nc++;
    if (!t0.resize(nc) || !t1.resize(nc) || !pt.resize(nc)) {
      err_report(ERR_NOMEM, 1);
      return fail(-1);
    }
    std::fill(t0.begin(), t0.begin() + nc, 0.0);
    std::fill(t1.begin(), t1.begin() + nc, 0.0);
    BookedVec<int> key;
    if (!key.resize(nc)) {
      err_report(ERR_NOMEM, 1);
      return fail(-1);
    }
    double G0 = 0, G1 = 0;
    for (std::size_t i = 0, c = 0; i < n; i++) {
      if (i > 0 && cs[i].cls != cs[i - 1].cls) c++;
      key[c] = cs[i].cls;
      (cs[i].group ? t1 : t0)[c] += cs[i].w;
      (cs[i].group ? G1 : G0) += cs[i].w;
    }
    const double T = G0 + G1;
    // The measures divide by both group sums. If one is not positive, the sums are still printed
    // but the three measures are left out, in the files too.
    const bool both = G0 > 0 && G1 > 0;
    double D = 0, V = 0, G = 0;
    if (both) {
      const double P = G1 / T;
      std::size_t m = 0;
      for (std::size_t c = 0; c < nc; c++) {
        // Example with group sums 30, 10 and 10, 30 in two classes: D is 0.5 * (0.5 + 0.5) = 0.5.
        D += 0.5 * std::fabs(t0[c] / G0 - t1[c] / G1);
        const double tc = t0[c] + t1[c];
        // A class can have cases and yet no weight; it has no share and is left out, so m may end
        // below nc.
        if (tc > 0) {
          const double pc = t1[c] / tc;
          V += tc * (P - pc) * (P - pc);
          pt[m++] = {pc, tc};
        }
      }
      // G0 * G1 / T equals T * P * (1 - P), the value reached when no class mixes the groups, so
      // full separation gives 1. In the example above, 5 / 20 = 0.25.
      V /= G0 * G1 / T;
      // Half the sum over ordered pairs of different classes is the sum
      // over unordered pairs, formed from the classes sorted by share.
      std::sort(pt.begin(), pt.begin() + m);
      // Only the first m entries are filled and sorted. The example gives 0.5 * 40 * 40 / 1600 =
      // 0.5.
      G = pair_spread(m, pt.data()) / (G0 * G1);
    }
    if (pf) {
      std::fprintf(pf, "Variable: %s\n", vt_name[v]);
      std::fprintf(pf, "Class      Cases    Group_0    Group_1    D-Index\n");
      for (std::size_t c = 0; c < nc; c++) {
        std::fprintf(pf, "%5d %10.2f %10.2f %10.2f ", key[c], t0[c] + t1[c], t0[c], t1[c]);
        // The class's own term of D; the column adds up to the value in the Total row.
        if (both) std::fprintf(pf, "%10.4f", 0.5 * std::fabs(t0[c] / G0 - t1[c] / G1));
        std::fputc('\n', pf);
      }
      std::fprintf(pf, "Total %10.2f %10.2f %10.2f ", T, G0, G1);
      if (both) std::fprintf(pf, "%10.4f", D);
      std::fputc('\n', pf);
    }
    msg_print(" %7zu %10.2f %10.2f %10.2f ", nc, T, G0, G1);
    if (df) std::fprintf(df, "%4d %7zu %10.2f %10.2f %10.2f ", j + 1, nc, T, G0, G1);
    if (both) {
      for (double q : {D, V, G}) {
        msg_print(f, q);
        if (df) std::fprintf(df, f, q);
      }
    }
    msg_print("\n");
    if (df) std::fputc('\n', df);
  }
  if (df || pf) msg_print("\n");
  if (df) {
    if (st_dfcheck() != 0) return fail(-1);
    msg_print("Data written to: %s\n", par.df_name);
  }
  if (pf) {
    // Output is buffered, so a write error may show up only at the flush; it has to come before
    // the success message.
    if (std::fflush(pf) != 0 || std::ferror(pf)) {
      msg_print("Error: can't write to: %s\n", par.ptab_name);
      return fail(-1);
    }
    msg_print("Additional data written to: %s\n", par.ptab_name);
  }
  return fail(0);
}
