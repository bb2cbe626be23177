// Estimated rates of a fitted transition-rate model (the prate(...)=file
// items of rate): per item, for every transition a description of the
// linear predictors at the given covariate values and a table of survivor
// function, density and rate over the time axis tab=a(s)b; for the Cox
// model the description and the baseline-rate tables per transition and
// stratum, scaled by the relative risk of the given values.
#include "ehist/prate.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/mach.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/scan.h"
#include "data/vartab.h"
#include "ehist/episode.h"
#include "ehist/rate.h"
#include "ehist/ratecox.h"
#include "ehist/ratehaz.h"
#include "ehist/ratelik.h"
#include "expr/distfn.h"
#include "expr/integ.h"
#include "expr/specfn.h"
#include "numeric/minimize.h"

namespace {

// The current item: time axis, covariate value per parameter, and the
// output file with its table counter.
struct PrateItem {
  // Start, step and end of the time axis. Once tab is true the parser has ensured a >= 0, s > 0
  // and b > a; the zeros survive only without tab=, which prate lets through for model 1 alone.
  double a = 0, s = 0, b = 0;
  bool tab = false;
  // Indexed like min_x, from 1 to min_npar. A covariate the item does not name keeps the value 0
  // and so adds nothing to its predictor.
  std::vector<double> val;
};

struct PrateFile {
  std::string name;
  // Number of tables written so far, printed as the ID column. It belongs to the file, not the
  // item, so IDs run on when a later item writes to the same file.
  int tables = 0;
};

// Survivor function of the normal upper tail, from its log.
double upper_s(double z) {
  double ls = 0, h = 0;
  ratehz::upper_tail(z, &ls, &h);
  return std::exp(ls);
}

}  // namespace

