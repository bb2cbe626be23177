#!/usr/bin/env python3
"""Generates ep300.dat (fixed seed) and the reference values of the
exponential models on it by an independent route: a Poisson regression of
the event indicators with the log exposure as offset, fitted by iteratively
reweighted least squares in 40-digit arithmetic (mpmath).  Piecewise models
are fitted on the episodes split at the period boundaries, with period
dummies (and, for period-specific effects, period-by-covariate products).
The rate log likelihood is the Poisson one (all counts are 0 or 1) minus
the sum of the log exposures of the events.

Usage: python3 ratelik_ref.py gen   writes ep300.dat
       python3 ratelik_ref.py fit   prints the reference numbers
"""
import math
import random
import sys

import mpmath as mp

mp.mp.dps = 40
N = 300
TP = [0.0, 10.0, 20.0]


def generate():
    rnd = random.Random(20261226)
    rows = []
    for i in range(N):
        x1 = round(rnd.gauss(0, 1), 3)
        x2 = 1 if rnd.random() < 0.4 else 0
        x3 = round(rnd.uniform(0, 2), 3)
        ts = round(rnd.uniform(0, 15), 3)
        l1 = math.exp(-3.0 + 0.5 * x1 - 0.4 * x2 + 0.3 * x3)
        l2 = math.exp(-3.5 - 0.3 * x1 + 0.6 * x2 + 0.1 * x3)
        t1 = rnd.expovariate(l1)
        t2 = rnd.expovariate(l2)
        c = rnd.uniform(5, 25)
        dur = min(t1, t2, c)
        des = 0 if dur == c else (1 if t1 < t2 else 2)
        tf = round(ts + dur, 3)
        if tf <= ts:
            tf = round(ts + 0.001, 3)
        rows.append((i + 1, 0, des, ts, tf, x1, x2, x3))
    with open("ep300.dat", "w") as f:
        for r in rows:
            f.write("%d %d %d %.3f %.3f %.3f %d %.3f\n" % r)


def generate_mix():
    """epmix.dat: 400 episodes from 0 with a gamma frailty of variance 1,
    one destination, one covariate."""
    rnd = random.Random(4711)
    with open("epmix.dat", "w") as f:
        for i in range(400):
            x = round(rnd.gauss(0, 1), 3)
            u = rnd.gammavariate(1.0, 1.0)
            lam = u * math.exp(-2.0 + 0.5 * x)
            t = rnd.expovariate(lam)
            c = rnd.uniform(2, 30)
            des = 1 if t < c else 0
            tf = max(round(min(t, c), 3), 0.001)
            f.write("%d 0 %d %.3f %.3f\n" % (i + 1, des, tf, x))


def read():
    rows = []
    with open("ep300.dat") as f:
        for line in f:
            p = line.split()
            rows.append((int(p[1]), int(p[2]), float(p[3]), float(p[4]),
                         [float(p[5]), float(p[6]), float(p[7])]))
    return rows


def poisson_irls(X, y, off):
    """Poisson regression with log link and offset; returns b, se, loglik."""
    n, p = len(X), len(X[0])
    X = [[mp.mpf(v) for v in r] for r in X]
    off = [mp.mpf(v) for v in off]
    b = mp.matrix(p, 1)
    # start: intercept-like log(mean) in every column that is a dummy
    for it in range(200):
        XtWX = mp.matrix(p, p)
        XtWz = mp.matrix(p, 1)
        for r, yi, oi in zip(X, y, off):
            eta = oi + sum(r[j] * b[j] for j in range(p))
            mu = mp.exp(eta)
            z = eta - oi + (yi - mu) / mu
            for j in range(p):
                if r[j] == 0:
                    continue
                XtWz[j] += r[j] * mu * z
                for k in range(p):
                    XtWX[j, k] += r[j] * mu * r[k]
        bn = mp.lu_solve(XtWX, XtWz)
        d = max(abs(bn[j] - b[j]) for j in range(p))
        b = bn
        if d < mp.mpf("1e-30"):
            break
    # information at the estimate
    I = mp.matrix(p, p)
    ll = mp.mpf(0)
    for r, yi, oi in zip(X, y, off):
        eta = oi + sum(r[j] * b[j] for j in range(p))
        mu = mp.exp(eta)
        ll += yi * eta - mu
        for j in range(p):
            for k in range(p):
                I[j, k] += r[j] * mu * r[k]
    C = I ** -1
    se = [mp.sqrt(C[j, j]) for j in range(p)]
    return [b[j] for j in range(p)], se, ll


def pieces(rows, split):
    """(des, exposure, period 0-based, x) per piece."""
    out = []
    for org, des, ts, tf, x in rows:
        if not split:
            out.append((des, tf - ts, 0, x))
            continue
        bounds = [ts] + [t for t in TP if ts < t < tf] + [tf]
        for j in range(len(bounds) - 1):
            s, t = bounds[j], bounds[j + 1]
            last = j == len(bounds) - 2
            per = max(l for l in range(len(TP)) if s >= TP[l])
            out.append((des if last else 0, t - s, per, x))
    return out


def fit(rows, model):
    split = model != 2
    pcs = pieces(rows, split)
    npd = len(TP) if split else 1
    res = []
    for k in (1, 2):
        X, y, off = [], [], []
        for des, e, per, x in pcs:
            r = [1.0 if per == l else 0.0 for l in range(npd)]
            if model == 16:
                for v in x:
                    r += [v if per == l else 0.0 for l in range(npd)]
            else:
                r += x
            X.append(r)
            y.append(1 if des == k else 0)
            off.append(math.log(e))
        b, se, llp = poisson_irls(X, y, off)
        slog = sum(mp.log(mp.mpf(e)) for (des, e, per, x) in pcs if des == k)
        res.append((b, se, llp - slog))
    return res


def main():
    if sys.argv[1:] == ["gen"]:
        generate()
        generate_mix()
        return
    rows = read()
    ev = [sum(1 for r in rows if r[1] == k) for k in (1, 2)]
    print("events", ev, "censored", sum(1 for r in rows if r[1] == 0))
    # null model: E (log(E/T) - 1) per transition
    T = sum(r[3] - r[2] for r in rows)
    ll0 = sum(e * (math.log(e / T) - 1) for e in ev)
    print("LL0 %.17g" % ll0)
    for model in (2, 3, 16):
        res = fit(rows, model)
        ll = sum(r[2] for r in res)
        print("model %d loglik %s" % (model, mp.nstr(ll, 17)))
        for b, se, _ in res:
            for bj, sj in zip(b, se):
                print("  %s %s" % (mp.nstr(bj, 17), mp.nstr(sj, 17)))


main()
