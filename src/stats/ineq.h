// Inequality and segregation measures: the commands ineq (cases, minimum,
// maximum, mean, standard deviation, coefficient of variation and Gini
// coefficient of non-negative variables) and segr (dissimilarity index,
// variance ratio and Gini segregation index of the two groups of a 0/1
// grouping variable over the classes of class variables).
#pragma once

// The weighted Gini coefficient A / (2 B times the weighted mean), A and B
// the sums over pairs of different cases of w_i w_j |x_i - x_j| and of
// w_i w_j; 0 for n <= 1 or no positive weight.  Sorts x (weights carried
// along) in place; w may be null for unit weights.  -1 when memory ran out
// (*ok false), else the coefficient.
double ineq_gini(int n, double* x, double* w, bool* ok);

int ineq();
int segr();
