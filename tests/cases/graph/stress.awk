# Kruskal's stress of the coordinates of a gpro records file (node x y)
# against the edge file (i j d):  awk -f stress.awk coords edges
NR == FNR { x[$1] = $2; y[$1] = $3; next }
{ e = sqrt((x[$1] - x[$2]) ^ 2 + (y[$1] - y[$2]) ^ 2); s += (e - $3) ^ 2; t += e * e }
END { printf "stress of the written coordinates %.4f\n", sqrt(s / t) }
