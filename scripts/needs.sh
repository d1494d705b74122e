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
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q && $sudo apt-get install -y -q $missing
}
