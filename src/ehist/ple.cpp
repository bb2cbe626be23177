// Product-limit estimation (ple): the tables, the quantiles and the tests
// comparing the survivor functions of groups.
//
// Every table walks the cases of one (spell, origin) twice at the same
// time: the starting-time order of the episode sort index lets cases join
// the risk set when their starting time has passed (delayed entry), the
// ending-time order closes one time point after another.  The cases are
// read once per command, in both orders, into contiguous arrays; the walks
// are linear in the number of cases and allocate nothing.
#include "ehist/ple.h"
#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "ehist/episode.h"
#include "expr/distfn.h"
#include "numeric/sweep.h"
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

PleTest ple_lasttest;

namespace {

// ---------------------------------------------------------------------------
// Reading cases.

// The cases in ending-time and in starting-time order of the sort index,
// read once per command into contiguous arrays that every table walks:
// the time and the row of the transition table that holds the case's
// spell, origin and destination, and the case weights when there are any.
// The case at place j is ep_sorttf[j] or ep_sortts[j].  A case whose
// episode cannot be evaluated takes the row past the table, whose spell -1
// no table has, and the times 0.
struct PleCases {
  BookedVec<double> tf, ts;              // ending, starting time
  BookedVec<std::int32_t> erow, srow;    // rows in ending, starting-time order
  BookedVec<double> wend, wstart;        // case weights (empty without)
  BookedVec<std::int32_t> sn, org, des;  // of the rows, and -1 past them
  const std::int32_t *ecs = nullptr, *scs = nullptr;  // the cases
  BookedVec<std::int8_t> cls;            // a table's own view of the rows
  // With groups: bit g % 8 of byte (g / 8) n + j tells whether the case at
  // place j belongs to group g, in ending and in starting-time order.
  BookedVec<std::uint8_t> gend, gstart;
  std::size_t n = 0;
  double we(std::size_t j) const { return wend.empty() ? 1.0 : wend[j]; }
  double ws(std::size_t j) const { return wstart.empty() ? 1.0 : wstart[j]; }
};

// The row of the transition table of (sn, org, des), -1 for none.
int ple_trow(int sn, int org, int des) {
  int lo = 0, hi = ep_nrows;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    const bool less = ep_rsn[mid] != sn     ? ep_rsn[mid] < sn
                      : ep_rorg[mid] != org ? ep_rorg[mid] < org
                                            : ep_rdes[mid] < des;
    if (less)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < ep_nrows && ep_rsn[lo] == sn && ep_rorg[lo] == org && ep_rdes[lo] == des ? lo : -1;
}

// The row of (sn, org, des), the one past the table for none: from a
// table of every key when the keys span few values, else by search with
// the last key found kept.
class PleRowOf {
 public:
  bool init() {
    if (ep_maxsn < 1 || ep_norg < 1 || ep_ndes < 1 || ep_maxsn > kDense || ep_norg > kDense || ep_ndes > kDense)
      return true;
    const std::int64_t size = static_cast<std::int64_t>(ep_maxsn) * ep_norg * ep_ndes;
    if (size > kDense) return true;
    if (!dense_.resize(static_cast<std::size_t>(size))) return false;
    for (auto& r : dense_) r = ep_nrows;
    for (int r = 0; r < ep_nrows; r++) {
      const std::int64_t k = key(ep_rsn[r], ep_rorg[r], ep_rdes[r]);
      if (k >= 0) dense_[static_cast<std::size_t>(k)] = r;
    }
    return true;
  }
  int operator()(int s, int o, int d) {
    if (!dense_.empty()) {
      const std::int64_t k = key(s, o, d);
      if (k >= 0) return dense_[static_cast<std::size_t>(k)];
    }
    if (row_ < 0 || s != sn_ || o != org_ || d != des_) {
      sn_ = s, org_ = o, des_ = d;
      row_ = ple_trow(s, o, d);
      if (row_ < 0) row_ = ep_nrows;
    }
    return row_;
  }

