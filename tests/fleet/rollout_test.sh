#!/usr/bin/env bash
# The rollout playbook (fleet/rollout.yml) run by Ansible against simulated shops on this
# machine: each shop is a host of the inventory with a local connection, a folder of its own, a
# simulator bench of its own and a lock of its own. Three rollouts in a row:
#   1. waves of 1, 2 and the rest, at most 25% failed: the first wave upgrades, the second has a
#      shop whose printer fails, and the failure share stops the rollout there;
#   2. the printer mended, the default waves: the shops not yet upgraded are, the others are
#      found current by --check and left alone;
#   3. everything current: nothing changes, no image is sent, no record grows;
#   4. another run holds a shop's printers: the check is asked again after a pause, and when the
#      printers stay held through every retry the shop fails with what status 3 means.
# After each, the report on the controller lists every printer of every shop that ran. Then
# the syntax check of the playbook for a Windows group. Prints the rollouts' wall times against
# the sum of the shops' own run times, and the waves.
#
#   rollout_test.sh --tool <vn818fw> --img <vn818img> --report <vn818fw-report> --work <folder>
#
# Exit status: 0 passed, 1 failed, 77 Ansible is not installed.
set -u

while [ $# -gt 0 ]; do
  case "$1" in
    --tool) tool=$(realpath "$2"); shift 2 ;;
    --img) img=$(realpath "$2"); shift 2 ;;
    --report) report=$2; shift 2 ;;
    --work) mkdir -p "$2"; work=$(realpath "$2"); shift 2 ;;
    *) echo "rollout_test: unknown argument $1" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
playbook="$here/../../fleet/rollout.yml"
if ! command -v ansible-playbook >/dev/null 2>&1; then
  . "$here/../../scripts/packages.sh"
  # shellcheck disable=SC2046
  echo "SKIPPED: no ansible-playbook; $(vn_install_hint $(vn_packages rollout-test))"
  exit 77
fi
if [ -z "${report:-}" ] || [ ! -x "$report" ]; then
  echo "SKIPPED: no vn818fw-report built (--report '${report:-}')"
  exit 77
fi
report=$(realpath "$report")

failed=0
problem() {
  echo "FAIL  $*"
  failed=1
}

rm -rf "$work"
mkdir -p "$work/package/images" "$work/shops" "$work/ansible-tmp"
export ANSIBLE_LOCAL_TEMP="$work/ansible-tmp" ANSIBLE_REMOTE_TEMP="$work/ansible-tmp"
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_HOST_KEY_CHECKING=0

# ---- The package: MAIN (new PCB) 01.20 and DSP 01.05, short waits for simulated printers -------
cat >"$work/package/upgrade.ini" <<'INI'
[MAIN_NEWPCB]
FILEPATH=images/main.bin
[DSP]
FILEPATH=images/dsp.bin
[TIME]
MAIN_WAIT_TIME=100
DSP_WAIT_TIME=100
DISP_WAIT_TIME=10
INI
(cd "$work/package/images" && "$img" main 01.20 20000 main.bin && "$img" dsp 01.05 70000 dsp.bin) ||
  exit 1

# ---- The shops: two printers each, behind on MAIN and DSP -------------------------------------
shops=(shop1 shop2 shop3 shop4 shop5)
bench() {  # bench <shop number> [fault line]
  local n=$1
  for p in 1 2; do
    printf 'printer S%d00000%d\nentry 0 name=R7734100\nentry 1 version=01.00\n' "$n" "$p"
    printf 'entry 3 version=01.00\nbusy-after-download 0\n\n'
  done
  [ -n "${2:-}" ] && echo "$2"
}
{
  echo "shops:"
  echo "  vars:"
  echo "    ansible_connection: local"
  echo "    ansible_python_interpreter: $(command -v python3)"
  echo "    vn_tool: $tool"
  echo "    vn_report_tool: $report"
  echo "    vn_report_dir: $work/controller"
  echo "    vn_lock_pause: 1"
  echo "    vn_lock_retries: 2"
  echo "  hosts:"
} >"$work/inventory.yml"
for i in "${!shops[@]}"; do
  shop=${shops[$i]}
  dir="$work/shops/$shop"
  mkdir -p "$dir"
  bench $((i + 1)) >"$dir/bench"
  cat >>"$work/inventory.yml" <<YAML
    $shop:
      vn_package_dir: $dir/pc/package
      vn_environment:
        VN818SIM_BENCH: $dir/bench
        VN818SIM_STATE: $dir/state
        VN818SIM_JOURNAL: $dir/journal
        VN818FW_LOCK: vn818fw-test-$shop-$$
YAML
done
# shop3's second printer fails on its first block.
bench 3 "fault LinkSendBlock 3+ err=2600" >"$work/shops/shop3/bench"

