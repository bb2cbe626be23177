# Builds the reference graphs of the graph cases and prints the values the
# cases are checked against (networkx 2.8).  Run with a Python that has
# networkx:  python3 refs.py
#
# refs.dat: Zachary's karate club (nodes 1-34, interaction weights), Les
# Miserables (nodes 101-177 in name order, co-occurrence weights), the
# Florentine families (nodes 201-215 in name order, weight 1) and two
# isolated nodes 301, 302 (records with value -1).  karate7.dat: the karate
# club as a full adjacency matrix (option 7; -1 where there is no edge);
# karate.dat its edge records from the smaller to the larger node.
import networkx as nx

K = nx.karate_club_graph()
M = nx.les_miserables_graph()
F = nx.florentine_families_graph()
G = nx.Graph()
recs = []
for u, v, d in K.edges(data=True):
    recs.append((u + 1, v + 1, d["weight"]))
mnames = sorted(M.nodes())
for u, v, d in M.edges(data=True):
    recs.append((101 + mnames.index(u), 101 + mnames.index(v), d["weight"]))
fnames = sorted(F.nodes())
for u, v in F.edges():
    recs.append((201 + fnames.index(u), 201 + fnames.index(v), 1))
for a, b, w in recs:
    G.add_edge(a, b, weight=w)
G.add_node(301)
G.add_node(302)
with open("refs.dat", "w") as f:
    for a, b, w in recs:
        f.write("%d %d %d\n" % (a, b, w))
    f.write("301 301 -1\n302 302 -1\n")
with open("karate.dat", "w") as f:
    for u, v, d in K.edges(data=True):
        f.write("%d %d %d\n" % (min(u, v) + 1, max(u, v) + 1, d["weight"]))
with open("karate7.dat", "w") as f:
    for i in range(34):
        for j in range(34):
            w = K[i][j]["weight"] if K.has_edge(i, j) else -1
            f.write("%d\n" % w)

def report(H, name):
    comps = sorted((len(c) for c in nx.connected_components(H)), reverse=True)
    cut = sorted(nx.articulation_points(H))
    # Blocks: biconnected components, an isolated node counting as one.
    blocks = len(list(nx.biconnected_components(H))) + sum(1 for v in H if H.degree(v) == 0)
    tmin = sum(d["weight"] for _, _, d in nx.minimum_spanning_edges(H, data=True))
    tmax = sum(d["weight"] for _, _, d in nx.maximum_spanning_edges(H, data=True))
    print(name, "components", len(comps), "sizes", comps)
    print(name, "cut nodes", len(cut), cut)
    print(name, "blocks", blocks)
    print(name, "spanning forest totals min", tmin, "max", tmax)
    print(name, "max degree", max(dict(H.degree()).values()))

report(G, "joined")
report(nx.relabel_nodes(K, lambda v: v + 1), "karate")
# Reachable sets of the karate club oriented from the smaller to the larger
# node number: sizes (the source not counted).
D = nx.DiGraph()
D.add_nodes_from(range(1, 35))
D.add_edges_from((min(u, v) + 1, max(u, v) + 1) for u, v in K.edges())
r = [len(nx.descendants(D, v)) for v in range(1, 35)]
print("oriented karate reachable: sources with r>0", sum(1 for x in r if x > 0),
      "max", max(r), "sum", sum(r))
