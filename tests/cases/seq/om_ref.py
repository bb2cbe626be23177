#!/usr/bin/python3
"""Reference data and reference values of the om case (optimal matching and
pattern search).

  om_ref.py gen     writes om.dat from a seeded generator
  om_ref.py check   recomputes every distance, common subsequence and
                    pattern count of om.cf independently (Needleman-Wunsch,
                    Gotoh for affine gap costs, the textbook LCS, a
                    backtracking pattern matcher) and compares them with the
                    files cat'ed in om.expected

Generator: Park-Miller minimal standard (x = 16807 x mod 2^31 - 1, seed
777), u = x / (2^31 - 1).  60 cases; two sequences per case (Y0..Y19 and
Z0..Z19) over the states 1, 2, 4, 6 on 20 time points: a run of length 4 to
20 at a random offset, each state kept with probability 0.6; every 12th
case has an empty Y sequence, every 7th one missing point inside Y.
"""
import sys

STATES = [1, 2, 4, 6]
NCASE, NT = 60, 20
SUB = [[0, 1, 3, 2], [1, 0, 1.5, 2.5], [3, 1.5, 0, 1], [2, 2.5, 1, 0]]
POS = [0.5 + 0.1 * p for p in range(NT)]


class PM:
    def __init__(self, seed):
        self.x = seed

    def u(self):
        self.x = (16807 * self.x) % 2147483647
        return self.x / 2147483647.0


def one_seq(g):
    row = [-1] * NT
    length = 4 + int(g.u() * 17)
    start = int(g.u() * (NT - length + 1))
    s = int(g.u() * 4)
    for t in range(start, start + length):
        if g.u() >= 0.6:
            s = int(g.u() * 4)
        row[t] = STATES[s]
    return row, start, length


def generate():
    g = PM(777)
    rows = []
    for c in range(NCASE):
        y, start, length = one_seq(g)
        if (c + 1) % 12 == 0:
            y = [-1] * NT
        elif (c + 1) % 7 == 0:
            y[start + 1 + int(g.u() * (length - 2))] = -1
        z, _, _ = one_seq(g)
        rows.append((y, z))
    return rows


def write_data():
    with open("om.dat", "w") as f:
        for y, z in generate():
            f.write(" ".join(str(v) for v in y + z) + "\n")


def read_rows():
    ys, zs = [], []
    for line in open("om.dat"):
        v = [int(x) for x in line.split()]
        ys.append(v[:NT])
        zs.append(v[NT:])
    return ys, zs


def extract(row, skip_gaps=False, skip_same=False):
    """The sequence between the first and last valid point; None if unusable."""
    valid = [t for t in range(NT) if row[t] >= 0]
    if not valid:
        return []
    out = []
    for t in range(valid[0], valid[-1] + 1):
        if row[t] < 0:
            if not skip_gaps:
                return None
            continue
        if skip_same and out and out[-1] == row[t]:
            continue
        out.append(row[t])
    return out


def nw(a, b, sub, ind, full=False):
    """Minimal alignment cost; ind(p) the indel cost at position p."""
    m, n = len(a), len(b)
    D = [[0.0] * (n + 1) for _ in range(m + 1)]
    for k in range(1, n + 1):
        D[0][k] = D[0][k - 1] + ind(k - 1)
    for k in range(1, m + 1):
        D[k][0] = D[k - 1][0] + ind(k - 1)
    for r in range(1, m + 1):
        for j in range(1, n + 1):
            D[r][j] = min(D[r - 1][j - 1] + (0 if a[r - 1] == b[j - 1] else sub(a[r - 1], b[j - 1])),
                          D[r][j - 1] + ind(j - 1), D[r - 1][j] + ind(r - 1))
    return D if full else D[m][n]


