# The unpacked BIG.DAT member: lung.dat twenty times, each line behind its
# 0-based number in six columns and a blank.
for k in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do cat lung.dat; done |
  awk '{ printf "%6d %s\n", NR - 1, $0 }' > big.dat
