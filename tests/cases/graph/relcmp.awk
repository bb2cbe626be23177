# Largest relative difference between field f of the records file and
# the numbers of line k of a reference file (fields 2 on):
#   awk -v k=1 [-v f=2] [-v a=1] -f relcmp.awk ref file
# (a=1: the absolute values of the field, for vectors up to sign)
NR == FNR { if ($1 == k) for (i = 2; i <= NF; i++) r[++nr] = $i; next }
{ v = $(f ? f : 2); if (a && v < 0) v = -v; x = r[++m]; e = (v - x) / (x != 0 ? x : 1); if (e < 0) e = -e; if (e > big) big = e }
END { printf "%d of %d values, %s\n", m, nr, (m == nr && big < 2e-6) ? "agree" : "DIFFER " big }
