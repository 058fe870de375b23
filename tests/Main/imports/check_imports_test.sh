#!/usr/bin/env bash
# The import check against the oldest supported Windows, on a probe that imports one function
# Windows 7 lacks and on the launcher itself; each case states the exit code and the complaint
# it must give.
#   check_imports_test.sh CHECK LIST PROBE LAUNCHER
set -euo pipefail
check=$1 list=$2 probe=$3 launcher=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

planted="GetSystemTimePreciseAsFileTime"
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || objdump=objdump
# The launcher's list, plus every other function the probe's run-time imports, as old ones.
make_list() {  # make_list OLDEST [PLANTED_VERSION]
  sed "s/^oldest .*/oldest $1/" "$list"
  "$objdump" -p "$probe" | awk -v p="$planted" '/DLL Name:/ { dll = $3; next }
      dll && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ && $3 != p { print dll, $3, "5.0" }'
  [ -z "${2:-}" ] || echo "KERNEL32.dll $planted $2"
}

failures=0
run_case() {  # run_case NAME EXPECTED_STATUS EXPECTED_TEXT LIST FILE
  local name=$1 expected=$2 text=$3 caseList=$4 file=$5 status=0 output
  output=$("$check" --functions "$caseList" "$file" 2>&1) || status=$?
  if [ "$status" -ne "$expected" ] || { [ -n "$text" ] && ! grep -qF -- "$text" <<<"$output"; }; then
    echo "FAIL: $name: exit $status (expected $expected), output:"
    echo "$output"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

make_list 6.1 >"$work/unlisted"
make_list 6.1 6.2 >"$work/newer"
make_list 6.1 6.1 >"$work/allowed"
make_list 6.0 >"$work/older-floor"

run_case "the launcher as built" 0 "" "$list" "$launcher"
run_case "a planted import that is not on the list" 1 "$planted, which is not on" \
  "$work/unlisted" "$probe"
run_case "a planted import newer than the oldest Windows" 1 "$planted, which needs Windows 6.2" \
  "$work/newer" "$probe"
run_case "the same import, were the oldest Windows to have it" 0 "" "$work/allowed" "$probe"
run_case "a header that names a newer Windows than the list" 1 "not 6.0" "$work/older-floor" \
  "$launcher"
exit $((failures > 0))
