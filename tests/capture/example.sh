#!/usr/bin/env bash
# The committed example capture, made against the simulator with an end-to-end case, still
# tells the same story: replayed, the tool prints the case's expected output and ends with its
# status; made into a bench by vn818capture-bench, the bench gives that same run.
#
#   example.sh --tool <vn818fw> --to-bench <vn818capture-bench> --img <vn818img>
#              --work <scratch folder> --capture <capture file> <case folder>
# Exit status: 0 passed, 1 failed.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/private_lock.sh"
vn_private_lock


tool= to_bench= img= work= capture=
while [ $# -gt 0 ]; do
  case "$1" in
    --tool) tool=$(realpath "$2"); shift 2 ;;
    --to-bench) to_bench=$(realpath "$2"); shift 2 ;;
    --img) img=$(realpath "$2"); shift 2 ;;
    --work) work=$2; shift 2 ;;
    --capture) capture=$(realpath "$2"); shift 2 ;;
    -*) echo "example: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ -z "$tool" ] || [ -z "$to_bench" ] || [ -z "$img" ] || [ -z "$work" ] ||
  [ -z "$capture" ] || [ $# -ne 1 ]; then
  sed -n '5,6p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
case_dir=$(realpath "$1")
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
cp "$case_dir/upgrade.ini" "$work/"
while read -r kind version size file; do
  case "$kind" in '' | '#'*) continue ;; esac
  (cd "$work" && "$img" "$kind" "$version" "$size" "$file" >/dev/null)
done <"$case_dir/images"

failed=0
check_run() {  # check_run <what>: the run's output and status against the case's
  if ! cmp -s "$case_dir/expected.out" "$work/stdout"; then
    echo "FAIL  $1: the output differs from the case's"
    diff -u --label expected --label actual <(cat -A "$case_dir/expected.out") \
      <(cat -A "$work/stdout") | head -n 40 | sed 's/^/      /'
    failed=1
  elif [ "$(tr -d ' \r\n' <"$case_dir/expected.status")" != "$2" ]; then
    echo "FAIL  $1: exit status $2"
    failed=1
  elif grep -q '^VIOLATION' "$work/journal"; then
    echo "FAIL  $1: $(grep '^VIOLATION' "$work/journal")"
    failed=1
  else
    echo "ok    $1"
  fi
}

status=0
(cd "$work" && VN818SIM_REPLAY="$capture" VN818SIM_JOURNAL=journal "$tool" upgrade.ini \
  >stdout 2>stderr) || status=$?
check_run "replay of $(basename "$capture")" "$status"

rm -f "$work/journal"
if ! "$to_bench" "$capture" "$work/bench"; then
  echo "FAIL  vn818capture-bench could not make a bench of $(basename "$capture")"
  exit 1
fi
status=0
(cd "$work" && VN818SIM_BENCH=bench VN818SIM_JOURNAL=journal "$tool" upgrade.ini \
  >stdout 2>stderr) || status=$?
check_run "the bench made from $(basename "$capture")" "$status"
exit $failed
