#!/bin/sh
# Builds NUQ and runs every test: the optimised build, then the build with
# AddressSanitizer and UndefinedBehaviorSanitizer ("tools/test.sh release"
# or "tools/test.sh sanitize" runs one of them).
set -e
cd "$(dirname "$0")/.."
JOBS=$(nproc 2>/dev/null || echo 4)
run() {
  dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  (cd "$dir" && ctest --output-on-failure -j "$JOBS")
}
what=${1:-all}
if [ "$what" = all ] || [ "$what" = release ]; then
  run build -DCMAKE_BUILD_TYPE=Release
fi
if [ "$what" = all ] || [ "$what" = sanitize ]; then
  UBSAN_OPTIONS=print_stacktrace=1 \
    run build-sanitize -DCMAKE_BUILD_TYPE=Debug -DNUQ_SANITIZE=ON -DNUQ_BENCH=OFF
fi
