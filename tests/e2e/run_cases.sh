#!/usr/bin/env bash
# Runs end-to-end cases: the built tool against the printer simulator, one folder per case.
#
#   run_cases.sh --tool <vn818fw> --img <vn818img> --work <scratch folder> [--wine <wine-run>]
#                <case folder>...
#
# A case folder holds:
#   upgrade.ini      the settings file; the tool is started as "vn818fw upgrade.ini" in a scratch
#                    folder that holds it, the bench and the images
#   args             optional: the command line after the program name instead of "upgrade.ini"
#                    (an empty file: no argument at all)
#   files/           optional: copied as it is into the scratch folder (image files that
#                    vn818img cannot write: empty ones, names with blanks)
#   images           optional: one image file a line, the arguments of vn818img
#                    (kind version size file); lines starting with # are ignored
#   bench            the simulated printers (VN818SIM_BENCH)
#   expected.out     the console output, byte for byte
#   expected.summary instead of expected.out, for a case about --summary: the console output
#                    from the line "----- Summary -----" to the end; the case is run once more
#                    without --summary, and that run's output must be what precedes the block
#   expected.err     optional: the standard error output, byte for byte (without it, standard
#                    error is not compared)
#   expected.status  the exit status
#   expected.calls   the link calls in the simulator's journal, each cut before its " -> "; a run
#                    of equal lines is written once, followed by " *N"; # lines are ignored
#   expected.images  optional: "<received file> <image file>" a line: what the simulated printer
#                    kept (in file order) must equal the image file byte for byte
#
# With --wine the tool is a Windows build run through the given wrapper; its output is compared
# after "\r\n" is turned into "\n" (the Windows console stream's text mode), and nothing else.
# Exit status: 0 every case passed, 1 a case failed, 77 the tool or Wine is missing.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/private_lock.sh"
vn_private_lock


. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
vn_e2e_options 4,5 "$@"
[ ${#e2e_rest[@]} -eq 0 ] && vn_e2e_usage 4,5
set -- "${e2e_rest[@]}"
vn_e2e_ready

# The journal's call lines, cut before the reply, with runs of equal lines folded.
calls_of() {
  sed 's/\r$//' "$1" | grep -E '^(Link|VIOLATION)' | sed 's/ -> .*//' | uniq -c |
    sed -E 's/^ *1 //; s/^ *([0-9]+) (.*)$/\2 *\1/'
}

# Shows the bytes that differ in a readable form: ^M for "\r", M-^A and M-F for 0x81 0x46.
show_diff() {
  diff -u --label expected --label actual <(cat -A "$1") <(cat -A "$2") | head -n 80
}

# run_tool FOLDER ARGS...: the tool in FOLDER against its bench; its console output in
# FOLDER/stdout.compared ("\r\n" made "\n" under Wine). Returns the tool's exit status.
run_tool() {
  local folder=$1 status=0
  shift
  (
    cd "$folder" || exit 99
    export VN818SIM_BENCH=bench VN818SIM_JOURNAL=journal VN818SIM_IMAGES=received
    unset VN818SIM_STATE VN818SIM_FAULTS
    if [ -n "$wine" ]; then
      "$wine" "$tool" "$@" >stdout 2>stderr </dev/null
    else
      "$tool" "$@" >stdout 2>stderr </dev/null
    fi
  ) || status=$?
  if [ -n "$wine" ]; then
    sed 's/\r$//' "$folder/stdout" >"$folder/stdout.compared"
  else
    cp "$folder/stdout" "$folder/stdout.compared"
  fi
  return "$status"
}

failed=0
for case_dir in "$@"; do
  case_dir=$(realpath "$case_dir")
  name=$(basename "$case_dir")
  dir="$work/$name"
  rm -rf "$dir"
  mkdir -p "$dir/received"
  cp "$case_dir/upgrade.ini" "$case_dir/bench" "$dir/"
  [ -d "$case_dir/files" ] && cp -R "$case_dir/files/." "$dir/"
  args=(upgrade.ini)
  if [ -f "$case_dir/args" ]; then read -r -a args <"$case_dir/args" || true; fi
  problems=()

  if [ -f "$case_dir/images" ]; then
    while read -r kind version size file; do
      case "$kind" in '' | '#'*) continue ;; esac
      if ! (cd "$dir" && "$img" "$kind" "$version" "$size" "$file"); then
        problems+=("vn818img $kind $version $size $file failed")
      fi
    done <"$case_dir/images"
  fi

  # A summary case is run once more without --summary, in a copy of its folder as it is now.
  summary_case=0
  if [ -f "$case_dir/expected.summary" ]; then
    summary_case=1
    rm -rf "$dir.without"
    cp -R "$dir" "$dir.without"
  fi

  status=0
  run_tool "$dir" "${args[@]}" || status=$?

  if [ "$summary_case" = 1 ]; then
    # The block from its heading to the end is what the case is about; the rest must be the
    # console output of the same run without the option, byte for byte.
    heading=$(grep -n -m 1 -x -e '----- Summary -----' "$dir/stdout.compared" | cut -d: -f1)
    if [ -z "$heading" ]; then
      problems+=("no summary block in the console output")
      heading=$(($(wc -l <"$dir/stdout.compared") + 1))
    fi
    tail -n +"$heading" "$dir/stdout.compared" >"$dir/summary.compared"
    head -n $((heading - 1)) "$dir/stdout.compared" >"$dir/before-summary.compared"
    if ! cmp -s "$case_dir/expected.summary" "$dir/summary.compared"; then
      problems+=("summary differs:"$'\n'"$(show_diff "$case_dir/expected.summary" "$dir/summary.compared")")
    fi
    without=()
    for arg in "${args[@]}"; do [ "$arg" = --summary ] || without+=("$arg"); done
    run_tool "$dir.without" "${without[@]}" || true
    if ! cmp -s "$dir.without/stdout.compared" "$dir/before-summary.compared"; then
      problems+=("without --summary the run's output differs (- without, + with):"$'\n'"$(
        show_diff "$dir.without/stdout.compared" "$dir/before-summary.compared")")
    fi
  elif ! cmp -s "$case_dir/expected.out" "$dir/stdout.compared"; then
    problems+=("console output differs:"$'\n'"$(show_diff "$case_dir/expected.out" "$dir/stdout.compared")")
  fi

  if [ -f "$case_dir/expected.err" ]; then
    if [ -n "$wine" ]; then
      # Wine's own diagnostics, should any get through WINEDEBUG=-all, are not the tool's.
      sed 's/\r$//' "$dir/stderr" | grep -Ev '^[0-9a-f]{4}:(fixme|err|warn|trace):' \
        >"$dir/stderr.compared"
    else
      cp "$dir/stderr" "$dir/stderr.compared"
    fi
    if ! cmp -s "$case_dir/expected.err" "$dir/stderr.compared"; then
      problems+=("standard error differs:"$'\n'"$(show_diff "$case_dir/expected.err" "$dir/stderr.compared")")
    fi
  fi

  expected_status=$(tr -d ' \r\n' <"$case_dir/expected.status")
  if [ "$status" != "$expected_status" ]; then
    problems+=("exit status $status, expected $expected_status")
  fi

  touch "$dir/journal"
  calls_of "$dir/journal" >"$dir/calls"
  grep -vE '^[[:space:]]*(#|$)' "$case_dir/expected.calls" >"$dir/calls.expected"
  if ! cmp -s "$dir/calls.expected" "$dir/calls"; then
    problems+=("link calls differ:"$'\n'"$(diff -u --label expected --label actual \
      "$dir/calls.expected" "$dir/calls" | head -n 60)")
  fi

  if [ -f "$case_dir/expected.images" ]; then
    while read -r received file; do
      case "$received" in '' | '#'*) continue ;; esac
      if [ ! -f "$dir/received/$received" ]; then
        problems+=("the printer kept no $received")
      elif ! cmp -s "$dir/received/$received" "$dir/$file"; then
        problems+=("$received is not $file byte for byte")
      fi
    done <"$case_dir/expected.images"
  fi

  if ! vn_check_result "$name" "$dir"; then
    if [ -s "$dir/stderr" ]; then
      echo "      standard error:"
      grep -v -i 'fixme\|wine' "$dir/stderr" | head -n 10 | sed 's/^/        /'
    fi
  fi
done
exit $failed
