#!/bin/sh
# Builds zelk (installing the compiler tools when they are missing on a
# Debian machine) and runs it on a real example: the whole word FILE in the
# system's stdio.h, with the per-file count.
set -eu
cd "$(dirname "$0")/.."
. scripts/needs.sh
install_missing g++ g++ cmake cmake ninja ninja-build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build zelk
./build/zelk FILE /usr/include/stdio.h /w /m || true
