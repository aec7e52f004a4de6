# shellcheck shell=bash
# Sourced by the scripts that run Windows programs under Wine. Each check ends the calling
# script as skipped (exit 77, CTest's SKIP_RETURN_CODE) with the command that installs what is
# missing; a skipped test is never a passed one.
. "$(dirname "${BASH_SOURCE[0]}")/packages.sh"

vn_require_wine() {
  if ! command -v wine >/dev/null 2>&1; then
    # shellcheck disable=SC2046
    echo "SKIPPED: Wine is not installed. Install it with:" \
      "$(vn_install_hint $(vn_packages wine))"
    exit 77
  fi
}

# vn_require_windows_build program.exe...
vn_require_windows_build() {
  local exe missing
  for exe in "$@"; do
    if [ ! -f "$exe" ]; then
      # shellcheck disable=SC2046
      missing=$(vn_missing $(vn_packages win32 win64))
      echo "SKIPPED: no Windows build at $exe. Build it with ./scripts/check" \
        ${missing:+"(as root it first installs what is missing: $(vn_install_hint $missing))"}
      exit 77
    fi
  done
}