// Evaluates one time point. pred[1] to pred[3] are the linear predictors A, B, C; pb is the index
// in min_x of the first period or beta coefficient, the others following it. Returns 1 and leaves
// the outputs untouched when the value can't be computed.
int prate_val(int model, double t, const double* pred, double* rate, double* surv, double* dens,
              int pb) {
  const double A = pred[1], B = pred[2], C = pred[3];
  const double* x = min_x;
  // The negative f marks a density that the case did not supply; it is then formed at the end as
  // rate times survivor function.
  double r = 0, S = 1, f = -1;
  const double st = mach_sqrteps;
  switch (model) {
    case 2:
      r = sf_exp(A);
      S = std::exp(-t * r);
      break;
    case 3: {
      // H sums rate times time spent in each period. With starts 0 and 10, rates 0.1 and 0.2 and t
      // = 15, H = 0.1*10 + 0.2*5 = 2 and r = 0.2. A period includes its start but not its end, and
      // the last one is open-ended.
      const int n = par.t_n;
      double H = 0;
      for (int j = 1; j <= n; j++) {
        const double lo = par.t[j - 1], hi = j < n ? par.t[j] : HUGE_VAL;
        const double rj = sf_exp(A + x[pb + j - 1]);
        if (t >= lo) H += rj * ((t < hi ? t : hi) - lo);
        if (t >= lo && t < hi) r = rj;
      }
      S = std::exp(-H);
      break;
    }
    case 4: {
      // The rate is a polynomial in t and H its term-by-term integral: a = 0.1, one coefficient
      // 0.02 and t = 5 give r = 0.2 and H = 0.5 + 0.25 = 0.75.
      const double a = sf_exp(A);
      double H = a * t, tk = 1;
      r = a;
      for (int k = 1; k <= par.deg; k++) {
        tk *= t;
        r += x[pb + k - 1] * tk;
        H += x[pb + k - 1] * tk * t / (k + 1);
      }
      S = std::exp(-H);
      break;
    }
    case 5: {
      double e = A, tk = 1;
      // Slot 0 stays 0 because exp(A) is taken out of the integral and multiplied back in when S
      // is formed.
      std::vector<double> bk(static_cast<std::size_t>(par.deg > 0 ? par.deg : 0) + 1);
      for (int k = 1; k <= par.deg; k++) {
        tk *= t;
        bk[k] = x[pb + k - 1];
        e += bk[k] * tk;
      }
      r = sf_exp(e);
      double I = t;
      if (par.deg > 0) {
        rate_p2install();
        rate_p2set(par.deg, bk.data());
        int err = 0;
        I = t > 0 ? ni_expr(0, t, 2, 0, 0, &err) : 0;
        if (err != 0) return 1;
      }
      S = std::exp(-sf_exp(A) * I);
      break;
    }
    case 6: {
      // An absent term must count as 0; its predictor is 0, and exp(0) would add a rate of 1.
      const double g = rate_used[1] ? sf_exp(A) : 0;
      double H = g * t;
      r = g;
      if (rate_used[2]) {
        const double eb = sf_exp(B), h = eb * sf_exp(C * t);
        r = g + h;
        // e(B) (e(C t) - 1)/C, through expm1 and with the limit e(B) t.
        const double ct = C * t;
        H += ct == 0 ? eb * t : eb * t * std::expm1(ct) / ct;
      }
      S = std::exp(-H);
      break;
    }
    case 7:
      // The rate below divides by t, so times under sqrt(eps) get fixed values: no events yet, S =
      // 1.
      if (t < st) {
        r = 0, S = 1, f = 0;
      } else {
        const double al = sf_exp(B), H = std::pow(sf_exp(A) * t, al);
        S = std::exp(-H);
        r = al * H / t;
      }
      break;
    case 8: {
      const double a = sf_exp(A), b = sf_exp(B);
      r = a * t * std::exp(-t / b);
      // The exponent is the closed integral of the rate. It tends to a*b*b for large t, so S
      // levels off above 0.
      S = std::exp(-(a * b * (b - (t + b) * std::exp(-t / b))));
      break;
    }
    case 9:
      if (t < st) {
        r = 0, S = 1, f = 0;
      } else {
        const double be = sf_exp(B), u = std::pow(sf_exp(A) * t, be);
        S = 1 / (1 + u);
        r = be * u * S / t;
      }
      break;
    case 10:
      if (t < st) {
        r = 0, S = 1, f = 0;
      } else {
        // With q = 1, that is exp(C) equal to lam, this reduces to case 9.
        const double lam = sf_exp(A), be = sf_exp(B), q = sf_exp(C) / lam;
        const double v = std::pow(lam * t, be), u = 1 / (1 + v);
        S = std::pow(u, q);
        r = q * be * v * u / t;
      }
      break;
    case 12: {
      // Shift of the time origin, 0 when the C term is not in the model. Up to c0 nothing can
      // happen, and log(t - c0) would be undefined.
      const double c0 = rate_used[3] ? sf_exp(C) : 0;
      if (t <= c0) {
        r = 0, f = 0, S = 1;
      } else {
        const double sg = sf_exp(B), z = (std::log(t - c0) - A) / sg;
        S = upper_s(z);
        f = ndens(z) / (sg * (t - c0));
        // S can underflow to 0 far out in the tail; the rate is then reported as 0 instead of
        // dividing by it.
        r = S > 0 ? f / S : 0;
      }
      break;
    }
    case 13: {
      const double k = par.kgam;
      if (t < st) {
        r = 0, f = 0, S = 1;
      } else {
        int err = 0;
        // Called for its error flag only: a shape k it rejects ends the calculation before k is
        // used.
        sf_lgam(k, &err);
        if (err != 0) return 1;
        const double sg = sf_exp(B), z = (std::log(t) - A) / sg, u = std::exp(z / std::sqrt(k));
        // The terms are summed as logs and exponentiated once, so large ones cancel before they
        // can overflow. The -B is the log of 1/sg.
        f = std::exp((k - 0.5) * std::log(k) - B + std::sqrt(k) * z - k * u - std::lgamma(k)) / t;
        double p = 0, lq = 0;
        icg_pq(k, k * u, &p, &lq);
        S = std::exp(lq);
        r = S > 0 ? f / S : 0;
      }
      break;
    }
    case 14:
      if (t < st) {
        r = 0, f = 0, S = 1;
      } else {
        const double be = sf_exp(B), v = std::sqrt(t);
        const double z1 = (A * t - 1) / (be * v), z2 = (A * t + 1) / (be * v);
        double l2 = 0, h2 = 0;
        ratehz::upper_tail(z2, &l2, &h2);
        f = ndens(z1) / (be * t * v);
        // The factor exp(2A/be^2) can be huge while the tail at z2 is tiny, so their logs are
        // added before exponentiating.
        S = upper_s(z1) - std::exp(2 * A / (be * be) + l2);
        r = S > 0 ? f / S : 0;
      }
      break;
    // Models without a case above end here, and prate_tab then writes its note in place of the
    // rows.
    default: return 1;
  }
  *rate = r;
  *surv = S;
  *dens = f >= 0 ? f : r * S;
  return 0;
}

