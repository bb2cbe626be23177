// The transition-rate command (see rate.h).
#include "ehist/rate.h"

int rate_model_no = 0;
int rate_mixture = 0;
int rate_discrete = 0;
std::vector<RateTerm> rate_terms_tab;
int rate_nterm = 0;
int rate_used[5] = {};
BookedVec<std::int16_t> rate_k5;
BookedVec<double> rate_wv1, rate_wv2, rate_wv3, rate_wv4;

int rate() { return -1; }
int rate_model(int) { return -1; }
int rate_talloc(int) { return -1; }
int rate_terms(const char*) { return -1; }
int rate_term(const char*) { return -1; }
int rate_tcheck() { return -1; }
int rate_npar() { return -1; }
int rate_walloc(int) { return -1; }
double rate_null(int) { return 0; }
double rate_scale(double) { return -1; }
void rate_start(double*) {}
int rate_tp() { return -1; }
void rate_est(int) {}
void rate_estrow(int, int) {}
void rate_pres(int) {}
void rate_resrow(int, int, int, double, double, double, double, double, double) {}
