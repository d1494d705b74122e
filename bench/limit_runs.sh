#!/bin/bash
# zelk at the system's limits, each run set against the run without the
# limit: the kernel tree under small descriptor limits (ulimit -n) and small
# stacks (ulimit -s), on one CPU and on all, must write the same output and
# messages; an endless line from a pipe and a parameter file of millions of
# names must stay within their memory (peak resident size, /usr/bin/time).
# Not a test of the suite: it reads the shared kernel tree, and a series
# takes a minute or two.
#
# Usage: bench/limit_runs.sh [ZELK]   (default build/zelk)
set -eu
cd "$(dirname "$0")/.."
zelk=$(realpath "${1:-build/zelk}")
tree=$(realpath "$(ls -d bench/work/kernel/linux-source-*/ | head -1)")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpus="0-$(($(nproc) - 1))"

# Runs zelk with the arguments in $args in the tree under `ulimit $1` (none
# when empty) on CPUs $2; output and messages into $work/$3.out and .err.
run() {
  (cd "$tree" && { [ -z "$1" ] || ulimit $1; } &&
     exec taskset -c "$2" "$zelk" $args < /dev/null > "$work/$3.out" 2> "$work/$3.err") || true
}

set -f  # the patterns are zelk's
for args in "struct **/*.c" "spin_lock **/*.c **/*.h **/*.S"; do
  run "" "$cpus" whole
  echo "zelk $args, unlimited: $(wc -l < "$work/whole.out") lines, $(wc -l < "$work/whole.err") messages"
  for limit in "-n 8" "-n 10" "-n 12" "-n 14" "-s 20" "-s 32"; do
    for on in 0 "$cpus"; do
      run "$limit" "$on" limited
      if cmp -s "$work/limited.out" "$work/whole.out" && cmp -s "$work/limited.err" "$work/whole.err"
      then verdict="same output and messages"
      else verdict="DIFFERS: $(wc -l < "$work/limited.err") messages, e.g. $(head -1 "$work/limited.err")"
      fi
      echo "  ulimit $limit, CPUs $on: $verdict"
    done
  done
done
set +f

peak() {  # peak resident size in MB of the command that follows
  { /usr/bin/time -f '%M' "$@" < /dev/null > /dev/null 2> "$work/time.err"; } 2>&1 || true
  echo $(( $(tail -1 "$work/time.err") / 1024 ))
}
head -c 1G /dev/zero > /dev/null  # warm
echo "endless line (1 GiB of zeros on a pipe): $(head -c 1G /dev/zero | { /usr/bin/time -f '%M' "$zelk" x > /dev/null 2> "$work/time.err" || true; tail -1 "$work/time.err"; } | awk '{print int($1 / 1024)}') MB peak (cap 256 MiB)"
python3 -c "
import random
random.seed(1)
open('$work/names', 'w').write(''.join(random.choice('abcdefghijklmnopqrstuvwxyz') + '\n' for _ in range(5000000)))"
mkdir "$work/none" && cd "$work/none"
echo "parameter file of 5 M one-letter names ($(($(stat -c %s "$work/names") / 1000000)) MB): $(peak "$zelk" x "+$work/names") MB peak"
