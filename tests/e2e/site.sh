#!/usr/bin/env bash
# One run per PC and the record's own guards, end to end: the built tool against a printer that
# takes its image slowly (the simulator's delay), with a second tool started beside it.
#
#   site.sh --tool <vn818fw> --img <vn818img> --work <scratch folder> [--wine <wine-run>]
#
# Checks:
#   second-run      while a run sends an image: a second run and a second plan end with status 3
#                   and the one line, load no library (no journal of their own); --help is
#                   answered; the first run ends exactly as it does alone (output and calls)
#   after-kill      a run killed mid-transfer leaves the lock free: the next run takes it
#   record-is-*     --record naming an image or the settings file, by another name too: status
#                   1, one line naming it, the file unchanged byte for byte, no link call
#   announce-fails  the record cannot take the line that announces the download (a file size
#                   limit lands inside it): no LinkBeginDownload, status 1, the link closed
# With --wine the tool is a Windows build run through the given wrapper; the lock is then the
# named mutex, which Wine keeps for the whole prefix. Every wait has a deadline.
# Exit status: 0 every check passed, 1 one failed, 77 the tool or Wine is missing.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/private_lock.sh"
vn_private_lock

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
vn_e2e_options 5,5 "$@"
vn_e2e_ready
name=$(basename "$tool")

busy_line="Another vn818fw run is using the printers on this PC; this run ends without touching them."
# A Windows program's console output with its line ends as here.
text() { sed 's/\r$//' "$1"; }
# The tool, in the current folder, with the simulator's bench and the given journal.
tool_run() {
  local journal=$1
  shift
  if [ -n "$wine" ]; then
    VN818SIM_BENCH=bench VN818SIM_JOURNAL=$journal "$wine" "$tool" "$@"
  else
    VN818SIM_BENCH=bench VN818SIM_JOURNAL=$journal "$tool" "$@"
  fi
}
# The journal's call lines, cut before the reply.
calls() { [ -f "$1" ] && grep -E '^(Link|VIOLATION)' "$1" | sed 's/ -> .*//'; }
# Waits (up to 60 s) until `file` holds a line matching `pattern`.
wait_for() {
  local file=$1 pattern=$2 tries=0
  until grep -qE "$pattern" "$file" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -gt 1200 ] && return 1
    sleep 0.05
  done
}
# The process that runs the program in `dir`: not the shell that started it, and under Wine
# not always the process started (a 64-bit program started by the 32-bit loader runs in one of
# its own). Its first word is the program's name; the wrappers' are their own.
tool_pid() {
  local p
  for p in $(pgrep -f "${name//./\.}"); do
    [ "$(readlink "/proc/$p/cwd" 2>/dev/null)" = "$dir" ] || continue
    case "$(tr '\0' '\n' <"/proc/$p/cmdline" 2>/dev/null | head -n 1)" in
      *"$name") echo "$p"; return ;;
    esac
  done
}

failed=0
problems=()
problem() { problems+=("$*"); }
report() { vn_check_result "$check" "$dir"; }

# A fresh folder: one printer whose MAIN is older than the image; the image goes out in 4096-byte
# blocks, each taking `delay` ms (0: at once).
prepare() {
  check=$1
  dir="$work/$check"
  vn_fresh_dir "$dir"
  "$img" main 01.20 131072 main.bin >/dev/null || exit 1
  printf '[MAIN_NEWPCB]\r\nFILEPATH=main.bin\r\n[TIME]\r\nMAIN_WAIT_TIME=100\r\nDISP_WAIT_TIME=10\r\n' \
    >upgrade.ini
  bench_with "${2:-0}"
}
bench_with() {
  printf 'printer SN000001\nbusy-after-download 0\ntake 4096\n' >bench
  [ "$1" != 0 ] && printf 'delay LinkSendBlock %s\n' "$1" >>bench
  return 0
}

# ---- second-run ----------------------------------------------------------------------------
prepare second-run
tool_run journal.alone upgrade.ini >stdout.alone 2>/dev/null </dev/null
bench_with 250  # 32 blocks: 8 s, time enough for three more starts under Wine
tool_run journal upgrade.ini >stdout 2>stderr </dev/null &
pid=$!
wait_for journal '^LinkSendBlock' || problem "the first run never reached LinkSendBlock"
for second in run plan help; do
  args=(upgrade.ini)
  [ $second = plan ] && args+=(--plan)
  [ $second = help ] && args=(--help)
  status=0
  tool_run "journal.$second" "${args[@]}" >"stdout.$second" 2>"stderr.$second" </dev/null ||
    status=$?
  if [ $second = help ]; then
    [ $status = 0 ] || problem "--help ended with status $status"
    text stdout.help | head -n 1 | grep -q '^Usage: vn818fw' || problem "--help printed no usage"
  else
    [ $status = 3 ] || problem "the second $second ended with status $status, expected 3"
    [ "$(text "stdout.$second")" = "$busy_line" ] ||
      problem "the second $second printed: $(head -c 300 "stdout.$second")"
  fi
  [ -n "$(calls "journal.$second")" ] &&
    problem "the second $second called the link: $(calls "journal.$second" | head -n 3)"
