# The R side of dstat_bench: the same summaries on the file the benchmark
# writes (nuq_dstat_bench.dat in the temporary directory), on data already
# in memory.  Rscript bench/dstat_bench.R [file]
args <- commandArgs(trailingOnly = TRUE)
f <- if (length(args)) args[1] else file.path(Sys.getenv("TMPDIR", "/tmp"), "nuq_dstat_bench.dat")
d <- as.data.frame(matrix(scan(f, quiet = TRUE), ncol = 10, byrow = TRUE))
p <- c(0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.9)
t1 <- system.time(sapply(d, function(v) c(min(v), max(v), mean(v), sd(v), sum(v))))
t2 <- system.time(lapply(d, quantile, probs = p, type = 7))
t3 <- system.time(lapply(d, function(v) table(trunc(v))))
cat(sprintf("dstat %.3f s, quant %.3f s, freq1 %.3f s\n", t1[["elapsed"]], t2[["elapsed"]], t3[["elapsed"]]))
