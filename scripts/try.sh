#!/bin/sh
# Builds zelk (installing the compiler tools when they are missing on a
# Debian machine) and runs it on a real example: the whole word FILE in the
# system's stdio.h, with the per-file count.
set -eu
cd "$(dirname "$0")/.."
need=""
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v ninja >/dev/null 2>&1 || need="$need ninja-build"
if [ -n "$need" ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q && $sudo apt-get install -y -q $need
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
ninja -C build zelk
./build/zelk FILE /usr/include/stdio.h /w /m || true
