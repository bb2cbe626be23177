# Actuarial life tables of veteran.dat computed from the textbook formulas
# (exposed n' = n - cfrac w, q = d/n', S the product of 1 - q, Greenwood
# error S sqrt(sum q/(p n')), density S q_k/h, rate 2 f/(S + S_end),
# density error f sqrt(G + p/(q n')), rate error r sqrt((1 - (h r/2)^2)/(q n')),
# median by linear interpolation), for comparison with the tables of
# life.cf.  veteran.dat: time, status, trt and 1 for squamous or small
# cell type of survival::veteran.  Usage: Rscript ltb_ref.R
d <- read.table("veteran.dat", col.names=c("time","status","trt","sqs"))
lt <- function(time, dest, tp, cfrac) {
  m <- length(tp); j <- findInterval(time, tp); j[j < 1] <- 1
  ks <- sort(unique(dest[dest > 0]))
  N <- W <- E <- numeric(m); D <- matrix(0, m, length(ks))
  for (i in seq_along(time)) {
    if (dest[i] == 0) W[j[i]] <- W[j[i]] + 1
    else { E[j[i]] <- E[j[i]] + 1; k <- match(dest[i], ks); D[j[i], k] <- D[j[i], k] + 1 }
  }
  N[1] <- length(time); for (i in 2:m) N[i] <- N[i-1] - E[i-1] - W[i-1]
  R <- N - cfrac * W
  S <- 1; G <- 0; med <- NA
  for (i in 1:m) {
    q <- E[i]/R[i]; p <- 1 - q
    line <- sprintf("%8.2f N %d W %d R %.1f", tp[i], N[i], W[i], R[i])
    for (k in seq_along(ks)) line <- paste(line, sprintf("D%d %d prob %.6f", ks[k], D[i,k], D[i,k]/R[i]))
    line <- paste(line, sprintf("S %.6f se %.6f", S, S*sqrt(G)))
    if (i < m) {
      h <- tp[i+1] - tp[i]; Se <- S*p
      for (k in seq_along(ks)) {
        f <- S*D[i,k]/R[i]/h; r <- 2*f/(S+Se)
        line <- paste(line, sprintf("f %.6f r %.6f", f, r))
        if (length(ks) == 1) line <- paste(line, sprintf("fe %.6f re %.6f",
          sqrt(G + p/(q*R[i]))*q*S/h, r*sqrt((1-(h*r/2)^2)/(q*R[i]))))
      }
      if (S > 0.5 && Se <= 0.5) med <- tp[i] + (S - 0.5)*h/(S - Se)
      G <- G + q/(p*R[i]); S <- Se
    }
    cat(line, "\n")
  }
  cat("median", sprintf("%.2f", med), "\n")
}
lt(d$time, d$status, c(0,30,60,90,180,365), 0.5)
lt(d$time[d$trt==1], d$status[d$trt==1], c(0,90,180,365), 0)
lt(d$time, d$status*(1+d$sqs), c(0,90,180,365), 0.5)