 private:
  static constexpr std::int64_t kDense = 1 << 16;
  static std::int64_t key(int s, int o, int d) {
    if (s < 1 || s > ep_maxsn || o < 0 || o >= ep_norg || d < 0 || d >= ep_ndes) return -1;
    return (static_cast<std::int64_t>(s - 1) * ep_norg + o) * ep_ndes + d;
  }
  BookedVec<std::int32_t> dense_;
  int sn_ = -1, org_ = 0, des_ = 0, row_ = -1;
};

// One expression of the episode definition that is a constant or a single
// variable, read as ep_get reads it: float and double columns straight
// from their storage when no case selection maps the cases.
class PleField {
 public:
  explicit PleField(const EpExpr& e) : var_(e.fast) {
    if (e.fast == -1) {
      how_ = kConst;
      c_ = e.value[0];
    } else if (e.fast >= 0 && !tsel_on && !repsel_on && vt_kind[var_] != VK_STRING && vt_kind[var_] != VK_CONST &&
               (vt_stype[var_] == 4 || vt_stype[var_] == 8)) {
      how_ = vt_stype[var_] == 4 ? kFloat : kDouble;
      col_ = vt_col[var_];
    }
  }
  double operator()(int cs) const {
    switch (how_) {
      case kConst: return c_;
      case kFloat: {
        float f;
        std::memcpy(&f, col_ + 4 * static_cast<std::int64_t>(cs), sizeof f);
        return f;
      }
      case kDouble: {
        double d;
        std::memcpy(&d, col_ + 8 * static_cast<std::int64_t>(cs), sizeof d);
        return d;
      }
      default: return dm_getval(var_, cs);
    }
  }
  static bool usable(const EpExpr& e) { return e.fast != -2; }

 private:
  enum { kConst, kFloat, kDouble, kAny } how_ = kAny;
  int var_;
  double c_ = 0;
  const unsigned char* col_ = nullptr;
};

// The cases read in case order: the row of each case, and its times by
// case.  With every expression a constant or a single variable the times
// are read from the data matrix where they are needed; otherwise ep_get
// reads each case once and the times are kept by case.
class PleByCase {
 public:
  bool read(std::size_t n) {
    const EpExpr* e = ep_def.e;
    direct_ = e[EP_TF].ncode != 0 && PleField::usable(e[EP_TS]) && PleField::usable(e[EP_TF]) &&
              PleField::usable(e[EP_ORG]) && PleField::usable(e[EP_DES]) &&
              (!ep_def.multi || PleField::usable(e[EP_SN]));
    PleRowOf rowof;
    if (!rowof.init() || !rowc_.resize(n)) return false;
    if (direct_) {
      const PleField org(e[EP_ORG]), des(e[EP_DES]), sn(e[EP_SN]);
      const bool multi = ep_def.multi != 0;
      for (std::size_t i = 0; i < n; i++) {
        const int cs = static_cast<int>(i);
        rowc_[i] = rowof(multi ? dm_toint32(sn(cs)) : 1, dm_toint32(org(cs)), dm_toint32(des(cs)));
      }
      return true;
    }
    if (!tsc_.resize(n) || !tfc_.resize(n)) return false;
    int sn = 0, org = 0, des = 0;
    double ts = 0, tf = 0;
    for (std::size_t i = 0; i < n; i++) {
      int row = ep_nrows;
      if (ep_get(static_cast<int>(i), &sn, &org, &des, &ts, &tf) == 0) row = rowof(sn, org, des);
      tsc_[i] = ts;
      tfc_[i] = tf;
      rowc_[i] = row;
    }
    return true;
  }
  // The times and rows of the cases cs[0 .. n) in that order; a case
  // outside the table has the times 0.
  bool order(const std::int32_t* cs, bool ending, BookedVec<double>& t, BookedVec<std::int32_t>& row,
             BookedVec<double>& w, std::size_t n) const {
    if (!t.resize(n) || !row.resize(n) || (cwt_var >= 0 && !w.resize(n))) return false;
    const std::int32_t* rc = rowc_.data();
    const std::int32_t nr = ep_nrows;
    if (direct_) {
      const PleField f(ep_def.e[ending ? EP_TF : EP_TS]);
      for (std::size_t j = 0; j < n; j++) {
        const std::int32_t r = rc[cs[j]];
        const double x = f(cs[j]);
        t[j] = r == nr ? 0.0 : x;
        row[j] = r;
      }
    } else {
      const double* tc = ending ? tfc_.data() : tsc_.data();
      for (std::size_t j = 0; j < n; j++) {
        const std::int32_t r = rc[cs[j]];
        const double x = tc[cs[j]];
        t[j] = r == nr ? 0.0 : x;
        row[j] = r;
      }
    }
    if (cwt_var >= 0)
      for (std::size_t j = 0; j < n; j++) w[j] = dm_getval(cwt_var, cs[j]) * cwt_factor;
    return true;
  }

