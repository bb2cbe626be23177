// The minimisation driver: hands the objective to the chosen algorithm,
// then computes the covariance matrix of the estimates, maps estimates and
// covariance back to the model parameters under constraints, and writes
// the parameter and covariance files and the result matrices.
#include <cmath>
#include <cstdio>

#include "core/mach.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/params.h"
#include "data/datamatrix.h"
#include "expr/integ.h"
#include "matrix/mpres.h"
#include "matrix/mxtab.h"
#include "numeric/minimize.h"

namespace {

// The strict lower triangle is stored row by row from position 1: (2,1) is 1, (3,1) is 2 and (3,2)
// is 3. The cast comes before the product so that large i does not overflow int.
inline std::int64_t pk(int i, int j) {  // packed position of (i, j), i > j
  return (static_cast<std::int64_t>(i) - 2) * (i - 1) / 2 + j;
}

// Element (i, j) of a packed symmetric matrix.
inline double sym(const double* d, const double* t, int i, int j) {
  // The diagonal lives in its own array; for the rest, either order of i and j finds the one
  // stored element.
  if (i == j) return d[i];
  return i > j ? t[pk(i, j)] : t[pk(j, i)];
}

// Back-transformation of the free parameters in min_x to the model
// parameters.
void params_back() {
  // Computes b = x0 + Z f. Call it once per run: afterwards min_x holds model parameters, and a
  // second call would take them for free ones.
  const int n = min_npar, nf = min_nfree;
  double* f = min_wv2;
  // f needs its own copy because the loop below overwrites min_x while f is still in use.
  for (int j = 1; j <= nf; j++) f[j] = min_x[j];
  for (int i = 1; i <= n; i++) {
    double s = con_x0[i];
    for (int j = 1; j <= nf; j++) s += con_zel(i, j, nf) * f[j];
    min_x[i] = s;
  }
}

// The algorithms share one return convention: negative for memory, positive for an evaluation
// error, 0 when min_status tells the outcome. Numbers not listed go to min_newton.
int run_alg(int model) {
  switch (min_settings.mina) {
    case 1: return min_direct(model);
    case 2: return min_simplex(model);
    case 3:
    case 4: return min_cg(model);
    case 7:
    case 8: return min_ces(model);
    default: return min_newton(model);
  }
}

void err_memory() { msg_print("\nError: insufficient memory for function minimization.\n"); }

// Allocation failures and memory messages when the run began: an objective
// that failed because memory ran out is reported as that.
std::int64_t run_nfail = 0;
long run_nnomem = 0;

// Compares the counters with those saved by min_run. If an allocation failed since then, the
// memory message is printed unless one has already been issued during the run; otherwise the
// evaluation error is reported.
void err_eval() {
  if (mem_nfail != run_nfail) {
    if (err_nnomem == run_nnomem) {
      msg_print("\n");
      err_report(ERR_NOMEM, 1);
    }
    return;
  }
  msg_print("\nError in function evaluation.\nCannot continue.\n");
  numprob_report();
}

}  // namespace

// Inverts a symmetric matrix in place by sweeping one pivot after another; d is the diagonal and t
// the packed lower part. For diagonal 4, 3 and off-diagonal 2, the first sweep gives 0.25, 2 and
// -0.5, the second 0.375, 0.5 and -0.25, which is the inverse. Returns the number of pivots
// accepted, or -1 without memory.
int min_sweep(int n, double* d, double* t) {
  BookedVec<double> d0v;
  if (n < 1) return 0;
  if (!d0v.resize(static_cast<std::size_t>(n) + 1)) return -1;
  double* d0 = d0v.data();
  // The original diagonal is the scale for both singularity tests, since d changes with each
  // sweep.
  for (int k = 1; k <= n; k++) d0[k] = d[k];
  const double se = mach_sqrteps;
  int rank = n;
  for (int k = 1; k <= n; k++) {
    // The pivot has lost nearly all of its original size, so the row depends on those already
    // swept. Zero and negative pivots fail this test too.
    bool singular = se * d0[k] >= d[k];
    for (int j = 1; j < k && !singular; j++) {
      if (d[j] == 0) continue;
      double tk = t[pk(k, j)];
      // The right side is the reciprocal of what d[j] would become after this sweep. If it is tiny
      // against the original diagonal, accepting k would ruin the earlier pivot j.
      if (se * d0[j] > 1.0 / (tk * tk / d[k] + d[j])) singular = true;
    }
    if (singular) {
      // A rejected row and column are cleared, so the result is the inverse over the accepted
      // pivots with zeros elsewhere.
      for (int j = 1; j < k; j++) t[pk(k, j)] = 0;
      for (int j = k + 1; j <= n; j++) t[pk(j, k)] = 0;
      d[k] = 0;
      rank--;
      continue;
    }
    const double p = d[k];
    // Swept block.
    for (int j = 1; j < k; j++) {
      const double tkj = t[pk(k, j)];
      d[j] += tkj * tkj / p;
      for (int l = 1; l < j; l++) t[pk(j, l)] += tkj * t[pk(k, l)] / p;
    }
    // Unswept block and the cross terms.
    for (int j = k + 1; j <= n; j++) {
      const double tjk = t[pk(j, k)];
      d[j] -= tjk * tjk / p;
      for (int l = k + 1; l < j; l++) t[pk(j, l)] -= tjk * t[pk(l, k)] / p;
      for (int l = 1; l < k; l++) t[pk(j, l)] -= t[pk(k, l)] * tjk / p;
    }
    // Row and column k are scaled last because the updates above still need their old values.
    for (int j = 1; j < k; j++) t[pk(k, j)] /= p;
    for (int j = k + 1; j <= n; j++) t[pk(j, k)] = -t[pk(j, k)] / p;
    d[k] = 1.0 / p;
  }
  return rank;
}

