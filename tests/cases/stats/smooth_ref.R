# Reference series of the smoother cases on Nile, printed as the mdef(
# lines the command files hold: Rscript smooth_ref.R
f <- function(name, v) cat(sprintf("mdef(%s,%d,1)=%s;\n", name, length(v), paste(sprintf("%.17g", v), collapse = ",")))
x <- as.vector(Nile); n <- length(x)
w <- c(0.125, 0.25, 0.25, 0.25, 0.125)
# Copy-on: stats::filter's interior values, the two ends kept.
a <- as.vector(stats::filter(x, w)); a[is.na(a)] <- x[is.na(a)]
f("RA1", a)
# Replicate: the series padded with its end values; r=2 as two passes.
rep1 <- function(v) as.vector(stats::filter(c(v[1], v[1], v, v[n], v[n]), w))[3:(n + 2)]
f("RA2", rep1(x))
f("RA3", rep1(rep1(x)))
f("RM1", as.vector(smooth(x, kind = "3R", endrule = "copy")))
f("RM2", as.vector(smooth(x, kind = "3", endrule = "Tukey")))
s3rss <- function(v) {
  v <- as.vector(smooth(v, kind = "3R", endrule = "copy"))
  v <- as.vector(smooth(v, kind = "S", endrule = "copy"))
  as.vector(smooth(v, kind = "S", endrule = "copy"))
}
f("RM3", s3rss(x))
f("RM4", s3rss(x) + s3rss(x - s3rss(x)))
