# Reference values of coal.cf: the bivariate probit of breathlessness and
# wheeze on age in the coal miners' data (VGAM::coalminers, 18282 miners
# in 9 age groups).  Writes coal.dat (breathlessness, wheeze, age group
# midpoint, number of miners) and prints the mdef( lines of coal.cf.
# Age enters as (age - 42) / 5; the correlation as its rhobit
# log((1 + r) / (1 - r)).  VGAM's binom2.rho fit, refined by Newton steps
# on numDeriv's derivatives of the grouped log likelihood
# sum n log P(cell).
# Usage: Rscript coal_ref.R
library(VGAM)
library(numDeriv)
d <- coalminers
rows <- do.call(rbind, lapply(1:9, function(i)
  data.frame(b = c(1, 1, 0, 0), w = c(1, 0, 1, 0), age = d$age[i],
             n = c(d$BW[i], d$BnW[i], d$nBW[i], d$nBnW[i]))))
write.table(rows, "coal.dat", row.names = FALSE, col.names = FALSE)
d$a <- (d$age - 42) / 5
m <- vglm(cbind(nBnW, nBW, BnW, BW) ~ a, binom2.rho, data = d)
ll <- function(b) {
  e1 <- b[1] + b[2] * d$a; e2 <- b[3] + b[4] * d$a; r <- tanh(b[5] / 2)
  p11 <- pbinorm(e1, e2, cov12 = r); p1 <- pnorm(e1); p2 <- pnorm(e2)
  sum(d$BW * log(p11) + d$BnW * log(p1 - p11) + d$nBW * log(p2 - p11) +
      d$nBnW * log(1 - p1 - p2 + p11))
}
x <- coef(m)[c(1, 4, 2, 5, 3)]
for (i in 1:4) x <- x - solve(hessian(ll, x), grad(ll, x))
cat(sprintf("mdef(RC,5,1)=%s;\n", paste(sprintf("%.15g", x), collapse = ",")))
cat(sprintf("mdef(LC,1,1)=%.15g;\n", ll(x)))
