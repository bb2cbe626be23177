# The R references of the ratio benchmarks of nuq_bench, on the files the
# benchmarks write, with the data already in memory; each prints the
# least of three elapsed times as "<what> <seconds>".
#   Rscript bench/ref_bench.R lowess FILE   (x y pairs)
#   Rscript bench/ref_bench.R lm FILE       (y and ten regressors)
args <- commandArgs(trailingOnly = TRUE)
least <- function(f) min(sapply(1:3, function(i) system.time(f())[["elapsed"]]))
if (args[1] == "lowess") {
  p <- read.table(args[2])
  cat(sprintf("lowess %.4f\n", least(function() lowess(p$V1, p$V2, f = 0.3, iter = 2, delta = 0.1))))
} else if (args[1] == "lm") {
  d <- as.data.frame(matrix(scan(args[2], quiet = TRUE), ncol = 11, byrow = TRUE))
  cat(sprintf("lm %.4f\n", least(function() lm(V1 ~ ., data = d))))
}
