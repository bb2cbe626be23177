// Least-squares regression with a right-censored response: the command
// lsreg1.  Buckley-James iterations: the censored responses are replaced
// by the fitted value plus the conditional expectation of the residual
// beyond the observed one (from the Kaplan-Meier estimate of the
// residuals), the regression refitted, until the coefficients settle.
// Reads the censored-data view of ehist/gdf.h; owns nothing persistent.
#pragma once

// The command handler: 0 done, -1 after an error whose message is printed.
int lsreg1();
