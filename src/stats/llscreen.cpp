// Screening of a contingency table: for every order k the test that all
// k-factor interactions are zero, and for every term below the highest
// order its marginal and partial association, all as differences of the
// likelihood-ratio statistics of hierarchical fits by iterative
// proportional fitting.
#include <cstdint>
#include <vector>
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "expr/distfn.h"
#include "expr/specfn.h"
#include "stats/com.h"
#include "stats/loglin.h"

namespace {

// Upper-tail probability of a chi-square statistic; a statistic below 0
// (rounding of the fits) counts as 0.
double chi_prob(double x, int df) {
  if (df < 1) return 0.0;
  return 1.0 - cdchf(x < 0 ? 0.0 : x, df);
}

// Multiplies categories minus one over the dimensions whose bits are set. With 3, 4 and 2
// categories, set 5 (bits 0 and 2, so A and C) has 2 * 1 = 2 degrees of freedom.
int term_df(std::uint32_t set) {
  int df = 1;
  for (int d = 0; d < ll_tab.ll_ndim; d++)
    if (set >> d & 1u) df *= ll_tab.ll_ncat[d] - 1;
  return df;
}

}  // namespace

// Fits the margins in cfg, one bit mask per margin, by repeated scaling, and returns the
// likelihood-ratio statistic. fit is used from element 1 to ll_ncells; mobs and mfit are 0-based
// and need room for the largest margin. A call starts again from the uniform table, so callers can
// share the three buffers between fits. With ncfg 0 the cycles are skipped, cfg is not read, and
// the statistic is that of equal expected counts.
double ll_ipf(const std::uint32_t* cfg, int ncfg, int mxit, double* fit, double* mobs,
              double* mfit) {
  const LoglinTable& t = ll_tab;
  const int nc = t.ll_ncells, nd = t.ll_ndim;
  const double u = static_cast<double>(t.ll_total) / nc;
  for (int i = 1; i <= nc; i++) fit[i] = u;
  int ms[LL_MAXDIM], c[LL_MAXDIM];
  for (int cycle = 1; cycle <= mxit && ncfg > 0; cycle++) {
    double maxdiff = 0;
    for (int f = 0; f < ncfg; f++) {
      // Strides of the marginal cells, last dimension fastest.
      int msize = 1;
      for (int d = nd - 1; d >= 0; d--) {
        // A stride of 0 leaves idx unchanged when a dimension outside the margin moves. For 2 x 3
        // categories and margin B, ms is {0, 1} and msize is 3, so idx runs 0, 1, 2, 0, 1, 2 over
        // the cells.
        ms[d] = 0;
        if (cfg[f] >> d & 1u) {
          ms[d] = msize;
          msize *= t.ll_ncat[d];
        }
      }
      for (int j = 0; j < msize; j++) mobs[j] = mfit[j] = 0;
      // Pass 0 sums the whole margin and pass 1 scales the cells to it. They can't be merged,
      // because the factor of a cell needs the finished sums.
      for (int pass = 0; pass < 2; pass++) {
        for (int d = 0; d < nd; d++) c[d] = 0;
        int idx = 0;
        for (int i = 1; i <= nc; i++) {
          if (pass == 0) {
            mobs[idx] += t.ll_count[static_cast<std::size_t>(i)];
            mfit[idx] += fit[i];
          } else {
            // A margin with fitted sum 0 sets its cells to 0 instead of dividing by zero.
            fit[i] = mfit[idx] > 0 ? fit[i] * (mobs[idx] / mfit[idx]) : 0.0;
          }
          for (int d = nd - 1; d >= 0; d--) {
            if (++c[d] < t.ll_ncat[d]) {
              idx += ms[d];
              break;
            }
            idx -= (t.ll_ncat[d] - 1) * ms[d];
            c[d] = 0;
          }
        }
        if (pass == 0)
          for (int j = 0; j < msize; j++) {
            // The difference is taken before this margin is scaled, so it shows how far the
            // scaling of the other margins has moved it. The cycles end once no margin cell was
            // off by 0.25 counts or more.
            double dv = mobs[j] - mfit[j];
            if (dv < 0) dv = -dv;
            if (dv > maxdiff) maxdiff = dv;
          }
      }
    }
    if (maxdiff < 0.25) break;
  }
  double g2 = 0;
  for (int i = 1; i <= nc; i++) {
    const double n = t.ll_count[static_cast<std::size_t>(i)];
    // An empty cell adds nothing, which is the limit of n * log(n) at 0, and the test also keeps
    // the logarithm off zero arguments.
    if (fit[i] > mach_eps && n > mach_eps) g2 += n * sf_log(n / fit[i]);
  }
  return 2 * g2;
}

