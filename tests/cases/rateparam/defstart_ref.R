# Reference values of defstart.cf: the fits of rate from the default
# starting values on survival::pbc, veteran and heart.
# Writes pbc.dat (days, death (status 2), age in years, bilirubin,
# albumin; all 418 cases) and prints the mdef( lines of defstart.cf.
# vet.dat, vetm.dat and heart.dat come from rateparam_ref.R.
# Usage: Rscript defstart_ref.R
library(survival)
library(numDeriv)
p <- pbc
write.table(data.frame(p$time, as.integer(p$status == 2), p$age, p$bili, p$albumin), "pbc.dat",
            row.names = FALSE, col.names = FALSE)
p <- read.table("pbc.dat", col.names = c("days", "d", "age", "bili", "alb"))
p$T <- p$days / 365.25; p$AGE10 <- p$age / 10; p$LBILI <- log(p$bili)
out <- function(name, est, ll) {
  cat(sprintf("mdef(R%s,%d,1)=%s;\n", name, length(est), paste(sprintf("%.15g", est), collapse = ",")))
  cat(sprintf("mdef(L%s,1,1)=%.15g;\n", name, ll))
}
# Weibull (model 7): A = -coefficients, B = -log(scale); model 13 with
# kgam=1: A = coefficients, B = log(scale).
m <- survreg(Surv(T, d) ~ AGE10 + LBILI + alb, data = p, dist = "weibull")
out("PW", c(-coef(m), -log(m$scale)), m$loglik[2])
out("PG", c(coef(m), log(m$scale)), m$loglik[2])
m <- survreg(Surv(days, d) ~ age + LBILI, data = p, dist = "weibull")
out("PD", c(-coef(m), -log(m$scale)), m$loglik[2])
# Model 7 with a gamma mixture on heart's (start, stop] episodes: a =
# exp(X A), shape al = exp(B), variance th = exp(D), the frailty drawn at
# entry: log L = sum d log(h(t)) - (1/th + d) log(1 + th (H(t) - H(s))),
# H = (a t)^al; Nelder-Mead, BFGS, then Newton steps on numDeriv's
# derivatives.
h <- read.table("heart.dat", col.names = c("start", "stop", "event", "age", "surgery", "transplant"))
X <- cbind(1, h$age, h$transplant)
f <- function(p) {
  a <- exp(X %*% p[1:3]); al <- exp(p[4]); th <- exp(p[5])
  H <- (a * h$stop)^al; Hs <- (a * h$start)^al
  sum(h$event * (log(al) + al * log(a) + (al - 1) * log(h$stop)) - (1 / th + h$event) * log(1 + th * (H - Hs)))
}
nf <- function(p) { r <- -f(p); if (is.finite(r)) r else 1e300 }
x <- optim(c(-5, 0, 0, -0.5, -1), nf, control = list(reltol = 1e-14, maxit = 50000))$par
x <- optim(x, nf, method = "BFGS", control = list(reltol = 1e-15, maxit = 20000))$par
for (i in 1:6) x <- x - solve(hessian(f, x), grad(f, x))
out("HM", x, f(x))
