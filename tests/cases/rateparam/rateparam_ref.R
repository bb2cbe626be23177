# Reference values of the rate models 4 to 21 of rateparam.cf, by routes
# independent of NUQ: survreg for the Weibull, log-logistic and log-normal
# models without mixture (and model 13 with kgam=1), and for the others a
# direct maximisation of the closed-form likelihood (Nelder-Mead and BFGS
# with optim, then Newton steps on numDeriv derivatives) with standard
# errors from numDeriv::hessian.
# Writes vet.dat, heart.dat and lnoff.dat and prints the mdef( lines of rateparam.cf.
# Usage: Rscript rateparam_ref.R
library(survival)
library(numDeriv)
v <- veteran
write.table(data.frame(v$time, v$status, v$karno, v$age, v$trt), "vet.dat",
            row.names = FALSE, col.names = FALSE)
h <- heart
write.table(data.frame(h$start, h$stop, h$event, round(h$age, 4), h$surgery,
                       as.integer(as.character(h$transplant))),
            "heart.dat", row.names = FALSE, col.names = FALSE)
h <- read.table("heart.dat", col.names = c("start", "stop", "event", "age", "surgery", "transplant"))
tt <- v$time; d <- v$status
X <- cbind(1, v$karno, v$age, v$trt)

out <- function(name, est, se, ll) {
  cat(sprintf("mdef(R%s,%d,1)=%s;\n", name, length(est), paste(sprintf("%.15g", est), collapse = ",")))
  cat(sprintf("mdef(S%s,%d,1)=%s;\n", name, length(se), paste(sprintf("%.15g", se), collapse = ",")))
  cat(sprintf("mdef(L%s,1,1)=%.15g;\n", name, ll))
}
fit <- function(name, f, x0, d = NULL) {
  nf <- function(p) { r <- -f(p); if (is.finite(r)) r else 1e300 }
  x <- optim(x0, nf, control = list(reltol = 1e-14, maxit = 50000))$par
  x <- optim(x, nf, method = "BFGS", control = list(reltol = 1e-15, maxit = 20000))$par
  # numDeriv's default Richardson steps; the log-normal offset fit takes
  # d = 1e-3, where 1e-2 agrees to 7 digits and the default is lost in
  # rounding.
  hs <- function(x) if (is.null(d)) hessian(f, x) else hessian(f, x, method.args = list(d = d))
  for (i in 1:6) x <- x - solve(hs(x), grad(f, x))
  H <- hs(x)
  out(name, x, sqrt(diag(solve(-H))), f(x))
}
sr <- function(name, dist, sign) {
  m <- survreg(Surv(time, status) ~ karno + age + trt, data = v, dist = dist)
  ls <- log(m$scale)
  est <- c(sign * coef(m), sign * ls)
  out(name, est, sqrt(diag(vcov(m))), m$loglik[2])
}
# Models 7 and 9: a = exp(-location), shape exp(-log scale); model 12 as is.
sr("W", "weibull", -1)
sr("LL", "loglogistic", -1)
sr("LN", "lognormal", 1)

