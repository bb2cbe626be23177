# Writes a full n x n instance (-v n=): every off-diagonal value 1000 in
# two columns, -1 (no edge) on the diagonal.
BEGIN { for (i = 1; i <= n; i++) for (j = 1; j <= n; j++) print (i == j ? -1 : 1000), (i == j ? -1 : 1000) }
