// The Cox partial likelihood (model 1 of rate).
//
// The members of the risk sets are the episodes, or with split= the pieces
// of the episodes over their own (start, end] intervals, as counting-
// process rows.  Per transition and stratum the members are copied into a
// compact table in ending-time order and walked once per evaluation; for
// episodes that are not split and transitions whose covariates are fixed,
// the tables (with a second one in starting-time order) are built once
// for the rate command and every evaluation streams over them.  At an event time
// the risk set is brought up to date: members whose starting time lies
// before it enter (through the starting-time order), members that ended
// before it leave (through the ending-time order).  Tied events share one
// risk set (Breslow); a member censored at the event time is still at
// risk, one starting at it is not.  Transitions with an episode-variable
// covariate rebuild the risk set at every event time and evaluate the
// covariate for every member at that time: the risk set is the run of the
// table from the first member that has not left, and the covariate's
// compiled code is run over that whole run at once (column by column)
// when it consists of operations that cannot fail, else member by member.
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
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/vartab.h"
#include "ehist/episode.h"
#include "expr/compile.h"
#include "expr/distfn.h"
#include "expr/optab.h"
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

// The members of one transition and stratum, one row each in ending-time
// order: starting time, ending time, weight, 1 for an event of the
// transition (else 0), destination, case, then the covariate values (for
// episode-variable covariates: their values at the last evaluation).
constexpr int kTs = 0, kTf = 1, kW = 2, kEv = 3, kDes = 4, kCs = 5, kZ = 6;

// The risk set of one transition and stratum.
struct RiskSet {
  int np = 0;           // covariate parameters of the transition
  bool sums = false;    // form S1
  bool sec = false;     // form S2
  double c = 0;         // shift
  bool noshift = true;  // no member since the last reset
  double s0 = 0;        // sum of w exp(eta - c)
  double cnt = 0;       // weighted number at risk
  double errb = 0;      // sum of |S0| over the updates since the last reset
  double peak = 0;      // largest S0 since the last reset
  double* s1 = nullptr;   // np
  double* s2d = nullptr;  // np
  double* s2l = nullptr;  // np(np-1)/2, (i, j), j < i, at i(i-1)/2 + j (from 0)
  const double* x = nullptr;

