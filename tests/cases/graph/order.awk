# Compares the order in field 2 of a becl records file with the order of
# the reference line of orientation a and starting node t:
#   awk -v a=1 -v t=8 -f order.awk becl.ref file
NR == FNR { if ($1 == a && $2 == t) { c = $3; for (i = 4; i <= NF; i++) r[++nr] = $i } next }
{ if ($2 != r[++m]) bad++ }
END { print (m == nr && !bad) ? "order as the full evaluation, criterion " c : "ORDER DIFFERS" }
