# The 2-cliques of the Florentine families (networkx
# florentine_families_graph, nodes numbered 1 ... 15 in sorted name order,
# as in flor.dat): the maximal cliques of at least 3 members of the graph
# joining every two nodes at most 2 apart (all_pairs_shortest_path_length,
# find_cliques).  flor2.ref: one line each (size, then the nodes
# ascending), lines sorted.
#   /usr/bin/python3 ggref.py
import networkx as nx
G = nx.florentine_families_graph()
idx = {v: i + 1 for i, v in enumerate(sorted(G))}
sp = dict(nx.all_pairs_shortest_path_length(G, cutoff=2))
H = nx.Graph()
H.add_nodes_from(G)
H.add_edges_from((a, b) for a in G for b in sp[a] if a != b)
rows = sorted(" ".join(map(str, [len(c)] + sorted(idx[v] for v in c)))
              for c in nx.find_cliques(H) if len(c) >= 3)
with open("flor2.ref", "w") as f:
    f.write("".join(r + "\n" for r in rows))
