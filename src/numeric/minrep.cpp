// Reports and protocol file of the function-minimisation layer: the
// convergence and function-value reports, the protocol header and the
// protocol printers, and the progress-line printers the algorithms use.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/msg.h"
#include "core/params.h"
#include "ehist/episode.h"
#include "expr/integ.h"
#include "matrix/mpres.h"
#include "numeric/minimize.h"

// Turns the state a minimisation leaves in shared globals (status, counters, estimates, function
// values) into text for two readers: messages through msg_print, and a protocol file held in
// par.prot_fp. The prot_ printers return without writing when no protocol file is open, so solvers
// can call them without a test of their own. Real numbers in the protocol pass through one helper
// with a format chosen at run time. The convergence and function-value reports read final values,
// so they belong after the run has set its status and results.
int min_protlevel() { return par.prot_fp ? par.prot : 0; }
std::FILE* min_protfp() { return par.prot_fp; }

void prot_printf(const char* fmt, ...) {
  if (!par.prot_fp) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(par.prot_fp, fmt, ap);
  va_end(ap);
}

void min_errprintf(const char* fmt, ...) {
  // A silent level of 2 or more suppresses the progress lines; below that they go to stderr, apart
  // from both the messages and the protocol.
  if (silent >= 2) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}

namespace {
// Has no check of the file pointer, so a caller must have tested par.prot_fp first. The format
// must consume exactly one double and supply its own spacing, because callers print numbers back
// to back.
void pnum(double v) { std::fprintf(par.prot_fp, par.pfmt_str.c_str(), v); }
}  // namespace

void prot_vec(const char* title, int n, const double* v) {
  if (!par.prot_fp) return;
  std::fprintf(par.prot_fp, "%s\n", title);
  // Vectors of doubles are counted from 1, so v[0] is not read. With n = 0 the title is followed
  // by an empty line.
  for (int i = 1; i <= n; i++) pnum(v[i]);
  std::fprintf(par.prot_fp, "\n");
}

void prot_mat(const char* title, int rows, int cols, const double* a) {
  if (!par.prot_fp) return;
  std::fprintf(par.prot_fp, "%s\n", title);
  for (int i = 0; i < rows; i++) {
    // Rows are stored one after another and counted from 1: with cols = 3 the second row (i = 1)
    // starts at a[4]. The product is formed in 64 bits so that a large matrix does not overflow
    // int.
    for (int j = 1; j <= cols; j++) pnum(a[j + static_cast<std::int64_t>(cols) * i]);
    std::fprintf(par.prot_fp, "\n");
  }
}

void prot_hess(const char* title, int n) {
  if (!par.prot_fp) return;
  std::fprintf(par.prot_fp, "%s\n", title);
  for (int j = 1; j <= n; j++) {
    // The part below the diagonal is packed by rows and the diagonal is kept apart. Row j has j -
    // 1 packed elements after those of the earlier rows: for j = 4 the base is 2 * 3 / 2 = 3, so
    // the row uses elements 4 to 6. Row 1 has none.
    std::int64_t base = (static_cast<std::int64_t>(j) - 2) * (j - 1) / 2;
    for (int k = 1; k < j; k++) pnum(obj_hlow[base + k]);
    pnum(obj_hdiag[j]);
    std::fprintf(par.prot_fp, "\n");
  }
}

void prot_scalar(const char* title, double value) {
  if (!par.prot_fp) return;
  std::fprintf(par.prot_fp, "%s\n", title);
  pnum(value);
  std::fprintf(par.prot_fp, "\n");
}

// Integer lists are counted from 0, unlike the vectors of prot_vec, and stay on the line of their
// label. A caller with a list counted from 1 must pass a pointer to its element 1.
void prot_ivec(const char* label, int n, const std::int32_t* v) {
  if (!par.prot_fp) return;
  std::fprintf(par.prot_fp, "%s", label);
  for (int i = 0; i < n; i++) std::fprintf(par.prot_fp, " %2d", static_cast<int>(v[i]));
  std::fprintf(par.prot_fp, "\n");
}

void prot_svec(const char* label, int n, const std::int16_t* v) {
  if (!par.prot_fp) return;
  std::fprintf(par.prot_fp, "%s", label);
  for (int i = 0; i < n; i++) std::fprintf(par.prot_fp, " %2d", static_cast<int>(v[i]));
  std::fprintf(par.prot_fp, "\n");
}

