# The scipy.odr calls that bench/nlreg_bench.cpp is compared with: the same
# 1e5 cases (xorshift32 uniforms), orthogonal distance regression of the
# linear predictor (analytical derivatives, from 0) and of
# a X1 / (b + X1) + c X2 (forward differences, from 4, 1, 0.5), sstol 1e-8,
# partol 1e-10, maxit 50.  Prints the time of each call alone.
import time
import numpy as np
from scipy import odr

n = 100000
x = 2463534242
u = np.empty(3 * n)
for i in range(3 * n):
    x ^= (x << 13) & 0xFFFFFFFF
    x ^= x >> 17
    x ^= (x << 5) & 0xFFFFFFFF
    u[i] = x / 4294967296.0
x1, x2, e = 10 * u[0::3], 10 * u[1::3], u[2::3] - 0.5
X = np.vstack([x1, x2])
y1 = 1 + 2 * x1 - 0.5 * x2 + e
y2 = 5 * x1 / (2 + x1) + 0.3 * x2 + e


def lin(b, x):
    return b[0] + b[1] * x[0] + b[2] * x[1]


def lin_jb(b, x):
    return np.vstack([np.ones(x.shape[1]), x[0], x[1]])


def lin_jd(b, x):
    return np.vstack([np.full(x.shape[1], b[1]), np.full(x.shape[1], b[2])])


def user(b, x):
    return b[0] * x[0] / (b[1] + x[0]) + b[2] * x[1]


for name, model, y, beta0, deriv in (
        ("linear", odr.Model(lin, fjacb=lin_jb, fjacd=lin_jd), y1, [0, 0, 0], 3),
        ("user", odr.Model(user), y2, [4, 1, 0.5], 0)):
    o = odr.ODR(odr.Data(X, y), model, beta0=beta0, maxit=50, sstol=1e-8, partol=1e-10)
    o.set_job(fit_type=0, deriv=deriv)
    t = time.perf_counter()
    r = o.run()
    print(name, time.perf_counter() - t, r.beta, r.stopreason)
