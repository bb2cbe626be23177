# Mutual k-nearest-neighbour pairs of Les Miserables (lesmis.dat, the
# weights read as distances) by a direct computation: for each node the
# k nearest others (equal distances by node number), and every pair that
# is in each other's list with the sum of the two ranks (1-based).
# Writes mutual.ref: record, strength, the two nodes (number = index).
#   /usr/bin/python3 mutual.py
k = 3
w = {}
for line in open("lesmis.dat"):
    a, b, v = map(int, line.split())
    w[(a, b)] = w[(b, a)] = v
nodes = sorted({a for a, _ in w})
near = {u: [v for _, v in sorted((w[(u, v)], v) for v in nodes if (u, v) in w)][:k] for u in nodes}
pairs = set()
for u in nodes:
    for r, v in enumerate(near[u]):
        if u in near[v]:
            pairs.add((r + 1 + near[v].index(u) + 1, min(u, v), max(u, v)))
with open("mutual.ref", "w") as f:
    for i, (s, a, b) in enumerate(sorted(pairs), 1):
        f.write("%d %d %d %d %d %d\n" % (i, s, a, b, a, b))