void prot_cvec(const char* label, int n, const std::int8_t* v) {
  if (!par.prot_fp) return;
  std::fprintf(par.prot_fp, "%s", label);
  for (int i = 0; i < n; i++) std::fprintf(par.prot_fp, " %2d", static_cast<int>(v[i]));
  std::fprintf(par.prot_fp, "\n");
}

void prot_status() {
  const char* t = nullptr;
  switch (min_status) {
    // This case carries an argument and so prints directly; the others pick a fixed text that is
    // printed below. A status without a case writes nothing.
    case 0: prot_printf("\nConvergence reached with criterion %d.\n\n", min_settings.crit); return;
    case 1: t = "\nCannot increase log likelihood.\n\n"; break;
    case 2: t = "\nExceeded max number of iterations.\n\n"; break;
    case -1: t = "\nFinal hessian or outer product not positive definite.\n\n"; break;
    case -2: t = "\nStep size search failed.\n\n"; break;
    case -3: t = "\nCannot calculate eigenvalues and vectors of the hessian.\n\n"; break;
    case -4: t = "\nSearch vector not in descent direction.\n\n"; break;
    case -5: t = "\nExceeded max iterations in step size search.\n\n"; break;
    default: return;
  }
  prot_printf("%s", t);
}

namespace {
// The transition table and the parameter layout of a rate model: the
// first transition of every (spell, origin), the spell, origin and
// destination of every transition, and where each transition's
// parameters lie and what each parameter is.
void prot_trantab() {
  prot_printf("Number of transitions: %d\n", ep_ntrans);
  for (int s = 1; s <= ep_maxsn; s++) {
    prot_printf("TranPtr:  %2d  :", s);
    for (int o = 0; o <= ep_maxorg; o++) {
      // Each spell owns a row of ep_norg entries indexed by origin from 0. With ep_norg = 3, spell
      // 2 and origin 1 give position 3 + 1 = 4. A position past the end of the table prints as -1.
      const std::size_t pos = static_cast<std::size_t>(s - 1) * ep_norg + o;
      prot_printf(" %2d", pos < TranPtr.size() ? static_cast<int>(TranPtr[pos]) : -1);
    }
    prot_printf("\n");
  }
  // Lists shorter than their count (never for a built table) print what
  // they hold rather than read past their end.
  auto count = [](int n, std::size_t have) {
    // A negative count becomes 0 before the comparison, since converting it to an unsigned size
    // would make it huge. Thus count(-1, 5) is 0 and count(8, 5) is 5.
    return static_cast<int>(std::min<std::size_t>(n < 0 ? 0 : n, have));
  };
  const int nt = ep_ntrans;
  prot_ivec("SnTran1: ", count(nt, SnTran1.size()), SnTran1.data());
  prot_ivec("OrgTran1:", count(nt, OrgTran1.size()), OrgTran1.data());
  prot_ivec("DesTran1:", count(nt, DesTran1.size()), DesTran1.data());
  prot_svec("VTNum:   ", count(nt, VTNum.size()), VTNum.data());
  prot_svec("PIdxPtr: ", count(nt, PIdxPtr.size()), PIdxPtr.data());
  // The parameter codes count from element 1.
  const std::size_t np1 = PIdx.size() > 0 ? PIdx.size() - 1 : 0;
  const std::size_t nm1 = PIdxM.size() > 0 ? PIdxM.size() - 1 : 0;
  // The pointer moves past the unused element 0 only if there is something behind it; for an empty
  // list the count is 0 and the pointer stays where it is.
  prot_svec("PIdx:    ", count(min_npar, np1), PIdx.data() + (np1 > 0 ? 1 : 0));
  prot_cvec("PIdxM:   ", count(min_npar, nm1), PIdxM.data() + (nm1 > 0 ? 1 : 0));
  prot_printf("\n");
}
}  // namespace

