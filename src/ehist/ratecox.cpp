// The Cox partial likelihood (model 1 of rate).
//
// Per transition and stratum the cases are walked once in ending-time
// order.  At an event time the risk set is brought up to date: cases whose
// starting time lies before it enter (through the starting-time order),
// cases that ended before it leave (through the ending-time order).  Tied
// events share one risk set (Breslow); a case censored at the event time
// is still at risk, a case starting at it is not.  Transitions with an
// episode-variable covariate rebuild the risk set at every event time and
// evaluate the covariate for every member at that time.
//
// Accuracy of the sums: every r = w exp(eta - c) is taken relative to a
// shift c that follows the largest predictor in the risk set, so nothing
// overflows and log S0 = log(sum) + c.  Adding and removing terms loses
// precision when S0 becomes small against the values it has held; a
// running record of the largest S0 and a bound of the rounding error are
// kept, and when S0 has fallen far below its peak or the bound exceeds a
// small share of S0 the sums are recomputed from the members of the risk
// set (with a fresh shift).
#include "ehist/ratecox.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/vartab.h"
#include "ehist/episode.h"
#include "expr/compile.h"
#include "expr/distfn.h"
#include "matrix/mpres.h"
#include "matrix/mxtab.h"
#include "numeric/minimize.h"
#include "numeric/sweep.h"

int cox_gofpass = 0, cox_basepass = 0;

namespace {

// A case entering more than this above the shift moves the shift to it.
constexpr double kShiftUp = 30.0;
// The sums are recomputed when S0 falls below this share of the largest
// value it held since they were last formed (cancellation), or when the
// worst-case bound of the accumulated rounding error exceeds kRelErr of S0.
constexpr double kDrop = 1e-5;
constexpr double kRelErr = 1e-6;

// The rows are visited in sort order, so their memory is asked for this
// many positions ahead.
constexpr int kAhead = 16;
inline void prefetch(const double* p) { __builtin_prefetch(p); }

inline std::int64_t tri(std::int64_t i, std::int64_t j) { return (i - 1) * (i - 2) / 2 + j; }

// The cases of one transition and stratum, one row per case (in case
// order): starting time, ending time, weight, membership (-1 not in the
// transition's spell and origin or not in the stratum, 1 an event of the
// transition, 0 otherwise), destination, then the covariate values (not
// filled for covariates that are episode variables: those are read from
// their columns after each evaluation).
constexpr int kTs = 0, kTf = 1, kW = 2, kEv = 3, kDes = 4, kZ = 5;

// The risk set of one transition and stratum.
struct RiskSet {
  int np = 0;           // covariate parameters of the transition
  bool sums = false;    // form S1
  bool sec = false;     // form S2
  bool columns = false; // read covariates from the data matrix
  double c = 0;         // shift
  bool noshift = true;  // no member since the last reset
  double s0 = 0;        // sum of w exp(eta - c)
  double cnt = 0;       // weighted number at risk
  double errb = 0;      // sum of |S0| over the updates since the last reset
  double peak = 0;      // largest S0 since the last reset
  double* s1 = nullptr;   // np
  double* s2d = nullptr;  // np
  double* s2l = nullptr;  // np(np-1)/2, (i, j), j < i, at i(i-1)/2 + j (from 0)
  const int* var = nullptr;
  const double* x = nullptr;
  double* z = nullptr;  // covariate values of the last predictor

