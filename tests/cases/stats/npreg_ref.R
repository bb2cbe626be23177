# Reference records of the npreg cases (cars.dat and mcycle.dat, written
# from R's cars and MASS::mcycle): Rscript npreg_ref.R writes the *.ref
# files the command file reads.
library(MASS)
w <- function(m, f) write.table(m, f, row.names = FALSE, col.names = FALSE)
# LOWESS fits, in the order of the sorted x (tied x have equal fits).
w(lowess(cars$speed, cars$dist, f = 0.25, iter = 3, delta = 0.5)$y, "lw1.ref")
w(lowess(cars$speed, cars$dist, f = 2/3, iter = 0, delta = 0.21)$y, "lw2.ref")
w(lowess(mcycle$times, mcycle$accel, f = 0.1, iter = 2, delta = 0.57)$y, "lw3.ref")
w(lowess(mcycle$times, mcycle$accel, f = 0.5, iter = 5, delta = 1)$y, "lw4.ref")
# Windows [x0 - d/2, x0 + d/2] of speed around the points 5, 10, ..., 30
# (d = 4; the empty window at 30 gives no record): point number, x0,
# count, mean speed, mean dist and its n-1 standard deviation, and the
# triangle-kernel mean sum(K dist) / sum(K), K = (1 - |x0 - x| / h) / h.
pts <- seq(5, 30, 5); d <- 4; h <- d / 2
rows <- list(); rk <- list()
for (j in seq_along(pts)) {
  s <- abs(cars$speed - pts[j]) <= h
  if (!any(s)) next
  x <- cars$speed[s]; y <- cars$dist[s]
  sdv <- if (length(y) > 1) sd(y) else 0
  K <- (1 - abs(pts[j] - x) / h) / h
  rows[[length(rows) + 1]] <- c(j, pts[j], sum(s), mean(x), mean(y), sdv)
  rk[[length(rk) + 1]] <- c(j, pts[j], sum(s), mean(x), sum(K * y) / sum(K), sdv)
}
w(do.call(rbind, rows), "np1.ref")
w(do.call(rbind, rk), "np1k.ref")
# Quantiles (type 7) of dist in windows of width 6.
p <- c(0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.9)
rows <- list()
for (j in seq_along(pts)) {
  s <- abs(cars$speed - pts[j]) <= 3
  if (!any(s)) next
  rows[[length(rows) + 1]] <- c(j, pts[j], sum(s), mean(cars$speed[s]), quantile(cars$dist[s], p, type = 7))
}
w(do.call(rbind, rows), "np2.ref")
# Shares of the truncated values of dist / 10 in windows of width 6.
y10 <- trunc(cars$dist / 10); cats <- sort(unique(y10))
rows <- list()
for (j in seq_along(pts)) {
  s <- abs(cars$speed - pts[j]) <= 3
  if (!any(s)) next
  rows[[length(rows) + 1]] <- c(j, pts[j], sum(s), mean(cars$speed[s]), sapply(cats, function(k) mean(y10[s] == k)))
}
w(do.call(rbind, rows), "np3.ref")
cat(length(cats), "categories:", cats, "\n")
