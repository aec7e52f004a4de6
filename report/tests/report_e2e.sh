#!/usr/bin/env bash
# The fleet report over records the real tool wrote against the simulator: three PCs, one record
# each, in a folder as a service manager collects them:
#   pc1: an upgrade of SN000001, and of the printer whose serial is the markup <b>X</b>;
#   pc2: SN000002, whose MAIN download fails;
#   pc3: SN000003, the tool killed in the middle of its MAIN download (an unfinished download);
#   pc4 (with --windows-tool): an upgrade of SN000004 by the Windows tool under Wine, its record
#       written as on a technician's PC.
# The report reads the folder (and the same records from standard input), writes its text, CSV
# and HTML; then bad input, an input that cannot be read, an output that cannot be written and a
# wrong command line. With --native-report (a Windows build's report under Wine) its text, CSV
# and HTML must be those of the native report over the same records, byte for byte; with
# --browser the page is opened in chromium, headless: a screenshot is kept in the work folder and
# the DOM is checked.
#
#   report_e2e.sh --tool <vn818fw> --img <vn818img> --report <vn818fw-report> --work <folder>
#                 [--wine <wine-run> --native-report <vn818fw-report>
#                  --windows-tool <vn818fw.exe>] [--browser]
#
# The records of pc1 to pc3 are made by the native tool (--tool), which a signal can stop where
# it must; --wine runs the report, and the Windows tool of pc4, under Wine. Exit status 0 when every check passed, 1 otherwise, 77 when chromium is missing.
set -u

