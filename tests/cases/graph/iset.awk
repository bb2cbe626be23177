# Reads an edge file (node node value) and then either giset records (k,
# position, node: one set) or, with -v lines=1, a df= file (one set of node
# positions per line; positions are the node numbers in these graphs).
# Prints the number of sets, their sizes and how many pairs break the rule:
# adjacent pairs, or with -v clique=1 pairs without an edge.
#   awk [-v lines=1] [-v clique=1] -f iset.awk edges.dat sets.out
NR == FNR { e[$1 " " $2] = 1; e[$2 " " $1] = 1; next }
lines { nsets++; sizes = sizes " " NF; for (i = 1; i <= NF; i++) for (j = i + 1; j <= NF; j++) test($i, $j); next }
{ nsets = 1; m[++n] = $3 }
END {
  if (!lines) { sizes = " " n; for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) test(m[i], m[j]) }
  print nsets + 0, "sets, sizes" sizes, "bad pairs", bad + 0
}
function test(a, b) { if ((((a " " b) in e) ? 1 : 0) != (clique ? 1 : 0)) bad++ }
