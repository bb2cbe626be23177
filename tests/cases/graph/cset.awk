# The sets of a gcliq output file, one line each: size, then the members.
{ s = $3; for (i = 4; i <= NF; i++) s = s " " $i; print s }
