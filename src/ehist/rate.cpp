// The transition-rate command (see rate.h).
#include "ehist/rate.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/scan.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/vartab.h"
#include "ehist/episode.h"
#include "ehist/prate.h"
#include "ehist/ratecox.h"
#include "ehist/ratelik.h"
#include "expr/distfn.h"
#include "expr/integ.h"
#include "expr/specfn.h"
#include "numeric/minimize.h"

// Fits a transition-rate model to the current episodes and prints the estimates. The command
// routine parses the options, then in turn checks the model, reads the covariate terms, settles
// which letters (A to D) are in play and numbers the parameters, before the minimizer runs and the
// tables are printed. The numbering kept in PIdx, PIdxM and PIdxPtr is the shared map: starting
// values and result tables walk it by code instead of working out the layout again. Each step
// relies on the globals set by the ones before it, so their order matters, and one common exit
// path releases everything.
int rate_model_no = 0;
int rate_mixture = 0;
int rate_discrete = 0;
std::vector<RateTerm> rate_terms_tab;
int rate_nterm = 0;
// Indexed by letter number, 1 for A to 4 for D; slot 0 is unused. A letter can be switched on by a
// term the user gave or by the model itself in rate_tcheck.
int rate_used[5] = {};
BookedVec<std::int16_t> rate_k5;
BookedVec<double> rate_wv1, rate_wv2, rate_wv3, rate_wv4;

namespace {

void rule(int n) {
  if (n > 0) prt_nchar('-', n, 0);
}
bool is_cox() { return rate_model_no == 1; }
bool has_periods() { return rate_model_no == 3 || rate_model_no == 16; }
// Models whose B letter carries par.deg parameters in place of a single constant. rate_npar and
// rate_est must agree on this, since one creates the extra rows and the other labels them.
bool has_degree() {
  return rate_model_no == 4 || rate_model_no == 5 || rate_model_no == 20 || rate_model_no == 21;
}

// Models whose likelihood is part of the program.
bool rate_built(int model) {
  return (model >= 1 && model <= 10) || (model >= 12 && model <= 14) || model == 16 ||
         model == 20 || model == 21;
}

const char* letter_msg(int l) {
  return l == 2 ? "Error: B term variables not possible.\n"
                : "Error: C term variables not possible,\n";
}

// Sets letter l used.
void use(int l) { rate_used[l] = 1; }

// A valid first character of a data-matrix name.
bool name_start(char c) { return (c >= 'A' && c <= 'Z') || c == '$' || c == '@' || c == '_'; }

}  // namespace

int rate_model(int model) {
  // The number is stored before it is checked, so after a -1 it still holds the undefined model;
  // the caller must stop there.
  rate_model_no = model;
  msg_print("\nModel: ");
  switch (model) {
    case 1:
      msg_print("Cox (partial likelihood)\n");
      if (par.grp_n > 0) msg_print("Stratified with %d groups.\n", par.grp_n);
      break;
    case 2: msg_print("Exponential\n"); break;
    case 3: msg_print("Exponential with time-periods\n"); break;
    case 4: msg_print("Polynomial (I) with degree %d\n", par.deg); break;
    case 5:
      msg_print("Polynomial (II) with degree %d\n", par.deg);
      if (par.deg > 0)
        msg_print("Numerical integration with method %d. Relative error: %lg (%lg).\n", ni_method,
                  ni_rerr, ni_aerr);
      break;
    case 6: msg_print("Gompertz-Makeham\n"); break;
    case 7: msg_print("Weibull\n"); break;
    case 8: msg_print("Sickle\n"); break;
    case 9: msg_print("Log-logistic (I)\n"); break;
    case 10: msg_print("Log-logistic (II)\n"); break;
    case 12: msg_print("Log-normal\n"); break;
    case 13: msg_print("Generalized Gamma (kgam=%lg).\n", par.kgam); break;
    case 14: msg_print("Inverse Gaussian\n"); break;
    case 16: msg_print("Exponential with period-specific effects\n"); break;
    case 20: msg_print("Discrete time logistic regression, degree %d.\n", par.deg); break;
    case 21: msg_print("Discrete time complementary log-log, degree %d.\n", par.deg); break;
    default: msg_print("%d not defined.\n\n", model); return -1;
  }
  if (rate_mixture) msg_print("Gamma mixture.\n");
  msg_print("\n");
  return 0;
}