// Turns the covariance C of the free parameters into Z C Z' for the model parameters. With
// b1+b2=1, Z is (-1,1), and a free variance of 4 gives variances 4 and 4 with covariance -4. The
// result has n rows in place of nf, so obj_hdiag and obj_hlow must be large enough for the
// unconstrained counts.
void min_conback() {
  const int n = min_npar, nf = min_nfree;
  BookedVec<double> wv;
  if (!wv.resize(static_cast<std::size_t>(nf) * n + 1)) return;
  double* w = wv.data();  // W = C Z', nf x n, (l, j) at (l-1)*n + j
  // W is completed before the second loop starts, because that loop overwrites the arrays holding
  // C.
  for (int l = 1; l <= nf; l++)
    for (int j = 1; j <= n; j++) {
      double s = 0;
      for (int k = 1; k <= nf; k++) {
        double z = con_zel(j, k, nf);
        if (z != 0) s += sym(obj_hdiag, obj_hlow, l, k) * z;
      }
      w[static_cast<std::int64_t>(l - 1) * n + j] = s;
    }
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= i; j++) {
      double s = 0;
      for (int l = 1; l <= nf; l++) {
        double z = con_zel(i, l, nf);
        if (z != 0) s += z * w[static_cast<std::int64_t>(l - 1) * n + j];
      }
      if (i == j)
        obj_hdiag[i] = s;
      else
        obj_hlow[pk(i, j)] = s;
    }
}