namespace {

void prate_tab(std::FILE* fp, int model, const PrateItem& it, const double* pred, int pb,
               PrateFile& pf) {
  const int W = par.mfmt_w;
  const char* mf = par.mfmt_str.c_str();
  std::fprintf(fp, "\n# ID ");
  fprt_blanks(fp, W - 4);
  std::fprintf(fp, "Time");
  fprt_blanks(fp, W - 5);
  std::fprintf(fp, "Surv.F ");
  fprt_blanks(fp, W - 7);
  std::fprintf(fp, "Density");
  fprt_blanks(fp, W - 3);
  std::fprintf(fp, "Rate\n# ");
  for (int i = 0; i < 4 * W + 6; i++) std::fputc('-', fp);
  std::fprintf(fp, "\n");
  // The points a, a + s, ... up to b (within sqrt(eps)), counted so that
  // no rounding of repeated additions loses or adds the last one.
  const long n = static_cast<long>(std::floor((it.b - it.a) / it.s + 1e-9));
  // For a = 0, s = 0.1, b = 0.3 the quotient falls just below 3, the 1e-9 lifts n to 3, and the
  // extra pass at t = 0.4 is stopped by the break.
  for (long i = 0; i <= n + 1; i++) {
    const double t = it.a + i * it.s;
    if (t > it.b + mach_sqrteps) break;
    double r = 0, S = 0, f = 0;
    if (prate_val(model, t, pred, &r, &S, &f, pb) != 0) {
      std::fprintf(fp, "# Calculation not possible.\n");
      break;
    }
    std::fprintf(fp, "%4d ", pf.tables);
    std::fprintf(fp, mf, t);
    std::fprintf(fp, mf, S);
    std::fprintf(fp, mf, f);
    std::fprintf(fp, mf, r);
    std::fprintf(fp, "\n");
  }
  // Also counted after a failed calculation, so the next table still gets its own ID.
  pf.tables++;
}

void prate_desc(std::FILE* fp, int model, const PrateItem& it, PrateFile& pf) {
  const int w = par.tfmt_w, n = vt_namew;
  const char* tf = par.tfmt_str.c_str();
  if (model != 1) std::fprintf(fp, "\n# Time axis: %lg (%lg) %lg\n", it.a, it.s, it.b);
  // Runs on across the transitions: parameters are stored transition by transition, and each pass
  // starts where the last one stopped.
  int i = 1;
  const bool cox = model == 1;
  std::vector<double> risk(static_cast<std::size_t>(ep_ntrans) + 1, 1.0);
  for (int k = 0; k < ep_ntrans; k++) {
    if (cox && k > 0) std::fprintf(fp, "\n");
    double pred[5] = {0, 0, 0, 0, 0};
    int pb = 0;
    std::fprintf(fp, "\n# Idx SN Org Des MT Variable ");
    fprt_blanks(fp, n - 8);
    fprt_blanks(fp, w - 10);
    std::fprintf(fp, "     Coeff");
    fprt_blanks(fp, w - 9);
    std::fprintf(fp, " Covariate\n# ");
    for (int j = 0; j < 2 * (w + 1) + 18 + n; j++) std::fputc('-', fp);
    const int end = k + 1 < ep_ntrans ? PIdxPtr[k + 1] : min_npar + 1;
    for (; i < end && i <= min_npar; i++) {
      const int L = PIdxM[i], code = PIdx[i];
      std::fprintf(fp, "\n# %3d %2d %3d %3d  %c ", i, SnTran1[k], OrgTran1[k], DesTran1[k],
                   'A' + L - 1);
      // A positive code is a variable index plus 1, so 5 means variable 4. Codes 0, -1, -2 number
      // the constants, periods or betas 1, 2, 3, except that in the Cox model a negative code is a
      // covariate too: -5 is again variable 4.
      const int v = code > 0 ? code - 1 : (cox && code < 0 ? -code - 1 : -1);
      double z = 1;
      if (v >= 0) {
        std::fprintf(fp, "%s", vt_name[v]);
        fprt_blanks(fp, n + 1 - static_cast<int>(std::strlen(vt_name[v])));
        z = it.val[i];
      } else if (model == 3 || model == 16) {
        std::fprintf(fp, "Period-%-2d", code == 0 ? 1 : -code + 1);
        fprt_blanks(fp, n - 8);
      } else if (L == 2 && (model == 4 || model == 5 || model == 20 || model == 21)) {
        std::fprintf(fp, "Beta-%-2d", code == 0 ? 1 : -code + 1);
        fprt_blanks(fp, n - 6);
      } else {
        std::fprintf(fp, "Constant");
        fprt_blanks(fp, n - 7);
      }
      std::fprintf(fp, tf, min_x[i]);
      std::fprintf(fp, tf, z);
      const bool period = (model == 3 || model == 16) && v < 0;
      // Period coefficients stay out of the predictor, since just one applies at a given time;
      // prate_val adds the right one through pb.
      if (!period) pred[L] += min_x[i] * z;
      if (code == 0 && (L == 2 || period)) pb = i;
    }
    std::fprintf(fp, "\n");
    if (!cox) {
      prate_tab(fp, model, it, pred, pb, pf);
      std::fprintf(fp, "\n");
    } else {
      risk[k] = sf_exp(pred[1]);
    }
  }
  // The Cox tables need the relative risks of all transitions, so they are written once, after the
  // loop, and advance the same table counter.
  if (cox) cox_baseline(fp, risk.data(), &pf.tables);
}

}  // namespace

