// The command glm: generalized linear models (normal, binomial, Poisson,
// gamma and inverse Gaussian responses; eight built-in links or a user
// link given as a one-argument function) fitted by iteratively re-weighted
// least squares, each pass one lsei solve over the case rows and the
// lsecon/lsicon rows; deviance-based statistics, the parameter table, the
// data file with fitted values, its description, protocol and covariance.
#include "stats/glm.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/mach.h"
#include "core/matwrite.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/pformat.h"
#include "core/scan.h"
#include "core/shared.h"
#include "data/datamatrix.h"
#include "data/dmcmd.h"
#include "data/nvar.h"
#include "data/vartab.h"
#include "expr/compile.h"
#include "expr/deriv.h"
#include "expr/distfn.h"
#include "expr/specfn.h"
#include "expr/ufunc.h"
#include "numeric/lsei.h"
#include "numeric/mincon.h"
#include "numeric/minimize.h"
#include "stats/lsreg.h"

namespace {

// The numbers are the user's codes for the distribution and also index kDistName and kCanonical,
// whose element 0 is a filler. A new family must be added in the same position in all three.
enum { kNormal = 1, kBinomial, kPoisson, kGamma, kInvGauss };

const char* const kDistName[6] = {"", "normal", "binomial", "Poisson", "gamma", "inverse Gaussian"};
// Indexed by the link number that the switches in mue_of, gprime and g_of use; 0 stands for the
// user's function.
const char* const kLinkName[9] = {"user-defined",          "identity",    "log",
                                  "logit",                 "reciprocal",  "probit",
                                  "complementary log-log", "square root", "quadratic inverse"};
// The link taken when none is chosen: identity for normal, logit for binomial, log for Poisson,
// reciprocal for gamma, quadratic inverse for inverse Gaussian.
const int kCanonical[6] = {0, 1, 3, 2, 4, 8};

// The model of one command.
struct GlmModel {
  int dist = kNormal, link = 1;
  double a = 0, b = 1, tolf = 1e-12;  // domain and bisection tolerance of a user link
  int ueval = 0;                      // evaluation error of the user link (0 none)
  double dx = 0;                      // last step of the bisection
};
// Shared by all link functions below, which read the choice of link here and leave error codes and
// the bisection step for the messages. glm resets it at the start, so nothing carries over from an
// earlier command.
GlmModel gm;

// g(x) of the user link (order 0) or its derivative (order 1) into *out;
// 0 or the evaluation error.
int ulink(double x, int order, double* out) {
  // The derivative comes back in g[1], as parameters count from 1 there; the arrays have room for
  // one parameter.
  double xv[1] = {x}, g[2] = {0, 0}, H[4] = {0, 0, 0, 0}, Hd[2] = {0, 0};
  double f = 0;
  int r = uf_eval(&f, 1, xv, order, 1, g, H, Hd);
  *out = order == 0 ? f : g[1];
  return r;
}

// mue from eta by the inverse link; false when it cannot be found.
bool mue_of(double eta, double* mue) {
  // Cleared first because the error message prints it for every link, including those without a
  // bisection.
  gm.dx = 0;
  double u = 0;
  switch (gm.link) {
    case 1: u = eta; break;
    case 2:
      // An exponential that comes out as 0 is refused, since gprime divides by mue.
      u = sf_exp(eta);
      if (u == 0) return false;
      break;
    case 3: {
      const double e = sf_exp(eta);
      u = e / (1.0 + e);
      // Refuses a probability that has rounded to 0 or 1. At eta = 40, 1 + e equals e in double
      // precision, so u is exactly 1 and the variance would vanish.
      if (u * (1.0 - u) == 0) return false;
      break;
    }
    case 4:
      if (eta == 0) return false;
      // These families of links need a positive mean, so a negative eta is an error here rather
      // than a negative mean.
      u = 1.0 / eta;
      if (u <= 0) return false;
      break;
    case 5:
      u = cdnf(eta);
      if (u <= 0 || u >= 1) return false;
      break;
    case 6:
      u = 1.0 - sf_exp(-sf_exp(eta));
      if (1.0 - u <= 0) return false;
      break;
    case 7:
      // The sign of eta is lost: -2 and 2 both give the mean 4. Zero is refused because the
      // derivative divides by the root of the mean.
      u = eta * eta;
      if (u <= 0) return false;
      break;
    case 8:
      if (eta <= 0) return false;
      u = std::sqrt(1.0 / eta);
      // The cube is tested because gprime divides by it; a tiny but positive u can still have a
      // cube of 0.
      if (u * u * u == 0) return false;
      break;
    default: {
      // The user link: bisection on (a, b).
      double fa = 0, fb = 0;
      // The range is open, so the ends are approached but not evaluated: a link such as log(x / (1
      // - x)) has no value at 0 or 1.
      if ((gm.ueval = ulink(gm.a + 1e-14, 0, &fa)) != 0) return false;
      if ((gm.ueval = ulink(gm.b - 1e-14, 0, &fb)) != 0) return false;
      fa -= eta;
      fb -= eta;
      // A change of sign is required for bisection. Written as a negation, the test also turns
      // away NaN.
      if (!(fa * fb < 0)) return false;
      // Starts at the end where the link lies below eta, with a signed step towards the other end,
      // so rising and falling links share one loop. A falling link on (0, 1) starts at x = 1 with
      // dx = -1 and tries 0.5 first.
      double x = fa < 0 ? gm.a : gm.b;
      double dx = fa < 0 ? gm.b - gm.a : gm.a - gm.b;
      for (int it = 0; it < 500; it++) {
        dx /= 2;
        const double xm = x + dx;
        double fm = 0;
        if ((gm.ueval = ulink(xm, 0, &fm)) != 0) {
          gm.dx = dx;
          return false;
        }
        fm -= eta;
        // x moves only while the link does not exceed eta, so the root stays between x and x + dx.
        // With range (0, 1) and tolerance 1e-12 the loop ends after 40 halvings, as 2^-40 is
        // 9.1e-13.
        if (fm <= 0) x = xm;
        if (std::fabs(dx) < gm.tolf || fm == 0) {
          gm.dx = dx;
          *mue = x;
          return true;
        }
      }
      gm.dx = dx;
      return false;
    }
  }
  *mue = u;
  return true;
}

// g'(mue); false when it cannot be evaluated.
bool gprime(double mue, double* d) {
  // The derivative of eta with respect to the mean. Its sign matters in the working response of
  // glm_rows, whereas the variance uses its square.
  double v = 0;
  switch (gm.link) {
    case 1: v = 1; break;
    case 2: v = 1.0 / mue; break;
    case 3: v = 1.0 / (mue * (1.0 - mue)); break;
    case 4: v = -1.0 / (mue * mue); break;
    case 5:
      if (!(mue > 0 && mue < 1)) return false;
      // The derivative of an inverse function is the reciprocal of the original slope: at mue =
      // 0.5 the normal density is 0.399, giving 2.507.
      v = 1.0 / ndens(cdnif1(mue));
      break;
    case 6: v = -1.0 / ((1.0 - mue) * sf_log(1.0 - mue)); break;
    case 7: v = 1.0 / (2.0 * std::sqrt(mue)); break;
    case 8: v = -2.0 / (mue * mue * mue); break;
    default:
      // The error code is kept in gm so that glm_rows can explain the failure.
      if ((gm.ueval = ulink(mue, 1, &v)) != 0) return false;
      break;
  }
  // Catches means at the edge of their range, where the formulas above divide by zero. The output
  // is set only on success.
  if (!std::isfinite(v)) return false;
  *d = v;
  return true;
}

// eta = g(mu) for the start from the data; false outside the link's domain.
bool g_of(double mu, double* eta) {
  // Unlike the other link functions, a failure here is no error: start_fits uses it to decide
  // whether the data can supply the start, and *eta is then left as it was.
  double v = 0;
  switch (gm.link) {
    case 1: v = mu; break;
    case 2:
      if (!(mu > 0)) return false;
      v = std::log(mu);
      break;
    case 3:
      if (!(mu > 0 && mu < 1)) return false;
      v = std::log(mu / (1.0 - mu));
      break;
    case 4:
      if (!(mu > 0)) return false;
      v = 1.0 / mu;
      break;
    case 5:
      if (!(mu > 0 && mu < 1)) return false;
      v = cdnif1(mu);
      break;
    case 6:
      if (!(mu > 0 && mu < 1)) return false;
      v = std::log(-std::log(1.0 - mu));
      break;
    case 7:
      if (!(mu > 0)) return false;
      v = std::sqrt(mu);
      break;
    case 8:
      if (!(mu > 0)) return false;
      v = 1.0 / (mu * mu);
      break;
    default:
      if (!(mu > gm.a && mu < gm.b)) return false;
      if (ulink(mu, 0, &v) != 0) return false;
      break;
  }
  if (!std::isfinite(v)) return false;
  *eta = v;
  return true;
}

// The starting mean of a case (a probability for the binomial).
double mu_start(double y, double m) {
  // The shifts keep extreme responses inside the usual domains. With 10 trials, y = 0 starts at
  // 0.5 / 11 = 0.045 and y = 10 at 10.5 / 11 = 0.955; a Poisson zero starts at 0.1, where the log
  // exists. Other responses are taken as they are.
  switch (gm.dist) {
    case kBinomial: return (y + 0.5) / (m + 1.0);
    case kPoisson: return y + 0.1;
    default: return y;
  }
}

// The IRLS variance: the variance function times g'(mue)^2.
double irls_var(double d, double mue_n, double m) {
  // mue_n is on the scale of y, and d must be the derivative on that scale. For 10 trials with mue
  // = 0.5 and the logit, mue_n = 5 and d = 4 / 10, so V = 0.16 * 5 * 0.5 = 0.4, whose reciprocal
  // is the familiar 10 * 0.5 * 0.5 = 2.5.
  switch (gm.dist) {
    case kBinomial: return d * d * mue_n * (1.0 - mue_n / m);
    case kPoisson: return d * d * mue_n;
    case kGamma: return d * d * mue_n * mue_n;
    case kInvGauss: return d * d * mue_n * mue_n * mue_n;
    default: return d * d;
  }
}

// Everything a pass over the cases needs.
struct GlmPass {
  // yw is the variable holding the number of trials and wvar the case weight; -1 means none, and
  // both quantities are then 1.
  int p = 0, s = 0, intercept = 1, n = 0, yw = -1, wvar = -1;
  const double* b = nullptr;  // coefficients 1..p
  double* rows = nullptr;     // case rows of s doubles (s rows of a triangle for many cases)
  double* block = nullptr;    // rows of the block being made
  double* x = nullptr;        // the case's design values 0..p-1
  bool from_data = false;     // eta = g(mu0) in place of x'b
  int iter = 0;
  std::FILE* pres = nullptr;  // the data file in a final pass
  // Results of the latest glm_rows pass: the sum of the case weights and the number of cases with
  // a positive one.
  double totw = 0;
  int npos = 0;
};

// Reads the design values of case i into x; returns y.
double case_values(const GlmPass& P, int i) {
  // The order, intercept first and then the variables as listed, is that of the coefficients, the
  // constraint rows and the data file. The first listed variable is the response.
  int j = 0;
  if (P.intercept) P.x[j++] = 1.0;
  for (int v = 1; v < par.v_n; v++) P.x[j++] = dm_getval(par.v[v], i);
  return dm_getval(par.v[0], i);
}

// Works on the design values that the latest case_values call left in x. Coefficients count from
// 1, design values from 0.
double case_eta(const GlmPass& P) {
  double eta = 0;
  for (int j = 0; j < P.p; j++) eta += P.x[j] * P.b[j + 1];
  return eta;
}

// The mean of case i under the current coefficients (or the start from
// the data); its number of trials in *m.  0, or -1 after the message.
int case_mean(const GlmPass& P, int i, double y, double* eta, double* mue, double* m) {
  *m = P.yw >= 0 ? dm_getval(P.yw, i) : 1.0;
  if (P.from_data) {
    *mue = mu_start(y, *m);
    // The result needs no test: from_data is set only after start_fits has passed every case
    // through the same call.
    g_of(*mue, eta);
  } else {
    *eta = case_eta(P);
    if (!mue_of(*eta, mue)) {
      msg_print("Error: cannot find mue corresponding to eta = %lg [dx=%lg]\n", *eta, gm.dx);
      if (gm.link == 0) msg_print("Check link function and range for mue.\n");
      return -1;
    }
  }
  if (P.yw >= 0 && (y < 0 || *m < 1 || y > *m)) {
    msg_print("Error in case %d: y = %lg, count = %lg\n", i + 1, y, *m);
    return -1;
  }
  return 0;
}

double case_weight(const GlmPass& P, int i) { return P.wvar >= 0 ? dm_getval(P.wvar, i) : 1.0; }

// One pass over the cases: the weighted rows of the least-squares problem
// and, in a final pass, the data file.  0, or -1 after the message.
int glm_rows(GlmPass& P) {
  // Cleared on every pass, so the figures left at the end describe one pass and not their sum.
  P.totw = 0;
  P.npos = 0;
  const char* f = par.fmtstr.c_str();
  // Many cases are reduced to a triangle block by block as they are made.
  P.block = nullptr;
  int inblock = 0;
  // With more cases than row elements only a triangle of s rows is kept, so memory does not grow
  // with the number of cases. Otherwise each case keeps its own row.
  if (P.n > P.s && !(P.block = ls_triopen(P.s))) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  for (int i = 0; i < P.n; i++) {
    const double y = case_values(P, i);
    double eta = 0, mue = 0, m = 1;
    if (case_mean(P, i, y, &eta, &mue, &m) != 0) return -1;
    const double mue_n = m * mue;
    if (silent < 0) msg_trace("iter=%d i=%d eta=%lg mue=%lg yn=%lg\n", P.iter, i, eta, mue, mue_n);
    double d = 0;
    if (!gprime(mue, &d)) {
      msg_print("Error: cannot evaluate link function, or derivative, with mue = %lg (case %d)\n", mue,
                i + 1);
      if (gm.link == 0 && gm.ueval != 0) ex_eerror(gm.ueval);
      return -1;
    }
    if (silent < 0) msg_trace("yn=%lg d=%lg\n", mue_n, d);
    // For proportions d belongs to the probability, while y and mue_n are counts; dividing by the
    // number of trials converts it.
    if (P.yw >= 0) d /= m;
    const double w = case_weight(P, i);
    if (w < 0) {
      msg_print("Error: found negative weight in case %d.\n", i + 1);
      return -1;
    }
    P.totw += w;
    if (w > 0) P.npos++;
    // A case of weight 0 yields a row of zeros: it does not influence the fit or npos, but its
    // mean is still computed and written to the data file.
    double A = 0;
    if (w > 0) {
      const double V = irls_var(d, mue_n, m);
      // Also true for NaN, which a plain V <= 0 would let through to the solver.
      if (!(V > 0)) {
        msg_print("Error: cannot calculate weight in case %d\n", i + 1);
        return -1;
      }
      // The square root, because the solver squares the row's residual; the effective weight is A
      // * A.
      A = std::sqrt(w / V);
    }
    double* row = P.block ? P.block + static_cast<std::size_t>(inblock) * P.s
                          : P.rows + static_cast<std::size_t>(i) * P.s;
    for (int j = 0; j < P.p; j++) row[j] = A * P.x[j];
    // The right-hand side is the working response, a linear approximation of the link at y. For
    // Poisson with log link, mue = 2 and y = 3: d = 0.5 and eta = 0.693, so the response is 1.193;
    // V = 0.5 gives A = 1.414.
    row[P.p] = A > 0 ? A * (eta + (y - mue_n) * d) : 0.0;
    // The column order here must match glm_desc, which numbers the columns by position.
    if (P.pres) {
      std::fprintf(P.pres, "%6d ", i + 1);
      std::fprintf(P.pres, f, y);
      std::fprintf(P.pres, f, mue_n);
      std::fprintf(P.pres, f, eta);
      for (int j = 0; j < P.p; j++) std::fprintf(P.pres, f, P.x[j]);
      std::fprintf(P.pres, f, w);
      std::fprintf(P.pres, f, A * A);
      std::fputc('\n', P.pres);
    }
    if (P.block && ++inblock == LS_BLOCK) {
      ls_triadd(inblock);
      inblock = 0;
    }
  }
  // The last block is usually incomplete and may be empty. Only after it has been added can the
  // finished triangle be placed among the caller's rows.
  if (P.block) {
    ls_triadd(inblock);
    ls_triclose(P.rows);
  }
  return 0;
}

// Responses outside the range of the distribution; 0 or -1.
int glm_checky(const GlmPass& P) {
  // Checked once before fitting, so that the logs and divisions by y in glm_stats are defined for
  // gamma and inverse Gaussian. Without a trials variable a binomial y must lie between 0 and 1.
  for (int i = 0; i < P.n; i++) {
    const double y = dm_getval(par.v[0], i);
    const double m = P.yw >= 0 ? dm_getval(P.yw, i) : 1.0;
    if (gm.dist == kBinomial) {
      if (y < 0 || m < 1 || y > m) {
        msg_print("Error in case %d: y = %lg, count = %lg\n", i + 1, y, m);
        return -1;
      }
    } else if ((gm.dist == kPoisson && y < 0) ||
               ((gm.dist == kGamma || gm.dist == kInvGauss) && !(y > 0))) {
      msg_print("Error in case %d: y = %lg is not valid for the %s distribution.\n", i + 1, y,
                kDistName[gm.dist]);
      return -1;
    }
  }
  return 0;
}

// 1 when every case's starting mean lies in the domain of the link.
bool start_fits(const GlmPass& P) {
  // All cases or none: if one starting mean has no eta, the whole first pass uses coefficients
  // instead of the data.
  for (int i = 0; i < P.n; i++) {
    const double y = dm_getval(par.v[0], i);
    const double m = P.yw >= 0 ? dm_getval(P.yw, i) : 1.0;
    double eta = 0;
    if (!g_of(mu_start(y, m), &eta)) return false;
  }
  return true;
}

// Deviance and Pearson statistic over all cases with the final b.
struct GlmStats {
  double dev = 0, pearson = 0, totw = 0;
};

// Recomputes all means from the final coefficients, not those of the last pass over the rows,
// which used the coefficients before the last solve.
int glm_stats(GlmPass& P, GlmStats* st) {
  P.from_data = false;
  for (int i = 0; i < P.n; i++) {
    const double y = case_values(P, i);
    double eta = 0, mue = 0, m = 1;
    if (case_mean(P, i, y, &eta, &mue, &m) != 0) return -1;
    const double mu = m * mue;
    const double w = case_weight(P, i);
    st->totw += w;
    const double r = y - mu;
    double dev = 0, pr = 0;
    switch (gm.dist) {
      case kBinomial:
        // Terms with y = 0 or y = m are dropped because x log x tends to 0. With m = 10, y = 0 and
        // mu = 2 only the second term remains: 2 * 10 * log(10 / 8) = 4.46.
        if (y > 0) dev += 2 * y * std::log(y / mu);
        if (m - y > 0 && m - mu > 0) dev += 2 * (m - y) * std::log((m - y) / (m - mu));
        pr = r * r / (mu * (1.0 - mue));
        break;
      case kPoisson:
        // For y = 0 the log term disappears and the deviance is 2 * mu, as r is then -mu.
        dev = 2 * ((y > 0 ? y * std::log(y / mu) : 0.0) - r);
        pr = r * r / mu;
        break;
      case kGamma:
        dev = -2 * (std::log(y / mu) - r / mu);
        pr = r * r / (mu * mu);
        break;
      case kInvGauss:
        dev = r * r / (y * mu * mu);
        pr = r * r / (mu * mu * mu);
        break;
      default:
        // For the normal distribution both statistics are the weighted residual sum of squares.
        dev = pr = r * r;
        break;
    }
    st->dev += w * dev;
    st->pearson += w * pr;
  }
  // The normal case later divides by this sum.
  if (st->totw < mach_sqrteps) {
    msg_print("Error: sum of weights is almost zero.\n");
    return -1;
  }
  return 0;
}

// The nvar( description of the data file.
bool glm_desc(std::FILE* fp, int n, int intercept) {
  // Names are padded to the longest one, so the column definitions line up; the starting value
  // covers the fixed names.
  int L = 7;  // "WWeight"
  for (int k = 0; k < par.v_n; k++) L = imax(L, static_cast<int>(std::strlen(vt_name[par.v[k]])));
  const int w = par.fmtw, d = par.fmtp;
  int col = 1;
  bool ok = std::fprintf(fp, "# data written by glm command.\nnvar(\n  dfile = %s,\n  noc = %d,\n",
                         par.pres_name, n) >= 0;
  auto line = [&](const char* name, bool casecol) {
    ok = ok && std::fprintf(fp, "  %-*s", L, name) >= 0;
    if (casecol) ok = ok && std::fprintf(fp, "[6.0] = c%-2d,\n", col++) >= 0;
    else ok = ok && std::fprintf(fp, "[%d.%d] = c%-2d,\n", w, d, col++) >= 0;
  };
  // The calls follow the order in which glm_rows prints a case, since each takes the next column
  // number. The case number has its own fixed width of 6.
  line("Case", true);
  line(vt_name[par.v[0]], false);
  line("Mue", false);
  line("Eta", false);
  if (intercept) line("Int", false);
  for (int k = 1; k < par.v_n; k++) line(vt_name[par.v[k]], false);
  line("Weight", false);
  line("WWeight", false);
  ok = ok && std::fputs(");\n", fp) != EOF;
  return ok;
}

}  // namespace