 private:
  bool direct_ = false;
  BookedVec<std::int32_t> rowc_;
  BookedVec<double> tsc_, tfc_;
};

// Fills pc; false when the memory cannot be had.
bool ple_cases(PleCases& pc) {
  const std::size_t n = static_cast<std::size_t>(dm_noc);
  const std::size_t nr = static_cast<std::size_t>(ep_nrows);
  if (!pc.sn.resize(nr + 1) || !pc.org.resize(nr + 1) || !pc.des.resize(nr + 1) || !pc.cls.resize(nr + 1))
    return false;
  pc.n = n;
  pc.ecs = ep_sorttf.data();
  pc.scs = ep_sortts.data();
  for (std::size_t r = 0; r < nr; r++) {
    pc.sn[r] = ep_rsn[r];
    pc.org[r] = ep_rorg[r];
    pc.des[r] = ep_rdes[r];
  }
  pc.sn[nr] = pc.org[nr] = pc.des[nr] = -1;
  PleByCase rd;
  return rd.read(n) && rd.order(pc.ecs, true, pc.tf, pc.erow, pc.wend, n) &&
         rd.order(pc.scs, false, pc.ts, pc.srow, pc.wstart, n);
}

inline bool ple_ingroup(int var, int cs) { return std::fabs(dm_getval(var, cs)) > mach_sqrteps; }

// The group bits of pc (see PleCases): read in case order, eight groups
// to a byte, then put in both orders; false when the memory cannot be
// had.
bool ple_groups(PleCases& pc) {
  const std::size_t n = pc.n, nb = (static_cast<std::size_t>(par.grp_n) + 7) / 8;
  BookedVec<std::uint8_t> bits;
  if (!bits.resize(n) || !pc.gend.resize(nb * n) || !pc.gstart.resize(nb * n)) return false;
  for (std::size_t b = 0; b < nb; b++) {
    for (std::size_t i = 0; i < n; i++) bits[i] = 0;
    for (int g = static_cast<int>(8 * b); g < par.grp_n && g < static_cast<int>(8 * b + 8); g++) {
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << (g % 8));
      for (std::size_t i = 0; i < n; i++)
        if (ple_ingroup(par.grp[g], static_cast<int>(i))) bits[i] |= bit;
    }
    std::uint8_t *e = pc.gend.data() + b * n, *st = pc.gstart.data() + b * n;
    for (std::size_t j = 0; j < n; j++) {
      e[j] = bits[static_cast<std::size_t>(pc.ecs[j])];
      st[j] = bits[static_cast<std::size_t>(pc.scs[j])];
    }
  }
  return true;
}

// The first group of the list the case belongs to, -1 for none.
inline int ple_firstgroup(int cs) {
  for (int g = 0; g < par.grp_n; g++)
    if (ple_ingroup(par.grp[g], cs)) return g;
  return -1;
}

// A count printed as an integer: truncated toward zero, kept inside int.
inline int ple_trunc(double x) {
  if (!(x > -2147483648.0)) return INT_MIN;
  if (!(x < 2147483647.0)) return INT_MAX;
  return static_cast<int>(x);
}

inline int nonneg(int n) { return n > 0 ? n : 0; }

// ---------------------------------------------------------------------------
// Table output.

// Width of the fmt= format.
int ple_w() { return par.fmtw; }

void ple_head(std::FILE* fp, int s, int o, int d, int group) {
  const int w = ple_w();
  std::fprintf(fp, "# SN %d. Transition: %d,%d - Product-Limit Estimation\n", s, o, d);
  if (group >= 0) std::fprintf(fp, "\n# Group: %s", vt_name[par.grp[group]]);
  std::fputs("\n#                      Number  Number    Exposed ", fp);
  fprt_nchar(fp, ' ', nonneg(w - 7), 0);
  std::fputs(" Survivor", fp);
  fprt_nchar(fp, ' ', nonneg(w - 5), 0);
  std::fputs(" Std. ", fp);
  fprt_nchar(fp, ' ', nonneg(w - 5), 0);
  std::fputs(" Cum. ", fp);
  std::fputs("\n# ID Index      Time   Events  Censored  to Risk ", fp);
  fprt_nchar(fp, ' ', nonneg(w - 7), 0);
  std::fputs(" Function", fp);
  fprt_nchar(fp, ' ', nonneg(w - 5), 0);
  std::fputs("Error ", fp);
  fprt_nchar(fp, ' ', nonneg(w - 5), 0);
  std::fputs(" Rate ", fp);
}