// Needs the fitted model still in place in min_x, PIdx and related globals. Only a missing '='
// gives -1 and ends the run; an item with another error is reported and skipped.
int prate(const char* text, int model) {
  msg_print("Calculating estimated rates.\n");
  std::vector<PrateFile> files;
  std::FILE* fp = nullptr;
  int cur = -1, item = 0, result = 0;
  auto close = [&fp] {
    if (fp) std::fclose(fp);
    fp = nullptr;
  };
  for (const char* p = std::strstr(text, "prate"); p; p = std::strstr(p, "prate")) {
    const char* q = p + 5;
    const char* group = nullptr;
    if (*q == '(') {
      group = q + 1;
      q = skip_group(q);
    }
    if (*q != '=') {
      err_report(ERR_SYNTAX, 1);
      result = -1;
      break;
    }
    const char* name0 = q + 1;
    const char* name1 = name0;
    while (*name1 && *name1 != ',' && *name1 != ')') name1++;
    const std::string name(name0, static_cast<std::size_t>(name1 - name0));
    const std::string itemtext(p, static_cast<std::size_t>(name1 - p));
    msg_print("[%2d] %s\n", ++item, itemtext.c_str());
    // Moving past the file name before the next search keeps a name such as prate.out from being
    // taken for a new item.
    p = name1;
    // The file: the previous item's goes on; one written earlier by this
    // command is reopened for appending with its table counter; a new one
    // is created.
    int fi = -1;
    for (std::size_t j = 0; j < files.size(); j++)
      if (files[j].name == name) fi = static_cast<int>(j);
    // After a failed open both fi and cur can be -1; without the first test a new name would then
    // look already open and fp would be null.
    if (fi < 0 || fi != cur) {
      close();
      cur = -1;
      fp = std::fopen(name.c_str(), fi < 0 ? "w" : "a");
      if (!fp) {
        msg_print("Error: can't open: %s\n", name.c_str());
        continue;
      }
      if (fi < 0) {
        // Entered only after a successful open, so a name that failed is tried again as a new
        // file.
        files.push_back({name, 0});
        fi = static_cast<int>(files.size()) - 1;
        std::fprintf(fp, model == 1 ? "# Cox Model. Baseline Rate Calculation.\n"
                                    : "# Estimated Rates.\n");
      }
      cur = fi;
    }
    // The group items.
    PrateItem it;
    it.val.assign(static_cast<std::size_t>(min_npar) + 2, 0.0);
    bool bad = false;
    for (const char* g = group; g && *g && *g != ')' && !bad;) {
      double a, s, b;
      int used = 0;
      if (std::sscanf(g, "tab=%lf(%lf)%lf%n", &a, &s, &b, &used) == 3 && used > 0) {
        // The negated comparisons reject NaN as well, which sscanf can read.
        if (!(a >= 0) || !(s > 0) || !(b > a)) {
          bad = true;
          break;
        }
        it.a = a, it.s = s, it.b = b, it.tab = true;
        g += used;
      } else {
        char vname[VT_NAMEMAX + 1];
        const int v = vt_find(g, vname);
        const char* eq = g + std::strlen(vname);
        double val = 0;
        if (!vname[0] || *eq != '=' || std::sscanf(eq + 1, "%lg%n", &val, &used) != 1) {
          bad = true;
          break;
        }
        // One variable may enter several transitions or predictors, so the value goes to all
        // matching parameters. A name that matches none has no effect.
        if (v >= 0)
          for (int i = 1; i <= min_npar; i++)
            if (PIdx[i] == v + 1 || (model == 1 && PIdx[i] == -(v + 1))) it.val[i] = val;
        g = eq + 1 + used;
      }
      if (*g == ',') g++;
      else if (*g != ')') bad = true;
    }
    // The file has been opened by now, so a new one keeps its heading line even when its item is
    // skipped.
    if (bad) {
      err_report(ERR_SYNTAX, 1);
      continue;
    }
    if (!it.tab && model != 1) {
      msg_print("Error: need tab parameter for time axis.\n");
      continue;
    }
    prate_desc(fp, model, it, files[cur]);
  }
  close();
  return result;
}
