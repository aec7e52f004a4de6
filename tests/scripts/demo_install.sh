#!/usr/bin/env bash
# scripts/demo on a machine that lacks packages its build needs, without removing any: the
# scripts read a copy of the package database with two packages taken out (VN_DPKG_ADMINDIR)
# and install through a stand-in for apt-get (VN_APT_GET) that records its arguments and
# fails, so that nothing is installed and nothing is built.
#
#   demo_install.sh --work <scratch folder>
# Exit status: 0 passed, 1 failed, 77 skipped (no dpkg database, or no way to run as another
# user).
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=
while [ $# -gt 0 ]; do
  case "$1" in
    --work) work=$2; shift 2 ;;
    *) echo "demo_install: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$work" ] || { echo "usage: demo_install.sh --work <folder>" >&2; exit 2; }
if [ ! -f /var/lib/dpkg/status ]; then
  echo "SKIPPED: no dpkg database on this system"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
# The demo and what it reads are copied to a folder of their own that any user may read (the
# checkout may sit where the unprivileged user cannot go); it ends before building, so nothing
# else is needed there, and nothing is written into the checkout.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir -p "$scratch/scripts" "$scratch/dpkg"
cp "$root/scripts/demo" "$root/scripts/packages.sh" "$root/scripts/packages.txt" "$scratch/scripts/"
chmod -R a+rX "$scratch"
demo="$scratch/scripts/demo"

# The database without the two header-only libraries.
taken_out="libcli11-dev nlohmann-json3-dev"
awk -v out=" $taken_out " '
  BEGIN { RS = ""; ORS = "\n\n" }
  { split($0, lines, "\n"); sub(/^Package: /, "", lines[1]) }
  !index(out, " " lines[1] " ")' /var/lib/dpkg/status >"$scratch/dpkg/status"
chmod 644 "$scratch/dpkg/status"
export VN_DPKG_ADMINDIR="$scratch/dpkg"

cat >"$work/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$(dirname "$0")/apt-calls"
[ "$1" = update ] && exit 0
exit 1
STUB
chmod 755 "$work/apt-get"
export VN_APT_GET="$work/apt-get"

failed=0
# check WHAT EXPECTED STATUS OUTPUT LINE...: the demo ended with EXPECTED, built nothing, and
# its output holds every LINE.
check() {
  local what=$1 expected=$2 status=$3 out=$4 line
  local problems=()
  [ "$status" = "$expected" ] || problems+=("exit status $status, expected $expected")
  grep -q '^== Building' "$out" && problems+=("it went on to build")
  shift 4
  for line in "$@"; do grep -qF -- "$line" "$out" || problems+=("no line with: $line"); done
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok    $what"
  else
    failed=1
    echo "FAIL  $what"
    printf '      %s\n' "${problems[@]}"
    sed 's/^/      | /' "$out"
  fi
}

hint="sudo apt-get update && sudo apt-get install -y $taken_out"

# Not root: the packages and the one command, status 1. Run as root, the test takes the
# unprivileged "nobody" for that.
as_user=()
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  else
    echo "SKIPPED: running as root with no way to run the demo as another user"
    exit 77
  fi
fi
"${as_user[@]}" env VN_DPKG_ADMINDIR="$VN_DPKG_ADMINDIR" bash "$demo" >"$work/user.out" 2>&1
check "not root: names what is missing, builds nothing" 1 $? "$work/user.out" \
  "not installed: $taken_out" "Install them with: $hint"

if [ "$(id -u)" = 0 ]; then
  rm -f "$work/apt-calls"
  bash "$demo" --no-install >"$work/no-install.out" 2>&1
  check "root with --no-install: the same, apt-get not called" 1 $? "$work/no-install.out" \
    "not installed: $taken_out" "Install them with: $hint"
  [ -e "$work/apt-calls" ] && { failed=1; echo "FAIL  --no-install called apt-get"; }

  # Root: installs exactly what the demo's build lacks (no Wine, no cross compilers); the
  # stand-in fails, so the demo stops there.
  bash "$demo" >"$work/root.out" 2>&1
  check "root: installs only what is missing, stops when that fails" 1 $? "$work/root.out" \
    "== Installing what the build needs: $taken_out" "installing $taken_out failed"
  printf 'update -qq\ninstall -y -qq %s\n' "$taken_out" >"$work/apt-calls.expected"
  if ! cmp -s "$work/apt-calls.expected" "$work/apt-calls"; then
    failed=1
    echo "FAIL  apt-get was called otherwise:"
    diff "$work/apt-calls.expected" "$work/apt-calls" | sed 's/^/      /'
  fi
else
  echo "(root's paths need root; not run)"
fi
exit $failed
