# Reference values of the inequality cases, from the textbook formulas:
# Rscript ineq_ref.R writes states.dat and prints the mdef( lines.
s <- as.data.frame(state.x77)
write.table(s[, c("Population", "Income", "Area", "Frost")], "states.dat", row.names = FALSE, col.names = FALSE)
f <- function(name, m) {
  m <- as.matrix(m)
  cat(sprintf("mdef(%s,%d,%d)=%s;\n", name, nrow(m), ncol(m), paste(sprintf("%.17g", as.vector(t(m))), collapse = ",")))
}
# Count, min, max, weighted mean, sd with divisor W - 1, sd / mean, and the
# Gini coefficient over the pairs of different cases:
# sum_{i != j} w_i w_j |x_i - x_j| / (2 * mean * sum_{i != j} w_i w_j).
ineq <- function(x, w = rep(1, length(x))) {
  k <- x >= 0; x <- x[k]; w <- w[k]
  W <- sum(w); m <- sum(w * x) / W
  sd <- sqrt(sum(w * (x - m)^2) / (W - 1))
  ww <- outer(w, w); diag(ww) <- 0
  g <- sum(ww * abs(outer(x, x, "-"))) / (2 * m * sum(ww))
  c(length(x), min(x), max(x), m, sd, sd / m, g)
}
f("RI", t(sapply(s[, c("Population", "Income", "Area", "Frost")], ineq)))
f("RW", rbind(ineq(s$Income, s$Population)))
# Segregation of am over the classes of cyl, gear and carb: D-Index
# 0.5 sum |W0/G0 - W1/G1|, V-Ratio sum t (P - p)^2 / (G0 G1 / T), Gini
# 0.5 sum_{c != d} |p_c - p_d| t_c t_d / (G0 G1).
segr <- function(cl, g, w = rep(1, length(cl))) {
  W0 <- tapply(w * (g == 0), cl, sum); W1 <- tapply(w * (g > 0), cl, sum)
  G0 <- sum(W0); G1 <- sum(W1); T <- G0 + G1; t <- W0 + W1; p <- W1 / t
  D <- 0.5 * sum(abs(W0 / G0 - W1 / G1))
  V <- sum(t * (G1 / T - p)^2) / (G0 * G1 / T)
  G <- 0.5 * sum(abs(outer(p, p, "-")) * outer(t, t)) / (G0 * G1)
  c(length(t), T, G0, G1, D, V, G)
}
m <- mtcars
f("RS", rbind(segr(m$cyl, m$am), segr(m$gear, m$am), segr(m$carb, m$am)))
f("RSW", rbind(segr(m$cyl, m$am, m$wt), segr(m$gear, m$am, m$wt), segr(m$carb, m$am, m$wt)))
