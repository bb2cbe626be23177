// Joint distributions of censored data over the dimensions of units
// (gdf opt=2 and 3, lsreg1 opt=2 and 3): per marginal pattern the joint
// empirical distribution of exact data, the iterative estimate on a grid
// of boxes (method 1) and the local redistribution of censored mass to
// neighbouring units (method 2).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "data/datamatrix.h"
#include "ehist/gdf.h"
#include "numeric/minimize.h"

namespace {

// One pattern: its units' cases (nu x k, level order), values and types.
struct Pattern {
  // k is the number of dimensions of this pattern and can be smaller than the ndim of the view.
  int index = 0, nu = 0, k = 0;
  // Row-major layout shared by cell, val and type: unit u and dimension d sit at u * k + d, where
  // u counts the units of this pattern and not those of the view.
  std::vector<int> cell;        // nu x k case indices
  std::vector<double> val;      // nu x k values
  std::vector<int> type;        // nu x k observation types
  // Filled by gdf_domain; gdf_boxes derives N, T and width from them and so has to run after it.
  std::vector<double> lo, hi;   // domain per dimension
  // T is N to the power k.
  int N = 1, T = 1;             // boxes per dimension, in all
  std::vector<double> width;
  double v(int u, int d) const { return val[static_cast<std::size_t>(u) * k + d]; }
  int t(int u, int d) const { return type[static_cast<std::size_t>(u) * k + d]; }
};

// Cell pointers, values (v or the yl= values) and types of pattern p.
void gdf_cptr(int p, const double* v, Pattern& pt) {
  // Collects the units of pattern p in view order, so row iu is the iu-th unit whose upat equals
  // p. The arrays are sized from patunits before the scan.
  const GdfView& g = gdf_view;
  pt.index = p;
  pt.nu = g.patunits[p];
  pt.k = g.patk[p];
  const std::size_t sz = static_cast<std::size_t>(pt.nu) * pt.k;
  pt.cell.assign(sz, 0);
  pt.val.assign(sz, 0);
  pt.type.assign(sz, 1);
  int iu = 0;
  for (int u = 0; u < g.nunits; u++) {
    if (g.upat[u] != p) continue;
    // Keeps the writes below inside arrays sized for pt.nu units.
    if (iu >= pt.nu) break;
    for (int d = 0; d < pt.k; d++) {
      // The cases of a unit are adjacent in the sorted order, so its first position plus d gives
      // the case of the pattern's dimension d.
      const int cs = g.order[g.ufirst[u] + d];
      const std::size_t q = static_cast<std::size_t>(iu) * pt.k + d;
      pt.cell[q] = cs;
      pt.val[q] = v ? v[cs] : g.y[cs];
      pt.type[q] = g.type[cs];
    }
    iu++;
  }
  if (iu != pt.nu) {
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR in gdf_cptr (iu=%d, nu=%d)\n", iu, pt.nu);
    std::fflush(stderr);
    std::_Exit(2);
  }
}

// The output stream of a print mode: 1 the protocol, 2 the prot= file.
void out_print(int mode, const char* fmt, double x) {
  // With mode 2 and no open prot= file nothing is printed, and the caller is not told.
  if (mode == 1) msg_print(fmt, x);
  else if (mode == 2 && par.prot_fp) std::fprintf(par.prot_fp, fmt, x);
}
void out_text(int mode, const char* text) {
  if (mode == 1) msg_print("%s", text);
  else if (mode == 2 && par.prot_fp) std::fputs(text, par.prot_fp);
}

// The domain of a pattern; delta > 0 prints d (hi - lo) per dimension.
int gdf_domain(Pattern& pt, int pmode, double delta) {
  const GdfView& g = gdf_view;
  pt.lo.assign(static_cast<std::size_t>(pt.k), 0);
  pt.hi.assign(static_cast<std::size_t>(pt.k), 0);
  for (int d = 0; d < pt.k; d++) {
    // The search starts from unit 0, so the pattern needs at least one unit.
    double lo = pt.v(0, d), hi = lo;
    for (int u = 0; u < pt.nu; u++) {
      const double x = pt.v(u, d);
      double top = x;
      // An interval-censored value reaches up to its yh= value, which can only raise the upper
      // limit; the lower limit comes from the yl= side alone.
      if (par.yh >= 0 && pt.t(u, d) == 2) top = dm_getval(par.yh, pt.cell[static_cast<std::size_t>(u) * pt.k + d]);
      lo = std::min(lo, x);
      hi = std::max(hi, top);
    }
    if (par.sc > 0) {
      // sc= widens the domain by the same amount on both sides: values from 2 to 8 with sc=1 give
      // 1 to 9.
      lo -= par.sc;
      hi += par.sc;
    }
    pt.lo[d] = lo;
    pt.hi[d] = hi;
  }
  char buf[64];
  out_text(pmode, "Domain");
  if (par.sc > 0) out_print(pmode, " (sc=%lg)", par.sc);
  out_text(pmode, "\n");
  for (int d = 0; d < pt.k; d++) {
    std::snprintf(buf, sizeof buf, "%3d ", g.patlevels[static_cast<std::size_t>(pt.index) * g.ndim + d]);
    out_text(pmode, buf);
    out_print(pmode, par.tfmt_str.c_str(), pt.lo[d]);
    out_print(pmode, par.tfmt_str.c_str(), pt.hi[d]);
    if (delta > 0) out_print(pmode, "  delta: %lg", delta * (pt.hi[d] - pt.lo[d]));
    out_text(pmode, "\n");
  }
  out_text(pmode, "\n");
  // Checked after the printing, so the limits of the failing dimension are already visible. A
  // range no wider than mach_sqrteps would give box widths near zero, and gdf_edf3m divides by
  // them.
  for (int d = 0; d < pt.k; d++)
    if (pt.lo[d] + mach_sqrteps >= pt.hi[d]) {
      msg_print("Error: domain is empty.\n");
      return -1;
    }
  return 0;
}

void gdf_boxes(Pattern& pt, int n, int pmode) {
  if (n < 1) n = 100;
  // The k-th root of n, rounded to the nearest integer, so the total can differ from n: n=100
  // gives 10 boxes per dimension and 100 in all for k=2, but 5 per dimension and 125 in all for
  // k=3.
  int N = static_cast<int>(std::exp(std::log(static_cast<double>(n)) / pt.k) + 0.5);
  if (N < 1) N = 1;
  long long T = 1;
  for (int d = 0; d < pt.k; d++) T *= N;
  pt.N = N;
  pt.T = static_cast<int>(T);
  pt.width.assign(static_cast<std::size_t>(pt.k), 0);
  for (int d = 0; d < pt.k; d++) pt.width[d] = (pt.hi[d] - pt.lo[d]) / N;
  char buf[96];
  std::snprintf(buf, sizeof buf, "Number of boxes in each dimension: %d. Total: %d\n", pt.N, pt.T);
  out_text(pmode, buf);
}

// The per-dimension counts of a pattern: "Dimension  i-censored ..."
void dim_table(const Pattern& pt, bool interval) {
  const GdfView& g = gdf_view;
  msg_print("Dimension  i-censored  r-censored  observations\n");
  for (int d = 0; d < pt.k; d++) {
    int ni = 0, nr = 0;
    for (int u = 0; u < pt.nu; u++) {
      if (pt.t(u, d) == 2) ni++;
      if (pt.t(u, d) == 3) nr++;
    }
    // The local method passes interval as false and gets 0 in the second column: it tests for type
    // 3 only and treats an interval-censored value like an exact one at its yl= value.
    msg_print("%6d    %11d %11d  %12d\n", g.patlevels[static_cast<std::size_t>(pt.index) * g.ndim + d],
              interval ? ni : 0, nr, pt.nu);
  }
  msg_print("\n");
}

// Method 1: out values (nu x k) and estimates (nu, or nu x k expected
// values in mode 2).
int gdf_edf3m(Pattern& pt, std::vector<double>& ox, std::vector<double>& oe, int mode, bool print,
              int mxit, double tol) {
  // Puts the units into boxes, reduces the grid to boxes that can carry mass, and then repeats a
  // self-consistency step: a censored unit spreads its mass 1/nu over its region in proportion to
  // the current densities until they settle.
  const int nu = pt.nu, k = pt.k, N = pt.N, T = pt.T;
  std::vector<double> y(pt.val);
  std::vector<char> cens(static_cast<std::size_t>(nu), 0);
  for (int u = 0; u < nu; u++)
    for (int d = 0; d < k; d++) {
      const int t = pt.t(u, d);
      // The small shift moves a right-censored value lying on a box edge into the next box. With
      // lo=0 and width 1, an exact 3 falls in box 3 and a censored 3 in box 4, so its region
      // starts above the exact value.
      if (t == 3) y[static_cast<std::size_t>(u) * k + d] += mach_sqrteps;
      // One censored dimension is enough to treat the whole unit as censored.
      if (t == 2 || t == 3) cens[u] = 1;
    }
  if (print) dim_table(pt, true);
  // Boxes (1 ... N per dimension) and the status of every unit.
  std::vector<int> box(static_cast<std::size_t>(nu) * k, 1), status(static_cast<std::size_t>(nu), 0),
      ubox(static_cast<std::size_t>(nu), 0);
  for (int u = 0; u < nu; u++) {
    // num is the zero-based box number with dimension 0 running fastest: for N=10, boxes 3 and 5
    // give 2 + 4 * 10 = 42. coord must undo exactly this numbering.
    int num = 0, mul = 1;
    for (int d = 0; d < k; d++) {
      const double x = y[static_cast<std::size_t>(u) * k + d];
      const bool rc = pt.t(u, d) == 3;
      // The limit moves up by the same shift as the censored values; otherwise a unit censored at
      // the upper limit would count as outside the domain.
      const double top = pt.hi[d] + (rc ? mach_sqrteps : 0.0);
      int b;
      if (x < pt.lo[d] || x > top) {
        b = 0;
        // A unit outside the domain in one dimension is left out of the estimation altogether, and
        // its mass is missing from the total.
        status[u] = -1;
      } else {
        // Every value of the domain lies in a box of 1 ... N.
        b = static_cast<int>(std::ceil((x - pt.lo[d]) / pt.width[d]));
        // A value equal to lo gives ceil(0) = 0 and is raised to box 1. The cap at N catches the
        // shifted censored values at the upper limit and rounding in the division.
        if (b < 1) b = 1;
        if (b > N) b = N;
      }
      box[static_cast<std::size_t>(u) * k + d] = b;
      num += (b > 0 ? b - 1 : 0) * mul;
      mul *= N;
    }
    ubox[u] = num;
  }
  // Coordinates of a box number.
  auto coord = [N, k](int bx, int* c) {
    for (int d = 0; d < k; d++) {
      c[d] = bx % N + 1;
      bx /= N;
    }
  };
  // Whether box bx lies in the region of unit u.
  std::vector<int> cc(static_cast<std::size_t>(k));
  // In a right-censored dimension the region holds the unit's own box and those above it; in the
  // other dimensions only its own box. With N=10, censored box 7 leaves boxes 7 to 10. The lambda
  // overwrites the shared scratch cc.
  auto in_region = [&](int u, int bx) {
    coord(bx, cc.data());
    for (int d = 0; d < k; d++) {
      const int b = box[static_cast<std::size_t>(u) * k + d];
      if (pt.t(u, d) == 3 ? cc[d] < b : cc[d] != b) return false;
    }
    return true;
  };
  // Marked boxes: exact (holding an uncensored unit) or covered.
  std::vector<int> mark(static_cast<std::size_t>(T), 0);  // 0 none, 1 covered, 2 exact
  // The exact boxes are marked first, because the covering pass below changes only unmarked boxes.
  // In the other order a box with exact units could lose its mark 2 and nexact would be wrong.
  for (int u = 0; u < nu; u++)
    if (status[u] >= 0 && !cens[u]) mark[ubox[u]] = 2;
  for (int u = 0; u < nu; u++) {
    if (status[u] < 0 || !cens[u]) continue;
    for (int bx = 0; bx < T; bx++)
      if (mark[bx] == 0 && in_region(u, bx)) mark[bx] = 1;
  }
  std::vector<int> red;  // the reduced grid: marked boxes in box order
  // Maps a full box number to its place in red; -1 stays for boxes that are not marked.
  std::vector<int> redof(static_cast<std::size_t>(T), -1);
  int nexact = 0;
  for (int bx = 0; bx < T; bx++)
    if (mark[bx]) {
      redof[bx] = static_cast<int>(red.size());
      red.push_back(bx);
      if (mark[bx] == 2) nexact++;
    }
  const int R = static_cast<int>(red.size());
  std::FILE* pf = par.prot_fp;
  if (pf) {
    std::fprintf(pf, "\nLocation of observations in grid.\n");
    for (int u = 0; u < nu; u++) std::fprintf(pf, "%6d %3d %5d\n", u + 1, status[u], ubox[u] + 1);
    std::fprintf(pf, "\nPointers to reduced grid\n");
    for (int r = 0; r < R; r++) std::fprintf(pf, "%4d %4d\n", red[r] + 1, r + 1);
    std::fprintf(pf, "Number of boxes, total: %d  reduced: %d\n", T, R);
    std::fprintf(pf, "Number of boxes with exact observations: %d\n", nexact);
  }
  // Regions of the censored units in the reduced grid.
  std::vector<std::vector<int>> region(static_cast<std::size_t>(nu));
  // The own box of a censored unit was marked above, so the region of a unit with status 0 holds
  // at least that box.
  for (int u = 0; u < nu; u++) {
    if (status[u] < 0 || !cens[u]) continue;
    for (int r = 0; r < R; r++)
      if (in_region(u, red[r])) region[u].push_back(r);
  }
  const double m1 = 1.0 / nu;
  std::vector<float> dens(static_cast<std::size_t>(R > 0 ? R : 1), 0.0f), nd(dens.size(), 0.0f);
  // Starting values: an exact unit gives 1/nu to its box, a censored one splits it evenly. With
  // nu=4 and a region of two boxes, each of them gets 0.125.
  for (int u = 0; u < nu; u++) {
    if (status[u] < 0) continue;
    if (!cens[u]) {
      dens[redof[ubox[u]]] += static_cast<float>(m1);
    } else if (!region[u].empty()) {
      const double share = m1 / region[u].size();
      for (int r : region[u]) dens[r] += static_cast<float>(share);
    }
  }
  if (pf) {
    std::fprintf(pf, "\nInitial distribution\n");
    double sum = 0;
    for (int r = 0; r < R; r++) {
      std::fprintf(pf, "%3d  %8.6f\n", r + 1, dens[r]);
      sum += dens[r];
    }
    std::fprintf(pf, "Sum of values: %lg\n", sum);
  }
  int it = 0;
  double change = 0;
  for (it = 1; it <= mxit; it++) {
    std::fill(nd.begin(), nd.end(), 0.0f);
    for (int u = 0; u < nu; u++) {
      if (status[u] < 0) continue;
      if (!cens[u]) {
        nd[redof[ubox[u]]] += static_cast<float>(m1);
        continue;
      }
      // A is the current mass of the region. With nu=4 and region densities 0.5 and 0.25, A is
      // 0.75 and the unit's 0.25 is split into about 0.167 and 0.083.
      double A = 0;
      for (int r : region[u]) A += dens[r];
      // A region with practically no mass left would mean dividing by almost zero; the unit then
      // adds nothing in this step.
      if (!(A >= mach_sqrteps)) continue;
      for (int r : region[u]) nd[r] += static_cast<float>(dens[r] * m1 / A);
    }
    change = 0;
    for (int r = 0; r < R; r++) {
      // Tiny densities are cut to zero. As a censored unit's contribution is a multiple of the old
      // density, a box without exact units stays at zero from then on.
      if (nd[r] < mach_eps) nd[r] = 0;
      change = std::max(change, std::fabs(static_cast<double>(nd[r]) - dens[r]));
      dens[r] = nd[r];
    }
    std::fflush(stdout);
    std::fprintf(stderr, "Iter %2d  Crit %15.8e\n", it, change);
    if (change <= tol) break;
  }
  // A loop that ends without convergence leaves it at mxit + 1, so the count is set back. With
  // mxit=0 no step runs and the initial distribution is used.
  if (it > mxit) it = mxit;
  msg_print("Finished after %d iterations. Max change: %lg\n", it, change);
  if (pf) {
    std::fprintf(pf, "\nFinal densities after %d iterations.\n", it);
    double sum = 0;
    for (int r = 0; r < R; r++) {
      std::fprintf(pf, "%3d  %8.6f\n", r + 1, dens[r]);
      sum += dens[r];
    }
    std::fprintf(pf, "Sum: %lg  Maximal change: %lg\n\n", sum, change);
  }
  ox = pt.val;
  std::vector<int> ca(static_cast<std::size_t>(k));
  if (mode != 2) {
    oe.assign(static_cast<std::size_t>(nu), 0);
    for (int u = 0; u < nu; u++) {
      if (status[u] < 0) {
        // The value -1 marks a unit outside the domain in the output; it is no probability.
        oe[u] = -1;
        continue;
      }
      // Sums the boxes at or below the unit's box in every dimension (mode 0), or at or above it
      // (mode 1). Both sums include the unit's own box, so the estimate is only as fine as the
      // grid.
      double s = 0;
      for (int r = 0; r < R; r++) {
        coord(red[r], ca.data());
        bool in = true;
        for (int d = 0; d < k && in; d++) {
          const int b = box[static_cast<std::size_t>(u) * k + d];
          in = mode == 0 ? ca[d] <= b : ca[d] >= b;
        }
        if (in) s += dens[r];
      }
      oe[u] = s;
    }
    return 0;
  }
  // Mode 2: the mean exact observation of every exact box.
  std::vector<double> mean(static_cast<std::size_t>(R) * k, 0.0);
  std::vector<int> cnt(static_cast<std::size_t>(R > 0 ? R : 1), 0);
  int nep = 0;
  // A box with exact units is later represented by the mean of those units, which is closer to the
  // data than the box centre.
  for (int u = 0; u < nu; u++) {
    if (status[u] < 0 || cens[u]) continue;
    const int r = redof[ubox[u]];
    if (cnt[r] == 0) nep++;
    cnt[r]++;
    for (int d = 0; d < k; d++) mean[static_cast<std::size_t>(r) * k + d] += pt.v(u, d);
  }
  // Both counts are of distinct boxes holding an uncensored unit within the domain, one taken from
  // the marks and one from the units. A difference means the grid mapping is broken, so the
  // program stops.
  if (nep != nexact) {
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR in gdf_edf3m: ne=%d nep=%d\n", nexact, nep);
    std::fflush(stderr);
    std::_Exit(2);
  }
  for (int r = 0; r < R; r++)
    if (cnt[r] > 0)
      for (int d = 0; d < k; d++) mean[static_cast<std::size_t>(r) * k + d] /= cnt[r];
  if (pf) {
    std::fprintf(pf, "Pointer for mapping exact observations\n");
    for (int r = 0; r < R; r++)
      if (cnt[r] > 0) std::fprintf(pf, "%6d %6d\n", r + 1, cnt[r]);
    std::fprintf(pf, "Array with mean exact observations\n");
    for (int r = 0; r < R; r++) {
      if (cnt[r] == 0) continue;
      std::fprintf(pf, "%6d %6d ", r + 1, cnt[r]);
      for (int d = 0; d < k; d++) std::fprintf(pf, par.tfmt_str.c_str(), mean[static_cast<std::size_t>(r) * k + d]);
      std::fprintf(pf, "\n");
    }
  }
  // Starts from the observed values; only right-censored dimensions of units in the domain are
  // replaced below.
  oe = pt.val;
  std::vector<double> acc(static_cast<std::size_t>(k)), wsum(static_cast<std::size_t>(k));
  for (int u = 0; u < nu; u++) {
    if (status[u] < 0 || !cens[u]) continue;
    std::fill(acc.begin(), acc.end(), 0.0);
    std::fill(wsum.begin(), wsum.end(), 0.0);
    for (int r : region[u]) {
      // Boxes whose density is negligible against the convergence tolerance do not enter the mean.
      if (!(dens[r] > tol / 10)) continue;
      coord(red[r], ca.data());
      for (int d = 0; d < k; d++) {
        if (pt.t(u, d) != 3) continue;
        // Without exact units the box centre stands for the box: lo=0, width 2 and box 3 give 0 +
        // 2.5 * 2 = 5.
        const double pnt = cnt[r] > 0 ? mean[static_cast<std::size_t>(r) * k + d]
                                      : pt.lo[d] + (ca[d] - 0.5) * pt.width[d];
        acc[d] += dens[r] * pnt;
        wsum[d] += dens[r];
      }
    }
    // The region includes the unit's own box, whose mean or centre can lie below the censoring
    // point; the maximum keeps the expectation from falling under it. With no weight the observed
    // value stays.
    for (int d = 0; d < k; d++)
      if (pt.t(u, d) == 3 && wsum[d] > 0)
        oe[static_cast<std::size_t>(u) * k + d] = std::max(pt.v(u, d), acc[d] / wsum[d]);
  }
  if (pf) {
    std::fprintf(pf, "\nUnit  status  values  expectation\n");
    for (int u = 0; u < nu; u++) {
      std::fprintf(pf, "%4d  ", u + 1);
      for (int d = 0; d < k; d++) std::fprintf(pf, "%2d ", pt.t(u, d));
      for (int d = 0; d < k; d++) std::fprintf(pf, par.tfmt_str.c_str(), pt.v(u, d));
      for (int d = 0; d < k; d++) std::fprintf(pf, par.tfmt_str.c_str(), oe[static_cast<std::size_t>(u) * k + d]);
      std::fprintf(pf, "\n");
    }
  }
  return 0;
}

// Method 2: out values and estimates as gdf_edf3m.
int gdf_redist(Pattern& pt, std::vector<double>& ox, std::vector<double>& oe, double dfac, int mode,
               bool print) {
  const int nu = pt.nu, k = pt.k;
  // The right-censored dimension of each unit, -1 if there is none.
  std::vector<int> cdim(static_cast<std::size_t>(nu), -1);
  int bad = 0;
  for (int u = 0; u < nu; u++) {
    int nc = 0;
    for (int d = 0; d < k; d++)
      if (pt.t(u, d) == 3) {
        nc++;
        cdim[u] = d;
      }
    // Mass is moved along one dimension per unit and cdim can hold only one, so units with two or
    // more right-censored dimensions make the method refuse the pattern.
    if (nc > 1) bad++;
  }
  if (bad > 0) {
    msg_print("Error: found %d observation(s) having more than a single censored dimension.\n", bad);
    return -1;
  }
  if (print) dim_table(pt, false);
  std::vector<int> ord(static_cast<std::size_t>(nu));
  for (int u = 0; u < nu; u++) ord[u] = u;
  // Ascending by dimension 0, then 1 and so on. At equal values uncensored units (-1) come first,
  // so a censored unit passes no mass to an exact unit with the same values, as in the
  // Kaplan-Meier estimate.
  std::stable_sort(ord.begin(), ord.end(), [&](int a, int b) {
    for (int d = 0; d < k; d++)
      if (pt.v(a, d) != pt.v(b, d)) return pt.v(a, d) < pt.v(b, d);
    return cdim[a] < cdim[b];
  });
  std::vector<double> half(static_cast<std::size_t>(k));
  // Half the window on either side: a range of 20 with dfac=0.1 accepts differences up to 1.
  for (int d = 0; d < k; d++) half[d] = (pt.hi[d] - pt.lo[d]) * dfac * 0.5;
  // Neighbours of the unit at sorted position i.
  auto neighbours = [&](int i, std::vector<int>& nb) {
    nb.clear();
    // Candidates come later in the sorted order and are uncensored or censored in the same
    // dimension; they must be close in the other dimensions. With k=1 there are no others to
    // compare, so the later units all qualify, which is the ordinary redistribution to the right.
    const int g = ord[i], c = cdim[g];
    for (int j = i + 1; j < nu; j++) {
      const int h = ord[j];
      if (cdim[h] >= 0 && cdim[h] != c) continue;
      bool near = true;
      for (int d = 0; d < k && near; d++)
        if (d != c) near = std::fabs(pt.v(h, d) - pt.v(g, d)) <= half[d];
      if (near) nb.push_back(h);
    }
  };
  std::vector<float> mass(static_cast<std::size_t>(nu), static_cast<float>(1.0 / nu));
  std::vector<int> nb;
  // The ascending order matters: a censored unit first collects what earlier units passed to it
  // and then hands on the sum. With four units of 0.25 in one dimension and only the second
  // censored, the last two end at 0.375.
  for (int i = 0; i < nu; i++) {
    const int g = ord[i];
    if (cdim[g] < 0) continue;
    neighbours(i, nb);
    // A unit without neighbours keeps its mass, so the total stays at 1 apart from rounding.
    if (nb.empty()) continue;
    const float share = mass[g] / static_cast<float>(nb.size());
    for (int h : nb) mass[h] += share;
    mass[g] = 0;
  }
  if (par.prot_fp) {
    std::fprintf(par.prot_fp, "\nDensity after redistribution.\n");
    double sum = 0;
    for (int i = 0; i < nu; i++) {
      const int u = ord[i];
      std::fprintf(par.prot_fp, "%6d ", u + 1);
      for (int d = 0; d < k; d++) std::fprintf(par.prot_fp, par.tfmt_str.c_str(), pt.v(u, d));
      std::fprintf(par.prot_fp, par.tfmt_str.c_str(), static_cast<double>(mass[u]));
      std::fprintf(par.prot_fp, "\n");
      sum += mass[u];
    }
    std::fprintf(par.prot_fp, "Sum: %lg\n", sum);
  }
  ox = pt.val;
  if (mode != 2) {
    std::vector<int> pos(static_cast<std::size_t>(nu));
    // Inverse of ord: the sorted position of each unit.
    for (int i = 0; i < nu; i++) pos[ord[i]] = i;
    oe.assign(static_cast<std::size_t>(nu), 0);
    for (int u = 0; u < nu; u++) {
      // Mode 0 adds the mass of units not above u in any dimension, u itself included; the
      // survivor function needs strictly larger values in every dimension, so u does not count.
      double s = 0;
      for (int h = 0; h < nu; h++) {
        bool in = true;
        if (mode == 0) {
          for (int d = 0; d < k && in; d++) in = pt.v(h, d) <= pt.v(u, d);
        } else {
          in = pos[h] > pos[u];
          for (int d = 0; d < k && in; d++) in = pt.v(h, d) > pt.v(u, d);
        }
        if (in) s += mass[h];
      }
      oe[u] = s;
    }
    return 0;
  }
  oe = pt.val;
  for (int i = 0; i < nu; i++) {
    const int g = ord[i], c = cdim[g];
    if (c < 0) continue;
    // Yields the same neighbours as during the redistribution, since it depends on order and
    // values but not on mass. The masses are now final, and neighbours that passed theirs on have
    // weight zero.
    neighbours(i, nb);
    double sm = 0, sx = 0;
    for (int h : nb) {
      sm += mass[h];
      sx += mass[h] * pt.v(h, c);
    }
    // Mean of the neighbours' values weighted by mass: 0.25 at 4 and 0.5 at 10 give 6 / 0.75 = 8.
    // Without mass to the right the censoring value stays.
    if (sm > 0) oe[static_cast<std::size_t>(g) * k + c] = sx / sm;
  }
  return 0;
}

// The joint records of a pattern.
int write_rows(std::FILE* fp, const Pattern& pt, const std::vector<double>& ox, const std::vector<double>& oe,
               int mode) {
  const GdfView& g = gdf_view;
  const char* f = par.fmtstr.c_str();
  int records = 0;
  // oe has one entry per row in modes 0 and 1 but k entries per row in mode 2, where the number of
  // units has to be used instead.
  const int rows = mode == 2 ? pt.nu : static_cast<int>(oe.size());
  for (int q = 0; q < rows; q++) {
    const int u = q;
    std::fprintf(fp, "%3d  ", pt.index + 1);
    // Prints ndim levels for every pattern, with 0 in the places beyond its k, so this part of the
    // record has the same number of columns throughout.
    for (int d = 0; d < g.ndim; d++) std::fprintf(fp, "%2d ", g.patlevels[static_cast<std::size_t>(pt.index) * g.ndim + d]);
    for (int d = 0; d < pt.k; d++) std::fprintf(fp, f, ox[static_cast<std::size_t>(u) * pt.k + d]);
    if (mode == 2) {
      // Flag 0 marks a right-censored value, 1 any other type.
      for (int d = 0; d < pt.k; d++) std::fprintf(fp, "%d ", pt.t(u, d) == 3 ? 0 : 1);
      for (int d = 0; d < pt.k; d++) std::fprintf(fp, f, oe[static_cast<std::size_t>(u) * pt.k + d]);
    } else {
      std::fprintf(fp, f, oe[u]);
    }
    std::fprintf(fp, "\n");
    records++;
  }
  return records;
}

// The joint empirical distribution of exact data: rows into ox/oe in
// the order of output.
void joint_edf(const Pattern& pt, int mode, std::vector<double>& ox, std::vector<double>& oe) {
  const int nu = pt.nu, k = pt.k;
  std::vector<int> ord(static_cast<std::size_t>(nu));
  for (int u = 0; u < nu; u++) ord[u] = u;
  auto less = [&](int a, int b) {
    for (int d = 0; d < k; d++)
      if (pt.v(a, d) != pt.v(b, d)) return pt.v(a, d) < pt.v(b, d);
    return false;
  };
  std::stable_sort(ord.begin(), ord.end(), less);
  ox.clear();
  oe.clear();
  auto put = [&](int u, double e) {
    for (int d = 0; d < k; d++) ox.push_back(pt.v(u, d));
    oe.push_back(e);
  };
  if (mode == 2) {
    for (int u : ord) put(u, 0);
    // put also appended a placeholder per row to oe; it is dropped here because mode 2 needs k
    // values per row.
    oe.clear();
    for (int u : ord)
      for (int d = 0; d < k; d++) oe.push_back(pt.v(u, d));
    return;
  }
  const int n = nu;
  // Share of units not above u in any dimension, or strictly above it in all. For k > 1 the two
  // need not add to 1: with (1,1), (1,2) and (2,1), the point (1,2) has 2/3 below and 0 above.
  auto share = [&](int u, bool below) {
    int c = 0;
    for (int h = 0; h < n; h++) {
      bool in = true;
      for (int d = 0; d < k && in; d++) in = below ? pt.v(h, d) <= pt.v(u, d) : pt.v(h, d) > pt.v(u, d);
      if (in) c++;
    }
    return static_cast<double>(c) / n;
  };
  if (mode == 0) {
    for (int i = 0; i < n; i++) {
      // Only the last unit of a run of equal rows is written; the sort has made such rows
      // adjacent.
      if (i + 1 < n && !less(ord[i], ord[i + 1])) continue;  // equal rows merge
      put(ord[i], share(ord[i], true));
    }
  } else {
    // The survivor function is written from the largest row down, so here the first unit of an
    // equal run is the one kept.
    for (int i = n - 1; i >= 0; i--) {
      if (i > 0 && !less(ord[i - 1], ord[i])) continue;
      put(ord[i], share(ord[i], false));
    }
  }
}

}  // namespace

