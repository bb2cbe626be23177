// Conjoint analysis: the command conj, the ConjointData of one run and the
// two estimation algorithms.
#pragma once
#include <cstdint>
#include <vector>
#include "core/mem.h"

struct ConjointData {
  int n = 0;
  BookedVec<double> conj_y;  // rank order, ascending after the design step
  double conj_ymean = 0, conj_ysd = 0;
  int conj_nf = 0;
  std::vector<BookedVec<int>> conj_catval;  // factor f (1-based): 1 ... ncat
  int conj_npar = 0;
  bool conj_int = true;  // with an intercept
  // Per parameter (1-based): factor (0 for the intercept) and category value.
  BookedVec<int> conj_pfac, conj_pcat;
  // Indicator design, row r (0-based) column k (1-based) at r npar + k.
  BookedVec<std::uint8_t> conj_x;
  BookedVec<int> conj_rowcat;  // row r factor f at r nf + f - 1
  BookedVec<double> conj_target, conj_fit, conj_coef;
};
extern ConjointData conj_data;

// Targets and fits from the coefficients b[1 ... p]: the fits, their
// monotone projection on the rank order (ties pooled first when set),
// rescaled to the rank order's mean and standard deviation.
void conj_monotone(const double* b, int ties);
// The passes of algorithm 2 (least squares, monotone regression) until
// the stress or the parameter change is small or mxit passes are done.
struct Conj2Result {
  BookedVec<double> b;  // coefficients 1 ... p
  double S = 0, D = 0, rnorml = 0;
  int it = 0, rank = 0;
};
int conj_fit2(int mxit, double tolf, double tolsp, Conj2Result* out);
// The two algorithms; 0 or -1 after the message.
int conj_alg1();
int conj_alg2(int mxit, double tolf, double tolsp);

// conj(alg=,ni=,opt=,mxit=,tolf=,tolsp=,fmt=,nfmt=,tfmt=,ptab=,pres=)=y,factors
int conj();
