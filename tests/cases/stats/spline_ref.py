# Reference values of the spline case: the not-a-knot cubic interpolating
# spline of Nile over the years 1871 ... 1970 (scipy's CubicSpline, equal
# to splrep(s=0)), at the data (value and derivatives 1 and 2) and on the
# grid 1871.25, 1871.75, ..., 1969.75 (derivatives 0 to 3).
#   /usr/bin/python3 spline_ref.py   writes spl_data.ref and spl_grid.ref
import numpy as np
from scipy.interpolate import CubicSpline

y = np.loadtxt("nile.dat")
x = 1870.0 + np.arange(1, len(y) + 1)
cs = CubicSpline(x, y, bc_type="not-a-knot")
np.savetxt("spl_data.ref", np.column_stack([cs(x, j) for j in range(3)]), fmt="%.17g")
u = 1871.25 + 0.5 * np.arange(198)
np.savetxt("spl_grid.ref", np.column_stack([cs(u, j) for j in range(4)]), fmt="%.17g")
