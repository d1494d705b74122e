# Sourced by the scripts: installs with apt-get the Debian packages for the
# commands (or files) that are missing. Arguments: pairs "probe package",
# where a probe starting with "/" is a file, else a command.
install_missing() {
  missing=""
  while [ $# -ge 2 ]; do
    case "$1" in
      /*) [ -e "$1" ] || missing="$missing $2" ;;
      *) command -v "$1" >/dev/null 2>&1 || missing="$missing $2" ;;
    esac
    shift 2
  done
  [ -z "$missing" ] && return 0
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "These Debian packages are missing:$missing" >&2
      echo "Install them as root (apt-get install$missing), then run this again." >&2
      return 1
    fi
    sudo="sudo"
  fi
  $sudo apt-get update -q && $sudo apt-get install -y -q $missing
}

# Configures the build directory $1 with the CMake arguments that follow: a
# new directory with Ninja, an existing one with the generator it was made
# with (a plain `cmake -B build` makes Unix Makefiles, and CMake refuses to
# switch generators in place).
configure_build() {
  dir="$1"
  shift
  if [ -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" "$@"
  else
    cmake -S . -B "$dir" -G Ninja "$@"
  fi
}

# Builds the build directory $1 (the targets that follow, or all), with
# whatever generator it has.
run_build() {
  dir="$1"
  shift
  if [ $# -gt 0 ]; then
    cmake --build "$dir" --parallel "$(nproc)" --target "$@"
  else
    cmake --build "$dir" --parallel "$(nproc)"
  fi
}