# ---- Running a rollout -----------------------------------------------------------------------
# rollout <name> [ansible-playbook arguments]: its JSON result in $work/<name>.json, its exit
# status in $status, its wall time in $wall (seconds).
rollout() {
  local name=$1 start end
  shift
  start=$(date +%s.%N)
  ANSIBLE_STDOUT_CALLBACK=json ansible-playbook -i "$work/inventory.yml" "$playbook" \
    -e vn_package="$work/package" "$@" >"$work/$name.json" 2>"$work/$name.err"
  status=$?
  end=$(date +%s.%N)
  wall=$(python3 -c "print(f'{$end - $start:.1f}')")
}

# What a rollout did, from its JSON: one line per wave ("wave N: host=outcome ..."), then the
# sum of the tool's own run times (its commands' deltas) in seconds.
summarise() {
  python3 - "$1" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
def seconds(delta):
    h, m, s = delta.split(":")
    return int(h) * 3600 + int(m) * 60 + float(s)
tool = 0.0
for n, play in enumerate(data["plays"], 1):
    hosts = {}
    for task in play["tasks"]:
        name = task["task"]["name"]
        for host, r in task["hosts"].items():
            if r.get("skipped"):
                continue
            if ("Ask whether" in name or "Upgrade the printers" in name) and "delta" in r:
                tool += seconds(r["delta"])
            if name == "Tell the outcome" or r.get("failed"):
                hosts[host] = "failed"
            elif "Ask whether" in name:
                hosts[host] = "changed" if r.get("changed") else "current"
            elif "Upgrade the printers" in name and r.get("rc") == 0:
                hosts[host] = "upgraded"
    print(f"wave {n}: " + " ".join(f"{h}={o}" for h, o in sorted(hosts.items())))
print(f"tool {tool:.1f}")
PY
}

# The report's CSV lists exactly the printers of the given shops.
expect_report() {
  local what=$1 want=() n p
  shift
  for n in "$@"; do for p in 1 2; do want+=("S${n}00000$p"); done; done
  local got
  got=$(tail -n +2 "$work/controller/report.csv" 2>/dev/null | cut -d, -f1 | tr -d '\r' | sort)
  [ "$got" = "$(printf '%s\n' "${want[@]}" | sort)" ] ||
    problem "$what: the report lists [$(echo $got)], expected [${want[*]}]"
  [ -s "$work/controller/report.html" ] || problem "no HTML report on the controller"
}
begins() { grep -c '^LinkBeginDownload' "$work/shops/$1/journal" 2>/dev/null || echo 0; }

# ---- 1. The failure share stops the rollout --------------------------------------------------
rollout first -e '{"rollout_serial": [1, 2, "100%"], "rollout_max_fail_percentage": 25}'
summarise "$work/first.json" >"$work/first.summary" || problem "first rollout: no JSON result"
echo "rollout 1 (waves 1, 2, rest; at most 25% failed): status $status, ${wall} s"
sed 's/^/  /' "$work/first.summary"
[ "$status" != 0 ] || problem "rollout 1 ended with status 0 although shop3 failed"
[ "$(grep -c '^wave' "$work/first.summary")" = 2 ] || problem "rollout 1 did not stop after wave 2"
grep -q '^wave 1: shop1=upgraded$' "$work/first.summary" || problem "wave 1 did not upgrade shop1"
grep -q '^wave 2: shop2=upgraded shop3=failed$' "$work/first.summary" ||
  problem "wave 2 is not shop2 upgraded, shop3 failed"
for shop in shop4 shop5; do
  [ ! -e "$work/shops/$shop/pc" ] || problem "$shop was touched after the rollout stopped"
done
grep -q 'the upgrade ended with status 1' "$work/first.json" ||
  problem "shop3's failure does not say the upgrade ended with status 1"
expect_report "rollout 1" 1 2 3
first_wall=$wall first_tool=$(sed -n 's/^tool //p' "$work/first.summary")

# ---- 2. The printer mended: the rest upgraded, the upgraded ones left alone -------------------
bench 3 >"$work/shops/shop3/bench"
before1=$(begins shop1)
rollout second
summarise "$work/second.json" >"$work/second.summary" || problem "second rollout: no JSON result"
echo "rollout 2 (default waves 1, 10%, rest): status $status, ${wall} s"
sed 's/^/  /' "$work/second.summary"
[ "$status" = 0 ] || problem "rollout 2 ended with status $status"
for shop in shop1 shop2; do
  grep -q "$shop=current" "$work/second.summary" || problem "rollout 2 did not find $shop current"
done
for shop in shop3 shop4 shop5; do
  grep -q "$shop=upgraded" "$work/second.summary" || problem "rollout 2 did not upgrade $shop"
done
[ "$(begins shop1)" = "$before1" ] || problem "rollout 2 sent an image to shop1 again"
expect_report "rollout 2" 1 2 3 4 5
second_wall=$wall second_tool=$(sed -n 's/^tool //p' "$work/second.summary")

