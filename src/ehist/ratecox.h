// The Cox model of the rate command (model 1): the partial likelihood per
// transition and stratum with Breslow's treatment of tied event times,
// case weights, time-dependent covariates (episode variables re-evaluated
// at every event time), first and second derivatives and per-case
// gradient rows.
//
// Owns the pass flags of the extra passes that walk the episodes like the
// likelihood (goodness of fit, baseline rates), the per-call scratch of
// the risk-set sums and the member tables of the transitions and strata,
// which the rate command keeps from cox_prepare to cox_release.
//
// Reads: the transition table (SnTran1, OrgTran1, DesTran1, ep_ntrans),
// the parameter layout (PIdxPtr, PIdx, VTNum), the episode sort index
// (ep_sortts, ep_sorttf; it must exist), the grp= variables of the
// parameter block, the case weights, obj_x and the request flags.
#pragma once

// Extra passes: set by their caller around a call of rate_cox with the
// three requests switched off.  While neither is set rate_cox is the
// likelihood.
extern int cox_gofpass;   // goodness-of-fit pass
extern int cox_basepass;  // baseline-rate pass

// The likelihood of model 1: adds value, gradient and second derivatives
// as obj_func, obj_grad and obj_sec ask (never clears them), stores the
// per-case gradient rows when obj_casegrad asks, sets obj_case to dm_noc.
// Returns min_clamp's result, or the evaluation code of the last
// evaluation of a time-dependent covariate when that one failed.
// Transitions without covariate parameters are passed over.
int rate_cox();

// The member tables of the transitions with fixed covariates (episodes not
// split), built once from the episode data, the sort index, the parameter
// layout, the grp= variables and the case weights, all of which must stay
// as they are until cox_release; every rate_cox call in between reads
// them.  0, or -1 after "Insufficient memory." (nothing is kept then).
// Without cox_prepare each rate_cox call builds and drops its own.
int cox_prepare();
void cox_release();

#include <cstdio>

// The global goodness-of-fit test over the tp= periods at the final
// estimates, printed as a table per transition; 0, or -1 after
// "Insufficient memory.".
int cox_gof();
// The Breslow baseline-rate tables per transition and stratum into fp,
// each scaled by the transition's relative risk risk[k]; *counter is the
// file's table number, raised after every table.  The result of the walk.
int cox_baseline(std::FILE* fp, const double* risk, int* counter);
