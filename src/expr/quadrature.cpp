// Quadrature tables (see quadrature.h).
#include "expr/quadrature.h"
// Turns a point count into a row of the full-range tables by linear search: 9 gives row 6, 8 gives
// -1.
const int ni_ghn[ni_ghrows] = {2, 3, 4, 5, 6, 7, 9, 12};
const double ni_ghx[ni_ghrows][7] = {};
const double ni_ghw[ni_ghrows][7] = {};
const double ni_ghwe[ni_ghrows][7] = {};
int ni_ghrow(int n) {
  for (int r = 0; r < ni_ghrows; r++)
    if (ni_ghn[r] == n) return r;
  return -1;
}
const double mvn_hhx[11][10] = {};
const double mvn_hhw[11][10] = {};
