// Minimisation algorithms 1 to 6.
// Owns the direct (pattern) search, the Nelder-Mead simplex search, the
// conjugate-gradient and BFGS methods with their cubic line search, the
// Newton (I) and Newton (II) methods with the Armijo and curvilinear step
// size searches, and the packed Cholesky solve of the Newton step.  Each
// minimises dscal times the model's value over the min_nfree free
// parameters in min_x through min_eval and leaves its outcome in
// min_status.
#pragma once

// Algorithms 1, 2, 3 and 4 (mina), 5 and 6 (mina): 0 (status in
// min_status), -1 (memory), 1 (evaluation error).
int min_direct(int model);
int min_simplex(int model);
int min_cg(int model);
int min_newton(int model);

// Factorises the packed matrix in obj_hdiag/obj_hlow (min_nfree rows) in
// place; with solve 1 also solves L L' d = -obj_g into min_dir.  0, or the
// row of the first pivot below sqrteps.
int min_chol(int solve);
