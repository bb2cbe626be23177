// Matrix expressions.
#include "matrix/mxexpr.h"
int mx_exprparse(const char*, int*, int*, int*) { return -1; }
int mx_expreval(int, int, int, double*, int, double*) { return -1; }
int mexpr(const char*) { return -1; }
int mexpr1(const char*) { return -1; }