int loglin_screen(int mxit) {
  const LoglinTable& t = ll_tab;
  const int nd = t.ll_ndim, nc = t.ll_ncells;
  msg_print("Screening the table.\n");
  BookedVec<double> fit, mobs, mfit;
  // A margin fitted here leaves out at least one dimension, and table_build rejects dimensions
  // with one category, so a margin has at most half of the cells.
  const std::size_t half = static_cast<std::size_t>(nc) / 2 + 1;
  // Terms per order: at most C(26, 13) = 10400600 of them.
  std::vector<std::vector<std::uint32_t>> terms(static_cast<std::size_t>(nd));
  std::vector<double> stat(static_cast<std::size_t>(nd) + 1, 0.0), g2(static_cast<std::size_t>(nd), 0.0);
  std::vector<int> df(static_cast<std::size_t>(nd) + 1, 0);
  std::vector<std::vector<double>> marg(static_cast<std::size_t>(nd)), part(static_cast<std::size_t>(nd));
  if (!fit.resize(static_cast<std::size_t>(nc) + 1) || !mobs.resize(half) || !mfit.resize(half)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  g2[0] = ll_ipf(nullptr, 0, mxit, fit.data(), mobs.data(), mfit.data());
  std::int32_t a[LL_MAXDIM];
  std::vector<std::uint32_t> cfg;
  long long dfsum = 0;
  for (int k = 1; k <= nd - 1; k++) {
    std::vector<std::uint32_t>& tk = terms[static_cast<std::size_t>(k)];
    for (int more = com_mset(nd, k, a, 1); more; more = com_mset(nd, k, a, 0)) {
      std::uint32_t s = 0;
      // The elements of the combination become bit numbers: 0 and 2 give the mask 5, the term AC.
      for (int j = 0; j < k; j++) s |= 1u << a[j];
      tk.push_back(s);
    }
    long long dk = 0;
    for (std::uint32_t s : tk) dk += term_df(s);
    df[static_cast<std::size_t>(k)] = static_cast<int>(dk);
    dfsum += dk;
    // Only the terms of order k are passed, since fitting them also fits the lower-order margins
    // they contain.
    g2[static_cast<std::size_t>(k)] = ll_ipf(tk.data(), static_cast<int>(tk.size()), mxit,
                                             fit.data(), mobs.data(), mfit.data());
    std::vector<double>& mk = marg[static_cast<std::size_t>(k)];
    std::vector<double>& pk = part[static_cast<std::size_t>(k)];
    for (std::size_t j = 0; j < tk.size(); j++) {
      cfg.clear();
      for (std::size_t q = 0; q < tk.size(); q++)
        if (q != j) cfg.push_back(tk[q]);
      // Partial association: the rise of the statistic when this one term is left out of the
      // order-k model. As k is below nd, the lower-order parts of the term are still contained in
      // other terms of order k.
      const double pt = ll_ipf(cfg.data(), static_cast<int>(cfg.size()), mxit, fit.data(),
                               mobs.data(), mfit.data()) -
                        g2[static_cast<std::size_t>(k)];
      pk.push_back(pt);
      // For single factors the marginal and partial values agree, because one-way margins
      // contribute separately to the statistic, so no further fits are needed.
      if (k == 1) {
        mk.push_back(pt);
        continue;
      }
      cfg.clear();
      for (int d = 0; d < nd; d++)
        if (tk[j] >> d & 1u) cfg.push_back(tk[j] & ~(1u << d));
      // Marginal association compares two fits that involve the factors of this term only: all its
      // subsets with one factor removed, against the term itself.
      const double lower =
          ll_ipf(cfg.data(), static_cast<int>(cfg.size()), mxit, fit.data(), mobs.data(), mfit.data());
      const double own = ll_ipf(&tk[j], 1, mxit, fit.data(), mobs.data(), mfit.data());
      mk.push_back(lower - own);
    }
    stat[static_cast<std::size_t>(k)] = g2[static_cast<std::size_t>(k - 1)] - g2[static_cast<std::size_t>(k)];
  }
  // The model with the highest-order term reproduces the table, so its statistic is 0 and nothing
  // is subtracted. Its degrees of freedom are what remains: for 2 x 3 x 2 cells, 12 - 1 - (4 + 5)
  // = 2.
  stat[static_cast<std::size_t>(nd)] = g2[static_cast<std::size_t>(nd - 1)];
  df[static_cast<std::size_t>(nd)] = static_cast<int>(nc - 1 - dfsum);

  const int W = par.tfmt_w;
  const char* f = par.tfmt_str.c_str();
  msg_print("Test for zero interactions.\n\n");
  msg_print("Order   DF  ");
  prt_blanks(W - 9);
  msg_print("Statistic");
  prt_blanks(W - 4);
  msg_print("Prob \n");
  prt_nchar('-', 2 * W + 13, 0);
  for (int k = 1; k <= nd; k++) {
    const double s = stat[static_cast<std::size_t>(k)];
    const int d = df[static_cast<std::size_t>(k)];
    msg_print("\n%4d %5d  ", k, d);
    msg_print(f, s);
    msg_print(f, chi_prob(s, d));
  }
  msg_print("\n\nMarginal and partial association.\n");
  // A factor letter takes three columns and the longest term listed has nd - 1 of them; the
  // minimum of 5 is the width of the heading "Model".
  int g = 3 * (nd - 1);
  if (g < 5) g = 5;
  msg_print("Model");
  prt_blanks(g - 5);
  msg_print("  DF");
  prt_blanks(W - 8);
  msg_print("Marginal");
  prt_blanks(W - 3);
  msg_print("Prob");
  prt_blanks(W - 6);
  msg_print("Partial");
  prt_blanks(W - 3);
  msg_print("Prob\n");
  prt_nchar('-', 4 * W + 3 * (nd - 1) + 7, 0);
  for (int k = 1; k <= nd - 1; k++) {
    const std::vector<std::uint32_t>& tk = terms[static_cast<std::size_t>(k)];
    for (std::size_t j = 0; j < tk.size(); j++) {
      msg_print("\n");
      for (int d = 0; d < nd; d++)
        if (tk[j] >> d & 1u) msg_print(" %c ", 'A' + d);
      prt_blanks(g - 3 * k);
      const int d = term_df(tk[j]);
      const double mv = marg[static_cast<std::size_t>(k)][j], pv = part[static_cast<std::size_t>(k)][j];
      msg_print("%4d", d);
      msg_print(f, mv);
      msg_print(f, chi_prob(mv, d));
      msg_print(f, pv);
      msg_print(f, chi_prob(pv, d));
    }
  }
  msg_print("\n\n");
  return 0;
}
