# shellcheck shell=bash
# Sourced by the end-to-end runners (run_cases.sh, interrupt.sh, site.sh, wine/console_stop.sh,
# record/record_checks.sh): their common options, the checks that what they run is there, how a
# check's verdict is shown, and a record that a file size limit cuts at a chosen line.
#
# vn_e2e_options USAGE-LINES "$@": reads --tool, --img, --work and --wine into tool, img, work
# and wine, and the arguments after them into e2e_rest; without the first three, prints the
# calling script's USAGE-LINES (a sed range of its header, such as 4,5) and ends with status 2.
vn_e2e_options() {
  local usage=$1
  shift
  tool="" img="" work="" wine=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --tool) tool=$2; shift 2 ;;
      --img) img=$2; shift 2 ;;
      --work) work=$2; shift 2 ;;
      --wine) wine=$2; shift 2 ;;
      -*) echo "$(basename "$0" .sh): unknown option $1" >&2; exit 2 ;;
      *) break ;;
    esac
  done
  # shellcheck disable=SC2034  # read by the caller
  e2e_rest=("$@")
  if [ -z "$tool" ] || [ -z "$img" ] || [ -z "$work" ]; then vn_e2e_usage "$usage"; fi
}

# vn_e2e_usage USAGE-LINES: the calling script's usage on standard error, status 2.
vn_e2e_usage() {
  sed -n "$1p" "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# vn_e2e_ready: ends the script as skipped (77) when the tool, or for a Windows build Wine, is
# missing; then makes tool, img, wine and work absolute, work made if need be.
vn_e2e_ready() {
  if [ -n "$wine" ]; then
    . "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-require.sh"
    vn_require_wine
    vn_require_windows_build "$tool"
    wine=$(realpath "$wine")
  elif [ ! -f "$tool" ]; then
    echo "SKIPPED: no tool at $tool; build it first (./scripts/check builds every preset)"
    exit 77
  fi
  tool=$(realpath "$tool")
  img=$(realpath "$img")
  mkdir -p "$work"
  work=$(realpath "$work")
}

# vn_check_result NAME DIR [DETAIL]: one check's verdict from the caller's array `problems`:
# "ok    NAME DETAIL", or "FAIL  NAME (files in DIR)" with each problem indented below it and
# failed=1. Empties `problems`; returns 1 on a failure, for a caller that shows more.
vn_check_result() {
  local name=$1 dir=$2 detail=${3:+ $3} problem
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok    $name$detail"
    return 0
  fi
  # shellcheck disable=SC2034  # read by the caller
  failed=1
  echo "FAIL  $name (files in $dir)"
  for problem in "${problems[@]}"; do echo "$problem" | sed 's/^/      /'; done
  problems=()
  return 1
}

# vn_fresh_dir DIR: DIR made anew, empty, and entered; the script ends when it cannot be.
vn_fresh_dir() {
  rm -rf "$1" && mkdir -p "$1" && cd "$1" || exit 1
}

# vn_padded_record MEASURED EVENT LIMIT_KIB OUT: writes OUT as one padding line of the length of
# the lines before the first EVENT line of MEASURED (a measuring run's record), less 30 bytes, so
# that a file size limit of LIMIT_KIB KiB on a run that adds to OUT falls 30 bytes into that
# line whatever the earlier lines hold. Fails when OUT is not of that length.
vn_padded_record() {
  local offset pad
  offset=$(grep -b "\"event\":\"$2\"" "$1" | head -n 1 | cut -d: -f1)
  pad=$(($3 * 1024 - offset - 30))
  {
    printf '{"format":1,"event":"padding","pad":"'
    head -c $((pad - 40)) /dev/zero | tr '\0' x
    printf '"}\n'
  } >"$4"
  [ "$(stat -c %s "$4")" = "$pad" ]
}
