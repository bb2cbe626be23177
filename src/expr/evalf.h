// The commands evalf and evalfi: a user-defined function evaluated at given
// argument values (value, gradient, Hessian) or, for argument intervals, as
// an inclusion function (value and gradient enclosures).
#pragma once

// evalf (interval 0) and evalfi (interval 1): 0, or -1 after the message.
int evalf(int interval);