def gotoh(a, b, alpha, beta):
    """Gaps of length k cost alpha + (k - 1) beta; substitution 2."""
    INF = float("inf")
    m, n = len(a), len(b)
    D = [[INF] * (n + 1) for _ in range(m + 1)]
    E = [[INF] * (n + 1) for _ in range(m + 1)]  # ends with an insertion
    F = [[INF] * (n + 1) for _ in range(m + 1)]  # ends with a deletion
    D[0][0] = 0
    for k in range(1, n + 1):
        E[0][k] = D[0][k] = alpha + (k - 1) * beta
    for k in range(1, m + 1):
        F[k][0] = D[k][0] = alpha + (k - 1) * beta
    for r in range(1, m + 1):
        for j in range(1, n + 1):
            E[r][j] = min(D[r][j - 1] + alpha, E[r][j - 1] + beta)
            F[r][j] = min(D[r - 1][j] + alpha, F[r - 1][j] + beta)
            D[r][j] = min(D[r - 1][j - 1] + (0 if a[r - 1] == b[j - 1] else 2), E[r][j], F[r][j])
    return D[m][n]


def lcs(a, b):
    m, n = len(a), len(b)
    L = [[0] * (n + 1) for _ in range(m + 1)]
    for i in range(m):
        for j in range(n):
            L[i + 1][j + 1] = L[i][j] + 1 if a[i] == b[j] else max(L[i][j + 1], L[i + 1][j])
    return L[m][n]


def is_subseq(x, a):
    it = iter(a)
    return all(v in it for v in x)


def match_len(p, x, s):
    """Lengths of every match of pattern p starting at x[s]."""
    out = set()

    def prev(k):
        return x[k - 1] if k > 0 else 0

    def go(r, k):
        if r == len(p):
            if k > s:
                out.add(k - s)
            return
        f = p[r]
        if f == "*":
            for e in range(k, len(x) + 1):
                go(r + 1, e)
        elif f == "-":
            go(r + 1, k)
            e = k
            while e < len(x) and (e == k or x[e] == prev(e)):
                e += 1
                go(r + 1, e)
        elif f == "+":
            e = k
            while e < len(x) and x[e] == prev(e):
                e += 1
                go(r + 1, e)
        elif f == "?":
            if k < len(x):
                go(r + 1, k + 1)
        elif k < len(x) and x[k] == f:
            go(r + 1, k + 1)

    go(0, s)
    return out


def count_matches(p, x):
    s = c = 0
    while s < len(x):
        ls = match_len(p, x, s)
        if ls:
            c += 1
            s += max(ls)
        else:
            s += 1
    return c


def sections(path):
    """The non-empty lines cat'ed by every $cat command of the protocol."""
    from markov_ref import sections as cat_sections
    return {k: [l for l in v if l.strip()] for k, v in cat_sections(path).items()}


def nums(lines):
    return [[float(v) for v in l.split()] for l in lines]


