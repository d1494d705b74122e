#!/bin/sh
# Builds zelk and runs the whole test suite (unit tests and end-to-end runs,
# the terminal tests, the install and the man page included). Installs what
# the build needs when it is missing on a Debian machine.
set -eu
cd "$(dirname "$0")/.."

. scripts/needs.sh
install_missing g++ g++ cmake cmake ninja ninja-build python3 python3 tmux tmux less less \
  /usr/include/gtest/gtest.h libgtest-dev mandoc mandoc man man-db groff groff-base \
  dpkg-deb dpkg dpkg-shlibdeps dpkg-dev gzip gzip vim vim

build="${BUILD_DIR:-build}"
configure_build "$build" -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" ${CMAKE_ARGS:-} >/dev/null
run_build "$build"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