# ---- 3. Everything current: nothing changes --------------------------------------------------
declare -A sent lines
for shop in "${shops[@]}"; do
  sent[$shop]=$(begins "$shop")
  lines[$shop]=$(wc -l <"$work/shops/$shop/pc/package/records/vn818fw.jsonl")
done
rollout third
summarise "$work/third.json" >"$work/third.summary" || problem "third rollout: no JSON result"
echo "rollout 3 (everything current): status $status, ${wall} s"
sed 's/^/  /' "$work/third.summary"
[ "$status" = 0 ] || problem "rollout 3 ended with status $status"
python3 - "$work/third.json" <<'PY' || problem "rollout 3 reported a change on a shop"
import json, sys
stats = json.load(open(sys.argv[1]))["stats"]
bad = {h: s for h, s in stats.items() if h != "localhost" and (s["changed"] or s["failures"])}
sys.exit(1 if bad else 0)
PY
for shop in "${shops[@]}"; do
  [ "$(begins "$shop")" = "${sent[$shop]}" ] || problem "rollout 3 sent an image to $shop"
  [ "$(wc -l <"$work/shops/$shop/pc/package/records/vn818fw.jsonl")" = "${lines[$shop]}" ] ||
    problem "rollout 3 added to $shop's record"
done
expect_report "rollout 3" 1 2 3 4 5
third_wall=$wall third_tool=$(sed -n 's/^tool //p' "$work/third.summary")

# ---- 4. Another run holds a shop's printers ------------------------------------------------
# The lock file the tool takes for shop1 (the folder for the whole machine, as the tool picks
# it), held here with flock: first for a few seconds, which the retries ride out (the hold is
# long enough to cover Ansible's start on a busy machine, so the first check surely finds the
# printers held), then for longer than every retry, which fails the shop with what status 3
# means.
lock_folder=/tmp
[ -d /run/lock ] && [ -w /run/lock ] && lock_folder=/run/lock
lock_file="$lock_folder/vn818fw-test-shop1-$$.lock"
if command -v flock >/dev/null 2>&1; then
  flock "$lock_file" sleep 8 &
  holder=$!
  sleep 0.5
  rollout held-briefly --limit shop1 -e vn_lock_retries=20
  wait "$holder"
  echo "rollout 4a (shop1's printers held for 8 s): status $status, ${wall} s"
  [ "$status" = 0 ] || problem "rollout 4a ended with status $status: the retries did not ride out the lock"
  python3 - "$work/held-briefly.json" <<'PY' || problem "rollout 4a: shop1's check was not asked again"
import json, sys
data = json.load(open(sys.argv[1]))
attempts = [r.get("attempts", 1) for p in data["plays"] for t in p["tasks"]
            if "Ask whether" in t["task"]["name"]
            for h, r in t["hosts"].items() if not r.get("skipped")]
print(f"  the check was asked {attempts[0]} time(s)")
sys.exit(0 if attempts and attempts[0] > 1 else 1)
PY
  flock "$lock_file" sleep 60 &
  holder=$!
  sleep 0.5
  rollout held-long --limit shop1
  echo "rollout 4b (shop1's printers held through every retry): status $status, ${wall} s"
  [ "$status" != 0 ] || problem "rollout 4b ended with status 0 although the printers were held"
  grep -q 'the check ended with status 3 (another vn818fw run held the printers' \
    "$work/held-long.json" || problem "rollout 4b does not say another run held the printers"
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
else
  echo "SKIPPED: the lock checks: no flock (util-linux)"
fi

# ---- The playbook for a Windows group --------------------------------------------------------
cat >"$work/windows.ini" <<'INI'
[shops:children]
windows

[windows]
pc-shop-01 ansible_host=192.0.2.1

[windows:vars]
ansible_connection=winrm
INI
if ! ansible-playbook --syntax-check -i "$work/windows.ini" "$playbook" >"$work/syntax.out" 2>&1; then
  cat "$work/syntax.out"
  problem "the syntax check for a Windows group failed"
fi
if ! ansible-playbook --list-tasks -i "$work/windows.ini" "$playbook" -e vn_package=/p \
  >"$work/tasks.out" 2>&1; then
  cat "$work/tasks.out"
  problem "the tasks cannot be listed for a Windows group"
fi

echo "engine overhead: rollout wall time against the shops' own run times (--check and upgrade)"
printf '  rollout 1: %s s against %s s\n  rollout 2: %s s against %s s\n  rollout 3: %s s against %s s\n' \
  "$first_wall" "$first_tool" "$second_wall" "$second_tool" "$third_wall" "$third_tool"
[ "$failed" = 0 ] && echo "ok    rollout" || echo "files in $work"
exit "$failed"