  void reset() {
    c = 0;
    noshift = true;
    s0 = cnt = errb = peak = 0;
    for (int i = 0; i < np; i++) s1[i] = s2d[i] = 0;
    const int nl = np * (np - 1) / 2;
    for (int i = 0; i < nl; i++) s2l[i] = 0;
  }
  double predictor(int cs, const double* row) {
    double eta = 0;
    if (columns) {
      for (int i = 0; i < np; i++) {
        const double v = dm_getval(var[i], cs);
        z[i] = v;
        eta += x[i] * v;
      }
    } else {
      for (int i = 0; i < np; i++) {
        const double v = row[kZ + i];
        z[i] = v;
        eta += x[i] * v;
      }
    }
    return eta;
  }
  void rescale(double cnew) {
    const double f = std::exp(c - cnew);
    s0 *= f;
    errb *= f;
    peak *= f;
    if (sums)
      for (int i = 0; i < np; i++) s1[i] *= f;
    if (sec) {
      for (int i = 0; i < np; i++) s2d[i] *= f;
      const int nl = np * (np - 1) / 2;
      for (int i = 0; i < nl; i++) s2l[i] *= f;
    }
    c = cnew;
  }
  // Adds (sign 1) or removes (sign -1) case cs.
  void update(int cs, const double* row, int sign) {
    const double w = row[kW];
    const double eta = predictor(cs, row);
    if (sign > 0) {
      if (noshift) {
        c = eta;
        noshift = false;
      } else if (eta - c > kShiftUp) {
        rescale(eta);
      }
    }
    double r = w * std::exp(eta - c);
    if (sign < 0) r = -r;
    s0 += r;
    cnt += sign > 0 ? w : -w;
    errb += std::fabs(s0) + std::fabs(r);
    if (s0 > peak) peak = s0;
    if (sums)
      for (int i = 0; i < np; i++) s1[i] += r * z[i];
    if (sec) {
      double* tri_row = s2l;
      for (int i = 0; i < np; i++) {
        const double rz = r * z[i];
        s2d[i] += rz * z[i];
        for (int j = 0; j < i; j++) tri_row[j] += rz * z[j];
        tri_row += i;
      }
    }
  }
  // True when the sums must be recomputed to stay accurate.
  bool inaccurate() const {
    return !(s0 > 0) || s0 < kDrop * peak || DBL_EPSILON * errb > kRelErr * s0;
  }
};

// Scratch of one call, sized to the largest transition.
struct Scratch {
  BookedVec<double> s1, s2d, s2l, z, x, rows;
  BookedVec<int> var;
  BookedVec<char> k5;
  bool size(int np, int n) {
    const std::size_t m = static_cast<std::size_t>(np) + 1;
    return s1.resize(m) && s2d.resize(m) && s2l.resize(m * m / 2 + 1) && z.resize(m) &&
           x.resize(m) && var.resize(m) && k5.resize(m) &&
           rows.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(kZ + np));
  }
};

inline double case_weight(int cs) { return cwt_var >= 0 ? dm_getval(cwt_var, cs) * cwt_factor : 1.0; }

// Fills the rows of transition (sn, org, des) and stratum variable g
// (-1: all cases).
void fill_rows(double* rows, int stride, int n, int sn, int org, int des, int g, const RiskSet& rs,
               const char* k5) {
  for (int cs = 0; cs < n; cs++) {
    double* row = rows + static_cast<std::int64_t>(cs) * stride;
    int s = 0, o = 0, d = 0;
    double ts = 0, tf = 0;
    if (ep_get(cs, &s, &o, &d, &ts, &tf) != 0 || s != sn || o != org ||
        (g >= 0 && !(std::fabs(dm_getval(g, cs)) > mach_sqrteps))) {
      row[kEv] = -1;
      continue;
    }
    row[kTs] = ts;
    row[kTf] = tf;
    row[kW] = case_weight(cs);
    row[kEv] = d == des ? 1 : 0;
    row[kDes] = d;
    if (!rs.columns)
      for (int i = 0; i < rs.np; i++) row[kZ + i] = k5[i] ? 0.0 : dm_getval(rs.var[i], cs);
  }
}

// The mpgrad matrix when per-case rows are stored and case cs has a row.
double* casegrad_matrix(int cs, int* cols) {
  if (!obj_casegrad || par.mpgrad_set != 1 || mpgrad_slot < 0) return nullptr;
  if (cs >= mpgrad_rows) return nullptr;
  *cols = mpgrad_cols;
  return mx_data(mpgrad_slot);
}

// Hooks of the extra passes: the time advances to t (after the risk set is
// up to date), an event of weight w (case cs, its row), a case of the
// transition that is not an event, the end of a stratum and of a
// transition.  They do nothing during the likelihood itself.

// The goodness-of-fit pass: per transition the statistic, its degrees of
// freedom and whether a period's V was singular; per time period of the
// transition being walked its U vector, V matrix (full, row by row) and
// event count, kept over the transition's strata.
struct GofData {
  std::vector<double> stat;
  std::vector<int> df;
  std::vector<char> bad;
  std::vector<double> u, v;
  std::vector<int> nev;
  int k = -1, dim = 0;
};
GofData gof;