int gdf_joint(int method, int mode, std::FILE* fp) {
  const GdfView& g = gdf_view;
  gdf_title(method, mode);
  if (par.grp_n < 2) {
    msg_print("Error: grp parameter required.\n");
    return -1;
  }
  int records = 0;
  for (int p = 0; p < g.npat; p++) {
    Pattern pt;
    if (par.prot_fp) {
      std::fprintf(par.prot_fp, "Current marginal pattern: %d  Typ: %d\n", p + 1, g.pattype[p]);
      std::fprintf(par.prot_fp, "Number of units: %d  dimensions: %d\n", g.patunits[p], g.patk[p]);
    }
    gdf_cptr(p, nullptr, pt);
    std::vector<double> ox, oe;
    if (g.pattype[p] == 1) {
      msg_print("\nPattern %d: EDF with exact data.\n", p + 1);
      // The domain is printed here and checked for being empty; joint_edf itself does not use it.
      if (gdf_domain(pt, 1, 0) != 0) return -1;
      joint_edf(pt, mode, ox, oe);
      // Rows of the sorted (mode 2) or merged rows in their order.
      Pattern rows = pt;
      // Merging can leave fewer rows than units. write_rows takes the row count in mode 2 and the
      // flags from the pattern, so the copy gets sizes and types that match ox.
      const int nr = static_cast<int>(ox.size()) / pt.k;
      rows.nu = nr;
      rows.val = ox;
      rows.type.assign(ox.size(), 1);
      records += write_rows(fp, rows, ox, oe, mode);
    } else if (g.pattype[p] == 3) {
      msg_print("\nPattern %d. Units: %d, dimensions: %d\n", p + 1, pt.nu, pt.k);
      int rc;
      if (method == 2) {
        msg_print("Iterative procedure.\n");
        msg_print("Max iterations: %d  tolerance: %lg\n", min_settings.mxit, min_settings.tolf);
        if (gdf_domain(pt, 1, 0) != 0) return -1;
        gdf_boxes(pt, par.n, 1);
        rc = gdf_edf3m(pt, ox, oe, mode, true, min_settings.mxit, min_settings.tolf);
      } else {
        msg_print("Local Kaplan-Meier.\n");
        // Prints the full window width as delta; gdf_redist applies half of it on either side.
        if (gdf_domain(pt, 1, par.d) != 0) return -1;
        rc = gdf_redist(pt, ox, oe, par.d, mode, true);
      }
      if (rc != 0) return -1;
      records += write_rows(fp, pt, ox, oe, mode);
    }
  }
  return records;
}