// Table rows as text, formed in the line writer's buffer item after item.
// Formats that pf_put does not convert go through snprintf, which gives
// the characters fprintf would.
class PleLine : public PfLine {
 public:
  PleLine(std::FILE* fp, const char* fmt)
      : PfLine(fp), fmt_(fmt), spec_(pf_spec(fmt)), tspec_(pf_spec(kTime)), fix_(spec_), tfix_(tspec_) {}
  // A number in the fmt= format at p; fixed-point with two decimals for a
  // time.  They return where the text ends.
  char* number(char* p, double v) { return put(p, fix_, spec_, fmt_, v); }
  char* time(char* p, double v) { return put(p, tfix_, tspec_, kTime, v); }
  // The start of a row of the table: a line break, the number of the
  // table (after "# " in a short row) and a space, formed once a table.
  char* head(char* p, int table, bool short_row) {
    if (table != table_) {
      table_ = table;
      char* e = pf_intat(head_[0] + 1, 4, table);
      *e++ = ' ';
      headlen_[0] = static_cast<std::size_t>(e - head_[0]);
      e = pf_intat(head_[1] + 3, 2, table);
      *e++ = ' ';
      headlen_[1] = static_cast<std::size_t>(e - head_[1]);
    }
    std::memcpy(p, head_[short_row], 16);
    return p + headlen_[short_row];
  }
  // An undefined value in a table column.
  char* undef(char* p) {
    done(p);
    blanks(nonneg(ple_w() - 2));
    p = at(3);
    std::memcpy(p, " * ", 3);
    return p + 3;
  }

 private:
  static constexpr const char* kTime = "%9.2lf";
  const char* fmt_;
  PfSpec spec_, tspec_;
  PfFixed fix_, tfix_;
  // The starts of full and of short rows of the table table_, at most 15
  // characters (an int has at most 11), with room for pf_intat.
  int table_ = -1;
  char head_[2][16 + PF_ROOM] = {{'\n'}, {'\n', '#', ' '}};
  std::size_t headlen_[2] = {0, 0};
};

// One row; a negative error means that the standard error is undefined.
void ple_row(PleLine& L, int table, int row, double time, double events, double censored,
             double atrisk, double S, double error, bool error_defined) {
  if (events < 0 || atrisk < 0 || S < 0 || censored < 0) return;
  const bool short_row = events == 0 && S != 1.0;
  // The counts before and after the time, with the spaces that their
  // writers may store past them, take less than 64 characters each.
  char* p = L.head(L.at(64), table, short_row);
  p = pf_intat(p, 5, row);
  *p++ = ' ';
  p = L.room(L.time(p, time), 64);
  *p++ = ' ';
  p = pf_intat(p, 8, ple_trunc(events));
  *p++ = ' ';
  p = pf_intat(p, 8, ple_trunc(censored));
  if (short_row) {
    L.done(p);
    return;
  }
  *p++ = ' ';
  p = pf_intat(p, 9, ple_trunc(atrisk));
  *p++ = ' ';
  *p++ = ' ';
  p = L.number(p, S);
  p = error_defined ? L.number(p, error) : L.undef(p);
  if (S == 1.0)
    p = L.number(p, 0.0);
  else if (S <= 0)
    p = L.undef(p);
  else
    p = L.number(p, -std::log(S));
  L.done(p);
}

// ---------------------------------------------------------------------------
// Quantile tables on the protocol.

int ple_groupw() { return par.grp_n > 0 ? par.grp_namew + 7 : 0; }

void ple_qhead() {
  msg_print("\n");
  prt_nchar(' ', 14 + ple_groupw(), 0);
  msg_print("  Survivor      Time\n");
  msg_print("SN  Org  Des  ");
  if (par.grp_n > 0) {
    msg_print("Group  ");
    prt_nchar(' ', par.grp_namew, 0);
  }
  msg_print("  Function    Quantile\n");
}

void ple_quant(int mode, int s, int o, int d, int group, const double* res) {
  if (mode == 0 || par.t_n <= 0) return;
  prt_nchar('-', 36 + ple_groupw(), 0);
  // The first line names the table even when it has no value; the values
  // end at the first one not found.
  for (int j = 0; j < par.t_n; j++) {
    const bool found = res[j] > 0 && par.t[j] > 0;
    if (j > 0 && !found) break;
    msg_print("\n");
    if (j == 0) {
      msg_print("%2d %4d %4d", s, o, d);
      if (group >= 0) msg_print("%4d  %-*s ", group + 1, par.grp_namew, vt_name[par.grp[group]]);
    } else {
      prt_nchar(' ', 12 + ple_groupw(), 0);
    }
    if (!found) break;
    if (mode == 1)
      msg_print(" %10.4lf %12.4lf", par.t[j], res[j]);
    else
      msg_print(" %10.4f %12.4f", res[j], par.t[j]);
  }
  msg_print("\n");
}