// Any nonzero flag first frees everything through the zero branch, so a repeated call starts
// clean, and a failed allocation takes the same way back. Call it only once the episodes are
// defined, because the per-transition arrays are sized from ep_ntrans.
int rate_talloc(int flag) {
  if (flag == 0) {
    // Swapping with an empty vector gives the memory back, which clear() would not promise to do.
    std::vector<RateTerm>().swap(rate_terms_tab);
    rate_nterm = 0;
    for (int& u : rate_used) u = 0;
    rate_k5.release();
    VTNum.release();
    PIdxPtr.release();
    PIdx.release();
    PIdxM.release();
    VTNumMax = 0;
    return 0;
  }
  rate_talloc(0);
  const std::size_t nt = static_cast<std::size_t>(ep_ntrans > 0 ? ep_ntrans : 0) + 1;
  bool ok = true;
  try {
    rate_terms_tab.reserve(RATE_TERMSLOTS);
  } catch (...) {
    ok = false;
  }
  // PIdx and PIdxM are filled from index 1 and get a closing entry after the last parameter. With
  // RATE_MAXPAR parameters that entry lands at RATE_MAXPAR + 1, hence the size of RATE_MAXPAR + 2.
  ok = ok && rate_k5.resize(nt) && VTNum.resize(nt) && PIdxPtr.resize(nt) &&
       PIdx.resize(RATE_MAXPAR + 2) && PIdxM.resize(RATE_MAXPAR + 2);
  if (!ok) {
    rate_talloc(0);
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  return 0;
}

// Parses one item such as xa(0,1)=X1,X2 and appends it to rate_terms_tab. The second character
// picks the letter, the bracket names the transition and the rest is a variable list. The letter
// is marked used before the remaining checks, so a caller must give up on -1 and not go on with
// the next item.
int rate_term(const char* item) {
  if (rate_nterm >= RATE_MAXTERM) {
    msg_print("Exceeded maximum number of vector definitions in model specification.\n");
    return -1;
  }
  int letter = 0;
  switch (item[1]) {
    case 'a': letter = 1; break;
    case 'b': letter = 2; break;
    case 'c': letter = 3; break;
    case 'd': letter = 4; break;
    default: msg_print("Syntax error: %s\n", item); return -1;
  }
  use(letter);
  int org = 0, des = 0, sn = 1;
  // The three-number form is tried first; with only two numbers the third defaults to 1, so
  // xa(0,1) means the same as xa(0,1,1).
  if (std::sscanf(item + 2, "(%d,%d,%d)", &org, &des, &sn) != 3) {
    sn = 1;
    if (std::sscanf(item + 2, "(%d,%d)", &org, &des) != 2) {
      msg_print("Syntax error: %s\n", item);
      return -1;
    }
  }
  // A term must name a transition found in the episode data; otherwise rate_npar would never match
  // it and the covariates would be dropped without a word.
  bool found = false;
  for (int k = 0; k < ep_ntrans; k++)
    if (SnTran1[k] == sn && OrgTran1[k] == org && DesTran1[k] == des) found = true;
  if (!found) {
    msg_print("Error: %s\nNo transition with (org,des,sn) = (%d,%d,%d).\n", item, org, des, sn);
    return -1;
  }
  const char* q = std::strchr(item, ')');
  if (!q || q[1] != '=') {
    msg_print("Syntax error: %s\n", item);
    return -1;
  }
  const char* rest = q + 2;
  RateTerm t;
  t.letter = static_cast<std::int16_t>(letter);
  t.org = static_cast<std::int16_t>(org);
  t.des = static_cast<std::int16_t>(des);
  t.sn = static_cast<std::int16_t>(sn);
  // A right side of exactly "1" adds no covariates: the term is stored with an empty variable
  // list, and its only effect is to bring the letter into the model.
  if (std::strcmp(rest, "1") != 0) {
    int count = 0, ngroup = 0;
    const char* end = vl_parse(rest, &count, 0, &ngroup);
    if (count == -2) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
    if (count <= 0 || !end || *end != '\0') {
      msg_print("Error: %s\nDefinition contains undefined variables.\n", item);
      return -1;
    }
    if (ngroup > 0) {
      err_report(ERR_VARLIST_BRACKETS, 1);
      return -1;
    }
    try {
      t.vars.assign(vl_buf, vl_buf + count);
    } catch (...) {
      err_report(ERR_NOMEM, 1);
      return -1;
    }
  }
  rate_terms_tab.push_back(std::move(t));
  rate_nterm++;
  return 0;
}

// Cuts the term items out of the whole parameter text and hands each to rate_term. An x followed
// by a to d and a bracket counts only at depth 1 and directly after the opening bracket or a
// comma, so similar text inside a nested group or a quoted string is passed over. An unclosed
// quote ends the scan quietly with the terms found so far.
int rate_terms(const char* text) {
  // Only the items of the parameter list itself are term vectors: the scan
  // follows the bracket depth and skips quoted texts.
  if (!text || *text != '(') return 0;
  const char* end = skip_group(text);
  int depth = 0;
  bool item_start = false;
  for (const char* p = text; p < end && *p; p++) {
    char c = *p;
    if (c == '"') {
      const char* q = std::strchr(p + 1, '"');
      if (!q) break;
      p = q;
      item_start = false;
      continue;
    }
    if (c == '(') {
      depth++;
      item_start = depth == 1;
      continue;
    }
    if (c == ')') {
      depth--;
      item_start = false;
      continue;
    }
    if (depth == 1 && c == ',') {
      item_start = true;
      continue;
    }
    if (!(depth == 1 && item_start)) {
      item_start = false;
      continue;
    }
    item_start = false;
    if (!(c == 'x' && (p[1] == 'a' || p[1] == 'b' || p[1] == 'c' || p[1] == 'd') && p[2] == '('))
      continue;
    // The end of the item.
    const char* q = skip_group(p + 2);
    const char* stop = q;
    if (*q == '=') {
      if (q[1] == '1' && q[2] == ',') {
        stop = q + 2;
      } else {
        const char* r = q;  // at a separator
        // A variable list contains commas itself, so a comma alone does not end the item. The list
        // goes on while the character after the separator can start a name, which excludes
        // lower-case letters. In xa(0,1)=X1,X2,xb(0,1)=X3 the walk takes X1 and X2, meets the
        // small x and leaves stop at the comma after X2.
        while (*r && name_start(r[1])) {
          r++;
          while (*r && *r != ',' && *r != ')' && *r != '(') r++;
          // A word followed by a bracket is not taken as a variable, so stop stays at the
          // separator before it.
          if (*r == '(') break;
          stop = r;
        }
        if (stop == q) stop = q + 1;
      }
    }
    std::string item(p, static_cast<std::size_t>(stop - p));
    if (rate_term(item.c_str()) != 0) return -1;
    // The loop's own increment then lands on the separator, and a comma there opens the next item.
    // Setting p to stop would skip that comma and lose the following term.
    p = stop - 1;
    item_start = false;
  }
  return 0;
}

// Settles which letters the model has, after the terms are read and before rate_npar counts
// parameters. It rejects terms for letters the model cannot take and switches on those it needs
// even if no term names them, so that they get their constants.
int rate_tcheck() {
  const int m = rate_model_no;
  rate_discrete = 0;
  switch (m) {
    case 1: {
      bool a = false;
      for (const RateTerm& t : rate_terms_tab) a = a || t.letter == 1;
      if (!a) {
        msg_print("Error: model 1 (partial likelihood) requires covariates.\n");
        return -1;
      }
      if (rate_used[2]) {
        msg_print("%s", letter_msg(2));
        return -1;
      }
      if (rate_used[3]) {
        msg_print("%s", letter_msg(3));
        return -1;
      }
      use(1);
      break;
    }
    case 2:
    case 3:
    case 16:
      if (m != 2 && par.t_n <= 0) {
        msg_print("Error: this model needs time periods.\n");
        return -1;
      }
      use(1);
      for (int l = 2; l <= 3; l++)
        if (rate_used[l]) {
          msg_print("%s", letter_msg(l));
          return -1;
        }
      break;
    case 4:
    case 5:
    case 20:
    case 21:
      use(1);
      for (int l = 2; l <= 3; l++)
        if (rate_used[l]) {
          msg_print("%s", letter_msg(l));
          return -1;
        }
      if (par.deg != 0) use(2);
      if (m == 20 || m == 21) rate_discrete = 1;
      break;
    case 6:
      // B and C come as a pair here: naming either one brings in the other, and with no terms at
      // all both are used. A joins only through its own terms or a nonzero par.ni, so a model with
      // A terms alone has neither B nor C.
      if (!rate_used[1] && !rate_used[2] && !rate_used[3]) use(2);
      if (rate_used[2] && !rate_used[3]) use(3);
      if (rate_used[3] && !rate_used[2]) use(2);
      if (!rate_used[1] && par.ni != 0) use(1);
      break;
    default:  // 7, 8, 9, 10, 12, 13, 14
      use(1);
      use(2);
      if (m == 10) use(3);
      if (m != 10 && m != 12 && rate_used[3]) {
        msg_print("%s", letter_msg(3));
        return -1;
      }
      if (m == 12 && par.ni != 0) use(3);
      break;
  }
  if (rate_mixture) {
    // What remains for a mixture is models 2, 7, 8, 9 and 12 without C. The test reads
    // rate_discrete and rate_used[3], so it has to follow the switch that sets them.
    if (rate_discrete || m == 1 || m == 3 || m == 4 || m == 5 || m == 6 || m == 10 || m == 13 ||
        m == 14 || m == 16 || (m == 12 && rate_used[3])) {
      msg_print("Error: Gamma mixture not possible.\n");
      return -1;
    }
    use(4);
  } else if (rate_used[4]) {
    msg_print("Error: D term variables possible only with mixtures.\n");
    return -1;
  }
  return 0;
}

// Lays out the parameter vector by transition, then letter, then constants before covariates. In
// PIdx, 0 is a constant, -r a further period or degree parameter, and v + 1 the covariate in
// column v. With one transition, three periods and a covariate in column 4, model 3 gives 0, -1,
// -2, 5, while model 16 repeats the covariate per period: 0, -1, -2, 5, 5, 5. VTNum counts
// covariate entries with these repeats, so it is 3 for model 16.
int rate_npar() {
  const bool cox = is_cox();
  const int np_t = has_periods() ? par.t_n : 0;
  const int reps = rate_model_no == 16 && par.t_n > 0 ? par.t_n : 1;
  int n = 0;
  VTNumMax = 0;
  auto add = [&](int code, int letter) -> bool {
    if (n + 1 > RATE_MAXPAR) {
      msg_print("Error: exceeded max number of parameters (%d)\n", RATE_MAXPAR);
      return false;
    }
    n++;
    PIdx[n] = static_cast<std::int16_t>(code);
    PIdxM[n] = static_cast<std::int8_t>(letter);
    return true;
  };
  for (int k = 0; k < ep_ntrans; k++) {
    rate_k5[k] = 0;
    int count = 0;
    bool first = true;
    PIdxPtr[k] = static_cast<std::int16_t>(n + 1);
    for (int L = 1; L <= 4; L++) {
      if (!rate_used[L]) continue;
      if (first) PIdxPtr[k] = static_cast<std::int16_t>(n + 1);
      first = false;
      // The Cox model has no constants, so its blocks begin directly with a covariate.
      if (!cox && !add(0, L)) return -1;
      for (int r = 1; r < np_t; r++)
        if (!add(-r, L)) return -1;
      if (L == 2 && has_degree())
        for (int r = 1; r < par.deg; r++)
          if (!add(-r, L)) return -1;
      for (const RateTerm& t : rate_terms_tab) {
        if (t.letter != L || t.org != OrgTran1[k] || t.des != DesTran1[k] || t.sn != SnTran1[k])
          continue;
        for (std::int16_t v : t.vars)
          for (int r = 0; r < reps; r++) {
            int code = v + 1;
            // With no constant to open the block, the first Cox covariate of a transition is
            // stored negative as the marker. Columns 4 and 6 become -5 and 7. A negative code
            // therefore means a covariate under Cox but a period or degree parameter elsewhere, so
            // readers must test the model before decoding it.
            if (cox && count == 0) code = -(v + 1);
            if (!add(code, L)) return -1;
            count++;
            if (vt_varkind(v) == 5) rate_k5[k] = 1;
          }
      }
    }
    VTNum[k] = static_cast<std::int16_t>(count);
    if (count > VTNumMax) VTNumMax = count;
    // A Cox transition without covariates has no parameters: its PIdxPtr
    // points at the next transition's first parameter and VTNum is 0, so
    // readers pass it over by its count.
  }
  // The closing entry has the form of a block start, so a scan looking for the next block stops
  // here as well.
  PIdx[n + 1] = static_cast<std::int16_t>(cox ? -1 : 0);
  PIdxM[n + 1] = 0;
  min_npar = n;
  if (n <= 0) {
    msg_print("Error: number of model parameters is %d.\n", n);
    return -1;
  }
  return 0;
}

// Only the polynomial and discrete-time models get work vectors: the former are sized by the
// degree, the latter by the number of transitions. For other models the call succeeds without
// allocating.
int rate_walloc(int flag) {
  if (flag == 0) {
    rate_wv1.release();
    rate_wv2.release();
    rate_wv3.release();
    rate_wv4.release();
    return 0;
  }
  bool ok = true;
  const int m = rate_model_no;
  if (m == 4 || m == 5) {
    const std::size_t d = static_cast<std::size_t>(par.deg > 0 ? par.deg : 0);
    ok = rate_wv1.resize(2 * d + 1) && rate_wv2.resize(d + 1) && rate_wv3.resize(d + 1) &&
         rate_wv4.resize(d + 1);
  } else if (m == 20 || m == 21) {
    const std::size_t nt = static_cast<std::size_t>(ep_ntrans) + 1;
    ok = rate_wv1.resize(nt);
    if (ok && m == 21) ok = rate_wv2.resize(nt) && rate_wv3.resize(nt);
  }
  if (!ok) {
    rate_walloc(0);
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  return 0;
}

// Finds a negative power of ten that brings the size of the log-likelihood into 0.5 to 5. For
// -1234.5 three divisions leave 1.2345 and the factor is -0.001; for -0.03 it is -100. Zero and
// non-finite values return -1 at once, since the loops below would never end on zero or infinity.
double rate_scale(double ll0) {
  double x = std::fabs(ll0);
  if (!(x > 0) || !std::isfinite(x)) return -1;
  double f = -1;
  while (x < 0.5) {
    x *= 10;
    f *= 10;
  }
  while (x > 5) {
    x /= 10;
    f /= 10;
  }
  return f;
}

// Sums the maximized exponential log-likelihood over the transitions: with the rate at e / t, e *
// log(rate) - rate * t reduces to e * (log(e / t) - 1). Ten events over a total time of 100 give
// about -33.03, and the scale then becomes -0.1. A transition without events adds nothing, which
// also avoids log(0).
double rate_null(int setscale) {
  double ll0 = 0;
  for (int k = 0; k < ep_ntrans; k++) {
    const double e = ep_E[k], t = ep_T[k];
    if (e > 0 && t > 0) ll0 += e * (std::log(e / t) - 1.0);
  }
  if (setscale) min_settings.dscal = rate_scale(ll0);
  return ll0;
}

// Fills constants from each transition's overall rate e / t and leaves covariates at 0. With 10
// events over time 100 the log rate is about -2.303, so model 2 starts A there and model 12 starts
// A at +2.303. A transition without events keeps r and l at 0. Needs the layout from rate_npar.
void rate_start(double* x) {
  msg_print("Using default starting values.\n");
  for (int i = 1; i <= min_npar; i++) x[i] = 0;
  if (is_cox()) return;
  const int m = rate_model_no;
  for (int k = 0; k < ep_ntrans; k++) {
    const double e = ep_E[k], t = ep_T[k];
    double r = 0, l = 0;
    if (e > 0 && t > 0) {
      r = e / t;
      l = sf_log(r);
    }
    const int i0 = PIdxPtr[k];
    const int i1 = k + 1 < ep_ntrans ? PIdxPtr[k + 1] : min_npar + 1;
    double v = 0;
    for (int i = i0; i < i1; i++) {
      if (PIdx[i] == 0) {
        switch (PIdxM[i]) {
          case 1:
            v = (m == 12 || m == 13) ? -l : m == 8 ? 2 * l : m == 14 ? r : m == 10 ? 0 : l;
            break;
          case 2: v = m == 6 ? l : m == 8 ? -l : m == 14 ? sf_log(std::sqrt(r)) : 0; break;
          case 3: v = m == 6 ? -r : m == 10 ? l : 0; break;
          default: v = 0; break;
        }
        x[i] = v;
      } else if (PIdx[i] < 0 && has_periods()) {
        x[i] = v;
      }
    }
  }
}

// Tabulates how many episodes start, end and end with an event in each period. An event is an
// episode whose destination differs from its origin.
int rate_tp() {
  const int n = par.t_n;
  BookedVec<int> cs, ce, cv;
  if (!cs.resize(n) || !ce.resize(n) || !cv.resize(n)) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  int c, sn, org, des, piece, np;
  double ts, tf;
  ep_next(1, &c, &sn, &org, &des, &ts, &tf, &piece, &np);
  while (ep_next(0, &c, &sn, &org, &des, &ts, &tf, &piece, &np)) {
    int js = -1, je = -1;
    // The last period whose start is not above the time wins, which relies on ascending par.t. A
    // time on a boundary belongs to the later period: with starts 0, 12 and 24, an ending time of
    // 12 counts in the second. Times before the first start leave the index at -1 and are not
    // counted.
    for (int j = 0; j < n; j++) {
      if (ts >= par.t[j]) js = j;
      if (tf >= par.t[j]) je = j;
    }
    if (js >= 0) cs[js]++;
    if (je >= 0) {
      ce[je]++;
      if (des != org) cv[je]++;
    }
  }
  msg_print("    Time period        Starting times  Ending times    Events\n  ");
  prt_nchar('-', 59, 1);
  for (int j = 0; j < n; j++) {
    msg_print("%9.4lf - ", par.t[j]);
    // The last period is open-ended, so its upper limit is left blank.
    if (j + 1 < n)
      msg_print("%9.4lf", par.t[j + 1]);
    else
      prt_blanks(9);
    msg_print("  %14d  %12d %9d\n", cs[j], ce[j], cv[j]);
  }
  msg_print("\n");
  return 0;
}

void rate_estrow(int i, int mode) {
  const char* f = par.tfmt_str.c_str();
  const int w = par.tfmt_w;
  const double x = min_x[i];
  if (mode == 1) {
    double fac = 1;
    // In model 7 an A coefficient acts on the rate through the shape, so it is multiplied by the
    // exponential of the next constant, which is that of B in the same transition. A coefficient
    // of 0.5 with a B constant of 0.6931 gives exp(2 * 0.5), about 2.718. This depends on B
    // following A in the layout.
    if (rate_model_no == 7) {
      for (int j = i + 1; j <= min_npar; j++)
        if (PIdx[j] == 0) {
          fac = std::exp(min_x[j]);
          break;
        }
    }
    msg_print(f, sf_exp(fac * x));
    return;
  }
  msg_print(f, x);
  const double var = obj_hdiag ? obj_hdiag[i] : 0;
  double s = 0;
  // A standard error needs both a usable minimizer status and a positive variance; otherwise this
  // column and the two after it show dashes, which also keeps the division by s away from zero.
  if (min_status >= 0 && var > 0) {
    s = std::sqrt(var);
    msg_print(f, s);
  } else {
    prt_blanks(w - 3);
    msg_print("--- ");
  }
  if (min_status >= 0 && s > 0) {
    const double z = x / s;
    msg_print(f, z);
    // This is the central normal probability 2 * cdnf(|z|) - 1, not a p-value: an estimate of 0.98
    // with error 0.49 has z = 2 and prints 0.9545, so values near 1 mark the significant
    // coefficients.
    msg_print(" %6.4lf", 2.0 * cdnf(std::fabs(z)) - 1.0);
  } else {
    prt_blanks(w - 3);
    msg_print("---     ---");
  }
}

// Prints the table of coefficients (mode 0) or of relative risks (mode 1) by walking the layout of
// rate_npar. Models without a relative-risk table leave after a short notice.
void rate_est(int mode) {
  const int m = rate_model_no;
  if (mode == 1) {
    msg_print("Estimated relative risks");
    if (m == 4 || m == 9 || m == 12 || m == 13 || m == 14 || m == 20 || m == 21) {
      msg_print(": not available for this model.\n\n");
      return;
    }
    msg_print(".\n\n");
  }
  const int w = par.tfmt_w;
  const int n = vt_namew;
  bool labels = false;
  for (int i = 1; i <= min_npar; i++) {
    int code = PIdx[i];
    int v = code > 0 ? code - 1 : (is_cox() && code < 0 ? -code - 1 : -1);
    if (v >= 0 && vt_label && vt_label[v]) labels = true;
  }
  const int b = labels ? vt_labelw : 0;
  msg_print("Idx SN Org Des MT ");
  if (m == 16) msg_print(" P ");
  msg_print("Variable ");
  prt_blanks(n - 8);
  if (labels) {
    msg_print("Label ");
    prt_blanks(b - 5);
  }
  prt_blanks(w - 10);
  if (mode == 1) {
    msg_print("    R.Risk");
  } else {
    msg_print("     Coeff");
    prt_blanks(w - 9);
    msg_print("     Error");
    prt_blanks(w - 9);
    msg_print("   C/Error  Signif");
  }
  const int c = mode == 1 ? 1 : 3, d = mode == 1 ? 18 : 26;
  const int rlen = (w + 1) * c + d + n + (m == 16 ? 3 : 0) + (labels ? b + 1 : 0);
  const bool cox = is_cox();
  // Relative risks are shown only for the letters listed here; the rows of other letters are
  // skipped in mode 1 but still have to be stepped over.
  auto shown = [&](int L) {
    if (mode == 0) return true;
    if (m == 1 || m == 2 || m == 3 || m == 16) return true;
    if (m == 5 || m == 7 || m == 8) return L == 1;
    if (m == 6) return L == 2;
    if (m == 10) return L == 3;
    return false;
  };
  int i = 1;
  for (int k = 0; k < ep_ntrans; k++) {
    msg_print("\n");
    rule(rlen);
    if (cox && VTNum[k] == 0) continue;  // no parameters of its own
    for (int L = 1; L <= 4; L++) {
      if (!rate_used[L]) continue;
      int period = 0;
      bool firstrow = true;
      // The index i is never reset between letters or transitions, so each pass must consume
      // exactly one block. The first row is exempt from the stop test because its code is itself a
      // block start; without that the loop would end before printing anything.
      while (i <= min_npar) {
        const int code = PIdx[i];
        if (!firstrow && (cox ? code <= 0 : code == 0)) break;
        if (cox && !firstrow && code < 0) break;
        firstrow = false;
        if (shown(L)) {
          msg_print("\n%3d %2d %3d %3d  %c ", i, SnTran1[k], OrgTran1[k], DesTran1[k], 'A' + L - 1);
          if (m == 16) {
            // Constants and each covariate occupy par.t_n rows in a row, so a cycling counter
            // gives the period: with three periods, two such runs print 1, 2, 3, 1, 2, 3.
            period = period % (par.t_n > 0 ? par.t_n : 1) + 1;
            msg_print("%2d ", period);
          }
          const int v = code > 0 ? code - 1 : (cox ? -code - 1 : -1);
          if (v >= 0) {
            vt_prname(v);
            if (labels) vt_prlabel(v);
          } else {
            if (has_periods()) {
              msg_print("Period-%-2d", code == 0 ? 1 : -code + 1);
              prt_blanks(n - 8);
            } else if (L == 2 && has_degree()) {
              msg_print("Beta-%-2d", code == 0 ? 1 : -code + 1);
              prt_blanks(n - 6);
            } else {
              msg_print("Constant");
              prt_blanks(n - 7);
            }
            if (labels) prt_blanks(b + 1);
          }
          rate_estrow(i, mode);
        }
        i++;
      }
      if (cox) break;  // the Cox model has one block per transition
    }
  }
  msg_print("\n\n");
}

// Appends one line in the column order of the header that rate_pres writes, so a change to either
// must be made in both. Does nothing when the file is not open.
void rate_resrow(int cs, int org, int des, double ts, double tf, double rate, double surv,
                 double resid, double wgt) {
  std::FILE* fp = par.pres_fp;
  if (!fp) return;
  const char* f = par.mfmt_str.c_str();
  std::fprintf(fp, "%6d ", cs);
  std::fprintf(fp, "%3d %3d ", org, des);
  std::fprintf(fp, f, ts);
  std::fprintf(fp, f, tf);
  std::fprintf(fp, f, rate);
  std::fprintf(fp, f, surv);
  std::fprintf(fp, f, resid);
  std::fprintf(fp, f, wgt);
  std::fprintf(fp, "\n");
}

// pres= that cannot be served: its file is not made, and an earlier file
// of that name stays as it was.
static void rate_nopres() {
  msg_print("Cannot calculate generalized residuals; pres option ignored.\n");
  if (par.pres_fp) {
    std::fclose(par.pres_fp);
    par.pres_fp = nullptr;
    par_dropfile(par.pres_name);
  }
}

// Writes the header and then calls the model function once more at the estimates. It serves only a
// single transition without multiple episodes, mixture, Cox or discrete-time models.
void rate_pres(int model) {
  if (ep_ntrans > 1 || ep_def.multi || rate_mixture || model == 1 || model == 20 || model == 21) {
    rate_nopres();
    return;
  }
  const MinModel* mm = min_model(model);
  if (!mm || !rate_built(model)) {
    rate_nopres();
    return;
  }
  std::FILE* fp = par.pres_fp;
  if (!fp) return;
  msg_print("Calculating generalized residuals; will be written to: %s\n", par.pres_name);
  const int w = par.mfmt_w;
  std::fprintf(fp, "# Generalized residuals.\n");
  std::fprintf(fp, "# ");
  fprt_blanks(fp, 4 * w + 8);
  std::fprintf(fp, "Survivor\n");
  std::fprintf(fp, "# Case Org Des ");
  fprt_blanks(fp, w - 2);
  std::fprintf(fp, "TS");
  fprt_blanks(fp, w - 1);
  std::fprintf(fp, "TF");
  fprt_blanks(fp, w - 3);
  std::fprintf(fp, "Rate");
  fprt_blanks(fp, w - 7);
  std::fprintf(fp, "Function ");
  fprt_blanks(fp, w - 8);
  std::fprintf(fp, "Residual ");
  fprt_blanks(fp, w - 6);
  std::fprintf(fp, "Weight\n");
  std::fprintf(fp, "# ");
  for (int i = 0; i < 6 * (w + 1) + 12; i++) std::fputc('-', fp);
  std::fprintf(fp, "\n");
  obj_func = obj_grad = obj_sec = 0;
  // obj_casegrad is switched off for this one call and put back afterwards, so the caller's
  // setting survives.
  const int save_cg = obj_casegrad;
  obj_casegrad = 0;
  obj_x = min_x;
  mm->fn(1);
  obj_casegrad = save_cg;
  msg_print("\n");
}

// Runs the whole command. Steps inside the do block leave by break on failure, so they all reach
// the clean-up below with result still -1. Missing episodes are reported but return 0.
int rate() {
  if (cmd_echo(0) != 0) return -1;
  msg_print("Transition rate models. Current memory: %d bytes.\n", static_cast<int>(mem_current));
  if (!ep_defined) {
    err_report(ERR_NO_EPISODES, 1);
    cmd_reset();
    return 0;
  }
  const char* args = cmdbuf + 4;
  std::string plist;
  // The parameter list is kept as its own string, cut at the closing bracket, because the term
  // scan, the constraint check and prate each read it again later.
  if (*args == '(') plist.assign(args, static_cast<std::size_t>(skip_group(args) - args));
  min_defaults();
  if (par_parse(args, RHS_INT, 1) != 0) {
    cmd_reset();
    return -1;
  }
  if (!par.tfmt_set) pf_tdefault(10, 4);
  if (par.mfmt_str.empty()) pf_build(&par.mfmt_w, &par.mfmt_p, par.mfmt_str, 0, ' ', 0);
  rate_mixture = par.mix != 0 ? 1 : 0;
  if ((min_settings.mina == 7 || min_settings.mina == 8) && (par.dopt < 0 || par.dopt > 2))
    par.dopt = 2;
  int result = -1;
  bool setup = false, sorted = false;
  do {
    if (rate_model(par.rhs_int) != 0) break;
    if (has_periods()) {
      if (par.t_n <= 0) {
        err_report(ERR_NEED_TIMES, 1);
        break;
      }
      // The first period has to begin at 0, within the machine tolerance.
      if (std::fabs(par.t[0]) > mach_eps) {
        err_report(ERR_PERIOD_ZERO, 1);
        break;
      }
      if (rate_tp() != 0) break;
    }
    if (rate_talloc(1) != 0) break;
    if (par.xa_n > 0 && rate_terms(plist.c_str()) != 0) break;
    if (rate_nterm == 0) msg_print("Model without covariates.\n\n");
    if (rate_tcheck() != 0) break;
    if (rate_npar() != 0) break;
    min_adjust();
    if (rate_walloc(1) != 0) break;
    min_settings.ccov = 2;
    if (min_setup(1, 0, 0) != 0) break;
    setup = true;
    // The null model and the starting values use the case weights in
    // force now, which may have been set after edef.
    if (ep_tally() != 0) {
      ep_free(1);
      break;
    }
    // The scale is derived from the null model only if the user did not set one.
    const double ll0 = rate_null(!min_settings.dscal_set);
    msg_print("Log-likelihood of exponential null model: %lg\n", ll0);
    if (!min_settings.dscal_set)
      msg_print("Changed scaling factor for log-likelihood: %lg\n", min_settings.dscal);
    if (min_start(min_npar, min_x, 0, nullptr, nullptr) != 0) break;
    if (!ml_startgiven) rate_start(min_x);
    prot_header(1, rate_model_no, 0);
    wgt_print();
    if (par.con_n > 0) {
      msg_print("\n");
      if (con_check(plist.c_str()) != 0) break;
    }
    if (rate_model_no == 1 && !ep_sorted) {
      if (ep_sort(1) != 0) break;
      // Remembers that the sort was made here, so that the exit path undoes only its own sort and
      // leaves episodes that were already sorted alone.
      sorted = true;
    }
    if (rate_model_no == 1 && cox_prepare() != 0) break;
    if (!rate_built(rate_model_no)) {
      msg_print("Error: fn %d not available\n", rate_model_no);
      break;
    }
    // The models of the shared walk keep their pieces for the whole run.
    if (rate_model_no != 1 && !rate_discrete && rate_frame_prepare() != 0) break;
    if (min_run(rate_model_no, 0) != 0) break;
    min_convreport(0);
    // The coefficients are printed even when the minimizer ends with a negative status, with
    // dashes for the errors; the results that build on them follow only for a status of 0 or more.
    // The command returns 0 in both cases.
    rate_est(0);
    if (min_status >= 0) {
      min_fvalreport(0);
      if (par.rrisk) rate_est(1);
      if (par.pres) rate_pres(rate_model_no);
      if (par.prate_n > 0) prate(plist.c_str(), rate_model_no);
      if (is_cox() && par.t_n > 0) cox_gof();
    }
    result = 0;
  } while (false);
  cox_release();
  rate_frame_release();
  if (sorted) ep_sort(0);
  rate_walloc(0);
  con_free();
  // Only a minimizer set-up that succeeded is taken down; the other releases run however far the
  // command came.
  if (setup) min_setup(0, 0, 0);
  rate_talloc(0);
  cmd_reset();
  return result;
}
