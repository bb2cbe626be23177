// Likelihoods of the exponential transition-rate models: model 2
// (exponential, optionally with a gamma mixture), model 3 (piecewise-
// constant exponential over the tp= periods) and model 16 (piecewise-
// constant exponential with period-specific covariate effects).
// Owns the pieces and covariate values that one rate command keeps for all
// evaluations of these likelihoods and of those written through the shared
// walk (rate_frame_prepare to rate_frame_release).  Each call walks the
// episode pieces once (from them when they are kept), reads
// the parameter layout of the rate command (PIdxPtr, PIdx, PIdxM), the
// transition table and the case weights, and adds the log likelihood and
// the requested derivatives into the objective interface, or, in mode 1,
// writes one generalized-residual record per piece and transition.
#pragma once

// Keeps the pieces of the episode data with the covariate values of their
// transitions' parameters for the evaluations of the rate command, when no
// episode variable is defined; the episode data, the parameter layout and
// the case weights must stay as they are until rate_frame_release.  0, or
// -1 after "Insufficient memory." (nothing is kept then).
int rate_frame_prepare();
void rate_frame_release();

// mode 0: add value, gradient and second derivatives as obj_func, obj_grad
// and obj_sec ask (per-case gradient rows into mpgrad with obj_casegrad);
// mode 1: residual records through rate_resrow.  Returns the result of
// min_clamp (0, or 1 when something had to be clamped).
int rate_exp(int mode);
int rate_pexp(int mode);
int rate_pexps(int mode);
// The models written through log rate and cumulative rate (same modes and
// results): 6 Gompertz-Makeham, 7 Weibull, 8 sickle, 9 and 10
// log-logistic (I) and (II), 12 log-normal.
int rate_gomp(int mode);
int rate_weib(int mode);
int rate_sickle(int mode);
int rate_llog1(int mode);
int rate_llog2(int mode);
int rate_lnorm(int mode);
// 13 generalized gamma (shape kgam=) and 14 inverse Gaussian, written with
// density and survivor function; model 13 returns a failing log-gamma
// status instead of the clamp result.
int rate_ggam(int mode);
int rate_igauss(int mode);
// 20 discrete-time logistic and 21 complementary log-log models: called
// with the model number, no residual mode; one mpgrad row per piece.
int rate_disc(int model);
// 4 and 5 polynomial rates (deg=); model 5 integrates with the niset
// settings and returns the first failing integration's status.
int rate_poly1(int mode);
int rate_poly2(int mode);
// The integrands of model 5 (integration codes 2, 3 and 4).
double rate_p2int(double t, int* out_err);
double rate_p2intg(double t, int* out_err);
double rate_p2inth(double t, int* out_err);
// Points the integration codes 2, 3, 4 at them, and sets the degree and the
// coefficients b[1..deg] of rate_p2int.
void rate_p2install();
void rate_p2set(int deg, const double* b);
