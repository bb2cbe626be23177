// Ownership networks: directed valued edge-list graphs in which u -> v with
// value m means that u holds the share m of v.  Integrated ownership
// (gio), control followed forward from given nodes (gfcf) and backward from
// the ultimate owners (gbcf).
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "data/nvar.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "graph/gsearch.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Share of a record: its value in graph g when above 0, else 0.
inline double share(int k, int g) {
  // A negative record index stands for an entry without a record and counts as no holding, the
  // same as a record whose value is 0 or below. Callers can therefore add up the results without
  // testing first.
  if (k < 0) return 0;
  double v = gdd_value(k, g);
  return v > 0 ? v : 0;
}

// The nodes reachable from a along forward entries whose record is not
// negative, and the control steps from a.
struct Control {
  // n, g and sc must be set before alloc() and run(), since alloc() sizes the arrays from n. The
  // object is meant to be reused for many sources.
  int n = 0, g = 1;
  double sc = 0.5;
  GraphStack st;
  // level holds 0 for the source, r for a node controlled in round r and -1 for a reached node
  // that is not controlled. Entries of nodes outside the current reached list are left over from
  // earlier sources, so test mark before reading level or sum.
  BookedVec<int> mark, reached, level;
  BookedVec<double> sum;
  // Kept between calls of run(), because the next call uses it to find the marks it has to clear.
  int nreached = 0;

  bool alloc() {
    std::size_t N = static_cast<std::size_t>(n) + 1;
    return st.alloc() && mark.resize(N) && reached.resize(N) && level.resize(N) && sum.resize(N);
  }

  // Runs the control steps from a; the number of controlled nodes (a not
  // counted).  Marks and levels of the previous source are cleared first.
  int run(int a) {
    // Only the marks left by the previous source are undone, so the cost follows the size of its
    // reach and not n. This has to happen before the search overwrites reached and nreached.
    for (int q = 0; q < nreached; q++) {
      std::size_t v = static_cast<std::size_t>(reached[static_cast<std::size_t>(q)]);
      mark[v] = 0;
    }
    nreached = gcon_search(a, g, true, 1, mark.data(), reached.data(), st);
    // Ascending node order makes the callers' records come out sorted by node.
    std::sort(reached.begin(), reached.begin() + nreached);
    for (int q = 0; q < nreached; q++) {
      std::size_t v = static_cast<std::size_t>(reached[static_cast<std::size_t>(q)]);
      level[v] = -1;
      sum[v] = 0;
    }
    // The source counts as a holder from the first round on, which is why holders are tested with
    // level >= 0 and not with level > 0.
    level[static_cast<std::size_t>(a)] = 0;
    int controlled = 0;
    std::vector<int> fresh;
    // With sc = 0.5, let a hold 0.6 of b and 0.3 of c, and b hold 0.3 of c. Round 1 finds 0.6 for
    // b and 0.3 for c, so only b gets level 1. Round 2 adds the share of b, finds 0.6 for c and
    // gives it level 2. Round 3 finds nothing new and ends the loop. Every other round controls at
    // least one more node, so the loop is finite.
    for (int r = 1;; r++) {
      fresh.clear();
      for (int q = 0; q < nreached; q++) {
        int v = reached[static_cast<std::size_t>(q)];
        std::size_t vv = static_cast<std::size_t>(v);
        // A controlled node is not summed again, so its sum stays at the value that gave control.
        // The share a node holds of itself never helps it, because its own level is still -1 while
        // it is being summed.
        if (level[vv] != -1) continue;
        double s = 0;
        for (std::int64_t p = GD_BPO[vv]; p < GD_BPO[vv] + GD_BPN[vv]; p++) {
          std::size_t pp = static_cast<std::size_t>(p);
          int u = GD_BP[pp];
          // The mark test must come first, as the level of an unmarked node may belong to another
          // source.
          if (mark[static_cast<std::size_t>(u)] && level[static_cast<std::size_t>(u)] >= 0)
            s += share(GD_BPE[pp], g);
        }
        // For nodes that stay uncontrolled this is rewritten in each round and ends as the share
        // held by the final controlled group.
        sum[vv] = s;
        // The comparison is strict: a joint holding of exactly sc does not give control.
        if (s > sc) fresh.push_back(v);
      }
      if (fresh.empty()) break;
      // Levels are set only after the whole round has been summed. Setting them inside the loop
      // would let a node found in this round count as a holder at once, and levels would depend on
      // node order.
      for (int v : fresh) level[static_cast<std::size_t>(v)] = r;
      controlled += static_cast<int>(fresh.size());
    }
    return controlled;
  }
};

