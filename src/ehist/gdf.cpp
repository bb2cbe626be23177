// Censored-data distributions (gdf) and the censored-data view shared
// with lsreg1.
#include "ehist/gdf.h"

#include <algorithm>
#include <string>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/items.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/datasort.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "numeric/minimize.h"

// Turns the cases of the data matrix into distribution functions, survivor functions or expected
// values under right censoring. gdf drives the run: gdf_read fills gdf_view with values and
// censoring types, gdf_units then adds units, dimensions and patterns, and gdf_marg or gdf_joint
// writes records to a scratch file that is copied to the named output at the end. That order
// matters, because gdf_units reads the types and counts left by gdf_read. gdf_edf, gdf_kmmass and
// gdf_km work only on the arrays passed to them and leave the view alone.
GdfView gdf_view;

// Replaces out-of-range parameters instead of refusing them: opt outside 1 to 3 becomes 3, d ends
// in (0, 1] and n is at least 1. It has to run after parsing, since it tests what the user gave;
// mxit and the print format change only when their set flags are off.
void gdf_settings() {
  if (par.opt > 3 || par.opt < 1) par.opt = 3;
  if (!min_settings.mxit_set) min_settings.mxit = 20;
  if (par.d <= 0) par.d = 0.1;
  if (par.d > 1) par.d = 1;
  if (par.n < 1) par.n = 100;
  if (!par.fmtset) pf_default(10, 4);
}

void gdf_free() {
  gdf_view = GdfView();
  sort_data(0, static_cast<const int*>(nullptr), 0, 0, 0);
}

