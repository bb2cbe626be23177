// Numerical integration.
// Owns the IntegrationSettings (method, relative and absolute error, the
// method used by the last evaluated integral), the integration variable t,
// the IntegrandContext of an integral inside an expression, the five
// definite-integration methods and the Gauss-Hermite forms, the integrals
// of the expression language (ex_integral, declared in eval.h) and the
// commands niset and int.
#pragma once

extern double ni_t;     // current value of the integration variable t
extern int ni_method;   // 1 QNG, 2 QSUB, 3 SNIFF, 4 QTRAP, 5 QSIMP
extern double ni_rerr;  // relative error requested
extern double ni_aerr;  // absolute error requested
extern int ni_used;     // method of the last evaluated int(, -1 for none

// The integrand of an integral inside an expression: its items (the run of
// the caller's arrays between the integral's last separator and its end
// item), the case, the stack base of its evaluation, the derivative order
// asked of it (0 value, 1 one gradient component, 2 one packed Hessian
// element) and that component.
struct IntegrandContext {
  const int* code = nullptr;
  const double* value = nullptr;
  int* index = nullptr;
  int start = 0, count = 0;
  int cs = 0, base = 0, order = 0, comp = 0;
};
extern IntegrandContext ex_integ;

// The integrands of the polynomial rate model, modes 2, 3, 4 (the rate
// module points them at its functions; until then they fail).
extern double (*ni_rateint[3])(double t, int* out_err);

// n > 0: n-point Gauss-Hermite integration (expectation 1: under the
// standard normal; 0: over the real line); n <= 0: over [a, b] by
// ni_method.  *out_err: 0, -2 for a point count without a rule, or the
// method's status; the result is 0 whenever *out_err is not 0.
double ni_expr(double a, double b, int mode, int n, int expectation, int* out_err);
// Integrand number mode at t: 0 the user function of one argument, 1 the
// integrand of ex_integ, 2 ... 4 the rate-model integrands.
double ni_integrand(double t, int* out_err, int mode);
// The integrand of ex_integ at t (ni_t = t): the value, or the context's
// gradient component or packed Hessian element; 0 with *out_err set on an
// evaluation error.
double ex_integrand(double t, int* out_err);

// The methods: 0 success, 1 accuracy not met (the last approximation is in
// *out_result), -1 integrand failure, -2 (QNG) both tolerances negative.
int QNG(double a, double b, double aerr, double rerr, double* out_result, double* out_abserr,
        int* out_neval, int mode);
int QSUB(double a, double b, double rerr, double* out_result, double* out_relerr, int* out_npts,
         int* out_icheck, int mode);
int SNIFF(double a, double b, double rerr, double* out_result, int* out_neval,
          int* out_naccepted, int mode);
// QTRAP and QSIMP accept a stage when the change is at most rerr |previous|,
// after at most 50 stages (1 when they run out).
int QTRAP(double a, double b, double rerr, double* out_result, int* out_neval, int mode);
int QSIMP(double a, double b, double rerr, double* out_result, int* out_neval, int mode);

// "Method %d (...)." with the relative error (and the absolute error for
// methods 1, 4 and 5); -1 for a method that does not exist.
int ni_mprint(int method, double rerr);
// The settings line, when ni_used is 1 ... 5.
void ni_report();

// The commands niset and int.
int niset();
int ni_int();
