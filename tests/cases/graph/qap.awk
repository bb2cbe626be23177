# Reads an 8 x 8 instance (64 lines "F D", row i then column j, -1 as 0)
# and gqap records (i, pi(i)); prints C(pi) = sum D(i,j) F(pi(i),pi(j))
# and whether it is at least the optimum given by -v opt=.
#   awk -v opt=98 -f qap.awk qap8.dat q.out
NR == FNR { k = NR - 1; i = int(k / 8) + 1; j = k % 8 + 1; F[i, j] = $1 < 0 ? 0 : $1; D[i, j] = $2 < 0 ? 0 : $2; next }
{ p[$1] = $2 }
END {
  for (i = 1; i <= 8; i++) for (j = 1; j <= 8; j++) c += D[i, j] * F[p[i], p[j]]
  print "recomputed cost", c, (c >= opt ? "at least" : "BELOW"), "the optimum", opt
}
