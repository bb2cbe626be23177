# Agglomerative clustering with many ties by the literal full scan (every
# active pair at every step, i then j ascending, the last smallest wins;
# values stored in single precision): 40 nodes with integer values 1 to 4
# (ties.dat) and the merges of group average (opt=5, line 5 of ties.ref)
# and single-link (opt=1, line 1): "step p q" for every step.
#   /usr/bin/python3 hclsties.py
import random
import numpy as np
random.seed(46)
n = 40
D = {}
with open("ties.dat", "w") as f:
    for j in range(2, n + 1):
        for i in range(1, j):
            D[(i, j)] = random.randint(1, 4)
            f.write("%d %d %d\n" % (i, j, D[(i, j)]))

def run(opt):
    d = {k: np.float32(v) for k, v in D.items()}
    get = lambda a, b: d[(min(a, b), max(a, b))]
    size = {i: 1 for i in range(1, n + 1)}
    active = set(size)
    out = []
    for k in range(1, n):
        best = None
        for i in sorted(active):
            for j in sorted(active):
                if j > i and (best is None or get(i, j) <= best[0]):
                    best = (get(i, j), i, j)
        v, p, q = best
        active.discard(q)
        for m in active:
            if m == p:
                continue
            a, b = float(get(p, m)), float(get(q, m))
            x = min(a, b) if opt == 1 else (size[p] * a + size[q] * b) / (size[p] + size[q])
            d[(min(p, m), max(p, m))] = np.float32(x)
        size[p] += size[q]
        out += [k, p, q]
    return out

with open("ties.ref", "w") as f:
    for opt in (1, 5):
        f.write("%d %s\n" % (opt, " ".join(map(str, run(opt)))))
