# Eigenvalues of the adjacency matrix of the karate club (karate.dat,
# unvalued) by LAPACK (numpy.linalg.eigh): gevval.ref holds the four of
# largest absolute value, gevvec.ref the absolute components of the
# leading eigenvector (node order).
#   /usr/bin/python3 gevref.py
import numpy as np
A = np.zeros((34, 34))
for line in open("karate.dat"):
    a, b, _ = map(int, line.split())
    A[a - 1, b - 1] = A[b - 1, a - 1] = 1
w, v = np.linalg.eigh(A)
o = sorted(range(34), key=lambda i: -abs(w[i]))
with open("gevval.ref", "w") as f:
    f.write("1 " + " ".join("%.12g" % w[i] for i in o[:4]) + "\n")
with open("gevvec.ref", "w") as f:
    f.write("1 " + " ".join("%.12g" % abs(x) for x in v[:, o[0]]) + "\n")
