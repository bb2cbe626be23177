# Appends (through the program run by process $1) to a file 100 bytes below
# the file-size limit: the 300 new bytes would pass it, so the command fails
# and the file is cut back to its former length.
ulimit -f 8
lim=$(awk '/Max file size/ {print $4}' /proc/self/limits)
head -c $((lim - 100)) /dev/zero | tr '\0' 'x' > near.txt
for i in $(seq 30); do echo abcdefghij; done > add.txt
"$(readlink /proc/$1/exe)" cf=keepfail_append.cf 2>/dev/null | grep Error
[ "$(wc -c < near.txt)" = $((lim - 100)) ] && echo near.txt kept its length
