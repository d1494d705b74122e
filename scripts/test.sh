#!/bin/sh
# Builds zelk and runs the whole test suite (unit tests and end-to-end runs,
# the terminal tests included). Installs what the build needs when it is
# missing on a Debian machine.
set -eu
cd "$(dirname "$0")/.."

. scripts/needs.sh
install_missing g++ g++ cmake cmake ninja ninja-build python3 python3 tmux tmux \
  /usr/include/gtest/gtest.h libgtest-dev

build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" ${CMAKE_ARGS:-} >/dev/null
ninja -C "$build"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
