# Runs outfiles_ro.cf (through a copy of the program $1 runs) as a user
# who may not write ro/ro.txt: the one running, or nobody where that is root.
mkdir ro
chmod 777 ro
echo old > ro/ro.txt
chmod 444 ro/ro.txt
cp "$(readlink /proc/$1/exe)" ./nuqcopy
as=
if [ "$(id -u)" = 0 ]; then as='setpriv --reuid=65534 --regid=65534 --clear-groups'; fi
$as ./nuqcopy cf=outfiles_ro.cf 2>/dev/null | grep Error
cat ro/ro.txt
ls ro