# Model 6, Gompertz: b = exp(X bb), g = c.
gomp <- function(p) {
  b <- exp(X %*% p[1:4]); g <- p[5]
  sum(d * log(b * exp(g * tt)) - b / g * (exp(g * tt) - 1))
}
fit("G", gomp, c(-5, 0, 0, 0, -0.001))
# Model 6, Makeham: a = exp(a0) added.
make <- function(p) {
  a <- exp(p[1]); b <- exp(X %*% p[2:5]); g <- p[6]
  sum(d * log(a + b * exp(g * tt)) - a * tt - b / g * (exp(g * tt) - 1))
}
fit("M", make, c(-7, -3, -0.03, 0, 0, -0.005))
# Model 8, sickle: a = exp(X ba), b = exp(b0).
sick <- function(p) {
  a <- exp(X %*% p[1:4]); b <- exp(p[5])
  sum(d * (log(a) + log(tt) - tt / b) - a * b * (b - (b + tt) * exp(-tt / b)))
}
fit("SI", sick, c(-8, -0.03, 0, 0, 5))
# Model 10, log-logistic (II): a = exp(a0), be = exp(b0), nu = exp(X c).
ll2 <- function(p) {
  a <- exp(p[1]); be <- exp(p[2]); nu <- exp(X %*% p[3:6])
  u <- (a * tt)^be
  sum(d * log(nu * be * (a * tt)^(be - 1) / (1 + u)) - nu / a * log(1 + u))
}
fit("L2", ll2, c(-4, 0.4, -4, -0.03, 0, 0))
# Model 12 with the offset om = exp(c0): t' = t - om (0.01 when not
# positive), on 300 durations 20 + lognormal(3 + 0.5 x, 0.8), censored
# uniformly on (20, 150) (lnoff.dat, seed 20261229).
set.seed(20261229)
n <- 300
xo <- round(runif(n), 3)
to <- 20 + exp(3 + 0.5 * xo + 0.8 * rnorm(n))
co <- runif(n, 20, 150)
lo <- data.frame(t = round(pmin(to, co), 3), d = as.integer(to <= co), x = xo)
write.table(lo, "lnoff.dat", row.names = FALSE, col.names = FALSE)
Xo <- cbind(1, lo$x)
lnoff <- function(p) {
  mu <- Xo %*% p[1:2]; s <- exp(p[3]); om <- exp(p[4])
  tp <- lo$t - om; tp[tp <= 0] <- 0.01
  z <- (log(tp) - mu) / s
  lS <- pnorm(z, lower.tail = FALSE, log.p = TRUE)
  sum(lS + lo$d * (dnorm(z, log = TRUE) - lS - log(s) - log(tp)))
}
fit("LO", lnoff, c(3, 0.5, -0.2, log(18)), 1e-3)
# Model 7 with the shape depending on trt.
wsh <- function(p) {
  a <- exp(X %*% p[1:4]); al <- exp(p[5] + p[6] * v$trt)
  sum(d * (log(al) + al * log(a) + (al - 1) * log(tt)) - (a * tt)^al)
}
fit("WS", wsh, c(-2.6, -0.035, 0, 0.1, 0, 0))
# Model 7 with delayed entry (heart: (start, stop]).
Xh <- cbind(1, h$age, h$surgery, h$transplant)
wde <- function(p) {
  a <- exp(Xh %*% p[1:4]); al <- exp(p[5])
  hs <- ifelse(h$start > 0, (a * h$start)^al, 0)
  sum(h$event * (log(al) + al * log(a) + (al - 1) * log(h$stop)) - ((a * h$stop)^al - hs))
}
fit("WD", wde, c(-5, 0, 0, 0, -0.5))
# Model 7 with a gamma mixture, th = exp(d0).
wmix <- function(p) {
  a <- exp(X %*% p[1:4]); al <- exp(p[5]); th <- exp(p[6])
  H <- (a * tt)^al
  sum(d * (log(al) + al * log(a) + (al - 1) * log(tt)) - (1 / th + d) * log(1 + th * H))
}
fit("WM", wmix, c(-2.6, -0.035, 0, 0.1, 0, -1))
# Model 13 with kgam=1 is survreg's Weibull with mu = eta_A, sigma = exp(eta_B).
m <- survreg(Surv(time, status) ~ karno + age + trt, data = v, dist = "weibull")
out("G1", c(coef(m), log(m$scale)), sqrt(diag(vcov(m))), m$loglik[2])
# Model 13 with kgam=2: log f and log S = log Q(2, w) (pgamma upper tail).
gg2 <- function(p) {
  k <- 2; mu <- X %*% p[1:4]; s <- exp(p[5])
  z <- (log(tt) - mu) / s; w <- k * exp(z / sqrt(k))
  lf <- (k - 0.5) * log(k) - lgamma(k) - log(s) - log(tt) + sqrt(k) * z - w
  lS <- pgamma(w, k, lower.tail = FALSE, log.p = TRUE)
  sum(d * lf + (1 - d) * lS)
}
fit("G2", gg2, c(2.4, 0.037, 0, -0.1, 0))
# Model 14, inverse Gaussian with drift a = X a and diffusion b = exp(b0)
# (the drift may be negative: the closed forms, not statmod).
Xi <- cbind(1, (v$karno - 60) / 10, v$trt)
ig <- function(p) {
  a <- Xi %*% p[1:3]; b <- exp(p[4])
  o1 <- (a * tt - 1) / (b * sqrt(tt)); o2 <- (a * tt + 1) / (b * sqrt(tt))
  S <- pnorm(-o1) - exp(2 * a / b^2 + pnorm(-o2, log.p = TRUE))
  lf <- dnorm(o1, log = TRUE) - log(b) - 1.5 * log(tt)
  sum(d * lf + (1 - d) * log(pmax(S, 1e-12)))
}
fit("IG", ig, c(0.006, -0.003, 0.002, -1.6))
# Models 20 and 21 on veteran in whole months (vetm.dat: months
# ceiling(time/30), status, destination 1 for squamous and large-cell
# tumours and 2 for the others, Karnofsky score, age, treatment): glm on
# the person-period rows, the period index as covariate for deg=1, with
# standard errors from the observed information (numDeriv::hessian of the
# glm log likelihood); with two destinations a direct maximisation of the
# coupled likelihood.
tm <- ceiling(v$time / 30)
d2 <- ifelse(v$status == 1, ifelse(v$celltype %in% c("squamous", "large"), 1, 2), 0)
write.table(data.frame(tm, v$status, d2, v$karno, v$age, v$trt), "vetm.dat",
            row.names = FALSE, col.names = FALSE)