// The baseline pass: the prate file, the relative risk per transition, the
// table counter and the running values of the current table.
struct BaseData {
  std::FILE* fp = nullptr;
  const double* risk = nullptr;
  int* counter = nullptr;
  int k = -1, st = 0;
  bool open = false;
  double T = 0, E = 0, C = 0, R = 0, H = 0, A = 0;
};
BaseData base;
double cur_t = 0;  // the current event time of the walk

void base_head(int k, int st) {
  std::FILE* fp = base.fp;
  const int w = par.mfmt_w;
  std::fprintf(fp, "\n# Transition: SN %d  Org %d  Des %d\n", SnTran1[k], OrgTran1[k], DesTran1[k]);
  if (par.grp_n > 0) std::fprintf(fp, "# Group: %s\n", vt_name[par.grp[st]]);
  // The column titles, each followed by blanks to the column width.
  const char* title[] = {"\n# ID ", "Time ", "Events ", "Censored ", "Risk Set ", "Surv.F. "};
  const int pad[] = {w - 4, w - 6, w - 8, w - 8, w - 7, w - 8};
  for (int c = 0; c < 6; c++) {
    std::fputs(title[c], fp);
    for (int i = 0; i < pad[c]; i++) std::fputc(' ', fp);
  }
  std::fprintf(fp, "Cum.Rate\n# ");
  for (int i = 0; i < 6 * (w + 1) + 2; i++) std::fputc('-', fp);
  std::fprintf(fp, "\n");
}

// Starts the table of transition k's current stratum when it is not open.
void base_start(int k) {
  if (base.k != k) {
    base.k = k;
    base.st = 0;
  }
  if (base.open) return;
  base_head(k, base.st);
  base.open = true;
  base.T = base.E = base.C = base.R = base.H = base.A = 0;
}

void base_row(int k) {
  const char* f = par.mfmt_str.c_str();
  const double hk = base.H * base.risk[k];
  std::fprintf(base.fp, "%4d ", *base.counter);
  std::fprintf(base.fp, f, base.T);
  std::fprintf(base.fp, f, base.E);
  std::fprintf(base.fp, f, base.C);
  std::fprintf(base.fp, f, base.R);
  std::fprintf(base.fp, f, std::exp(-hk));
  std::fprintf(base.fp, f, hk);
  std::fprintf(base.fp, "\n");
}

void gof_start(int k, int dim) {
  if (gof.k == k) return;
  gof.k = k;
  gof.dim = dim;
  const std::size_t np = static_cast<std::size_t>(par.t_n > 0 ? par.t_n : 1);
  gof.u.assign(np * dim, 0.0);
  gof.v.assign(np * dim * dim, 0.0);
  gof.nev.assign(np, 0);
}

inline void hook_advance(int k, double t, const RiskSet& rs) {
  cur_t = t;
  if (!cox_basepass) return;
  base_start(k);
  if (base.T == 0) base.R = rs.cnt;
  base_row(k);
  base.C = base.A;
  base.A = 0;
  base.E = 0;
  base.R = rs.cnt;
  base.T = t;
}

inline void hook_event(int k, double w, RiskSet& rs, int cs, const double* row) {
  if (cox_basepass) {
    base_start(k);
    base.E += w;
    if (rs.s0 > 0) base.H += w / (rs.s0 * std::exp(rs.c));
    return;
  }
  if (!cox_gofpass || !(rs.s0 > 0)) return;
  const int dim = rs.np;
  gof_start(k, dim);
  // The period of the event time: an event at a cut point belongs to the
  // later period.
  int p = 0;
  while (p + 1 < par.t_n && cur_t >= par.t[p + 1]) p++;
  gof.nev[p]++;
  rs.predictor(cs, row);
  double* u = gof.u.data() + static_cast<std::size_t>(p) * dim;
  double* v = gof.v.data() + static_cast<std::size_t>(p) * dim * dim;
  const double* trow = rs.s2l;
  for (int i = 0; i < dim; i++) {
    const double a = rs.s1[i] / rs.s0;
    u[i] += w * (rs.z[i] - a);
    v[i * dim + i] += w * (rs.s2d[i] / rs.s0 - a * a);
    for (int j = 0; j < i; j++) v[i * dim + j] += w * (trow[j] / rs.s0 - a * rs.s1[j] / rs.s0);
    trow += i;
  }
}

inline void hook_censored(int k, double w) {
  if (!cox_basepass) return;
  base_start(k);
  base.A += w;
}