wine=()
native_report=""
windows_tool=""
browser=0
while [ $# -gt 0 ]; do
  case "$1" in
    --tool) tool=$(realpath "$2"); shift 2 ;;
    --img) img=$(realpath "$2"); shift 2 ;;
    --report) report=$(realpath "$2"); shift 2 ;;
    --wine) wine=("$(realpath "$2")"); shift 2 ;;
    --native-report) native_report=$(realpath "$2"); shift 2 ;;
    --windows-tool) windows_tool=$(realpath "$2"); shift 2 ;;
    --browser) browser=1; shift ;;
    --work) mkdir -p "$2"; work=$(realpath "$2"); shift 2 ;;
    *) echo "report_e2e: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ "${#wine[@]}" -gt 0 ] && [ ! -f "$report" ]; then
  echo "SKIPPED: no $report (build that preset)"
  exit 77
fi
if [ "$browser" = 1 ] && ! command -v chromium >/dev/null 2>&1; then
  echo "SKIPPED: chromium is missing; install it with: sudo apt-get install -y chromium"
  exit 77
fi

failed=0
problem() {
  echo "FAIL  $*"
  failed=1
}
run_report() { "${wine[@]}" "$report" "$@"; }
# Windows console output with "\r\n" turned into "\n".
unix_text() { sed 's/\r$//' "$1"; }
# A path as the Windows program takes it: Wine's drive Z: is the Linux root.
arg_path() {
  if [ "${#wine[@]}" -gt 0 ]; then printf 'Z:%s' "${1//\//\\}"; else printf '%s' "$1"; fi
}

# ---- The records -------------------------------------------------------------------------------
records="$work/records"
rm -rf "$records" "$work/out"
mkdir -p "$records/pc1" "$records/pc2" "$records/pc3" "$work/out"

# One run in a fresh folder: upgrade.ini sends MAIN (new PCB) and DSP; $2 is the bench.
run_tool() {
  local dir=$1
  (
    cd "$dir" || exit 1
    cat >upgrade.ini <<INI
[MAIN_NEWPCB]
FILEPATH=main.bin
[DSP]
FILEPATH=dsp.bin
[TIME]
MAIN_WAIT_TIME=100
DSP_WAIT_TIME=100
DISP_WAIT_TIME=10
INI
    "$img" main 01.20 20000 main.bin >/dev/null && "$img" dsp 01.05 70000 dsp.bin >/dev/null
  ) || exit 1
}

printer() {
  printf 'printer %s\nentry 0 name=R7734100\nentry 1 version=01.00\nentry 3 version=01.00\n' "$1"
  printf 'busy-after-download 0\n'
}

run_tool "$records/pc1"
{ printer SN000001; printer '<b>X</b>'; } >"$records/pc1/bench"
(cd "$records/pc1" && VN818SIM_BENCH=bench "$tool" upgrade.ini --record runs.jsonl \
  >out 2>&1 </dev/null) || problem "the upgrade on pc1 ended with status $?"

run_tool "$records/pc2"
{ printer SN000002; echo 'fault LinkSendBlock 1 err=2600'; } >"$records/pc2/bench"
(cd "$records/pc2" && VN818SIM_BENCH=bench "$tool" upgrade.ini --record runs.jsonl \
  >out 2>&1 </dev/null)
[ $? = 1 ] || problem "the failed download on pc2 did not end with status 1"

run_tool "$records/pc3"
{ printer SN000003; printf 'take 2000\ndelay LinkSendBlock 300\n'; } >"$records/pc3/bench"
(
  cd "$records/pc3" || exit 1
  VN818SIM_BENCH=bench VN818SIM_JOURNAL=journal "$tool" upgrade.ini --record runs.jsonl \
    >out 2>&1 </dev/null &
  pid=$!
  for _ in $(seq 200); do
    grep -q '^LinkSendBlock' journal 2>/dev/null && break
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
)
if [ -n "$windows_tool" ]; then
  mkdir -p "$records/pc4"
  run_tool "$records/pc4"
  printer SN000004 >"$records/pc4/bench"
  (cd "$records/pc4" && VN818SIM_BENCH=bench "${wine[@]}" "$windows_tool" upgrade.ini \
    --record runs.jsonl >out 2>&1 </dev/null) ||
    problem "the upgrade on pc4 (Windows) ended with status $?: $(tail -n 3 "$records/pc4/out")"
fi

grep -q '"event":"download_announced"' "$records/pc3/runs.jsonl" ||
  problem "the killed run left no announced download"
grep -q '"event":"download_finished"' "$records/pc3/runs.jsonl" &&
  problem "the killed run finished its download after all"

# ---- The report over the folder ----------------------------------------------------------------
out="$work/out"
(cd "$out" && run_report --csv fleet.csv --html fleet.html "$(arg_path "$records")" \
  >report.out 2>report.err </dev/null)
status=$?
[ "$status" = 0 ] || problem "the report ended with status $status: $(cat "$out/report.err")"
[ -s "$out/report.err" ] && problem "the report wrote to stderr: $(cat "$out/report.err")"
unix_text "$out/report.out" >"$out/report.txt"
echo "The report:"
sed 's/^/  /' "$out/report.txt"

# What pc4 adds, when the Windows tool made it.
counts="4 printers: 2 upgraded"
rows="SN000003 SN000002 <b>X</b> SN000001 "
upgraded_rows=""
if [ -n "$windows_tool" ]; then
  counts="5 printers: 3 upgraded"
  rows="${rows}SN000004 "
  upgraded_rows="SN000004,534e303030303034,upgraded,true,01.00,01.20,01.05, "
fi
[ "$(head -n 1 "$out/report.txt")" = \
  "$counts, 1 failed, 1 no outcome; 1 with an unfinished download, 0 not verified" ] ||
  problem "the counts line is $(head -n 1 "$out/report.txt")"
# Rows: the unfinished download, the failure, then the rest by serial ('<' sorts before 'S').
serials=$(awk 'NR > 3 { print $1 }' "$out/report.txt" | tr '\n' ' ')
[ "$serials" = "$rows" ] || problem "the rows are $serials"

# The CSV, cell by cell for what the runs decided; times differ from run to run.
csv="$out/fleet.csv"
[ "$(head -c 3 "$csv" | od -An -tx1)" = " ef bb bf" ] || problem "the CSV has no byte order mark"
[ "$(LC_ALL=C grep -c -v $'\r$' "$csv")" = 0 ] || problem "a CSV line does not end in CRLF"
cells() { tail -n +2 "$csv" | tr -d '\r' | cut -d, -f"$1"; }
[ "$(cells 1,2,5,6,7,8,9,12 | tr '\n' ' ')" = \
  "SN000003,534e303030303033,,,01.00,01.00,01.00,MAIN SN000002,534e303030303032,failed,,01.00,01.00,01.00, <b>X</b>,3c623e583c2f623e,upgraded,true,01.00,01.20,01.05, SN000001,534e303030303031,upgraded,true,01.00,01.20,01.05, $upgraded_rows" ] ||
  problem "the CSV's rows are: $(cells 1,2,5,6,7,8,9,12 | tr '\n' ' ')"
# The console's line as the record holds it (its odd byte became U+FFFD).
cells 13 | sed -n 2p | grep -q '^MAIN download: Error.*USB communication error(2600)$' ||
  problem "the failed printer's error is $(cells 13 | sed -n 2p)"

# The same records from standard input give the same report.
cat "$records"/pc*/runs.jsonl >"$work/all.jsonl"
run_report - <"$work/all.jsonl" >"$out/stdin.out" 2>"$out/stdin.err"
unix_text "$out/stdin.out" | cmp -s - "$out/report.txt" ||
  problem "the report from standard input differs: $(unix_text "$out/stdin.out" | head -n 3)"

# ---- Bad input, an input that cannot be read, an output that cannot be written ----------------
{
  head -n 2 "$records/pc1/runs.jsonl"
  echo 'not a record line'
  sed -n 3p "$records/pc1/runs.jsonl" | sed 's/"format":1/"format":2/'
  tail -n +3 "$records/pc1/runs.jsonl"
  printf '{"format":1,"run":"torn'
} >"$work/bad.jsonl"
run_report "$(arg_path "$work/bad.jsonl")" "$(arg_path "$work/missing.jsonl")" \
  >"$out/bad.out" 2>"$out/bad.err"
status=$?
unix_text "$out/bad.err" >"$out/bad.txt"
[ "$status" = 1 ] || problem "an input that cannot be read: status $status, not 1"
[ "$(wc -l <"$out/bad.txt")" = 2 ] || problem "not two lines on stderr: $(cat "$out/bad.txt")"
grep -q "bad.jsonl: 3 lines skipped (.*), the first at line 3$" "$out/bad.txt" ||
  problem "the skipped lines are not told: $(cat "$out/bad.txt")"
grep -q "^vn818fw-report: cannot read .*missing.jsonl: " "$out/bad.txt" ||
  problem "the missing input is not named: $(cat "$out/bad.txt")"
unix_text "$out/bad.out" | head -n 1 | grep -q '^2 printers: 2 upgraded' ||
  problem "the report was not made from the rest: $(unix_text "$out/bad.out" | head -n 1)"

run_report --csv "$(arg_path "$work/no-folder/fleet.csv")" "$(arg_path "$records")" \
  >/dev/null 2>"$out/unwritable.err"
status=$?
[ "$status" = 1 ] || problem "an output that cannot be written: status $status, not 1"
grep -q "cannot write .*fleet.csv" "$out/unwritable.err" ||
  problem "the output that cannot be written is not named: $(cat "$out/unwritable.err")"

# A page written again replaces the old one whole, and leaves no temporary file.
(cd "$out" && run_report --html fleet.html "$(arg_path "$records")" >/dev/null 2>&1)
ls "$out" | grep -q '\.part' && problem "a temporary file was left: $(ls "$out")"

run_report --since 2024-13-01 x.jsonl >"$out/wrong.out" 2>"$out/wrong.err"
status=$?
[ "$status" = 2 ] || problem "a wrong command line: status $status, not 2"
[ "$(unix_text "$out/wrong.err" | wc -l)" = 1 ] || problem "not one line: $(cat "$out/wrong.err")"
[ -s "$out/wrong.out" ] && problem "a wrong command line wrote to stdout"

# ---- The native report's files, byte for byte -------------------------------------------------
if [ -n "$native_report" ]; then
  mkdir -p "$out/native"
  (cd "$out/native" && "$native_report" --csv fleet.csv --html fleet.html "$records" \
    >report.out 2>&1 </dev/null)
  for file in fleet.csv fleet.html; do
    cmp -s "$out/$file" "$out/native/$file" ||
      problem "$file is not the native report's: $(cmp "$out/$file" "$out/native/$file")"
  done
  cmp -s "$out/report.txt" "$out/native/report.out" || problem "the text is not the native report's"
fi

# ---- The page in a browser ---------------------------------------------------------------------
if [ "$browser" = 1 ]; then
  page="$out/fleet.html"
  profile="$work/chromium-profile"
  rm -rf "$profile"
  browse() {
    timeout 120 chromium --headless --no-sandbox --disable-gpu --user-data-dir="$profile" \
      --no-first-run --disable-extensions "$@" "file://$page" 2>>"$work/chromium.log"
  }
  browse --dump-dom >"$work/page.dom" || problem "chromium could not load the page"
  browse --screenshot="$work/fleet.png" --window-size=1600,1000 >/dev/null ||
    problem "chromium took no screenshot"
  [ -s "$work/fleet.png" ] || problem "no screenshot in $work/fleet.png"
  echo "The page's screenshot: $work/fleet.png"
  for serial in SN000001 SN000002 SN000003; do
    grep -q "<td class=\"serial\">$serial</td>" "$work/page.dom" ||
      problem "the page has no row for $serial"
  done
  # The serial <b>X</b> is text in its cell: the browser made no element of it.
  grep -q '<td class="serial">&lt;b&gt;X&lt;/b&gt;</td>' "$work/page.dom" ||
    problem "the serial <b>X</b> is not shown as text"
  grep -q '<b>X</b>' "$work/page.dom" && problem "the serial <b>X</b> became markup"
  grep -q '<tbody class="unfinished">' "$work/page.dom" || problem "no row marked unfinished"
  grep -q '<tbody class="failed">' "$work/page.dom" || problem "no row marked failed"
  [ "$(grep -c '<details>' "$work/page.dom")" = 4 ] || problem "not one history per printer"
fi

[ $failed = 0 ] && echo "ok    every report check"
exit $failed