// ---------------------------------------------------------------------------
// The estimates.

// A weighted sum kept with a compensation term, so that a number at risk
// formed by many additions and subtractions ends where the plain sum of
// its members would (Neumaier's summation).
struct PleSum {
  double s = 0, c = 0;
  void add(double x) {
    const double t = s + x;
    c += std::fabs(s) >= std::fabs(x) ? (s - t) + x : (x - t) + s;
    s = t;
  }
  double value() const { return s + c; }
};

// Relative tolerance of the comparisons of S with a level and of the
// events with the number at risk: rounding in weighted sums must not move
// a time point to the other side of a level or leave a sliver of S.
constexpr double kPleTol = 1e-12;
// S is above the level q (not merely a rounding error above it).
inline bool ple_above(double S, double q) { return S > q + kPleTol * std::fabs(q); }
// The events d take the whole risk set r.
inline bool ple_takesall(double d, double r) { return d >= r - kPleTol * std::fabs(r); }

// The running values of one table.
struct PleRun {
  PleSum R;                                  // at risk
  double D = 0, C = 0, P = 0, X = 0;         // events, censored (reported, pending), exits
  double S = 1, G = 0;                       // survivor function, Greenwood sum
  double s0 = 0, T = 0;                      // previous row's time, current time
  double median = 0;
  long entered = 0;
  double total = 0;
  int row = 0;
  bool events_now = false;  // the current time has events of the transition
};

