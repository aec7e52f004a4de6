#!/usr/bin/env bash
# The release archive as a technician gets it, under Wine in a prefix of its own, made afresh:
#   - it holds what it must, every text file with Windows line ends, and the manual (README.txt)
#     without Markdown link syntax;
#   - vn818fw.exe --version prints the version that the program's version resource holds, and
#     the archive's name carries the same;
#   - unpacked into a folder whose path holds a blank, rehearsal\rehearse.cmd run through
#     "cmd /c" plans, upgrades both simulated printers and plans again with nothing left to
#     send, every step and the script itself ending with status 0;
#   - vn818fw.exe of the top folder, which has no VN818upgrade.dll beside it, run with the
#     current directory in rehearsal\ (where the simulator is), says that it cannot load
#     VN818upgrade.dll from its own folder, and the simulator is not loaded;
#   - vn818fw-report.exe of the top folder reads the record of one more run of the rehearsal
#     (both printers up to date by then), shows both printers, and writes its CSV and page.
#
# Usage: archive.sh --zip vn818fw-<version>-win32.zip --work DIR
# Exit status: 0 as expected, 1 not, 77 skipped (Wine or Python missing).
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../private_lock.sh"
vn_private_lock


zip=""
work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --zip) zip=$2 ;;
    --work) work=$2 ;;
    *) echo "archive.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift 2
done
if [ -z "$zip" ] || [ -z "$work" ]; then
  echo "archive.sh: --zip and --work are both needed" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../../scripts/wine-require.sh"
vn_require_wine
if ! command -v python3 >/dev/null 2>&1; then
  # shellcheck disable=SC2046
  echo "SKIPPED: python3 reads the version resource; install it with:" \
    "$(vn_install_hint $(vn_packages archive-test))"
  exit 77
fi
if [ ! -f "$zip" ]; then
  echo "archive.sh: no archive $zip" >&2
  exit 1
fi
zip=$(realpath "$zip")
while IFS= read -r name; do unset "$name"; done < <(compgen -e | grep -E '^(VN818SIM_|VN818CAP_)')

problems=0
wrong() {
  echo "WRONG: $*"
  problems=$((problems + 1))
}
# Windows output with "\r\n" turned into "\n"; lone "\r" (progress lines) stay.
unix_text() { perl -pe 's/\r\n/\n/g' "$1"; }
# A folder as the Windows program sees it: Wine's drive Z: is the Linux root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

