#!/bin/bash
# A large file cut to nothing at a random moment while zelk shows nearly
# every line of it: no run may show a byte the file never held (a NUL of
# the zero pages a cut leaves). Runs on one CPU, on all of them, and with
# the file as standard input; prints each series' count of runs with a NUL.
# Not a test of the suite: the cuts land at random, and a series takes
# minutes.
#
# Usage: bench/cut_loop.sh [ZELK [ONE_CPU_RUNS ALL_CPU_RUNS STDIN_RUNS]]
#   (defaults: build/zelk, 200 200 100). The file, k130.c, is the first
#   4,000 .c files of the kernel's drivers/net and fs in sorted order,
#   joined (130 MB), made once from bench/work/kernel in $CUT_WORK
#   (default /dev/shm/zelk-cut-loop, else /tmp).
set -eu
cd "$(dirname "$0")/.."
zelk=$(realpath "${1:-build/zelk}")
one=${2:-200}
all=${3:-200}
piped=${4:-100}
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=/tmp
work=${CUT_WORK:-$shm/zelk-cut-loop}
mkdir -p "$work"
src="$work/k130.c"
if [ ! -s "$src" ]; then
  tree=$(ls -d bench/work/kernel/linux-source-*/ | head -1)
  (cd "$tree" && find drivers/net fs -name '*.c' -type f | LC_ALL=C sort | head -4000 |
     tr '\n' '\0' | xargs -0 cat) > "$src.part"
  mv "$src.part" "$src"
fi
cut_file="$work/C.c"
out="$work/out"

# One series: $1 runs of "$2" (how zelk is started); prints the runs whose
# output holds a NUL.
series() {
  local runs=$1 how=$2 bad=0 i
  for ((i = 0; i < runs; i++)); do
    cp "$src" "$cut_file"
    case "$how" in
      one) taskset -c 0 "$zelk" e "$cut_file" < /dev/null > "$out" 2> "$out.err" & ;;
      all) "$zelk" e "$cut_file" < /dev/null > "$out" 2> "$out.err" & ;;
      stdin) taskset -c 0 "$zelk" e < "$cut_file" > "$out" 2> "$out.err" & ;;
    esac
    sleep "0.$((RANDOM % 150 + 5))"
    : > "$cut_file"
    wait $! || true
    if [ "$(grep -caP '\x00' "$out" || true)" != 0 ]; then
      bad=$((bad + 1))
      echo "  run $i ($how): $(grep -naP '\x00' "$out" | head -1 | cut -c1-60 | tr '\0' '@')"
    fi
    if [ -s "$out.err" ]; then
      echo "  run $i ($how) said: $(head -c 200 "$out.err")"
    fi
  done
  echo "$how: $runs runs, $bad with a NUL"
}

series "$one" one
series "$all" all
series "$piped" stdin
rm -f "$cut_file" "$out" "$out.err"
