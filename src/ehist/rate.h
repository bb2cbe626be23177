// The transition-rate command `rate`: model number and options of the
// current command, the term-vector table (xa( ... xd( definitions), the
// parameter layout per transition (filled into VTNum, PIdxPtr, PIdx, PIdxM
// of ehist/episode.h), the per-model scratch vectors, the null model and
// scaling factor, default starting values, the period table, the tables
// of estimates and relative risks, and the generalized-residual writer.
//
// Owns: rate_model_no, rate_mixture, rate_discrete, the RateTermTable
// (rate_terms_tab, rate_nterm, rate_used), the per-transition kind-5 flags
// (rate_k5), the scratch vectors (rate_wv*), the pres= file state.
// Everything except rate_model_no lives only during one rate command.
//
// Options the likelihoods read directly from the parameter block
// (core/params.h): par.t / par.t_n (tp= period boundaries, t[0] = 0),
// par.deg, par.kgam, par.ni, par.grp / par.grp_n (Cox strata); the case
// weights from data/dmcmd.h (cwt_var, cwt_factor); the scaling factor is
// min_settings.dscal.
#pragma once
#include <cstdint>
#include <vector>

#include "core/mem.h"

// Model number of the current (or last) rate command.
extern int rate_model_no;
// 1 when mix= asks for a gamma mixture (letter D used).
extern int rate_mixture;
// 1 for the discrete-time models 20 and 21.
extern int rate_discrete;

// Limits.
constexpr int RATE_MAXTERM = 247;  // term definitions per command
constexpr int RATE_TERMSLOTS = 250;
constexpr int RATE_MAXPAR = 1000;  // model parameters

// One term definition: letter 1..4 (A..D), origin, destination, spell
// number and the variable slots (empty for the form "=1").
struct RateTerm {
  std::int16_t letter = 0;
  std::int16_t org = 0, des = 0, sn = 0;
  std::vector<std::int16_t> vars;
};
extern std::vector<RateTerm> rate_terms_tab;  // rate_nterm entries used
extern int rate_nterm;
// rate_used[L], L = 1..4: letter A..D used (element 0 unused).
extern int rate_used[5];
// Per transition: 1 when one of its covariates is an episode (kind-5)
// variable.
extern BookedVec<std::int16_t> rate_k5;

// Per-model scratch vectors (rate_walloc): models 4, 5: rate_wv1 of
// 2*deg+1, rate_wv2..rate_wv4 of deg+1 doubles; models 20, 21: rate_wv1
// of ep_ntrans+1 and, for 21, rate_wv2 and rate_wv3 of that length.
extern BookedVec<double> rate_wv1, rate_wv2, rate_wv3, rate_wv4;

// The command handler.
int rate();

// Internal steps (0 or -1), exposed for the unit tests.
int rate_model(int model);
int rate_talloc(int flag);
int rate_terms(const char* text);
int rate_term(const char* item);
int rate_tcheck();
int rate_npar();
int rate_walloc(int flag);

// Null log likelihood sum E*(log(E/T)-1); with setscale 1 also chooses
// the scaling factor (stored in min_settings.dscal).  Returns LL0.
double rate_null(int setscale);
// Scaling factor for a null log likelihood (|LL0*f| in [0.5,5], f < 0);
// -1 when LL0 is 0 or not finite.
double rate_scale(double ll0);
// Default starting values into x[1..min_npar].
void rate_start(double* x);
// Time-period table; 0 or -1.
int rate_tp();
// Table of estimates (mode 0) or relative risks (mode 1).
void rate_est(int mode);
void rate_estrow(int i, int mode);
// Generalized residuals into the pres= file.
void rate_pres(int model);
// One generalized-residual record (called by the likelihoods in mode 1).
void rate_resrow(int cs, int org, int des, double ts, double tf, double rate, double surv,
                 double resid, double wgt);