// Classifies each case as 1 exact, 2 interval censored or 3 right censored, and counts the three
// types. Returns -1 after a message when yl is missing, memory runs out or an interval is
// reversed; the view may then be partly filled, and gdf clears it through gdf_free.
int gdf_read() {
  if (par.yl < 0) {
    msg_print("Error: yl parameter is required.\n");
    return -1;
  }
  msg_print("yl: %s", vt_name[par.yl]);
  if (par.yh >= 0) msg_print("  yh: %s", vt_name[par.yh]);
  if (par.cen >= 0) msg_print("  cen: %s", vt_name[par.cen]);
  msg_print("\n");
  GdfView& g = gdf_view;
  g.n = dm_noc;
  // At least one element is requested, so an empty data matrix does not ask for arrays of size
  // zero.
  const std::size_t n = static_cast<std::size_t>(g.n > 0 ? g.n : 1);
  if (!g.y.resize(n) || !g.type.resize(n)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  g.nexact = g.ninterval = g.nright = 0;
  for (int i = 0; i < g.n; i++) {
    const double yl = dm_getval(par.yl, i);
    int t = 1;
    if (par.yh >= 0) {
      const double yh = dm_getval(par.yh, i);
      if (yh < yl) {
        msg_print("Error: no valid interval in case %d.\n", i + 1);
        return -1;
      }
      // Equal limits leave the case exact: yl = 3, yh = 3 stays type 1, while yl = 3, yh = 5
      // becomes type 2.
      if (yh > yl) t = 2;
    }
    // A cen value of practically zero means right censored. The test applies only to cases still
    // exact, so an interval case keeps type 2 whatever cen holds.
    if (par.cen >= 0 && t == 1 && std::fabs(dm_getval(par.cen, i)) <= mach_sqrteps) t = 3;
    g.y[i] = yl;
    g.type[i] = static_cast<std::int16_t>(t);
    if (t == 1) g.nexact++;
    else if (t == 2) g.ninterval++;
    else g.nright++;
  }
  return 0;
}

// Groups the cases into units and dimensions. Without grp each case is its own unit in dimension 1
// and there are no patterns; with grp the first variable identifies the unit and the second gives
// the level, so a single grp variable is refused.
int gdf_units() {
  GdfView& g = gdf_view;
  const int n = g.n;
  const std::size_t nn = static_cast<std::size_t>(n > 0 ? n : 1);
  if (par.grp_n == 1) {
    msg_print("Error: grp parameter requires at least two variables.\n");
    return -1;
  }
  if (!g.order.resize(nn) || !g.caselevel.resize(nn)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  const bool grouped = par.grp_n >= 2;
  if (!grouped) {
    g.nunits = n;
    g.ndim = 1;
    g.npat = 0;
    if (!g.ufirst.resize(nn) || !g.usize.resize(nn) || !g.level.resize(1) || !g.dimobs.resize(1) ||
        !g.dimint.resize(1) || !g.dimright.resize(1)) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    for (int i = 0; i < n; i++) {
      g.order[i] = i;
      g.ufirst[i] = i;
      g.usize[i] = 1;
      g.caselevel[i] = 1;
    }
    g.level[0] = 1;
    g.dimobs[0] = n;
    g.dimint[0] = g.ninterval;
    g.dimright[0] = g.nright;
  } else {
    if (sort_data(par.grp_n, par.grp.data(), 1, 0, 0) != 0) return -1;
    // order maps a sorted position to a case number. Data order stands in when the permutation
    // does not cover exactly n cases.
    for (int i = 0; i < n; i++) g.order[i] = dm_sortperm_n == n ? dm_sortperm[i] : i;
    const int idv = par.grp[0], lvv = par.grp[1];
    std::vector<int> levels;
    for (int i = 0; i < n; i++) {
      const double lv = dm_getval(lvv, i);
      // The range test comes before the cast because converting a double that does not fit an int
      // is undefined. Values outside the range, and NaN, become 0 and are rejected by the next
      // test.
      const int l = lv > -2147483648.0 && lv < 2147483647.0 ? static_cast<int>(lv) : 0;
      if (l < 1) {
        msg_print("Error: level variables must be positive integers.\n");
        return -1;
      }
      g.caselevel[i] = l;
      levels.push_back(l);
    }
    std::sort(levels.begin(), levels.end());
    // Levels become dense dimension indexes in ascending order: levels 5, 2, 5 give ndim = 2, with
    // level 2 at index 0 and level 5 at index 1.
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    g.ndim = static_cast<int>(levels.size());
    const std::size_t nd = static_cast<std::size_t>(g.ndim);
    if (!g.level.resize(nd) || !g.dimobs.resize(nd) || !g.dimint.resize(nd) || !g.dimright.resize(nd) ||
        !g.ufirst.resize(nn) || !g.usize.resize(nn)) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    for (int d = 0; d < g.ndim; d++) g.level[d] = levels[d];
    auto dimof = [&](int l) {
      return static_cast<int>(std::lower_bound(levels.begin(), levels.end(), l) - levels.begin());
    };
    for (int i = 0; i < n; i++) {
      const int d = dimof(g.caselevel[i]);
      g.dimobs[d]++;
      if (g.type[i] == 2) g.dimint[d]++;
      if (g.type[i] == 3) g.dimright[d]++;
    }
    // Units: runs of equal identifier in sorted order.
    g.nunits = 0;
    // ufirst and usize refer to positions in order, not to case numbers. Only neighbours with the
    // same identifier join, so the loop relies on the sort having brought them together.
    for (int p = 0; p < n;) {
      const double id = dm_getval(idv, g.order[p]);
      int q = p + 1;
      while (q < n && dm_getval(idv, g.order[q]) == id) q++;
      g.ufirst[g.nunits] = p;
      g.usize[g.nunits] = q - p;
      g.nunits++;
      p = q;
    }
    // Marginal patterns in order of first appearance.
    std::vector<std::vector<int>> pats;
    std::vector<int> units, types, upat;
    for (int u = 0; u < g.nunits; u++) {
      std::vector<int> lv;
      int ty = 1, hasi = 0, hasr = 0;
      for (int p = g.ufirst[u]; p < g.ufirst[u] + g.usize[u]; p++) {
        const int cs = g.order[p];
        // A level may occur once per unit. This also keeps each pattern no longer than ndim, which
        // the fixed row width of patlevels needs.
        if (std::find(lv.begin(), lv.end(), g.caselevel[cs]) != lv.end()) {
          msg_print("Error in unit %lg. Observations in the same unit\n", dm_getval(idv, cs));
          msg_print("must belong to different dimensions.\n");
          return -1;
        }
        lv.push_back(g.caselevel[cs]);
        if (g.type[cs] == 2) hasi = 1;
        if (g.type[cs] == 3) hasr = 1;
      }
      // Codes the unit's mix of censoring: 1 all exact, 2 with interval, 3 with right, 4 with
      // both. A pattern keeps the largest code among its units.
      ty = 1 + hasi + 2 * hasr;
      std::size_t k = 0;
      while (k < pats.size() && pats[k] != lv) k++;
      if (k == pats.size()) {
        pats.push_back(lv);
        units.push_back(0);
        types.push_back(1);
      }
      units[k]++;
      if (ty > types[k]) types[k] = ty;
      upat.push_back(static_cast<int>(k));
    }
    g.npat = static_cast<int>(pats.size());
    const std::size_t np = static_cast<std::size_t>(g.npat);
    if (!g.patlevels.resize(np * nd) || !g.patk.resize(np) || !g.patunits.resize(np) ||
        !g.pattype.resize(np) || !g.upat.resize(static_cast<std::size_t>(g.nunits))) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    for (int u = 0; u < g.nunits; u++) g.upat[u] = upat[u];
    // patlevels holds one row of ndim entries per pattern, padded with 0, which cannot be a real
    // level because levels start at 1. With ndim = 3, the pattern {1, 3} is stored as 1 3 0.
    for (int k = 0; k < g.npat; k++) {
      g.patk[k] = static_cast<int>(pats[k].size());
      g.patunits[k] = units[k];
      g.pattype[k] = types[k];
      for (int d = 0; d < g.ndim; d++)
        g.patlevels[static_cast<std::size_t>(k) * nd + d] = d < g.patk[k] ? pats[k][d] : 0;
    }
  }
  msg_print("Number of cases: %d\n", n);
  msg_print("Number of units: %d\n", g.nunits);
  msg_print("Number of dimensions (level 1): %d\n", g.ndim);
  msg_print("Number of exact cases: %d\n", g.nexact);
  msg_print("Number of interval censored cases: %d\n", g.ninterval);
  msg_print("Number of right censored cases: %d\n", g.nright);
  if (grouped) {
    msg_print("Number of marginal patterns: %d\n\n", g.npat);
    msg_print("Pattern  type     units  dimensions\n");
    for (int k = 0; k < g.npat; k++) {
      msg_print("%5d  %5d %10d  ", k + 1, g.pattype[k], g.patunits[k]);
      for (int d = 0; d < g.patk[k]; d++)
        msg_print("%2d ", g.patlevels[static_cast<std::size_t>(k) * g.ndim + d]);
      msg_print("\n");
    }
    msg_print("\n");
    msg_print("Dimension  level-1  observations  i-censored  r-censored\n");
    for (int d = 0; d < g.ndim; d++)
      msg_print("%6d     %5d    %12d  %10d  %10d\n", d + 1, g.level[d], g.dimobs[d], g.dimint[d],
                g.dimright[d]);
  }
  msg_print("\n");
  return 0;
}

// Empirical distribution without censoring. x and f need room for n entries. Mode 0 gives the
// distribution, mode 1 the survivor function, each with one row per distinct value; mode 2 returns
// every value unchanged in input order, since an exact case is its own expectation.
int gdf_edf(int n, const double* v, double* x, double* f, int mode) {
  if (mode == 2) {
    for (int i = 0; i < n; i++) x[i] = f[i] = v[i];
    return n;
  }
  std::vector<double> s(v, v + n);
  std::sort(s.begin(), s.end());
  int rows = 0;
  for (int i = 0; i < n; i++) {
    // Only the last of a run of ties makes a row, so that the share counts them all: 1, 2, 2, 5
    // gives 0.25 at 1, 0.75 at 2 and 1 at 5.
    if (i + 1 < n && s[i + 1] == s[i]) continue;
    const double share = static_cast<double>(i + 1) / n;
    x[rows] = s[i];
    f[rows] = mode == 1 ? 1 - share : share;
    rows++;
  }
  return rows;
}

// ord must list the cases by ascending value, and ev is indexed by case while mass is indexed by
// position. With n = 4 and only position 1 censored, its 0.25 is split over two successors and the
// masses are 0.25, 0, 0.375, 0.375.
void gdf_kmmass(int n, const int* ord, const int* ev, double* mass) {
  // mass of position i: 1/n plus what the censored before it passed on,
  // each passing its mass in equal parts to all after it.
  double carry = 0;
  for (int i = 0; i < n; i++) {
    const double m = 1.0 / n + carry;
    // The last position keeps its mass even when censored, as nothing follows to receive it. The
    // masses thus still sum to 1, and the divisor n - 1 - i never reaches zero.
    if (!ev[ord[i]] && i + 1 < n) {
      carry += m / (n - 1 - i);
      mass[i] = 0;
    } else {
      mass[i] = m;
    }
  }
}

// Kaplan-Meier estimate built from the redistributed masses. Modes 0 and 1 return rows in
// ascending value, at most n of them; mode 2 returns n rows in input order, with x the observed
// and f the expected value.
int gdf_km(int n, const double* v, const int* ev, double* x, double* f, int mode) {
  std::vector<int> ord(static_cast<std::size_t>(n));
  for (int i = 0; i < n; i++) ord[i] = i;
  std::stable_sort(ord.begin(), ord.end(), [v, ev](int a, int b) {
    if (v[a] != v[b]) return v[a] < v[b];
    // At equal values events sort before censored cases, so a censored case passes no mass back to
    // an event at its own time.
    return ev[a] > ev[b];
  });
  std::vector<double> mass(static_cast<std::size_t>(n));
  gdf_kmmass(n, ord.data(), ev, mass.data());
  if (mode == 2) {
    double sm = 0, smv = 0;  // mass and mass times value after position i
    // Walking backwards keeps the sums limited to later positions. A censored case gets the mean
    // of the later mass: for values 1, 2 (censored), 3, 4 the second gets (0.375 * 3 + 0.375 * 4)
    // / 0.75 = 3.5. The last position has nothing later and keeps its own value.
    for (int i = n - 1; i >= 0; i--) {
      const int c = ord[i];
      x[c] = v[c];
      if (ev[c] || i == n - 1)
        f[c] = v[c];
      else
        f[c] = sm > 0 ? smv / sm : 0;
      sm += mass[i];
      smv += mass[i] * v[c];
    }
    return n;
  }
  int rows = 0;
  double run = 0;
  for (int i = 0; i < n; i++) {
    const int c = ord[i];
    // Positions without mass add no step and are skipped, except the first, which always gives a
    // row; if it is censored, the function starts there at 0.
    if (i > 0 && !(mass[i] >= mach_sqrteps)) continue;
    run += mass[i];
    if (rows > 0 && x[rows - 1] == v[c]) {
      f[rows - 1] = run;
    } else {
      x[rows] = v[c];
      f[rows] = run;
      rows++;
    }
  }
  if (mode == 1)
    for (int r = 0; r < rows; r++) f[r] = 1 - f[r];
  return rows;
}

void gdf_title(int method, int output) {
  msg_print(method == 1 ? "Marginal calculation:" : method == 2 ? "Joint calculation (method 1):"
                                                                : "Joint calculation (method 2):");
  msg_print(output == 0 ? " distribution functions.\n\n" : output == 1 ? " survivor functions.\n\n"
                                                                      : " expected values.\n\n");
}

namespace {

// The marginal calculation for every dimension; the number of records
// written, or -1.
int gdf_marg(int mode, std::FILE* fp) {
  GdfView& g = gdf_view;
  gdf_title(1, mode);
  const char* f = par.fmtstr.c_str();
  int records = 0;
  std::vector<double> v, x, e;
  std::vector<int> ev;
  for (int d = 0; d < g.ndim; d++) {
    v.clear();
    ev.clear();
    bool cens = false;
    for (int i = 0; i < g.n; i++) {
      // Picks the cases of this dimension in data order. The arrays v and ev stay parallel, which
      // the status column of mode 2 depends on.
      if (g.caselevel[i] != g.level[d]) continue;
      v.push_back(g.y[i]);
      ev.push_back(g.type[i] == 3 ? 0 : 1);
      cens = cens || g.type[i] == 3;
    }
    const int m = static_cast<int>(v.size());
    x.assign(static_cast<std::size_t>(m), 0);
    e.assign(static_cast<std::size_t>(m), 0);
    int rows;
    if (cens) {
      msg_print("Dimension %3d: Kaplan-Meier.\n", g.level[d]);
      rows = gdf_km(m, v.data(), ev.data(), x.data(), e.data(), mode);
    } else {
      msg_print("Dimension %3d: EDF with exact data.\n", g.level[d]);
      rows = gdf_edf(m, v.data(), x.data(), e.data(), mode);
    }
    for (int r = 0; r < rows; r++) {
      std::fprintf(fp, "%4d ", g.level[d]);
      std::fprintf(fp, f, x[r]);
      // In mode 2 row r is the r-th selected case, so ev[r] belongs to it. In the other modes rows
      // are distinct values and have no single status.
      if (mode == 2) std::fprintf(fp, "%2d ", ev[r]);
      std::fprintf(fp, f, e[r]);
      std::fprintf(fp, "\n");
      records++;
    }
  }
  return records;
}

}  // namespace

int gdf() {
  if (cmd_echo(1) != 0) {
    cmd_reset();
    return -1;
  }
  msg_print("General distribution functions. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  min_defaults();
  // Comes after min_defaults, which could otherwise overwrite it, and before par_parse, so that
  // parsing starts from this tolerance.
  min_settings.tolf = 0.001;
  // The output file is named now but opened only when every record has
  // been formed: a failing command leaves an earlier file as it was.
  if (par_parse(cmdbuf + 3, RHS_TEXT, 1) != 0) {
    cmd_reset();
    return -1;
  }
  // Keeps an own copy of the file name until the output is opened after the calculation.
  const std::string outname(par.par_text.data(), static_cast<std::size_t>(par.par_text_len));
  std::FILE* scratch = nullptr;
  // Common exit once parsing has succeeded: closes the scratch file if there is one, frees the
  // view and resets the command, then hands back the status.
  auto done = [&scratch](int r) {
    if (scratch) std::fclose(scratch);
    gdf_free();
    cmd_reset();
    return r;
  };
  if (par.yh >= 0) {
    msg_print("Error: yh parameter cannot be used with gdf command.\n");
    return done(-1);
  }
  gdf_settings();
  // Modes above 2 fall back to expected values, so gdf_title and the calculations see the same
  // mode.
  if (par.prn > 2) par.prn = 2;
  msg_print("\n");
  if (gdf_read() != 0 || gdf_units() != 0) return done(-1);
  scratch = std::tmpfile();
  if (!scratch) {
    err_report(ERR_NOMEM, 1);
    return done(-1);
  }
  // Option 1 treats each dimension separately; options 2 and 3 go to gdf_joint, which receives the
  // option as its method. A negative count ends the command before the output file is touched.
  const int records = par.opt == 1 ? gdf_marg(par.prn, scratch) : gdf_joint(par.opt, par.prn, scratch);
  if (records < 0) return done(-1);
  if (outname.size() > PAR_NAMELEN || !par_rhsopen(outname.c_str(), RHS_OUTFILE)) return done(-1);
  std::rewind(scratch);
  char buf[65536];
  std::size_t got;
  // Copies in blocks until the scratch file is exhausted and stops at the first short write.
  while ((got = std::fread(buf, 1, sizeof buf, scratch)) > 0)
    if (std::fwrite(buf, 1, got, par.rhs_fp) != got) break;
  if (std::ferror(scratch)) msg_print("Error: can't write: %s\n", par.rhs_name);
  // The read status is saved before the output is closed, so the file gets closed even when
  // reading the scratch file failed.
  const bool bad = std::ferror(scratch) != 0;
  if (nv_fileclose(&par.rhs_fp, par.rhs_name) != 0 || bad) {
    par.rhs_open = 0;
    return done(-1);
  }
  par.rhs_open = 0;
  if (records > 0) msg_print("\n%d records written to: %s\n", records, par.rhs_name);
  return done(0);
}
