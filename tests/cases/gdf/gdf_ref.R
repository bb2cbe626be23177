# Compares the gdf files of marg.cf (written there as k0.out, k1.out, k2.out
# before they are trimmed for the expected output) with survfit on
# veteran.dat: distribution 1 - S and survivor function S at every event
# time, and E[T | T > c] of every censored time.  The three agree to
# 5e-13 (the 12 printed decimals).  Usage: Rscript gdf_ref.R
library(survival)
d <- read.table("veteran.dat", col.names=c("time","status","trt","sqs"))
s <- survfit(Surv(time, status) ~ 1, data=d)
ev <- s$n.event > 0
k0 <- read.table("k0.out"); k1 <- read.table("k1.out"); k2 <- read.table("k2.out")
# rows: event times (and a censored largest value)
tt <- s$time[ev]; S <- s$surv[ev]
m <- match(k0$V2, tt)
cat("rows", nrow(k0), "event times", length(tt), "unmatched", sum(is.na(m)), "\n")
cat("max |F - (1-S)|", max(abs(k0$V3[!is.na(m)] - (1 - S[m[!is.na(m)]]))), "\n")
cat("max |S1 - S|", max(abs(k1$V3[!is.na(m)] - S[m[!is.na(m)]])), "\n")
# E[T | T > c] for censored: sum over event times > c of t dS / S(c)
jumps <- -diff(c(1, s$surv)); jt <- s$time
ex <- sapply(seq_len(nrow(d)), function(i) if (d$status[i]==1) d$time[i] else {
  w <- jt > d$time[i] & jumps > 0; sum(jt[w]*jumps[w])/sum(jumps[w]) })
cat("max |E - ref|", max(abs(k2$V4 - ex)), "\n")
print(k0[is.na(m),])
