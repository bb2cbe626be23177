# Writes the graph of graph_bench.cpp (same generator) as graph_bench.dat
# with the command file graph_bench.cf, and times igraph's reading and its
# components, articulation_points and minimum spanning tree on it.
#   python3 bench/graph_bench.py DIR;  cd DIR;  time nuq cf=graph_bench.cf
# With a second argument "components" it times only the components (the
# least of three) and prints "components <seconds>", as the graph
# benchmark of nuq_bench asks for.
import os, sys, time

N, R = 200000, 1000000
d = sys.argv[1] if len(sys.argv) > 1 else "."
x = 2463534242
def nxt():
    global x
    x ^= (x << 13) & 0xffffffff
    x ^= x >> 17
    x ^= (x << 5) & 0xffffffff
    return x
path = os.path.join(d, "graph_bench.dat")
with open(path, "w") as f:
    for _ in range(R):
        a = 1 + nxt() % N
        b = 1 + nxt() % N
        w = 1 + nxt() % 100
        f.write("%d %d %d\n" % (a, b, w))
    for i in range(N - 1):
        f.write("%d %d 1\n" % (N + 1 + i, N + 2 + i))
with open(os.path.join(d, "graph_bench.cf"), "w") as f:
    f.write("nvar(dfile=graph_bench.dat,noc=%d,A<5>=c1,B<5>=c2,W<5>=c3);\n" % (R + N - 1))
    f.write("gdd(gt=2)=A,B,W;\ntime;\ngcon=gcon.out;\ntime;\ngcut=gcut.out;\ntime;\n")
    f.write("gmst=gmst.out;\ntime;\n")
try:
    import igraph
except ImportError:
    sys.exit(3 if sys.argv[2:3] == ["components"] else 0)
if sys.argv[2:3] == ["components"]:
    g = igraph.Graph.Read_Ncol(path, names=True, weights=True, directed=False)
    best = None
    for _ in range(3):
        t0 = time.time()
        g.components()
        t = time.time() - t0
        best = t if best is None else min(best, t)
    print("components %.4f" % best)
    sys.exit(0)
t0 = time.time()
g = igraph.Graph.Read_Ncol(path, names=True, weights=True, directed=False)
t1 = time.time()
g.components()
t2 = time.time()
g.articulation_points()
t3 = time.time()
g.spanning_tree(weights=g.es["weight"])
t4 = time.time()
print("igraph read %.3f s, components %.3f s, articulation points %.3f s, mst %.3f s"
      % (t1 - t0, t2 - t1, t3 - t2, t4 - t3))

# The path and flow graphs of graph_bench.cpp: igraph's distances on 2,000
# nodes and 1e6 directed records, and its maximal flows of every ordered
# pair on 200 nodes and 1e4 records.
def gen(N, R):
    global x
    x = 2463534242
    return [(nxt() % N, nxt() % N, 1 + nxt() % 100) for _ in range(R)]
r = gen(2000, 1000000)
g = igraph.Graph(n=2000, edges=[(a, b) for a, b, _ in r], directed=True)
t0 = time.time()
g.distances(weights=[w for _, _, w in r])
print("igraph distances %.3f s" % (time.time() - t0))
r = gen(200, 10000)
g = igraph.Graph(n=200, edges=[(a, b) for a, b, _ in r], directed=True)
cap = [w for _, _, w in r]
t0 = time.time()
for a in range(200):
    for b in range(200):
        if a != b:
            g.maxflow_value(a, b, capacity=cap)
print("igraph max flows %.3f s" % (time.time() - t0))

# gap's matrix: 250,000 values of the generator (every third draw, as the
# value variable of graph_bench.cpp) as a 500 x 500 cost matrix.
import numpy as np
from scipy.optimize import linear_sum_assignment
r = gen(500, 250000)
C = np.array([w for _, _, w in r]).reshape(500, 500)
t0 = time.time()
rr, cc = linear_sum_assignment(C)
print("scipy linear_sum_assignment %.4f s, cost %d" % (time.time() - t0, C[rr, cc].sum()))
