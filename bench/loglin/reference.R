# The same fits in R for comparison: glm(poisson) of the pair model and
# stats::loglin of every margin set of the screening (timed separately).
d <- read.table("cells.dat", col.names = c("A", "B", "C", "D", "N"))
for (v in c("A", "B", "C", "D")) d[[v]] <- factor(d[[v]])
options(contrasts = c("contr.sum", "contr.poly"))
print(system.time(m <- glm(N ~ (A + B + C + D)^2, family = poisson, data = d)))
tab <- xtabs(N ~ A + B + C + D, d)
sets <- list()
for (k in 1:3) {
  T <- combn(4, k, simplify = FALSE)
  sets[[length(sets) + 1]] <- T
  for (j in seq_along(T)) {
    sets[[length(sets) + 1]] <- T[-j]
    if (k > 1) {
      sets[[length(sets) + 1]] <- combn(T[[j]], k - 1, simplify = FALSE)
      sets[[length(sets) + 1]] <- list(T[[j]])
    }
  }
}
print(system.time(for (s in sets) stats::loglin(tab, s, eps = 0.25, iter = 20, print = FALSE)))
