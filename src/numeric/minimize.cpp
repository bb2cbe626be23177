// Objective interface, model function table, settings, starting values and
// the minimiser vectors of the function-minimisation layer.
#include "numeric/minimize.h"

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

const MinModel* min_model(int) { return nullptr; }
int min_eval(const double*, int, int, int, int* err) { *err = 1; return 1; }
int min_clamp() { return 0; }
int min_userfn() { return 1; }
void min_congrad(double*) {}
void min_conhess() {}
void min_defaults() {}
void min_adjust() {}
int min_setup(int, int, int) { return -1; }
int min_start(int, double*, int, double*, double*) { return -1; }
