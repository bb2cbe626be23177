# Reference values of the descriptive-statistics cases, printed as the
# mdef( lines the command files hold: Rscript stats_ref.R
f <- function(name, m) {
  m <- as.matrix(m)
  cat(sprintf("mdef(%s,%d,%d)=%s;\n", name, nrow(m), ncol(m),
              paste(sprintf("%.17g", as.vector(t(m))), collapse = ",")))
}
x <- iris[, 1:4]
st <- function(d) t(sapply(d, function(v) c(min(v), max(v), mean(v), sd(v), sum(v))))
cat("# dstat\n")
f("R0", cbind(0, st(x)))
f("RG", rbind(cbind(0, st(x[iris$Species == "setosa", ])),
              cbind(1, st(x[iris$Species == "versicolor", ])),
              cbind(2, st(x[iris$Species == "virginica", ]))))
# Case weights w = species code (1, 2, 3): weighted.mean and the frequency
# weight deviation sqrt(sum w (x - m)^2 / (W - 1)).
w <- as.integer(iris$Species)
wm <- sapply(x, weighted.mean, w = w)
wsd <- sapply(seq_along(x), function(j) sqrt(sum(w * (x[[j]] - wm[j])^2) / (sum(w) - 1)))
f("RW", cbind(wm, wsd))
cat("# quant\n")
p <- c(0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.9)
f("RQ", t(sapply(x, quantile, probs = p, type = 7)))
cat("# cov, corr\n")
f("RC", cov(mtcars))
f("RR", cor(mtcars))
# Weighted by carb: cov.wt(cor = TRUE) and its frequency-weight covariance
# (cov.wt with method "ML" times W / (W - 1) where W = sum(carb)).
cw <- cov.wt(mtcars, wt = mtcars$carb / sum(mtcars$carb), cor = TRUE)
f("RWR", cw$cor)
W <- sum(mtcars$carb)
f("RWC", cov.wt(mtcars, wt = mtcars$carb / W, method = "ML")$cov * W / (W - 1))
cat("# atab\n")
cl <- cut(mtcars$mpg, c(-Inf, 15, 20, 25, Inf), right = FALSE)
f("RA", cbind(as.vector(table(cl)), tapply(mtcars$mpg, cl, mean), tapply(mtcars$hp, cl, mean)))
