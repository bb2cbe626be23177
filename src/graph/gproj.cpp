// Projection of proximities (gpro): the nodes placed in the plane so that
// their distances match the edge values, by minimising Kruskal's stress
// with a direct (pattern) search from a constructed start configuration.
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "expr/random.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "numeric/minimize.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Proj {
  int n = 0;
  // One term of the stress: nodes i < j and the edge value d that their distance should match.
  struct Pair {
    int i, j;  // 0-based
    double d;
  };
  std::vector<Pair> pairs;
  long long calls = 0;

  // Coordinates of node k (0-based) under the parameters p (1-based);
  // node 1 is at the origin.
  static double X(const std::vector<double>& p, int k) { return k == 0 ? 0 : p[static_cast<std::size_t>(2 * k - 1)]; }
  // Node k takes parameters 2k - 1 and 2k, so node index 3 uses p[5] and p[6], and p[0] is unused.
  // Fixing the first node costs nothing, as shifting all points leaves the distances unchanged.
  static double Y(const std::vector<double>& p, int k) { return k == 0 ? 0 : p[static_cast<std::size_t>(2 * k)]; }
  static double dist(const std::vector<double>& p, int i, int j) {
    return std::hypot(X(p, i) - X(p, j), Y(p, i) - Y(p, j));
  }
  double stress(const std::vector<double>& p) {
    calls++;
    double num = 0, den = 0;
    for (const Pair& q : pairs) {
      double e = dist(p, q.i, q.j);
      num += (e - q.d) * (e - q.d);
      den += e * e;
    }
    // For distances 3 and 4 with targets 3 and 5 this gives 1 / 25, a stress of 0.2. When all
    // points coincide the denominator is 0 and the plain sum is used instead.
    double s = den == 0 ? num : num / den;
    return s <= 0 ? s : std::sqrt(s);
  }
  // Exploratory moves around x (stress f): each parameter one step either
  // way when the stress falls strictly.  The stress reached.
  double explore(std::vector<double>& x, double f, const std::vector<double>& step) {
    const std::size_t m = x.size() - 1;
    // x is changed in place, and an accepted move stays in effect while the later coordinates are
    // tried. When neither direction helps, the old value is restored exactly.
    for (std::size_t i = 1; i <= m; i++) {
      const double keep = x[i];
      x[i] = keep + step[i];
      double ft = stress(x);
      if (ft < f) {
        f = ft;
        continue;
      }
      x[i] = keep - step[i];
      ft = stress(x);
      if (ft < f) {
        f = ft;
        continue;
      }
      x[i] = keep;
    }
    return f;
  }
};

}  // namespace

