#!/usr/bin/env bash
# The Windows builds of the tool, run under Wine, must refuse a link library they cannot use
# with one line that names the file (and the folder it was looked for in, or the missing
# operation with its number), then end with status 1. Three runs per build, each with a copy of
# vn818fw.exe in a folder of its own:
#   absent   no VN818upgrade.dll beside the program
#   elsewhere  no VN818upgrade.dll beside the program, but the simulator's in the current
#            directory: the tool loads the library from its own folder only, so it is not used
#   broken   a VN818upgrade.dll without operation 53 (LinkSendBlock), built by the Windows build
#            into <build>/fixtures/broken-link/
#
# Usage: loader.sh --wine-run SCRIPT --windows EXE [--windows EXE ...] --work DIR
# Exit status: 0 as expected, 1 not, 77 skipped (Wine or a Windows build missing).
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../private_lock.sh"
vn_private_lock


wine_run=""
windows=()
work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --wine-run) wine_run=$2 ;;
    --windows) windows+=("$2") ;;
    --work) work=$2 ;;
    *) echo "loader.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -z "$wine_run" ] || [ "${#windows[@]}" = 0 ] || [ -z "$work" ]; then
  echo "loader.sh: --wine-run, --windows and --work are all needed" >&2
  exit 2
fi
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/wine-require.sh"
vn_require_wine
vn_require_windows_build "${windows[@]}"
while IFS= read -r name; do unset "$name"; done < <(compgen -e | grep '^VN818SIM_')

ok=1
# The folder as the Windows program sees it: Wine's drive Z: is the Linux root.
windows_path() {
  printf 'Z:%s' "${1//\//\\}"
}

# expect <label> <program's folder> <current directory> <first words of the last line>
expect() {
  local label=$1 dir=$2 cwd=$3 start=$4
  printf '[TIME]\nDISP_WAIT_TIME=10\n' >"$cwd/upgrade.ini"
  # The Wine prefix of the build the program came from, not one in the work folder.
  (cd "$cwd" && VN_WINEPREFIX="$prefix" "$wine_run" "$dir/vn818fw.exe" upgrade.ini \
    >"$dir/out" 2>"$dir/err" </dev/null)
  local status=$?
  local last
  last=$(perl -pe 's/\r\n/\n/g' "$dir/out" | tail -n 1)
  echo "$label: exit status $status, last line: $last"
  case "$last" in
    "$start"?*) ;;
    *)
      echo "WRONG: $label should end with a line starting \"$start\" and giving a reason"
      ok=0
      ;;
  esac
  if [ "$status" != 1 ]; then
    echo "WRONG: $label should exit with status 1"
    ok=0
  fi
}

for exe in "${windows[@]}"; do
  build=$(dirname "$(dirname "$exe")")
  name=$(basename "$build")
  prefix="$build/wineprefix"
  rm -rf "${work:?}/$name"
  mkdir -p "$work/$name/absent" "$work/$name/elsewhere/tool" "$work/$name/elsewhere/stick" \
    "$work/$name/broken"
  cp "$exe" "$work/$name/absent/"
  cp "$exe" "$work/$name/elsewhere/tool/"
  cp "$build/bin/VN818upgrade.dll" "$work/$name/elsewhere/stick/"
  cp "$exe" "$build/fixtures/broken-link/VN818upgrade.dll" "$work/$name/broken/"
  dir="$work/$name/absent"
  expect "$name absent" "$dir" "$dir" \
    "Cannot load the printer link library VN818upgrade.dll from $(windows_path "$dir"): "
  dir="$work/$name/elsewhere/tool"
  expect "$name elsewhere" "$dir" "$work/$name/elsewhere/stick" \
    "Cannot load the printer link library VN818upgrade.dll from $(windows_path "$dir"): "
  dir="$work/$name/broken"
  expect "$name broken" "$dir" "$dir" \
    "The printer link library VN818upgrade.dll has no operation LinkSendBlock (ordinal 53): "
done
[ "$ok" = 1 ] && exit 0
exit 1
