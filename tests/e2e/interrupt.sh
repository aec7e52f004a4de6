#!/usr/bin/env bash
# Ctrl+C end to end: the built tool against a slow simulated printer, a real SIGINT sent at each
# phase of a run, and the simulator's journal read afterwards.
#
#   interrupt.sh --tool <vn818fw> --img <vn818img> --work <scratch folder> [--wine <wine-run>]
#                [phase...]
#
# Phases: before-first-printer, mid-transfer, mid-countdown, mid-readiness, twice-mid-transfer
# (all of them when none is named). Every phase checks: exit status 130, the stop notice on the
# console, every LinkOpen followed by its LinkClose, every begun download ended. A first
# interrupt must not cut a transfer (the printer reports the whole image received) nor its
# countdown ("Remaining 0 sec." shown, and the tool ends no sooner than the wait allows); a
# second one ends the transfer at once, still with LinkEndDownload and LinkClose.
#
# With --wine the tool is a Windows build run through the given wrapper and the signal goes to
# the Wine process that runs it, which hands it to the program's console control handler as a
# Ctrl+C.
# Exit status: 0 every phase passed, 1 a phase failed, 77 the tool or Wine is missing.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/private_lock.sh"
vn_private_lock


. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
vn_e2e_options 5,6 "$@"
set -- "${e2e_rest[@]}"
vn_e2e_ready
phases=("$@")
[ ${#phases[@]} -eq 0 ] &&
  phases=(before-first-printer mid-transfer mid-countdown mid-readiness twice-mid-transfer)

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Waits (up to 60 s) until the journal holds a line matching the pattern.
wait_for() {
  local pattern=$1 tries=0
  until grep -qE "$pattern" journal 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -gt 1200 ] && return 1
    sleep 0.05
  done
}

# The journal's call lines, cut before the reply.
calls() { grep -E '^Link' journal | sed 's/ -> .*//'; }

# The process to signal: the tool itself. Wine runs a program in the process it was started as,
# except where it has to hand it over (a 64-bit program started by the 32-bit loader runs in a
# process of its own, under start.exe): that one is found by its folder and its name.
tool_pid() {
  local p name
  name=$(basename "$tool")
  if [ -n "$wine" ]; then
    for p in $(pgrep -f "${name//./\.}"); do
      [ "$(readlink "/proc/$p/cwd" 2>/dev/null)" = "$dir" ] || continue
      # The program's first word is its own name (this script's is bash, start.exe's its own).
      case "$(tr '\0' '\n' <"/proc/$p/cmdline" 2>/dev/null | head -n 1)" in
        *"$name") echo "$p"; return ;;
      esac
    done
  fi
  echo "$pid"
}

. "$(dirname "${BASH_SOURCE[0]}")/journal_rules.sh"

failed=0
for phase in "${phases[@]}"; do
  dir="$work/$phase"
  vn_fresh_dir "$dir"
  "$img" main 01.20 65536 main.bin >/dev/null
  main_wait=2000
  bench="printer SN000001
busy-after-download 1
take 4096"
  trigger='^LinkSendBlock'
  signals=1
  case "$phase" in
    before-first-printer)
      bench="$bench
delay LinkEnumPrinters 2000"
      trigger='^LinkOpen' ;;
    mid-transfer) bench="$bench
delay LinkSendBlock 150" ;;
    mid-countdown)
      main_wait=3000
      trigger='^LinkEndDownload' ;;
    mid-readiness)
      main_wait=100
      bench="$bench
busy-after-download 100000"
      trigger='^LinkGetStatus' ;;
    twice-mid-transfer)
      bench="$bench
delay LinkSendBlock 150"
      signals=2 ;;
    *) echo "interrupt: unknown phase $phase" >&2; exit 2 ;;
  esac
  printf '%s\n' "$bench" >bench
  printf '[MAIN_NEWPCB]\r\nFILEPATH=main.bin\r\n[TIME]\r\nMAIN_WAIT_TIME=%s\r\nDISP_WAIT_TIME=10\r\n' \
    "$main_wait" >upgrade.ini

  export VN818SIM_BENCH=bench VN818SIM_JOURNAL=journal
  unset VN818SIM_STATE VN818SIM_FAULTS VN818SIM_IMAGES
  if [ -n "$wine" ]; then
    "$wine" "$tool" upgrade.ini >stdout 2>stderr </dev/null &
  else
    "$tool" upgrade.ini >stdout 2>stderr </dev/null &
  fi
  pid=$!
  problems=()
  if ! wait_for "$trigger"; then
    problems+=("the run never reached $trigger")
  fi
  [ "$phase" = before-first-printer ] && sleep 0.5  # inside the slow LinkEnumPrinters
  [ "$phase" = mid-countdown ] && sleep 0.5         # inside the 3 s countdown
  target=$(tool_pid)
  sent_at=$(now_ms)
  kill -INT "$target" 2>/dev/null
  if [ "$signals" = 2 ]; then
    sleep 0.3
    kill -INT "$target" 2>/dev/null
  fi
  status=0
  wait "$pid" || status=$?
  took=$(($(now_ms) - sent_at))
  sed 's/\r$//' stdout >stdout.text

  [ "$status" = 130 ] || problems+=("exit status $status, expected 130")
  grep -q 'Stopping after this step' stdout.text || problems+=("no stop notice on the console")
  rules=$(check_link_rules journal)
  [ -z "$rules" ] || problems+=("link rules broken:"$'\n'"$rules")
  case "$phase" in
    before-first-printer)
      [ "$(calls | tr '\n' ' ')" = "LinkOpen port=-1 LinkEnumPrinters LinkClose " ] ||
        problems+=("calls beyond the listing: $(calls | tr '\n' ' ')") ;;
    mid-transfer | mid-countdown)
      grep -q '^LinkEndDownload .*received=65536/65536' journal ||
        problems+=("the transfer was cut: $(grep '^LinkEndDownload' journal)")
      grep -q 'Remaining 0 sec\.' stdout || problems+=("the countdown did not reach 0")
      grep -q '^LinkGetStatus' journal && problems+=("the run went on to the readiness wait")
      [ "$(calls | tail -n 1)" = LinkClose ] || problems+=("the last call is not LinkClose") ;;
    mid-readiness)
      grep -q '^LinkGetInfo tag=74' journal && problems+=("the density was touched")
      [ "$(calls | tail -n 1)" = LinkClose ] || problems+=("the last call is not LinkClose")
      [ "$took" -lt 5000 ] || problems+=("the readiness wait went on for $took ms") ;;
    twice-mid-transfer)
      grep -qE '^LinkEndDownload .*received=[0-9]+/65536' journal ||
        problems+=("no LinkEndDownload for the begun download")
      grep -q '^LinkEndDownload .*received=65536/65536' journal &&
        problems+=("the second interrupt did not end the transfer")
      grep -q 'Remaining' stdout && problems+=("a countdown followed the second interrupt")
      [ "$(calls | tail -n 1)" = LinkClose ] || problems+=("the last call is not LinkClose") ;;
  esac
  # The countdown after the transfer lasts 3 s in the mid-countdown phase; the signal came
  # 0.5 s into it, so the tool cannot end sooner than 2 s later unless the wait was cut.
  if [ "$phase" = mid-countdown ] && [ "$took" -lt 2000 ]; then
    problems+=("the tool ended $took ms after the interrupt, inside the countdown")
  fi

  vn_check_result "$phase" "$dir" "(ended $took ms after the signal)"
done
exit $failed
