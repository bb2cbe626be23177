#!/bin/sh
# Installs the Debian packages NUQ needs to build and test, where missing.
set -e
PKGS="g++ cmake ninja-build libgtest-dev libblas-dev libbenchmark-dev ghostscript"
missing=""
for p in $PKGS; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" != 0 ] && SUDO=sudo
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends $missing
