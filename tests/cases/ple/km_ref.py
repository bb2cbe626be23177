# Independent reference for groups.cf: generates groups.dat and prints the
# Kaplan-Meier estimates with Greenwood standard errors and the four group
# comparison statistics, computed from the textbook definitions:
#   risk set at time t: episodes of the origin with ts < t <= tf,
#   S(t) = prod over event times u <= t of (1 - d_u / n_u),
#   se(t) = S(t) * sqrt(sum d_u / (n_u (n_u - d_u))),
#   U = sum w_u (d_1u - d_u n_1u / n_u),
#   V = sum w_u^2 d_u (n_u - d_u) / (n_u - 1) * n_1u / n_u * (1 - n_1u / n_u)
# (matrix form for more groups), weights 1, n_u, sqrt(n_u) and the
# Peto-Prentice prod (n - d + 1) / (n + 1); Signif = chi-square cdf.
# Run: python3 km_ref.py   (needs only mpmath)
import random
import mpmath

random.seed(7)
rows = []
for i in range(60):
    g = i % 3                      # 0: G1 only, 1: G2 only, 2: both
    ts = 0 if i % 4 else random.choice([1, 2, 3])
    dur = random.choice(range(1, 13)) * (1.0 if g == 0 else 1.5)
    tf = ts + dur
    r = random.random()
    des = 1 if r < 0.6 else (2 if r < 0.75 else 0)
    g1 = 1 if g in (0, 2) else 0
    g2 = 1 if g in (1, 2) else 0
    rows.append((0, des, ts, tf, g1, g2))
with open("groups.dat", "w") as f:
    for r in rows:
        f.write("%d %d %g %g %d %d\n" % r)

def km(cases, d):
    times = sorted({tf for (o, de, ts, tf, g1, g2) in cases if de == d})
    S, G, out = 1.0, 0.0, []
    for t in times:
        n = sum(1 for c in cases if c[2] < t <= c[3])
        e = sum(1 for c in cases if c[3] == t and c[1] == d)
        S *= 1 - e / n
        if n > e:
            G += e / (n * (n - e))
            out.append((t, e, n, S, S * G ** 0.5))
        else:
            out.append((t, e, n, S, None))
    return out

for d in (1, 2):
    for name, sel in (("G1", 4), ("G2", 5)):
        print("transition 0,%d group %s" % (d, name))
        for t, e, n, S, se in km([c for c in rows if c[sel]], d):
            print("  t=%6.2f d=%d n=%2d S=%.9f se=%s" % (t, e, n, S, "%.9f" % se if se is not None else "*"))

def tests(groups, d):
    # groups: list of group index per case (first non-zero group), None = out
    G = max(g for g in groups if g is not None) + 1
    m = G - 1
    cases = [(c, g) for c, g in zip(rows, groups) if g is not None]
    times = sorted({c[3] for c, g in cases if c[1] == d})
    U = [[0.0] * m for _ in range(4)]
    V = [[[0.0] * m for _ in range(m)] for _ in range(4)]
    St = 1.0
    total = len(rows)
    for t in times:
        ng = [sum(1 for c, g in cases if g == k and c[2] < t <= c[3]) for k in range(G)]
        dg = [sum(1 for c, g in cases if g == k and c[3] == t and c[1] == d) for k in range(G)]
        N, D = sum(ng), sum(dg)
        St *= (N - D + 1) / (N + 1)
        if N <= 1:
            continue
        w = [1.0, N / total, (N / total) ** 0.5, St]
        for k in range(4):
            for a in range(m):
                U[k][a] += w[k] * (dg[a] - D * ng[a] / N)
                for b in range(m):
                    V[k][a][b] += w[k] ** 2 * D * (N - D) / (N * (N - 1)) * ng[a] * ((a == b) - ng[b] / N)
    res = []
    for k in range(4):
        Vi = mpmath.matrix(V[k]) ** -1
        u = mpmath.matrix(U[k])
        stat = float((u.T * Vi * u)[0])
        p = float(mpmath.gammainc(m / 2.0, 0, stat / 2.0, regularized=True))
        res.append((stat, m, p))
    return res

first2 = [0 if c[4] else (1 if c[5] else None) for c in rows]
for d in (1, 2):
    print("tests G1,G2 transition 0,%d" % d)
    for stat, df, p in tests(first2, d):
        print("  stat=%.6f df=%d signif=%.6f" % (stat, df, p))
# Three groups: G1 only, G2 only, both (variable B).
first3 = [0 if (c[4] and not c[5]) else (1 if (c[5] and not c[4]) else 2) for c in rows]
for d in (1,):
    print("tests A,C,B transition 0,%d" % d)
    for stat, df, p in tests(first3, d):
        print("  stat=%.6f df=%d signif=%.6f" % (stat, df, p))
