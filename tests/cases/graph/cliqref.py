# The maximal cliques of networkx's gnm_random_graph(30, 150, seed=9)
# (nodes renumbered 1 ... 30): gnm30.dat holds its edges, cliq30.ref the
# 83 maximal cliques of at least 3 members by networkx's find_cliques,
# one line each (size, then the nodes ascending), lines sorted.
#   /usr/bin/python3 cliqref.py
import networkx as nx
G = nx.gnm_random_graph(30, 150, seed=9)
with open("gnm30.dat", "w") as f:
    for a, b in sorted(tuple(sorted(e)) for e in G.edges()):
        f.write("%d %d 1\n" % (a + 1, b + 1))
rows = sorted(" ".join(map(str, [len(c)] + sorted(v + 1 for v in c)))
              for c in nx.find_cliques(G) if len(c) >= 3)
with open("cliq30.ref", "w") as f:
    f.write("".join(r + "\n" for r in rows))
