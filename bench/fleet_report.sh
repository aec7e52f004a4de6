#!/usr/bin/env bash
# The fleet report against jq over one large record, side by side in one run: a record of
# --lines lines and --printers printers (bench/fleet_record.py, made once and kept in the work
# folder), then, taking turns, --rounds times each:
#   jq      jq -c 'select(.event=="printer_outcome") | [.serial_hex, .outcome]' FILE
#   report  vn818fw-report FILE                       (the text report)
#   html    vn818fw-report --csv F.csv --html F.html FILE   (all three forms, with the histories)
# Every output goes to /dev/null or the work folder. Shown for each: the best wall time and the
# processor time (user + system) of that round, and the peak resident memory (GNU time's %M).
# Not a test: timings on a busy machine vary. It says whether the report was at least three
# times as fast as jq (wall and processor time) with a peak under 100 MB, and exits 1 if not.
#
# Usage: bench/fleet_report.sh [--report build/bench/bin/vn818fw-report] [--work build/bench/fleet]
#                              [--lines 1000000] [--printers 10000] [--rounds 3]
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
report="$here/../build/bench/bin/vn818fw-report"
work="$here/../build/bench/fleet"
lines=1000000
printers=10000
rounds=3
while [ $# -gt 0 ]; do
  case "$1" in
    --report) report=$2 ;;
    --work) work=$2 ;;
    --lines) lines=$2 ;;
    --printers) printers=$2 ;;
    --rounds) rounds=$2 ;;
    *) echo "fleet_report.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift 2
done
for need in jq python3 /usr/bin/time; do
  command -v "$need" >/dev/null || { echo "fleet_report.sh: $need is missing" >&2; exit 2; }
done
[ -x "$report" ] || {
  echo "fleet_report.sh: no $report; build it: cmake --preset bench && cmake --build build/bench --target vn818fw-report" >&2
  exit 2
}
mkdir -p "$work"
record="$work/fleet-$lines-$printers.jsonl"
if [ ! -s "$record" ]; then
  echo "Writing $record ..."
  python3 "$here/fleet_record.py" --lines "$lines" --printers "$printers" >"$record.part" &&
    mv "$record.part" "$record" || exit 1
fi
echo "Record: $(wc -l <"$record") lines, $(($(stat -L -c %s "$record") / 1048576)) MiB, $printers printers"

# One timed command: "wall cpu peak-KiB" on the last line of $work/time.
timed() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    echo "fleet_report.sh: failed: $* ($(head -n 3 "$work/stderr"))" >&2
    exit 1
  }
  awk 'END { printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

declare -A best_wall best_cpu peak
for name in jq report html; do best_wall[$name]=""; peak[$name]=0; done
for round in $(seq "$rounds"); do
  for name in jq report html; do
    case $name in
      jq) result=$(timed jq -c 'select(.event=="printer_outcome") | [.serial_hex, .outcome]' "$record") ;;
      report) result=$(timed "$report" "$record") ;;
      html) result=$(timed "$report" --csv "$work/fleet.csv" --html "$work/fleet.html" "$record") ;;
    esac
    read -r wall cpu kib <<<"$result"
    echo "round $round  $name: ${wall} s wall, ${cpu} s processor, $((kib / 1024)) MiB peak"
    if [ -z "${best_wall[$name]}" ] || awk -v a="$wall" -v b="${best_wall[$name]}" 'BEGIN { exit !(a < b) }'; then
      best_wall[$name]=$wall
      best_cpu[$name]=$cpu
    fi
    [ "$kib" -gt "${peak[$name]}" ] && peak[$name]=$kib
  done
done

echo
printf '%-8s %10s %14s %10s %16s\n' "" "wall (s)" "processor (s)" "peak MiB" "jq / this (wall)"
for name in jq report html; do
  ratio=$(awk -v a="${best_wall[jq]}" -v b="${best_wall[$name]}" 'BEGIN { printf "%.1f", a / b }')
  printf '%-8s %10s %14s %10s %16s\n' "$name" "${best_wall[$name]}" "${best_cpu[$name]}" \
    "$((peak[$name] / 1024))" "$ratio"
done
ok=1
for name in report html; do
  awk -v j="${best_wall[jq]}" -v r="${best_wall[$name]}" -v jc="${best_cpu[jq]}" \
    -v rc="${best_cpu[$name]}" 'BEGIN { exit !(j >= 3 * r && jc >= 3 * rc) }' || {
    echo "$name: NOT three times as fast as jq"
    ok=0
  }
  [ "${peak[$name]}" -lt 97656 ] || { # 100 MB in KiB
    echo "$name: peak memory of 100 MB or more"
    ok=0
  }
done
[ "$ok" = 1 ] && echo "Both at least three times as fast as jq, with a peak under 100 MB."
[ "$ok" = 1 ]
