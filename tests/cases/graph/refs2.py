# References of the path cases (igraph 0.10 and networkx 2.8), on the
# files of refs.py: run refs.py first, then  python3 refs2.py
#
# flor.dat: the Florentine families (nodes 1-15 in name order, value 1);
# lesmis.dat: Les Miserables (nodes 1-77 in name order, weights).
import igraph, networkx as nx

def load(path):
    return [tuple(int(x) for x in l.split()) for l in open(path)]

F = nx.florentine_families_graph()
fn = sorted(F.nodes())
with open("flor.dat", "w") as f:
    for u, v in F.edges():
        f.write("%d %d 1\n" % (fn.index(u) + 1, fn.index(v) + 1))
M = nx.les_miserables_graph()
mn = sorted(M.nodes())
with open("lesmis.dat", "w") as f:
    for u, v, d in M.edges(data=True):
        f.write("%d %d %d\n" % (mn.index(u) + 1, mn.index(v) + 1, d["weight"]))

def distsum(path, directed, weighted):
    recs = load(path)
    n = max(max(a, b) for a, b, _ in recs)
    g = igraph.Graph(n=n, edges=[(a - 1, b - 1) for a, b, _ in recs], directed=directed)
    w = [c for _, _, c in recs] if weighted else None
    D = g.distances(weights=w)
    fin = [x for r in D for x in r if x != float("inf")]
    return sum(fin), sum(1 for r in D for x in r if x == float("inf"))

for name, path in (("karate", "karate.dat"), ("lesmis", "lesmis.dat")):
    for directed in (False, True):
        for weighted in (False, True):
            s, u = distsum(path, directed, weighted)
            print(name, "directed" if directed else "undirected",
                  "weighted" if weighted else "unweighted", "sum", s, "unreachable", u)

# Simple paths of the Florentine families, every unordered pair once.
G = nx.Graph()
G.add_nodes_from(range(1, 16))
G.add_edges_from((a, b) for a, b, _ in load("flor.dat"))
pairs = paths = shortest = longest = 0
best = (0, None)
for s in range(1, 16):
    for t in range(s + 1, 16):
        ps = list(nx.all_simple_paths(G, s, t))
        if not ps:
            continue
        pairs += 1
        paths += len(ps)
        lens = [len(p) - 1 for p in ps]
        shortest += min(lens)
        longest += max(lens)
        if len(ps) > best[0]:
            best = (len(ps), (s, t))
print("florentine pairs with a path", pairs, "paths", paths, "shortest sum", shortest,
      "longest sum", longest, "most paths", best)

# Maximal flows of the karate club with its weights as capacities in both
# directions (karate2.dat: every edge record in both directions), summed
# over all ordered pairs.
recs = load("karate.dat")
with open("karate2.dat", "w") as f:
    for a, b, w in recs:
        f.write("%d %d %d\n%d %d %d\n" % (a, b, w, b, a, w))
g = igraph.Graph(n=34, edges=[(a - 1, b - 1) for a, b, _ in recs] + [(b - 1, a - 1) for a, b, _ in recs],
                 directed=True)
cap = [w for _, _, w in recs] * 2
tot = sum(g.maxflow_value(s, t, capacity=cap) for s in range(34) for t in range(34) if s != t)
print("karate max flows: pairs", 34 * 33, "sum", tot)

# Cycles of the Florentine families with both directions of each edge.
D = nx.DiGraph()
for a, b, _ in load("flor.dat"):
    D.add_edge(a, b)
    D.add_edge(b, a)
cyc = list(nx.simple_cycles(D))
lens = [len(c) for c in cyc]
print("florentine digraph cycles", len(cyc), "min", min(lens), "max", max(lens),
      "at most 4 nodes", sum(1 for l in lens if l <= 4))

# Spanning trees of the Florentine families' large component by Kirchhoff's
# theorem, and its cycles: the fundamental count k - m + 1 and every simple
# cycle (an edge set of the cycle space that is connected with all degrees
# 2), found over all combinations of a cycle basis.
import itertools
import numpy as np
H = G.subgraph(max(nx.connected_components(G), key=len)).copy()
L = nx.laplacian_matrix(H).toarray().astype(float)
print("florentine spanning trees", round(np.linalg.det(L[1:, 1:])))
basis = nx.cycle_basis(H)
def edges_of(c):
    return {frozenset((c[i], c[(i + 1) % len(c)])) for i in range(len(c))}
