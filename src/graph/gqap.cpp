// Quadratic assignment (gqap): a permutation pi of the nodes with a small
// cost C(pi) = sum over i, j of D(i,j) * F(pi(i), pi(j)), F and D the edge
// values of two graphs, by a greedy randomized adaptive search: each
// iteration builds a permutation in two randomized greedy stages and
// improves it by pairwise exchanges.  Costs are 64-bit integers.
#include "core/cmd.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "graph/gheap.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace {

struct Qap {
  int n = 0;
  std::size_t N = 0;
  double alpha = 0.25, beta = 0.5;
  std::int64_t seed = 270001;
  BookedVec<std::int64_t> F, D;
  // The candidate pairs by ascending cost: D entry, F entry (i * n + j).
  std::vector<std::int64_t> pd, pf, pcost;
  // The assignment under construction: D indices and F indices in
  // assignment order; pi[i] the F index of D index i.
  std::vector<int> ad, af, pi, best;
  std::vector<char> dused, fused;

  std::int64_t f(int a, int b) const { return F[static_cast<std::size_t>(a) * N + static_cast<std::size_t>(b)]; }
  std::int64_t d(int a, int b) const { return D[static_cast<std::size_t>(a) * N + static_cast<std::size_t>(b)]; }

  // C(p) from the matrices.
  std::int64_t qap_cost(const std::vector<int>& p) const {
    std::int64_t c = 0;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) c += d(i, j) * f(p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(j)]);
    return c;
  }

  // The L cheapest products of a small D entry and a large F entry.
  void qap_pairs() {
    Heap hd, hf, hc;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        if (i == j) continue;
        std::int64_t k = static_cast<std::int64_t>(i) * n + j;
        heap_insert(hd, d(i, j), k);
        heap_insert(hf, -f(i, j), k);
      }
    const double nn = static_cast<double>(n) * (n - 1);
    std::int64_t L = std::max<std::int64_t>(1, static_cast<std::int64_t>(beta * nn));
    std::vector<std::int64_t> td, tf;
    for (std::int64_t l = 0; l < L; l++) {
      std::int64_t kd, vd, kf, vf;
      if (!heap_pop(hd, &kd, &vd) || !heap_pop(hf, &kf, &vf)) break;
      td.push_back(vd);
      tf.push_back(vf);
      heap_insert(hc, kd * -kf, static_cast<std::int64_t>(td.size()) - 1);
    }
    std::int64_t k, v;
    while (heap_pop(hc, &k, &v)) {
      pd.push_back(td[static_cast<std::size_t>(v)]);
      pf.push_back(tf[static_cast<std::size_t>(v)]);
      pcost.push_back(k);
    }
  }

  void assign(int i, int fi) {
    ad.push_back(i);
    af.push_back(fi);
    dused[static_cast<std::size_t>(i)] = 1;
    fused[static_cast<std::size_t>(fi)] = 1;
    pi[static_cast<std::size_t>(i)] = fi;
  }

  // The first two assignments from a pair drawn among the h cheapest.
  void qap_stage1() {
    ad.clear();
    af.clear();
    dused.assign(N, 0);
    fused.assign(N, 0);
    pi.assign(N, -1);
    const std::int64_t h = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(static_cast<double>(n) * (n - 1) * alpha * beta));
    std::int64_t p = rn_pick(&seed, h);
    if (p >= static_cast<std::int64_t>(pd.size())) p = static_cast<std::int64_t>(pd.size()) - 1;
    const std::size_t q = static_cast<std::size_t>(p);
    assign(static_cast<int>(pd[q] / n), static_cast<int>(pf[q] / n));
    assign(static_cast<int>(pd[q] % n), static_cast<int>(pf[q] % n));
  }

  // The other assignments, each drawn among the cheapest additions to the
  // assigned pairs; the last D index takes the last F index.
  void qap_stage2() {
    Heap h;
    for (int k = 3; k <= n - 1; k++) {
      h.clear();
      for (int i = 0; i < n; i++) {
        if (dused[static_cast<std::size_t>(i)]) continue;
        for (int fi = 0; fi < n; fi++) {
          if (fused[static_cast<std::size_t>(fi)]) continue;
          std::int64_t c = 0;
          for (std::size_t l = 0; l < ad.size(); l++) c += f(fi, af[l]) * d(i, ad[l]);
          heap_insert(h, c, static_cast<std::int64_t>(i) * n + fi);
        }
      }
      const std::int64_t e = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(h.size()) * alpha));
      std::int64_t p = rn_pick(&seed, e) + 1, key = 0, v = 0;
      if (p > h.size()) p = h.size();
      for (std::int64_t t = 0; t < p; t++) heap_pop(h, &key, &v);
      assign(static_cast<int>(v / n), static_cast<int>(v % n));
    }
    if (static_cast<int>(ad.size()) < n) {
      int i = 0, fi = 0;
      while (dused[static_cast<std::size_t>(i)]) i++;
      while (fused[static_cast<std::size_t>(fi)]) fi++;
      assign(i, fi);
    }
  }

  // The decrease of C when pi(i) and pi(j) are exchanged.
  std::int64_t qap_delta(int i, int j) const {
    const int pi_i = pi[static_cast<std::size_t>(i)], pi_j = pi[static_cast<std::size_t>(j)];
    std::int64_t s = 0;
    for (int k = 0; k < n; k++) {
      if (k == i || k == j) continue;
      const int pk = pi[static_cast<std::size_t>(k)];
      s += (d(k, i) - d(k, j)) * (f(pk, pi_i) - f(pk, pi_j)) + (d(i, k) - d(j, k)) * (f(pi_i, pk) - f(pi_j, pk));
    }
    s += (d(i, j) - d(j, i)) * (f(pi_i, pi_j) - f(pi_j, pi_i));
    s += (d(i, i) - d(j, j)) * (f(pi_i, pi_i) - f(pi_j, pi_j));
    return s;
  }

  // Passes of improving exchanges until a pass changes nothing.
  void qap_swap(std::int64_t* cost) {
    bool changed = true;
    while (changed) {
      changed = false;
      for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
          std::int64_t g = qap_delta(i, j);
          if (g > 0) {
            std::swap(pi[static_cast<std::size_t>(i)], pi[static_cast<std::size_t>(j)]);
            *cost -= g;
            changed = true;
          }
        }
    }
  }
};

}  // namespace

