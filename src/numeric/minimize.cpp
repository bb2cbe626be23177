// Objective interface, model function table, settings, starting values and
// the minimiser vectors of the function-minimisation layer.
#include "numeric/minimize.h"
#include "core/infile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "ehist/ratecox.h"
#include "stats/qreg.h"
#include "ehist/ratelik.h"
#include "expr/compile.h"
#include "expr/integ.h"
#include "expr/ufunc.h"
#include "matrix/mpres.h"
#include "matrix/mxtab.h"

// Prepares a minimiser run (settings, storage, starting point) and carries out single evaluations
// of its objective. min_eval publishes the point through obj_x and the requests through obj_grad
// and obj_sec, a function from the model table fills obj_value, obj_g, obj_hdiag and obj_hlow, and
// the results are then scaled and, under constraints, reduced to the free parameters. min_trial
// wraps this for search points and turns clamped values into failures. The exchange runs through
// globals, so evaluations cannot overlap. Settings must be final before min_setup, because the
// algorithm number decides which vectors exist, and min_setup must succeed before derivatives are
// requested.
int min_npar = 0, min_nfree = 0, min_ntri = 0, min_nftri = 0, min_nalloc = 0;
double* obj_x = nullptr;
int obj_func = 0, obj_grad = 0, obj_sec = 0, ml_opg = 0, obj_casegrad = 0, obj_case = 0;
double obj_value = 0;
double *obj_g = nullptr, *obj_hdiag = nullptr, *obj_hlow = nullptr;
std::int64_t min_hcap = 0;
double* ml_cgrad = nullptr;
int min_nevals = 0, min_ngrad = 0, min_nhess = 0, min_firstflag = 0;
double min_fstart = 0;
int min_konvge = 5;
int min_allocated = 0;
double *min_x = nullptr, *ml_xlow = nullptr, *ml_xhigh = nullptr, *min_wv1 = nullptr,
       *min_wv2 = nullptr, *min_wv3 = nullptr, *min_xw = nullptr, *min_dir = nullptr,
       *min_cesh = nullptr, *min_cesv = nullptr;
int ml_startgiven = 0;
int min_status = 0, min_niter = 0, min_kind = 0, min_fdhess = 0;
double min_fval = 0, min_ffinal = 0, min_fvar = 0, min_gnorm = 0, min_dfabs = 0, min_dprel = 0;

namespace {

// Storage of the minimiser vectors.
BookedVec<double> v_x, v_xlow, v_xhigh, v_wv1, v_wv2, v_wv3, v_xw, v_g, v_hdiag, v_hlow,
    v_cgrad, v_dir, v_cesh, v_cesv;
// Scratch of the constraint transformation (n x nfree plus n + 1).
BookedVec<double> v_contw;

// Model functions of later command families: the entries exist, their
// evaluation fails until the family is built.
int not_built(int) { return 1; }

// Model numbers have gaps, so entries are found by comparing numbers, not by index. Functions
// without an argument are wrapped in lambdas to fit the common signature. Models 20 and 21 share
// one function and have argument kind 2, so that it receives the number and can tell them apart.
// The table is not const because min_setmodelfn swaps functions in place.
MinModel model_table[] = {
    {1, [](int) { return rate_cox(); }, 0, 0},   {2, rate_exp, 1, 0},    {3, rate_pexp, 1, 0},
    {4, rate_poly1, 1, 0},   {5, rate_poly2, 1, 0},   {6, rate_gomp, 1, 0},
    {7, rate_weib, 1, 0},   {8, rate_sickle, 1, 0},   {9, rate_llog1, 1, 0},
    {10, rate_llog2, 1, 0},  {12, rate_lnorm, 1, 0},  {13, rate_ggam, 1, 0},
    {14, rate_igauss, 1, 0},  {16, rate_pexps, 1, 0},  {20, rate_disc, 2, 0},
    {21, rate_disc, 2, 0},
    {41, [](int) { return qreg_blogit(); }, 0, 0},   {42, [](int) { return qreg_ologit(); }, 0, 0},
    {43, [](int) { return qreg_mlogit(); }, 0, 0},   {44, [](int) { return qreg_clogit(); }, 0, 0},
    {51, [](int) { return qreg_bprobit(); }, 0, 0},  {52, [](int) { return qreg_oprobit(); }, 0, 0},
    {53, [](int) { return qreg_mvprobit(); }, 0, 1}, {54, [](int) { return qreg_sbprobit(); }, 0, 1},
    {111, not_built, 0, 1}, {999, [](int) { return min_userfn(); }, 0, 0},
};

// The link of the user-function layer to the mpgrad matrix.
double* links_mpgrad(int* rows, int* cols) {
  // Without an active matrix the outputs rows and cols stay unset, so a caller has to test the
  // pointer before reading them.
  if (par.mpgrad_set != 1 || mpgrad_slot < 0) return nullptr;
  *rows = mpgrad_rows;
  *cols = mpgrad_cols;
  // The address is looked up at each call instead of being kept, so it follows the slot's current
  // storage.
  return mx_data(mpgrad_slot);
}

// Hands over addresses, not values: the user-function layer then sees the case counter and the
// request flags as they stand during each evaluation, without another call here.
void links_install() {
  uf_links.obj_case = &obj_case;
  uf_links.ml_opg = &ml_opg;
  uf_links.obj_casegrad = &obj_casegrad;
  uf_links.mpgrad = links_mpgrad;
  uf_links.mp_putvar = mp_putvar;
}

// Computed in 64 bits because the product passes the int range long before n does: n = 50000 gives
// 1249975000 elements, but n * (n - 1) is already about 2.5e9.
inline std::int64_t tri(std::int64_t n) { return n * (n - 1) / 2; }

}  // namespace

