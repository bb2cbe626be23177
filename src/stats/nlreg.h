// Nonlinear regression: the command nlreg, which fits a user-defined
// function of fn= or the linear predictor of its variables by ordinary
// least squares or by orthogonal distance regression (numeric/odr.h),
// optionally adjusting censored responses in repeated cycles, and the two
// model callbacks of the solver.
#pragma once

// The nlreg command: 0 when the results were printed, -1 otherwise.
int nlreg();

// The model of the running nlreg command, as the solver calls it (arrays
// counted from 1, see numeric/odr.h): f for every case, and the
// derivatives by the parameters and, for the linear predictor in
// orthogonal-distance mode, by the inputs.  0, or -1 after the message.
int odr_fcn(int n, int np, int m, const double* beta, const double* xd, double* f);
int odr_jac(int n, int np, int m, const double* beta, const double* xd, double* fjb,
            double* fjd);
