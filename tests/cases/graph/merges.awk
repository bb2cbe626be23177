# Compares the merges (step, p, q) of an hcls records file with line k of
# a reference file holding them as triples:
#   awk -v k=5 -f merges.awk ref file
NR == FNR { if ($1 == k) for (i = 2; i <= NF; i++) r[++nr] = $i; next }
{ if ($1 != r[++m] || $3 != r[++m] || $4 != r[++m]) bad++ }
END { print (m == nr && !bad) ? "merges as the full scan" : "MERGES DIFFER" }
