# Reads an edge file (node node value) and then clique records (component,
# number, size, nodes ...) and prints the number of records and how many of
# them miss an edge between two of their nodes:
#   awk -f complete.awk edges.dat cliques.out
NR == FNR { e[$1 " " $2] = 1; e[$2 " " $1] = 1; next }
{
  n++
  for (i = 4; i <= NF; i++)
    for (j = i + 1; j <= NF; j++)
      if (!(($i " " $j) in e)) { bad++; i = NF; break }
}
END { print n, bad + 0 }