// A negative level falls back to 0.5. A level of 0 is accepted and means that any positive joint
// share gives control.
double level_sc() { return par.sc_set && par.sc >= 0 ? par.sc : 0.5; }

}  // namespace

int gio() {
  // Cleared first so that an iteration limit left from before this call does not pass the mxit_set
  // test below.
  min_settings.mxit_set = 0;
  if (g_frame("Integrated ownership. ", 3, 0, 1, 2, 2) != 0) return g_fail();
  if (!par.fmtset) pf_default(7, 4);
  const int opt = par.opt >= 2 ? 2 : 1, g = par.gn, n = GD_NP;
  // Here sc is a threshold for writing records under option 2, not a level of control, hence the
  // default of 0 in place of 0.5.
  const double sc = par.sc_set ? par.sc : 0.0;
  const int mxit = min_settings.mxit_set && min_settings.mxit >= 1 ? min_settings.mxit : 20;
  const double eps = par.eps_set ? par.eps : 1e-4;
  // The graph number is 1-based while the array of maxima is 0-based.
  const double evmax = GD_EVMax[static_cast<std::size_t>(g - 1)];
  msg_print("Maximum of edge values: %lg\n", evmax);
  if (evmax > 1) {
    msg_print("Must not exceed 1.\n");
    return g_fail();
  }
  msg_print("Max number of iterations: %d\n", mxit);
  msg_print("Tolerance for convergence: %lg\n", eps);
  const std::size_t N = static_cast<std::size_t>(n) + 1;
  BookedVec<int> src, mark, reached, stk;
  BookedVec<double> val, nval, sev;
  BookedVec<std::int64_t> pos;
  if (!src.resize(N) || !mark.resize(N) || !reached.resize(N) || !stk.resize(N) || !val.resize(N) ||
      !nval.resize(N) || !sev.resize(N) || !pos.resize(N)) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  // nsrc stays 0 without an input list, and the loop below takes 0 to mean that all nodes are
  // sources.
  int nsrc = 0;
  if (par.if_set) {
    nsrc = gdd_nodelist(0, src.data());
    if (nsrc < 0) return g_fail();
    msg_print("Number of input nodes: %d\n", nsrc);
  }
  std::FILE* fp = par.rhs_fp;
  long long records = 0;
  int nr = 0;
  for (int s = 0; s < n; s++) {
    if (nsrc > 0 && !src[static_cast<std::size_t>(s)]) continue;
    // mark and reached are shared by all sources, so the marks of the previous one are removed
    // here, before nr is reset.
    for (int q = 0; q < nr; q++) mark[static_cast<std::size_t>(reached[static_cast<std::size_t>(q)])] = 0;
    // Depth-first in list order: a node starts at the value of the edge
    // into it times the value of the edge into its parent.
    nr = 0;
    int top = 0;
    stk[0] = s;
    pos[0] = GD_FPO[static_cast<std::size_t>(s)];
    sev[0] = 1;
    mark[static_cast<std::size_t>(s)] = 1;
    val[static_cast<std::size_t>(s)] = 1;
    reached[static_cast<std::size_t>(nr++)] = s;
    // An explicit stack replaces recursion: stk holds the node, pos its next unread entry and sev
    // the value of the edge into it. A node is marked when pushed and so enters once, which keeps
    // the depth within the n + 1 elements allocated.
    while (top >= 0) {
      std::size_t t = static_cast<std::size_t>(top);
      std::size_t v = static_cast<std::size_t>(stk[t]);
      std::int64_t e = GD_FPO[v] + GD_FPN[v];
      bool pushed = false;
      while (pos[t] < e) {
        std::size_t p = static_cast<std::size_t>(pos[t]++);
        int z = GD_FP[p], k = GD_FPE[p];
        if (mark[static_cast<std::size_t>(z)] || k < 0) continue;
        double ev = gdd_value(k, g);
        // A value of 0 passes this test, so nodes behind a zero share are reached as well; only
        // negative values stop the walk.
        if (ev < 0) continue;
        mark[static_cast<std::size_t>(z)] = 1;
        // For a chain s -> a -> b -> c with shares 0.5, 0.4 and 0.5 the starts are 0.5, 0.2 and
        // 0.2: only the last two edges enter, not the whole product. These are just first guesses
        // for the iteration below.
        val[static_cast<std::size_t>(z)] = ev * sev[t];
        reached[static_cast<std::size_t>(nr++)] = z;
        stk[t + 1] = z;
        pos[t + 1] = GD_FPO[static_cast<std::size_t>(z)];
        sev[t + 1] = ev;
        top++;
        pushed = true;
        break;
      }
      if (!pushed) top--;
    }
    std::sort(reached.begin(), reached.begin() + nr);
    // Every reached node is updated in each pass, also one that started
    // at 0 (reached first through a share of 0).
    int iters = 0;
    // One pass replaces the value of v by the sum, over its holders, of their share times their
    // own value. If s holds 0.5 of a and 0.2 of b, and a holds 0.4 of b, then b gets 0.2 + 0.4 *
    // 0.5 = 0.4.
    for (int it = 0; it < mxit; it++) {
      double change = 0;
      for (int q = 0; q < nr; q++) {
        std::size_t v = static_cast<std::size_t>(reached[static_cast<std::size_t>(q)]);
        double x = 0;
        for (std::int64_t p = GD_BPO[v]; p < GD_BPO[v] + GD_BPN[v]; p++) {
          std::size_t pp = static_cast<std::size_t>(p);
          int u = GD_BP[pp];
          double m = share(GD_BPE[pp], g);
          // Holdings of a node in itself are left out of the integrated share.
          if (static_cast<std::size_t>(u) == v || m <= 0) continue;
          // The source always weighs 1, whatever val[s] has become; that entry turns into the
          // share s holds of itself through cycles. Holders that s does not reach add nothing, and
          // their val is not read because it may be stale.
          x += u == s ? m : m * (mark[static_cast<std::size_t>(u)] ? val[static_cast<std::size_t>(u)] : 0.0);
        }
        // Results go to nval first, so that all nodes of a pass are computed from the same old
        // values and the order of nodes has no influence.
        nval[v] = x;
      }
      for (int q = 0; q < nr; q++) {
        std::size_t v = static_cast<std::size_t>(reached[static_cast<std::size_t>(q)]);
        change = std::max(change, std::fabs(nval[v] - val[v]));
        val[v] = nval[v];
      }
      if (change <= eps) break;
      // The pass that meets the tolerance is not counted. A written count equal to mxit therefore
      // means that the tolerance was never met.
      iters++;
    }
    for (int q = 0; q < nr; q++) {
      int v = reached[static_cast<std::size_t>(q)];
      // A negative result means no edge and is written as 0. The list includes s itself, whose
      // direct share is its own loop, if any.
      double direct = gdd_edge(s, v, g);
      if (direct < 0) direct = 0;
      double integ = val[static_cast<std::size_t>(v)];
      // A record is dropped only when both shares are below sc. With the default of 0 nothing is
      // dropped, as neither share can be negative.
      if (opt == 2 && direct < sc && integ < sc) continue;
      g_int(fp, s + 1);
      g_int(fp, gdd_nodeid(s));
      g_int(fp, gdd_nodeid(v));
      g_val(fp, direct);
      g_val(fp, integ);
      g_int(fp, nr);
      g_int(fp, iters);
      g_end(fp);
      records++;
    }
    gdd_progress(s + 1, 10);
  }
  gdd_progend();
  return g_finish(records);
}

