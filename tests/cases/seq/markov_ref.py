#!/usr/bin/python3
"""Reference data and reference values of the markov case.

  markov_ref.py gen     writes markov.dat (sequences) and markovep.dat (their
                        episodes) from a seeded generator
  markov_ref.py check   computes every figure of markov.cf from the textbook
                        definitions, independently of the program, and
                        compares them with the files cat'ed in markov.expected

Generator: the Park-Miller minimal standard (x = 16807 x mod 2^31 - 1,
seed 20261229), u = x / (2^31 - 1).  60 cases, 12 time points, a Markov
chain over the states 1, 2, 3, 5 (rows of P below); a point is missing
with probability 0.12, every 15th case is empty, and X (column 13) is
case mod 3.
"""
import math
import sys

STATES = [1, 2, 3, 5]
P = [[0.6, 0.2, 0.1, 0.1], [0.15, 0.6, 0.15, 0.1], [0.1, 0.2, 0.5, 0.2], [0.1, 0.1, 0.2, 0.6]]
NCASE, NT = 60, 12


class PM:
    def __init__(self, seed):
        self.x = seed

    def u(self):
        self.x = (16807 * self.x) % 2147483647
        return self.x / 2147483647.0


def pick(probs, u):
    c = 0.0
    for i, p in enumerate(probs):
        c += p
        if u < c:
            return i
    return len(probs) - 1


def generate():
    g = PM(20261229)
    rows = []
    for c in range(NCASE):
        seq = []
        s = pick([0.25] * 4, g.u())
        for t in range(NT):
            if t > 0:
                s = pick(P[s], g.u())
            miss = g.u() < 0.12
            seq.append(-1 if miss or (c + 1) % 15 == 0 else STATES[s])
        rows.append(seq)
    return rows


def episodes(rows):
    """One episode per run of equal valid states: id, state, ts, tf."""
    out = []
    for c, seq in enumerate(rows):
        t = 0
        while t < NT:
            if seq[t] < 0:
                t += 1
                continue
            u = t
            while u < NT and seq[u] == seq[t]:
                u += 1
            out.append((c + 1, seq[t], t, u))
            t = u
    return out


def write_data():
    rows = generate()
    with open("markov.dat", "w") as f:
        for c, seq in enumerate(rows):
            f.write(" ".join(str(s) for s in seq) + " %d\n" % ((c + 1) % 3))
    with open("markovep.dat", "w") as f:
        for e in episodes(rows):
            f.write("%d %d %d %d\n" % e)


def read_rows():
    rows, xs = [], []
    for line in open("markov.dat"):
        v = [int(x) for x in line.split()]
        rows.append(v[:NT])
        xs.append(v[NT])
    return rows, xs


def sections(path):
    """The output of every $cat command in the expected protocol."""
    out, cur, on = {}, None, False
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith("$cat "):
            cur = line[5:]
            out[cur] = []
            on = True
        elif on and line.startswith("> end of shell execution."):
            on = False
        elif on:
            out[cur].append(line)
    return {k: [l for l in v if l.strip()] for k, v in out.items()}


def ints(lines):
    return [[int(x) for x in l.split()] for l in lines if not l.startswith("#")]


