// Life tables (ltb): one walk over the episode pieces per table collects
// the weighted counts per interval and destination; the two blocks of the
// table are then formed from them.
#include "ehist/ltb.h"

#include <cmath>
#include <cstdio>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "ehist/episode.h"

namespace {

// Keeps padding widths from going negative with narrow formats: a width of 5 makes w - 7 equal to
// -2, which becomes 0.
inline int nonneg(int n) { return n > 0 ? n : 0; }

// A weighted count printed as an integer: rounded to the nearest, kept
// inside int (a sum of weights may end a rounding error below a whole
// number).
inline int ltb_count(double x) {
  // The negated comparison also catches NaN, which returns the smallest int here and never reaches
  // lround. A sum of 2.9999999 prints as 3.
  if (!(x > -2147483648.0)) return -2147483647 - 1;
  if (!(x < 2147483647.0)) return 2147483647;
  return static_cast<int>(std::lround(x));
}

// An undefined value in a table column.
void ltb_undef(std::FILE* fp) {
  fprt_nchar(fp, ' ', nonneg(par.fmtw - 2), 0);
  std::fputs(" * ", fp);
}

// A value in the fmt= format, or "*" when undefined.
void ltb_value(std::FILE* fp, bool defined, double x) {
  if (defined)
    std::fprintf(fp, par.fmtstr.c_str(), x);
  else
    ltb_undef(fp);
}

// The counts of one table.
struct LtbTable {
  int m = 0, nd = 0;                  // intervals, destination states
  // Per interval: N entering, W censored, E events to any destination, R exposed to risk. D splits
  // E by destination, one row of nd values per interval.
  BookedVec<double> N, W, E, R, D;    // D[j * nd + k]
  BookedVec<char> occurs;             // per destination
  long episodes = 0;
  // The arrays are sized once and serve every table, so clear() has to run before each one.
  bool alloc(int intervals, int ndes) {
    m = intervals;
    nd = ndes;
    const std::size_t mm = static_cast<std::size_t>(m);
    return N.resize(mm) && W.resize(mm) && E.resize(mm) && R.resize(mm) &&
           D.resize(mm * static_cast<std::size_t>(nd)) && occurs.resize(static_cast<std::size_t>(nd));
  }
  void clear() {
    for (auto* v : {&N, &W, &E, &R, &D})
      for (double& x : *v) x = 0;
    for (char& c : occurs) c = 0;
    episodes = 0;
  }
  int dests() const {
    int L = 0;
    for (char c : occurs) L += c ? 1 : 0;
    return L;
  }
};

// The interval of a duration: the last j >= 1 with t[j] <= duration, else 0.
int ltb_interval(double dur) {
  // Durations below t[1] fall into interval 0. With boundaries 0, 12, 24 a duration of 11.9 gives
  // 0, 12 gives 1 and 30 gives 2. The scan does not stop early, so it counts on ascending
  // boundaries.
  int j = 0;
  for (int i = 1; i < par.t_n; i++)
    if (par.t[i] <= dur) j = i;
  return j;
}

// Needs the finished walk over the pieces: the counts come from episodes and N[0], and the columns
// from the destinations marked in occurs. ltb_row goes through the same marks, which keeps
// headings and values aligned.
void ltb_head(std::FILE* fp, int s, int o, int group, const LtbTable& tb) {
  const int w = par.fmtw;
  std::fprintf(fp, "# Life table. SN %d. Origin state %d. ", s, o);
  if (group >= 0) std::fprintf(fp, "\n# Group: %s", vt_name[par.grp[group]]);
  std::fprintf(fp, "\n# Cases: %ld  weighted: %lg\n", tb.episodes, tb.N[0]);
  std::fputs("\n# Start of          Number   Number   Exposed   ", fp);
  for (int k = 0; k < tb.nd; k++)
    if (tb.occurs[k]) {
      std::fprintf(fp, "  D-State %-3d", k);
      fprt_nchar(fp, ' ', nonneg(w - 5), 0);
    }
  std::fputs("\n# Interval Midpoint Entering Censored   to Risk ", fp);
  for (int k = 0; k < tb.nd; k++)
    if (tb.occurs[k]) {
      std::fputs("Events ", fp);
      fprt_nchar(fp, ' ', nonneg(w - 5), 0);
      std::fputs("Prob  ", fp);
    }
}

// Start and midpoint of interval j ("*" for the last, open one).
void ltb_start(std::FILE* fp, int j, const char* mid_fmt, const char* open) {
  std::fprintf(fp, "\n%10.2f", par.t[j]);
  if (j + 1 < par.t_n)
    std::fprintf(fp, mid_fmt, (par.t[j] + par.t[j + 1]) * 0.5);
  else
    std::fputs(open, fp);
}

void ltb_row(std::FILE* fp, int j, const LtbTable& tb) {
  ltb_start(fp, j, " %8.2f", "        *");
  std::fprintf(fp, " %8d %8d %9.1lf ", ltb_count(tb.N[j]), ltb_count(tb.W[j]), tb.R[j]);
  for (int k = 0; k < tb.nd; k++)
    if (tb.occurs[k]) {
      const double d = tb.D[static_cast<std::size_t>(j) * tb.nd + k];
      std::fprintf(fp, "%6d ", ltb_count(d));
      // The condition appears twice because the argument is evaluated before the call; the second
      // one prevents the division when nobody is at risk.
      ltb_value(fp, tb.R[j] > 0, tb.R[j] > 0 ? d / tb.R[j] : 0);
    }
}

// With a single destination the density and the rate each get an error column. The test on L must
// match the one in ltb_block2, or headings and values drift apart.
void ltb_head2(std::FILE* fp, int L, const LtbTable& tb) {
  const int w = par.fmtw;
  std::fputs("\n\n# Start of          ", fp);
  fprt_nchar(fp, ' ', nonneg(w - 8), 0);
  std::fputs("     Survivor", fp);
  fprt_nchar(fp, ' ', nonneg(w - 3), 0);
  for (int k = 0; k < tb.nd; k++)
    if (tb.occurs[k])
      for (int rep = 0; rep < (L == 1 ? 2 : 1); rep++) {
        fprt_nchar(fp, ' ', nonneg(2 * w - 13), 0);
        std::fprintf(fp, "  D-State %-3d  ", k);
      }
  std::fputs("\n# Interval Midpoint ", fp);
  fprt_nchar(fp, ' ', nonneg(w - 7), 0);
  std::fputs("Function", fp);
  fprt_nchar(fp, ' ', nonneg(w - 5), 0);
  std::fputs("Error ", fp);
  for (int k = 0; k < tb.nd; k++)
    if (tb.occurs[k]) {
      fprt_nchar(fp, ' ', nonneg(w - 7), 0);
      std::fputs("Density ", fp);
      fprt_nchar(fp, ' ', nonneg(w - 5), 0);
      if (L == 1) {
        std::fputs("Error ", fp);
        fprt_nchar(fp, ' ', nonneg(w - 7), 0);
        std::fputs("   Rate ", fp);
        fprt_nchar(fp, ' ', nonneg(w - 5), 0);
        std::fputs("Error", fp);
      } else {
        std::fputs(" Rate ", fp);
      }
    }
}

// The numbers of one destination in a row of the second block.
struct LtbDest {
  double f = 0, fe = 0, r = 0, re = 0;
  bool fdef = false, fedef = false, rdef = false, redef = false;
};

// The second block and the median of the table (0: none).
double ltb_block2(std::FILE* fp, int last, int L, const LtbTable& tb, BookedVec<double>& F,
                  BookedVec<LtbDest>& dest) {
  // S is the survivor function at the start of the interval and G the running Greenwood sum. A
  // negative G marks the error as undefined from then on.
  double S = 1, G = 0, median = 0;
  for (double& x : F) x = 0;
  for (int j = 0; j <= last && tb.R[j] > 0; j++) {
    const double Rj = tb.R[j], q = tb.E[j] / Rj, p = 1 - q;
    const bool sedef = !(G < 0);
    // Uses G before this interval's term is added, because the row describes the interval's start.
    // The first row thus shows S = 1 with error 0.
    const double se = sedef ? S * std::sqrt(G) : 0;
    const bool open = j + 1 >= par.t_n;
    double Send = 0;
    for (int k = 0; k < tb.nd; k++) dest[k] = LtbDest();
    if (!open) {
      const double h = par.t[j + 1] - par.t[j];
      Send = S * p;
      for (int k = 0; k < tb.nd; k++) {
        if (!tb.occurs[k]) continue;
        LtbDest& d = dest[k];
        // F accumulates the probability of ending in state k. With S = 0.8, 5 events among 50 at
        // risk and h = 12, it grows by 0.08 and the density is 0.08 / 12 = 0.00667.
        const double Fn = F[k] + S * tb.D[static_cast<std::size_t>(j) * tb.nd + k] / Rj;
        d.f = (Fn - F[k]) / h;
        // The density is divided by the mean of S at both ends. In the same example, with one
        // destination, Send is 0.72 and the rate is 0.00667 / 0.76 = 0.00877.
        d.r = S + Send > 0 ? 2 * d.f / (S + Send) : 0;
        d.fdef = !(d.f < 0);
        d.rdef = !(d.r < 0);
        F[k] = Fn;
        // Both errors divide by q, so an interval without events leaves them undefined.
        if (L == 1 && q > 0 && G >= 0) {
          d.fe = std::sqrt(G + p / (q * Rj)) * q * S / h;
          d.fedef = d.fe > 0;
          // If everyone at risk has the event, q is 1 and h * r / 2 is 1 too. The radicand is then
          // 0 and the error of the rate stays undefined.
          const double rad = (1 - (h * d.r / 2) * (h * d.r / 2)) / (q * Rj);
          if (rad > 0) {
            d.re = d.r * std::sqrt(rad);
            d.redef = d.re > 0;
          }
        }
      }
      // Linear interpolation in the interval where S crosses 0.5. From 0.6 down to 0.45 over 12 to
      // 24 the median is 12 + 0.1 * 12 / 0.15 = 20. The open interval has no width and gives no
      // median.
      if (S > 0.5 && 0.5 >= Send && S > Send) median = par.t[j] + (S - 0.5) * h / (S - Send);
    }
    // With p = 0 the Greenwood term would divide by zero, so G turns to -1 and stays there.
    G = (G < 0 || p <= 0) ? -1 : G + q / (p * Rj);
    ltb_start(fp, j, " %8.2f ", "        * ");
    std::fprintf(fp, par.fmtstr.c_str(), S);
    ltb_value(fp, sedef, se);
    for (int k = 0; k < tb.nd; k++) {
      if (!tb.occurs[k]) continue;
      const LtbDest& d = dest[k];
      ltb_value(fp, d.fdef, d.f);
      if (L == 1) {
        ltb_value(fp, d.fedef, d.fe);
        ltb_value(fp, d.rdef, d.r);
        ltb_value(fp, d.redef, d.re);
      } else {
        ltb_value(fp, d.rdef, d.r);
      }
    }
    S = Send;
  }
  return median;
}

void ltb_rule() {
  if (par.grp_n > 0) prt_nchar('-', par.grp_namew + 1, 0);
  prt_nchar('-', 56, 1);
}

// All tables: 0, 1 when some episode starts after 0, -1 when memory runs
// out, -2 when the file cannot be closed (its message printed).
int ltb_est() {
  std::FILE* fp = par.rhs_fp;
  LtbTable tb;
  BookedVec<double> F;
  BookedVec<LtbDest> dest;
  const int nd = ep_ndes > 0 ? ep_ndes : 1;
  if (!tb.alloc(par.t_n, nd) || !F.resize(static_cast<std::size_t>(nd)) ||
      !dest.resize(static_cast<std::size_t>(nd)))
    return -1;
  msg_print("SN  Org  Group ");
  if (par.grp_n > 0) prt_nchar(' ', par.grp_namew + 1, 0);
  msg_print("  Median  Dest.States  Episodes  Weighted\n");
  ltb_rule();
  int result = 0, tables = 0;
  const int ng = par.grp_n > 0 ? par.grp_n : 1;
  for (int s = 1; s <= ep_maxsn; s++)
    for (int o = 0; o <= ep_maxorg; o++) {
      // A negative entry means no transitions for this spell number and origin. Spell numbers
      // start at 1, origins at 0.
      if (TranPtr[static_cast<std::size_t>(s - 1) * ep_norg + o] < 0) continue;
      for (int gi = 0; gi < ng; gi++) {
        const int g = par.grp_n > 0 ? gi : -1;
        tb.clear();
        int cs, sn, org, des, piece, npieces;
        double ts, tf;
        // The first call restarts the walk and the loop fetches pieces until it returns 0. Each
        // combination of spell, origin and group makes a full pass over the data.
        ep_next(1, &cs, &sn, &org, &des, &ts, &tf, &piece, &npieces);
        while (ep_next(0, &cs, &sn, &org, &des, &ts, &tf, &piece, &npieces)) {
          // Stands before the filters, so a late start sets the warning even when the piece
          // belongs to another table.
          if (std::fabs(ts) > mach_sqrteps) result = 1;
          if (sn != s || org != o) continue;
          if (g >= 0 && !(std::fabs(dm_getval(par.grp[g], cs)) > mach_sqrteps)) continue;
          const double w = cwt_var >= 0 ? dm_getval(cwt_var, cs) * cwt_factor : 1.0;
          tb.episodes++;
          tb.N[0] += w;
          const int j = ltb_interval(tf - ts);
          // A destination equal to the origin means that the episode is censored.
          if (des == org) {
            tb.W[j] += w;
          } else if (des >= 0 && des < nd) {
            tb.occurs[des] = 1;
            tb.E[j] += w;
            tb.D[static_cast<std::size_t>(j) * nd + des] += w;
          }
        }
        const int L = tb.dests();
        // Tables without an event are skipped and not counted.
        if (tb.episodes == 0 || L == 0) continue;
        // Those entering are the earlier ones less their events and censored: 100 with 10 events
        // and 4 censored leave 86. This must wait until the walk has filled E and W.
        for (int j = 1; j < tb.m; j++) tb.N[j] = tb.N[j - 1] - tb.E[j - 1] - tb.W[j - 1];
        ltb_head(fp, s, o, g, tb);
        int last = -1;
        for (int j = 0; j < tb.m; j++) {
          // A weighted number entering that subtraction left a rounding
          // error above 0 counts as none.
          if (tb.N[j] <= 1e-12 * tb.N[0]) break;
          // par.cfrac is the share of the interval's censored cases taken out of the risk set. At
          // 0.5, with 100 entering and 10 censored, 95 are exposed. ltb_block2 reads these R
          // values later.
          tb.R[j] = tb.N[j] - par.cfrac * tb.W[j];
          if (tb.R[j] < 0) break;
          ltb_row(fp, j, tb);
          // Stays -1 if no row is written; ltb_block2 then has no rows either.
          last = j;
        }
        ltb_head2(fp, L, tb);
        const double median = ltb_block2(fp, last, L, tb, F, dest);
        msg_print("%2d %4d  ", s, o);
        if (g >= 0)
          msg_print("%4d  %-*s ", g + 1, par.grp_namew, vt_name[par.grp[g]]);
        else
          msg_print("  --  ");
        if (median <= 0) {
          msg_print("     --- ");
        } else {
          std::fprintf(fp, "\n# Median duration: %4.2lf", median);
          msg_print("%8.2lf ", median);
        }
        msg_print("  %5d   %12ld %9.2lf\n", L, tb.episodes, tb.N[0]);
        std::fputs("\n\n", fp);
        tables++;
      }
    }
  ltb_rule();
  if (nv_fileclose(&par.rhs_fp, par.rhs_name) != 0) {
    par.rhs_open = 0;
    return -2;
  }
  par.rhs_open = 0;
  msg_print("%d table(s) written to: %s\n", tables, par.rhs_name);
  return result;
}

}  // namespace

