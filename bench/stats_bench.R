# The R side of stats_bench: the same work on the files the benchmark
# writes in the temporary directory, on data already in memory.
#   Rscript bench/stats_bench.R [directory]
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args)) args[1] else Sys.getenv("TMPDIR", "/tmp")
f <- file.path(dir, "nuq_dstat_bench.dat")
d <- as.data.frame(matrix(scan(f, quiet = TRUE), ncol = 10, byrow = TRUE))
p <- c(0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.9)
t1 <- system.time(sapply(d, function(v) c(min(v), max(v), mean(v), sd(v), sum(v))))
t2 <- system.time(lapply(d, quantile, probs = p, type = 7))
t3 <- system.time(lapply(d, function(v) table(trunc(v))))
t6 <- system.time(for (v in d[, 1:2]) order(v))
cat(sprintf("order of two columns %.3f s\n", t6[["elapsed"]]))
cat(sprintf("dstat %.3f s, quant %.3f s, freq1 %.3f s\n", t1[["elapsed"]], t2[["elapsed"]], t3[["elapsed"]]))
p <- read.table(file.path(dir, "nuq_smooth_bench.dat"))
t4 <- system.time(lowess(p$V1, p$V2, f = 0.3, iter = 2, delta = 0.1))
t5 <- system.time(smooth.spline(p$V1, p$V2))
cat(sprintf("lowess %.3f s, smooth.spline %.3f s\n", t4[["elapsed"]], t5[["elapsed"]]))