inline void hook_stratum_end(int k, int /*stratum*/) {
  if (!cox_basepass) return;
  base_start(k);
  base_row(k);
  (*base.counter)++;
  base.open = false;
  base.st++;
}

// Closes the periods of transition k: each period with events adds
// U'V^-1 U and dim degrees of freedom; a singular V leaves the statistic
// unavailable.
inline void hook_transition_end(int k) {
  if (!cox_gofpass || gof.k != k) return;
  const int dim = gof.dim;
  std::vector<double> a(static_cast<std::size_t>(dim) * dim), pv(a.size() + 1);
  prot_printf("\nCox Model Goodness-of-fit Statistic.\n");
  prot_printf("SN=%d  Org=%d  Des=%d  Dim=%d\n", SnTran1[k], OrgTran1[k], DesTran1[k], dim);
  int used = 0;
  for (int p = 0; p < (par.t_n > 0 ? par.t_n : 1); p++) {
    const double* u = gof.u.data() + static_cast<std::size_t>(p) * dim;
    std::copy(gof.v.begin() + static_cast<std::ptrdiff_t>(p) * dim * dim,
              gof.v.begin() + static_cast<std::ptrdiff_t>(p + 1) * dim * dim, a.begin());
    for (int i = 0; i < dim; i++)
      for (int j = 0; j < i; j++) a[j * dim + i] = a[i * dim + j];
    if (par.prot_fp) {
      prot_printf("\nTime period: %d\nUncensored episodes: %d\n", p + 1, gof.nev[p]);
      std::copy(u, u + dim, pv.begin() + 1);
      prot_vec("TCU vector", dim, pv.data());
      std::copy(a.begin(), a.end(), pv.begin() + 1);
      prot_mat("TCV matrix", dim, dim, pv.data());
    }
    // A period without events adds neither statistic nor degrees of freedom.
    if (gof.nev[p] == 0) continue;
    used++;
    gof.df[k] += dim;
    const int rank = la_sweep(dim, a.data());
    prot_printf("Rank of V: %d\n", rank);
    if (rank != dim) {
      gof.bad[k] = 1;
      prot_printf("TStat not calculated\n");
      continue;
    }
    double q = 0;
    for (int i = 0; i < dim; i++)
      for (int j = 0; j < dim; j++) q += u[i] * a[i * dim + j] * u[j];
    gof.stat[k] += q;
    prot_printf("TStat added: %8.4lf\n", q);
  }
  if (used > 0) gof.df[k] -= dim;
}

// Evaluates the episode-variable covariates of case cs at time t and
// stores them; *last receives the code of each evaluation.
void eval_k5(const RiskSet& rs, const char* k5, int cs, int sn, int org, int des, double ts,
             double tf, double t, int* last) {
  CurrentEpisode.sn = sn;
  CurrentEpisode.org = org;
  CurrentEpisode.des = des;
  CurrentEpisode.ts = ts;
  CurrentEpisode.tf = tf;
  CurrentEpisode.time = t;
  for (int i = 0; i < rs.np; i++) {
    if (!k5[i]) continue;
    const int v = rs.var[i];
    double val = 0;
    const int rc = ex_eval(cs, vt_ncode[v], vt_code[v], vt_const[v], vt_cidx[v], &val, 0, 0, 0, 0, 0);
    if (rc != 0) {
      val = 0;
      numprob[5]++;
    }
    *last = rc;
    dm_setval(val, v, cs);
  }
}

}  // namespace

