#!/usr/bin/env bash
# The one entry of zelk's benchmark: installs the peers when missing, builds zelk
# in Release, builds the corpora under bench/work/ and prints the table.
#
#   bench/run.sh                 everything
#   bench/run.sh --only W1,W7    some workloads
#   bench/run.sh --runs 11       more rounds (the options go to bench/bench.py)
#   BENCH_SKIP_BUILD=1 bench/run.sh --zelk /path/to/zelk
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
work="$here/work"
export LC_ALL=C

need_install=()
for pair in grep:grep rg:ripgrep ugrep:ugrep ag:silversearcher-ag hyperfine:hyperfine \
            gcc:gcc cmake:cmake ninja:ninja-build python3:python3; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || need_install+=("${pair#*:}")
done
# The kernel tree of the tree benchmarks comes from Debian's linux-source.
compgen -G "/usr/src/linux-source-*.tar.*" >/dev/null || need_install+=(linux-source)
if ((${#need_install[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "bench: installing ${need_install[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need_install[@]}" >/dev/null
fi

if [ -z "${BENCH_SKIP_BUILD:-}" ]; then
  echo "bench: building zelk (Release) in build-bench/"
  cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C "$root/build-bench" zelk >/dev/null
fi

mkdir -p "$work"
gcc -O2 -Wall -Wextra -o "$work/floor" "$here/floor.c"
gcc -O2 -Wall -Wextra -o "$work/rusage" "$here/rusage.c"
gcc -O2 -Wall -Wextra -o "$work/ptyrun" "$here/ptyrun.c"
python3 "$here/corpus.py" --work "$work"
exec python3 "$here/bench.py" --work "$work" "$@"