int gfcf() {
  if (g_frame("Forward control flows. ", 4, 0, 1, 2, 0) != 0) return g_fail();
  const int opt = par.opt >= 2 ? 2 : 1;
  Control c;
  c.n = GD_NP;
  c.g = par.gn;
  c.sc = level_sc();
  BookedVec<int> src;
  if (!c.alloc() || !src.resize(static_cast<std::size_t>(c.n) + 1)) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  msg_print("Minimum level of influence: %lg\n", c.sc);
  int nsrc = gdd_nodelist(0, src.data());
  if (nsrc < 0) return g_fail();
  msg_print("Number of input nodes: %d\n", nsrc);
  if (nsrc == 0) return g_fail();
  std::FILE* fp = par.rhs_fp;
  long long records = 0;
  int controlling = 0;
  for (int a = 0; a < c.n; a++) {
    if (!src[static_cast<std::size_t>(a)]) continue;
    int nc = c.run(a);
    // A source that controls nobody writes no records, not even for the nodes it reaches.
    if (nc > 0) {
      controlling++;
      int rec = 0;
      for (int q = 0; q < c.nreached; q++) {
        int v = c.reached[static_cast<std::size_t>(q)];
        std::size_t vv = static_cast<std::size_t>(v);
        // Option 1 also writes reached nodes that are not controlled, with level -1 and the share
        // the controlled group holds of them. Option 2 keeps controlled nodes only.
        if (v == a || (opt == 2 && c.level[vv] < 1)) continue;
        g_int(fp, a + 1);
        g_int(fp, gdd_nodeid(a));
        g_int(fp, gdd_nodeid(v));
        g_int(fp, c.level[vv]);
        g_val(fp, c.sum[vv]);
        g_int(fp, nc);
        // The number of records written for this source: option 1 subtracts 1 because a is itself
        // in the reached list.
        g_int(fp, opt == 1 ? c.nreached - 1 : nc);
        g_int(fp, ++rec);
        g_end(fp);
        records++;
      }
    }
    gdd_progress(a + 1, 1);
  }
  gdd_progend();
  msg_print("Number of nodes controlling at least one other node: %d\n", controlling);
  return g_finish(records);
}

