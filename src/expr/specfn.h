// Special functions.
// Owns the guarded exponential and logarithm, log-gamma, the regularized
// incomplete gamma integral (series, and with its derivatives), the
// regularized incomplete beta integral, digamma, trigamma, the binomial
// coefficient and the Poisson and negative-binomial log-probabilities with
// their derivatives.  Nothing here prints; trouble is counted in numprob
// (flag 1 exp/log clipped, flag 7 incomplete gamma, flag 8 incomplete beta)
// and failures come back as status codes that the callers turn into
// evaluation errors.
#pragma once

// e^x with x clipped to [-350, 350]; a clip counts numprob[1].
double sf_exp(double x);
// ln x with x raised to 1e-152 when smaller; a raise counts numprob[1].
double sf_log(double x);
// ln Gamma(x); *status -1 and result 0 for x <= 0, else 0.
double sf_lgam(double x, int* status);
// P(a, x), the regularized lower incomplete gamma integral, by its series
// (stopping when a term falls to 1e-6 of the sum).  *status -1 and result 0
// when x <= 0 or a <= 0; a failing ln Gamma passes its status on.
double sf_icg(double x, double a, int* status);
// Incomplete gamma integral I(x, p) = P(p, x) with its derivatives in D[1..6]
// (D must hold 7 doubles; D[0] is not used): D[1] dI/dx, D[2] d2I/dx2,
// D[3] dI/dp, D[4] d2I/dp2, D[5] d2I/dxdp, D[6] I.  Returns 0; -1 for a
// domain or sub-function failure or a continued fraction not converged
// within 200 steps; -2 for a series not converged within p + 200 terms.
int sf_gamd(double x, double p, double* D);
// ln Gamma(n + 1) - (n + 1/2) ln n + n - ln sqrt(2 pi), the error of
// Stirling's formula, without the cancellation of the plain difference.
double sf_stirlerr(double n);
// x ln(x / m) + m - x, accurate also when x is close to m.
double sf_bd0(double x, double m);
// I_x(a, b), the regularized incomplete beta integral.  *status -1 and
// result 0 when x is outside [0, 1] or a or b <= 0; x = 0 or 1 gives x.
// Inside (0, 1) a continued fraction accurate to 1e-10; when it does not
// converge *status is -2, numprob[8] is counted and the result is 0.
double sf_lbeta(double x, double a, double b, int* status);
// psi(x); *status -1 and result 0 for x <= 0.
double sf_digam(double x, int* status);
// psi'(x); *status -1 and result 0 for x <= 0.
double sf_trigam(double x, int* status);
// Binomial coefficient n over k as a double; -1.0 for n < 0, k < 0 or k > n;
// +inf when the product leaves the double range.
double sf_bc(int n, int k);
// ln P(K = k) for a Poisson mean mu with d/dmu and d2/dmu2.  Returns 0, or
// -1 when mu <= 0, k < 0 or ln Gamma fails (outputs then untouched).
int sf_poisson(double mu, double k, double* out_value, double* out_d1, double* out_d2);
// Negative-binomial log-probability of count y with shape a and mean mu:
// out[0] value, out[1] d/da, out[2] d2/da2, out[3] d/dmu, out[4] d2/dmu2,
// out[5] d2/dadmu; order 0, 1 or 2 says how many are filled (entries beyond
// it are left unchanged).  Returns 0, or -1 when a <= 0, mu <= 0, y < 0 or a
// gamma-family routine fails.
int sf_negbin(double a, double mu, double y, int order, double* out);
