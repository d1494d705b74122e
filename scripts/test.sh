#!/bin/sh
# Builds zelk and runs the whole test suite (unit tests and end-to-end runs,
# the terminal tests included). Installs what the build needs when it is
# missing on a Debian machine.
set -eu
cd "$(dirname "$0")/.."

need=""
command -v g++ >/dev/null 2>&1 || need="$need g++"
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v ninja >/dev/null 2>&1 || need="$need ninja-build"
command -v python3 >/dev/null 2>&1 || need="$need python3"
command -v tmux >/dev/null 2>&1 || need="$need tmux"
[ -e /usr/include/gtest/gtest.h ] || need="$need libgtest-dev"
if [ -n "$need" ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q && $sudo apt-get install -y -q $need
fi

build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" ${CMAKE_ARGS:-} >/dev/null
ninja -C "$build"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