def check():
    ys, zs = read_rows()
    sec = sections("om.expected")
    bad = 0

    def close(x, y):
        return abs(x - y) <= 1e-5 * max(1.0, abs(y)) + 0.005  # written with 2 decimals

    def report(name, rec, want):
        nonlocal bad
        bad += 1
        if bad < 20:
            print("MISMATCH", name, rec, want)

    seqs = [extract(y) for y in ys]
    d2 = lambda a, b: 2
    one = lambda p: 1.0
    sub_m = lambda a, b: SUB[STATES.index(a)][STATES.index(b)]
    absd = lambda a, b: abs(a - b)
    # Data-based costs from the transitions of every usable sequence.
    cnt = {(i, j): 0 for i in STATES for j in STATES}
    for q in seqs:
        if q:
            for u, v in zip(q, q[1:]):
                cnt[(u, v)] += 1
    prob = {}
    for i in STATES:
        tot = sum(cnt[(i, j)] for j in STATES)
        for j in STATES:
            prob[(i, j)] = cnt[(i, j)] / tot if tot else 0.0
    datc = lambda a, b: 2 - prob[(a, b)] - prob[(b, a)]

    usable = [c for c in range(NCASE) if seqs[c]]
    pairs = {(j, k) for j in usable for k in usable if k < j}
    runs = [("d1.out", d2, one, None), ("d2.out", sub_m, lambda p: 1.5, None),
            ("d3.out", d2, lambda p: POS[p], None), ("d4.out", absd, one, None),
            ("d5.out", None, None, (2.0, 0.5)), ("d6.out", datc, one, None),
            ("d11.out", d2, one, None)]
    for name, sub, ind, aff in runs:
        recs = nums(sec[name])
        seen = set()
        for r in recs:
            j, k = int(r[0]) - 1, int(r[1]) - 1
            seen.add((j, k))
            a, b = seqs[j], seqs[k]
            want = gotoh(a, b, *aff) if aff else nw(a, b, sub, ind)
            if int(r[2]) != len(a) or int(r[3]) != len(b) or not close(r[4], want):
                report(name, r, want)
        if name in ("d1.out", "d11.out") and seen != pairs:
            report(name, "pairs", len(seen))
        if name not in ("d1.out", "d11.out") and not seen <= pairs:
            report(name, "pairs", len(seen))
    # s=2: LCS length and a common subsequence of both.
    for r in sec["d7.out"]:
        v = [int(float(x)) for x in r.split()]
        j, k = v[0] - 1, v[1] - 1
        a, b = seqs[j], seqs[k]
        ln = v[5]
        elems = v[6:6 + ln]
        if ln != lcs(a, b) or not is_subseq(elems, a) or not is_subseq(elems, b) or \
                any(x != -1 for x in v[6 + ln:]) or len(v) != 6 + NT:
            report("d7.out", v, lcs(a, b))
    # s=1 against references 3 and 10: D[j][j], then the last row or column.
    for r in nums(sec["d8.out"]):
        c = int(r[0]) - 1
        a = seqs[c]
        pos = 2
        for ref in (3, 10):
            b = seqs[ref - 1]
            D = nw(a, b, d2, one, full=True)
            m, n = len(a), len(b)
            k = min(m, n)
            want = [D[i][i] for i in range(1, k + 1)]
            want += [D[i][n] for i in range(k + 1, m + 1)] if m > k else [D[m][i] for i in range(k + 1, n + 1)]
            want += [-1] * (NT - len(want))
            got = r[pos:pos + NT]
            pos += NT
            if any(not close(g, w) for g, w in zip(got, want)):
                report("d8.out", (c + 1, ref), want)
    # m=2: the Y and Z sequences of each case.
    for r in nums(sec["d9.out"]):
        c = int(r[0]) - 1
        a, b = seqs[c], extract(zs[c])
        want = nw(a, b, d2, one)
        if int(r[1]) != len(a) or int(r[2]) != len(b) or not close(r[3], want):
            report("d9.out", r, want)
    # max=1: never below the full distance; the same pair against a
    # reference gives the same value.
    band = {}
    for r in nums(sec["d10.out"]):
        j, k = int(r[0]) - 1, int(r[1]) - 1
        band[(j, k)] = r[4]
        if r[4] < nw(seqs[j], seqs[k], d2, one) - 1e-6:
            report("d10.out", r, "below")
    for r in nums(sec["d10b.out"]):
        j = int(r[0]) - 1
        for ref, d in zip((5, 1), r[2:4]):
            if ref - 1 < j and abs(band[(j, ref - 1)] - d) > 1e-6:
                report("d10b.out", (j + 1, ref), band[(j, ref - 1)])
    # sm=1,2 with default costs.
    sk = [extract(y, True, True) for y in ys]
    for r in nums(sec["d12.out"]):
        j, k = int(r[0]) - 1, int(r[1]) - 1
        want = nw(sk[j], sk[k], d2, one)
        if not close(r[4], want):
            report("d12.out", r, want)
    # Patterns.
    pats = [[1, 2], [2, "?", 2], ["*", 4], [1, "+"], [1, "-", 2], ["?", "-", "?"], ["+"],
            [4, "*", 1], ["-", 6], [2, "+", "*", 1]]
    for name, flags in (("p1.out", (False, False)), ("p2.out", (False, True))):
        recs = [[int(x) for x in l.split()] for l in sec[name]]
        want_cases = [c for c in range(NCASE) if extract(ys[c], *flags)]
        if [r[0] - 1 for r in recs] != want_cases:
            report(name, "cases", want_cases)
        for r in recs:
            x = extract(ys[r[0] - 1], *flags)
            want = [count_matches(p, x) for p in pats]
            if r[1] != len(x) or r[2:] != want:
                report(name, r, want)
    print("om reference: %d mismatches" % bad)
    return 1 if bad else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["gen"]:
        write_data()
    else:
        sys.exit(check())
