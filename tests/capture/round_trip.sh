#!/usr/bin/env bash
# Capture and replay, end to end, as a technician and a maintainer would use them:
#
#   round_trip.sh --tool <vn818fw> --sim <simulator library> --capture <capture library>
#                 --img <vn818img> --work <scratch folder> [--wine <wine-run>]
#                 [--faults <bench lines>] [--diverge <folder>] [--load-failures <broken library>]
#                 <case folder>
#
# The case folder is an end-to-end case (upgrade.ini, bench, images). In one folder each, like
# a technician's program folder:
#   direct/    the tool and the simulator as the link library;
#   captured/  the tool, the capture library as the link library and the simulator beside it
#              under the real library's name (libVN818upgrade.orig.so, VN818upgrade.orig.dll);
#   replay/    the tool and the simulator, replaying the capture made in captured/.
# Checked: the simulator's journal, the console output and the exit status are the same with
# and without the capture library in between; the capture holds one line a call and the
# SHA-256 of each image, equal to the bytes kept with VN818CAP_IMAGES; the replay prints the
# same bytes and ends with the same status, with no divergence.
#   --faults         bench lines (";" between them) for the direct and the captured run
#   --diverge        a folder with another upgrade.ini and images, and expected.violation: the
#                    replay of the capture with those settings must journal exactly one
#                    VIOLATION line, which must match the extended regular expression there
#   --load-failures  also checks a capture library that finds no real library, one whose real
#                    library (the given file) lacks an operation, one pointed at itself, and a
#                    replay of a capture cut short: each fails every LinkOpen like a bench that
#                    cannot be read
# With --wine the programs are Windows builds run through the given wrapper.
# Exit status: 0 passed, 1 failed, 77 the tool or Wine is missing.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/private_lock.sh"
vn_private_lock


