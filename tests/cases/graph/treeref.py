# A random tree of 30 nodes with weights (tree30.dat) and, by networkx,
# its centre (the lower of two) and the parents of a breadth-first walk
# from it (tree30.ref line 1: root, then the parent of each node, 0 at
# the root), and from node 7 (line 2).
#   /usr/bin/python3 treeref.py
import random
import networkx as nx
random.seed(46)
G = nx.Graph()
with open("tree30.dat", "w") as f:
    for v in range(2, 31):
        u = random.randint(1, v - 1)
        w = random.randint(1, 9)
        G.add_edge(u, v, weight=w)
        f.write("%d %d %d\n" % (u, v, w))
with open("tree30.ref", "w") as f:
    for k, root in ((1, min(nx.center(G))), (2, 7)):
        p = dict(nx.bfs_predecessors(G, root))
        f.write("%d %s\n" % (k, " ".join(str(p.get(v, 0)) for v in range(1, 31))))
    f.write("3 %d\n" % min(nx.center(G)))
