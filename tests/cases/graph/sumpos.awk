# Sum of the fields from field f on (every d-th field, default every one)
# that are not negative, and the number of negative ones:
#   awk -v f=3 [-v d=2] -f sumpos.awk file
{ for (i = f; i <= NF; i += (d ? d : 1)) if ($i >= 0) s += $i; else u++ }
END { print s, u + 0 }