tool= sim= capture= img= work= wine= faults= diverge= broken=
while [ $# -gt 0 ]; do
  case "$1" in
    --tool) tool=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    --capture) capture=$2; shift 2 ;;
    --img) img=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --wine) wine=$2; shift 2 ;;
    --faults) faults=$2; shift 2 ;;
    --diverge) diverge=$2; shift 2 ;;
    --load-failures) broken=$2; shift 2 ;;
    -*) echo "round_trip: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ -z "$tool" ] || [ -z "$sim" ] || [ -z "$capture" ] || [ -z "$img" ] || [ -z "$work" ] ||
  [ $# -ne 1 ]; then
  sed -n '4,7p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
if [ -n "$wine" ]; then
  . "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-require.sh"
  vn_require_wine
  vn_require_windows_build "$tool" "$sim" "$capture"
  lib=VN818upgrade.dll
  orig=VN818upgrade.orig.dll
  wine=$(realpath "$wine")
else
  for file in "$tool" "$sim" "$capture"; do
    [ -f "$file" ] || { echo "SKIPPED: no $file; build it first"; exit 77; }
  done
  lib=libVN818upgrade.so
  orig=libVN818upgrade.orig.so
fi
case_dir=$(realpath "$1")
img=$(realpath "$img")
mkdir -p "$work"
work=$(realpath "$work")
rm -rf "${work:?}"/*

problems=()
fail() { problems+=("$*"); }

# A folder with the tool, the given link library and the case's settings, bench and images.
# make_folder <name> <library file> [<real library file>] [<folder with upgrade.ini, images>]
make_folder() {
  local dir="$work/$1" settings=${4:-$case_dir}
  mkdir -p "$dir"
  cp "$tool" "$dir/"
  cp "$2" "$dir/$lib"
  [ -n "${3:-}" ] && cp "$3" "$dir/$orig"
  cp "$settings/upgrade.ini" "$dir/"
  cp "$case_dir/bench" "$dir/"
  if [ -f "$settings/images" ]; then
    while read -r kind version size file; do
      case "$kind" in '' | '#'*) continue ;; esac
      (cd "$dir" && "$img" "$kind" "$version" "$size" "$file" >/dev/null) ||
        fail "vn818img $kind $version $size $file failed"
    done <"$settings/images"
  fi
}

# Runs the tool of a folder there, with the environment given as NAME=value words; leaves
# stdout, stderr, status and the simulator's journal in the folder.
run_in() {
  local dir="$work/$1"
  shift
  (
    cd "$dir" || exit 99
    unset VN818SIM_BENCH VN818SIM_FAULTS VN818SIM_STATE VN818SIM_REPLAY VN818SIM_IMAGES
    unset VN818CAP_FILE VN818CAP_LIBRARY VN818CAP_IMAGES
    export VN818SIM_JOURNAL=journal
    [ $# -gt 0 ] && export "$@"
    if [ -n "$wine" ]; then
      "$wine" "./$(basename "$tool")" upgrade.ini >stdout 2>stderr
    else
      "./$(basename "$tool")" upgrade.ini >stdout 2>stderr
    fi
    echo $? >status
  )
  touch "$dir/journal"
}

same() {  # same <what> <file> <file>
  cmp -s "$2" "$3" ||
    fail "$1 differs:"$'\n'"$(diff -u --label "${2#"$work"/}" --label "${3#"$work"/}" \
      <(cat -A "$2") <(cat -A "$3") | head -n 40)"
}

# Lines of standard error that are the capture library's or the simulator's, not Wine's.
own_stderr() { grep -E '^(vn818capture|vn818sim):' "$1"; }

# ---- Captured against direct ------------------------------------------------------------------

fault_env=()
[ -n "$faults" ] && fault_env=("VN818SIM_FAULTS=$faults")
make_folder direct "$sim"
run_in direct VN818SIM_BENCH=bench "${fault_env[@]}"
make_folder captured "$capture" "$sim"
mkdir -p "$work/captured/kept"
run_in captured VN818SIM_BENCH=bench VN818CAP_IMAGES=kept "${fault_env[@]}"

same "the simulator's journal with the capture library in between" \
  "$work/direct/journal" "$work/captured/journal"
same "the console output with the capture library in between" \
  "$work/direct/stdout" "$work/captured/stdout"
same "the exit status with the capture library in between" \
  "$work/direct/status" "$work/captured/status"
own_stderr "$work/captured/stderr" >/dev/null && fail "the capture library complained:
$(own_stderr "$work/captured/stderr")"

captured="$work/captured/vn818-capture.jsonl"
if [ ! -s "$captured" ]; then
  fail "no capture file vn818-capture.jsonl in the current directory"
else
  head -n 1 "$captured" | grep -q '^{"format":"vn818-capture","version":1,' ||
    fail "the first line is not the header: $(head -c 200 "$captured")"
  # The simulator's Windows library has a version resource, as the maker's may.
  if [ -n "$wine" ] && ! head -n 1 "$captured" | grep -qE '"fileVersion":"[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+"'; then
    fail "the header does not give the real library's file version: $(head -n 1 "$captured")"
  fi
  calls=$(grep -cE '^(Link|VIOLATION)' "$work/direct/journal")
  lines=$(grep -c '"op":' "$captured")
  [ "$calls" = "$lines" ] || fail "the capture holds $lines calls, the journal $calls"
  # Each download's hash is the hash of the bytes kept for it.
  while read -r name hash; do
    kept="$work/captured/kept/$name"
    if [ ! -f "$kept" ]; then
      fail "the capture names a kept image $name that is not there"
    elif [ "$(sha256sum <"$kept" | cut -d' ' -f1)" != "$hash" ]; then
      fail "the SHA-256 of the kept image $name is not the one in the capture"
    fi
  done < <(sed -nE 's/.*"image":\{[^}]*"sha256":"([0-9a-f]{64})"[^}]*"file":"([^"]+)".*/\2 \1/p' \
    "$captured")
  downloads=$(grep -cE '"op":"LinkBeginDownload","in":\{[^}]*\},"out":\{"result":-?[1-9]' "$captured")
  images=$(grep -c '"image":' "$captured")
  [ "$downloads" = "$images" ] || fail "$downloads downloads began, $images images recorded"
fi

# ---- Replay -----------------------------------------------------------------------------------

make_folder replay "$sim"
cp "$captured" "$work/replay/capture.jsonl" 2>/dev/null
run_in replay VN818SIM_REPLAY=capture.jsonl
same "the replayed console output" "$work/captured/stdout" "$work/replay/stdout"
same "the replayed exit status" "$work/captured/status" "$work/replay/status"
grep -q '^SIM replay capture.jsonl calls=' "$work/replay/journal" ||
  fail "the replay's journal does not begin with its SIM line"
grep '^VIOLATION' "$work/replay/journal" >/dev/null &&
  fail "the replay diverged: $(grep '^VIOLATION' "$work/replay/journal")"

if [ -n "$diverge" ]; then
  diverge=$(realpath "$diverge")
  make_folder diverged "$sim" "" "$diverge"
  cp "$captured" "$work/diverged/capture.jsonl" 2>/dev/null
  run_in diverged VN818SIM_REPLAY=capture.jsonl
  violations=$(grep -c '^VIOLATION' "$work/diverged/journal")
  pattern=$(grep -v '^#' "$diverge/expected.violation")
  if [ "$violations" != 1 ]; then
    fail "the other run journaled $violations VIOLATION lines, not 1"
  elif ! grep '^VIOLATION' "$work/diverged/journal" | grep -qE "$pattern"; then
    fail "the divergence does not name the first differing call:
$(grep '^VIOLATION' "$work/diverged/journal")
expected: $pattern"
  fi
fi

# ---- Libraries that cannot be used, a capture cut short ----------------------------------------

# The output of a run whose every LinkOpen fails with 1005, made by the simulator itself.
if [ -n "$broken" ]; then
  make_folder refused "$sim"
  run_in refused VN818SIM_BENCH=bench "VN818SIM_FAULTS=fault LinkOpen 1+ err=1005"

  check_refused() {  # check_refused <folder> <text the reason must hold>
    local dir="$work/$1"
    same "the output of $1" "$work/refused/stdout" "$dir/stdout"
    same "the exit status of $1" "$work/refused/status" "$dir/status"
    if [ "$(own_stderr "$dir/stderr" | wc -l)" != 1 ] ||
      ! own_stderr "$dir/stderr" | grep -qF "$2"; then
      fail "$1: not one line on standard error that says '$2':"$'\n'"$(cat "$dir/stderr")"
    fi
  }

  make_folder no-real "$capture"
  run_in no-real
  check_refused no-real "cannot load the real link library"
  grep -q '"error":"cannot load the real link library' "$work/no-real/vn818-capture.jsonl" ||
    fail "no-real: the capture's first line does not give the reason"
  grep -q '"op":"LinkOpen","in":{"port":-1},"out":{"result":0,"err":1005}' \
    "$work/no-real/vn818-capture.jsonl" ||
    fail "no-real: the refused LinkOpen is not in the capture"

  # Natively a path (the loader's search skips the current folder); under Wine a bare name,
  # which the DLL search finds in the program's folder.
  make_folder lacking "$capture"
  if [ -n "$wine" ]; then lacking=lacking.dll; else lacking=./lacking.so; fi
  cp "$broken" "$work/lacking/$lacking"
  run_in lacking "VN818CAP_LIBRARY=$lacking"
  check_refused lacking "has no operation LinkSendBlock (number 53)"

  make_folder itself "$capture"
  run_in itself "VN818CAP_LIBRARY=$lib"
  check_refused itself "is the capture library itself"

  make_folder cut-short "$sim"
  head -c -1 "$captured" >"$work/cut-short/capture.jsonl"
  run_in cut-short VN818SIM_REPLAY=capture.jsonl
  same "the output of a replay of a capture cut short" "$work/refused/stdout" \
    "$work/cut-short/stdout"
  grep -q '^SIM capture.jsonl:[0-9]*: the last line is cut short' "$work/cut-short/journal" ||
    fail "cut-short: no SIM line that names the cut line"
fi

if [ ${#problems[@]} -eq 0 ]; then
  echo "ok    $(basename "$case_dir")${faults:+ with $faults}"
  exit 0
fi
echo "FAIL  $(basename "$case_dir")${faults:+ with $faults} (files in $work)"
for p in "${problems[@]}"; do echo "$p" | sed 's/^/      /'; done
exit 1