int ltb() {
  if (cmd_echo(1) != 0) {
    cmd_reset();
    return -1;
  }
  msg_print("Life table estimation. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  if (!ep_defined) {
    err_report(ERR_NO_EPISODES, 1);
    cmd_reset();
    return 0;
  }
  if (par_parse(cmdbuf + 3, RHS_OUTFILE, 1) != 0) {
    cmd_reset();
    return -1;
  }
  // The table needs interval boundaries in par.t; a list given as quantile levels or quantile
  // times is refused.
  if (par.t_n <= 0 || par.qo || par.qt) {
    err_report(ERR_NEED_TIMES, 1);
    cmd_reset();
    return -1;
  }
  if (!par.fmtset) pf_default(7, 5);
  if (ep_nsplit > 0) warn_report(-2, 1);
  msg_print("\n");
  // The status is translated below: late starting times return -1 although the tables are written,
  // lack of memory becomes -2, and a failed close becomes -1.
  int rc = ltb_est();
  if (rc > 0) {
    msg_print("\nWarning: at least one starting time is not zero.\n");
    msg_print("Results are probably wrong.\n");
    rc = -1;
  } else if (rc == -1) {
    err_report(ERR_NOMEM, 1);
    rc = -2;
  } else if (rc < 0) {
    rc = -1;
  }
  cmd_reset();
  return rc;
}