int gpro() {
  min_defaults();
  if (g_frame("Projection of proximities. ", 4, 1, 0, 1, 2) != 0) return g_fail();
  const int n = GD_NP;
  if (n < 3) {
    msg_print("Error: need at least three nodes.\n");
    return g_fail();
  }
  const MinSettings& ms = min_settings;
  const int mxit = ms.mxit_set && ms.mxit >= 0 ? ms.mxit : 50;
  const double slen = ms.slen, sred = ms.sred, tols = ms.tols;
  Proj pr;
  pr.n = n;
  auto d = [&](int i, int j) { return gdd_edge(i, j, par.gn); };
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      double v = d(i, j);
      // Pairs without an edge are left out and do not constrain the configuration.
      if (v >= 0) pr.pairs.push_back({i, j, v});
    }
  // Start configuration: node 1 at the origin, its first neighbour on the
  // x axis, every further node on the diagonal at its distance from a
  // placed neighbour.  The first pass takes, for each placed node, its
  // later neighbours; passes that follow take any unplaced neighbour, so
  // that every node connected to node 1 is placed.
  const std::size_t m = 2 * static_cast<std::size_t>(n - 1);
  std::vector<double> base(m + 1, 0);
  std::vector<char> placed(static_cast<std::size_t>(n), 0);
  placed[0] = 1;
  int first = -1;
  for (int k = 1; k < n && first < 0; k++)
    if (d(0, k) >= 0) first = k;
  if (first < 0) {
    msg_print("Error: graph not connected.\n");
    return g_fail();
  }
  base[static_cast<std::size_t>(2 * first - 1)] = d(0, first);
  placed[static_cast<std::size_t>(first)] = 1;
  auto put = [&](int j, int k, double c) {
    double x = Proj::X(base, j), y = Proj::Y(base, j);
    // Solves (g - x)^2 + (g - y)^2 = c^2 for the larger g. For j at (3, 0) and c = 3: s = 3, t =
    // 0, q = 9, so g = 3, and (3, 3) is indeed 3 away. With c = 2, q is -1: no point on the
    // diagonal is that close, and a random number is used instead.
    double s = x + y, t = (c * c - x * x - y * y) / 2, q = s * s + 4 * t;
    double g = q >= 0 ? (s + std::sqrt(q)) / 2 : rn_unif1();
    base[static_cast<std::size_t>(2 * k - 1)] = g;
    base[static_cast<std::size_t>(2 * k)] = g;
    placed[static_cast<std::size_t>(k)] = 1;
  };
  // With edges 1-3 and 2-3 only, the first pass places nothing new, since 2 comes before 3; the
  // second pass places 2. Hence an empty first pass must not end the loop, while any later empty
  // pass does.
  for (int pass = 1;; pass++) {
    bool any = false;
    for (int j = 0; j < n; j++) {
      if (!placed[static_cast<std::size_t>(j)]) continue;
      for (int k = pass == 1 ? j + 1 : 0; k < n; k++) {
        if (placed[static_cast<std::size_t>(k)]) continue;
        double c = d(j, k);
        if (c >= 0) {
          put(j, k, c);
          any = true;
        }
      }
    }
    if (!any && pass > 1) break;
    if (!any && pass == 1) continue;
  }
  if (std::find(placed.begin(), placed.end(), 0) != placed.end()) {
    msg_print("Error: graph not connected.\n");
    return g_fail();
  }
  msg_print("\nAlgorithm %d: ", 1);
  msg_print("direct search.\n");
  msg_print("Starting value of step length: %g\n", slen);
  msg_print("Step length reduction factor: %g\n", sred);
  msg_print("Minimum value of step length: %g\n", tols);
  msg_print("Max number of iterations: %d\n\n", mxit);
  // Direct search.
  double h = slen;
  std::vector<double> step(m + 1), trial, pat;
  const double small = std::sqrt(mach_eps);
  // Steps are proportional to the start coordinates. Coordinates near 0 would get a step too small
  // to move them and take h itself.
  for (std::size_t i = 1; i <= m; i++) step[i] = std::fabs(base[i]) >= small ? std::fabs(base[i]) * h : h;
  double fbase = pr.stress(base);
  const bool table = silent < 2;
  if (table) std::fprintf(stderr, "\n  Iter    Function Value       Step Length     Par Change   FCall\n");
  int iter = 0;
  min_status = 2;
  // The outer loop runs once per step length, the middle one explores around base, and the inner
  // one repeats a successful move as long as that pays.
  for (;;) {
    for (;;) {
      trial = base;
      double f = pr.explore(trial, fbase, step);
      // No single step improves on base, so this step length is exhausted.
      if (!(f < fbase)) break;
      bool again = false;
      for (;;) {
        // Turns the steps towards the last move, so that explore() tries the promising direction
        // first.
        for (std::size_t i = 1; i <= m; i++)
          if ((trial[i] - base[i]) * step[i] < 0) step[i] = -step[i];
        pat.assign(m + 1, 0);
        // Repeats the last move from where it ended: from 1 to 1.5 leads on to 2. This needs the
        // old base, so it must come before base is replaced.
        for (std::size_t i = 1; i <= m; i++) pat[i] = 2 * trial[i] - base[i];
        base = trial;
        fbase = f;
        // The projected point may itself be worse than base; it is judged only after exploring
        // around it.
        double fp = pr.explore(pat, pr.stress(pat), step);
        // The projection is dropped, but base keeps the gain already made, and exploring starts
        // again from there with the same steps.
        if (!(fp < fbase)) {
          again = true;
          break;
        }
        bool moved = false;
        // A gain with no coordinate more than half a step away from base is not pursued, so the
        // search goes on to a smaller step length.
        for (std::size_t i = 1; i <= m; i++)
          if (std::fabs(pat[i] - base[i]) > 0.5 * std::fabs(step[i])) moved = true;
        if (!moved) break;
        trial = pat;
        f = fp;
      }
      if (!again) break;
    }
    iter++;
    if (table) {
      std::fprintf(stderr, "  %3d  %20.13e %17.10e ", iter, fbase, h);
      std::fprintf(stderr, "        --   %6lld\n", pr.calls);
    }
    // Tested after the search, so a step length at or below the minimum is still used once. For
    // the same reason a limit of 0 iterations performs one.
    if (h <= tols) {
      min_status = 0;
      break;
    }
    if (iter >= mxit) {
      min_status = 2;
      break;
    }
    h *= sred;
    for (std::size_t i = 1; i <= m; i++) step[i] *= sred;
  }
  msg_print("Performed iterations: %d (%lld function calls)\n", iter, pr.calls);
  msg_print("Final stress: %g\n\n", fbase);
  std::FILE* fp = par.rhs_fp;
  for (int k = 0; k < n; k++) {
    g_int(fp, k + 1);
    g_val(fp, Proj::X(base, k));
    g_val(fp, Proj::Y(base, k));
    g_end(fp);
  }
  if (nv_fileclose(&par.rhs_fp, par.rhs_name) != 0) return g_fail();
  par.rhs_open = 0;
  msg_print("%d records written to: %s\n", n, par.rhs_name);
  if (par.df_fp != nullptr) {
    for (const Proj::Pair& q : pr.pairs) {
      g_int(par.df_fp, q.i + 1);
      g_int(par.df_fp, q.j + 1);
      g_val(par.df_fp, q.d);
      g_val(par.df_fp, Proj::dist(base, q.i, q.j));
      g_end(par.df_fp);
    }
    int rc = nv_fileclose(&par.df_fp, par.df_name);
    par.df = 0;
    if (rc != 0) return g_fail();
    msg_print("%lld records written to: %s\n", static_cast<long long>(pr.pairs.size()), par.df_name);
  }
  if (par.pcf_fp != nullptr) {
    // Starting from 0 takes in the first node, which lies at the origin. A range from -2 to 8 is
    // widened by a tenth on both sides, to -3 and 9.
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (int k = 1; k < n; k++) {
      x0 = std::min(x0, Proj::X(base, k));
      x1 = std::max(x1, Proj::X(base, k));
      y0 = std::min(y0, Proj::Y(base, k));
      y1 = std::max(y1, Proj::Y(base, k));
    }
    const double hx = (x1 - x0) / 10, hy = (y1 - y0) / 10;
    std::FILE* pf = par.pcf_fp;
    std::fprintf(pf, "psfile = %s.ps;\n", par.pcf_name);
    std::fprintf(pf, "psetup(pxa=%g,%g,pya=%g,%g);\n", x0 - hx, x1 + hx, y0 - hy, y1 + hy);
    std::fprintf(pf, "plg(\n  nmax=%d,\n", n);
    for (int k = 0; k < n; k++)
      std::fprintf(pf, "  node(n=%d)=%g,%g%s\n", k + 1, Proj::X(base, k), Proj::Y(base, k), k + 1 < n ? "," : "");
    std::fprintf(pf, ");\n");
    int rc = nv_fileclose(&par.pcf_fp, par.pcf_name);
    par.pcf = 0;
    if (rc != 0) return g_fail();
    msg_print("Output file for plot of configuration: %s\n", par.pcf_name);
  }
  cmd_reset();
  return 0;
}