// One table of transition k (spell s, origin o, destination d) for group g
// (-1 without groups).  The table is written when fp is not null; res gets
// the qo=/qt= results of mode 1 or 2.
void ple_table(PleCases& pc, int table, int s, int o, int d, int g, int mode, std::FILE* fp,
               double* res) {
  const std::size_t ns = pc.n, ne = pc.n;
  // Membership of the group at a place of either order (all cases
  // without a group).
  const std::uint8_t* ge = g >= 0 ? pc.gend.data() + static_cast<std::size_t>(g / 8) * pc.n : nullptr;
  const std::uint8_t* gs = g >= 0 ? pc.gstart.data() + static_cast<std::size_t>(g / 8) * pc.n : nullptr;
  const std::uint8_t gbit = static_cast<std::uint8_t>(1u << (g >= 0 ? g % 8 : 0));
  auto member_end = [ge, gbit](std::size_t j) { return !ge || (ge[j] & gbit) != 0; };
  auto member_start = [gs, gbit](std::size_t j) { return !gs || (gs[j] & gbit) != 0; };
  PleRun r;
  for (int j = 0; j < par.t_n; j++) res[j] = 0;
  int jq = 0;  // next unresolved quantile value

  // What each row is to this table: 0 another spell, 1 the spell from
  // another origin, 2 the spell and origin, 3 the transition itself.
  std::int8_t* cls = pc.cls.data();
  for (std::size_t k = 0; k < pc.cls.size(); k++)
    cls[k] = static_cast<std::int8_t>(pc.sn[k] != s ? 0 : pc.org[k] != o ? 1 : pc.des[k] != d ? 2 : 3);
  const double* sts = pc.ts.data();
  const std::int32_t* srow = pc.srow.data();
  auto enter = [&](std::size_t at) {
    if (cls[srow[at]] >= 2 && member_start(at)) {
      const double w = pc.ws(at);
      r.R.add(w);
      r.total += w;
      r.entered++;
    }
  };
  // The initial risk set: cases of the spell that start at 0.
  std::size_t sp = 0;
  for (; sp < ns; sp++) {
    if (cls[srow[sp]] == 0) continue;
    if (sts[sp] > 0) break;
    enter(sp);
  }
  // Late entries: cases of the spell that start before time t.
  auto enter_before = [&](double t) {
    for (; sp < ns; sp++) {
      if (cls[srow[sp]] == 0) continue;
      if (sts[sp] >= t) break;
      enter(sp);
    }
  };
  // Whether a case of the table is still to enter.
  auto remains = [&]() {
    for (std::size_t q = sp; q < ns; q++)
      if (cls[srow[q]] >= 2 && member_start(q)) return true;
    return false;
  };
  // The survivor function after the D events at the current time, with the
  // median and the quantiles that it reaches; *se_def tells whether the
  // standard error *se is defined.  When the events take the whole risk
  // set, S is exactly 0.
  auto step = [&](double* se, bool* se_def) {
    const double R = r.R.value();
    const bool all = r.D > 0 && R > 0 && ple_takesall(r.D, R);
    const double Sn = all ? 0.0 : R > 0 ? (1 - r.D / R) * r.S : r.S;
    if (!ple_above(Sn, 0.5) && ple_above(r.S, 0.5))
      r.median = r.s0 + (r.T - r.s0) * (r.S - 0.5) / (r.S - Sn);
    for (; mode != 0 && jq < par.t_n; jq++) {
      const double q = par.t[jq];
      if (mode == 1) {
        if (ple_above(Sn, q) || !ple_above(r.S, q)) break;
        res[jq] = r.s0 + (r.S - q) * (r.T - r.s0) / (r.S - Sn);
      } else {
        if (Sn >= r.S || !(r.s0 < q && q <= r.T)) break;
        res[jq] = r.S - (q - r.s0) * (r.S - Sn) / (r.T - r.s0);
      }
    }
    *se = 0;
    *se_def = false;
    if (R > 0 && !all && Sn > 0) {
      r.G += r.D / (R * (R - r.D));
      *se = Sn * std::sqrt(r.G);
      *se_def = true;
    }
    return Sn;
  };

  PleLine line(fp, par.fmtstr.c_str());
  const double* etf = pc.tf.data();
  const std::int32_t* erow = pc.erow.data();
  for (std::size_t j = 0; j < ne; j++) {
    const int k = cls[erow[j]];
    if (k < 2 || !member_end(j)) continue;
    const double tf = etf[j], w = pc.we(j);
    const bool event = k == 3;
    if (tf > r.T) {
      if (r.D > 0 || r.T == 0) {
        enter_before(r.T);
        if (r.R.value() <= 0 && !remains()) break;
        double se;
        bool se_def;
        r.S = step(&se, &se_def);
        if (fp) ple_row(line, table, r.row, r.T, r.D, r.C, r.R.value(), r.S, se, se_def);
        r.C = r.P;
        r.P = 0;
        r.s0 = r.T;
        r.row++;
      }
      r.R.add(-(r.D + r.X));
      r.D = 0;
      r.X = 0;
      r.T = tf;
      r.events_now = false;
    }
    if (event) {
      r.D += w;
      r.events_now = true;
    } else {
      r.X += w;
      if (r.events_now)
        r.P += w;
      else
        r.C += w;
    }
  }
  // The last time point: late entries, the median and the quantiles as at
  // every other time point.
  r.C += r.P;
  const double s0 = r.s0;
  if (r.D > 0 || r.C > 0) {
    enter_before(r.T);
    if (r.R.value() > 0) {
      double se;
      bool se_def;
      const double Sn = step(&se, &se_def);
      if (fp) ple_row(line, table, r.row, r.T, r.D, r.C, r.R.value(), Sn, se, se_def);
    }
  }
  if (fp) {
    line.flush();
    if (r.median > 0) std::fprintf(fp, "\n# Median Duration: %4.2lf", r.median);
    if (r.C > 0) std::fprintf(fp, "\n# Duration times limited to: %lg", s0);
    std::fprintf(fp, "\n# Cases: %ld  weighted: %lg\n\n", r.entered, r.total);
  }
}

