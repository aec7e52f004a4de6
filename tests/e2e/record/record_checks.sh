#!/usr/bin/env bash
# The run record under what a technician's PC does to it: a process killed with SIGKILL in the
# middle of a transfer and in the middle of a rewrite countdown, a record in a place that cannot
# be written, and a disk that fills during the run.
#
#   record_checks.sh --tool <vn818fw> --img <vn818img> --lines <vn818_record_lines> --work <folder>
#
# The printer takes its images slowly (the simulator's delay), so that a signal lands where it
# should; every wait here has a deadline. Exit status 0 when every check passed, 1 otherwise.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../private_lock.sh"
vn_private_lock
. "$(dirname "${BASH_SOURCE[0]}")/../common.sh"


while [ $# -gt 0 ]; do
  case "$1" in
    --tool) tool=$(realpath "$2"); shift 2 ;;
    --img) img=$(realpath "$2"); shift 2 ;;
    --lines) lines=$(realpath "$2"); shift 2 ;;
    --work) mkdir -p "$2"; work=$(realpath "$2"); shift 2 ;;
    *) echo "record_checks: unknown argument $1" >&2; exit 2 ;;
  esac
done

failed=0
problem() {
  echo "FAIL  $check: $*"
  failed=1
}

# A fresh folder with the usual run: MAIN (new PCB) and DSP newer than the printer's.
prepare() {
  check=$1
  dir="$work/$check"
  vn_fresh_dir "$dir"
  cat >upgrade.ini <<INI
[MAIN_NEWPCB]
FILEPATH=main.bin
[DSP]
FILEPATH=dsp.bin
[TIME]
MAIN_WAIT_TIME=${2:-100}
DSP_WAIT_TIME=100
DISP_WAIT_TIME=10
INI
  cat >bench <<BENCH
printer SN000001
entry 0 name=R7734100
entry 1 version=01.00
entry 3 version=01.00
busy-after-download 0
BENCH
  "$img" main 01.20 20000 main.bin && "$img" dsp 01.05 70000 dsp.bin || exit 1
}

# Waits up to 10 s for `pattern` in `file`.
wait_for() {
  local file=$1 pattern=$2 i
  for i in $(seq 200); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# The tool in the background against a printer that takes MAIN in ten slow blocks.
start_slow() {
  cp bench slow
  printf 'take 2000\ndelay LinkSendBlock 300\n' >>slow
  VN818SIM_BENCH=slow VN818SIM_JOURNAL=journal "$tool" upgrade.ini --record rec.jsonl \
    >out.killed 2>&1 </dev/null &
  pid=$!
}

kill_it() {
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# Every line of the record whole; the last one `last`.
check_whole() {
  "$lines" rec.jsonl >events || problem "the record cannot be read"
  grep -qx torn events && problem "a torn line in the record: $(cat rec.jsonl)"
  [ "$(tail -n 1 events)" = "$1" ] || problem "the last event is $(tail -n 1 events), not $1"
}

# The next run, on a printer that takes its images at once.
run_again() {
  VN818SIM_BENCH=bench VN818SIM_JOURNAL=journal.next "$tool" upgrade.ini --record rec.jsonl \
    >out.next 2>&1 </dev/null
  status=$?
  [ "$status" = 0 ] || problem "the next run ended with status $status"
}

notice="The record shows an unfinished download: MAIN to printer \[SN000001\]"

prepare killed-mid-transfer
start_slow
if wait_for journal LinkBeginDownload; then
  # The announcement was on the disk before the download began.
  "$lines" rec.jsonl | grep -qx "download_announced MAIN" ||
    problem "LinkBeginDownload came before the download was announced in the record"
  wait_for journal LinkSendBlock || problem "no block was sent"
  kill_it
  check_whole "download_announced MAIN"
  run_again
  grep -q "$notice" out.next || problem "the next run did not tell of the unfinished download"
  # After the printers are listed, just before the printer's first step.
  at=$(grep -n "$notice" out.next | head -n 1 | cut -d: -f1)
  [ "$at" -gt "$(grep -n "^Start downloading" out.next | head -n 1 | cut -d: -f1)" ] &&
    [ "$at" -lt "$(grep -n "^No1\." out.next | head -n 1 | cut -d: -f1)" ] ||
    problem "the notice did not come between the listing and the printer's first step"
  "$lines" rec.jsonl | grep -qx "unfinished_download_notice MAIN" ||
    problem "the notice is not in the record"
else
  kill_it
  problem "the download never began"
fi

prepare killed-mid-countdown 8000
start_slow
if wait_for rec.jsonl '"event":"rewrite_wait"'; then
  sleep 0.5
  kill_it
  check_whole "rewrite_wait MAIN"
  run_again
  # The download had finished: the printer rewrites its flash on its own.
  grep -q "unfinished download" out.next && problem "a finished download was told as unfinished"
else
  kill_it
  problem "the countdown never began"
fi

# A record that cannot be opened, or not written at the start: one line, status 1, no printer
# touched.
for place in upgrade.ini/rec.jsonl /dev/full; do
  prepare "unwritable-$(basename "$place")"
  VN818SIM_BENCH=bench VN818SIM_JOURNAL=journal "$tool" upgrade.ini --record "$place" \
    >out 2>&1 </dev/null
  status=$?
  [ "$status" = 1 ] || problem "status $status, expected 1"
  tail -n 1 out | grep -q "^The record file $place cannot be" ||
    problem "the last line is not the record's: $(tail -n 1 out)"
  grep -q "^Link" journal 2>/dev/null && problem "a printer was touched: $(head -n 3 journal)"
done

# The disk fills during the run: a file size limit lands in the middle of the MAIN download's
# outcome line. The record's earlier lines are put ahead as padding, so the limit falls at the
# same place whatever the earlier lines hold.
prepare disk-full
VN818SIM_BENCH=bench "$tool" upgrade.ini --record measure.jsonl >/dev/null 2>&1 </dev/null
limit_kib=64
vn_padded_record measure.jsonl download_finished "$limit_kib" rec.jsonl ||
  problem "the padding is not as long as the measured lines"
(
  ulimit -f "$limit_kib"
  trap '' XFSZ
  export VN818SIM_BENCH=bench VN818SIM_JOURNAL=journal
  exec "$tool" upgrade.ini --record rec.jsonl </dev/null
) >out 2>&1
status=$?
[ "$status" = 1 ] || problem "status $status, expected 1"
[ "$(grep -c "cannot be written" out)" = 1 ] || problem "not one line about the record: $(cat out)"
# The transfer at hand and its countdown were finished; nothing more was sent.
grep -q "Remaining 0 sec" out || problem "the MAIN countdown was cut short"
grep -q "Downloading DSP" out && problem "the run went on to DSP"
[ "$(grep -c '^LinkBeginDownload' journal)" = 1 ] || problem "not one download begun"
[ "$(grep -c '^LinkEndDownload' journal)" = 1 ] || problem "the download was not ended"
"$lines" rec.jsonl >events
[ "$(grep -v torn events | tail -n 1)" = "download_announced MAIN" ] ||
  problem "the last whole event is $(grep -v torn events | tail -n 1)"

[ $failed = 0 ] && echo "ok    every record check"
exit $failed
