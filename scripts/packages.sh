# shellcheck shell=bash
# Sourced by the scripts that need system packages: reads scripts/packages.txt, the one list of
# the Debian packages the builds and tests need, and answers what is missing and how to get it.
#
# Test seams (the scripts' own tests set them; nobody else should):
#   VN_DPKG_ADMINDIR  the package database to read instead of the system's (dpkg --admindir),
#                     so that a test can make a package look absent without removing it
#   VN_APT_GET        the command that installs, instead of apt-get

vn_packages_file="$(dirname "${BASH_SOURCE[0]}")/packages.txt"

# vn_packages PURPOSE...: the packages that any of these purposes needs, in the list's order.
vn_packages() {
  local wanted=" $* "
  awk -v wanted="$wanted" '
    /^[[:space:]]*(#|$)/ { next }
    {
      n = split($2, purposes, ",")
      for (i = 1; i <= n; i++) if (index(wanted, " " purposes[i] " ")) { print $1; next }
    }' "$vn_packages_file" | tr '\n' ' ' | sed 's/ $//'
}

# vn_all_packages: every package of the list.
vn_all_packages() {
  awk '/^[[:space:]]*(#|$)/ { next } { print $1 }' "$vn_packages_file" | tr '\n' ' ' | sed 's/ $//'
}

# vn_usable PACKAGE: the package's probe holds (true when it has none).
vn_usable() {
  local probe kind what item
  probe=$(awk -v p="$1" '!/^[[:space:]]*#/ && $1 == p { print $3; exit }' "$vn_packages_file")
  [ -z "$probe" ] && return 0
  kind=${probe%%:*}
  what=${probe#*:}
  case "$kind" in
    cmd)
      for item in ${what//,/ }; do command -v "$item" >/dev/null 2>&1 || return 1; done ;;
    file) [ -e "$what" ] ;;
    *) return 0 ;;
  esac
}

# vn_installed PACKAGE: the package manager has it and it is usable.
vn_installed() {
  vn_usable "$1" || return 1
  command -v dpkg-query >/dev/null 2>&1 || return 0  # not a Debian-like system: commands only
  dpkg-query ${VN_DPKG_ADMINDIR:+--admindir="$VN_DPKG_ADMINDIR"} -W -f='${Status}' "$1" \
    2>/dev/null | grep -q 'install ok installed'
}

# vn_missing PACKAGE...: those of the packages that are not installed, on one line.
vn_missing() {
  local pkg out=()
  for pkg in "$@"; do vn_installed "$pkg" || out+=("$pkg"); done
  echo "${out[*]:-}"
}

# vn_install_hint PACKAGE...: the one command that installs the packages.
vn_install_hint() {
  local cmd="sudo apt-get update && sudo apt-get install -y $*"
  case " $* " in
    *":i386 "*) dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386 ||
      cmd="sudo dpkg --add-architecture i386 && $cmd" ;;
  esac
  echo "$cmd"
}

# vn_install LOG PACKAGE...: installs the packages (as root), the package manager's output in
# LOG. Fails when any step fails.
vn_install() {
  local log=$1
  shift
  local apt=${VN_APT_GET:-apt-get}
  export DEBIAN_FRONTEND=noninteractive
  case " $* " in
    *":i386 "*) dpkg --print-foreign-architectures | grep -qx i386 ||
      dpkg --add-architecture i386 || return 1 ;;
  esac
  $apt update -qq >"$log" 2>&1 && $apt install -y -qq "$@" >>"$log" 2>&1
}
