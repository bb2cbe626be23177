// Linear programming on a dense simplex tableau.
// Owns lp_simplex and its LpTableau (the tableau, basis, candidate lists,
// ratio arrays and pivot choices of one call; the routine is not
// re-entrant): a mixed primal and dual simplex method with a phase that
// brings the equality constraints into the basis first.
//
// Storage: the input matrix row by row with 1-based indices, element (i,j)
// of the (n+1) x (nv+1) matrix at (i-1)*(nv+1)+j, element 0 unused; row 1
// holds the objective coefficients, rows 2..n+1 the constraints with their
// right-hand sides in column nv+1 (first n-a inequalities "<=", then a
// equalities).  x[1..nv] and dual[1..n] are 1-based.  Nothing is printed.
#pragma once

// Result codes of lp_simplex.
constexpr int LP_OK = 0;
constexpr int LP_BADARG = -1;     // n < 1, nv < 1, a < 0, a > n or tol < 0
constexpr int LP_NOPIVOT = -2;    // no pivot could be made (or iteration bound)
constexpr int LP_INFEAS = -3;     // infeasible row without a negative coefficient
constexpr int LP_UNBOUNDED = -4;  // improving column without a positive coefficient
constexpr int LP_NOMEM = -5;

// Maximises c'x subject to the constraints and x >= 0.  x gets the primal
// solution, dual the dual values (0 for the equalities), value the optimal
// objective.  The method has an iteration bound and switches to Bland's
// rule after a run of degenerate pivots, so it always ends.
int lp_simplex(int n, int nv, int a, const double* input, double* x, double* dual, double* value,
               double tol);
