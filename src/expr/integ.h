// Numerical integration of expressions.
// Owns the integration variable t and the integration settings.
#pragma once

extern double ni_t;  // current value of the integration variable t
