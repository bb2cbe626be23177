# Buckley-James iterations for lsreg1.cf, written from the textbook rule:
# least squares, then repeatedly: residuals e = y - Xb, Kaplan-Meier of
# the residuals (an event before a censored residual at equal values, the
# largest residual counted as an event), each censored response replaced
# by its fitted value plus E[e | e > e_i], least squares again; stop when
# max |b' - b| / max(|b'|, 1) < tol or after mxit iterations.
# Usage: Rscript bj_ref.R
d <- read.table("vet5.dat", col.names=c("time","status","karno","age","trt"))
y0 <- log(d$time); X <- cbind(1, d$karno, d$age, d$trt); cen <- d$status == 0
bj <- function(tol, mxit) {
  b <- solve(crossprod(X), crossprod(X, y0))
  for (it in 1:mxit) {
    e <- as.vector(y0 - X %*% b); n <- length(e)
    o <- order(e, cen)  # ascending, events first at ties
    m <- rep(1/n, n); mass <- numeric(n); carry <- 0
    for (k in 1:n) { mk <- 1/n + carry
      if (cen[o[k]] && k < n) { carry <- carry + mk/(n-k); mass[k] <- 0 } else mass[k] <- mk }
    ey <- y0
    for (k in 1:n) if (cen[o[k]] && k < n) {
      after <- (k+1):n; w <- mass[after]
      if (sum(w) > 0) ey[o[k]] <- (y0[o[k]] - e[o[k]]) + sum(w * e[o[after]]) / sum(w) }
    bn <- solve(crossprod(X), crossprod(X, ey))
    crit <- max(abs(bn - b) / pmax(abs(bn), 1)); b <- bn
    if (crit < tol) break
  }
  list(b=as.vector(b), it=it, crit=crit)
}
r <- bj(1e-10, 100); print(r$b, digits=12); cat("iterations", r$it, "\n")
r <- bj(0.001, 20); print(r$b, digits=12); cat("iterations", r$it, "crit", r$crit, "\n")
# Without censoring: lm after one iteration.
print(coef(lm(y0 ~ d$karno + d$age + d$trt)), digits=12)
# stanford2.dat (time, status, age of survival::stanford2): log10 time on
# age and age^2.  At the tolerance 0.001 it stops after 6 iterations; at
# 1e-10 the iteration settles into a two-cycle with a change of 0.0014.
s <- read.table("stanford2.dat", col.names=c("time","status","age"))
y0 <- log10(s$time); X <- cbind(1, s$age, s$age^2); cen <- s$status == 0
r <- bj(0.001, 20); print(r$b, digits=12); cat("iterations", r$it, "crit", r$crit, "\n")
r <- bj(1e-10, 30); print(r$b, digits=12); cat("iterations", r$it, "crit", r$crit, "\n")
