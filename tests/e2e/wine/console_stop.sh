#!/usr/bin/env bash
# Ctrl+Break and a closed console window, end to end under Wine: vn818_console_stop starts the
# Windows tool in a console of its own against a slow simulated printer and sends the event
# during the transfer; the simulator's journal is read afterwards.
#
#   console_stop.sh --tool <vn818fw.exe> --wine <wine-run> --img <vn818img>
#                   --work <scratch folder> <vn818_console_stop.exe>
#
# Ctrl+Break is one interrupt: the transfer and its countdown are finished, then the run ends.
# A close stops at once: the download is ended and the link closed before the process ends.
# Both: status 130, the stop notice, every LinkOpen closed and every begun download ended. An
# event that Wine cannot deliver is reported with the reason the helper found, and is no
# failure: the handler's answer to it is tested in-process (tests/unit/interrupt_test.cpp).
# Exit status: 0 passed, 1 failed, 77 Wine or a build is missing.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../private_lock.sh"
vn_private_lock
. "$(dirname "${BASH_SOURCE[0]}")/../journal_rules.sh"

. "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
vn_e2e_options 6,7 "$@"
[ -n "$wine" ] && [ ${#e2e_rest[@]} = 1 ] || vn_e2e_usage 6,7
helper=${e2e_rest[0]}
vn_e2e_ready
vn_require_windows_build "$helper"
helper=$(realpath "$helper")
# The tool as a Windows program names it: Wine shows the whole file system as drive Z:.
windows_tool="Z:${tool//\//\\}"

failed=0
for event in break close; do
  dir="$work/$event"
  vn_fresh_dir "$dir"
  "$img" main 01.20 65536 main.bin >/dev/null || exit 1
  printf '[MAIN_NEWPCB]\r\nFILEPATH=main.bin\r\n[TIME]\r\nMAIN_WAIT_TIME=2000\r\nDISP_WAIT_TIME=10\r\n' \
    >upgrade.ini
  printf 'printer SN000001\nbusy-after-download 1\ntake 4096\ndelay LinkSendBlock 150\n' >bench
  status=0
  VN818SIM_BENCH=bench VN818SIM_JOURNAL=journal "$wine" "$helper" "$event" journal \
    "$windows_tool" upgrade.ini >helper.out 2>&1 </dev/null || status=$?
  result=$(cat stop-result 2>/dev/null)
  problems=()
  if [ "$status" = 77 ]; then
    echo "not delivered under Wine: $event: $result"
    continue
  fi
  [ "$status" = 0 ] || problems+=("the helper ended with status $status: $result $(head -c 300 helper.out)")
  [ "$result" = "exit status 130" ] || problems+=("the helper says: $result")
  sed 's/\r$//' stdout >stdout.text 2>/dev/null
  grep -q 'Stopping after this step' stdout.text || problems+=("no stop notice on the console")
  rules=$(check_link_rules journal)
  [ -z "$rules" ] || problems+=("link rules broken:"$'\n'"$rules")
  [ "$(grep -E '^Link' journal | sed 's/ -> .*//' | tail -n 1)" = LinkClose ] ||
    problems+=("the last call is not LinkClose")
  case "$event" in
    break)
      grep -q '^LinkEndDownload .*received=65536/65536' journal ||
        problems+=("Ctrl+Break cut the transfer: $(grep '^LinkEndDownload' journal)")
      grep -q 'Remaining 0 sec\.' stdout || problems+=("the countdown did not reach 0") ;;
    close)
      grep -qE '^LinkEndDownload' journal || problems+=("no LinkEndDownload after the close") ;;
  esac
  vn_check_result "$event" "$dir"
done
exit $failed