// Runs one minimisation from the point in min_x, then the covariance pass and the output.
// Constraints must already be installed, since min_nfree is read here. A return of 0 means that
// the run was carried through, not that it converged; that is told by min_status.
int min_run(int model, int kind) {
  MinSettings& s = min_settings;
  // Saved before any work so that err_eval can tell failures of this run from earlier ones.
  run_nfail = mem_nfail;
  run_nnomem = err_nnomem;
  min_nevals = min_ngrad = min_nhess = 0;
  ml_opg = obj_casegrad = 0;
  min_status = 0;
  min_niter = 0;
  ni_used = -1;
  numprob_clear();
  min_fstart = min_ffinal = min_fval = min_gnorm = min_dfabs = min_dprel = min_fvar = 0;
  ces_sgrad = ces_sstep = 0;
  min_fdhess = 0;
  min_kind = kind;
  const MinModel* mm = min_model(model);
  if (!mm) {
    msg_print("Error: fn %d not available\n", model);
    min_status = -7;
    return 1;
  }
  const int nf = min_nfree;
  int err = 0;
  BookedVec<double> bd, bt;  // outer product kept for ccov 3
  BookedVec<double> fd;      // finite-difference Hessian of CES
  bool with_cov = false;

  std::fflush(stdout);
  min_firstflag = 1;
  // The value is still evaluated over the free parameters, so they are mapped back before the
  // parameter vector is stored. No covariance is computed on this path.
  if (s.mxit < 1) {
    // No iterations: the value at the starting point.
    min_eval(min_x, model, 0, 1, &err);
    if (err != 0) {
      min_status = -7;
      err_eval();
      return err;
    }
    min_fval = obj_value;
    min_status = 2;
    min_ffinal = min_fval / s.dscal;
    mp_putlog(min_ffinal);
    if (con_nind > 0) params_back();
    mp_putpar(min_npar, min_x);
    return 0;
  }
  if (min_protlevel() > 0) {
    prot_printf("Function minimization with algorithm %d", s.mina);
    if (s.mina == 7 || s.mina == 8) prot_printf(" [dopt=%d]", ces_dopt);
    prot_printf(".\n");
  }
  int rc = run_alg(model);
  // Memory failures are told apart from evaluation errors by the sign of rc, so this test comes
  // first.
  if (rc < 0) {
    min_status = -6;
    err_memory();
    return -1;
  }
  if (rc > 0 || (min_status < 0 && mem_nfail != run_nfail)) {
    // A trial point whose evaluation ran out of memory is rejected like any
    // other; a run that then fails reports the memory failure it was.
    min_status = -7;
    err_eval();
    return rc > 0 ? rc : 1;
  }
  if (silent < 2) {
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  if (min_status >= -5 && min_status <= 2) prot_status();
  // The algorithms work on the value times dscal; dividing restores the model's own scale.
  min_ffinal = min_fval / s.dscal;
  mp_putlog(min_ffinal);
  // The matrix of case gradients is filled during the covariance pass, so without that pass or
  // without cases the request is marked as failed.
  if (par.mpgrad_set == 1) {
    if (s.ccov != 0 && obj_case >= 1) {
      if (mp_create(4, obj_case, min_npar + par.mpgrad_vn) != 0) par.mpgrad_set = -1;
    } else {
      par.mpgrad_set = -1;
    }
  }

  // Covariance pass.
  if (min_status >= 0 && s.ccov > 0) {
    if (min_protlevel() > 0) prot_printf("Covariance matrix calculation with ccov=%d\n\n", s.ccov);
    // A model that delivers values only has no second derivatives of its
    // own: after CES with finite differences its Hessian is the one CES
    // left behind.
    const bool use_fd = mm->value_only && (s.mina == 7 || s.mina == 8) && ces_dopt == 0;
    const std::int64_t ntf = static_cast<std::int64_t>(nf) * (nf - 1) / 2;
    if (use_fd) {
      if (!fd.resize(static_cast<std::size_t>(nf + ntf) + 2)) {
        min_status = -6;
        err_memory();
        return -1;
      }
      // Saved now because later evaluations write to the same two arrays. The diagonal takes
      // elements 1 to nf and the packed part follows.
      for (int i = 1; i <= nf; i++) fd[i] = obj_hdiag[i];
      for (std::int64_t i = 1; i <= ntf; i++) fd[nf + i] = obj_hlow[i];
    }
    auto eval = [&](int request) {
      min_eval(min_x, model, request, 0, &err);
      return err;
    };
    if (par.mpgrad_set == 1 && mpgrad_slot >= 0) {
      // An extra gradient evaluation with the flag on. The flag is cleared before the error test
      // so that it cannot leak into later evaluations.
      obj_casegrad = 1;
      eval(1);
      obj_casegrad = 0;
      if (err) {
        min_status = -7;
        err_eval();
        return err;
      }
    }
    if (s.ccov == 1 || s.ccov == 3) {
      // With ml_opg set, the evaluation delivers the outer product of gradients in place of the
      // Hessian. ccov 1 inverts it directly, while ccov 3 keeps it as the middle factor.
      ml_opg = 1;
      eval(2);
      ml_opg = 0;
      if (err) {
        min_status = -7;
        err_eval();
        return err;
      }
      if (s.ccov == 1) {
        int r = min_sweep(nf, obj_hdiag, obj_hlow);
        if (r < 0) {
          min_status = -6;
          err_memory();
          return -1;
        }
        // A rank below nf means that some pivot was rejected; the negative status then suppresses
        // the covariance output.
        if (r < nf) min_status = -1;
      } else {
        if (!bd.resize(static_cast<std::size_t>(nf) + 1) ||
            !bt.resize(static_cast<std::size_t>(ntf) + 1)) {
          min_status = -6;
          err_memory();
          return -1;
        }
        // The Hessian evaluation that follows reuses obj_hdiag and obj_hlow, so the outer product
        // has to be copied first.
        for (int i = 1; i <= nf; i++) bd[i] = obj_hdiag[i];
        for (std::int64_t i = 1; i <= ntf; i++) bt[i] = obj_hlow[i];
      }
    }
    if (s.ccov == 2 || s.ccov == 3) {
      if (use_fd) {
        for (int i = 1; i <= nf; i++) obj_hdiag[i] = fd[i];
        for (std::int64_t i = 1; i <= ntf; i++) obj_hlow[i] = fd[nf + i];
      } else if (eval(2) != 0) {
        min_status = -7;
        err_eval();
        return err;
      }
      // min_sweep accepts positive pivots only, so for kind 0 the second derivatives change sign
      // before the inversion.
      if (kind == 0) {
        for (int i = 1; i <= nf; i++) obj_hdiag[i] = -obj_hdiag[i];
        for (std::int64_t i = 1; i <= ntf; i++) obj_hlow[i] = -obj_hlow[i];
      }
      int r = min_sweep(nf, obj_hdiag, obj_hlow);
      if (r < 0) {
        min_status = -6;
        err_memory();
        return -1;
      }
      if (r < nf) min_status = -1;
    }
    if (s.ccov == 3 && min_status >= 0) {
      // C = A B A with A the inverse just computed and B the outer product.
      BookedVec<double> full;
      const std::size_t m = static_cast<std::size_t>(nf) + 1;
      // Holds two square blocks whose row 0 and column 0 stay unused, which keeps the indices
      // 1-based.
      if (!full.resize(2 * m * m)) {
        min_status = -6;
        err_memory();
        return -1;
      }
      double* ba = full.data();          // B A, row k at k*m
      double* c = full.data() + m * m;   // the result
      // B A is not symmetric in general, so all its elements are computed; the final product is
      // symmetric and needs only the lower triangle.
      for (int k = 1; k <= nf; k++)
        for (int j = 1; j <= nf; j++) {
          double acc = 0;
          for (int l = 1; l <= nf; l++)
            acc += sym(bd.data(), bt.data(), k, l) * sym(obj_hdiag, obj_hlow, l, j);
          ba[k * m + j] = acc;
        }
      for (int i = 1; i <= nf; i++)
        for (int j = 1; j <= i; j++) {
          double acc = 0;
          for (int k = 1; k <= nf; k++) acc += sym(obj_hdiag, obj_hlow, i, k) * ba[k * m + j];
          // The sums go to c because A is still read from obj_hdiag and obj_hlow until the last
          // element is done.
          c[i * m + j] = acc;
        }
      for (int i = 1; i <= nf; i++)
        for (int j = 1; j <= i; j++) {
          if (i == j)
            obj_hdiag[i] = c[i * m + j];
          else
            obj_hlow[pk(i, j)] = c[i * m + j];
        }
    }
    double g2 = 0;
    for (int i = 1; i <= nf; i++) g2 += obj_g[i] * obj_g[i];
    min_gnorm = std::sqrt(g2);
    with_cov = min_status >= 0;
  }

  // Back to the model parameters.
  if (con_nind > 0) {
    params_back();
    if (with_cov) min_conback();
  }
  mp_putpar(min_npar, min_x);
  const int n = min_npar;
  if (min_protlevel() > 0) {
    prot_vec("Parameter vector", n, min_x);
    if (with_cov) prot_hess("Covariance matrix", n);
    prot_printf("\nEnd of algorithm.\n\n");
  }
  // Scales the inverse Hessian by 2 f / df, where each constraint gives back one degree of
  // freedom. With 105 cases, 6 parameters, 1 constraint and f = 25, df is 100 and the factor 0.5.
  // This comes after the protocol output, which therefore shows the unscaled matrix.
  if (kind == 2 && s.ccov == 2 && with_cov) {
    int df = dm_noc - (min_npar - con_nind);
    if (df > 0) {
      const double f = 2.0 * min_ffinal / df;
      for (int i = 1; i <= n; i++) obj_hdiag[i] *= f;
      for (int i = 1; i <= min_ntri; i++) obj_hlow[i] *= f;
    }
  }

  // Files and the covariance result matrix.
  std::FILE* pp = par.ppar ? par.ppar_fp : nullptr;
  std::FILE* pc = par.pcov ? par.pcov_fp : nullptr;
  const bool errs = min_status >= 0 && s.ccov > 0;
  BookedVec<double> cov;
  if (with_cov && par.mpcov_set == 1) {
    // If this fails, cov stays empty and only the result matrix is dropped; the files are still
    // written. cov.size() serves as the switch below.
    if (!cov.resize(static_cast<std::size_t>(n) * n + 1)) {
      par.mpcov_set = -1;
    }
  }
  if (pp || (pc && with_cov) || cov.size() > 0) {
    for (int i = 1; i <= n; i++) {
      if (pp) {
        std::fprintf(pp, par.tfmt_str.c_str(), min_x[i]);
        // A variance of zero or less, as rounding can leave it, prints as 0 rather than as a NaN
        // root.
        if (errs) std::fprintf(pp, par.tfmt_str.c_str(), obj_hdiag[i] > 0 ? std::sqrt(obj_hdiag[i]) : 0.0);
      }
      if (with_cov) {
        // The full square is written, with both triangles read from the one stored half.
        for (int j = 1; j <= n; j++) {
          double v = sym(obj_hdiag, obj_hlow, i, j);
          if (pc) std::fprintf(pc, par.mfmt_str.c_str(), v);
          if (cov.size() > 0) cov[static_cast<std::size_t>(i - 1) * n + j] = v;
        }
        if (pc) std::fputc('\n', pc);
      }
      if (pp) std::fputc('\n', pp);
    }
  }
  if (cov.size() > 0) mp_putcov(n, cov.data());
  // The done flags are set only for files that received output in this run.
  if (pp) par.ppar_done = 1;
  if (pc && with_cov) par.pcov_done = 1;
  return 0;
}