void prot_header(int what, int model, int bounds) {
  // The test also protects pnum below, which writes to the file unchecked.
  if (!par.prot_fp) return;
  msg_print("Protocol will be written to: %s\n", par.prot_name);
  switch (what) {
    case 1: prot_printf("Transition rate model: %d\n\n", model); break;
    case 2: prot_printf("Quantal response model: %d\n\n", model); break;
    case 3: prot_printf("User-defined log-likelihood.\n\n"); break;
    case 4: prot_printf("General function minimization.\n\n"); break;
    case 5: prot_printf("Nonlinear regression.\n\n"); break;
    case 6: prot_printf("User-defined rate model.\n\n"); break;
    default: break;
  }
  prot_printf("Number of model parameters: %d\n", min_npar);
  prot_printf("Starting values%s.\n", bounds ? " and bounding box" : "");
  for (int i = 1; i <= min_npar; i++) {
    prot_printf("%3d  ", i);
    pnum(min_x[i]);
    // Both limits of a parameter are printed together, and neither array is read unless both
    // exist.
    if (bounds && ml_xlow && ml_xhigh) {
      pnum(ml_xlow[i]);
      pnum(ml_xhigh[i]);
    }
    prot_printf("\n");
  }
  prot_printf("\n");
  if (what == 1) prot_trantab();
}

// Kind 0 words the report for a maximised log likelihood, other kinds for a minimised function.
// The value itself is printed as stored, with no change of sign.
void min_convreport(int kind) {
  msg_print("\nConvergence %sreached in %d iterations.\n", min_status != 0 ? "not " : "", min_niter);
  msg_print("Number of function evaluations: %d (%d,%d)\n", min_nevals, min_ngrad, min_nhess);
  if (ni_used >= 1) ni_report();
  if (min_status != 0) {
    msg_print("\nProblem: ");
    switch (min_status) {
      case 1:
        msg_print("%s", kind == 0 ? "cannot increase log likelihood.\n" : "cannot decrease function.\n");
        break;
      case 2: msg_print("reached max number of iterations.\n"); break;
      case -1: msg_print("final hessian (or outer product) not positive definite.\n"); break;
      case -2: msg_print("step size search failed.\n"); break;
      case -3: msg_print("cannot calculate eigenvalues and vectors of the hessian.\n"); break;
      case -4: msg_print("search vector is no descent direction.\n"); break;
      case -5: msg_print("exceeded max iterations in step size search.\n"); break;
      // A status without a text of its own is still reported by its number.
      default: msg_print("LConv = %d\n", min_status); break;
    }
  }
  if (kind == 0)
    msg_print("\nMaximum of log likelihood: %lg", min_ffinal);
  else
    msg_print("\nMinimum of function: %lg", min_ffinal);
  const int mina = min_settings.mina;
  if (mina == 2) msg_print("\nVariance of final function values: %lg", min_fvar);
  // Negative statuses are failures for which the gradient norm and the last changes are left out;
  // statuses 1 and 2 still show them. Which measures of change appear depends on the algorithm
  // number in mina.
  if (min_status >= 0) {
    if (min_gnorm != 0) msg_print("\nNorm of final gradient vector: %lg", min_gnorm);
    if (mina == 5 || mina == 6) {
      msg_print("\nLast absolute change of function value: %lg", min_dfabs);
      msg_print("\nLast relative change in parameters: %lg", min_dprel);
    }
    if (mina == 7 || mina == 8) {
      msg_print("\nFinal scaled gradient: %lg", ces_sgrad);
      msg_print("\nFinal scaled parameter change: %lg", ces_sstep);
    }
  }
  msg_print("\n\n");
  numprob_report();
}

void min_fvalreport(int kind) {
  const char* what = kind == 0 ? "Log likelihood" : "Function";
  const char* f = par.tfmt_str.c_str();
  msg_print("%s (starting values): ", what);
  // The format is itself a run-time string and must take exactly one double; the label is printed
  // separately so that it needs no place in that format.
  msg_print(f, min_fstart);
  msg_print("\n%s (final estimates): ", what);
  msg_print(f, min_ffinal);
  msg_print("\n\n");
  bool any = false;
  // A file is named only when its writer has marked it done and the check of the stream returns 0,
  // so a failed write is not announced as a result.
  if (par.ppar_done && par_filecheck(par.ppar_fp) == 0) {
    msg_print("Parameter estimates written to: %s\n", par.ppar_name);
    any = true;
  }
  if (par.pcov_done && par_filecheck(par.pcov_fp) == 0) {
    msg_print("Covariance matrix written to: %s\n", par.pcov_name);
    any = true;
  }
  if (any) msg_print("\n");
  mp_report();
}