pp <- do.call(rbind, lapply(seq_along(tm), function(j)
  data.frame(i = 1:tm[j], y = as.integer(1:tm[j] == tm[j] & v$status[j] == 1),
             karno = v$karno[j], age = v$age[j], trt = v$trt[j], d2 = d2[j], last = 1:tm[j] == tm[j])))
Xp <- cbind(1, pp$karno, pp$age, pp$trt)
for (lk in c("logit", "cloglog")) {
  for (deg in 0:1) {
    Xd <- if (deg == 1) cbind(Xp, pp$i) else Xp
    m <- glm(pp$y ~ Xd - 1, family = binomial(link = lk), control = glm.control(epsilon = 1e-14, maxit = 100))
    pr <- function(eta) if (lk == "logit") plogis(eta) else -expm1(-exp(eta))
    f <- function(b) { p <- pr(Xd %*% b); sum(pp$y * log(p) + (1 - pp$y) * log1p(-p)) }
    H <- hessian(f, coef(m))
    out(paste0(if (lk == "logit") "DL" else "DC", deg), coef(m), sqrt(diag(solve(-H))), f(coef(m)))
  }
}
# Two destinations, logistic, deg=0, covariate karno on both: in each
# month p_k = plogis(X b_k), log(1 - p_1 - p_2) without an event, log p_k
# at the event.
Xk <- cbind(1, pp$karno)
dd <- ifelse(pp$last, pp$d2, 0)
two <- function(b) {
  p1 <- plogis(Xk %*% b[1:2]); p2 <- plogis(Xk %*% b[3:4])
  sum(ifelse(dd == 1, log(p1), ifelse(dd == 2, log(p2), log(1 - p1 - p2))))
}
fit("D2", two, c(-1, -0.03, -1, -0.03))
# Models 4 and 5 on veteran with time in months (time/30), covariate karno
# centred and scaled ((karno - 60)/10): model 4 with deg=1, r = exp(X a) +
# b t; model 5 with deg=1 (the Gompertz rate exp(X a + b t), closed form)
# and deg=2 (exp(X a + b1 t + b2 t^2), H by 64-point Gauss-Legendre
# quadrature, statmod::gauss.quad).
tmo <- v$time / 30
Xm <- cbind(1, (v$karno - 60) / 10)
p4 <- function(p) {
  a <- exp(Xm %*% p[1:2]); r <- a + p[3] * tmo
  sum(d * log(r) - (a * tmo + p[3] * tmo^2 / 2))
}
fit("P4", p4, c(-2, -0.3, 0))
p51 <- function(p) {
  a <- exp(Xm %*% p[1:2]); b <- p[3]
  sum(d * (log(a) + b * tmo) - a * (exp(b * tmo) - 1) / b)
}
fit("P51", p51, c(-2, -0.3, -0.01))
library(statmod)
gq <- gauss.quad(64, "legendre")
p52 <- function(p) {
  a <- exp(Xm %*% p[1:2]); b1 <- p[3]; b2 <- p[4]
  I <- sapply(tmo, function(t) {
    u <- (gq$nodes + 1) * t / 2
    sum(gq$weights * exp(b1 * u + b2 * u^2)) * t / 2
  })
  sum(d * (log(a) + b1 * tmo + b2 * tmo^2) - a * I)
}
fit("P52", p52, c(-2, -0.3, -0.01, 0))
