# Writes cells.dat: the 10 x 10 x 10 x 10 table of the loglin benchmarks,
# one line per cell (A B C D count) with Poisson counts of mean 5 times a
# pair-interaction pattern, from a fixed seed (standard library only).
import math
import random

random.seed(2026)


def poisson(lam):
    # Knuth's method; lam stays small.
    limit, k, p = math.exp(-lam), 0, 1.0
    while True:
        p *= random.random()
        if p <= limit:
            return k
        k += 1


with open("cells.dat", "w") as out:
    for a in range(1, 11):
        for b in range(1, 11):
            for c in range(1, 11):
                for d in range(1, 11):
                    lam = 5.0 * math.exp(0.02 * (a - 5.5) * (b - 5.5) / 5 + 0.01 * (c - d))
                    out.write("%d %d %d %d %d\n" % (a, b, c, d, poisson(lam)))
