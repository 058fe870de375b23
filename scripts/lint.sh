#!/usr/bin/env bash
# Static analysis: clang-tidy with the checks of .clang-tidy over every C++ source of src/ and
# tools/. Portable sources are analysed with the host compile database, Windows-only sources
# with the x86_64 mingw-w64 one, through clang's own front end aimed at that target.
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
# analysed natively. Sources in neither are not built by anything and are only listed.
in_db() { grep -qF "\"file\": \"$2\"" "$work/$1/compile_commands.json"; }
host_files=()
win_files=()
while read -r file; do
  if in_db host "$file"; then
    host_files+=("$file")
  elif in_db win64 "$file"; then
    win_files+=("$file")
  else
    echo "lint: not built by any tree, skipped: ${file#"$root"/}"
  fi
done < <(if [ ${#only[@]} -gt 0 ]; then printf '%s\n' "${only[@]}"; else
  find "$root/src" "$root/tools" -name '*.cpp' | sort; fi)

root_pattern=$(printf '%s' "$root" | sed 's/[][\.^$*+?(){}|]/\\&/g')
common=(--quiet "--header-filter=^$root_pattern/(src|tools)/" --extra-arg=-Wno-unknown-warning-option)
logs=$work/logs
rm -rf "$logs"
mkdir -p "$logs"
run() {
  local db=$1
  shift
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c \
    'clang-tidy "$@" "$0" >"'"$logs"'/$(echo "$0" | tr / _).log" 2>&1 || echo "$0" >>"'"$logs"'/failed"' \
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