// All tables; 0, or -1 after a message.
int ple_est(int mode) {
  BookedVec<double> res;
  if (par.t_n > 0 && !res.resize(static_cast<std::size_t>(par.t_n))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  if (mode != 0 && par.t_n > 0) ple_qhead();
  std::FILE* fp = par.rhs_open ? par.rhs_fp : nullptr;
  PleCases pc;
  if (!ple_cases(pc) || (par.grp_n > 0 && !ple_groups(pc))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  int tables = 0;
  const int ng = par.grp_n > 0 ? par.grp_n : 1;
  for (int k = 0; k < ep_ntrans; k++) {
    const int s = SnTran1[k], o = OrgTran1[k], d = DesTran1[k];
    for (int gi = 0; gi < ng; gi++) {
      const int g = par.grp_n > 0 ? gi : -1;
      if (fp) ple_head(fp, s, o, d, g);
      ple_table(pc, tables, s, o, d, g, mode, fp, res.data());
      if (fp) tables++;
      ple_quant(mode, s, o, d, g, res.data());
    }
  }
  if (fp) {
    if (nv_fileclose(&par.rhs_fp, par.rhs_name) != 0) {
      par.rhs_open = 0;
      return -1;
    }
    par.rhs_open = 0;
    if (mode != 0) msg_print("\n");
    msg_print("%d table(s) written to: %s\n", tables, par.rhs_name);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Comparison of the survivor functions of groups.

const char* const ple_testname[4] = {"Log-Rank (Savage)     ", "Wilcoxon (Breslow)    ",
                                     "Wilcoxon (Tarone-Ware)", "Wilcoxon (Prentice)   "};

// The U vectors and V matrices of one transition to the prot= file.
void ple_uv(int s, int o, int d, int m, const double* U, const double* V) {
  std::FILE* fp = par.prot_fp;
  if (!fp) return;
  const char* f = par.pfmt_str.c_str();
  std::fprintf(fp, "SN %d Transition: %d,%d\n", s, o, d);
  for (int k = 0; k < 4; k++) {
    std::fprintf(fp, "\nTest statistic %d", k + 1);
    std::fputs("\n U: ", fp);
    for (int g = 0; g < m; g++) std::fprintf(fp, f, U[k * m + g]);
    for (int g = 0; g < m; g++) {
      std::fputs("\n V: ", fp);
      for (int h = 0; h < m; h++) std::fprintf(fp, f, V[(k * m + g) * m + h]);
    }
    std::fputc('\n', fp);
  }
  std::fputc('\n', fp);
}

// The four tests for every transition; 0, or -1 after a message.
int ple_csf() {
  const int G = par.grp_n;
  const int m = G - 1;
  const std::size_t n = static_cast<std::size_t>(dm_noc);
  const std::size_t mm = static_cast<std::size_t>(m) * static_cast<std::size_t>(m);
  BookedVec<double> Ng, Dg, Xg, U, V;
  BookedVec<std::int16_t> grpof;  // first group of each case, -1 none
  PleCases pc;
  if (mm / static_cast<std::size_t>(m) != static_cast<std::size_t>(m) || !Ng.resize(G) ||
      !Dg.resize(G) || !Xg.resize(G) || !U.resize(4 * static_cast<std::size_t>(m)) ||
      !V.resize(4 * mm) || !grpof.resize(n) || !ple_cases(pc)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  for (std::size_t i = 0; i < n; i++)
    grpof[i] = static_cast<std::int16_t>(ple_firstgroup(static_cast<int>(i)));
  // The same at the places of both orders.
  BookedVec<std::int16_t> gend, gstart;
  if (!gend.resize(n) || !gstart.resize(n)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  for (std::size_t j = 0; j < n; j++) {
    gend[j] = grpof[static_cast<std::size_t>(pc.ecs[j])];
    gstart[j] = grpof[static_cast<std::size_t>(pc.scs[j])];
  }
  // Sum of the case weights over all cases (the number of cases without).
  double wsum = static_cast<double>(dm_noc);
  if (cwt_var >= 0) {
    wsum = 0;
    for (std::size_t i = 0; i < n; i++) wsum += dm_getval(cwt_var, static_cast<int>(i)) * cwt_factor;
  }
  if (!(wsum > 0)) wsum = 1;

  msg_print("\nSN  Org Des   Test Statistic                 T-Stat   DF   Signif");
  for (int k = 0; k < ep_ntrans; k++) {
    const int s = SnTran1[k], o = OrgTran1[k], d = DesTran1[k];
    for (int g = 0; g < G; g++) Ng[g] = Dg[g] = Xg[g] = 0;
    for (auto& x : U) x = 0;
    for (auto& x : V) x = 0;
    double T = 0, D = 0, X = 0, St = 1;
    const std::int32_t *rsn = pc.sn.data(), *rorg = pc.org.data(), *rdes = pc.des.data();
    std::size_t sp = 0;
    auto enter = [&](std::size_t at) {
      if (rorg[pc.srow[at]] != o) return;
      int g = gstart[at];
      if (g >= 0) Ng[g] += pc.ws(at);
    };
    for (; sp < pc.n; sp++) {
      if (rsn[pc.srow[sp]] != s) continue;
      if (pc.ts[sp] > 0) break;
      enter(sp);
    }
    auto enter_before = [&](double t) {
      for (; sp < pc.n; sp++) {
        if (rsn[pc.srow[sp]] != s) continue;
        if (pc.ts[sp] >= t) break;
        enter(sp);
      }
    };
    // The contributions of the time T with D events.
    auto contribute = [&]() {
      double N = 0;
      for (int g = 0; g < G; g++) N += Ng[g];
      if (N > 0) St *= (N - D + 1) / (N + 1);
      if (!(N > 1)) return;
      const double wk[4] = {1, N / wsum, std::sqrt(N / wsum), St};
      const double cv = D * (N - D) / (N * (N - 1));
      for (int t = 0; t < 4; t++) {
        const double w = wk[t];
        for (int g = 0; g < m; g++) {
          U[t * m + g] += w * (Dg[g] - D * Ng[g] / N);
          double* row = &V[(static_cast<std::size_t>(t) * m + g) * m];
          const double a = w * w * cv * Ng[g];
          for (int h = 0; h < m; h++) row[h] += a * ((g == h ? 1.0 : 0.0) - Ng[h] / N);
        }
      }
    };
    for (std::size_t j = 0; j < pc.n; j++) {
      const int row = pc.erow[j];
      int g = gend[j];
      if (g < 0) continue;
      if (rsn[row] != s || rorg[row] != o) continue;
      const double cw = pc.we(j);
      if (pc.tf[j] > T) {
        if (D > 0 || T == 0) {
          enter_before(T);
          if (D > 0) contribute();
        }
        for (int h = 0; h < G; h++) {
          Ng[h] -= Dg[h] + Xg[h];
          Dg[h] = Xg[h] = 0;
        }
        D = X = 0;
        T = pc.tf[j];
      }
      if (rdes[row] == d) {
        Dg[g] += cw;
        D += cw;
      } else {
        Xg[g] += cw;
        X += cw;
      }
    }
    if (D > 0) {
      enter_before(T);
      contribute();
    }
    ple_uv(s, o, d, m, U.data(), V.data());

    msg_print("\n");
    prt_nchar('-', 65, 0);
    for (int t = 0; t < 4; t++) {
      double* A = &V[static_cast<std::size_t>(t) * mm];
      const double* u = &U[static_cast<std::size_t>(t) * m];
      int rank = la_sweep(m, A);
      if (rank < 0) {
        msg_print("\n");
        err_report(ERR_NOMEM, 1);
        return -1;
      }
      double stat = 0;
      for (int g = 0; g < m; g++)
        for (int h = 0; h < m; h++) stat += u[g] * A[g * m + h] * u[h];
      ple_lasttest.stat[t] = stat;
      ple_lasttest.df[t] = rank;
      ple_lasttest.signif[t] = stat > 0 && rank > 0 ? cdchf(stat, rank) : -1;
      msg_print("\n%2d  %3d %3d    %s", s, o, d, ple_testname[t]);
      msg_print("%14.4lf ", stat);
      msg_print("%4d ", rank);
      if (stat > 0 && rank > 0)
        msg_print("%8.4lf", ple_lasttest.signif[t]);
      else
        msg_print("       *");
    }
  }
  msg_print("\n");
  return 0;
}

}  // namespace

int ple() {
  if (cmd_echo(1) != 0) {
    cmd_reset();
    return -1;
  }
  msg_print("Product-limit estimation. Current memory: %lld bytes.\n",
            static_cast<long long>(mem_current));
  if (!ep_defined) {
    err_report(ERR_NO_EPISODES, 1);
    cmd_reset();
    return 0;
  }
  if (par_parse(cmdbuf + 3, RHS_OUTFILE, 0) != 0) {
    cmd_reset();
    return -1;
  }
  if (!par.fmtset) pf_default(7, 5);
  wgt_print();
  msg_print("\n");
  int rc = 0;
  auto done = [&rc]() {
    if (ep_sorted) ep_sort(0);
    cmd_reset();
    return rc;
  };
  if (!ep_sorted && ep_sort(1) != 0) {
    rc = -1;
    return done();
  }
  int mode = 0;
  if (par.qo && par.t_n > 0) {
    for (int j = 0; j < par.t_n; j++)
      if (!(par.t[j] > 0 && par.t[j] < 1) || (j > 0 && !(par.t[j] < par.t[j - 1]))) {
        msg_print("Error in qo parameter.\n");
        rc = -1;
        return done();
      }
    mode = 1;
  } else if (par.qt && par.t_n > 0) {
    for (int j = 0; j < par.t_n; j++)
      if (!(par.t[j] > 0) || (j > 0 && par.t[j] < par.t[j - 1])) {
        msg_print("Error in qt parameter.");
        rc = -1;
        return done();
      }
    mode = 2;
  } else {
    par.t.release();
    par.t_n = 0;
  }
  if (par.rhs_open || mode != 0) {
    msg_print("\nProduct-limit estimation.\n");
    if (ple_est(mode) != 0) {
      rc = -1;
      return done();
    }
  }
  if (par.csf) {
    msg_print("\nComparing survivor functions.\n");
    if (par.grp_n < 2) {
      err_report(ERR_TWO_GROUPS, 1);
      rc = -1;
    } else if (ple_csf() != 0) {
      rc = -1;
    }
  }
  return done();
}