done
grep -q '^LinkEndDownload' journal &&
  problem "the first run's download ended before the second runs did: this check proves nothing"
status=0
wait "$pid" || status=$?
[ $status = 0 ] || problem "the first run ended with status $status"
cmp -s stdout.alone stdout || problem "the first run's output differs from a run alone"
[ "$(calls journal)" = "$(calls journal.alone)" ] ||
  problem "the first run's calls differ from a run alone"
report

# ---- after-kill ----------------------------------------------------------------------------
prepare after-kill 250
tool_run journal.killed upgrade.ini >stdout.killed 2>/dev/null </dev/null &
pid=$!
wait_for journal.killed '^LinkSendBlock' || problem "the run never reached LinkSendBlock"
target=$(tool_pid)
[ -n "$target" ] || problem "no process of the tool found in $dir"
kill -KILL $target 2>/dev/null
wait "$pid" 2>/dev/null
bench_with 0
status=0
tool_run journal upgrade.ini >stdout 2>stderr </dev/null || status=$?
[ $status = 0 ] || problem "the run after the killed one ended with status $status"
grep -q '^LinkEndDownload' journal || problem "the run after the killed one sent nothing"
report

# ---- record-is-* ---------------------------------------------------------------------------
dot_main=./main.bin
[ -n "$wine" ] && dot_main='.\main.bin'
for record in main.bin "$dot_main" upgrade.ini; do
  case "$record" in
    upgrade.ini) prepare record-is-settings; what="is the settings file" ;;
    main.bin) prepare record-is-image; what="is the MAIN(New PCB) image main.bin" ;;
    *) prepare record-is-image-by-another-name; what="is the MAIN(New PCB) image main.bin" ;;
  esac
  cp "$(basename "${record//\\//}")" before
  status=0
  tool_run journal upgrade.ini --record "$record" >stdout 2>stderr </dev/null || status=$?
  [ $status = 1 ] || problem "status $status, expected 1"
  [ "$(text stdout | tail -n 1)" = "The record file $record $what; the run ends without writing to it." ] ||
    problem "the last line is: $(text stdout | tail -n 1)"
  cmp -s before "$(basename "${record//\\//}")" || problem "$record was changed"
  [ -n "$(calls journal)" ] && problem "a printer was touched: $(calls journal | head -n 3)"
  report
done

# ---- announce-fails ------------------------------------------------------------------------
# The record's lines up to the announcement are put ahead as padding from a run that measures
# them, so that a file size limit falls 30 bytes into the announcement whatever they hold.
prepare announce-fails
if [ -n "$wine" ]; then
  # The Wine server must not be started under the limit (it saves the prefix's registry): a
  # run waiting in a slow listing keeps it up meanwhile.
  mkdir keeper && cp upgrade.ini main.bin keeper/ &&
    printf 'printer SN000001\ndelay LinkEnumPrinters 60000\n' >keeper/bench
  (cd keeper && VN818FW_LOCK=$VN818FW_LOCK-keeper tool_run journal upgrade.ini \
    >stdout 2>&1 </dev/null) &
  keeper=$!
  wait_for keeper/journal '^LinkEnumPrinters' || problem "the keeper never started"
fi
tool_run journal.measure upgrade.ini --record measure.jsonl >/dev/null 2>&1 </dev/null
limit_kib=64
vn_padded_record measure.jsonl download_announced "$limit_kib" rec.jsonl ||
  problem "the padding is not as long as the measured lines"
status=0
(
  ulimit -f "$limit_kib"
  trap '' XFSZ
  tool_run journal upgrade.ini --record rec.jsonl </dev/null
) >stdout 2>stderr || status=$?
[ $status = 1 ] || problem "status $status, expected 1"
text stdout | grep -q '^The record file rec.jsonl cannot be written: .*; the download is not begun, and the run ends\.$' ||
  problem "no line that the download is not begun: $(text stdout | tail -n 3)"
grep -q '^LinkBeginDownload' journal && problem "the download was begun"
[ "$(calls journal | tail -n 1)" = LinkClose ] || problem "the last call is not LinkClose"
grep -q '^LinkGetStatus' journal && problem "the run went on after the refused download"
if [ -n "$wine" ]; then
  target=$(dir=$dir/keeper; tool_pid)
  [ -n "$target" ] && kill -INT $target 2>/dev/null
  wait "$keeper" 2>/dev/null
fi
report

exit $failed