int gbcf() {
  if (g_frame("Backward control flows. ", 4, 0, 1, 2, 0) != 0) return g_fail();
  const int opt = par.opt >= 2 ? 2 : 1, n = GD_NP, g = par.gn;
  Control c;
  c.n = n;
  c.g = g;
  c.sc = level_sc();
  std::int64_t cap = par.ns;
  // The user's limit can only raise the bound above 2 * n: with n = 100 and ns = 50 it is 200.
  if (cap < 2 * static_cast<std::int64_t>(n)) cap = 2 * static_cast<std::int64_t>(n);
  // pu and pv are parallel: pu[q] is an ultimate owner and pv[q] a node it controls. They must
  // grow together.
  BookedVec<int> listed, pu, pv;
  if (!c.alloc() || !listed.resize(static_cast<std::size_t>(n) + 1)) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  msg_print("Max number of controlled nodes: %lld\n", static_cast<long long>(cap));
  msg_print("Minimum level of influence: %lg\n", c.sc);
  int nlisted = n;
  if (par.if_set) {
    nlisted = gdd_nodelist(0, listed.data());
    if (nlisted < 0) return g_fail();
    msg_print("Number of input nodes: %d\n", nlisted);
    if (nlisted == 0) return g_fail();
  } else {
    std::fill(listed.begin(), listed.end(), 1);
  }
  // Ultimate owners and the nodes each of them controls.
  int ultimate = 0, controlling = 0;
  long long dfrec = 0;
  for (int u = 0; u < n; u++) {
    if (gdd_indeg(u, g) != 0) continue;
    ultimate++;
    int nc = c.run(u);
    if (nc > 0) controlling++;
    for (int q = 0; q < c.nreached; q++) {
      int v = c.reached[static_cast<std::size_t>(q)];
      // Leaves out the owner itself at level 0 and uncontrolled nodes at -1.
      if (c.level[static_cast<std::size_t>(v)] < 1) continue;
      if (static_cast<std::int64_t>(pu.size()) >= cap) {
        msg_print("Error: exceeded max number of controlled nodes (adjust ns).\n");
        return g_fail();
      }
      if (!pu.push_back(u) || !pv.push_back(v)) {
        err_report(ERR_NOMEM, 1);
        return g_fail();
      }
    }
    // Owners that control nobody get a record here too, with a count of 0.
    if (par.df && par.df_fp) {
      g_int(par.df_fp, u + 1);
      g_int(par.df_fp, gdd_nodeid(u));
      g_int(par.df_fp, nc);
      g_end(par.df_fp);
      dfrec++;
    }
    gdd_progress(u + 1, 1);
  }
  gdd_progend();
  if (par.df && par.df_fp) {
    if (nv_fileclose(&par.df_fp, par.df_name) != 0) return g_fail();
    par.df = 0;
    msg_print("%lld records written to: %s\n", dfrec, par.df_name);
  }
  msg_print("\nNumber of ultimate nodes: %d\n", ultimate);
  msg_print("Controlling at least one other node: %d\n", controlling);
  if (controlling == 0) return g_fail();
  // The controller of every controlled node: the first ultimate owner in
  // the pair list that controls it.
  BookedVec<int> ctl;
  if (!ctl.resize(static_cast<std::size_t>(n) + 1)) {
    err_report(ERR_NOMEM, 1);
    return g_fail();
  }
  std::fill(ctl.begin(), ctl.end(), -1);
  // Pairs were added in ascending order of owner, so the lowest node index wins when several
  // owners control a node. That can happen with a low level: at 0.3, two owners holding 0.4 each
  // both control it.
  for (std::size_t q = 0; q < pu.size(); q++)
    if (ctl[static_cast<std::size_t>(pv[q])] < 0) ctl[static_cast<std::size_t>(pv[q])] = pu[q];
  std::FILE* fp = par.rhs_fp;
  long long records = 0;
  int skipped = 0;
  const int bmax = GD_BPMax;
  std::vector<int> owner, cnode;
  std::vector<double> oshare, csum;
  for (int e = 0; e < n; e++) {
    if (!listed[static_cast<std::size_t>(e)]) continue;
    std::size_t ee = static_cast<std::size_t>(e);
    owner.clear();
    oshare.clear();
    cnode.clear();
    csum.clear();
    for (std::int64_t p = GD_BPO[ee]; p < GD_BPO[ee] + GD_BPN[ee]; p++) {
      std::size_t pp = static_cast<std::size_t>(p);
      double m = share(GD_BPE[pp], g);
      if (m <= 0) continue;
      int u = GD_BP[pp];
      owner.push_back(u);
      oshare.push_back(m);
      // A holder is replaced by its controller, or stands for itself if it has none. If e is held
      // 0.3 by x, 0.3 by y and 0.4 by z, and u controls x and y, then owner has three entries
      // while cnode has u with 0.6 and z with 0.4.
      int cu = ctl[static_cast<std::size_t>(u)] >= 0 ? ctl[static_cast<std::size_t>(u)] : u;
      auto it = std::find(cnode.begin(), cnode.end(), cu);
      if (it == cnode.end()) {
        cnode.push_back(cu);
        csum.push_back(m);
      } else {
        csum[static_cast<std::size_t>(it - cnode.begin())] += m;
      }
    }
    const int k = static_cast<int>(owner.size()), f = static_cast<int>(cnode.size());
    if (k == 0) {
      skipped++;
      continue;
    }
    if (opt == 1) {
      // Owners and controlling nodes are listed side by side. An owner adds at most one
      // controlling node, so f never exceeds k and the rows from f on are filled with -1 and 0.
      for (int q = 0; q < k; q++) {
        g_int(fp, e + 1);
        g_int(fp, gdd_nodeid(e));
        g_int(fp, k);
        g_int(fp, gdd_nodeid(owner[static_cast<std::size_t>(q)]));
        g_val(fp, oshare[static_cast<std::size_t>(q)]);
        g_int(fp, f);
        if (q < f) {
          g_int(fp, gdd_nodeid(cnode[static_cast<std::size_t>(q)]));
          g_val(fp, csum[static_cast<std::size_t>(q)]);
        } else {
          g_int(fp, -1);
          g_val(fp, 0);
        }
        g_end(fp);
        records++;
      }
    } else {
      // Sorting breaks the link between shares and node numbers, which is harmless here because
      // this record holds shares only.
      std::sort(oshare.begin(), oshare.end(), std::greater<double>());
      std::sort(csum.begin(), csum.end(), std::greater<double>());
      g_int(fp, e + 1);
      g_int(fp, gdd_nodeid(e));
      g_int(fp, bmax);
      g_int(fp, k);
      g_int(fp, f);
      // Padding with 0 gives all records the same width of 5 + 2 * bmax columns, 13 for bmax = 4.
      for (int q = 0; q < bmax; q++) g_val(fp, q < k ? oshare[static_cast<std::size_t>(q)] : 0.0);
      for (int q = 0; q < bmax; q++) g_val(fp, q < f ? csum[static_cast<std::size_t>(q)] : 0.0);
      g_end(fp);
      records++;
    }
  }
  // Read before g_finish so that the message does not depend on the state that call leaves in par.
  const bool from_list = par.if_set != 0;
  int rc = g_finish(records);
  if (rc == 0 && from_list && skipped > 0)
    msg_print("Skipped %d input nodes having zero in-degree.\n", skipped);
  return rc;
}
