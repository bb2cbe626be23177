# Road distances between 21 European cities (R's eurodist) as edges
# (euro.dat), and Kruskal's stress sqrt(sum (e - d)^2 / sum e^2) of the
# classical scaling configuration (cmdscale, k = 2): euro.ref.
#   Rscript euro.R
m <- as.matrix(eurodist)
n <- nrow(m)
con <- file("euro.dat", "w")
for (i in 1:(n-1)) for (j in (i+1):n) cat(i, j, m[i, j], "\n", file = con)
close(con)
e <- as.matrix(dist(cmdscale(eurodist, k = 2)))
u <- upper.tri(m)
cat(sprintf("%.6f\n", sqrt(sum((e[u] - m[u])^2) / sum(e[u]^2))), file = "euro.ref")
