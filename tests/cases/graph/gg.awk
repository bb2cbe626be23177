# Reads an unvalued edge file (node node value) and then ggcliq records
# (number, size, nodes ...); prints the number of records and how many of
# them hold a pair farther apart than 2: in the whole graph, or with
# -v inside=1 along paths inside the record's own nodes.
#   awk [-v inside=1] -f gg.awk edges.dat sets.out
NR == FNR { e[$1 " " $2] = 1; e[$2 " " $1] = 1; node[$1] = 1; node[$2] = 1; next }
{
  n++
  split("", in_set)
  for (i = 3; i <= NF; i++) in_set[$i] = 1
  far = 0
  for (i = 3; i <= NF && !far; i++)
    for (j = i + 1; j <= NF && !far; j++)
      if (!near($i, $j)) far = 1
  bad += far
}
END { print n, "records,", bad + 0, "with a pair farther than 2" }
function near(a, b,  w) {
  if ((a " " b) in e) return 1
  for (w in node)
    if ((!inside || (w in in_set)) && ((a " " w) in e) && ((w " " b) in e)) return 1
  return 0
}
