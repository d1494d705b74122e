#!/bin/sh
# Builds zelk (installing the compiler tools when they are missing on a
# Debian machine) and runs it on a real example: the whole word FILE in the
# system's stdio.h, with the per-file count.
set -eu
cd "$(dirname "$0")/.."
. scripts/needs.sh
install_missing g++ g++ cmake cmake ninja ninja-build
configure_build build -DCMAKE_BUILD_TYPE=Release >/dev/null
run_build build zelk
# The exit status is the number of matching lines, far below 128 here; 128
# or more is a death by a signal.
status=0
./build/zelk FILE /usr/include/stdio.h /w /m || status=$?
if [ "$status" -ge 128 ]; then
  echo "try.sh: zelk failed with status $status" >&2
  exit 1
fi
