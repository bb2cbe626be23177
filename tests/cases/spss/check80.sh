# Every line of the file has 80 characters.
awk 'length($0) != 80 { print "line", NR, length($0) }' x.por
echo checked
