#!/bin/sh
# Builds the libFuzzer targets with clang, under AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/ and runs each for a bounded
# time on its checked-in seed corpus (tests/fuzz/corpus/TARGET), all at
# once. Any finding fails the run; the input that caused it is kept under
# build-fuzz/artifacts/. Installs clang and its libFuzzer when missing on a
# Debian machine.
#
#   scripts/fuzz.sh                 every target, FUZZ_SECONDS (60) each
#   scripts/fuzz.sh search pattern  some targets
set -eu
cd "$(dirname "$0")/.."

. scripts/needs.sh
fuzzer_lib=$(ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-"$(uname -m)".a 2>/dev/null | head -n 1)
install_missing clang++-14 clang-14 "${fuzzer_lib:-/nonexistent}" libclang-rt-14-dev \
  cmake cmake ninja ninja-build

build="${FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
targets="${*:-switches pattern param_file search}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DBUILD_TESTING=OFF -DZELK_FUZZ=ON -DZELK_SANITIZE=ON >/dev/null
ninja -C "$build" $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)

mkdir -p "$build/artifacts"
pids=""
for t in $targets; do
  # New inputs go to the scratch corpus (listed first), never into the
  # checked-in seeds.
  mkdir -p "$build/corpus/$t"
  max_len=4096
  extra=""
  # Files long enough for the block search, from the start.
  [ "$t" = search ] && max_len=8192 && extra=-len_control=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len="$max_len" $extra -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    "$build/corpus/$t" "tests/fuzz/corpus/$t" >"$build/fuzz_$t.log" 2>&1 &
  pids="$pids $t:$!"
done

failed=0
for entry in $pids; do
  t=${entry%%:*}
  if wait "${entry#*:}"; then
    echo "fuzz $t: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz_$t.log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "fuzz $t: FAILED (log: $build/fuzz_$t.log)"
    tail -n 40 "$build/fuzz_$t.log"
    failed=1
  fi
done
exit $failed