int rate_cox() {
  obj_case = 0;
  if (!ep_sorted || ep_sorttf.size() < static_cast<std::size_t>(dm_noc) ||
      ep_sortts.size() < static_cast<std::size_t>(dm_noc))
    return 1;
  const int n = dm_noc;
  const int nt = ep_ntrans;
  if (VTNum.size() < static_cast<std::size_t>(nt) || PIdxPtr.size() < static_cast<std::size_t>(nt))
    return 1;
  const bool baseline = cox_basepass != 0;
  const bool want_func = obj_func && !baseline;
  const bool want_grad = obj_grad && !baseline;
  const bool want_sec = obj_sec && !baseline;
  const bool casegrad = obj_casegrad && !baseline;
  int maxnp = 0;
  for (int k = 0; k < nt; k++) maxnp = VTNum[k] > maxnp ? VTNum[k] : maxnp;
  if (maxnp == 0) {
    obj_case = n;
    return min_clamp();
  }
  Scratch sc;
  if (!sc.size(maxnp, n)) return 1;

  RiskSet rs;
  rs.s1 = sc.s1.data();
  rs.s2d = sc.s2d.data();
  rs.s2l = sc.s2l.data();
  rs.z = sc.z.data();
  rs.x = sc.x.data();
  rs.var = sc.var.data();
  rs.sums = !baseline && (obj_grad || obj_sec || casegrad || cox_gofpass);
  rs.sec = !baseline && (obj_sec || cox_gofpass);
  int last5 = 0;  // code of the last evaluation of an episode-variable covariate
  const std::int32_t* byts = ep_sortts.data();
  const std::int32_t* bytf = ep_sorttf.data();
  const int nstrata = par.grp_n > 0 ? par.grp_n : 1;
  double* rows = sc.rows.data();

  for (int k = 0; k < nt; k++) {
    const int np = VTNum[k];
    if (np <= 0) continue;  // no parameters of its own
    const int p0 = PIdxPtr[k];
    if (p0 < 1 || p0 + np - 1 > min_npar) return 1;
    bool has5 = false;
    for (int i = 0; i < np; i++) {
      const int code = PIdx[static_cast<std::size_t>(p0 + i)];
      const int v = i == 0 ? -code - 1 : code - 1;
      sc.var[i] = v;
      sc.x[i] = obj_x[p0 + i];
      sc.k5[i] = vt_kind[v] == VK_EPISODE && vt_state[v] == VS_COLUMN;
      has5 = has5 || sc.k5[i];
    }
    rs.np = np;
    rs.columns = has5;
    const int stride = kZ + np;
    const int sn = SnTran1[k], org = OrgTran1[k], d = DesTran1[k];
    auto rowof = [rows, stride](int cs) { return rows + static_cast<std::int64_t>(cs) * stride; };
    for (int st = 0; st < nstrata; st++) {
      fill_rows(rows, stride, n, sn, org, d, par.grp_n > 0 ? par.grp[st] : -1, rs, sc.k5.data());
      rs.reset();
      int sp = 0;   // next position of the starting-time order
      int rem = 0;  // next position of the ending-time order to leave
      double tprev = 0;
      for (int j = 0; j < n; j++) {
        if (j + kAhead < n) prefetch(rowof(bytf[j + kAhead]));
        const int cs = bytf[j];
        const double* row = rowof(cs);
        if (row[kEv] < 0) continue;
        const double w = row[kW], t = row[kTf];
        if (row[kEv] == 0) {
          hook_censored(k, w);
          int cols = 0;
          double* m = casegrad_matrix(cs, &cols);
          if (m && par.mpgrad_vn > 0) mp_putvar(cs, cols, m, par.mpgrad_vn, par.mpgrad_v.data(), cs);
          continue;
        }
        if (!has5) {
          for (; sp < n; sp++) {
            if (sp + kAhead < n) prefetch(rowof(byts[sp + kAhead]));
            const int c2 = byts[sp];
            const double* r2 = rowof(c2);
            if (r2[kEv] < 0) continue;
            if (!(r2[kTs] < t)) break;
            rs.update(c2, r2, 1);
          }
          if (t > tprev) {
            for (; rem < j; rem++) {
              if (rem + kAhead < n) prefetch(rowof(bytf[rem + kAhead]));
              const int c3 = bytf[rem];
              const double* r3 = rowof(c3);
              if (r3[kEv] < 0) continue;
              if (!(r3[kTf] < t)) break;
              rs.update(c3, r3, -1);
            }
            if (rs.inaccurate()) {
              // Recompute from the members: not yet left, started before t.
              rs.reset();
              for (int q = rem; q < n; q++) {
                const int c4 = bytf[q];
                const double* r4 = rowof(c4);
                if (r4[kEv] >= 0 && r4[kTs] < t) rs.update(c4, r4, 1);
              }
              rs.errb = 0;
              rs.peak = rs.s0;
            }
            hook_advance(k, t, rs);
            tprev = t;
          }
        } else if (t > tprev) {
          // Rebuilt at every event time, the covariates evaluated at t.
          rs.reset();
          for (; rem < j; rem++) {
            const double* r3 = rowof(bytf[rem]);
            if (r3[kEv] >= 0 && !(r3[kTf] < t)) break;
          }
          for (int q = rem; q < n; q++) {
            const int c4 = bytf[q];
            const double* r4 = rowof(c4);
            if (r4[kEv] < 0 || !(r4[kTs] < t)) continue;
            eval_k5(rs, sc.k5.data(), c4, sn, org, static_cast<int>(r4[kDes]), r4[kTs], r4[kTf], t,
                    &last5);
            rs.update(c4, r4, 1);
          }
          rs.errb = 0;
          rs.peak = rs.s0;
          hook_advance(k, t, rs);
          tprev = t;
        }
        // The event's terms.
        hook_event(k, w, rs, cs, row);
        if (baseline || !(w != 0) || !(rs.s0 > 0)) continue;
        const double eta = rs.predictor(cs, row);
        if (want_func) obj_value += w * (eta - (std::log(rs.s0) + rs.c));
        int cols = 0;
        double* m = casegrad ? casegrad_matrix(cs, &cols) : nullptr;
        if (want_grad || m) {
          for (int i = 0; i < np; i++) {
            const double e = w * (rs.z[i] - rs.s1[i] / rs.s0);
            if (want_grad) obj_g[p0 + i] += e;
            if (m) m[static_cast<std::int64_t>(cs) * cols + p0 + i] = e;
          }
          if (m && par.mpgrad_vn > 0) mp_putvar(cs, cols, m, par.mpgrad_vn, par.mpgrad_v.data(), cs);
        }
        if (want_sec) {
          const double ws = w / rs.s0;
          const double* trow = rs.s2l;
          for (int i = 0; i < np; i++) {
            const double a = rs.s1[i] / rs.s0;
            obj_hdiag[p0 + i] += ws * (a * rs.s1[i] - rs.s2d[i]);
            for (int jj = 0; jj < i; jj++) obj_hlow[tri(p0 + i, p0 + jj)] += ws * (a * rs.s1[jj] - trow[jj]);
            trow += i;
          }
        }
      }
      hook_stratum_end(k, st);
    }
    hook_transition_end(k);
  }
  obj_case = n;
  if (last5 != 0) return last5;
  return min_clamp();
}