// Runs the command in order: options, family and link, variables, work space, constraints,
// starting values, iterations, statistics and table. Returns 0 after a completed fit, -1 after an
// error, or the code of reg_begin when that stops the command.
int glm() {
  std::string plist;
  const int go = reg_begin("Generalized linear models.", 3, &plist);
  if (go <= 0) return go;
  const char* args = cmdbuf + 3;
  min_defaults();
  // Replace the general minimiser values: tolsp ends the iterations, tolf the bisection of a user
  // link.
  min_settings.tolsp = 1e-6;
  min_settings.tolf = 1e-12;
  bool stacks = false;
  // Captures stacks by reference, so it releases the derivative work space just when it has been
  // allocated by the time of the failure.
  auto fail = [&stacks] {
    if (stacks) dv_alloc(0, 0, 0, 0, 0);
    cmd_reset();
    return -1;
  };
  if (par_parse(args, RHS_FUNC, 0) != 0) return fail();
  if (par.nw != 1) {
    msg_print("Error: glm command requires cross-section data (nw=1).\n");
    return fail();
  }
  if (!par.fmtset) pf_default(10, 4);
  msg_print("\n");

  // Family and link.
  gm = GlmModel();
  int dist = 1;
  // A code that is no integer from 1 to 5 falls back to the normal distribution without a message.
  if (!trunc_i32(par.d, &dist) || dist < 1 || dist > 5) dist = kNormal;
  gm.dist = dist;
  gm.link = par.link_par >= 1 && par.link_par <= 8 ? par.link_par : kCanonical[dist];
  // A function given by the user wins over any numbered link. This must come after the choice
  // above, which would otherwise overwrite it.
  if (uf_defined) gm.link = 0;
  gm.tolf = min_settings.tolf;
  msg_print("Distribution: %s.\n", kDistName[gm.dist]);
  msg_print("Link function: %s.\n", kLinkName[gm.link]);
  if (gm.link == 0) {
    if (uf_nargs != 1) {
      msg_print("Error: link function must have exactly one argument.\n");
      return fail();
    }
    // The bisection evaluates the link at arbitrary means, outside any case, so it may depend on
    // nothing but its argument.
    if (uf_state != 0 || par.fn_type5 > 0) {
      msg_print("Error: link function must not refer to data matrix variables.\n");
      return fail();
    }
    if (par.ab_set) {
      gm.a = par.ab;
      gm.b = par.ab2;
    }
    if (!(gm.a < gm.b)) {
      msg_print("Error in definition of range for mue.\n");
      return fail();
    }
    msg_print("Domain of link function: (%lg,%lg)\n\n", gm.a, gm.b);
  }

  const int k = wave_check(0);
  if (k <= 0) {
    msg_print("Error: no variables.\n");
    return fail();
  }
  wave_table(0);
  const int intercept = par.ni == 1 ? 0 : 1;
  if (!intercept) msg_print("Model without intercept.\n");
  else if (k == 1) msg_print("Model without independent variables.\n");
  // k includes the response: three variables with an intercept give p = 3 coefficients and rows of
  // s = 4 elements, the last one for the right-hand side.
  const int p = k - 1 + intercept;
  if (p <= 0) {
    msg_print("Error: no model parameters.\n");
    return fail();
  }
  const int s = p + 1;
  int yw = -1;
  if (par.yw >= 0) {
    msg_print("Variable used to define proportions: %s", vt_name[par.yw]);
    if (gm.dist != kBinomial) msg_print(" (will be ignored)");
    else yw = par.yw;
    msg_print("\n\n");
  }
  if (gm.link == 0) {
    if (dv_alloc(1, 1, 1, uf_ninterm, 0) != 0) return fail();
    stacks = true;
  }

  const int n = dm_noc;
  const int ncon = par.lsecon_n;
  // Room for the case rows, or their triangle when there are many cases, plus the constraints.
  // With 1000 cases, s = 4 and two constraints, 6 rows are enough.
  const std::int64_t rows = imax((n > s ? s : n) + ncon, s);
  if (wk_d1_alloc(rows * s + 1) != 0 || wk_d2_alloc(s + 1) != 0 || wk_d3_alloc(s + 1) != 0 ||
      wk_d4_alloc(static_cast<std::int64_t>(ncon) * s + 1) != 0 || wk_d5_alloc(s + 1) != 0 ||
      wk_d6_alloc(static_cast<std::int64_t>(p) * p + 1) != 0) {
    err_report(ERR_NOMEM, 1);
    return fail();
  }
  // The work arrays are used from element 1. W and crow are shifted to count from 0, while b,
  // bprev and V keep the 1-based numbering.
  double* W = wk_d1.data() + 1;
  double* b = wk_d2.data();
  double* bprev = wk_d3.data();
  // lsei works in place on W, so the constraints are copied from here again before every solve.
  double* crow = wk_d4.data() + 1;  // the constraint rows, kept apart
  double* xrow = wk_d5.data();
  double* V = wk_d6.data();

  msg_print("Estimation with iteratively re-weighted least squares.\n");
  const int wvar = par_hooks.wgtvar();
  if (wvar >= 0) msg_print("Using weights defined by: %s\n", vt_name[wvar]);
  msg_print("Number of model parameters: %d\n", p);
  int me = 0, mg = 0;
  if (ncon > 0) {
    msg_print("\n");
    if (con_lsparse(plist.c_str(), intercept ? 0 : 1, k - 1, ncon, s, crow, &me, &mg) != 0) return fail();
    msg_print("Equality constraints: %d\n", me);
    msg_print("Inequality constraints: %d\n\n", mg);
  }
  if (n + me < p + 1) {
    msg_print("Error: need at least %d cases.\n", p + 1);
    return fail();
  }
  // A negative value means that no limit was set.
  const int mxit = min_settings.mxit >= 0 ? min_settings.mxit : 20;
  const double tolsp = min_settings.tolsp;
  msg_print("Maximum number of iterations: %d\n", mxit);
  msg_print("Tolerance for scaled parameter change: %lg\n", tolsp);

  GlmPass P;
  P.p = p;
  P.s = s;
  P.intercept = intercept;
  P.n = n;
  P.yw = yw;
  P.wvar = wvar;
  P.b = b;
  // W is stacked as equality rows, case rows, inequality rows. The case rows therefore start after
  // me rows.
  P.rows = W + static_cast<std::size_t>(me) * s;
  P.x = xrow;
  if (glm_checky(P) != 0) return fail();
  // Fills b with the starting values; ml_startgiven tells whether the user supplied them, in which
  // case the data are not used for the start.
  if (min_start(p, b, 0, nullptr, nullptr) != 0) return fail();
  const bool given = ml_startgiven != 0;
  P.from_data = !given && start_fits(P);
  if (given) msg_print("Starting values: given.\n");
  else if (P.from_data) msg_print("Starting values: from the data (eta = g(mu0) in the first pass).\n");
  else msg_print("Starting values: 0.\n");
  if (par.prot && par.prot_fp) {
    msg_print("Protocol will be written to: %s\n", par.prot_name);
    prot_printf("Generalized linear model.\n");
    prot_printf("Number of model parameters: %d\n", p);
    prot_printf("\nStarting values.\n");
    if (P.from_data) {
      prot_printf("First pass from the data: eta = g(mu0) for each case.");
    } else {
      for (int j = 1; j <= p; j++) prot_printf(par.pfmt_str.c_str(), b[j]);
    }
    prot_printf("\n\n");
  }
  msg_print("\n");

  // The iterations.
  const bool table = silent < 2;
  if (table) std::fprintf(stderr, "\n  Iter    Function Value\n");
  // 0 while iterating, 1 for a further pass that also asks for the covariance, 2 for a further
  // pass that merely writes the data file. The file waits for these passes because its fitted
  // values need the converged coefficients.
  int mode = 0;
  bool done = false, with_cov = false;
  double change = 0, rnorme = 0, rnorml = 0;
  int lsrank = 0, krank = 0, ma = n, iter = 0, conv = 0;
  // Runs passes 0 to mxit, so a limit of 20 allows 21 passes, the final ones included.
  for (iter = 0; iter <= mxit && !done; iter++) {
    for (int j = 1; j <= p; j++) bprev[j] = b[j];
    prot_printf("\nIteration %d\n", iter);
    if (me > 0) std::memcpy(W, crow, static_cast<std::size_t>(me) * s * sizeof(double));
    P.iter = iter;
    P.pres = mode != 0 && par.pres ? par.pres_fp : nullptr;
    if (glm_rows(P) != 0) return fail();
    // The data serve as start for one pass; from now on there are coefficients to compute eta
    // from.
    P.from_data = false;
    if (mode != 0 && par.pres && par.pres_fp) {
      if (nv_fileclose(&par.pres_fp, par.pres_name) != 0) return fail();
      msg_print("Data and estimated values written to: %s\n", par.pres_name);
      if (par.dnuq && par.dnuq_fp && reg_descclose(glm_desc(par.dnuq_fp, n, intercept)) != 0)
        return fail();
      msg_print("\n");
      // No solve is needed after a pass made for the file alone, so the coefficients, rank and
      // norms of the previous pass stay in force.
      if (mode == 2) {
        done = true;
        break;
      }
    }
    if (P.totw < mach_sqrteps) {
      msg_print("Error: sum of weights is almost zero.\n");
      return fail();
    }
    // The number of case rows the solver sees, which is s after the reduction to a triangle.
    ma = n > s ? s : n;
    // Inequalities are the last mg rows of crow and must follow the case rows directly, wherever
    // those end.
    if (mg > 0)
      std::memcpy(W + static_cast<std::size_t>(me + ma) * s, crow + static_cast<std::size_t>(ncon - mg) * s,
                  static_cast<std::size_t>(mg) * s * sizeof(double));
    const int cov = mode == 1 ? 1 : 0;
    const int rc = lsei(W, me, ma, mg, p, b + 1, cov, &rnorme, &rnorml, &lsrank, &krank);
    // Contradictory equalities still leave a usable least squares solution, so the iterations go
    // on; the other codes end the command.
    if (rc == -1) {
      msg_print("Equality constraints are contradictory.\n");
      msg_print("Calculated a least squares solution.\n");
    } else if (rc != 0) {
      msg_print("Error: cannot solve least squares problem (%d)\n", rc);
      if (rc == -2) msg_print("Inequality constraints are incompatible.\n");
      else if (rc == -3) msg_print("Equality and inequality constraints are contradictory.\n");
      else if (rc == -4) err_report(ERR_NOMEM, 1);
      return fail();
    }
    // Each independent equality removes one free coefficient. With p = 4 and krank = 1, the data
    // must have rank 3, or the coefficients are not determined.
    if (p - krank != lsrank) {
      msg_print("Error: rank of least squares data matrix: %d\n", lsrank);
      return fail();
    }
    change = 0;
    // Relative change for large coefficients, absolute for those below 1: from 100 to 100.001
    // counts as 1e-5, from 0.01 to 0.02 as 0.01. Small coefficients thus cannot hold up
    // convergence.
    for (int j = 1; j <= p; j++) change = dmax(change, std::fabs(b[j] - bprev[j]) / dmax(std::fabs(b[j]), 1.0));
    if (table) std::fprintf(stderr, "  %3d  %20.13e\n", iter, change);
    if (par.prot && par.prot_fp) {
      prot_printf("Rank of least squares data matrix: %d\n", lsrank);
      prot_printf("Norm of least squares residuals: %lg\n", rnorml);
      if (me > 0) {
        prot_printf("Rank of equality constraints: %d\n", krank);
        prot_printf("Norm of residuals of equality constraints: %lg\n", rnorme);
      }
      prot_vec("\nParameter vector", p, b);
      prot_scalar("Scaled parameter change", change);
    }
    if (change <= tolsp) {
      if (conv == 0) conv = iter + 1;
      // A covariance is computed only without inequality constraints, with more cases than the
      // rank and with residuals that are not practically zero. The first convergence then switches
      // to mode 1, and convergence in that mode ends the loop.
      if (mg == 0 && lsrank < n && rnorme + rnorml >= mach_sqrteps) {
        if (mode == 0) {
          mode = 1;
        } else {
          with_cov = rnorml >= mach_eps;
          done = true;
        }
      } else if (par.pres && mode == 0) {
        mode = 2;
      } else {
        done = true;
      }
    }
  }
  if (!done) {
    msg_print("Convergence not reached.\nExceeded maximum number of iterations.\n");
    return fail();
  }
  // The iterations up to the first whose change met the tolerance, counted
  // from 1; the final passes for the covariance and the data file are not
  // counted.
  msg_print("Convergence reached in %d iterations.\n", conv);
  msg_print("Final scaled parameter change: %lg\n", change);
  // The unscaled inverse (X'WX)^-1 from the covariance lsei left, whose
  // factor was the residual sum of squares over its rows less the rank.
  if (with_cov) {
    // ma, not the number of cases, is the row count lsei divided by: a triangle of 4 rows with
    // rank 3 has the divisor 1. Using n here would scale the standard errors wrongly.
    const double unscale = ma > lsrank ? (ma - lsrank) / (rnorml * rnorml) : 1.0;
    for (int i = 0; i < p; i++)
      for (int j = 0; j < p; j++)
        V[static_cast<std::size_t>(i) * p + j + 1] = W[static_cast<std::size_t>(i) * s + j] * unscale;
  }
  GlmStats st;
  if (glm_stats(P, &st) != 0) return fail();
  // Cases of weight 0 carry no information and are not counted: 50 cases, two of them with weight
  // 0, and rank 3 leave 45.
  int df = P.npos - lsrank;
  if (df < 0) df = 0;
  const char* tf = par.tfmt_str.c_str();
  msg_print("\nRank of data matrix: %d\n", lsrank);
  msg_print("Degrees of freedom: %d\n", df);
  prt_labval("Deviance", 31, tf, st.dev);
  prt_labval("Pearson statistic", 31, tf, st.pearson);
  double phi = 1.0;
  if (gm.dist == kNormal) {
    prt_labval("ML-based scaling factor", 31, tf, st.pearson / st.totw);
    if (df > 0) prt_labval("Deviance-based scaling factor", 31, tf, st.dev / df);
  } else if (gm.dist == kGamma || gm.dist == kInvGauss) {
    if (df > 0) prt_labval("Estimated scaling factor", 31, tf, st.pearson / df);
  } else {
    prt_labval("Fixed scaling factor", 31, tf, 1.0);
  }
  // The dispersion is estimated from the Pearson statistic for the families that have one;
  // binomial and Poisson keep 1. Without degrees of freedom it is 0, which withholds the
  // covariance below.
  if (gm.dist == kNormal || gm.dist == kGamma || gm.dist == kInvGauss) phi = df > 0 ? st.pearson / df : 0.0;
  if (with_cov && !(phi > 0)) with_cov = false;
  if (with_cov) {
    for (std::size_t q = 1; q <= static_cast<std::size_t>(p) * p; q++) V[q] *= phi;
  } else {
    // Without a covariance there are no standard errors, and the table is told so by zero degrees
    // of freedom and zero variances.
    df = 0;
  }
  // The previous coefficients are no longer needed once the iterations are over, so their array
  // takes the variances.
  double* var = bprev;
  // Diagonal elements of the 1-based p x p matrix: for p = 3 they are elements 1, 5 and 9.
  for (int j = 1; j <= p; j++) var[j] = with_cov ? V[static_cast<std::size_t>(j - 1) * p + j] : 0.0;
  if (par_table(p, b, var, par.ni, df, par.v.data(), 1) != 0) return fail();
  msg_print("\n");
  if (with_cov && reg_pcov(p, V, false) != 0) return fail();
  if (stacks) dv_alloc(0, 0, 0, 0, 0);
  cmd_reset();
  return 0;
}