  void reset() {
    c = 0;
    noshift = true;
    s0 = cnt = errb = peak = 0;
    for (int i = 0; i < np; i++) s1[i] = s2d[i] = 0;
    const int nl = np * (np - 1) / 2;
    for (int i = 0; i < nl; i++) s2l[i] = 0;
  }
  double predictor(const double* z) const {
    double eta = 0;
    for (int i = 0; i < np; i++) eta += x[i] * z[i];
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
  // Adds (sign 1) or removes (sign -1) a member of weight w and
  // covariate values z.
  void update(double w, const double* z, int sign) {
    const double eta = predictor(z);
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

inline double case_weight(int cs) { return cwt_var >= 0 ? dm_getval(cwt_var, cs) * cwt_factor : 1.0; }

inline bool in_stratum(int g, int cs) { return g < 0 || std::fabs(dm_getval(g, cs)) > mach_sqrteps; }

// ---------------------------------------------------------------------------
// Episode-variable covariates over a run of members.
//
// The compiled code of a covariate is run over the members [lo, hi) of
// the table at once: every stack entry is a number or a column of member
// values.  Only operations that cannot fail are taken (arithmetic without
// division, comparisons, logical operators, abs, data-matrix variables,
// constants and the episode terms); any other code, and code that reads
// another episode variable, is evaluated member by member.

// One item of a column program: a constant, a data-matrix variable (its
// values gathered per member), an episode term (0 ts, 1 tf, 2 des, 3 org,
// 4 sn, 5 time) or an operation (its token code).
struct VecItem {
  enum Kind { Const, Var, Term, Op } kind;
  int arg = 0;  // gathered column, term, or token code
  double val = 0;
  bool neg = false;
};

constexpr int kVecMaxDepth = 32;

// Translates the code of variable v; false when it has to be evaluated
// member by member.  vars gets the distinct data-matrix variables read.
bool vec_compile(int v, std::vector<VecItem>& prog, std::vector<int>& vars, int* depth) {
  prog.clear();
  int d = 0, dmax = 0;
  const int* code = vt_code[v];
  const double* value = vt_const[v];
  for (int i = 0; i < vt_ncode[v]; i++) {
    const int c = code[i], a = c < 0 ? -c : c;
    VecItem it{VecItem::Op};
    if (a >= tc_branch || (a >= tc_column)) return false;
    if (a >= tc_var) {
      const int u = a - tc_var;
      if (vt_kind[u] == VK_EPISODE || vt_kind[u] == VK_STRING) return false;
      int col = -1;
      for (std::size_t k = 0; k < vars.size(); k++)
        if (vars[k] == u) col = static_cast<int>(k);
      if (col < 0) {
        col = static_cast<int>(vars.size());
        vars.push_back(u);
      }
      it = {VecItem::Var, col, 0, c < 0};
      d++;
    } else if (a == 0) {
      it = {VecItem::Const, 0, value[i], false};
      d++;
    } else if (a == 1970 || (a >= 1980 && a <= 1984)) {
      static const int term[] = {4, 3, 2, 0, 1};
      it = {VecItem::Term, a == 1970 ? 5 : term[a - 1980], 0, c < 0};
      d++;
    } else if (a == 1 || a == 2 || a == 3 || a == 4 || a == 8 || (a >= 201 && a <= 208)) {
      if (d < 2) return false;
      it = {VecItem::Op, a, 0, c < 0};
      d--;
    } else if (a == 103 || a == 200) {
      if (d < 1) return false;
      it = {VecItem::Op, a, 0, c < 0};
    } else {
      return false;
    }
    if (d > dmax) dmax = d;
    if (dmax > kVecMaxDepth) return false;
    prog.push_back(it);
  }
  if (d != 1) return false;
  *depth = dmax > *depth ? dmax : *depth;
  return true;
}

// The inputs of a column program over the members of one table.
struct VecInput {
  const double* ts = nullptr;
  const double* tf = nullptr;
  const double* des = nullptr;
  const double* const* cols = nullptr;  // gathered variables
  double org = 0, sn = 0, time = 0;
  double* slots = nullptr;  // kVecMaxDepth columns of stride members
  std::size_t stride = 0;
};

struct VecEntry {
  bool vec;
  double s;
  const double* v;
};

template <class F>
void vec_bin(VecEntry& a, const VecEntry& b, double* dst, int lo, int hi, F f) {
  if (!a.vec && !b.vec) {
    a.s = f(a.s, b.s);
    return;
  }
  if (a.vec && b.vec)
    for (int q = lo; q < hi; q++) dst[q] = f(a.v[q], b.v[q]);
  else if (a.vec)
    for (int q = lo; q < hi; q++) dst[q] = f(a.v[q], b.s);
  else
    for (int q = lo; q < hi; q++) dst[q] = f(a.s, b.v[q]);
  a.vec = true;
  a.v = dst;
}

// Runs a program over the members [lo, hi); the values go to out[lo, hi).
void vec_run(const std::vector<VecItem>& prog, const VecInput& in, int lo, int hi, double* out) {
  VecEntry st[kVecMaxDepth + 1];
  int p = 0;
  // The columns of the stack entries; the bottom one is out itself.
  auto slot = [&in, out](std::ptrdiff_t k) { return k == 0 ? out : in.slots + in.stride * static_cast<std::size_t>(k); };
  const double eps = mach_eps1000;
  for (const VecItem& it : prog) {
    switch (it.kind) {
      case VecItem::Const: st[p++] = {false, it.val, nullptr}; break;
      case VecItem::Var: st[p++] = {true, 0, in.cols[it.arg]}; break;
      case VecItem::Term:
        switch (it.arg) {
          case 0: st[p++] = {true, 0, in.ts}; break;
          case 1: st[p++] = {true, 0, in.tf}; break;
          case 2: st[p++] = {true, 0, in.des}; break;
          case 3: st[p++] = {false, in.org, nullptr}; break;
          case 4: st[p++] = {false, in.sn, nullptr}; break;
          default: st[p++] = {false, in.time, nullptr}; break;
        }
        break;
      case VecItem::Op: {
        VecEntry& a = it.arg == 103 || it.arg == 200 ? st[p - 1] : st[p - 2];
        double* dst = slot(&a - st);
        if (it.arg == 103 || it.arg == 200) {
          const VecEntry b{false, 0, nullptr};
          if (it.arg == 103)
            vec_bin(a, b, dst, lo, hi, [](double x, double) { return std::fabs(x); });
          else
            vec_bin(a, b, dst, lo, hi, [eps](double x, double) { return std::fabs(x) <= eps ? 1.0 : 0.0; });
          break;
        }
        const VecEntry& b = st[p - 1];
        switch (it.arg) {
          case 1: vec_bin(a, b, dst, lo, hi, [](double x, double y) { return x + y; }); break;
          case 2: vec_bin(a, b, dst, lo, hi, [](double x, double y) { return x - y; }); break;
          case 3: vec_bin(a, b, dst, lo, hi, [](double x, double y) { return x * y; }); break;
          case 4:
            vec_bin(a, b, dst, lo, hi, [eps](double x, double y) { return std::fabs(x * y) > eps ? 1.0 : 0.0; });
            break;
          case 8:
          case 202:
            vec_bin(a, b, dst, lo, hi,
                    [eps](double x, double y) { return std::fabs(x) > eps || std::fabs(y) > eps ? 1.0 : 0.0; });
            break;
          case 201:
            vec_bin(a, b, dst, lo, hi,
                    [eps](double x, double y) { return std::fabs(x) > eps && std::fabs(y) > eps ? 1.0 : 0.0; });
            break;
          case 203: vec_bin(a, b, dst, lo, hi, [eps](double x, double y) { return std::fabs(x - y) <= eps ? 1.0 : 0.0; }); break;
          case 204: vec_bin(a, b, dst, lo, hi, [eps](double x, double y) { return std::fabs(x - y) > eps ? 1.0 : 0.0; }); break;
          case 205: vec_bin(a, b, dst, lo, hi, [eps](double x, double y) { return x + eps < y ? 1.0 : 0.0; }); break;
          case 206: vec_bin(a, b, dst, lo, hi, [eps](double x, double y) { return x <= y + eps ? 1.0 : 0.0; }); break;
          case 207: vec_bin(a, b, dst, lo, hi, [eps](double x, double y) { return x > y + eps ? 1.0 : 0.0; }); break;
          default: vec_bin(a, b, dst, lo, hi, [eps](double x, double y) { return x + eps >= y ? 1.0 : 0.0; }); break;
        }
        p--;
        break;
      }
    }
    if (it.neg) {
      VecEntry& a = st[p - 1];
      double* dst = slot(p - 1);
      if (a.vec) {
        for (int q = lo; q < hi; q++) dst[q] = -a.v[q];
        a.v = dst;
      } else {
        a.s = -a.s;
      }
    }
  }
  if (st[0].vec) {
    if (st[0].v != out)
      for (int q = lo; q < hi; q++) out[q] = st[0].v[q];
  }
  else {
    for (int q = lo; q < hi; q++) out[q] = st[0].s;
  }
}

// ---------------------------------------------------------------------------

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
  PfSpec spec;  // mfmt= read once for every row, with its fixed-point writer
  std::optional<PfFixed> fix;
  // exp of the last shift seen at an event: tied events share the risk
  // set and its shift, and the shift changes rarely otherwise.
  double ec = 0, ecv = 1;
  // The rows, written to the file many at a time.
  std::unique_ptr<PfLine> line;
};
BaseData base;

void base_flush() {
  if (base.line) base.line->flush();
}
double cur_t = 0;  // the current event time of the walk

void base_head(int k, int st) {
  base_flush();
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

// One row: the counter and six numbers in the mfmt= format.
void base_row(int k) {
  const double hk = base.H * base.risk[k];
  const double v[6] = {base.T, base.E, base.C, base.R, std::exp(-hk), hk};
  PfLine& L = *base.line;
  char* p = pf_intat(L.at(PF_ROOM), 4, *base.counter);
  *p++ = ' ';
  for (double x : v) p = L.put(p, *base.fix, base.spec, par.mfmt_str.c_str(), x);
  p = L.room(p, 1);
  *p++ = '\n';
  L.done(p);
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

inline void hook_event(int k, double w, const RiskSet& rs, int /*cs*/, const double* z) {
  if (cox_basepass) {
    base_start(k);
    base.E += w;
    if (rs.s0 > 0) {
      if (rs.c != base.ec) {
        base.ec = rs.c;
        base.ecv = std::exp(rs.c);
      }
      base.H += w / (rs.s0 * base.ecv);
    }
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
  double* u = gof.u.data() + static_cast<std::size_t>(p) * dim;
  double* v = gof.v.data() + static_cast<std::size_t>(p) * dim * dim;
  const double* trow = rs.s2l;
  for (int i = 0; i < dim; i++) {
    const double a = rs.s1[i] / rs.s0;
    u[i] += w * (z[i] - a);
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

// The pieces of split episodes, read once per call.
struct Pieces {
  BookedVec<std::int32_t> cs, sn, org, des;
  BookedVec<double> ts, tf;
  int n = 0;
  bool read() {
    int c, s, o, d, p, np;
    double a, b;
    std::size_t cap = static_cast<std::size_t>(dm_noc) + 16;
    n = 0;
    ep_next(1, &c, &s, &o, &d, &a, &b, &p, &np);
    while (ep_next(0, &c, &s, &o, &d, &a, &b, &p, &np)) {
      if (static_cast<std::size_t>(n) >= cs.size()) {
        cap = cs.size() ? 2 * cs.size() : cap;
        if (!cs.resize(cap) || !sn.resize(cap) || !org.resize(cap) || !des.resize(cap) ||
            !ts.resize(cap) || !tf.resize(cap))
          return false;
      }
      cs[n] = c;
      sn[n] = s;
      org[n] = o;
      des[n] = d;
      ts[n] = a;
      tf[n] = b;
      n++;
    }
    return true;
  }
};

// Scratch of one call, sized to the largest transition.
struct Scratch {
  BookedVec<double> s1, s2d, s2l, x, rows, vec;
  BookedVec<int> var, byts, idx, posof;
  BookedVec<char> k5;
  bool size(int np, int members, int n) {
    const std::size_t m = static_cast<std::size_t>(np) + 1;
    return s1.resize(m) && s2d.resize(m) && s2l.resize(m * m / 2 + 1) && x.resize(m) &&
           var.resize(m) && k5.resize(m) &&
           rows.resize(static_cast<std::size_t>(members) * static_cast<std::size_t>(kZ + np)) &&
           byts.resize(static_cast<std::size_t>(members)) && idx.resize(static_cast<std::size_t>(members)) &&
           posof.resize(static_cast<std::size_t>(n));
  }
};

// Copies the members of transition (sn, org, des) in stratum g into rows
// in ending-time order and their starting-time order into byts; returns
// their number.  Without pieces the members are the cases (in the order
// of the episode sort index), else the pieces.
int fill_members(Scratch& sc, const Pieces* pcs, int stride, int np, int sn, int org, int des,
                 int g) {
  double* rows = sc.rows.data();
  int m = 0;
  auto put = [&](int cs, int d, double ts, double tf) {
    double* row = rows + static_cast<std::int64_t>(m) * stride;
    row[kTs] = ts;
    row[kTf] = tf;
    row[kW] = case_weight(cs);
    row[kEv] = d == des ? 1 : 0;
    row[kDes] = d;
    row[kCs] = cs;
    for (int i = 0; i < np; i++) row[kZ + i] = sc.k5[i] ? 0.0 : dm_getval(sc.var[i], cs);
    m++;
  };
  if (!pcs) {
    const int n = dm_noc;
    for (int j = 0; j < n; j++) {
      const int cs = ep_sorttf[j];
      int s = 0, o = 0, d = 0;
      double ts = 0, tf = 0;
      sc.posof[cs] = -1;
      if (ep_get(cs, &s, &o, &d, &ts, &tf) != 0 || s != sn || o != org || !in_stratum(g, cs)) continue;
      sc.posof[cs] = m;
      put(cs, d, ts, tf);
    }
    int q = 0;
    for (int j = 0; j < n; j++) {
      const int p = sc.posof[ep_sortts[j]];
      if (p >= 0) sc.byts[q++] = p;
    }
    return m;
  }
  // Pieces: select, order by ending time (an event before a censored
  // piece at the same time), then the starting-time order.
  int* idx = sc.idx.data();
  int cnt = 0;
  for (int i = 0; i < pcs->n; i++)
    if (pcs->sn[i] == sn && pcs->org[i] == org && in_stratum(g, pcs->cs[i])) idx[cnt++] = i;
  std::sort(idx, idx + cnt, [pcs](int a, int b) {
    if (pcs->tf[a] != pcs->tf[b]) return pcs->tf[a] < pcs->tf[b];
    const bool ea = pcs->des[a] != pcs->org[a], eb = pcs->des[b] != pcs->org[b];
    if (ea != eb) return ea;
    return a < b;
  });
  for (int q = 0; q < cnt; q++) put(pcs->cs[idx[q]], pcs->des[idx[q]], pcs->ts[idx[q]], pcs->tf[idx[q]]);
  int* byts = sc.byts.data();
  for (int q = 0; q < m; q++) byts[q] = q;
  std::stable_sort(byts, byts + m, [rows, stride](int a, int b) {
    return rows[static_cast<std::int64_t>(a) * stride + kTs] < rows[static_cast<std::int64_t>(b) * stride + kTs];
  });
  return m;
}

// The episode-variable covariates of one table: the members' values in
// columns (the other covariates copied, the episode variables evaluated at
// each event time), column programs where possible, and the rebuild of
// the risk-set sums from the columns.
struct K5Eval {
  bool vector = false;
  std::vector<std::vector<VecItem>> prog;  // per parameter (empty: not k5)
  std::vector<int> vars;
  BookedVec<double> ts, tf, des, w, eta, etas, es, zcols, cols, slots;
  double cs_max = 0;  // largest fixed-covariate predictor of the table
  std::vector<const double*> colp;
  std::vector<double*> z;  // per parameter: its column
  VecInput in;
  std::size_t n = 0;

  // Prepares the columns and programs for the members of the table; false
  // on a memory failure.
  bool prepare(const Scratch& sc, int np, int m, int stride) {
    prog.assign(static_cast<std::size_t>(np), {});
    vars.clear();
    vector = true;
    int depth = 0;
    for (int i = 0; i < np && vector; i++)
      if (sc.k5[i] && !vec_compile(sc.var[i], prog[i], vars, &depth)) vector = false;
    if (!vector) vars.clear();
    n = static_cast<std::size_t>(m > 0 ? m : 1);
    if (!ts.resize(n) || !tf.resize(n) || !des.resize(n) || !w.resize(n) || !eta.resize(n) ||
        !etas.resize(n) || !es.resize(n) ||
        !zcols.resize(n * static_cast<std::size_t>(np)) || !cols.resize(n * (vars.size() + 1)) ||
        (vector && !slots.resize(n * kVecMaxDepth)))
      return false;
    const double* rows = sc.rows.data();
    colp.assign(vars.size(), nullptr);
    for (std::size_t k = 0; k < vars.size(); k++) colp[k] = cols.data() + k * n;
    z.assign(static_cast<std::size_t>(np), nullptr);
    for (int i = 0; i < np; i++) z[i] = zcols.data() + static_cast<std::size_t>(i) * n;
    for (int q = 0; q < m; q++) {
      const double* row = rows + static_cast<std::int64_t>(q) * stride;
      ts[q] = row[kTs];
      tf[q] = row[kTf];
      des[q] = row[kDes];
      w[q] = row[kW];
      for (int i = 0; i < np; i++) z[i][q] = row[kZ + i];
      const int cs = static_cast<int>(row[kCs]);
      for (std::size_t k = 0; k < vars.size(); k++) cols[k * n + q] = dm_getval(vars[k], cs);
    }
    // The part of the predictor that the fixed covariates give, and
    // w exp(that part - its largest value): the same at every event time.
    cs_max = -DBL_MAX;
    for (int q = 0; q < m; q++) {
      double v = 0;
      for (int i = 0; i < np; i++)
        if (!sc.k5[i]) v += sc.x[i] * z[i][q];
      etas[q] = v;
      if (v > cs_max) cs_max = v;
    }
    for (int q = 0; q < m; q++) es[q] = w[q] * std::exp(etas[q] - cs_max);
    in.ts = ts.data();
    in.tf = tf.data();
    in.des = des.data();
    in.cols = colp.data();
    in.slots = slots.data();
    in.stride = n;
    return true;
  }

  // Evaluates the episode-variable covariates of the members [lo, m) at
  // time t into their columns (member by member only those that have
  // started before t; *last receives the code of each such evaluation).
  void evaluate(const Scratch& sc, int np, int lo, int m, int sn, int org, double t, int* last) {
    CurrentEpisode.sn = sn;
    CurrentEpisode.org = org;
    CurrentEpisode.time = t;
    if (vector) {
      in.org = org;
      in.sn = sn;
      in.time = t;
      for (int i = 0; i < np; i++)
        if (sc.k5[i]) vec_run(prog[i], in, lo, m, z[i]);
      return;
    }
    const double* rows = sc.rows.data();
    const int stride = kZ + np;
    for (int q = lo; q < m; q++) {
      if (!(ts[q] < t)) continue;
      const int cs = static_cast<int>(rows[static_cast<std::int64_t>(q) * stride + kCs]);
      CurrentEpisode.des = des[q];
      CurrentEpisode.ts = ts[q];
      CurrentEpisode.tf = tf[q];
      for (int i = 0; i < np; i++) {
        if (!sc.k5[i]) continue;
        const int v = sc.var[i];
        double val = 0;
        const int rc = ex_eval(cs, vt_ncode[v], vt_code[v], vt_const[v], vt_cidx[v], &val, 0, 0, 0, 0, 0);
        if (rc != 0) {
          val = 0;
          numprob[5]++;
        }
        *last = rc;
        dm_setval(val, v, cs);
        z[i][q] = val;
      }
    }
  }

  // The risk-set sums at t from the members [lo, m) that started before
  // it.  A member's weight w exp(eta - c) is formed as its fixed part es
  // times exp(episode-variable part) with the shift c = cs_max; the
  // exponential is remembered for the last two values of the episode-
  // variable part (the two values of a comparison), so most members cost
  // none.  When that shift would let a weight overflow or the largest
  // predictor of the risk set lies far below it (es could underflow), the
  // sums are formed again with every weight taken directly relative to
  // the largest predictor of the risk set.
  void sums(RiskSet& rs, const char* k5, int lo, int m, double t) {
    switch (rs.np) {
      case 1: sums_n<1>(rs, k5, lo, m, t); break;
      case 2: sums_n<2>(rs, k5, lo, m, t); break;
      case 3: sums_n<3>(rs, k5, lo, m, t); break;
      case 4: sums_n<4>(rs, k5, lo, m, t); break;
      default: sums_n<0>(rs, k5, lo, m, t); break;
    }
  }
  // NP > 0: that many parameters, with the sums kept in local variables;
  // NP = 0: rs.np parameters.
  template <int NP>
  __attribute__((noinline)) void sums_n(RiskSet& rs, const char* k5, int lo, int m, double t) {
    constexpr int kMax = NP > 0 ? NP : 1;
    const int np = NP > 0 ? NP : rs.np;
    const double* tsq = ts.data();
    const double* wq = w.data();
    const double* etq = etas.data();
    const double* esq = es.data();
    const double* zl[kMax];
    double xl[kMax];
    if (NP > 0)
      for (int i = 0; i < NP; i++) {
        zl[i] = z[i];
        xl[i] = k5[i] ? rs.x[i] : 0.0;
      }
    auto part = [&](int q) {
      double v = 0;
      if (NP > 0)
        for (int i = 0; i < NP; i++) v += xl[i] * zl[i][q];
      else
        for (int i = 0; i < np; i++)
          if (k5[i]) v += rs.x[i] * z[i][q];
      return v;
    };
    const bool want1 = rs.sums, want2 = rs.sec;
    for (int pass = 0; pass < 2; pass++) {
      // Pass 0: shift cs_max, remembered exponentials; pass 1: shift the
      // largest predictor of the risk set, direct exponentials.
      double c = cs_max;
      if (pass == 1) {
        c = -DBL_MAX;
        for (int q = lo; q < m; q++)
          if (tsq[q] < t && etq[q] + part(q) > c) c = etq[q] + part(q);
      }
      double pa = 0, fa = 1, pb = DBL_MAX, fb = 0;
      bool older_a = false;
      double s0 = 0, cnt = 0, pmax = -DBL_MAX, emax = -DBL_MAX;
      double S1[kMax] = {}, S2d[kMax] = {}, S2l[kMax * kMax] = {};
      rs.reset();
      for (int q = lo; q < m; q++) {
        if (!(tsq[q] < t)) continue;
        const double p = part(q);
        double r;
        if (pass == 1) {
          r = wq[q] * std::exp(etq[q] + p - c);
        } else {
          if (p > pmax) pmax = p;
          if (etq[q] + p > emax) emax = etq[q] + p;
          double f;
          if (p == pa) {
            f = fa;
          } else if (p == pb) {
            f = fb;
          } else {
            f = std::exp(p);
            if (older_a) pa = p, fa = f;
            else pb = p, fb = f;
            older_a = !older_a;
          }
          r = esq[q] * f;
        }
        s0 += r;
        cnt += wq[q];
        if (NP > 0) {
          if (want1)
            for (int i = 0; i < NP; i++) S1[i] += r * zl[i][q];
          if (want2)
            for (int i = 0; i < NP; i++) {
              const double rz = r * zl[i][q];
              S2d[i] += rz * zl[i][q];
              for (int j = 0; j < i; j++) S2l[i * kMax + j] += rz * zl[j][q];
            }
        } else {
          if (want1)
            for (int i = 0; i < np; i++) rs.s1[i] += r * z[i][q];
          if (want2) {
            double* tri_row = rs.s2l;
            for (int i = 0; i < np; i++) {
              const double rz = r * z[i][q];
              rs.s2d[i] += rz * z[i][q];
              for (int j = 0; j < i; j++) tri_row[j] += rz * z[j][q];
              tri_row += i;
            }
          }
        }
      }
      if (pass == 0 && emax > -DBL_MAX && (pmax > 600 || cs_max - emax > 600)) continue;
      if (NP > 0) {
        double* tri_row = rs.s2l;
        for (int i = 0; i < NP; i++) {
          rs.s1[i] = S1[i];
          rs.s2d[i] = S2d[i];
          for (int j = 0; j < i; j++) tri_row[j] = S2l[i * kMax + j];
          tri_row += i;
        }
      }
      rs.c = c;
      rs.noshift = false;
      rs.s0 = s0;
      rs.cnt = cnt;
      rs.errb = 0;
      rs.peak = s0;
      return;
    }
  }
};

// The member tables of one transition and stratum, for transitions whose
// covariates are fixed over the episode and episodes that are not split.
// In ending-time order one row per member: ending time, weight, starting
// time, the case (its index, or -1 - index when the member is not an
// event of the transition), then the np covariate values; in starting-
// time order one row per member: starting time, weight and the covariate
// values once more, so that the members entering the risk set are read in
// the order they enter.
constexpr int kEnd = 4, kStart = 2;  // row heads before the covariates
struct CoxTable {
  bool used = false;  // a table of a transition with covariates
  int np = 0, m = 0;
  BookedVec<double> er, sr;  // m rows of kEnd + np, m rows of kStart + np
};

// The tables of all transitions and strata (transition k, stratum st at
// k * strata + st), built at the first evaluation and kept while the
// rate command that asked for them runs.
struct CoxCache {
  bool built = false;
  bool held = false;
  int strata = 0;
  std::vector<CoxTable> tab;
  void clear() {
    tab.clear();
    tab.shrink_to_fit();
    built = false;
    strata = 0;
  }
};
CoxCache cox_cache;

// The covariate variable of parameter i of transition k (the first one is
// stored with its sign turned over).
inline int cox_var(int k, int i) {
  const int code = PIdx[static_cast<std::size_t>(PIdxPtr[k] + i)];
  return i == 0 ? -code - 1 : code - 1;
}

inline bool cox_isk5(int v) { return vt_kind[v] == VK_EPISODE && vt_state[v] == VS_COLUMN; }

// Builds the tables of the transitions whose covariates are all fixed
// (the others are walked from the episode data at every evaluation);
// false on a memory failure (nothing is kept then).
bool cox_build(CoxCache& cc) {
  cc.clear();
  const int n = dm_noc, nt = ep_ntrans;
  const int nstrata = par.grp_n > 0 ? par.grp_n : 1;
  BookedVec<std::int32_t> csn, corg, epos, spos;
  if (!csn.resize(static_cast<std::size_t>(n)) || !corg.resize(static_cast<std::size_t>(n)) ||
      !epos.resize(static_cast<std::size_t>(n)) || !spos.resize(static_cast<std::size_t>(n)))
    return false;
  try {
    cc.tab.resize(static_cast<std::size_t>(nt) * static_cast<std::size_t>(nstrata));
  } catch (...) {
    cc.clear();
    return false;
  }
  cc.strata = nstrata;
  // The spell and origin of every case (origin -1 for a case that cannot
  // be evaluated).  The cases are read in their own order and their values
  // written to the positions of the sort orders, which keeps the reading
  // of the data matrix sequential.
  for (int cs = 0; cs < n; cs++) {
    int s = 0, o = 0, d = 0;
    double ts = 0, tf = 0;
    if (ep_get(cs, &s, &o, &d, &ts, &tf) != 0) o = -1;
    csn[cs] = s;
    corg[cs] = o;
  }
  std::vector<int> var;
  for (int k = 0; k < nt; k++) {
    const int np = VTNum[k];
    if (np <= 0) continue;
    var.assign(static_cast<std::size_t>(np), 0);
    bool has5 = false;
    for (int i = 0; i < np; i++) {
      var[i] = cox_var(k, i);
      has5 = has5 || cox_isk5(var[i]);
    }
    if (has5) continue;
    const int sn = SnTran1[k], org = OrgTran1[k], des = DesTran1[k];
    for (int st = 0; st < nstrata; st++) {
      const int g = par.grp_n > 0 ? par.grp[st] : -1;
      CoxTable& T = cc.tab[static_cast<std::size_t>(k) * nstrata + st];
      auto member = [&](int cs) { return corg[cs] == org && csn[cs] == sn && in_stratum(g, cs); };
      // The members' positions in the ending-time and the starting-time
      // order (-1 for the other cases).
      int m = 0;
      for (int j = 0; j < n; j++) {
        const int cs = ep_sorttf[j];
        epos[cs] = member(cs) ? m++ : -1;
      }
      for (int j = 0, q = 0; j < n; j++) {
        const int cs = ep_sortts[j];
        spos[cs] = epos[cs] >= 0 ? q++ : -1;
      }
      const std::size_t mm = static_cast<std::size_t>(m);
      const std::size_t ew = static_cast<std::size_t>(kEnd + np), sw = static_cast<std::size_t>(kStart + np);
      if (!T.er.resize(mm * ew) || !T.sr.resize(mm * sw)) {
        cc.clear();
        return false;
      }
      T.used = true;
      T.np = np;
      T.m = m;
      for (int cs = 0; cs < n; cs++) {
        const int q = epos[cs];
        if (q < 0) continue;
        int s = 0, o = 0, d = 0;
        double ts = 0, tf = 0;
        ep_get(cs, &s, &o, &d, &ts, &tf);
        const double w = case_weight(cs);
        double* e = T.er.data() + static_cast<std::size_t>(q) * ew;
        double* b = T.sr.data() + static_cast<std::size_t>(spos[cs]) * sw;
        e[0] = tf;
        e[1] = w;
        e[2] = ts;
        e[3] = d == des ? cs : -1.0 - cs;
        b[0] = ts;
        b[1] = w;
        for (int i = 0; i < np; i++) e[kEnd + i] = b[kStart + i] = dm_getval(var[i], cs);
      }
    }
  }
  cc.built = true;
  return true;
}

// What one evaluation asks for.
struct CoxRequest {
  bool baseline, func, grad, sec, casegrad;
};

// The terms of an event of weight w (case cs, covariate values z) against
// the risk set: value, gradient (and the per-case row), second derivatives.
inline void cox_event(const CoxRequest& rq, const RiskSet& rs, int p0, int np, double w, int cs,
                      const double* z) {
  const double eta = rs.predictor(z);
  if (rq.func) obj_value += w * (eta - (std::log(rs.s0) + rs.c));
  int cols = 0;
  double* mg = rq.casegrad ? casegrad_matrix(cs, &cols) : nullptr;
  if (rq.grad || mg) {
    for (int i = 0; i < np; i++) {
      const double e = w * (z[i] - rs.s1[i] / rs.s0);
      if (rq.grad) obj_g[p0 + i] += e;
      if (mg) mg[static_cast<std::int64_t>(cs) * cols + p0 + i] = e;
    }
    if (mg && par.mpgrad_vn > 0) mp_putvar(cs, cols, mg, par.mpgrad_vn, par.mpgrad_v.data(), cs);
  }
  if (rq.sec) {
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

// A censored member: its per-case row keeps the v= values.
inline void cox_censored(int k, double w, int cs) {
  hook_censored(k, w);
  int cols = 0;
  double* mg = casegrad_matrix(cs, &cols);
  if (mg && par.mpgrad_vn > 0) mp_putvar(cs, cols, mg, par.mpgrad_vn, par.mpgrad_v.data(), cs);
}

// The walk over one table of fixed covariates.
void cox_walk(const CoxRequest& rq, RiskSet& rs, const CoxTable& T, int k, int p0) {
  const int np = T.np, m = T.m;
  const std::ptrdiff_t ew = kEnd + np, sw = kStart + np;
  const double* er = T.er.data();
  const double* sr = T.sr.data();
  auto erow = [er, ew](int q) { return er + q * ew; };
  auto srow = [sr, sw](int q) { return sr + q * sw; };
  rs.reset();
  int sp = 0;   // next position of the starting-time order
  int rem = 0;  // first member that has not left
  double tprev = 0;
  for (int j = 0; j < m; j++) {
    const double* row = erow(j);
    const double t = row[0], w = row[1];
    if (row[3] < 0) {
      cox_censored(k, w, static_cast<int>(-1.0 - row[3]));
      continue;
    }
    const int cs = static_cast<int>(row[3]);
    for (; sp < m; sp++) {
      const double* b = srow(sp);
      if (!(b[0] < t)) break;
      rs.update(b[1], b + kStart, 1);
    }
    if (t > tprev) {
      for (; rem < j; rem++) {
        const double* e = erow(rem);
        if (!(e[0] < t)) break;
        rs.update(e[1], e + kEnd, -1);
      }
      if (rs.inaccurate()) {
        // Recompute from the members: not yet left, started before t.
        rs.reset();
        for (int q = rem; q < m; q++) {
          const double* e = erow(q);
          if (e[2] < t) rs.update(e[1], e + kEnd, 1);
        }
        rs.errb = 0;
        rs.peak = rs.s0;
      }
      hook_advance(k, t, rs);
      tprev = t;
    }
    hook_event(k, w, rs, cs, row + kEnd);
    if (rq.baseline || !(w != 0) || !(rs.s0 > 0)) continue;
    cox_event(rq, rs, p0, np, w, cs, row + kEnd);
  }
}

}  // namespace

int cox_prepare() {
  cox_cache.held = true;
  if (ep_nsplit > 0 || cox_cache.built) return 0;
  if (!ep_sorted || ep_sorttf.size() < static_cast<std::size_t>(dm_noc) ||
      ep_sortts.size() < static_cast<std::size_t>(dm_noc) ||
      VTNum.size() < static_cast<std::size_t>(ep_ntrans) || PIdxPtr.size() < static_cast<std::size_t>(ep_ntrans))
    return 0;
  if (!cox_build(cox_cache)) {
    cox_cache.held = false;
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  return 0;
}

void cox_release() {
  cox_cache.clear();
  cox_cache.held = false;
}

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
  const CoxRequest rq{baseline, obj_func && !baseline, obj_grad && !baseline, obj_sec && !baseline,
                      obj_casegrad && !baseline};
  int maxnp = 0;
  for (int k = 0; k < nt; k++) maxnp = VTNum[k] > maxnp ? VTNum[k] : maxnp;
  if (maxnp == 0) {
    obj_case = n;
    return min_clamp();
  }
  const int nstrata = par.grp_n > 0 ? par.grp_n : 1;
  // Without split= the transitions of fixed covariates read the tables;
  // a call outside a rate command that keeps them builds them for itself.
  const bool tables = ep_nsplit == 0;
  if (tables && (!cox_cache.built || cox_cache.strata != nstrata ||
                 cox_cache.tab.size() != static_cast<std::size_t>(nt) * nstrata)) {
    if (!cox_build(cox_cache)) return 1;
  }
  struct Drop {
    bool on;
    ~Drop() {
      if (on) cox_cache.clear();
    }
  } drop{tables && !cox_cache.held};
  bool rows_needed = !tables;
  for (int k = 0; k < nt && !rows_needed; k++)
    if (VTNum[k] > 0 && !cox_cache.tab[static_cast<std::size_t>(k) * nstrata].used) rows_needed = true;
  // With split= the members are the pieces.
  Pieces pieces;
  if (ep_nsplit > 0 && !pieces.read()) return 1;
  const Pieces* pcs = ep_nsplit > 0 ? &pieces : nullptr;
  const int members = pcs ? pieces.n : n;
  Scratch sc;
  if (!sc.size(maxnp, rows_needed ? members : 0, rows_needed ? n : 0)) return 1;

  RiskSet rs;
  rs.s1 = sc.s1.data();
  rs.s2d = sc.s2d.data();
  rs.s2l = sc.s2l.data();
  rs.x = sc.x.data();
  rs.sums = !baseline && (obj_grad || obj_sec || rq.casegrad || cox_gofpass);
  rs.sec = !baseline && (obj_sec || cox_gofpass);
  int last5 = 0;  // code of the last evaluation of an episode-variable covariate
  double* rows = sc.rows.data();
  const int* byts = sc.byts.data();
  K5Eval ke;

  for (int k = 0; k < nt; k++) {
    const int np = VTNum[k];
    if (np <= 0) continue;  // no parameters of its own
    const int p0 = PIdxPtr[k];
    if (p0 < 1 || p0 + np - 1 > min_npar) return 1;
    bool has5 = false;
    for (int i = 0; i < np; i++) {
      const int v = cox_var(k, i);
      sc.var[i] = v;
      sc.x[i] = obj_x[p0 + i];
      sc.k5[i] = cox_isk5(v);
      has5 = has5 || sc.k5[i];
    }
    rs.np = np;
    if (tables && cox_cache.tab[static_cast<std::size_t>(k) * nstrata].used) {
      for (int st = 0; st < nstrata; st++) {
        cox_walk(rq, rs, cox_cache.tab[static_cast<std::size_t>(k) * nstrata + st], k, p0);
        hook_stratum_end(k, st);
      }
      hook_transition_end(k);
      continue;
    }
    const int stride = kZ + np;
    const int sn = SnTran1[k], org = OrgTran1[k];
    auto rowof = [rows, stride](int q) { return rows + static_cast<std::int64_t>(q) * stride; };
    for (int st = 0; st < nstrata; st++) {
      const int m = fill_members(sc, pcs, stride, np, sn, org, DesTran1[k], par.grp_n > 0 ? par.grp[st] : -1);
      if (has5 && !ke.prepare(sc, np, m, stride)) return 1;
      rs.reset();
      int sp = 0;   // next position of the starting-time order
      int rem = 0;  // first member that has not left
      double tprev = 0;
      for (int j = 0; j < m; j++) {
        double* row = rowof(j);
        const double w = row[kW], t = row[kTf];
        const int cs = static_cast<int>(row[kCs]);
        if (row[kEv] == 0) {
          cox_censored(k, w, cs);
          continue;
        }
        if (!has5) {
          for (; sp < m; sp++) {
            if (sp + kAhead < m) prefetch(rowof(byts[sp + kAhead]));
            const double* r2 = rowof(byts[sp]);
            if (!(r2[kTs] < t)) break;
            rs.update(r2[kW], r2 + kZ, 1);
          }
          if (t > tprev) {
            for (; rem < j; rem++) {
              const double* r3 = rowof(rem);
              if (!(r3[kTf] < t)) break;
              rs.update(r3[kW], r3 + kZ, -1);
            }
            if (rs.inaccurate()) {
              // Recompute from the members: not yet left, started before t.
              rs.reset();
              for (int q = rem; q < m; q++) {
                const double* r4 = rowof(q);
                if (r4[kTs] < t) rs.update(r4[kW], r4 + kZ, 1);
              }
              rs.errb = 0;
              rs.peak = rs.s0;
            }
            hook_advance(k, t, rs);
            tprev = t;
          }
        } else if (t > tprev) {
          // Rebuilt at every event time, the covariates evaluated at t.
          while (rem < j && rowof(rem)[kTf] < t) rem++;
          ke.evaluate(sc, np, rem, m, sn, org, t, &last5);
          ke.sums(rs, sc.k5.data(), rem, m, t);
          hook_advance(k, t, rs);
          tprev = t;
        }
        // The event's covariates at t.
        if (has5)
          for (int i = 0; i < np; i++) row[kZ + i] = ke.z[i][j];
        // The event's terms.
        hook_event(k, w, rs, cs, row + kZ);
        if (baseline || !(w != 0) || !(rs.s0 > 0)) continue;
        cox_event(rq, rs, p0, np, w, cs, row + kZ);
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
  base.spec = pf_spec(par.mfmt_str.c_str());
  base.fix.emplace(base.spec);
  base.line = std::make_unique<PfLine>(fp);
  const int sf = obj_func, sg = obj_grad, ss = obj_sec, sc = obj_casegrad;
  double* sx = obj_x;
  obj_func = obj_grad = obj_sec = obj_casegrad = 0;
  obj_x = min_x;
  cox_basepass = 1;
  const int rc = rate_cox();
  cox_basepass = 0;
  base_flush();
  obj_func = sf, obj_grad = sg, obj_sec = ss, obj_casegrad = sc;
  obj_x = sx;
  base = BaseData();
  return rc;
}