rm -rf "${work:?}"
mkdir -p "$work"
work=$(realpath "$work")
base=$(basename "$zip" .zip)  # vn818fw-<version>-win32
version=${base#vn818fw-}
version=${version%-win*}
system=${base##*-}

# ---- Contents ---------------------------------------------------------------------------------
unpack="$work/unpacked here"
mkdir -p "$unpack"
(cd "$unpack" && cmake -E tar xf "$zip") || wrong "the archive cannot be unpacked"
root="$unpack/$base"
for file in vn818fw.exe vn818fw-report.exe README.txt upgrade.ini records/README.txt \
  rehearsal/vn818fw.exe rehearsal/VN818upgrade.dll rehearsal/bench.txt rehearsal/rehearsal.ini \
  rehearsal/rehearse.cmd rehearsal/README.txt rehearsal/images/usb.bin \
  rehearsal/images/main_old.bin rehearsal/images/main_new.bin rehearsal/images/dsp.bin \
  rehearsal/images/table.bin capture/VN818upgrade.dll capture/README.txt; do
  [ -f "$root/$file" ] || wrong "the archive has no $base/$file"
done
[ -e "$root/VN818upgrade.dll" ] && wrong "the archive's top folder holds a VN818upgrade.dll"
cmp -s "$root/vn818fw.exe" "$root/rehearsal/vn818fw.exe" ||
  wrong "rehearsal/vn818fw.exe is not the tool of the top folder"

for file in README.txt upgrade.ini records/README.txt rehearsal/bench.txt rehearsal/rehearsal.ini \
  rehearsal/rehearse.cmd rehearsal/README.txt capture/README.txt; do
  [ -s "$root/$file" ] || continue
  bare=$(LC_ALL=C grep -c -v $'\r$' "$root/$file")
  if [ "$bare" != 0 ] || [ "$(tail -c 2 "$root/$file" | od -An -tx1)" != " 0d 0a" ]; then
    wrong "$file has $bare line(s) that do not end in CRLF (or no line end at its end)"
  fi
done
if LC_ALL=C grep -nE '\[[^]]*\]\([^)]*\)' "$root/README.txt"; then
  wrong "README.txt has Markdown link syntax [text](target) (lines above)"
fi

# ---- A prefix of its own ----------------------------------------------------------------------
export WINEDEBUG=-all
export WINEPREFIX="$work/wineprefix"
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >"$work/wineboot.log" 2>&1
wineserver -w

# ---- The version ------------------------------------------------------------------------------
(cd "$root" && wine vn818fw.exe --version >"$work/version.out" 2>"$work/version.err" </dev/null)
status=$?
printed=$(unix_text "$work/version.out")
echo "vn818fw.exe --version (status $status):"
sed 's/^/  /' <<<"$printed"
[ "$status" = 0 ] || wrong "--version ended with status $status"
[ "$printed" = "vn818fw $version ($system)" ] ||
  wrong "--version did not print the one line 'vn818fw $version ($system)' (the archive's name)"
printed=$(head -n 1 <<<"$printed")
python3 "$here/pe_version.py" "$root/vn818fw.exe" >"$work/resource.txt" ||
  wrong "the version resource of vn818fw.exe cannot be read"
sed 's/^/  resource: /' "$work/resource.txt"
field() { sed -n "s/^$1 //p" "$work/resource.txt"; }
printed_version=${printed#vn818fw }
printed_version=${printed_version% (*}
for name in FileVersion ProductVersion; do
  [ "$(field "$name")" = "$printed_version" ] ||
    wrong "the resource's $name is '$(field "$name")', --version says '$printed_version'"
done
for name in fixed fixed-product; do
  case "$(field "$name")" in
    "$printed_version" | "$printed_version".0) ;;
    *) wrong "the resource's $name version is '$(field "$name")', --version says '$printed_version'" ;;
  esac
done
[ "$(field CompanyName)" = VARNO ] || wrong "the resource's CompanyName is '$(field CompanyName)'"
[ "$(field ProductName)" = vn818fw ] || wrong "the resource's ProductName is '$(field ProductName)'"

# ---- The rehearsal ----------------------------------------------------------------------------
journal="$work/journal.txt"
(cd "$root" && VN818SIM_JOURNAL="$(windows_path "$journal")" \
  wine cmd /c 'rehearsal\rehearse.cmd' >"$work/rehearsal.out" 2>"$work/rehearsal.err" </dev/null)
status=$?
unix_text "$work/rehearsal.out" >"$work/rehearsal.txt"
echo "rehearsal\\rehearse.cmd: status $status; its output is in $work/rehearsal.txt"
[ "$status" = 0 ] || wrong "rehearse.cmd ended with status $status"
# The output of one step: from its first marker line to the next step's.
step() {
  awk -v n="$1" '/^===== Step [0-9] of 3: / { on = ($3 == n) } on' "$work/rehearsal.txt"
}
has() { grep -qF -- "$2" <<<"$1"; }
count() { grep -cF -- "$2" <<<"$1"; }
plan1=$(step 1)
upgrade=$(step 2)
plan2=$(step 3)
for n in 1 2 3; do
  has "$(step "$n")" "===== Step $n of 3: the " || wrong "step $n did not run"
  has "$(step "$n")" "ended with exit status 0." || wrong "step $n did not end with status 0"
done
has "$plan1" "Plan: 2 printer(s) to upgrade, 0 up to date, 0 not planned." ||
  wrong "the first plan does not plan to upgrade both printers"
[ "$(count "$plan1" "send (newer)")" = 8 ] ||
  wrong "the first plan does not send four images to each printer"
has "$plan1" "density: raised from 65 to 70" || wrong "the first plan does not raise RH000001's density"
has "$upgrade" "[RH000001]" && has "$upgrade" "[RH000002]" ||
  wrong "the upgrade does not list both printers"
[ "$(count "$upgrade" "Completed firmware upgrade.")" = 2 ] ||
  wrong "the upgrade did not complete on both printers"
has "$upgrade" "Density Lami was updated to 70" || wrong "the upgrade did not raise the density"
has "$plan2" "Plan: 0 printer(s) to upgrade, 2 up to date, 0 not planned." ||
  wrong "the second plan does not find both printers up to date"
has "$plan2" "send (" && wrong "the second plan would still send"
has "$(cat "$work/rehearsal.txt")" "The rehearsal went through" ||
  wrong "rehearse.cmd did not say that the rehearsal went through"

# What the simulated printers were asked, one process after another: each starts with the
# simulator's "SIM bench" line. Only the upgrade writes; it sends four whole images to each.
journal_of() {
  awk -v n="$1" '/^SIM bench / { run++ } run == n' "$journal" | tr -d '\r'
}
runs=$(grep -c '^SIM bench ' "$journal" 2>/dev/null)
[ "$runs" = 3 ] || wrong "the simulator was loaded ${runs:-0} times, not 3 (plan, upgrade, plan)"
for n in 1 3; do
  if journal_of "$n" | grep -qE '^(LinkBeginDownload|LinkSendBlock|LinkEndDownload|LinkSetInfo) '; then
    wrong "plan $n called a writing link operation"
  fi
done
complete=$(journal_of 2 | grep -cE '^LinkEndDownload .*received=([0-9]+)/\1 ')
[ "$complete" = 8 ] || wrong "the upgrade completed $complete downloads, not 8"
grep -q '^VIOLATION' "$journal" && wrong "the simulator journalled a violation of the link rules"

# ---- The top folder's tool does not pick up the simulator -------------------------------------
lines_before=$(wc -l <"$journal")
(cd "$root/rehearsal" && VN818SIM_JOURNAL="$(windows_path "$journal")" \
  wine "$root/vn818fw.exe" rehearsal.ini >"$work/alone.out" 2>"$work/alone.err" </dev/null)
status=$?
last=$(unix_text "$work/alone.out" | tail -n 1)
echo "vn818fw.exe of the top folder in rehearsal\\: status $status, last line: $last"
expected="Cannot load the printer link library VN818upgrade.dll from $(windows_path "$root"): "
case "$last" in
  "$expected"?*) ;;
  *) wrong "the last line should start \"$expected\" and give a reason" ;;
