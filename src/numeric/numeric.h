// Numerical library: linear algebra, constrained least squares, linear
// programming, the minimiser, orthogonal distance regression and interval
// branch and bound.
#pragma once
