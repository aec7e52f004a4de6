# Sourced by the scripts that stop the tool during a run. check_link_rules JOURNAL prints what
# breaks the link's rules in the simulator's journal, nothing when every opened link was closed
# before the next open and at the end, and every begun download was ended.
check_link_rules() {
  awk '
    /^Link/ {
      if ($1 == "LinkOpen" && $0 ~ /-> 1 /) { if (open) bad = bad "LinkOpen while open\n"; open = 1 }
      if ($1 == "LinkClose") open = 0
      if ($1 == "LinkBeginDownload" && $0 ~ /-> 1 /) { if (download) bad = bad "begin in a download\n"; download = 1 }
      if ($1 == "LinkEndDownload") download = 0
      if ($1 == "LinkClose" && download) { bad = bad "download dropped by LinkClose\n"; download = 0 }
    }
    /^VIOLATION/ { bad = bad $0 "\n" }
    END {
      if (open) bad = bad "a link left open\n"
      if (download) bad = bad "a download left begun\n"
      printf "%s", bad
    }' "$1"
}
