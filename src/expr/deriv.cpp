// Derivative stacks and chain rules (being built: the stubs below keep the
// interface compiling).
#include "expr/deriv.h"

std::int16_t* dv_const = nullptr;
double** dv_grad = nullptr;
double** dv_hess = nullptr;
int dv_sp = 0, dv_hsp = 0, dv_n = 0, dv_nh = 0;
std::int16_t dv_resconst = 0;
int dv_order = 0, dv_interval = 0, dv_lim = 0;
double** uf_intgrad = nullptr;
double** uf_intgradhi = nullptr;
double** uf_inthess = nullptr;
std::int16_t* uf_intconst = nullptr;

int dv_alloc(int, int, int, int, int) { return 0; }
int dv_pushc(int, int, int, int) { return 24; }
int dv_pushx(int, int, int, int) { return 24; }
int DERIV2(int, int, int, double*, int) { return 24; }
int DERIV3(int, int, int, double*, int) { return 24; }
int DERIVF1(int, int, int, double*, int) { return 24; }
int DERIVF2(int, int, int, double*, const double*) { return 24; }
int DERIVF3(int, int, int, double*, int) { return 24; }
int dv_bivn(double, double, double, double*, double*) { return -1; }