B = [edges_of(c) for c in basis]
simple = 0
for r in range(1, len(B) + 1):
    for comb in itertools.combinations(B, r):
        s = set()
        for e in comb:
            s ^= e
        S = nx.Graph(list(tuple(e) for e in s))
        if all(d == 2 for _, d in S.degree()) and nx.is_connected(S):
            simple += 1
print("florentine cycles: fundamental", len(basis), "simple", simple)

# Integrated ownership on shares derived from the karate weights: the
# record u -> v (u < v) holds w(u,v) / (1 + sum of the weights into v).
# From every source g the shares x solve x_v = sum over owners u of
# m(u,v) * (1 when u = g, else x_u), x_u = 0 for nodes not reached from g
# (a direct solve); summed over all sources and reached nodes.
into = {}
for a, b, w in recs:
    into[b] = into.get(b, 0) + w
with open("kshare.dat", "w") as f:
    for a, b, w in recs:
        f.write("%d %d %.17g\n" % (a, b, w / (1 + into[b])))
sh = {(a, b): w / (1 + into[b]) for a, b, w in recs}
D = nx.DiGraph()
D.add_nodes_from(range(1, 35))
D.add_edges_from(sh)
tot = 0.0
nrec = 0
for g0 in range(1, 35):
    R = sorted({g0} | nx.descendants(D, g0))
    idx = {v: i for i, v in enumerate(R)}
    A = np.zeros((len(R), len(R)))
    b = np.zeros(len(R))
    for (u, v), m in sh.items():
        if v in idx and u in idx:
            if u == g0:
                b[idx[v]] += m
            elif u != v:
                A[idx[v], idx[u]] += m
    x = np.linalg.solve(np.eye(len(R)) - A, b)
    tot += x.sum()
    nrec += len(R)
print("karate ownership records", nrec, "sum of integrated shares %.6f" % tot)

# Maximal cliques of at least 3 members (networkx find_cliques) of the
# karate club and Les Miserables, and the minimal linear assignment of the
# Davis co-attendance matrix (scipy linear_sum_assignment; davis7.dat holds
# the 18 x 18 matrix of 14 minus the women's common events, 100 on the
# diagonal, so that a woman is paired with whom she shares most).
from scipy.optimize import linear_sum_assignment
for name, path in (("karate", "karate.dat"), ("lesmis", "lesmis.dat")):
    H = nx.Graph()
    H.add_edges_from((a, b) for a, b, _ in load(path))
    cl = [c for c in nx.find_cliques(H) if len(c) >= 3]
    print(name, "cliques of at least 3", len(cl), "largest", max(len(c) for c in cl),
          "members in all", sum(len(c) for c in cl))
Dv = nx.davis_southern_women_graph()
women = sorted(Dv.graph["top"])
A = np.zeros((18, 18), dtype=int)
for i, a in enumerate(women):
    for j, b in enumerate(women):
        A[i, j] = 14 - len(set(Dv[a]) & set(Dv[b])) if i != j else 100
with open("davis7.dat", "w") as f:
    for i in range(18):
        for j in range(18):
            f.write("%d\n" % A[i, j])
r, c = linear_sum_assignment(A)
print("davis assignment minimal cost", A[r, c].sum())

# Compact sets of the karate club and Les Miserables with their weights
# as values: the sets of at least two nodes that are components of a
# threshold graph (edges of value at most t) whose largest inside value is
# below the smallest value of an edge leaving them, the whole graph left out.
for name, path in (("karate", "karate.dat"), ("lesmis", "lesmis.dat")):
    H = nx.Graph()
    for a, b, w in load(path):
        H.add_edge(a, b, weight=w)
    found = set()
    for t in sorted({w for _, _, w in load(path)}):
        T = nx.Graph()
        T.add_nodes_from(H)
        T.add_edges_from((a, b) for a, b, d in H.edges(data=True) if d["weight"] <= t)
        for c in nx.connected_components(T):
            if len(c) < 2 or len(c) == H.number_of_nodes():
                continue
            inside = max(d["weight"] for a, b, d in H.subgraph(c).edges(data=True))
            leave = min(d["weight"] for a, b, d in H.edges(c, data=True) if (a in c) != (b in c))
            if inside < leave:
                found.add(frozenset(c))
    print(name, "compact sets", len(found), "members in all", sum(len(c) for c in found))
