# Bond-energy orders of a random directed graph with integer values
# (becl.dat: 12 nodes, values 1 to 5), by the literal definition: every
# trial insertion evaluated with the full criterion over all rows
# (columns), strictly better wins.  Writes becl.ref: per line the
# orientation (1 columns, 2 rows), the starting node, the criterion and
# the order (1-based).
#   /usr/bin/python3 becl.py
import random
random.seed(46)
n = 12
w = [[-1] * n for _ in range(n)]
with open("becl.dat", "w") as f:
    for u in range(n):
        for v in range(n):
            if u != v and random.random() < 0.35:
                w[u][v] = random.randint(1, 5)
                f.write("%d %d %d\n" % (u + 1, v + 1, w[u][v]))

def crit(s, rows):
    c = 0
    for r in range(n):
        for i in range(len(s)):
            a = w[s[i]][r] if rows else w[r][s[i]]
            if a <= 0:
                continue
            for k in (i - 1, i + 1):
                if 0 <= k < len(s):
                    b = w[s[k]][r] if rows else w[r][s[k]]
                    if b > 0:
                        c += a * b
    return c

def grow(t, rows):
    s = [t]
    while len(s) < n:
        best, bj, bk = -1, None, None
        for j in range(n):
            if j in s:
                continue
            for k in range(len(s) + 1):
                c = crit(s[:k] + [j] + s[k:], rows)
                if c > best:
                    best, bj, bk = c, j, k
        s.insert(bk, bj)
    return s

with open("becl.ref", "w") as f:
    for rows in (0, 1):
        for t in (0, 4, 7):
            s = grow(t, rows)
            f.write("%d %d %d %s\n" % (rows + 1, t + 1, crit(s, rows), " ".join(str(x + 1) for x in s)))
