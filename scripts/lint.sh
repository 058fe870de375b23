#!/usr/bin/env bash
# Static analysis: clang-tidy with the checks of .clang-tidy over every C++ source of src/ and
# tools/, and with the naming check alone over those of tests/ and fuzz/. Portable sources are
# analysed with the host compile database, Windows-only sources with the x86_64 mingw-w64 one,
# through clang's own front end aimed at that target.
#   scripts/lint.sh [WORK_DIR [SOURCE...]]
# WORK_DIR (default build/lint) keeps the two configured trees; SOURCEs limit the run to those.
# Exits non-zero on any finding, or when a source cannot be analysed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-$root/build/lint}")
[ $# -eq 0 ] || shift
only=()
for file in "$@"; do only+=("$(realpath -m "$file")"); done
jobs=${LINT_JOBS:-2}
for tool in clang-tidy clang++ cmake; do
  command -v "$tool" >/dev/null || { echo "lint: $tool not found: run scripts/setup.sh"; exit 1; }
done
mkdir -p "$work"

# Configure only (the lint-host and lint-win64 presets, in WORK_DIR/host and WORK_DIR/win64):
# the compile databases are written at generate time, nothing is built. Re-running picks up
# sources added since the last run.
configure() {
  local tree=$1
  if ! (cd "$root" && cmake --preset "lint-$tree" -B "$work/$tree") \
    >"$work/$tree.configure.log" 2>&1; then
    echo "lint: configuring the $tree tree failed:"
    tail -n 30 "$work/$tree.configure.log"
    exit 1
  fi
}
configure host
configure win64

# clang cannot find the Debian mingw-w64 g++ headers by itself (their version folder is named
# "12-posix", which its toolchain search does not recognise) and would fall back to the host's
# /usr/include. So take the search list from the cross g++ itself, minus g++'s own builtin
# folders, whose intrinsics only g++ understands, and put clang's builtin headers in their place.
# sed stops at the first compiler it finds: a pipe into head would end sed with SIGPIPE on a
# large database, which pipefail turns into a failed run.
cross=$(sed -n 's/^ *"command": "\([^ ]*g++[^ ]*\) .*/\1/p;T;q' "$work/win64/compile_commands.json")
gcc_builtin=$("$cross" -print-file-name=include)
clang_builtin=$(clang++ -print-resource-dir)/include
win_args=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc)
while read -r dir; do
  dir=$(realpath -m "$dir")
  case $dir in
    "$gcc_builtin" | "$gcc_builtin-fixed") ;;
    */c++ | */c++/*) win_args+=("--extra-arg=-isystem$dir") ;;
    *) sysroot_include=$dir ;;
  esac
done < <("$cross" -x c++ -E -v /dev/null 2>&1 | sed -n '/^#include <...> search starts/,/^End of search/p' |
  sed -n 's/^ //p')
win_args+=("--extra-arg=-isystem$clang_builtin" "--extra-arg=-isystem${sysroot_include:?}")

# Each source goes with the database that compiles it; host first, so that a portable file is
# analysed natively. The fuzzers' entries are compiled only by their libFuzzer project, which
# is configured at build time: clang-tidy takes the command of their nearest neighbour in the
# host database (a stub fuzzer is given one of the check names its targets are built with).
# Other sources in neither are not built by anything and are only listed.
in_db() { grep -qF "\"file\": \"$2\"" "$work/$1/compile_commands.json"; }
host_files=()
win_files=()
while read -r file; do
  if in_db host "$file"; then
    host_files+=("$file")
  elif in_db win64 "$file"; then
    win_files+=("$file")
  elif [[ $file == "$root"/fuzz/* ]] && grep -q LLVMFuzzerTestOneInput "$file"; then
    host_files+=("$file")
  else
    echo "lint: not built by any tree, skipped: ${file#"$root"/}"
  fi
done < <(if [ ${#only[@]} -gt 0 ]; then printf '%s\n' "${only[@]}"; else
  find "$root/src" "$root/tools" "$root/tests" "$root/fuzz" -name '*.cpp' | sort; fi)

# The tests and fuzzers are held to the naming check only. Their zones: the folders below
# tests/ with a .clang-tidy of their own (the launcher's module tests, named as the launcher),
# and the rest of tests/ and fuzz/ (named as the tools). clang-tidy judges a header by the
# rules of the source that includes it, so each source's findings are kept to the headers of
# its own zone: a helper shared by both zones is judged by its own zone's rules only.
re() { printf '%s' "$1" | sed 's/[][\.^$*+?(){}|]/\\&/g'; }
root_pattern=$(re "$root")
module_zones=()
while read -r config; do module_zones+=("$(dirname "$config")"); done < <(find "$root/tests" \
  -mindepth 2 -name .clang-tidy | sort)
in_module_zone() {
  local zone
  for zone in "${module_zones[@]}"; do [[ $1 != "$zone"/* ]] || return 0; done
  return 1
}
module_headers=$(for zone in "${module_zones[@]}"; do re "${zone#"$root"/}"; echo; done | paste -sd'|')
test_folders=$(find "$root/tests" "$root/fuzz" -type d | sort | while read -r dir; do
  in_module_zone "$dir/" || { re "${dir#"$root"/}"; echo; }; done | paste -sd'|')
test_checks=(--checks=-*,readability-identifier-naming)
stub_check=(--extra-arg=-DQUIVO_STUB_CHECK=CheckExecutable)
# zone SOURCE: clang-tidy's arguments for that source's zone.
zone() {
  case $1 in
    "$root"/src/* | "$root"/tools/*) echo "--header-filter=^$root_pattern/(src|tools)/" ;;
    *) if in_module_zone "$1"; then
      echo "--header-filter=^$root_pattern/($module_headers)/"
    else
      echo "--header-filter=^$root_pattern/($test_folders)/[^/]+\$"
    fi
      printf '%s\n' "${test_checks[@]}"
      [[ $1 != "$root"/fuzz/stub/StubFuzzer.cpp ]] || printf '%s\n' "${stub_check[@]}" ;;
  esac
}

common=(--quiet --extra-arg=-Wno-unknown-warning-option)
logs=$work/logs
rm -rf "$logs"
mkdir -p "$logs"
# run DATABASE SOURCE...: each line given xargs is a source followed by its zone's arguments,
# separated by tabs.
run() {
  local db=$1 file
  shift
  for file in "$@"; do zone "$file" | paste -sd'\t' | sed "s|^|$file\t|"; done |
    xargs -P "$jobs" -d '\n' -I{} sh -c \
      'set -f; IFS="	"; set -- $0 "$@"; file=$1; shift
       clang-tidy "$@" "$file" >"'"$logs"'/$(echo "$file" | tr / _).log" 2>&1 ||
         echo "$file" >>"'"$logs"'/failed"' \
      {} -p "$work/$db" "${common[@]}" "${extra[@]}"
}
extra=()
[ ${#host_files[@]} -eq 0 ] || run host "${host_files[@]}"
extra=("${win_args[@]}")
[ ${#win_files[@]} -eq 0 ] || run win64 "${win_files[@]}"

# Findings in a shared header show once per source that includes it; report each once.
findings=$(cat "$logs"/*.log 2>/dev/null | grep -E '^/.*:[0-9]+:[0-9]+: (warning|error):' | sort -u || true)
echo "lint: ${#host_files[@]} host and ${#win_files[@]} Windows sources analysed"
if [ -n "$findings" ] || [ -f "$logs/failed" ]; then
  [ -z "$findings" ] || printf '%s\n' "$findings" | sed "s|^$root/||"
  [ ! -f "$logs/failed" ] || sed "s|^$root/|lint: clang-tidy failed on |" "$logs/failed"
  echo "lint: $(printf '%s\n' "$findings" | grep -c . || true) findings; full reports in $logs"
  exit 1
fi
echo "lint: no findings"
