// Numerical integration of expressions: the integration variable.
#include "expr/integ.h"

double ni_t = 0.0;