int cox_gof() {
  msg_print("\nGlobal Goodness-of-fit.\n\n");
  const int nt = ep_ntrans;
  gof = GofData();
  try {
    gof.stat.assign(static_cast<std::size_t>(nt), 0.0);
    gof.df.assign(static_cast<std::size_t>(nt), 0);
    gof.bad.assign(static_cast<std::size_t>(nt), 0);
  } catch (...) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  const int sf = obj_func, sg = obj_grad, ss = obj_sec, sc = obj_casegrad;
  double* sx = obj_x;
  obj_func = obj_grad = obj_sec = obj_casegrad = 0;
  obj_x = min_x;
  cox_gofpass = 1;
  rate_cox();
  cox_gofpass = 0;
  obj_func = sf, obj_grad = sg, obj_sec = ss, obj_casegrad = sc;
  obj_x = sx;
  msg_print("SN  Org  Des        TStat    DF   Signif\n");
  prt_nchar('-', 40, 1);
  for (int k = 0; k < nt; k++) {
    const double st = gof.bad[k] ? -1.0 : gof.stat[k];
    msg_print("%2d %4d %4d ", SnTran1[k], OrgTran1[k], DesTran1[k]);
    if (st <= 0)
      msg_print("         --- ");
    else
      msg_print("%12.4lf ", st);
    msg_print("%5d ", gof.df[k]);
    if (st <= 0 || gof.df[k] < 1)
      msg_print("     ---\n");
    else
      msg_print("%8.4lf\n", cdchf(st, gof.df[k]));
  }
  msg_print("\n");
  gof = GofData();
  return 0;
}

int cox_baseline(std::FILE* fp, const double* risk, int* counter) {
  base = BaseData();
  base.fp = fp;
  base.risk = risk;
  base.counter = counter;
  const int sf = obj_func, sg = obj_grad, ss = obj_sec, sc = obj_casegrad;
  double* sx = obj_x;
  obj_func = obj_grad = obj_sec = obj_casegrad = 0;
  obj_x = min_x;
  cox_basepass = 1;
  const int rc = rate_cox();
  cox_basepass = 0;
  obj_func = sf, obj_grad = sg, obj_sec = ss, obj_casegrad = sc;
  obj_x = sx;
  base = BaseData();
  return rc;
}