int gdf_jointexp(int method, double* v) {
  const GdfView& g = gdf_view;
  for (int p = 0; p < g.npat; p++) {
    if (g.pattype[p] == 1) continue;
    Pattern pt;
    if (par.prot_fp) {
      std::fprintf(par.prot_fp, "\nCurrent marginal pattern: %d  Typ: %d\n", p + 1, g.pattype[p]);
      std::fprintf(par.prot_fp, "Number of units: %d  dimensions: %d\n", g.patunits[p], g.patk[p]);
    }
    // Reads the pattern's values from v rather than yl=, before the results overwrite them further
    // down.
    gdf_cptr(p, v, pt);
    if (gdf_domain(pt, 2, 0) != 0) return -1;
    // gdf_redist does not use the boxes; for method 3 this call only adds its line to the prot=
    // file.
    gdf_boxes(pt, par.n, 2);
    std::vector<double> ox, oe;
    const int rc = method == 2 ? gdf_edf3m(pt, ox, oe, 2, true, min_settings.mxitl, min_settings.tolf)
                               : gdf_redist(pt, ox, oe, par.d, 2, true);
    // Patterns already handled have been written to v by now, so after -1 the array can be partly
    // replaced.
    if (rc != 0) return -1;
    // cell and oe share the nu x k layout, which lets one index lead each estimate back to its
    // case.
    for (std::size_t q = 0; q < pt.cell.size(); q++) v[pt.cell[q]] = oe[q];
  }
  // The loop above also copied back exact values of mixed patterns. They become 0 here, as do
  // those of the skipped exact patterns, so a caller that still needs them has to keep its own
  // copy.
  for (int i = 0; i < g.n; i++)
    if (g.type[i] == 1) v[i] = 0;
  return 0;
}
