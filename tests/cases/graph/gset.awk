# The sets of a ggcliq output file, one line each: size, then the members.
{ s = $2; for (i = 3; i <= NF; i++) s = s " " $i; print s }