int gqap() {
  min_settings.mxit_set = 0;
  if (cmd_echo(0) != 0) return g_fail();
  msg_print("Quadratic assignment. ");
  mem_print();
  if (par_parse(cmdbuf + 4, RHS_OUTFILE, 1) != 0) return g_fail();
  if (gdd_select2(par.gn, par.gn2) != 0) return g_fail();
  const int ga = par.gn, gb = par.gn2, n = GD_NP;
  Qap q;
  q.n = n;
  q.N = static_cast<std::size_t>(n);
  const std::size_t N = q.N;
  if (!q.F.resize(N * N) || !q.D.resize(N * N)) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  long long fmiss = 0, dmiss = 0;
  if (g_costmatrix(ga, q.F.data(), &fmiss) != 0 || g_costmatrix(gb, q.D.data(), &dmiss) != 0)
    return g_fail();
  msg_print("F matrix: graph %d.", ga);
  if (fmiss > 0) out_direct(" Substituted %lld missing values.", fmiss);
  msg_print("\nD matrix: graph %d.", gb);
  if (dmiss > 0) out_direct(" Substituted %lld missing values.", dmiss);
  const int mxit = min_settings.mxit_set && min_settings.mxit >= 1 ? min_settings.mxit : 100;
  if (par.idf > 0 && par.idf <= 1) q.alpha = par.idf;
  if (par.idf2 > 0 && par.idf2 <= 1) q.beta = par.idf2;
  msg_print("\nMax number of iterations: %d (alpha %lg, beta %lg).\n\n", mxit, q.alpha, q.beta);
  // Every cost, partial sum and exchange gain is bounded by (n + 1)^2
  // products of the largest magnitudes, times 4 for the differences.
  std::int64_t fmax = 0, dmax = 0;
  for (std::size_t k = 0; k < N * N; k++) {
    fmax = std::max(fmax, q.F[k] < 0 ? -q.F[k] : q.F[k]);
    dmax = std::max(dmax, q.D[k] < 0 ? -q.D[k] : q.D[k]);
  }
  const long double bound = 4.0L * (static_cast<long double>(n) + 1) * (static_cast<long double>(n) + 1) *
                            static_cast<long double>(fmax) * static_cast<long double>(dmax);
  if (bound >= 9.2e18L) {
    msg_print("Error: costs do not fit 64-bit integers.\n");
    return g_fail();
  }
  int performed = 0, found = 0;
  std::int64_t bestcost = 0;
  try {
    q.best.resize(N);
    for (int i = 0; i < n; i++) q.best[static_cast<std::size_t>(i)] = i;
    if (n >= 2) {
      q.qap_pairs();
      for (int it = 1; it <= mxit; it++) {
        performed = it;
        q.qap_stage1();
        q.qap_stage2();
        std::int64_t cost = q.qap_cost(q.pi);
        q.qap_swap(&cost);
        if (it == 1 || cost < bestcost) {
          bestcost = cost;
          q.best = q.pi;
          found = it;
        }
      }
    } else {
      bestcost = q.qap_cost(q.best);
    }
  } catch (const std::bad_alloc&) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  msg_print("Performed %d iterations.\n", performed);
  msg_print("Best cost value: %lld  (found in %d iterations).\n", static_cast<long long>(bestcost), found);
  msg_print("Checked cost value: %lld\n", static_cast<long long>(q.qap_cost(q.best)));
  std::FILE* fp = par.rhs_fp;
  for (int i = 0; i < n; i++) {
    g_int(fp, i + 1);
    g_int(fp, q.best[static_cast<std::size_t>(i)] + 1);
    g_end(fp);
  }
  if (par.df && par.df_fp) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const std::int64_t fv = q.f(q.best[static_cast<std::size_t>(i)], q.best[static_cast<std::size_t>(j)]);
        const std::int64_t dv = q.d(i, j);
        g_int(par.df_fp, i + 1);
        g_int(par.df_fp, j + 1);
        g_int(par.df_fp, gdd_nodeid(i));
        g_int(par.df_fp, gdd_nodeid(j));
        g_int(par.df_fp, fv < 0 ? 0 : fv);
        g_int(par.df_fp, dv < 0 ? 0 : dv);
        g_end(par.df_fp);
      }
    if (nv_fileclose(&par.df_fp, par.df_name) != 0) return g_fail();
    par.df = 0;
    std::string dfname = par.df_name;
    int rc = g_finish(n);
    if (rc == 0) msg_print("%lld records written to: %s\n", static_cast<long long>(n) * n, dfname.c_str());
    return rc;
  }
  return g_finish(n);
}
