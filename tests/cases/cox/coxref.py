#!/usr/bin/env python3
"""Fixture and reference values of the Cox tests.

Writes cox300.dat (fixed seed): 300 episodes with integer ending times
(many ties), left truncation (ts > 0 for about a third), two stratum
indicators G1, G2 (a case may be in both, one or neither), three
covariates X1..X3, a case weight W and a switch time C.

Prints, from an independent Breslow-ties partial likelihood fit
(Newton-Raphson in plain Python, sums by math.fsum), the log likelihood
at 0, the estimates, their standard errors (inverse of minus the
Hessian) and the final log likelihood for
  A: covariates X1 X2 X3, strata G1 G2, unweighted;
  B: as A with case weights W;
  C: X1 X2 X3 and Z, where Z = 1 after time C, fitted on the data split
     at C into counting-process rows (Z = 0 on (ts,C], 1 on (C,tf]),
     no strata.
"""
import math
import random

random.seed(20261226)


def gen(n=300):
    rows = []
    for i in range(n):
        x1 = round(random.gauss(0, 1), 3)
        x2 = random.randint(0, 1)
        x3 = round(random.uniform(-2, 2), 2)
        u = random.random()
        g1, g2 = (1, 0) if u < 0.45 else (0, 1) if u < 0.85 else (1, 1) if u < 0.95 else (0, 0)
        ts = random.randint(1, 6) if random.random() < 0.35 else 0
        rate = 0.08 * math.exp(0.5 * x1 - 0.7 * x2 + 0.3 * x3)
        dur = random.expovariate(rate)
        cen = random.uniform(2, 30)
        tf = ts + max(1, int(math.ceil(min(dur, cen))))
        d = 1 if dur <= cen else 0
        w = random.choice([1, 1, 2, 0.5, 3])
        c = random.randint(1, 25)
        rows.append(dict(ts=ts, tf=tf, d=d, g1=g1, g2=g2, x1=x1, x2=x2, x3=x3, w=w, c=c))
    return rows


def breslow(rows, cov, strata, weighted, beta):
    """Log likelihood, gradient and Hessian; rows carry ts, tf, d, cov."""
    p = len(cov)
    ll = []
    g = [[] for _ in range(p)]
    h = [[[] for _ in range(p)] for _ in range(p)]
    for s in strata:
        mem = [r for r in rows if s is None or r[s] != 0]
        times = sorted({r['tf'] for r in mem if r['d'] == 1})
        for t in times:
            risk = [r for r in mem if r['ts'] < t <= r['tf']]
            ev = [r for r in mem if r['d'] == 1 and r['tf'] == t]
            rr = [(r['w'] if weighted else 1.0) * math.exp(sum(beta[k] * r[cov[k]] for k in range(p))) for r in risk]
            s0 = math.fsum(rr)
            s1 = [math.fsum(rr[i] * risk[i][cov[k]] for i in range(len(risk))) for k in range(p)]
            s2 = [[math.fsum(rr[i] * risk[i][cov[k]] * risk[i][cov[l]] for i in range(len(risk)))
                   for l in range(p)] for k in range(p)]
            for r in ev:
                w = r['w'] if weighted else 1.0
                eta = sum(beta[k] * r[cov[k]] for k in range(p))
                ll.append(w * (eta - math.log(s0)))
                for k in range(p):
                    g[k].append(w * (r[cov[k]] - s1[k] / s0))
                    for l in range(p):
                        h[k][l].append(-w * (s2[k][l] / s0 - s1[k] * s1[l] / s0 / s0))
    return (math.fsum(ll), [math.fsum(x) for x in g], [[math.fsum(x) for x in y] for y in h])


def inv(a):
    n = len(a)
    m = [list(map(float, a[i])) + [1.0 if i == j else 0.0 for j in range(n)] for i in range(n)]
    for c in range(n):
        piv = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[piv] = m[piv], m[c]
        f = m[c][c]
        m[c] = [v / f for v in m[c]]
        for r in range(n):
            if r != c:
                f = m[r][c]
                m[r] = [a_ - f * b_ for a_, b_ in zip(m[r], m[c])]
    return [row[n:] for row in m]


def fit(rows, cov, strata, weighted):
    beta = [0.0] * len(cov)
    ll0 = breslow(rows, cov, strata, weighted, beta)[0]
    for _ in range(50):
        ll, g, h = breslow(rows, cov, strata, weighted, beta)
        hi = inv(h)
        step = [-sum(hi[k][l] * g[l] for l in range(len(cov))) for k in range(len(cov))]
        beta = [b + s for b, s in zip(beta, step)]
        if max(abs(s) for s in step) < 1e-13:
            break
    ll, g, h = breslow(rows, cov, strata, weighted, beta)
    hi = inv(h)
    se = [math.sqrt(-hi[k][k]) for k in range(len(cov))]
    return ll0, beta, se, ll


def split(rows):
    out = []
    for r in rows:
        if r['c'] >= r['tf']:
            out.append(dict(r, z=0))
        elif r['c'] <= r['ts']:
            out.append(dict(r, z=1))
        else:
            out.append(dict(r, tf=r['c'], d=0, z=0))
            out.append(dict(r, ts=r['c'], z=1))
    return out


def main():
    rows = gen()
    with open('cox300.dat', 'w') as f:
        for r in rows:
            f.write('%d %d %d %d %d %.3f %d %.2f %g %d\n' % (
                r['ts'], r['tf'], r['d'], r['g1'], r['g2'], r['x1'], r['x2'], r['x3'], r['w'], r['c']))
    cov = ['x1', 'x2', 'x3']
    for name, args in (('A', (rows, cov, ['g1', 'g2'], False)),
                       ('B', (rows, cov, ['g1', 'g2'], True)),
                       ('C', (split(rows), cov + ['z'], [None], False))):
        ll0, beta, se, ll = fit(*args)
        print(name, 'll0 %.14f' % ll0)
        print(name, 'beta', ' '.join('%.12f' % b for b in beta))
        print(name, 'se  ', ' '.join('%.12f' % s for s in se))
        print(name, 'll  %.14f' % ll)


if __name__ == '__main__':
    main()