def check():
    rows, xs = read_rows()
    sec = sections("markov.expected")
    idx = {s: i for i, s in enumerate(STATES)}
    n = len(STATES)
    bad = 0

    def expect(name, got, want):
        nonlocal bad
        if got != want:
            bad += 1
            print("MISMATCH", name)
            for g, w in zip(got, want):
                if g != w:
                    print("  got ", g, "\n  want", w)
                    break

    # seqsd: cases per state at each time point, with sel=X>0 for the second.
    for name, sel in (("sd.out", lambda c: True), ("sdsel.out", lambda c: xs[c] > 0)):
        want = []
        cases = [c for c in range(NCASE) if sel(c)]
        for t in range(NT):
            cnt = [sum(1 for c in cases if rows[c][t] == s) for s in STATES]
            miss = sum(1 for c in cases if rows[c][t] < 0)
            want.append([t] + cnt + [sum(cnt), miss, len(cases)])
        expect(name, ints(sec[name]), want)

    # seqev: moves between consecutive valid time points.
    ev = {}
    for seq in rows:
        for t in range(NT - 1):
            a, b = seq[t], seq[t + 1]
            if a >= 0 and b >= 0 and a != b:
                ev[(a, b)] = ev.get((a, b), 0) + 1
    want = [[a, b, ev[(a, b)]] for a in STATES for b in STATES if (a, b) in ev]
    expect("ev.out", ints(sec["ev.out"]), want)

    # seqlg: first and last valid point, gaps strictly between them.
    want = []
    for c, seq in enumerate(rows):
        valid = [t for t in range(NT) if seq[t] >= 0]
        if not valid:
            want.append([c + 1, -1, -1, 0, 0, 0, 0, 0, xs[c]])
            continue
        f, l = valid[0], valid[-1]
        gaps, run = [], 0
        for t in range(f, l + 1):
            if seq[t] < 0:
                run += 1
            elif run:
                gaps.append(run)
                run = 0
        want.append([c + 1, f, l, l - f + 1, sum(gaps), min(gaps) if gaps else 0,
                     max(gaps) if gaps else 0, len(gaps), xs[c]])
    expect("lg.out", ints(sec["lg.out"]), want)

    # seqgc: durations and runs per state over first ... last, missing apart.
    want = []
    for c, seq in enumerate(rows):
        valid = [t for t in range(NT) if seq[t] >= 0]
        if not valid:
            continue
        part = seq[valid[0]:valid[-1] + 1]
        keys = STATES + [-1]
        dur = [sum(1 for s in part if (s if s >= 0 else -1) == k) for k in keys]
        runs = [part[0]] + [part[i] for i in range(1, len(part)) if part[i] != part[i - 1]]
        eps = [sum(1 for r in runs if r == k) for k in keys]
        nds = sum(1 for d in dur[:n] if d > 0)
        want.append([c + 1, len(part), nds, len(runs) - 1] + dur + eps)
    expect("gc.out", ints(sec["gc.out"]), want)

    # seqen and seqtp: Shannon entropy (natural log) and row shares.
    got = [[float(x) for x in l.split()] for l in sec["en.out"] if not l.startswith("#")]
    for t in range(NT):
        cnt = [sum(1 for seq in rows if seq[t] == s) for s in STATES]
        N = sum(cnt)
        ent = -sum(k / N * math.log(k / N) for k in cnt if k > 0) if N else 0.0
        g = got[t]
        if g[0] != t or g[1] != N or abs(g[2] - ent) > 1e-8 * max(1.0, ent):
            bad += 1
            print("MISMATCH en.out", t, g, N, ent)
    got = [[float(x) for x in l.split()] for l in sec["tp.out"]]
    for t in range(NT - 1):
        tab = [[0] * (n + 1) for _ in range(n)]
        N = ch = 0
        for seq in rows:
            if seq[t] < 0:
                continue
            i = idx[seq[t]]
            j = idx[seq[t + 1]] if seq[t + 1] >= 0 else n
            tab[i][j] += 1
            N += 1
            ch += j != i
        want = []
        for i in range(n):
            tot = sum(tab[i])
            want += [tab[i][k] / tot if tot else 0.0 for k in range(n + 1)]
        want.append(ch / N if N else 0.0)
        g = got[t]
        if g[0] != t or g[1] != N or any(abs(a - b) > 1e-8 for a, b in zip(g[2:], want)) or \
                len(g) != 2 + len(want):
            bad += 1
            print("MISMATCH tp.out", t)

    # seqmd ev=[1,1,2]: discrete-time risk sets for the move 1 -> 2.
    want = []
    recs = evs = 0
    for t in range(1, NT):
        risk = sum(1 for seq in rows if seq[t - 1] == 1 and seq[t] >= 0)
        evt = sum(1 for seq in rows if seq[t - 1] == 1 and seq[t] == 2)
        want.append([t, risk, evt])
        recs += risk
        evs += evt
    table = []
    lines = open("markov.expected").read().split("\n")
    k = lines.index("Time  Risk Set  Events")
    for l in lines[k + 2:k + 2 + NT - 1]:
        table.append([int(x) for x in l.split()])
    expect("seqmd table", table, want)
    md = ints(sec["md.out"])
    if len(md) != recs or sum(r[2] for r in md) != evs:
        bad += 1
        print("MISMATCH md.out", len(md), recs, sum(r[2] for r in md), evs)
    # xe=[1,3,5,1]: moves 3 -> 5 before the event time and their lag dummies.
    for r in md:
        c, t = r[0] - 1, r[1]
        moves = [k for k in range(1, t) if rows[c][k - 1] == 3 and rows[c][k] == 5]
        last = moves[-1] if moves else -1
        wantx = [len(moves), last] + [1 if last >= 0 and t == last + l else 0 for l in range(2)]
        if r[3 + NT - 1:] != wantx or r[3 + t - 1] != 1 or sum(r[3:3 + NT - 1]) != 1:
            bad += 1
            print("MISMATCH md.out record", r, wantx)

    # seqpe gives back every non-empty sequence; seqpd layouts hold the states.
    nonempty = [c for c in range(NCASE) if any(s >= 0 for s in rows[c])]
    expect("pe.out", ints(sec["pe.out"]), [[u + 1] + rows[c] for u, c in enumerate(nonempty)])
    expect("pd1.out", ints(sec["pd1.out"]), [[c + 1] + rows[c] for c in range(NCASE)])
    expect("pd2.out", ints(sec["pd2.out"]), [[c + 1, 1] + rows[c] for c in range(NCASE)])
    expect("pd3.out", ints(sec["pd3.out"]),
           [[c + 1, t, rows[c][t]] for c in range(NCASE) for t in range(NT)])
    rebuilt = {}
    for c, e, org, des, ts, tf in ints(sec["pd4.out"]):
        seq = rebuilt.setdefault(c, [None] * NT)
        for t in range(ts, tf):
            seq[t] = org
        seq[tf] = des
    expect("pd4.out", [rebuilt[c + 1] for c in range(NCASE)], rows)

    print("markov reference: %d mismatches" % bad)
    return 1 if bad else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["gen"]:
        write_data()
    else:
        sys.exit(check())