// The result points into the live table, so a function replaced later through min_setmodelfn shows
// up through a pointer obtained earlier.
const MinModel* min_model(int model) {
  if (model < 1 || model > 999) return nullptr;
  for (const MinModel& m : model_table)
    if (m.model == model) return &m;
  return nullptr;
}

// Just the function pointer changes. The entry's argkind stays, so a replacement for model 20 is
// still passed 20, while one for model 2 is passed 0.
int (*min_setmodelfn(int model, int (*fn)(int)))(int) {
  for (MinModel& m : model_table)
    if (m.model == model) {
      int (*old)(int) = m.fn;
      m.fn = fn;
      return old;
    }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Objective.

int min_clamp() {
  int hit = 0;
  auto clamp = [&hit](double& v) {
    // The comparisons are negated so that NaN, for which every comparison is false, is caught too:
    // it becomes min_clamplo and then passes the upper test. A value exactly on a bound counts as
    // a hit as well.
    if (!(v > min_clamplo)) { v = min_clamplo; hit = 1; }
    if (!(v < min_clamphi)) { v = min_clamphi; hit = 1; }
  };
  const int n = min_npar;
  if (obj_func) clamp(obj_value);
  if (obj_grad)
    for (int i = 1; i <= n; i++) clamp(obj_g[i]);
  if (obj_sec) {
    for (int i = 1; i <= n; i++) clamp(obj_hdiag[i]);
    for (int i = 1; i <= min_ntri; i++) clamp(obj_hlow[i]);
  }
  // One call counts once, however many elements were clamped. min_trial reads this counter to
  // reject the point.
  if (hit) numprob[2]++;
  return hit;
}

// Evaluates at obj_x, which min_eval has set to the full model parameters, and returns 1 both for
// an evaluation error and for a clamped result. During a trial it fails silently, since a search
// may step into bad regions repeatedly; outside a trial it prints the reason, and for an error
// also the arguments.
int min_userfn() {
  obj_case = 0;
  // Second derivatives imply the gradient: the highest requested order is passed on.
  const int order = obj_sec ? 2 : obj_grad ? 1 : 0;
  // Without derivatives nothing but the value is touched.
  int rc = uf_eval(&obj_value, min_npar, obj_x + 1, order, order > 0 ? 2 : 0, obj_g, obj_hlow,
                   obj_hdiag);
  if (rc != 0) {
    if (min_intrial) return 1;
    msg_print("\nError in function evaluation.\n");
    ex_eerror(rc);
    msg_print("Current function arguments:");
    for (int i = 1; i <= min_npar; i++) msg_print(" %lg", obj_x[i]);
    msg_print("\n");
    return 1;
  }
  if (min_clamp()) {
    if (min_intrial) return 1;
    msg_print("\nError in function evaluation.\n");
    msg_print("Numerical overflow.\n");
    return 1;
  }
  return 0;
}

// Computes Z'g, where con_zel(i, j, nf) is the derivative of model parameter i with respect to
// free parameter j. With 3 parameters and 2 free ones, g[1] and g[2] hold the result afterwards
// and g[3] keeps its old, now meaningless, value.
void min_congrad(double* g) {
  const int n = min_npar, nf = min_nfree;
  double* w = v_contw.data();
  for (int j = 1; j <= nf; j++) {
    double s = 0;
    for (int i = 1; i <= n; i++) s += con_zel(i, j, nf) * g[i];
    // Sums go to scratch first, because every later column still reads the original g[1..n];
    // writing g[j] here would corrupt them.
    w[j] = s;
  }
  for (int j = 1; j <= nf; j++) g[j] = w[j];
}

// Forms Z'HZ in two passes. The first reads the packed H completely into W, so the second can
// overwrite obj_hlow with the smaller matrix. Like min_congrad it works in place and must run once
// per evaluation.
void min_conhess() {
  const int n = min_npar, nf = min_nfree;
  // W = H Z (n x nf, row k at (k-1)*nf), then H' = Z' W.
  double* w = v_contw.data() + n + 1;
  // Reads a symmetric element from packed storage, swapping the indices when it lies above the
  // diagonal. For example h(1, 3) becomes row 3, column 1, at (3 - 2) * (3 - 1) / 2 + 1 = 2, just
  // after element (2, 1) at 1.
  auto h = [](int k, int l) -> double {
    if (k == l) return obj_hdiag[k];
    if (k < l) std::swap(k, l);
    return obj_hlow[(static_cast<std::int64_t>(k) - 2) * (k - 1) / 2 + l];
  };
  for (int k = 1; k <= n; k++)
    for (int q = 1; q <= nf; q++) {
      double s = 0;
      for (int l = 1; l <= n; l++) {
        double z = con_zel(l, q, nf);
        if (z != 0) s += h(k, l) * z;
      }
      w[static_cast<std::int64_t>(k - 1) * nf + q] = s;
    }
  std::int64_t pos = 0;
  // Z'HZ is symmetric, so computing q up to p is enough.
  for (int p = 1; p <= nf; p++)
    for (int q = 1; q <= p; q++) {
      double s = 0;
      for (int k = 1; k <= n; k++) {
        double z = con_zel(k, p, nf);
        if (z != 0) s += z * w[static_cast<std::int64_t>(k - 1) * nf + q];
      }
      if (p == q)
        v_contw[p] = s;
      else
        obj_hlow[++pos] = s;  // rows p = 2 .. nf in packed order
    }
  for (int p = 1; p <= nf; p++) obj_hdiag[p] = v_contw[p];
}

// The order is fixed: build the full parameter vector, clear the results, call the model, scale,
// then reduce to the free parameters. The model function thus works in all n parameters, while the
// caller sees derivatives over the free ones. On failure it returns before scaling and reduction,
// so the result globals must not be used then.
int min_eval(const double* x, int model, int request, int scale, int* err) {
  *err = 0;
  obj_func = 1;
  obj_grad = obj_sec = 0;
  obj_case = 0;
  // Counters rise before the model runs, so failed evaluations are counted too.
  min_nevals++;
  if (request >= 1) {
    obj_grad = 1;
    min_ngrad++;
  }
  if (request >= 2) {
    obj_sec = 1;
    min_nhess++;
  }
  const int n = min_npar;
  if (con_nind > 0) {
    const int nf = min_nfree;
    double* xm = con_xmodel.data();
    for (int i = 1; i <= n; i++) {
      // The model point is con_x0 plus Z times the free parameters. With con_x0[i] = 1, one free
      // parameter x[1] = 3 and coefficient 2, parameter i becomes 1 + 2 * 3 = 7.
      double s = con_x0[i];
      for (int j = 1; j <= nf; j++) s += con_zel(i, j, nf) * x[j];
      xm[i] = s;
    }
    obj_x = xm;
  } else {
    // The cast only fits the type of obj_x. The global keeps pointing at the caller's vector after
    // the return, so it is valid no longer than that vector.
    obj_x = const_cast<double*>(x);
  }
  const int plev = min_protlevel();
  if (plev >= 3) {
    prot_printf("\nFunction evaluation %d (%d,%d). ", min_nevals, min_ngrad, min_nhess);
    prot_printf("Func %d Grad %d Sec %d\n", obj_func, obj_grad, obj_sec);
  }
  // Results are cleared here because model functions may add up contributions case by case;
  // leftovers of the previous evaluation would otherwise enter the sums.
  obj_value = 0;
  if (obj_grad)
    for (int i = 1; i <= n; i++) obj_g[i] = 0;
  if (obj_sec) {
    for (int i = 1; i <= n; i++) obj_hdiag[i] = 0;
    for (int i = 1; i <= min_ntri; i++) obj_hlow[i] = 0;
  }
  const MinModel* m = min_model(model);
  if (!m) {
    msg_print("Error: fn %d not available\n", model);
    *err = 1;
    return 1;
  }
  *err = m->fn(m->argkind == 2 ? model : 0);
  if (plev >= 3) {
    prot_scalar("Function", obj_value);
    prot_vec("Parameter", n, obj_x);
    if (obj_grad) prot_vec("Gradient", n, obj_g);
    if (obj_sec) prot_hess("Hessian", n);
  }
  if (*err != 0) return *err;
  // Taken before scaling. Since the flag is cleared only at the successful end, a failed first
  // evaluation leaves the recording to the next one.
  if (min_firstflag) min_fstart = obj_value;
  // A factor of -1, the default, turns maximising a log likelihood into minimising: -120 becomes
  // 120. The derivatives need the same factor to stay consistent with the value.
  if (scale == 1) {
    const double f = min_settings.dscal;
    obj_value *= f;
    if (obj_grad)
      for (int i = 1; i <= n; i++) obj_g[i] *= f;
    if (obj_sec) {
      for (int i = 1; i <= n; i++) obj_hdiag[i] *= f;
      for (int i = 1; i <= min_ntri; i++) obj_hlow[i] *= f;
    }
  }
  if (con_nind > 0) {
    if (obj_grad) min_congrad(obj_g);
    if (obj_sec) min_conhess();
  }
  min_firstflag = 0;
  return 0;
}

int min_intrial = 0;

// Treats a clamped result like a failure, because a value held at a bound says nothing about the
// true function there. The saved counts are merged back whatever the outcome.
int min_trial(const double* x, int model, int request) {
  // The flags that tell a clamped value: counted afresh during the trial,
  // then added to what earlier evaluations had raised.
  static constexpr int kClampFlags[] = {1, 2, 6};
  std::int16_t before[3];
  for (int k = 0; k < 3; k++) {
    before[k] = numprob[kClampFlags[k]];
    numprob[kClampFlags[k]] = 0;
  }
  int err = 0;
  min_intrial = 1;
  min_eval(x, model, request, 1, &err);
  min_intrial = 0;
  bool clamped = false;
  for (int k = 0; k < 3; k++) {
    const int f = kClampFlags[k];
    if (numprob[f] != 0) clamped = true;
    // A counter that ran past its range in this trial counts as full.
    const int got = numprob[f] >= 0 ? numprob[f] : INT16_MAX;
    // Added as int and capped, so the 16-bit counter cannot wrap: 32760 before and 10 in the trial
    // give 32767, not a negative number.
    const int sum = before[k] + got;
    numprob[f] = static_cast<std::int16_t>(sum < INT16_MAX ? sum : INT16_MAX);
  }
  return err != 0 || clamped ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Settings.

void min_defaults() {
  // The value -1 in mxit and mxitl means not chosen yet; min_adjust replaces it once the algorithm
  // is known.
  MinSettings& s = min_settings;
  s.mina = 5;
  s.mxit = -1;
  s.mxit_set = 0;
  s.mxitl = -1;
  s.crit = 1;
  s.crit_set = 0;
  s.ccov = 2;
  s.tolg = 1e-6;
  s.tolf = 1e-12;
  s.tolp = 1e-4;
  s.tolv = 1e-10;
  s.tols = 1e-4;
  s.tolsg = 1e-5;
  s.tolsp = 1e-8;
  s.sst = 0;
  s.amue = 0.2;
  s.smin = 1e-10;
  s.slen = 1.0;
  s.sred = 0.5;
  s.dscal = -1.0;
  s.dscal_set = 0;
  min_konvge = 5;
}

// Fills in what depends on the algorithm and must run before min_setup. Algorithms 1 to 4, 7 and 8
// have their convergence criterion forced, overriding a chosen one; 5 and 6 keep it. An iteration
// limit of 0 or more is left as it is.
void min_adjust() {
  MinSettings& s = min_settings;
  if (s.mina == 7 || s.mina == 8) {
    if (par.dopt < 0 || par.dopt > 2) par.dopt = 2;
    ces_dopt = par.dopt;
    // This comes before the general default below, which would otherwise give 20 for every dopt
    // instead of 200, 100 or 20.
    if (s.mxit < 0) s.mxit = par.dopt == 0 ? 200 : par.dopt == 1 ? 100 : 20;
    s.crit = 6;
  }
  if (s.mina == 1) s.crit = 5;
  if (s.mina == 2) s.crit = 4;
  if (s.mina == 3 || s.mina == 4) s.crit = 1;
  if (s.mxit < 0) s.mxit = s.mina <= 4 ? 100 : 20;
  if (s.mxitl < 0) s.mxitl = 50;
}

// ---------------------------------------------------------------------------
// Set-up of the vectors and the settings report.

namespace {

// The global pointers are aliases into these vectors, so they are reset together with the storage;
// a null pointer then also tells that an optional vector is absent.
void free_vectors() {
  for (BookedVec<double>* v : {&v_x, &v_xlow, &v_xhigh, &v_wv1, &v_wv2, &v_wv3, &v_xw, &v_g,
                               &v_hdiag, &v_hlow, &v_cgrad, &v_dir, &v_cesh, &v_cesv, &v_contw})
    v->release();
  min_x = ml_xlow = ml_xhigh = min_wv1 = min_wv2 = min_wv3 = min_xw = nullptr;
  obj_g = obj_hdiag = obj_hlow = ml_cgrad = min_dir = min_cesh = min_cesv = nullptr;
  min_hcap = 0;
  min_allocated = 0;
}

// Resizes v to n elements (n checked against the addressable limit).
bool grab(BookedVec<double>& v, std::int64_t n, double*& p) {
  // Sizes below 1 are refused. Callers add the unused element 0, so even an empty triangle (n = 1)
  // asks for one element. On failure p is left untouched.
  if (n < 1 || n > (static_cast<std::int64_t>(1) << 40)) return false;
  if (!v.resize(static_cast<std::size_t>(n))) return false;
  p = v.data();
  return true;
}

int alloc_vectors(int bounds) {
  const std::int64_t n = min_npar;
  const int mina = min_settings.mina;
  // Algorithms 3 and 4 need obj_hlow larger than the triangle. For algorithm 3 the 5n + 2 minimum
  // matters up to n = 11 (57 against 55); from n = 12 the triangle is larger (66 against 62). For
  // algorithm 4 its own size is the larger one for any n above 0.
  std::int64_t hcap = tri(n);
  if (mina == 3 && hcap < 5 * n + 2) hcap = 5 * n + 2;
  if (mina == 4 && hcap < n * (n + 7) / 2) hcap = n * (n + 7) / 2;
  bool ok = grab(v_x, n + 1, min_x) && grab(v_wv2, n + 1, min_wv2) &&
            grab(v_wv3, n + 1, min_wv3) && grab(v_xw, n + 1, min_xw) &&
            grab(v_wv1, tri(n) + 1, min_wv1) && grab(v_g, n + 1, obj_g) &&
            grab(v_hdiag, n + 1, obj_hdiag) && grab(v_hlow, hcap + 1, obj_hlow);
  if (ok && bounds) ok = grab(v_xlow, n + 1, ml_xlow) && grab(v_xhigh, n + 1, ml_xhigh);
  // Case gradients get scratch when the covariance type is not 2 or the algorithm is 7 or 8;
  // otherwise ml_cgrad stays null.
  if (ok && (min_settings.ccov != 2 || mina == 7 || mina == 8)) ok = grab(v_cgrad, n + 1, ml_cgrad);
  if (ok && mina >= 5) ok = grab(v_dir, n + 1, min_dir);
  if (ok && (mina == 7 || mina == 8))
    ok = grab(v_cesh, n * n + 1, min_cesh) && grab(v_cesv, n + 1, min_cesv);
  // Scratch of the constraint transformation: n + 1 plus n x n.
  double* tw = nullptr;
  if (ok) ok = grab(v_contw, n * n + n + 2, tw);
  // A partial allocation is undone completely, so after -1 no vector pointer is left set.
  if (!ok) {
    free_vectors();
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  min_hcap = hcap;
  min_allocated = 1;
  return 0;
}

}  // namespace

// Both modes first reset the problem counters and ml_startgiven, so min_start belongs after this
// call. With flag 1 it can be called repeatedly: old vectors are released before new ones are
// sized from the current min_npar.
int min_setup(int flag, int kind, int bounds) {
  ml_startgiven = 0;
  numprob_clear();
  ni_used = -1;
  if (flag == 0) {
    if (min_allocated || v_contw.size() > 0) free_vectors();
    return 0;
  }
  MinSettings& s = min_settings;
  min_kind = kind;
  msg_print("%s", kind == 0   ? "Maximum likelihood estimation."
                  : kind == 1 ? "Function minimization."
                              : "Nonlinear regression.");
  msg_print("\nAlgorithm %d: ", s.mina);
  switch (s.mina) {
    case 1: msg_print("Direct Search\n\n"); break;
    case 2: msg_print("Simplex\n\n"); break;
    case 3: msg_print("conjugate gradients\n\n"); break;
    case 4: msg_print("BFGS\n\n"); break;
    case 6: msg_print("Newton (II)\n\n"); break;
    case 7: msg_print("CES (quadratic model [%d])\n\n", ces_dopt); break;
    case 8: msg_print("CES (tensor model [%d])\n\n", ces_dopt); break;
    default: msg_print("Newton (I)\n\n"); break;
  }
  msg_print("Number of model parameters: %d\n", min_npar);
  if (s.ccov != 0) msg_print("Type of covariance matrix: %d\n", s.ccov);
  msg_print("Maximum number of iterations: %d\n", s.mxit);
  if (s.mina == 1 || s.mina == 2) msg_print("Starting value of step length: %lg\n", s.slen);
  if (s.mina == 1) msg_print("Step length reduction factor: %lg\n", s.sred);
  msg_print("Convergence criterion: %d\n", s.crit);
  switch (s.crit) {
    case 1: msg_print("Tolerance for norm of final gradient: %lg\n", s.tolg); break;
    case 2: msg_print("Tolerance for change in function value: %lg\n", s.tolf); break;
    case 3: msg_print("Tolerance for change in parameters: %lg\n", s.tolp); break;
    case 4: msg_print("Tolerance for variance of function values: %lg\n", s.tolv); break;
    case 5: msg_print("Minimum value of step length: %lg\n", s.tols); break;
    case 6:
      msg_print("Tolerance for scaled gradient: %lg\n", s.tolsg);
      msg_print("Tolerance for scaled parameter change: %lg\n", s.tolsp);
      break;
    default: break;
  }
  if (s.mina == 5 || s.mina == 6) msg_print("Mue of Armijo condition: %lg\n", s.amue);
  if (s.mina >= 3 && s.mina <= 6) msg_print("Minimum of step size value: %lg\n", s.smin);
  // Minimisation and regression must not flip the sign, so the default -1, like any factor that is
  // not positive, becomes 1. Maximum likelihood keeps its factor.
  if ((kind == 1 || kind == 2) && !(s.dscal > 0)) s.dscal = 1.0;
  msg_print("Scaling factor: %lg\n\n", s.dscal);
  min_nevals = min_ngrad = min_nhess = 0;
  if (min_allocated) free_vectors();
  min_nalloc = min_npar;
  // All parameters start out free; constraints reduce this number later.
  min_nfree = min_npar;
  min_ntri = min_nftri = static_cast<int>(tri(min_npar));
  // The triangle count is kept in an int, so it is limited below the int range. 63246 parameters
  // give 1999996635 elements and pass; 63247 give 2000059881 and are refused.
  if (tri(min_npar) > 2000000000) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  if (alloc_vectors(bounds) != 0) return -1;
  links_install();
  return 0;
}

// ---------------------------------------------------------------------------
// Starting values.

int min_start(int n, double* x, int bounds, double* low, double* high) {
  ml_startgiven = 0;
  int got = 0;
  std::FILE* fp = nullptr;
  if (par.xp > 0) {
    got = par.xp < n ? par.xp : n;
    for (int i = 1; i <= got; i++) {
      // The parameter arrays count from 0, the minimiser vectors from 1.
      x[i] = par.xp_val[i - 1];
      if (bounds) {
        low[i] = par.xp_lo[i - 1];
        high[i] = par.xp_hi[i - 1];
      }
    }
    msg_print("Got %d starting value(s) from xp parameter.\n", got);
    ml_startgiven = 1;
  } else if (par.dsv_set) {
    msg_print("Reading starting values from: %s\n", par.dsv);
    fp = file_openin(par.dsv, "r");
    if (!fp) {
      msg_print("Error: can't open %s\n", par.dsv);
      return -1;
    }
    char line[256];
    int lineno = 0;
    // A line gives one parameter: value, then optionally lower and upper bound. Reading stops at n
    // values, so later lines are not checked.
    while (got < n && std::fgets(line, sizeof line, fp)) {
      lineno++;
      // Overlong lines: the rest belongs to the same line (a line without
      // end, as of /dev/zero, ends the reading).
      if (!std::strchr(line, '\n') && !std::feof(fp)) {
        int ch;
        // fgets has already taken 255 characters, so counting starts there. The rest of the line
        // is discarded, and just the first 255 characters are parsed.
        std::int64_t len = static_cast<std::int64_t>(sizeof line) - 1;
        while ((ch = std::fgetc(fp)) != EOF && ch != '\n')
          if (++len > FILE_MAXLINE) {
            std::fclose(fp);
            file_toolong(lineno, par.dsv);
            return -1;
          }
      }
      const char* p = line;
      while (*p == ' ' || *p == '\t') p++;
      // Blank and comment lines supply no value but were counted in lineno, so an error message
      // names the real line of the file.
      if (*p == '\0' || *p == '\n' || *p == '\r' || *p == '#') continue;
      char* e = nullptr;
      double v = std::strtod(p, &e);
      if (e == p) {
        std::fclose(fp);
        msg_print("Error: can't read starting values from: %s, line %d.\n", par.dsv, lineno);
        return -1;
      }
      // Missing bounds default to one unit around the value: "2.5" gives 1.5 and 3.5, "2.5 0"
      // gives 0 and 3.5, and "2.5 0 10" gives 0 and 10. Text that is not a number ends the parsing
      // and leaves the remaining defaults.
      double lo = v - 1, hi = v + 1;
      char* e2 = nullptr;
      double t = std::strtod(e, &e2);
      if (e2 != e) {
        lo = t;
        char* e3 = nullptr;
        t = std::strtod(e2, &e3);
        if (e3 != e2) hi = t;
      }
      got++;
      x[got] = v;
      if (bounds) {
        low[got] = lo;
        high[got] = hi;
      }
    }
    // A file without any values counts as no starting values: no warning follows, and all
    // parameters start at 0.
    if (got > 0) ml_startgiven = 1;
  }
  if (ml_startgiven && got < n) msg_print("Warning: found %d, would need %d starting values.\n", got, n);
  if (ml_startgiven) msg_print("\n");
  for (int i = got + 1; i <= n; i++) {
    x[i] = 0;
    if (bounds) {
      low[i] = -1;
      high[i] = 1;
    }
  }
  if (fp) std::fclose(fp);
  return 0;
}