esac
[ "$status" = 1 ] || wrong "vn818fw.exe without its library ended with status $status, not 1"
[ "$(wc -l <"$journal")" = "$lines_before" ] || wrong "the simulator in rehearsal\\ was loaded"

# ---- The fleet report over a record of the rehearsal's printers ------------------------------
(cd "$root/rehearsal" && VN818SIM_BENCH=bench.txt VN818SIM_STATE=printers-state.txt \
  wine vn818fw.exe rehearsal.ini --record runs.jsonl >"$work/recorded.out" 2>&1 </dev/null)
status=$?
[ "$status" = 0 ] || wrong "the run with --record ended with status $status"
(cd "$root" && wine vn818fw-report.exe --csv fleet.csv --html fleet.html rehearsal\\runs.jsonl \
  >"$work/report.out" 2>"$work/report.err" </dev/null)
status=$?
unix_text "$work/report.out" >"$work/report.txt"
echo "vn818fw-report.exe over that record (status $status):"
sed 's/^/  /' "$work/report.txt"
[ "$status" = 0 ] || wrong "vn818fw-report.exe ended with status $status: $(cat "$work/report.err")"
[ "$(head -n 1 "$work/report.txt")" = \
  "2 printers: 2 up_to_date; 0 with an unfinished download, 0 not verified" ] ||
  wrong "the report does not show both printers up to date"
grep -q '^RH000001 ' "$work/report.txt" && grep -q '^RH000002 ' "$work/report.txt" ||
  wrong "the report does not list RH000001 and RH000002"
for file in fleet.csv fleet.html; do
  [ -s "$root/$file" ] || wrong "vn818fw-report.exe did not write $file"
done

wineserver -k 2>/dev/null
if [ "$problems" = 0 ]; then
  echo "The archive $base.zip is as it must be."
  exit 0
fi
echo "$problems problem(s) with $base.zip"
exit 1
