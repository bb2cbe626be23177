#!/bin/sh
# The main road against its references, whole NUQ processes on files:
#   sh bench/road_bench.sh [nuq binary] [cases] [directory]
# Writes (once) the rate file, cases x (id, ending time, event, five
# covariates with 6 decimals: durations exponential with rate
# 0.1 exp(0.5 z1 - 0.3 z2 + 0.2 z3 + 0.1 z4 - 0.4 z5), censored uniformly on
# [0, 40]), and a file of cases x 10 numbers written with "%.17g".  Each
# job is timed three times and the least time taken; the ratios printed
# are the ones the jobs are judged by:
#   nvar( of the %.17g file over mawk '{s+=$2}' on it;
#   edef alone (nvar(+edef less nvar() over nvar( of the rate file;
#   Cox (Breslow), exponential, Weibull, log-normal and product-limit (the
#   whole process, reading included) over coxph, survreg and survfit of
#   R's survival package on the data already in memory (when Rscript with
#   the package is there).
nuq=${1:-build/nuq}
n=${2:-1000000}
dir=${3:-${TMPDIR:-/tmp}/nuq_road_bench}
mkdir -p "$dir" || exit 1
nuq=$(cd "$(dirname "$nuq")" && pwd)/$(basename "$nuq")
cd "$dir" || exit 1
awk=$(command -v mawk || command -v awk)

if [ ! -s rate$n.dat ]; then
  $awk -v n=$n 'function uni() { s = (s * 1664525 + 1013904223) % 4294967296; return (int(s / 256) + 0.5) / 16777216 }
  BEGIN {
    s = 4711; split("0.5 -0.3 0.2 0.1 -0.4", b, " ")
    for (i = 1; i <= n; i++) {
      eta = 0
      for (k = 1; k <= 5; k++) {
        v = (k % 2 == 0) ? (uni() < 0.5 ? 1 : 0) : uni() * 2 - 1
        z[k] = sprintf("%.6f", v); eta += b[k] * z[k]
      }
      dur = -log(uni()) / (0.1 * exp(eta)); cen = uni() * 40
      printf "%d %.6f %d %s %s %s %s %s\n", i, (dur < cen ? dur : cen) + 1e-6, dur <= cen, z[1], z[2], z[3], z[4], z[5]
    }
  }' > rate$n.dat || exit 1
fi
if [ ! -s g17_$n.dat ]; then
  $awk -v n=$n 'function uni() { s = (s * 1664525 + 1013904223) % 4294967296; return (int(s / 256) + 0.5) / 16777216 }
  BEGIN { s = 12345; for (i = 1; i <= n; i++) { for (k = 1; k <= 10; k++) printf (k > 1 ? " %.17g" : "%.17g"), (uni() - 0.3) * 1000 * uni(); printf "\n" } }' > g17_$n.dat || exit 1
fi

read="nvar(dfile=rate$n.dat,noc=$n,ID=c1,TF=c2,D=c3,Z1=c4,Z2=c5,Z3=c6,Z4=c7,Z5=c8);"
edef="edef(org=0,des=D,ts=0,tf=TF);"
printf '%s\n' "$read" > read.cf
printf '%s\n%s\n' "$read" "$edef" > edef.cf
for m in cox:1 exp:2 weib:7 lnorm:12; do
  printf '%s\n%s\nrate(xa(0,1)=Z1,Z2,Z3,Z4,Z5)=%s;\n' "$read" "$edef" "${m#*:}" > "${m%:*}.cf"
done
printf '%s\n%s\nple=ple.out;\n' "$read" "$edef" > ple.cf
printf 'nvar(dfile=g17_%s.dat,noc=%s,X{10}=c1);\n' $n $n > g17.cf

# least of three elapsed times of a command
least() {
  best=
  for i in 1 2 3; do
    s=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    e=$(date +%s.%N)
    best=$(echo "$s $e $best" | $awk '{t = $2 - $1; if ($3 == "" || t < $3) print t; else print $3}')
  done
  echo "$best" | $awk '{printf "%.3f", $1}'
}
ratio() { echo "$1 $2" | $awk '{printf "%.2f", $1 / $2}'; }

t_awk=$(least $awk '{s+=$2} END {print s}' g17_$n.dat)
t_g17=$(least "$nuq" cf=g17.cf)
echo "nvar( %.17g file  $t_g17 s   mawk $t_awk s   ratio $(ratio $t_g17 $t_awk)   (target <= 1.2)"
t_read=$(least "$nuq" cf=read.cf)
t_edef=$(least "$nuq" cf=edef.cf)
t_e=$(echo "$t_edef $t_read" | $awk '{print $1 - $2}')
echo "edef  $t_e s   nvar( $t_read s   ratio $(ratio $t_e $t_read)   (target <= 0.5)"

r=
if command -v Rscript > /dev/null 2>&1 && Rscript -e 'library(survival)' > /dev/null 2>&1; then
  cat > ref.R <<EOF
library(survival)
d <- read.table("rate$n.dat", col.names = c("id", "tf", "ev", "z1", "z2", "z3", "z4", "z5"))
best <- function(e) min(replicate(3, system.time(eval(e))[["elapsed"]]))
f <- Surv(tf, ev) ~ z1 + z2 + z3 + z4 + z5
cat("cox", best(quote(coxph(f, data = d, ties = "breslow"))), "\n")
cat("exp", best(quote(survreg(f, data = d, dist = "exponential"))), "\n")
cat("weib", best(quote(survreg(f, data = d, dist = "weibull"))), "\n")
cat("lnorm", best(quote(survreg(f, data = d, dist = "lognormal"))), "\n")
cat("ple", best(quote(survfit(Surv(tf, ev) ~ 1, data = d))), "\n")
EOF
  r=$(Rscript ref.R 2> /dev/null)
fi
for job in cox:0.20 exp:0.20 weib:0.25 lnorm:0.25 ple:0.40; do
  name=${job%:*}
  t=$(least "$nuq" cf=$name.cf)
  ref=$(echo "$r" | $awk -v j=$name '$1 == j {print $2}')
  if [ -n "$ref" ]; then
    echo "$name  $t s   R $ref s   ratio $(ratio $t $ref)   (target <= ${job#*:})"
  else
    echo "$name  $t s   (no R reference)"
  fi
done
